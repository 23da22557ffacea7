/*
 * Shows a long list of items as a scrolling grid, keeping cell controllers only for items in or
 * near the visible area. A reload takes items and groups, has the layout manager work out the
 * rectangles and then fits the widget's height; moves and viewport changes lead to
 * scrollViewDidScroll, which queues the recycling and adding of cells. Cells are filed by item
 * index, and the selection is a separate set of indexes, so it outlasts the cells. m_reloading
 * holds scroll handling back during a layout. The delegate supplies sizes, cells, headers and the
 * consent to select.
 */
#include "GXCollectionView.h"

#include "GXCollectionViewLayoutManager.h"
#include "GXDragRectView.h"
#include "VXCollectionViewLayoutAttributes.h"
#include "private/DocumentViewGeometry.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/FocusFrame.h"
#include "AppKit/ViewController.h"
#include "Foundation/NotificationCenter.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

GXCollectionView::GXCollectionView(QWidget *parent)
    : QWidget(parent)
{
    configureView();
}

GXCollectionView::~GXCollectionView()
{
    VXLog::shared()->writeData(QStringLiteral("-[GXCollectionView dealloc]"));
    NotificationCenter::defaultCenter()->removeObserver(this);
    // The completion blocks hold a plain this, so a layout still under way has to be cancelled
    // before the members go.
    m_layoutManager->cancelItemEnumerator();
    // An empty list only disconnects the present groups, which are shared and may outlive the
    // view.
    observeGroups({});
}

void GXCollectionView::configureView()
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    m_layoutManager = new GXCollectionViewLayoutManager(this);
    m_drageView = new GXDragRectView(this);
    m_drageView->setGeometry(rect());
    m_currentItemFrame = FocusFrame::attach(this, this, 6);
    m_currentItemFrame->setRectProvider([this] { return currentItemRect(); });
    m_clearBufferTimer.setSingleShot(true);
    m_clearBufferTimer.setInterval(1000);
    connect(&m_clearBufferTimer, &QTimer::timeout, this, &GXCollectionView::clearAccumulatedBuffer);
    NotificationCenter::defaultCenter()->addObserver(
        this, QString::fromLatin1(SelectAllNotification), [this](const Notification &) { menuSelectAll(); });
    // Covers a parent given to the constructor; a later move into a scroll area is caught in
    // event().
    watchScrollView();
}

QAbstractScrollArea *GXCollectionView::enclosingScrollView() const
{
    return DocumentViewGeometry::enclosingScrollArea(this);
}

QRectF GXCollectionView::visibleRect() const
{
    return DocumentViewGeometry::visibleRect(this);
}

void GXCollectionView::watchScrollView()
{
    // The grid spans the viewport and is at least as tall.
    if (QWidget *viewport = DocumentViewGeometry::watchViewport(this, m_watchedViewport))
        resize(viewport->width(), std::max(height(), viewport->height()));
}

bool GXCollectionView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchScrollView();
    return QWidget::event(event);
}

bool GXCollectionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedViewport && event->type() == QEvent::Resize) {
        const QSize viewport = m_watchedViewport->size();
        // Once items are laid out the present height is kept, so a grid of 1200 in a viewport of
        // 400 stays at 1200. Without a layout it falls back to the viewport's 400.
        const int h = std::max(viewport.height(), m_layoutManager->itemLayouts().empty() ? 0 : height());
        if (size() != QSize(viewport.width(), h))
            resize(viewport.width(), h);
        // A taller viewport uncovers further rows even when the grid keeps its size and gets no
        // resize event of its own.
        scrollViewDidScroll();
    }
    return QWidget::eventFilter(watched, event);
}

void GXCollectionView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

QSizeF GXCollectionView::cellSize()
{
    auto *d = m_delegate.get();
    return d ? d->cellSizeForCollectionView(this) : QSizeF(0, 0);
}

quint64 GXCollectionView::groupHeaderHeight()
{
    auto *d = m_delegate.get();
    return d ? d->groupHeaderHeightForCollectionView(this) : 0;
}

