/*
 * Shows a data source's items at the frames a layout computes, keeping views only for what is
 * visible and pooling the rest by reuse identifier. Scrolling, resizing and reloading queue a
 * pass, in which runVisiblePass() asks the layout for the elements in the visible rectangle,
 * retires views that left it and displays the new ones. The map m_keyedVisibleItems, from index
 * path to view, is the state that passes, lookups and hit tests share. View factories must be
 * registered before a view is dequeued. Questions and events go through forwarding methods that
 * supply a default when the data source or delegate is absent.
 */
#include "VXCollectionView.h"

#include "VXCollectionViewCell.h"
#include "VXCollectionViewFlowLayout.h"
#include "VXCollectionViewFlowLayoutDelegate.h"
#include "VXSelectionFrameView.h"
#include "private/DocumentViewGeometry.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/FocusFrame.h"
#include "Foundation/NotificationCenter.h"

#include <QAbstractScrollArea>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

VXCollectionView::VXCollectionView(QWidget *parent)
    : QWidget(parent)
{
    configure();
}

VXCollectionView::VXCollectionView(
    const QRect &frame, std::shared_ptr<VXCollectionViewLayout> layout, QWidget *parent)
    : QWidget(parent)
{
    // The frame is set before configure(), which may then change the width to that of the
    // viewport. The layout given here replaces the flow layout configure() installs; a null one
    // leaves the view without a layout.
    setGeometry(frame);
    configure();
    setCollectionViewLayout(std::move(layout));
}

VXCollectionView::~VXCollectionView()
{
    log(QStringLiteral("-[VXCollectionView dealloc]"));
    // The layout is shared and may outlive this view, so its back pointer is cleared, but only if
    // it still points here and not to another view that has taken the layout over.
    if (m_layout && m_layout->collectionView() == this)
        m_layout->setCollectionView(nullptr);
}

void VXCollectionView::log(const QString &line)
{
    VXLog::shared()->writeData(line);
}

void VXCollectionView::configure()
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Gives the view a working layout until a caller sets another.
    setCollectionViewLayout(std::make_shared<VXCollectionViewFlowLayout>());
    watchScrollView();
    m_currentItemFrame = FocusFrame::attach(this, this, 6);
    // A callback and not a fixed rectangle, because both the current item and its place change.
    m_currentItemFrame->setRectProvider([this] { return currentItemRect(); });
}

QAbstractScrollArea *VXCollectionView::enclosingScrollView() const
{
    return DocumentViewGeometry::enclosingScrollArea(this);
}

// Runs at set-up, on a change of parent and on reload, since the viewport to follow may be a
// different one by then.
void VXCollectionView::watchScrollView()
{
    // The view spans the viewport's width, as a document view does.
    if (QWidget *viewport = DocumentViewGeometry::watchViewport(this, m_watchedViewport))
        if (width() != viewport->width())
            resize(viewport->width(), height());
}

bool VXCollectionView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchScrollView();
    // The focus ring goes round the scroll area the view is shown in.
    if (event->type() == QEvent::FocusIn) {
        if (QAbstractScrollArea *area = enclosingScrollView())
            FocusFrame::attach(this, area)->follow();
        // Focus needs a current item to show. A missing or outdated path is replaced by the first
        // item, or cleared when there are no items.
        if (!m_currentIndexPath || !isValidIndexPath(*m_currentIndexPath)) {
            const QList<VXIndexPath> paths = allIndexPaths();
            if (paths.isEmpty())
                m_currentIndexPath.reset();
            else
                m_currentIndexPath = paths.first();
        }
        if (m_currentItemFrame)
            m_currentItemFrame->follow();
    }
    return QWidget::event(event);
}

// Follows the viewport's width; the height is left alone because it comes from the layout's
// content size. The event is only observed, so the viewport still handles its own resize.
bool VXCollectionView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedViewport && event->type() == QEvent::Resize) {
        const int viewportWidth = m_watchedViewport->width();
        if (width() != viewportWidth)
            resize(viewportWidth, height());
        // A taller or shorter viewport shows other items.
        _scrollViewDidScroll();
    }
    return QWidget::eventFilter(watched, event);
}

