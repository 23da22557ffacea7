#pragma once

#include "GXCollectionViewDelegate.h"
#include "GXCollectionViewGroup.h"
#include "GXCollectionViewLayoutOperation.h"

#include "Foundation/WeakDelegate.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class GXCollectionViewLayoutManager;
class FocusFrame;
class GXDragRectView;
class GXFlippedView;
class QAbstractScrollArea;

// A grid of equal cells over a flat item list, optionally divided into titled
// groups with a header above each. Every cell is the view of an item view
// controller from the delegate; only items within the visible range plus
// numberOfPreRenderedRows rows on each side keep a controller, the rest are
// recycled through a reuse pool. Cell rectangles are computed off the GUI
// thread by the layout manager from plain values read on the GUI thread.
//
// Put it in a QScrollArea (setWidget, not resizable): it follows the
// viewport's width and sets its own height. Selection works on flat indexes
// (the position in contentArray; with groups, in totalGroupsArray). GUI
// thread only.
class GXCollectionView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

    explicit GXCollectionView(QWidget *parent = nullptr);
    ~GXCollectionView() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    GXCollectionViewDelegate *delegate() const { return m_delegate.get(); }

    // Reloads. Groups come from the delegate's groupViewFromDataSource.
    void reloadDataWithItemsEmptyCaches(bool emptyCaches);
    void reloadDataWithItems(const QVariantList &items,
        const QList<std::shared_ptr<GXCollectionViewGroup>> &groups, bool emptyCaches,
        std::function<void()> completionBlock = {});
    // Lays out again keeping the cells (resize, collapse).
    void softReloadDataWithCompletionBlock(std::function<void()> completionBlock = {});
    // Drops every cell, header and layer.
    void emptyCaches();

    // Selection by flat index; indexes at or beyond the item count are ignored.
    void selectItemAtIndex(qint64 index, bool inBulk = false);
    void selectItem(const QVariant &item);
    void selectItemsAtIndexes(const GXIndexSet &indexes);
    void deselectItemAtIndex(qint64 index);
    void deselectItemsAtIndexes(const GXIndexSet &indexes);
    void deselectAllItems();
    void deSelectItem(const QVariant &item);
    void selectAll(QObject *sender = nullptr);
    // Ascending.
    GXIndexSet selectionIndexes() const;

    ViewController *viewControllerForItemAtIndex(qint64 index) const;
    // The flat index of a cell alive, or NotFound.
    qint64 indexOfViewController(const ViewController *controller) const;
    QVariant itemOfGroupAtViewIndex(qint64 index) const;
    GXCollectionViewGroup *groupViewControllerOfClickedIndex(qint64 index) const;
    QList<ViewController *> visibleViewControllerArray() const;
    QList<ViewController *> visibleGroupViewControllerArray() const;
    GXIndexSet indexesOfItemsInRect(const QRectF &rect) const;
    GXIndexSet indexesOfItemContentRectsInRect(const QRectF &rect) const;
    GXRange rangeOfVisibleItems() const;
    GXRange rangeOfVisibleItemsWithOverflow() const;
    QSizeF cellSize();
    quint64 groupHeaderHeight();
    qint64 itemCount() const;

    QRectF visibleRect() const;
    QAbstractScrollArea *enclosingScrollView() const;
    // The plain values a layout walk works from, read now.
    GXLayoutInput layoutInput();

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    quint64 numberOfPreRenderedRows() const { return m_numberOfPreRenderedRows; }
    void setNumberOfPreRenderedRows(quint64 rows) { m_numberOfPreRenderedRows = rows; }
    qint64 clickItemsIndex() const { return m_clickItemsIndex; }
    void setClickItemsIndex(qint64 index) { m_clickItemsIndex = index; }
    GXDragRectView *drageView() const { return m_drageView; }
    QVariantList contentArray() const { return m_contentArray; }
    QList<std::shared_ptr<GXCollectionViewGroup>> groups() const { return m_groups; }
    QVariantList totalGroupsArray() const { return m_totalGroupsArray; }
    QString accumulatedKeyStrokes() const { return m_accumulatedKeyStrokes; }
    GXCollectionViewLayoutManager *layoutManager() const { return m_layoutManager; }
    GXRange curClickGroupRange() const { return m_curClickGroupRange; }
    void setCurClickGroupRange(const GXRange &range) { m_curClickGroupRange = range; }
    // Ascending.
    GXIndexSet dragSelectIndex() const;
    void clearDragSelectIndex() { m_dragSelectIndex.clear(); }
    // Takes indexes out of the band set (an owner that unchecks marked items).
    void removeDragSelectIndexes(const GXIndexSet &indexes)
    {
        for (qint64 index : indexes)
            m_dragSelectIndex.remove(index);
    }
    bool isReloading() const { return m_reloading; }
    quint64 lastSelectionIndex() const { return m_lastSelectionIndex; }
    bool selectionChangedDisabled() const { return m_selectionChangedDisabled; }
    void setSelectionChangedDisabled(bool disabled) { m_selectionChangedDisabled = disabled; }
    qint64 dragHoverIndex() const { return m_dragHoverIndex; }
    // Controllers waiting in the reuse pool.
    qsizetype reusableViewControllerCount() const { return m_reusableViewControllers.size(); }
    // Type-ahead: how long typed text is kept after the last key (1000 ms).
    void setTypeAheadInterval(int ms) { m_clearBufferTimer.setInterval(ms); }

    // One header pass.
    void addMissingGroupHeaders();

    // Input (GXCollectionView_Mouse.cpp).
    void regularMouseDragged(const QPointF &point);
    void singleTap(qint64 index);
    void insertText(const QString &text);
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void moveLeftAndModifySelection();
    void moveRightAndModifySelection();
    void moveUpAndModifySelection();
    void moveDownAndModifySelection();
    void deleteBackward();
    void clearAccumulatedBuffer();
    // An arrow key (Shift: extending the selection).
    void moveByKey(int key, bool extend);
    // Keyboard: Space acts as a click on the current item (the keyboard
    // anchor), Return and Enter as a double click on it.
    void clickCurrentItem();
    void openCurrentItem();
    // Where the current item's focus ring goes (empty when there is none).
    QRect currentItemRect() const;