qint64 GXCollectionView::itemCount() const
{
    return m_groups.isEmpty() ? m_contentArray.size() : m_totalGroupsArray.size();
}

QVariant GXCollectionView::itemAtIndex(qint64 index) const
{
    const QVariantList &list = m_groups.isEmpty() ? m_contentArray : m_totalGroupsArray;
    return index >= 0 && index < list.size() ? list.at(index) : QVariant();
}

qint64 GXCollectionView::cellBound() const
{
    // The upper bound for cell indexes. With groups it is the count recorded by
    // reloadDataWithItemsEmptyCaches, not the size of the list given to reloadDataWithItems.
    return m_groups.isEmpty() ? m_contentArray.size() : qint64(m_totalItemOfGroups);
}

GXLayoutInput GXCollectionView::layoutInput()
{
    // Gathers what the layout depends on into one value. With groups it carries each group's
    // count, collapsed state and index range; without them only the flat count is set.
    GXLayoutInput input;
    input.visibleRect = visibleRect();
    input.cellSize = cellSize();
    input.gap = 10;
    if (auto *d = m_delegate.get()) {
        if (auto inset = d->insetMarginForSelectingItemsInCollectionView(this))
            input.selectionInset = *inset;
        input.topOffset = d->topOffsetForItemsInCollectionView(this);
    }
    if (!m_groups.isEmpty()) {
        input.headerHeight = qint64(groupHeaderHeight());
        input.groups.reserve(m_groups.size());
        for (const auto &group : std::as_const(m_groups)) {
            const GXRange range = group->itemRange();
            input.groups.append({group->itemCount(), group->isCollapsed(), range.location, range.length});
        }
    } else {
        input.flatCount = m_contentArray.size();
    }
    return input;
}

// Reloads.

void GXCollectionView::reloadDataWithItemsEmptyCaches(bool emptyCaches)
{
    m_totalItemOfGroups = 0;
    m_totalGroupsArray.clear();
    QList<std::shared_ptr<GXCollectionViewGroup>> groups;
    if (auto *d = m_delegate.get()) {
        // The delegate fills the array through the reference and answers the groups. If it answers
        // none, whatever it put into the array is shown as a flat list.
        if (auto answered = d->groupViewFromDataSource(m_totalGroupsArray)) {
            groups = *answered;
            m_totalItemOfGroups = quint64(m_totalGroupsArray.size());
        }
    }
    reloadDataWithItems(m_totalGroupsArray, groups, emptyCaches);
}

void GXCollectionView::observeGroups(const QList<std::shared_ptr<GXCollectionViewGroup>> &groups)
{
    // The old connections go first. A group found in both lists would otherwise be connected twice
    // and lay the grid out twice for each collapse.
    for (const auto &group : std::as_const(m_groups))
        disconnect(group.get(), nullptr, this, nullptr);
    // m_curClickGroupRange is reset only after the soft reload, because rangeOfVisibleItems falls
    // back on it while the reload runs.
    for (const auto &group : groups)
        connect(group.get(), &GXCollectionViewGroup::isCollapsedChanged, this,
            [this] { softReloadDataWithCompletionBlock([this] { m_curClickGroupRange = GXRange(); }); });
}

