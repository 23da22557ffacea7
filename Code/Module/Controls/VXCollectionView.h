#pragma once

#include "VXCollectionViewDataSource.h"
#include "VXCollectionViewDelegate.h"
#include "VXCollectionViewLayoutAttributes.h"

#include "Foundation/WeakDelegate.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FocusFrame;
class QAbstractScrollArea;
#include <QMenu>
class VXCollectionReusableView;
class VXCollectionViewCell;
class VXCollectionViewLayout;
#include "VXSelectionFrameView.h"

// Notifications posted around a clear-all of the selection (sender: the view).
inline const char *const VXCollectionViewWillDeselectAllItems = "VXCollectionViewWillDeselectAllItems";
inline const char *const VXCollectionViewDidDeSelectAllItems = "VXCollectionViewDidDeSelectAllItems";

// A sectioned list of items shown as child views placed by a separate layout
// object. Put it in a QScrollArea (setWidget, not resizable): it follows the
// viewport's width and sets its own height. Only items whose layout frames
// meet the visible rectangle have views; the rest wait in reuse pools, one
// per reuse identifier, so the number of views follows the visible area, not
// the item count. A recycled view stays a hidden child until it is reused.
//
// The view answers every data-source and delegate operation itself, forwarding
// to its weakly held partners (defaults when there is none). Selection, hover
// and the rubber band work on index paths. Layout and visible passes are
// queued on the GUI thread; GUI thread only.
class VXCollectionView : public QWidget, public VXCollectionViewDataSource, public VXCollectionViewDelegate
{
    Q_OBJECT
public:
    explicit VXCollectionView(QWidget *parent = nullptr);
    VXCollectionView(
        const QRect &frame, std::shared_ptr<VXCollectionViewLayout> layout, QWidget *parent = nullptr);
    ~VXCollectionView() override;