QRectF VXCollectionView::clipViewBounds() const
{
    return DocumentViewGeometry::clipBounds(this);
}

QRectF VXCollectionView::visibleRect() const
{
    return DocumentViewGeometry::visibleRect(this);
}

// Shares ownership of the layout and points it back at this view. No pass is queued here, so a
// caller that swaps layouts on a filled view has to reload or refresh it.
void VXCollectionView::setCollectionViewLayout(std::shared_ptr<VXCollectionViewLayout> layout)
{
    m_layout = std::move(layout);
    // A null layout is allowed: passes then find no elements and retire what is on screen.
    if (!m_layout)
        return;
    m_layout->setCollectionView(this);
    // A flow layout also gets the delegate. The cast yields null when the delegate does not
    // implement the flow layout interface.
    if (auto *flow = dynamic_cast<VXCollectionViewFlowLayout *>(m_layout.get()))
        flow->setDelegate(
            m_delegate.object(), dynamic_cast<VXCollectionViewFlowLayoutDelegate *>(m_delegate.get()));
}

void VXCollectionView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void VXCollectionView::registerClassForCellWithReuseIdentifier(ViewFactory factory, const QString &identifier)
{
    // Registering an identifier again replaces its factory, but views already in the pool are
    // still handed out first.
    m_classIdentifiers.insert(identifier, std::move(factory));
}

void VXCollectionView::registerClassForSupplementaryViewOfKind(
    ViewFactory factory, const QString &kind, const QString &identifier)
{
    // Cells and supplementary views share one map, so the kind goes into the key: kind "header"
    // with identifier "title" is stored as "header-title". Dequeuing builds the same key.
    m_classIdentifiers.insert(QStringLiteral("%1-%2").arg(kind, identifier), std::move(factory));
}

// Takes the most recently pooled view, or else makes one with the registered factory. The result
// is null when nothing is registered or the factory returns null. A view handed out is in no pool
// until a pass retires it.
VXCollectionReusableView *VXCollectionView::dequeue(const QString &key)
{
    auto pool = m_reuseableItems.find(key);
    if (pool != m_reuseableItems.end()) {
        while (!pool->isEmpty()) {
            // Pool entries become null when their view is destroyed elsewhere; those are skipped
            // and dropped.
            QPointer<VXCollectionReusableView> view = pool->takeLast();
            if (view)
                return view;
        }
    }
    const auto factory = m_classIdentifiers.constFind(key);
    if (factory == m_classIdentifiers.constEnd() || !*factory)
        return nullptr;
    VXCollectionReusableView *view = (*factory)();
    if (!view)
        return nullptr;
    // The identifier is the full pool key, including the kind for supplementary views, so that
    // retiring the view puts it back where this lookup will find it.
    view->setReuseIdentifier(key);
    // Stays hidden until a display method has given it its frame.
    view->hide();
    view->setParent(this);
    return view;
}

VXCollectionViewCell *VXCollectionView::dequeueReusableCellWithReuseIdentifier(
    const QString &identifier, const VXIndexPath &)
{
    VXCollectionReusableView *view = dequeue(identifier);
    auto *cell = qobject_cast<VXCollectionViewCell *>(view);
    if (view && !cell) {
        // Not a cell: back to its pool.
        m_reuseableItems[identifier].append(view);
    }
    return cell;
}

VXCollectionReusableView *VXCollectionView::dequeueReusableSupplementaryViewOfKind(
    const QString &kind, const QString &identifier, const VXIndexPath &)
{
    return dequeue(QStringLiteral("%1-%2").arg(kind, identifier));
}

qint64 VXCollectionView::numberOfSections()
{
    return numberOfSectionsInCollectionView(this);
}

qint64 VXCollectionView::numberOfItemsInSection(qint64 section)
{
    return collectionViewNumberOfItemsInSection(this, section);
}

QList<VXCollectionReusableView *> VXCollectionView::visibleCells() const
{
    // Supplementary views are in the result too, because the map holds both kinds. Entries whose
    // view has been destroyed are left out.
    QList<VXCollectionReusableView *> cells;
    for (const auto &view : m_keyedVisibleItems)
        if (view)
            cells.append(view);
    return cells;
}