void GXCollectionView::reloadDataWithItems(const QVariantList &items,
    const QList<std::shared_ptr<GXCollectionViewGroup>> &groups, bool emptyCaches,
    std::function<void()> completionBlock)
{
    m_reloading = true;
    m_clickItemsIndex = -1;
    // For a flat list this has to come before m_contentArray is replaced, since
    // deselectItemAtIndex looks up by index the items it reports.
    if (emptyCaches)
        deselectAllItems();
    m_drageView->hide();
    // An earlier layout still under way would go on placing cells for the old items.
    m_layoutManager->cancelItemEnumerator();
    if (!m_delegate)
        return;
    // Needs m_groups to hold the old list still, as that is the one it disconnects.
    observeGroups(groups);
    m_groups = groups;
    m_contentArray = items;
    // The parameter hides the method of the same name, hence the explicit this.
    if (emptyCaches)
        this->emptyCaches();
    // The layers are missing on the first reload and after emptyCaches. The item layer is made
    // second and so lies above the background; the completion block raises the drag view over
    // both.
    if (!m_bgView) {
        m_bgView = new GXFlippedView(this);
        m_bgView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_bgView->setGeometry(rect());
        m_itemContentView = new GXFlippedView(this);
        m_itemContentView->setGeometry(rect());
        m_bgView->show();
        m_itemContentView->show();
    }
    // The delegate call inside the block may delete the view, so the weak pointer is tested again
    // after it. An index beyond m_contentArray is logged instead of shown.
    QPointer<GXCollectionView> weak(this);
    m_layoutManager->enumerateItems(
        [weak](const GXCollectionViewLayoutItem &item) {
            if (!weak)
                return;
            if (auto *d = weak->m_delegate.get())
                d->collectionViewUpdateDataModelSelectAtIndex(weak, item.itemIndex);
            if (weak && item.itemIndex < weak->m_contentArray.size())
                weak->showItemViewController(item.itemIndex, item);
            else
                VXLog::shared()->writeData(QStringLiteral(
                    "-[GXCollectionView reloadDataWithItems:groups:emptyCaches:completionBlock:]"));
        },
        [this, completionBlock] {
            m_drageView->show();
            m_drageView->raise();
            // Cleared first: a size change below starts a soft reload, which
            // keeps the flag set until it completes.
            m_reloading = false;
            resizeFrameToFitContents();
            if (!m_groups.isEmpty())
                addMissingGroupHeaders();
            // Queued, so it runs after this block has returned and reloadFinished has been
            // emitted, and is dropped if the view goes first. The soft reload calls its block
            // directly, before the signal.
            if (completionBlock)
                QMetaObject::invokeMethod(this, completionBlock, Qt::QueuedConnection);
            Q_EMIT reloadFinished();
        });
}

void GXCollectionView::showItemViewController(qint64 index, const GXCollectionViewLayoutItem &item)
{
    // With the caches kept, a cell that already stands at this index is moved and filled with the
    // new item. Other items get a cell only if they meet the visible area; the rest wait for
    // scrolling.
    if (ViewController *controller = m_visibleViewControllers.value(index)) {
        controller->view()->setGeometry(item.itemRect.toRect());
        if (auto *d = m_delegate.get())
            d->collectionViewWillShowViewController(this, controller, itemAtIndex(index));
    } else if (VXRectsIntersect(item.itemRect, visibleRect())) {
        addMissingViewControllerForItemAtIndex(index, item.itemRect);
    }
}

void GXCollectionView::softReloadDataWithCompletionBlock(std::function<void()> completionBlock)
{
    m_reloading = true;
    // Taken from the layout as it stands before the new enumeration and copied into the block, so
    // every item is measured against the same range.
    const GXRange range = rangeOfVisibleItemsWithOverflow();
    QPointer<GXCollectionView> weak(this);
    m_layoutManager->enumerateItems(
        [weak, range](const GXCollectionViewLayoutItem &item) {
            if (!weak)
                return;
            const qint64 index = item.itemIndex;
            // A cell outside the range is recycled and one inside it only moved, without being
            // filled again as showItemViewController does. An item without a cell gets one if it
            // meets the visible area.
            const bool hasCell = weak->m_visibleViewControllers.contains(index);
            if (!range.contains(index) && hasCell)
                weak->removeViewControllerForItemAtIndex(index);
            else if (hasCell)
                weak->m_visibleViewControllers.value(index)->view()->setGeometry(item.itemRect.toRect());
            else if (VXRectsIntersect(item.itemRect, weak->visibleRect()))
                weak->addMissingViewControllerForItemAtIndex(index, item.itemRect);
        },
        [this, completionBlock] {
            m_reloading = false;
            resizeFrameToFitContents();
            addMissingGroupHeaders();
            update();
            if (completionBlock)
                completionBlock();
            Q_EMIT reloadFinished();
        });
}

