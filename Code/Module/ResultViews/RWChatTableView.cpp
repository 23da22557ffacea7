/*
 * Lays out, scrolls and paints a single-column list whose rows differ in height. Row heights are
 * read from the model, cached in m_heights and summed into m_offsets; hit testing, visible rows,
 * scrolling and painting work from those two. The model slots update the heights first, then the
 * offsets, then the scroll range, and only then set the scroll position, since each step reads the
 * one before. While the table moves the bar itself, m_adjusting keeps valueChanged() from
 * reporting an arrival at an end.
 */
#include "RWChatTableView.h"

#include "AppKit/ScrollBarLook.h"

#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

RWChatTableView::RWChatTableView(QWidget *parent)
    : QAbstractItemView(parent)
{
    // Selection is off, so the current index alone marks the keyboard's place.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    ScrollBarLook::makeFlat(verticalScrollBar());
    // This connection only reports arrivals at an end; moving the pixels is left to
    // scrollContentsBy().
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RWChatTableView::valueChanged);
}

// Runs only when the bar's value really changes. Input that pushes against an end already reached
// changes nothing here, which is why wheelEvent() and keyPressEvent() send the signals for that
// case themselves.
void RWChatTableView::valueChanged(int value)
{
    if (m_adjusting)
        return;
    QScrollBar *bar = verticalScrollBar();
    // A drag of the thumb to an end asks for that end of everything; any
    // other arrival there (arrows, a click in the groove, Scroll to Top)
    // pages.
    const bool dragged = bar->isSliderDown();
    // When the content fits the viewport, minimum and maximum are both 0, and the minimum is
    // tested first.
    if (value == bar->minimum()) {
        if (dragged)
            Q_EMIT startRequested();
        else
            Q_EMIT topReached();
    } else if (value == bar->maximum()) {
        if (dragged)
            Q_EMIT endRequested();
        else
            Q_EMIT bottomReached();
    }
}

// Asks the model, not the delegate, for the size. The floor of 1 keeps m_offsets strictly
// increasing, which rowAtContentY() needs to find one row for a position; a model without a size
// hint yields height -1 and so a 1-pixel row.
int RWChatTableView::heightOf(int row) const
{
    if (!model())
        return 0;
    return qMax(1, model()->index(row, 0, rootIndex()).data(Qt::SizeHintRole).toSize().height());
}

// Recomputes the offsets after row "from"; m_offsets[from] itself must already be right, which
// holds when only rows from there on changed. With heights 30, 50, 20 and from = 1, the kept 30
// leads to 80 and 100.
void RWChatTableView::rebuildOffsets(size_t from)
{
    m_offsets.resize(m_heights.size() + 1);
    if (from == 0)
        m_offsets[0] = 0;
    for (size_t i = from; i < m_heights.size(); ++i)
        m_offsets[i + 1] = m_offsets[i] + m_heights[i];
}

// m_offsets holds one entry more than there are rows and starts as {0}, so back() exists for an
// empty table and gives 0.
qint64 RWChatTableView::contentHeight() const
{
    return m_offsets.back();
}

qint64 RWChatTableView::rowTop(int row) const
{
    if (row < 0 || size_t(row) >= m_heights.size())
        return -1;
    return m_offsets[size_t(row)];
}

int RWChatTableView::rowAtContentY(qint64 y) const
{
    if (m_heights.empty() || y < 0 || y >= contentHeight())
        return -1;
    // upper_bound finds the first offset beyond y, and the row before it contains y. With offsets
    // 0, 30, 80, y = 29 gives row 0 and y = 30 gives row 1, so a boundary belongs to the lower
    // row.
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), y);
    return int(std::distance(m_offsets.begin(), it)) - 1;
}

QPair<int, int> RWChatTableView::visibleRows() const
{
    const qint64 top = verticalOffset();
    const int first = rowAtContentY(top);
    if (first < 0)
        return {-1, -1};
    // The last visible pixel row is top + height - 1. It lies past the content when the rows do
    // not fill the viewport, and then the last row is the answer.
    int last = rowAtContentY(top + viewport()->height() - 1);
    if (last < 0)
        last = int(m_heights.size()) - 1;
    return {first, last};
}