QList<VXIndexPath> VXCollectionView::indexPathsForVisibleItems() const
{
    return m_keyedVisibleItems.keys();
}

QList<VXIndexPath> VXCollectionView::indexPathsForSelectedItems() const
{
    return m_selectedItems.keys();
}

// Searches all entries, as the map is keyed by path. A cell that has been retired gives no path.
std::optional<VXIndexPath> VXCollectionView::indexPathForCell(const QWidget *cell) const
{
    for (auto it = m_keyedVisibleItems.constBegin(); it != m_keyedVisibleItems.constEnd(); ++it)
        if (it.value() == cell)
            return it.key();
    return std::nullopt;
}

VXCollectionViewCell *VXCollectionView::cellForItemAtIndexPath(const VXIndexPath &path) const
{
    return onScreenCell(path);
}

VXCollectionViewCell *VXCollectionView::onScreenCell(const VXIndexPath &path) const
{
    // An unknown path gives an empty pointer and a supplementary view fails the cast, so both end
    // as null.
    return qobject_cast<VXCollectionViewCell *>(m_keyedVisibleItems.value(path).data());
}

std::optional<VXIndexPath> VXCollectionView::indexPathForItemAtPoint(const QPointF &windowPoint) const
{
    // The point is rounded to whole pixels before it is converted from window to view coordinates.
    return indexPathForItemAtViewPoint(QPointF(mapFrom(window(), windowPoint.toPoint())));
}

std::optional<VXIndexPath> VXCollectionView::indexPathForItemAtViewPoint(const QPointF &point) const
{
    if (!m_layout)
        return std::nullopt;
    // Only items with a view on screen are tested, and against the layout's frames, not the
    // widgets' geometry. An item scrolled in but not yet reached by a pass is therefore not hit.
    for (auto it = m_keyedVisibleItems.constBegin(); it != m_keyedVisibleItems.constEnd(); ++it) {
        const auto attributes = m_layout->layoutAttributesForItemAtIndexPath(it.key());
        if (attributes && VXPointInRect(point, attributes->frame))
            return it.key();
    }
    return std::nullopt;
}

std::optional<VXCollectionViewLayoutAttributes> VXCollectionView::layoutAttributesForItemAtIndexPath(
    const VXIndexPath &path) const
{
    return m_layout ? m_layout->layoutAttributesForItemAtIndexPath(path) : std::nullopt;
}

std::optional<VXCollectionViewLayoutAttributes>
VXCollectionView::layoutAttributesForSupplementaryElementOfKind(
    const QString &kind, const VXIndexPath &path) const
{
    return m_layout ? m_layout->layoutAttributesForSupplementaryViewOfKind(kind, path) : std::nullopt;
}

// Passes.

void VXCollectionView::updateReuseableItemAtIndexPath(const VXIndexPath &path)
{
    // Retires the view at this path into its pool; a path that is not on screen is ignored.
    const auto it = m_keyedVisibleItems.find(path);
    if (it == m_keyedVisibleItems.end())
        return;
    // Copied before the erase, which invalidates the iterator.
    QPointer<VXCollectionReusableView> view = it.value();
    m_keyedVisibleItems.erase(it);
    // Only the selection frame's record goes; m_selectedItems is kept, so an item stays selected
    // while it is scrolled out of sight.
    m_selectedItemsBySelectionFrame.remove(path);
    if (!view)
        return;
    view->hide();
    // The hook runs when the view enters the pool, not when it is taken out again.
    view->prepareForReuse();
    m_reuseableItems[view->reuseIdentifier()].append(view);
}

void VXCollectionView::updateVisibleItemAtIndexPath(const VXIndexPath &path)
{
    // The category comes from the attributes collected at the start of the pass. A path without an
    // entry is treated as a cell, and categories other than the two below display nothing.
    const auto attributes = m_keyedVisibleItemAttributes.constFind(path);
    const int category = attributes == m_keyedVisibleItemAttributes.constEnd()
        ? VXCollectionViewLayoutAttributes::Cell
        : attributes->representedElementCategory;
    if (category == VXCollectionViewLayoutAttributes::Cell)
        _displayCellAtIndexPath(path);
    else if (category == VXCollectionViewLayoutAttributes::SupplementaryView)
        _displaySupplementaryViewForElementKind(attributes->representedElementKind, path);
}