void GXCollectionView::emptyCaches()
{
    // Everything goes through deleteLater, so a reload started from a cell's or header's own event
    // does not destroy it in the middle of that event.
    for (ViewController *header : std::as_const(m_visibleGroupViewControllers)) {
        if (QWidget *view = header->view())
            view->deleteLater();
        header->deleteLater();
    }
    m_visibleGroupViewControllers.clear();
    for (ViewController *controller : std::as_const(m_visibleViewControllers)) {
        controller->view()->hide();
        // Only the cells in use are reported; the reusable ones were reported when they were
        // recycled.
        if (auto *d = m_delegate.get())
            d->collectionViewViewControllerBecameInvisible(this, controller);
        controller->view()->deleteLater();
        controller->deleteLater();
    }
    for (ViewController *controller : std::as_const(m_reusableViewControllers)) {
        controller->view()->deleteLater();
        controller->deleteLater();
    }
    m_reusableViewControllers.clear();
    m_visibleViewControllers.clear();
    if (m_bgView)
        m_bgView->deleteLater();
    if (m_itemContentView) {
        m_itemContentView->hide();
        m_itemContentView->deleteLater();
    }
    // The layers live on until the event loop deletes them. Cleared here, they cannot be taken up
    // again by the reload that continues in this same call.
    m_bgView = nullptr;
    m_itemContentView = nullptr;
}

void GXCollectionView::resizeFrameToFitContents()
{
    // The tallest of the visible area, the viewport and the bottom of the last item. With 400, 400
    // and 1250.4 the grid becomes 1251 high; rounding up keeps the last row whole.
    double h = visibleRect().height();
    if (m_watchedViewport)
        h = std::max(h, double(m_watchedViewport->height()));
    const auto &layouts = m_layoutManager->itemLayouts();
    if (itemCount() > 0 && !layouts.empty())
        h = std::max(h, layouts.back().itemRect.bottom());
    resize(width(), int(std::ceil(h)));
}

// Visible range and cells.

GXIndexSet GXCollectionView::indexesOfItemsInRect(const QRectF &rect) const
{
    return m_layoutManager->indexesOfItemsInRect(rect);
}

GXIndexSet GXCollectionView::indexesOfItemContentRectsInRect(const QRectF &rect) const
{
    return m_layoutManager->indexesOfItemsInRect(rect);
}

GXRange GXCollectionView::rangeOfVisibleItems() const
{
    const QRectF visible = visibleRect();
    const GXIndexSet indexes = indexesOfItemsInRect(visible);
    if (indexes.isEmpty()) {
        // After a click on a group header its range stands in while no item meets the visible
        // area.
        if (m_curClickGroupRange.end() != 0)
            return m_curClickGroupRange;
        // Nothing meets the visible rectangle (only headers, or collapsed
        // groups): an empty range where the visible area starts, so that
        // cells stay bounded by the visible area.
        const auto &layouts = m_layoutManager->itemLayouts();
        // A binary search for the first item that reaches below the top of the visible area. It
        // needs the item bottoms to be in rising order.
        const auto it = std::partition_point(layouts.begin(), layouts.end(),
            [&](const GXCollectionViewLayoutItem &i) { return i.itemRect.bottom() <= visible.y(); });
        return GXRange {qint64(it - layouts.begin()), 0};
    }
    return GXRange {indexes.first(), indexes.last() - indexes.first()};
}

GXRange GXCollectionView::rangeOfVisibleItemsWithOverflow() const
{
    const GXRange range = rangeOfVisibleItems();
    // Widens the range by whole rows on both sides. A range {12, 8} with 4 items per row and 2
    // extra rows has an overflow of 8, so it starts at 4 and ends at 28, or at 25 if there are
    // only 25 items: {4, 21}.
    const qint64 overflow = qint64(m_layoutManager->maximumNumberOfItemsPerRow() * m_numberOfPreRenderedRows);
    const qint64 start = std::max<qint64>(0, range.location - overflow);
    const qint64 end = std::min<qint64>(itemCount(), range.location + range.length + overflow);
    // The end can fall before the start when the list has become shorter than the old position;
    // the range is then empty, not negative.
    return GXRange {start, std::max<qint64>(0, end - start)};
}