// The rectangle is in viewport coordinates, so its top is negative for a row partly scrolled off.
// A row without a cached height yet gives an empty rectangle.
QRect RWChatTableView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || size_t(index.row()) >= m_heights.size())
        return {};
    const qint64 top = m_offsets[size_t(index.row())] - verticalOffset();
    return QRect(0, int(top), viewport()->width(), m_heights[size_t(index.row())]);
}

void RWChatTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || size_t(index.row()) >= m_heights.size())
        return;
    const qint64 top = m_offsets[size_t(index.row())];
    const qint64 height = m_heights[size_t(index.row())];
    const qint64 viewHeight = viewport()->height();
    const qint64 current = verticalOffset();
    qint64 value = current;
    switch (hint) {
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + height - viewHeight;
        break;
    case PositionAtCenter:
        value = top - (viewHeight - height) / 2;
        break;
    case EnsureVisible:
        // A row that is already fully visible leaves the position alone. One reaching below the
        // view is scrolled just far enough, but a row taller than the view shows its top: top 300,
        // height 250 and view 100 give min(300, 450) = 300.
        if (top < current)
            value = top;
        else if (top + height > current + viewHeight)
            value = qMin(top, top + height - viewHeight);
        break;
    }
    verticalScrollBar()->setValue(int(qBound<qint64>(0, value, qint64(verticalScrollBar()->maximum()))));
}

QModelIndex RWChatTableView::indexAt(const QPoint &point) const
{
    if (!model())
        return {};
    const int row = rowAtContentY(qint64(point.y()) + verticalOffset());
    return row < 0 ? QModelIndex() : model()->index(row, 0, rootIndex());
}

// Turns a navigation key into the index to make current. The final clamp means that moving up from
// row 0 returns row 0 again, which keyPressEvent() recognises as an index that did not move.
QModelIndex RWChatTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers)
    if (!model() || m_heights.empty())
        return {};
    const int count = int(m_heights.size());
    QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : -1;
    // Without a current row, movement starts just outside the visible rows so the first step lands
    // on one. With rows 4 to 9 showing, Up goes from 10 to 9 and Down from 3 to 4.
    if (row < 0) {
        const auto visible = visibleRows();
        row = cursorAction == MoveUp || cursorAction == MovePageUp ? visible.second + 1 : visible.first - 1;
    }
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row -= 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        // The target is the row covering the point one viewport height above the current row's
        // top; the floor of 0 keeps that point inside the content.
        row = rowAtContentY(qMax<qint64>(0, rowTop(qBound(0, row, count - 1)) - viewport()->height()));
        break;
    case MovePageDown: {
        const int at = rowAtContentY(rowTop(qBound(0, row, count - 1)) + viewport()->height());
        // A page beyond the content finds no row and means the last one.
        row = at < 0 ? count - 1 : at;
        break;
    }
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    default:
        break;
    }
    return model()->index(qBound(0, row, count - 1), 0, rootIndex());
}

int RWChatTableView::horizontalOffset() const
{
    return 0;
}

int RWChatTableView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool RWChatTableView::isIndexHidden(const QModelIndex &index) const
{
    Q_UNUSED(index)
    return false;
}

// The base class requires this method, but with NoSelection there is nothing to select.
void RWChatTableView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    Q_UNUSED(rect)
    Q_UNUSED(command)
}

QRegion RWChatTableView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            region += visualRect(model()->index(row, 0, rootIndex()));
    }
    return region;
}

// setRange() may clamp the value and so emit valueChanged, hence the flag. Its old value is put
// back rather than false, because callers also come here in the middle of their own adjustment.
void RWChatTableView::updateScrollRange()
{
    const bool was = m_adjusting;
    m_adjusting = true;
    const qint64 maximum = qMax<qint64>(0, contentHeight() - viewport()->height());
    // Offsets are 64-bit while the scroll bar takes int, so the range is capped. Content of 1500
    // in a viewport of 600 gives a maximum of 900.
    verticalScrollBar()->setRange(0, int(qMin<qint64>(maximum, std::numeric_limits<int>::max())));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    m_adjusting = was;
}

void RWChatTableView::updateGeometries()
{
    updateScrollRange();
    QAbstractItemView::updateGeometries();
}