// The caller must first retire any view already shown at this path, since the insert below
// overwrites the entry and the old view would stay visible without being tracked.
void VXCollectionView::_displayCellAtIndexPath(const VXIndexPath &path)
{
    VXCollectionViewCell *cell = collectionViewCellForItemAtIndexPath(this, path);
    if (!cell)
        return;
    const auto attributes = m_layout ? m_layout->layoutAttributesForItemAtIndexPath(path) : std::nullopt;
    // Without attributes the cell gets an empty rectangle, so it exists but shows nothing.
    cell->setGeometry(attributes ? attributes->frame.toRect() : QRect());
    // Entered in the map before the delegate is told, so a delegate that looks the cell up by its
    // path finds it.
    m_keyedVisibleItems.insert(path, cell);
    collectionViewWillDisplayCell(this, cell, path);
    // The data source may return a cell it made itself. Changing the parent hides a widget, so
    // show() has to come after this.
    if (cell->parentWidget() != this)
        cell->setParent(this);
    cell->show();
    // The selection frame has to stay above a cell that was just added.
    if (m_selectionFrameView)
        m_selectionFrameView->raise();
}

void VXCollectionView::_displaySupplementaryViewForElementKind(const QString &kind, const VXIndexPath &path)
{
    VXCollectionReusableView *view = collectionViewViewForSupplementaryElementOfKind(this, kind, path);
    if (!view)
        return;
    const auto attributes
        = m_layout ? m_layout->layoutAttributesForSupplementaryViewOfKind(kind, path) : std::nullopt;
    view->setGeometry(attributes ? attributes->frame.toRect() : QRect());
    // Unlike for cells, the delegate is told before the view is in the map, so a lookup from this
    // callback does not find it yet.
    collectionViewWillDisplaySupplementaryView(this, view, kind, path);
    m_keyedVisibleItems.insert(path, view);
    if (view->parentWidget() != this)
        view->setParent(this);
    view->show();
}

// Asks the layout what lies in the visible rectangle and keeps the attributes by path, so that the
// pass can tell cells from supplementary views.
QList<VXIndexPath> VXCollectionView::_updateIndexPathsForVisibleItems()
{
    QList<VXIndexPath> paths;
    if (!m_layout)
        return paths;
    const QList<VXCollectionViewLayoutAttributes> elements
        = m_layout->layoutAttributesForElementsInRect(visibleRect());
    paths.reserve(elements.size());
    for (const VXCollectionViewLayoutAttributes &a : elements) {
        m_keyedVisibleItemAttributes.insert(a.indexPath, a);
        paths.append(a.indexPath);
    }
    return paths;
}

void VXCollectionView::updateVisibleRect()
{
    // Several requests before the event loop runs collapse into one: three scroll steps in a row
    // cost a single pass.
    if (m_visiblePassQueued)
        return;
    m_visiblePassQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { runVisiblePass(false); }, Qt::QueuedConnection);
}

// Brings the views in line with the visible rectangle. With items 1, 2, 3 on screen and 2, 3, 4
// wanted, 1 is retired, 4 is displayed, and 2 and 3 are not touched. A rebuild retires and
// displays everything.
void VXCollectionView::runVisiblePass(bool rebuildAll)
{
    // A plain pass that was queued before a rebuild was asked for takes the rebuild over. The
    // flags are cleared before the work, so a request made from a callback queues a new pass.
    rebuildAll = rebuildAll || m_rebuildQueued;
    m_visiblePassQueued = false;
    m_rebuildQueued = false;
    const QList<VXIndexPath> visible = _updateIndexPathsForVisibleItems();
    const QSet<VXIndexPath> wanted(visible.cbegin(), visible.cend());
    // A copy of the keys, because retiring a view erases from the map. Retiring comes before
    // displaying so that the freed views can be reused in this same pass.
    const QList<VXIndexPath> onScreen = m_keyedVisibleItems.keys();
    QSet<VXIndexPath> kept;
    for (const VXIndexPath &path : onScreen) {
        if (rebuildAll || !wanted.contains(path))
            updateReuseableItemAtIndexPath(path);
        else
            kept.insert(path);
    }
    for (const VXIndexPath &path : visible)
        if (!kept.contains(path))
            updateVisibleItemAtIndexPath(path);
    // The attributes are valid for one pass only; the layout may have changed by the next.
    m_keyedVisibleItemAttributes.clear();
    Q_EMIT visiblePassFinished();
}

