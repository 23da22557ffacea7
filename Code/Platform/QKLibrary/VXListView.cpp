/*
 * Shows a horizontal row of items and keeps cells just for those in view. reloadData asks the data
 * source and the delegate for the count and the widths and builds m_offsets, the table of left
 * edges that drawing, hit testing and scrolling share. Scrolling and resizing lead to layoutCells,
 * which recycles cells that left the view and gets cells for items that entered it. Mouse, cell
 * and key events meet in setHighlighted, which asks the delegate first and then tells it of the
 * change.
 */
#include "VXListView.h"

#include "VXListViewCell.h"

#include "AppKit/FocusFrame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

VXListView::VXListView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, mouse moves arrive only while a button is held, and the highlight could
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    FocusFrame::attach(this);
}

VXListView::~VXListView() = default;

void VXListView::registerClass(std::function<VXListViewCell *()> factory, const QString &identifier)
{
    m_factories.insert(identifier, std::move(factory));
}

VXListViewCell *VXListView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    auto it = m_pool.find(identifier);
    if (it != m_pool.end() && !it->isEmpty()) {
        VXListViewCell *cell = it->takeLast();
        cell->prepareForReuse();
        return cell;
    }
    auto factory = m_factories.value(identifier);
    // An identifier without a registered factory, or with an empty one, still gets a plain cell.
    VXListViewCell *cell = factory ? factory() : new VXListViewCell;
    cell->setReuseIdentifier(identifier);
    return cell;
}

void VXListView::setItemWidth(double width)
{
    m_itemWidth = std::max(1.0, width);
    reloadData();
}

void VXListView::setItemSpacing(double spacing)
{
    m_itemSpacing = std::max(0.0, spacing);
    reloadData();
}

double VXListView::itemLeft(qint64 index) const
{
    return m_offsets[size_t(std::clamp<qint64>(index, 0, m_count))];
}

void VXListView::reloadData()
{
    // The cells go back to the pool before the source is asked for new ones, so the same widgets
    // can be used again.
    for (auto &[index, cell] : m_visible)
        recycle(cell);
    m_visible.clear();
    m_highlighted = -1;
    auto *source = m_dataSource.get();
    m_count = source ? std::max<qint64>(0, source->numberOfItemsInListView(this)) : 0;
    // One entry more than there are items: the last one is the total width. Three items of 100
    // with a spacing of 10 give 0, 110, 220, 320, with no spacing after the last item.
    m_offsets.assign(size_t(m_count) + 1, 0);
    auto *delegate = m_delegate.get();
    for (qint64 i = 0; i < m_count; ++i) {
        double w = delegate ? delegate->listViewWidthOfItem(this, i) : -1;
        // Written as a negated test so that NaN, like 0 and negative widths, falls back to the
        // common width.
        if (!(w > 0))
            w = m_itemWidth;
        m_offsets[size_t(i) + 1] = m_offsets[size_t(i)] + w + (i + 1 < m_count ? m_itemSpacing : 0);
    }
    const double total = m_offsets.back();
    // The offsets must be complete here: a smaller range can change the scroll value, which runs
    // layoutCells through scrollContentsBy. Content of 320 in a viewport of 300 gives a range of 0
    // to 20.
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(int(m_itemWidth / 2));
    layoutCells();
}

QRect VXListView::rectOfItem(qint64 index) const
{
    if (index < 0 || index >= m_count)
        return {};
    const double left = itemLeft(index);
    // The next left edge includes the spacing, so it is taken off again, except for the last item,
    // which has none. The result is in viewport coordinates and moves with scrolling.
    const double right = itemLeft(index + 1) - (index + 1 < m_count ? m_itemSpacing : 0);
    return QRect(int(std::floor(left)) - horizontalScrollBar()->value(), 0, int(std::floor(right - left)),
        viewport()->height());
}