ViewController *GXCollectionView::emptyViewControllerForInsertion()
{
    // A recycled cell is preferred, and the delegate is asked for a new one only when none is
    // left. The result is null if there is no delegate or it gives no cell, so callers have to
    // test it.
    if (!m_reusableViewControllers.isEmpty())
        return m_reusableViewControllers.takeLast();
    auto *d = m_delegate.get();
    ViewController *controller = d ? d->reusableViewControllerForCollectionView(this) : nullptr;
    if (controller)
        controller->setParent(this);
    return controller;
}

void GXCollectionView::addMissingViewControllerForItemAtIndex(qint64 index, const QRectF &frame)
{
    if (index < 0 || index >= cellBound() || !m_itemContentView)
        return;
    ViewController *controller = emptyViewControllerForInsertion();
    if (!controller)
        return;
    // Filed before the delegate is called, so that viewControllerForItemAtIndex and
    // indexOfViewController already find the cell from inside its calls.
    m_visibleViewControllers.insert(index, controller);
    QWidget *view = controller->view();
    view->setGeometry(frame.toRect());
    const QVariant item = itemAtIndex(index);
    auto *d = m_delegate.get();
    // The cell is filled before it is shown; a recycled one, hidden when it left, would otherwise
    // flash its former item.
    if (d)
        d->collectionViewWillShowViewController(this, controller, item);
    // Changing the parent hides a widget in Qt, so show() has to come after this.
    if (view->parentWidget() != m_itemContentView)
        view->setParent(m_itemContentView);
    view->show();
    if (d)
        d->collectionViewDidShowViewController(this, controller, item);
}

void GXCollectionView::removeViewControllerForItemAtIndex(qint64 index)
{
    ViewController *controller = m_visibleViewControllers.value(index);
    if (!controller)
        return;
    controller->view()->hide();
    if (auto *d = m_delegate.get()) {
        // Only the cell's look is reset, so that it does not carry a selected state to its next
        // item. m_selectionIndexes stays as it is, and the item remains selected while out of
        // sight.
        d->collectionViewUpdateViewControllerAsDeselected(this, controller, itemAtIndex(index));
        d->collectionViewViewControllerBecameInvisible(this, controller);
    }
    m_reusableViewControllers.append(controller);
    m_visibleViewControllers.remove(index);
}

void GXCollectionView::removeInvisibleViewControllers()
{
    const GXRange range = rangeOfVisibleItemsWithOverflow();
    // A copy of the keys, because recycling removes entries from the container during the loop.
    const QList<qint64> indexes = m_visibleViewControllers.keys();
    for (qint64 index : indexes)
        if (!range.contains(index))
            removeViewControllerForItemAtIndex(index);
}

void GXCollectionView::addMissingViewControllersToView()
{
    // Recycling comes first, so the cells that have just left can serve the items coming in.
    removeInvisibleViewControllers();
    const GXRange range = rangeOfVisibleItemsWithOverflow();
    // The range is bounded by the item count, but fewer items may have been laid out; beyond that
    // there is no rectangle to place a cell in.
    const qint64 laidOut = qint64(m_layoutManager->itemLayouts().size());
    for (qint64 index = range.location; index < range.end() && index < laidOut; ++index) {
        if (m_visibleViewControllers.contains(index))
            continue;
        const QRectF rect = m_layoutManager->rectOfItemAtIndex(index);
        // Cells of collapsed groups lie left of the grid.
        if (rect.x() >= 0)
            addMissingViewControllerForItemAtIndex(index, rect);
    }
    Q_EMIT cellsUpdated();
}