void VXCollectionView::_scrollViewDidScroll()
{
    updateVisibleRect();
}

void VXCollectionView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The scroll area moves its document view to scroll.
    _scrollViewDidScroll();
}

void VXCollectionView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _viewDidResize();
}

void VXCollectionView::_viewDidResize()
{
    log(QStringLiteral(">>> _viewDidResize"));
    // resize() below can re-enter this method through resizeEvent(). The flag ends that inner
    // call, and reloadData() sets it for the same reason.
    if (m_isInitialCall)
        return;
    m_isInitialCall = true;
    if (m_layout) {
        // The layout has to be prepared first, since the content size is read from its result.
        // Resizing to that size gives the scroll area its range.
        m_layout->prepareLayout();
        resize(m_layout->collectionViewContentSize().toSize());
    }
    // A new size can move every item, and an ordinary pass leaves the geometry of the views it
    // keeps alone, so all of them are placed afresh.
    m_rebuildQueued = true;
    m_visiblePassQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { runVisiblePass(true); }, Qt::QueuedConnection);
    m_isInitialCall = false;
    log(QStringLiteral(">>> _viewDidResize end"));
}

void VXCollectionView::reloadData()
{
    log(QStringLiteral(">>> reloadData"));
    // Held during the whole reload, so that the resize to the new content size does not start a
    // second layout run.
    m_isInitialCall = true;
    _reloadData();
    log(QStringLiteral(">>> reloadData end"));
    m_isInitialCall = false;
}

void VXCollectionView::_reloadData()
{
    watchScrollView();
    m_numberOfSections = numberOfSections();
    // Deleted later and not at once, because a reload may be started from an event handler of one
    // of these views.
    for (const auto &view : std::as_const(m_keyedVisibleItems))
        if (view)
            view->deleteLater();
    // With the map empty, the next pass sees every visible item as new and asks the data source
    // for it.
    m_keyedVisibleItems.clear();
    // Pooled views go as well, so after a reload views come from the factories again. The
    // registrations themselves stay.
    for (const auto &pool : std::as_const(m_reuseableItems))
        for (const auto &view : pool)
            if (view)
                view->deleteLater();
    m_reuseableItems.clear();
    refreshCollectionView();
}

// Lays out again and queues an ordinary pass, without dropping any views. Outside reloadData() a
// changed content size can also lead through _viewDidResize() to a full rebuild.
void VXCollectionView::refreshCollectionView()
{
    log(QStringLiteral(">>> refreshCollectionView"));
    if (m_layout) {
        m_layout->prepareLayout();
        resize(m_layout->collectionViewContentSize().toSize());
    }
    updateVisibleRect();
    log(QStringLiteral(">>> refreshCollectionView end"));
}

void VXCollectionView::reloadSections(const QList<qint64> &sections)
{
    log(QStringLiteral(">>> reloadSections:"));
    if (sections.isEmpty())
        return;
    const qint64 first = *std::min_element(sections.cbegin(), sections.cend());
    const qint64 last = *std::max_element(sections.cbegin(), sections.cend());
    // Walking the range from lowest to highest handles sections in order and each one once: 4, 2,
    // 4 reloads section 2 and then 4, while 3 is skipped.
    for (qint64 section = first; section <= last; ++section) {
        if (!sections.contains(section))
            continue;
        const qint64 count = numberOfItemsInSection(section);
        // Every item is posted separately; those not visible when their turn comes do nothing.
        for (qint64 item = 0; item < count; ++item)
            _reloadItemsAtIndexPath(VXIndexPath::indexPathForItem(item, section));
    }
}