    // Partners, held weakly. Set the delegate before installing a flow layout:
    // the layout takes the delegate the view has at that moment.
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, VXCollectionViewDelegate *delegate)
    {
        m_delegate.set(object, delegate);
    }
    VXCollectionViewDelegate *delegate() const { return m_delegate.get(); }
    QObject *delegateObject() const { return m_delegate.object(); }
    template <typename T> void setDataSource(T *dataSource) { m_dataSource.set(dataSource); }
    VXCollectionViewDataSource *dataSource() const { return m_dataSource.get(); }

    void setCollectionViewLayout(std::shared_ptr<VXCollectionViewLayout> layout);
    VXCollectionViewLayout *collectionViewLayout() const { return m_layout.get(); }

    // Item classes by reuse identifier (a later registration replaces one).
    using ViewFactory = std::function<VXCollectionReusableView *()>;
    void registerClassForCellWithReuseIdentifier(ViewFactory factory, const QString &identifier);
    void registerClassForSupplementaryViewOfKind(
        ViewFactory factory, const QString &kind, const QString &identifier);
    template <typename T> void registerClassForCellWithReuseIdentifier(const QString &identifier)
    {
        registerClassForCellWithReuseIdentifier([] { return new T; }, identifier);
    }
    template <typename T>
    void registerClassForSupplementaryViewOfKind(const QString &kind, const QString &identifier)
    {
        registerClassForSupplementaryViewOfKind([] { return new T; }, kind, identifier);
    }
    // A pooled view, or a new one of the registered class; nullptr when none
    // is registered (or the registered class is not a cell).
    VXCollectionViewCell *dequeueReusableCellWithReuseIdentifier(
        const QString &identifier, const VXIndexPath &path);
    VXCollectionReusableView *dequeueReusableSupplementaryViewOfKind(
        const QString &kind, const QString &identifier, const VXIndexPath &path);

    qint64 numberOfSections();
    qint64 numberOfItemsInSection(qint64 section);
    QList<VXCollectionReusableView *> visibleCells() const;
    QList<VXIndexPath> indexPathsForVisibleItems() const;
    QList<VXIndexPath> indexPathsForSelectedItems() const;
    std::optional<VXIndexPath> indexPathForCell(const QWidget *cell) const;
    // The on-screen cell, or nullptr (also for items off screen).
    VXCollectionViewCell *cellForItemAtIndexPath(const VXIndexPath &path) const;
    // point in window coordinates: the first on-screen item whose layout frame
    // holds it.
    std::optional<VXIndexPath> indexPathForItemAtPoint(const QPointF &windowPoint) const;
    // The same for a point in the view's own coordinates.
    std::optional<VXIndexPath> indexPathForItemAtViewPoint(const QPointF &point) const;
    std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const VXIndexPath &path) const;
    std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForSupplementaryElementOfKind(
        const QString &kind, const VXIndexPath &path) const;

    void reloadData();
    void reloadSections(const QList<qint64> &sections);
    void reloadItemsAtIndexPaths(const QList<VXIndexPath> &paths);
    void arrangeItemsAnimated(bool animated);
    void arrangeItemAnimated(QWidget *view, bool animated);

    // The part of the view inside the scroll area's viewport (the whole view
    // without one), and the viewport's rectangle in view coordinates (empty
    // without one).
    QRectF visibleRect() const;
    QRectF clipViewBounds() const;
    QAbstractScrollArea *enclosingScrollView() const;

    QWidget *backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget *view) { m_backgroundView = view; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QMenu *itemContextMenu() const { return m_itemContextMenu; }
    void setItemContextMenu(QMenu *menu) { m_itemContextMenu = menu; }
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultipleSelection = on; }
    bool allowsMultipleSelectionWithDrag() const { return m_allowsMultipleSelectionWithDrag; }
    void setAllowsMultipleSelectionWithDrag(bool on) { m_allowsMultipleSelectionWithDrag = on; }
    bool allowsHighlight() const { return m_allowsHighlight; }
    void setAllowsHighlight(bool on) { m_allowsHighlight = on; }
    bool highlightedWhenDrag() const { return m_highlightedWhenDrag; }
    void setHighlightedWhenDrag(bool on) { m_highlightedWhenDrag = on; }

    // Selection (VXCollectionView_Mouse.cpp).
    void selectItem(const VXIndexPath &path);
    void deselectItem(const VXIndexPath &path);
    void deselectAllItems();
    void selectAllItems();
    void dragSelectItem(const VXIndexPath &path);
    void dragDeselectItem(const VXIndexPath &path);
    void highlightItemAtIndexPath(const VXIndexPath &path);
    void unHighlightItemAtIndexPath(const VXIndexPath &path);
    void selectItemAtIndexPath(const std::optional<VXIndexPath> &path, Qt::KeyboardModifiers flags);
    void drawSelectionFrameForMousePointerAtLocation(const QPointF &point);
    void selectItemsCoveredBySelectionFrame(const QRectF &frame, Qt::KeyboardModifiers flags);
    bool shiftOrCommandKeyPressed() const;
    // Items marked by the band.
    QList<VXIndexPath> indexPathsForBandMarkedItems() const;
    VXSelectionFrameView *selectionFrameView() const { return m_selectionFrameView; }
    std::optional<VXIndexPath> lastSelectedIndexPath() const { return m_lastSelectedIndexPath; }
    std::optional<VXIndexPath> lastHighlightedIndexPath() const { return m_lastHighlightedIndexPath; }

    // Keyboard (VXCollectionView_Mouse.cpp): the current item, ringed while
    // the view has the focus. The arrow keys move it (Left and Right in item
    // order, Up and Down to the nearest item of the row above or below),
    // Space acts as a click on it, Return and Enter as a double click.
    std::optional<VXIndexPath> currentIndexPath() const { return m_currentIndexPath; }
    void moveCurrentItem(int key);
    void clickCurrentItem();
    void openCurrentItem();
    // Where the current item's ring goes (empty when there is none).
    QRect currentItemRect() const;

    // Data-source and delegate operations answered by the view itself.
    qint64 collectionViewNumberOfItemsInSection(VXCollectionView *view, qint64 section) override;
    VXCollectionViewCell *collectionViewCellForItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath &path) override;
    qint64 numberOfSectionsInCollectionView(VXCollectionView *view) override;
    VXCollectionReusableView *collectionViewViewForSupplementaryElementOfKind(
        VXCollectionView *view, const QString &kind, const VXIndexPath &path) override;
    void collectionViewWillDisplayCell(
        VXCollectionView *, VXCollectionViewCell *, const VXIndexPath &) override;
    void collectionViewWillDisplaySupplementaryView(
        VXCollectionView *, VXCollectionReusableView *, const QString &, const VXIndexPath &) override;
    bool collectionViewShouldHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    void collectionViewDidHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    void collectionViewDidUnhighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    bool collectionViewShouldSelectItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    bool collectionViewShouldDeselectItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    void collectionViewDidSelectItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    void collectionViewDidDeselectItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    bool collectionViewShouldDragHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    bool collectionViewShouldDragUnhighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    void collectionViewDidDragHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    void collectionViewDidDragUnhighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) override;
    void collectionViewWillDeselectAllItems(VXCollectionView *) override;
    void collectionViewDidDeselectAllItems(VXCollectionView *) override;
    void collectionViewDidClickItemAtIndexPath(VXCollectionView *, const VXIndexPath *) override;
    void collectionViewDidDoubleClickItemAtIndexPath(VXCollectionView *, const VXIndexPath *) override;
    void collectionViewDidActivateContextMenuWithIndexPaths(
        VXCollectionView *, const QList<VXIndexPath> &) override;
    bool collectionViewCanDragSelection(VXCollectionView *) override;