qint64 VXListView::indexAtPoint(const QPoint &point) const
{
    const double x = double(point.x()) + horizontalScrollBar()->value();
    if (m_count == 0 || x < 0)
        return -1;
    // Finds the first left edge beyond x; the item before it is the candidate. With edges 0, 110,
    // 220, 320, x = 105 gives item 0, whose rectangle ends at 100, so the point lies in the gap
    // and the answer is -1.
    auto it = std::upper_bound(m_offsets.begin(), m_offsets.end(), x);
    const qint64 index = qint64(it - m_offsets.begin()) - 1;
    if (index < 0 || index >= m_count)
        return -1;
    // In the gap after the item?
    return rectOfItem(index).contains(point) ? index : -1;
}

VXListViewCell *VXListView::cellForItemAtIndex(qint64 index) const
{
    auto it = m_visible.find(index);
    return it == m_visible.end() ? nullptr : it->second;
}

void VXListView::scrollToItem(qint64 index)
{
    const QRect r = rectOfItem(index);
    if (r.isNull())
        return;
    // Scrolls by the smallest distance that brings the item in. QRect::right() is the last pixel
    // inside, hence the + 1: an item from 380 to 479 in a viewport of 400 scrolls by 80.
    if (r.left() < 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.left());
    else if (r.right() >= viewport()->width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + r.right() + 1 - viewport()->width());
}

void VXListView::recycle(VXListViewCell *cell)
{
    cell->hide();
    // Reset here so that a pooled cell does not carry the highlight over to the next item it
    // shows.
    if (cell->m_highlighted)
        cell->m_highlighted = false;
    // The pool is keyed by identifier, so a cell without one cannot be found again and is deleted.
    // deleteLater is used because this can run inside an event of that same cell.
    if (cell->reuseIdentifier().isEmpty()) {
        --m_liveCells;
        cell->deleteLater();
        return;
    }
    m_pool[cell->reuseIdentifier()].append(cell);
}

void VXListView::layoutCells()
{
    auto *source = m_dataSource.get();
    const double left = horizontalScrollBar()->value();
    const double right = left + viewport()->width();
    qint64 first = -1;
    qint64 last = -1;
    if (m_count > 0) {
        // With edges 0, 110, 220, 320 and a view from 150 to 400, the first item is 1; the search
        // for the last runs past the end and is clamped to 2.
        first = std::clamp<qint64>(
            qint64(std::upper_bound(m_offsets.begin(), m_offsets.end(), left) - m_offsets.begin()) - 1, 0,
            m_count - 1);
        last = std::clamp<qint64>(
            qint64(std::upper_bound(m_offsets.begin(), m_offsets.end(), right) - m_offsets.begin()) - 1, 0,
            m_count - 1);
    }
    // Cells that left the view are recycled before new ones are asked for, so one scroll step can
    // reuse them at once. erase() returns the next valid iterator.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (first < 0 || it->first < first || it->first > last) {
            recycle(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    if (first < 0 || !source)
        return;
    auto *delegate = m_delegate.get();
    for (qint64 index = first; index <= last; ++index) {
        VXListViewCell *cell = cellForItemAtIndex(index);
        if (!cell) {
            cell = source->listViewCellForItemAtIndex(this, index);
            // An item without a cell stays blank and is asked for again at the next layout.
            if (!cell)
                continue;
            // A pooled cell keeps the viewport as its parent, so this branch is for new cells: the
            // event filter is installed and the cell counted once.
            if (cell->parentWidget() != viewport()) {
                cell->setParent(viewport());
                cell->installEventFilter(this);
                ++m_liveCells;
            }
            // Set before the delegate sees the cell; eventFilter relies on it to tell which item
            // the pointer is over.
            cell->m_index = index;
            m_visible[index] = cell;
            if (delegate)
                delegate->listViewWillDisplayCellForItemAtIndex(this, cell, index);
        }
        cell->setGeometry(rectOfItem(index));
        cell->show();
    }
}

void VXListView::scrollContentsBy(int, int)
{
    // The distances are not needed, since layoutCells places the cells from the current scroll
    // value.
    layoutCells();
}

void VXListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A resize can come before the first reloadData, when there are no offsets yet. Item widths do
    // not depend on the viewport, so the offsets stay as they are.
    const double total = m_offsets.empty() ? 0 : m_offsets.back();
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    layoutCells();
}