void GXCollectionView::scrollViewDidScroll()
{
    // During a reload the rectangles are in flux; the reload places cells and headers itself.
    if (m_reloading)
        return;
    // Comes before the range test, since a header can enter or leave while the range of items
    // stays the same.
    addMissingGroupHeaders();
    const GXRange range = rangeOfVisibleItemsWithOverflow();
    // An unchanged range needs no new cells and ends the work here, except that a range ending at
    // 24 or lower is worked through each time.
    if (range == m_previousRange && range.end() > 24)
        return;
    m_previousRange = range;
    // Scroll events that come in one burst share one follow-up.
    if (!m_scrollFollowUpQueued) {
        m_scrollFollowUpQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so a scroll set off by it queues another follow-up and
                // is not lost.
                m_scrollFollowUpQueued = false;
                addMissingViewControllersToView();
            },
            Qt::QueuedConnection);
    }
    if (auto *d = m_delegate.get()) {
        const QRectF visible = visibleRect();
        // 1 when the visible top has moved down since the last report, as from 100 to 160, and 0
        // when it moved up or stayed.
        d->collectionViewDidScroll(this, visible.y() > m_previousFrameBounds.y() ? 1 : 0);
        m_previousFrameBounds = visible;
    }
}

void GXCollectionView::viewDidResize()
{
    // The soft reload ends in resizeFrameToFitContents, which leads back here only if the size
    // really changes, so the chain stops once the height fits.
    if (itemCount() > 0)
        softReloadDataWithCompletionBlock();
}

void GXCollectionView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A scroll area scrolls by moving its widget, so this is where scrolling is noticed.
    scrollViewDidScroll();
}

void GXCollectionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect layer(QPoint(0, 0), size());
    for (QWidget *view : {static_cast<QWidget *>(m_bgView.data()),
             static_cast<QWidget *>(m_itemContentView.data()), static_cast<QWidget *>(m_drageView)})
        if (view)
            view->setGeometry(layer);
    viewDidResize();
}

// Groups.

void GXCollectionView::addMissingGroupHeaders()
{
    if (m_groups.isEmpty() || !m_itemContentView)
        return;
    auto *d = m_delegate.get();
    if (!d)
        return;
    const QRectF visible = visibleRect();
    const double headerHeight = double(groupHeaderHeight());
    const std::optional<qint64> topOffset = d->topOffsetForItemsInCollectionView(this);
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        GXCollectionViewGroup *group = m_groups.at(i).get();
        // A header sits directly above its group's first item: an item at 240 and a height of 30
        // put it at 210. The first group, unless collapsed, also has the top offset taken off: an
        // item at 40, height 30 and offset 10 give 0.
        double y = m_layoutManager->rectOfItemAtIndex(group->itemRange().location).y() - headerHeight;
        if (i == 0 && topOffset && !group->isCollapsed())
            y -= double(*topOffset);
        const QRectF rect(0, y, visible.width(), headerHeight);
        const bool wanted = VXRectsIntersect(rect, visible);
        ViewController *header = m_visibleGroupViewControllers.value(i);
        if (header)
            header->view()->setGeometry(rect.toRect());
        // Headers are not recycled like cells: one is asked for when it comes into view and
        // deleted when it leaves. If the delegate gives none, the next pass asks again. One that
        // stays only has its check state refreshed.
        if (wanted && !header) {
            header = d->collectionViewHeaderForGroup(this, group);
            if (!header)
                continue;
            header->setParent(this);
            header->view()->setParent(m_itemContentView);
            m_visibleGroupViewControllers.insert(i, header);
            header->view()->setGeometry(rect.toRect());
            header->view()->show();
        } else if (!wanted && header) {
            header->view()->hide();
            header->view()->deleteLater();
            header->deleteLater();
            m_visibleGroupViewControllers.remove(i);
        } else if (wanted && header) {
            d->updateGroupViewCheckState(header, group);
        }
    }
}