// Measures every row anew and goes back to the top. The cache is rebuilt before the base class
// resets, so geometry asked for during that call already matches the model.
void RWChatTableView::reset()
{
    m_heights.clear();
    const int count = model() ? model()->rowCount(rootIndex()) : 0;
    m_heights.reserve(size_t(count));
    for (int row = 0; row < count; ++row)
        m_heights.push_back(heightOf(row));
    rebuildOffsets(0);
    m_adjusting = true;
    QAbstractItemView::reset();
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    m_adjusting = false;
    viewport()->update();
}

void RWChatTableView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Only children of the root index are rows here; other insertions leave the cache untouched.
    if (parent != rootIndex()) {
        QAbstractItemView::rowsInserted(parent, start, end);
        return;
    }
    std::vector<int> added;
    added.reserve(size_t(end - start + 1));
    qint64 addedHeight = 0;
    for (int row = start; row <= end; ++row) {
        added.push_back(heightOf(row));
        addedHeight += added.back();
    }
    const qint64 before = verticalOffset();
    // Must be decided before the new heights go in, while rowTop(start) is still the old top of
    // the row being pushed down. Rows appended at the end never count as above.
    const bool above = size_t(start) < m_heights.size() && rowTop(start) <= before;
    m_heights.insert(m_heights.begin() + start, added.begin(), added.end());
    rebuildOffsets(size_t(start));
    m_adjusting = true;
    updateScrollRange();
    // Rows above the reader's place push it down by their height.
    if (above)
        verticalScrollBar()->setValue(
            int(qMin<qint64>(before + addedHeight, verticalScrollBar()->maximum())));
    m_adjusting = false;
    QAbstractItemView::rowsInserted(parent, start, end);
    viewport()->update();
}

void RWChatTableView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (parent == rootIndex() && start >= 0 && size_t(end) < m_heights.size()) {
        // "end" is inclusive, hence the + 1. The heights go before the model drops its rows, and
        // the smaller range pulls the bar back if it stood past the new end.
        m_heights.erase(m_heights.begin() + start, m_heights.begin() + end + 1);
        rebuildOffsets(size_t(start));
        m_adjusting = true;
        updateScrollRange();
        m_adjusting = false;
    }
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

void RWChatTableView::dataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // An empty role list means that anything may have changed, sizes included.
    if (roles.isEmpty() || roles.contains(Qt::SizeHintRole)) {
        // The reader keeps his place: the newest row at the bottom, or the
        // row at the top where it was, whatever changed above it.
        QScrollBar *bar = verticalScrollBar();
        // The place is recorded as the row at the top plus the distance scrolled into it, before
        // any height changes; afterwards the old pixel position would name a different spot.
        const bool atEnd = bar->value() >= bar->maximum();
        const qint64 top = verticalOffset();
        const int anchor = rowAtContentY(top);
        const qint64 within = anchor >= 0 ? top - rowTop(anchor) : 0;
        for (int row = topLeft.row(); row <= bottomRight.row() && size_t(row) < m_heights.size(); ++row)
            m_heights[size_t(row)] = heightOf(row);
        rebuildOffsets(size_t(qMax(0, topLeft.row())));
        m_adjusting = true;
        updateScrollRange();
        if (atEnd) {
            // A change wholly below the anchor row moves nothing above it, so neither branch
            // applies and the value stays.
            bar->setValue(bar->maximum());
        } else if (anchor >= 0 && topLeft.row() <= anchor && size_t(anchor) < m_heights.size()) {
            // The distance is limited to the row's new height so the same row stays on top. If it
            // shrinks from 60 to 25 pixels while scrolled 40 into it, 24 is used.
            const qint64 kept = rowTop(anchor) + qMin<qint64>(within, m_heights[size_t(anchor)] - 1);
            bar->setValue(int(qMin<qint64>(kept, bar->maximum())));
        }
        m_adjusting = false;
    }
    // Repaint only what shows.
    viewport()->update();
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void RWChatTableView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void RWChatTableView::resizeEvent(QResizeEvent *event)
{
    // Called for the viewport's size (the scroll bar coming or going too).
    if (event->size().width() != event->oldSize().width()) {
        // The place is taken before rowWidthChanged() goes out, because dataChanged() calls made
        // during that signal alter the offsets and may move the bar.
        QScrollBar *bar = verticalScrollBar();
        const bool atEnd = bar->value() >= bar->maximum();
        const qint64 top = verticalOffset();
        const int anchor = rowAtContentY(top);
        const qint64 within = anchor >= 0 ? top - rowTop(anchor) : 0;
        // The owner fits the rows; changed heights come back through dataChanged.
        Q_EMIT rowWidthChanged(viewport()->width());
        // Set only after the signal, since a dataChanged() running inside it leaves the flag
        // false.
        m_adjusting = true;
        updateScrollRange();
        if (atEnd) {
            bar->setValue(bar->maximum());
        } else if (anchor >= 0 && size_t(anchor) < m_heights.size()) {
            const qint64 kept = rowTop(anchor) + qMin<qint64>(within, m_heights[size_t(anchor)] - 1);
            bar->setValue(int(qMin<qint64>(kept, bar->maximum())));
        }
        m_adjusting = false;
    }
    // A change of height alone needs no new row heights; the base class then calls
    // updateGeometries(), which refreshes the range.
    QAbstractItemView::resizeEvent(event);
}