Q_SIGNALS:
    // A full or soft reload finished (tests and measuring tools wait on it).
    void reloadFinished();
    // Cells were added or recycled after a scroll.
    void cellsUpdated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void configureView();
    void watchScrollView();
    void scrollViewDidScroll();
    void viewDidResize();
    void menuSelectAll();
    void addMissingViewControllersToView();
    void addMissingViewControllerForItemAtIndex(qint64 index, const QRectF &frame);
    void removeInvisibleViewControllers();
    void removeViewControllerForItemAtIndex(qint64 index);
    ViewController *emptyViewControllerForInsertion();
    void showItemViewController(qint64 index, const GXCollectionViewLayoutItem &item);
    void resizeFrameToFitContents();
    void observeGroups(const QList<std::shared_ptr<GXCollectionViewGroup>> &groups);
    QVariant itemAtIndex(qint64 index) const;
    qint64 cellBound() const;
    void delegateCollectionViewSelectionDidChange();
    void mouseDown(QMouseEvent *event, int clickCount);
    void simpleSelectItemAtIndex(qint64 index);
    void simpleExtendSelectionRange(const GXRange &range, qint64 newIndex);
    void scrollRectToVisible(const QRectF &rect);
    void initiateDraggingSession();
    void setDragHoverIndex(qint64 index);
    void updateDragHover(QDropEvent *event, bool fromThisGrid);

    QList<ViewController *> m_reusableViewControllers;
    QHash<qint64, ViewController *> m_visibleViewControllers;
    QSet<qint64> m_selectionIndexes;
    QHash<qint64, ViewController *> m_visibleGroupViewControllers;
    QPointF m_mouseDownLocation;
    QPointF m_mouseDraggedLocation;
    QRectF m_previousFrameBounds;
    quint64 m_lastSelectionIndex = 0;
    qint64 m_dragHoverIndex = NotFound;
    bool m_isDragging = false;
    bool m_selectionChangedDisabled = false;
    quint64 m_totalItemOfGroups = 0;
    GXRange m_previousRange;
    bool m_reloading = false;
    bool m_scrollFollowUpQueued = false;
    bool m_selectionReportQueued = false;
    bool m_itemDragStarted = false;
    QPointer<GXFlippedView> m_bgView;
    QPointer<GXFlippedView> m_itemContentView;
    WeakDelegate<GXCollectionViewDelegate> m_delegate;
    QColor m_backgroundColor {Qt::white};
    quint64 m_numberOfPreRenderedRows = 3;
    qint64 m_clickItemsIndex = -1;
    GXDragRectView *m_drageView = nullptr;
    QPointer<FocusFrame> m_currentItemFrame;
    QVariantList m_contentArray;
    QList<std::shared_ptr<GXCollectionViewGroup>> m_groups;
    QVariantList m_totalGroupsArray;
    QString m_accumulatedKeyStrokes;
    QTimer m_clearBufferTimer;
    GXCollectionViewLayoutManager *m_layoutManager = nullptr;
    QSet<qint64> m_dragSelectIndex;
    GXRange m_curClickGroupRange;
    int m_lastWidth = -1;
    QPointer<QWidget> m_watchedViewport;
};