void VXCollectionView::reloadItemsAtIndexPaths(const QList<VXIndexPath> &paths)
{
    for (const VXIndexPath &path : paths)
        _reloadItemsAtIndexPath(path);
}

// An item the layout has no attributes for counts as not visible.
bool VXCollectionView::_isVisibleForIndexPath(const VXIndexPath &path) const
{
    const auto attributes = layoutAttributesForItemAtIndexPath(path);
    return attributes && VXRectsIntersect(attributes->frame, visibleRect());
}

void VXCollectionView::_reloadItemsAtIndexPath(const VXIndexPath &path)
{
    // Visibility is tested when the queued call runs, not when the reload was asked for, so
    // scrolling in between is taken into account. The path is captured by value because the
    // caller's may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            if (!_isVisibleForIndexPath(path))
                return;
            // The old view is retired first, which frees it for reuse by the very cell that is
            // asked for next.
            updateReuseableItemAtIndexPath(path);
            _displayCellAtIndexPath(path);
        },
        Qt::QueuedConnection);
}

void VXCollectionView::arrangeItemsAnimated(bool animated)
{
    if (!animated || m_keyedVisibleItems.isEmpty())
        return;
    for (const auto &view : std::as_const(m_keyedVisibleItems))
        arrangeItemAnimated(view, true);
}

// Fades the view in from its present opacity: with no start value set, the animation begins at the
// current one and reaches 1.0 after 500 ms.
void VXCollectionView::arrangeItemAnimated(QWidget *view, bool animated)
{
    if (!view || !animated)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view->graphicsEffect());
    if (!effect)
        return; // Views without an opacity effect are fully opaque already.
    // The view is the animation's parent, so destroying the view ends it; otherwise it deletes
    // itself when it stops.
    auto *animation = new QPropertyAnimation(effect, "opacity", view);
    animation->setDuration(500);
    animation->setEndValue(1.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void VXCollectionView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Fills just the exposed area. An unset background colour falls back to the palette's button
    // colour.
    painter.fillRect(
        event->rect(), m_backgroundColor.isValid() ? m_backgroundColor : palette().color(QPalette::Button));
}

// Forwarding to the partners.

qint64 VXCollectionView::collectionViewNumberOfItemsInSection(VXCollectionView *view, qint64 section)
{
    auto *d = m_dataSource.get();
    // Without a data source there are no items, although numberOfSectionsInCollectionView() still
    // reports one section.
    return d ? d->collectionViewNumberOfItemsInSection(view, section) : 0;
}

VXCollectionViewCell *VXCollectionView::collectionViewCellForItemAtIndexPath(
    VXCollectionView *view, const VXIndexPath &path)
{
    auto *d = m_dataSource.get();
    // A null cell is a valid answer: _displayCellAtIndexPath() then leaves the path without a
    // view.
    return d ? d->collectionViewCellForItemAtIndexPath(view, path) : nullptr;
}

qint64 VXCollectionView::numberOfSectionsInCollectionView(VXCollectionView *view)
{
    auto *d = m_dataSource.get();
    return d ? d->numberOfSectionsInCollectionView(view) : 1;
}

VXCollectionReusableView *VXCollectionView::collectionViewViewForSupplementaryElementOfKind(
    VXCollectionView *view, const QString &kind, const VXIndexPath &path)
{
    auto *d = m_dataSource.get();
    return d ? d->collectionViewViewForSupplementaryElementOfKind(view, kind, path) : nullptr;
}

// Calls the delegate if there is one and otherwise does nothing. It expands to an if without
// braces, so it should stand alone as a statement; an else after it would attach to that if.
#define VX_FORWARD(call)                                                                                     \
    if (auto *d = m_delegate.get())                                                                          \
    d->call

// Returns the delegate's answer, or true without a delegate, so everything is permitted by
// default. It declares a variable and returns, so it must be the last statement of a function
// body.
#define VX_ASK(call)                                                                                         \
    auto *d = m_delegate.get();                                                                              \
    return d ? d->call : true