// Shifts the pixels already drawn, so only the strip that comes into view is repainted.
void RWChatTableView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx)
    viewport()->scroll(0, dy);
}

void RWChatTableView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(viewport());
    // Filled before the early returns, so an empty table still shows its background.
    painter.fillRect(viewport()->rect(), palette().base());
    if (!model() || !itemDelegate())
        return;
    const auto [first, last] = visibleRows();
    Q_EMIT rowsShown(first, last);
    if (first < 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // The state is set afresh for each row, or the focus flag of one row would carry over to
        // the next.
        option.state = QStyle::State_Enabled;
        if (index == currentIndex() && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, option, index);
    }
}

void RWChatTableView::wheelEvent(QWheelEvent *event)
{
    // Scrolling up while already at the top asks for the older messages,
    // down at the bottom for the newer ones.
    QScrollBar *bar = verticalScrollBar();
    const int dy = event->angleDelta().y();
    if (dy > 0 && bar->value() == bar->minimum()) {
        event->accept();
        Q_EMIT topReached();
        return;
    }
    if (dy < 0 && bar->value() == bar->maximum()) {
        event->accept();
        Q_EMIT bottomReached();
        return;
    }
    QAbstractItemView::wheelEvent(event);
}

// The signal comes first so that a directly connected owner can load the first or newest rows; the
// row count is read only afterwards and describes the new rows.
void RWChatTableView::jumpToEnd(bool start)
{
    if (start)
        Q_EMIT startRequested();
    else
        Q_EMIT endRequested();
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    if (rows <= 0)
        return;
    // The owner may have replaced the rows: the table moves by itself here.
    m_adjusting = true;
    setCurrentIndex(model()->index(start ? 0 : rows - 1, 0, rootIndex()));
    verticalScrollBar()->setValue(start ? verticalScrollBar()->minimum() : verticalScrollBar()->maximum());
    m_adjusting = false;
}

void RWChatTableView::keyPressEvent(QKeyEvent *event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (control && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        event->accept();
        jumpToEnd(event->key() == Qt::Key_Home);
        return;
    }
    const bool upward
        = event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp || event->key() == Qt::Key_Home;
    const bool downward
        = event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown || event->key() == Qt::Key_End;
    QScrollBar *bar = verticalScrollBar();
    // Recorded before the base class handles the key. A press that itself brings the bar to an end
    // is reported by valueChanged(), and testing afterwards would report it twice.
    const bool atTop = bar->value() == bar->minimum();
    const bool atBottom = bar->value() == bar->maximum();
    const QModelIndex before = currentIndex();
    const int last = model() ? model()->rowCount(rootIndex()) - 1 : -1;
    // Moves the current index through moveCursor() and may scroll.
    QAbstractItemView::keyPressEvent(event);
    // At the top, a press counts only if there was no row left to move to; going from row 3 to row
    // 2 without scrolling sends nothing.
    if (upward && atTop && (!before.isValid() || before.row() == 0 || currentIndex() == before))
        Q_EMIT topReached();
    else if (downward && atBottom && (!before.isValid() || before.row() == last || currentIndex() == before))
        Q_EMIT bottomReached();
}