void VXListView::setHighlighted(qint64 index)
{
    if (index == m_highlighted)
        return;
    auto *delegate = m_delegate.get();
    // A refused item turns into -1, which clears the present highlight instead of leaving it on
    // the item the pointer has left.
    if (index >= 0 && delegate && !delegate->listViewShouldHighlightItemAtIndex(this, index))
        index = -1;
    if (index == m_highlighted)
        return;
    // The new index is stored before the cells and the delegate are told, so a delegate that calls
    // back finds the new state. The old item is released before the new one is announced.
    const qint64 old = m_highlighted;
    m_highlighted = index;
    if (old >= 0) {
        if (auto *cell = cellForItemAtIndex(old))
            cell->setHighlighted(false);
        if (delegate)
            delegate->listViewDidUnhighlightItemAtIndex(this, old);
    }
    if (index >= 0) {
        if (auto *cell = cellForItemAtIndex(index))
            cell->setHighlighted(true);
        if (delegate)
            delegate->listViewDidHighlightItemAtIndex(this, index);
    }
}

bool VXListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        setHighlighted(indexAtPoint(static_cast<QEnterEvent *>(event)->position().toPoint()));
        break;
    case QEvent::MouseMove:
        setHighlighted(indexAtPoint(static_cast<QMouseEvent *>(event)->position().toPoint()));
        return true;
    case QEvent::Leave:
        setHighlighted(-1);
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        setFocus(Qt::MouseFocusReason);
        // Remembers where a left press began. A click needs the release on the same item, so
        // dragging to another item or pressing in a gap clicks nothing.
        m_pressed = mouse->button() == Qt::LeftButton ? indexAtPoint(mouse->position().toPoint()) : -1;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const qint64 index = indexAtPoint(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index >= 0 && index == m_pressed) {
            if (auto *delegate = m_delegate.get())
                delegate->listViewDidClickItemAtIndex(this, index);
        }
        m_pressed = -1;
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool VXListView::eventFilter(QObject *watched, QEvent *event)
{
    // The pointer entering or leaving a cell moves the highlight.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto *cell = qobject_cast<VXListViewCell *>(watched)) {
            // Entering one cell may already have moved the highlight, so a leave clears it only
            // when it is still on the cell being left.
            if (event->type() == QEvent::Enter)
                setHighlighted(cell->m_index);
            else if (cell->m_index == m_highlighted)
                setHighlighted(-1);
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void VXListView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (m_count == 0)
            break;
        const qint64 step = event->key() == Qt::Key_Left ? -1 : 1;
        // With no highlight, Right begins at the first item and Left at the last.
        qint64 next = m_highlighted < 0 ? (step > 0 ? 0 : m_count - 1) : m_highlighted + step;
        // Items the delegate does not let highlight are passed over.
        auto *delegate = m_delegate.get();
        while (next >= 0 && next < m_count && delegate
            && !delegate->listViewShouldHighlightItemAtIndex(this, next))
            next += step;
        // No item that may be highlighted lies in that direction, so the highlight stays; the key
        // still counts as handled.
        if (next < 0 || next >= m_count)
            break;
        // Scrolling comes first because it lays out the cells; setHighlighted can then find the
        // cell of an item that was out of view.
        scrollToItem(next);
        setHighlighted(next);
        break;
    }
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_highlighted >= 0) {
            if (auto *delegate = m_delegate.get())
                delegate->listViewDidClickItemAtIndex(this, m_highlighted);
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}