void VXCollectionView::collectionViewWillDisplayCell(
    VXCollectionView *v, VXCollectionViewCell *c, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewWillDisplayCell(v, c, p));
}

void VXCollectionView::collectionViewWillDisplaySupplementaryView(
    VXCollectionView *v, VXCollectionReusableView *r, const QString &k, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewWillDisplaySupplementaryView(v, r, k, p));
}

bool VXCollectionView::collectionViewShouldHighlightItemAtIndexPath(VXCollectionView *v, const VXIndexPath &p)
{
    VX_ASK(collectionViewShouldHighlightItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidHighlightItemAtIndexPath(VXCollectionView *v, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewDidHighlightItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidUnhighlightItemAtIndexPath(VXCollectionView *v, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewDidUnhighlightItemAtIndexPath(v, p));
}

bool VXCollectionView::collectionViewShouldSelectItemAtIndexPath(VXCollectionView *v, const VXIndexPath &p)
{
    // Without a delegate every item may be selected.
    VX_ASK(collectionViewShouldSelectItemAtIndexPath(v, p));
}

bool VXCollectionView::collectionViewShouldDeselectItemAtIndexPath(VXCollectionView *v, const VXIndexPath &p)
{
    VX_ASK(collectionViewShouldDeselectItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidSelectItemAtIndexPath(VXCollectionView *v, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewDidSelectItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidDeselectItemAtIndexPath(VXCollectionView *v, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewDidDeselectItemAtIndexPath(v, p));
}

bool VXCollectionView::collectionViewShouldDragHighlightItemAtIndexPath(
    VXCollectionView *v, const VXIndexPath &p)
{
    // Highlighting during a drag has its own question, separate from the one for ordinary
    // highlighting, so a delegate can answer them differently.
    VX_ASK(collectionViewShouldDragHighlightItemAtIndexPath(v, p));
}

bool VXCollectionView::collectionViewShouldDragUnhighlightItemAtIndexPath(
    VXCollectionView *v, const VXIndexPath &p)
{
    VX_ASK(collectionViewShouldDragUnhighlightItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidDragHighlightItemAtIndexPath(
    VXCollectionView *v, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewDidDragHighlightItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidDragUnhighlightItemAtIndexPath(
    VXCollectionView *v, const VXIndexPath &p)
{
    VX_FORWARD(collectionViewDidDragUnhighlightItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewWillDeselectAllItems(VXCollectionView *v)
{
    // Observers of the notification hear of it before the delegate does. The sender is this view,
    // whichever view is passed to the delegate.
    NotificationCenter::defaultCenter()->postNotification(
        QString::fromLatin1(VXCollectionViewWillDeselectAllItems), this);
    VX_FORWARD(collectionViewWillDeselectAllItems(v));
}

void VXCollectionView::collectionViewDidDeselectAllItems(VXCollectionView *v)
{
    // Same order as above: the notification first, then the delegate.
    NotificationCenter::defaultCenter()->postNotification(
        QString::fromLatin1(VXCollectionViewDidDeSelectAllItems), this);
    VX_FORWARD(collectionViewDidDeselectAllItems(v));
}

void VXCollectionView::collectionViewDidClickItemAtIndexPath(VXCollectionView *v, const VXIndexPath *p)
{
    // The path is a pointer and is passed on without a null test.
    VX_FORWARD(collectionViewDidClickItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidDoubleClickItemAtIndexPath(VXCollectionView *v, const VXIndexPath *p)
{
    VX_FORWARD(collectionViewDidDoubleClickItemAtIndexPath(v, p));
}

void VXCollectionView::collectionViewDidActivateContextMenuWithIndexPaths(
    VXCollectionView *v, const QList<VXIndexPath> &paths)
{
    VX_FORWARD(collectionViewDidActivateContextMenuWithIndexPaths(v, paths));
}

bool VXCollectionView::collectionViewCanDragSelection(VXCollectionView *v)
{
    // Dragging the selection is allowed unless a delegate says no.
    VX_ASK(collectionViewCanDragSelection(v));
}