Q_SIGNALS:
    // A visible pass finished (tests and measuring tools wait on it).
    void visiblePassFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void configure();
    void watchScrollView();
    void updateReuseableItemAtIndexPath(const VXIndexPath &path);
    void updateVisibleItemAtIndexPath(const VXIndexPath &path);
    void _displayCellAtIndexPath(const VXIndexPath &path);
    void _displaySupplementaryViewForElementKind(const QString &kind, const VXIndexPath &path);
    QList<VXIndexPath> _updateIndexPathsForVisibleItems();
    void updateVisibleRect();
    void runVisiblePass(bool rebuildAll);
    void _scrollViewDidScroll();
    void _viewDidResize();
    void _reloadData();
    void refreshCollectionView();
    void _reloadItemsAtIndexPath(const VXIndexPath &path);
    bool _isVisibleForIndexPath(const VXIndexPath &path) const;
    VXCollectionReusableView *dequeue(const QString &key);
    void mouseDown(QMouseEvent *event, int clickCount);
    void mouseDragged(QMouseEvent *event);
    void mouseUp(QMouseEvent *event);
    void mouseMoved(QMouseEvent *event);
    void rightMouseDown(QMouseEvent *event);
    VXCollectionViewCell *onScreenCell(const VXIndexPath &path) const;
    QList<VXIndexPath> allIndexPaths();
    bool isValidIndexPath(const VXIndexPath &path) const;
    void showCurrentItem();
    static void log(const QString &line);

    std::optional<VXIndexPath> m_currentIndexPath;
    QPointer<FocusFrame> m_currentItemFrame;

    std::optional<VXIndexPath> m_lastHighlightedIndexPath;
    std::optional<VXIndexPath> m_lastSelectedIndexPath;
    QHash<VXIndexPath, QPointer<VXCollectionViewCell>> m_selectedItems;
    QHash<VXIndexPath, QPointer<VXCollectionViewCell>> m_selectedItemsBySelectionFrame;
    QPointer<VXSelectionFrameView> m_selectionFrameView;
    QPointF m_selectionFrameInitialPoint;
    bool m_mouseHasDragged = false;
    bool m_abortSelection = false;
    QHash<QString, ViewFactory> m_classIdentifiers;
    QHash<VXIndexPath, QPointer<VXCollectionReusableView>> m_keyedVisibleItems;
    QHash<VXIndexPath, VXCollectionViewLayoutAttributes> m_keyedVisibleItemAttributes;
    QHash<QString, QList<QPointer<VXCollectionReusableView>>> m_reuseableItems;
    qint64 m_numberOfSections = 0;
    bool m_isInitialCall = true;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    bool m_allowsMultipleSelectionWithDrag = false;
    bool m_allowsHighlight = true;
    bool m_highlightedWhenDrag = true;
    bool m_visiblePassQueued = false;
    bool m_rebuildQueued = false;
    WeakDelegate<VXCollectionViewDelegate> m_delegate;
    WeakDelegate<VXCollectionViewDataSource> m_dataSource;
    QPointer<QWidget> m_backgroundView;
    QColor m_backgroundColor;
    std::shared_ptr<VXCollectionViewLayout> m_layout;
    QPointer<QMenu> m_itemContextMenu;
    QPointer<QWidget> m_watchedViewport;
};
