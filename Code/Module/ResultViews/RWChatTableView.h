#pragma once

#include <QAbstractItemView>

#include <vector>

// The table of the chat pane: one column of rows of different heights, drawn
// by its delegate. It keeps the heights of the loaded rows and their running
// offsets, so a page inserted at the top costs one pass over the offsets and
// no row is measured twice. Rows inserted above the visible ones keep the
// reader's place. topReached() and bottomReached() are sent when the user
// scrolls to the very top or bottom (scroll bar, wheel, keys), not when the
// table itself moves. A jump to either end is told apart: the scroll bar's
// thumb dragged there, or Ctrl+Home / Ctrl+End, sends startRequested() or
// endRequested() instead, for the owner to show the first or the newest rows
// of all. Before it paints its rows it sends rowsShown() with the rows it is
// about to paint. When the width of its rows changes it sends
// rowWidthChanged() first, so the owner can fit the rows to it; the reader
// keeps his place, and a table scrolled to its end stays there.
class RWChatTableView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit RWChatTableView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;

    // The row at the content position y, or -1.
    int rowAtContentY(qint64 y) const;
    qint64 rowTop(int row) const;
    qint64 contentHeight() const;
    void scrollToEnd();
    // Rows whose rectangles meet the viewport.
    QPair<int, int> visibleRows() const;

Q_SIGNALS:
    void topReached();
    void bottomReached();
    // The user jumped to the very top (bottom): the scroll bar's thumb
    // dragged there, or Ctrl+Home (Ctrl+End). Sent instead of topReached()
    // (bottomReached()); the table then shows its first (last) row.
    void startRequested();
    void endRequested();
    // The rows about to be painted (first -1: none); sent on every paint.
    void rowsShown(int first, int last);
    // The rows are now this wide (the viewport's width); sent before the
    // table reads their heights again.
    void rowWidthChanged(int width);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

protected Q_SLOTS:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;

public Q_SLOTS:
    void reset() override;

private:
    int heightOf(int row) const;
    void valueChanged(int value);
    // Ctrl+Home and Ctrl+End: the jump, then the first (last) row current.
    void jumpToEnd(bool start);
    void rebuildOffsets(size_t from);
    void updateScrollRange();

    std::vector<int> m_heights;
    std::vector<qint64> m_offsets {0}; // top of each row, and the total at the end
    bool m_adjusting = false;
};