GXCollectionViewGroup *GXCollectionView::groupViewControllerOfClickedIndex(qint64 index) const
{
    for (const auto &group : m_groups) {
        const GXRange range = group->itemRange();
        // Both ends count: {10, 5} covers 10 to 14. An empty group matches no index, as its last
        // index lies before its first.
        if (range.location <= index && range.location + range.length - 1 >= index)
            return group.get();
    }
    return nullptr;
}

// Selection.

void GXCollectionView::selectItemAtIndex(qint64 index, bool inBulk)
{
    if (index < 0 || index >= itemCount())
        return;
    m_clickItemsIndex = index;
    const QVariant item = itemAtIndex(index);
    // Null for an item without a cell at the moment; the delegate's select and deselect calls get
    // that null as well.
    ViewController *controller = m_visibleViewControllers.value(index);
    auto *d = m_delegate.get();
    // Without a delegate, or without an answer from it, selecting is allowed.
    const bool allowed = d ? d->collectionViewShouldSelectItem(this, item, controller).value_or(true) : true;
    if (allowed) {
        m_selectionIndexes.insert(index);
        if (d)
            d->collectionViewUpdateViewControllerAsSelected(this, controller, item);
        m_clickItemsIndex = index;
        // Fetched again, because the call before may have taken the delegate away.
        if (auto *d2 = m_delegate.get())
            d2->collectionViewDidSelectItem(this, item, controller);
        // In bulk the report and the last index are left to selectItemsAtIndexes, which does both
        // once at the end.
        if (!inBulk) {
            delegateCollectionViewSelectionDidChange();
            m_lastSelectionIndex = quint64(index);
        }
    } else if (!inBulk) {
        // A refused single selection still moves the last index, though nothing is selected.
        m_lastSelectionIndex = quint64(index);
    }
}

void GXCollectionView::selectItem(const QVariant &item)
{
    const QVariantList &list = m_groups.isEmpty() ? m_contentArray : m_totalGroupsArray;
    // Found by QVariant equality, so of several equal items the first is selected.
    const qint64 index = list.indexOf(item);
    if (index >= 0)
        selectItemAtIndex(index);
}

void GXCollectionView::selectItemsAtIndexes(const GXIndexSet &indexes)
{
    for (qint64 index : indexes)
        selectItemAtIndex(index, true);
    // The smallest index counts as the last selected one, even if the delegate refused it. It is
    // searched for because the given indexes need not be in order.
    if (!indexes.isEmpty())
        m_lastSelectionIndex = quint64(*std::min_element(indexes.cbegin(), indexes.cend()));
    delegateCollectionViewSelectionDidChange();
}

void GXCollectionView::deselectItemAtIndex(qint64 index)
{
    // Recorded before the range test, so an index such as -1 is stored too, although nothing is
    // deselected.
    m_clickItemsIndex = index;
    if (index < 0 || index >= itemCount())
        return;
    m_selectionIndexes.remove(index);
    m_clickItemsIndex = index;
    const QVariant item = itemAtIndex(index);
    ViewController *controller = m_visibleViewControllers.value(index);
    if (auto *d = m_delegate.get())
        d->collectionViewDidDeselectItem(this, item, controller);
    // This only queues the report, so the cell's look is updated below before the delegate hears
    // of the changed selection.
    delegateCollectionViewSelectionDidChange();
    if (auto *d = m_delegate.get())
        d->collectionViewUpdateViewControllerAsDeselected(this, controller, item);
}

void GXCollectionView::deselectItemsAtIndexes(const GXIndexSet &indexes)
{
    for (qint64 index : indexes)
        deselectItemAtIndex(index);
}

void GXCollectionView::deselectAllItems()
{
    // A sorted copy: deselectItemAtIndex removes from the set while this loop runs, and the items
    // are reported in rising order.
    const GXIndexSet selected = selectionIndexes();
    for (qint64 index : selected)
        deselectItemAtIndex(index);
}

void GXCollectionView::deSelectItem(const QVariant &item)
{
    const QVariantList &list = m_groups.isEmpty() ? m_contentArray : m_totalGroupsArray;
    const qint64 index = list.indexOf(item);
    if (index >= 0)
        deselectItemAtIndex(index);
}

void GXCollectionView::selectAll(QObject *)
{
    GXIndexSet all;
    // m_contentArray serves in both modes, because a reload from the delegate puts the grouped
    // items there as well.
    all.reserve(m_contentArray.size());
    for (qint64 i = 0; i < m_contentArray.size(); ++i)
        all.append(i);
    selectItemsAtIndexes(all);
}

namespace {
GXIndexSet sorted(const QSet<qint64> &set)
{
    // A QSet has no order of its own, so callers get the indexes sorted.
    GXIndexSet indexes(set.cbegin(), set.cend());
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}
} // namespace

GXIndexSet GXCollectionView::selectionIndexes() const
{
    return sorted(m_selectionIndexes);
}

GXIndexSet GXCollectionView::dragSelectIndex() const
{
    return sorted(m_dragSelectIndex);
}

void GXCollectionView::delegateCollectionViewSelectionDidChange()
{
    // Many changes in one go share one report: deselecting 200 items queues it once. The disabled
    // flag counts when a change is made, not when the report is delivered.
    if (m_selectionChangedDisabled || !m_delegate || m_selectionReportQueued)
        return;
    m_selectionReportQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the call, so a selection change the delegate makes from inside it is
            // reported in turn.
            m_selectionReportQueued = false;
            if (auto *d = m_delegate.get())
                d->collectionViewSelectionDidChange(this);
        },
        Qt::QueuedConnection);
}

void GXCollectionView::menuSelectAll()
{
    // Nothing is selected here; the delegate decides what the menu command does.
    if (auto *d = m_delegate.get())
        d->collectionViewOnMenuSelectAll();
}

ViewController *GXCollectionView::viewControllerForItemAtIndex(qint64 index) const
{
    return m_visibleViewControllers.value(index);
}

qint64 GXCollectionView::indexOfViewController(const ViewController *controller) const
{
    // Searches the cells in use only, so a recycled controller answers NotFound.
    for (auto it = m_visibleViewControllers.cbegin(); it != m_visibleViewControllers.cend(); ++it) {
        if (it.value() == controller)
            return it.key();
    }
    return NotFound;
}

QVariant GXCollectionView::itemOfGroupAtViewIndex(qint64 index) const
{
    return index >= 0 && index < m_totalGroupsArray.size() ? m_totalGroupsArray.at(index) : QVariant();
}

QList<ViewController *> GXCollectionView::visibleViewControllerArray() const
{
    return m_visibleViewControllers.values();
}

QList<ViewController *> GXCollectionView::visibleGroupViewControllerArray() const
{
    return m_visibleGroupViewControllers.values();
}

void GXCollectionView::focusInEvent(QFocusEvent *event)
{
    // The ring round the grid, in the scroll area it is shown in, and the
    // one round the current item.
    if (QAbstractScrollArea *area = enclosingScrollView())
        FocusFrame::attach(this, area);
    if (m_currentItemFrame)
        m_currentItemFrame->follow();
    if (auto *d = m_delegate.get())
        d->collectionViewBecameFirstResponder(this);
    QWidget::focusInEvent(event);
}

void GXCollectionView::focusOutEvent(QFocusEvent *event)
{
    if (auto *d = m_delegate.get())
        d->collectionViewLostFirstResponder(this);
    QWidget::focusOutEvent(event);
}

void GXCollectionView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    // Normalized, so a drag up or to the left works too: from (80, 60) to (20, 10) gives a band 60
    // wide and 50 high at (20, 10). Without width or height, as after a plain click, nothing is
    // drawn.
    const QRectF band = QRectF(m_mouseDownLocation, m_mouseDraggedLocation).normalized();
    if (!band.isEmpty()) {
        painter.setPen(Qt::lightGray);
        painter.setBrush(Qt::lightGray);
        painter.drawRect(band);
    }
}
