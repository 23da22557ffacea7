/*
 * Runs layout walks on a background queue and brings their results back through queued calls to
 * this object. enumerateItems() starts a walk and keeps its operation listed until the closing
 * call removes it or cancelItemEnumerator() clears the list. The geometric questions are answered
 * from the stored list, where an item's position is also its flat index. Point and rectangle
 * lookups start with a binary search in firstEndingBelow() and stop at the first cell that lies
 * too low.
 */
#include "GXCollectionViewLayoutManager.h"

#include "GXCollectionView.h"
#include "VXCollectionViewLayoutAttributes.h"

#include <algorithm>

namespace {
// Items handed to the GUI thread per post while a walk runs.
constexpr size_t BatchSize = 256;
} // namespace

GXCollectionViewLayoutManager::GXCollectionViewLayoutManager(GXCollectionView *view)
    : QObject(view)
    , m_collectionView(view)
{ }

// The queued work holds a bare pointer to this object, so the destructor must wait for it.
// Cancelling first keeps the wait short, as a running walk stops at its next item.
GXCollectionViewLayoutManager::~GXCollectionViewLayoutManager()
{
    cancelItemEnumerator();
    m_queue.cancelPending();
    m_queue.waitForDone();
}

void GXCollectionViewLayoutManager::enumerateItems(
    std::function<void(const GXCollectionViewLayoutItem &)> perItem, std::function<void()> completion)
{
    if (!m_collectionView)
        return;
    // The grid is read here, before the work is queued, because the walk may not touch the widget
    // from its own thread.
    auto operation = std::make_shared<GXCollectionViewLayoutOperation>(m_collectionView->layoutInput());
    m_operations.append(operation);
    auto *self = this;
    m_queue.async([self, operation, perItem, completion] {
        using Batch = std::shared_ptr<std::vector<GXCollectionViewLayoutItem>>;
        Batch batch = std::make_shared<std::vector<GXCollectionViewLayoutItem>>();
        const auto post = [&] {
            if (batch->empty())
                return;
            QMetaObject::invokeMethod(
                self,
                [perItem, batch] {
                    for (const GXCollectionViewLayoutItem &item : *batch)
                        perItem(item);
                },
                Qt::QueuedConnection);
            // A fresh vector is needed after each post: the posted call still shares the old one
            // and may not have read it yet.
            batch = std::make_shared<std::vector<GXCollectionViewLayoutItem>>();
        };
        // This callback runs on the queue's thread, so it only collects. perItem itself is called
        // from the posted batches.
        auto result = operation->main([&](const GXCollectionViewLayoutItem &item) {
            if (!perItem)
                return;
            batch->push_back(item);
            if (batch->size() >= BatchSize)
                post();
        });
        const bool published = result && !operation->isCancelled();
        // Sends the last, partly filled batch: 600 items go out as 256, 256 and 88. It must be
        // posted before the closing call below, so that the completion runs after the last item.
        if (published)
            post();
        auto layouts = std::make_shared<std::vector<GXCollectionViewLayoutItem>>(
            published ? std::move(*result) : std::vector<GXCollectionViewLayoutItem>());
        // Posted for a cancelled walk too, since this call also takes the operation off the list.
        QMetaObject::invokeMethod(
            self,
            [self, operation, layouts, completion, published] {
                self->m_operations.removeAll(operation);
                // A walk cancelled after it finished publishes nothing either.
                if (!published || operation->isCancelled())
                    return;
                // Stored before the completion runs, so the completion can already ask for
                // rectangles and indexes of the new layout.
                self->m_itemLayouts = std::move(*layouts);
                if (completion)
                    completion();
            },
            Qt::QueuedConnection);
    });
}

void GXCollectionViewLayoutManager::cancelItemEnumerator()
{
    for (const auto &operation : std::as_const(m_operations))
        operation->cancel();
    // Walks that never start are forgotten here; running ones hold their
    // own reference until they stop.
    m_operations.clear();
    m_queue.cancelPending();
}

// The results are stored by queued calls, so the new layout is in place only once the event loop
// has handled them.
void GXCollectionViewLayoutManager::waitForLayouts()
{
    m_queue.waitForDone();
}

// A width of 650 with cells of 100 gives 6. The gap is not counted, so a walk may place fewer
// cells in a row.
quint64 GXCollectionViewLayoutManager::maximumNumberOfItemsPerRow() const
{
    const double cellWidth = cellSize().width();
    const double width = m_collectionView ? m_collectionView->width() : 0;
    if (cellWidth <= 0)
        return 1;
    return std::max<quint64>(1, quint64(width / cellWidth));
}

QSizeF GXCollectionViewLayoutManager::cellSize() const
{
    return m_collectionView ? m_collectionView->cellSize() : QSizeF(0, 0);
}

// The zero point also stands for the first cell, so a caller that must tell the two apart checks
// the index first, as moveUp() does.
QPointF GXCollectionViewLayoutManager::rowAndColumnPositionOfItemAtIndex(qint64 index) const
{
    if (index < 0 || size_t(index) >= m_itemLayouts.size())
        return QPointF(0, 0);
    const GXCollectionViewLayoutItem &item = m_itemLayouts[size_t(index)];
    return QPointF(double(item.columnIndex), double(item.rowIndex));
}

// Scans in flat order and answers the first match. A row that is too short for the column gives
// NotFound.
qint64 GXCollectionViewLayoutManager::indexOfItemAtRow(quint64 row, quint64 column) const
{
    for (const GXCollectionViewLayoutItem &item : m_itemLayouts)
        if (quint64(item.rowIndex) == row && quint64(item.columnIndex) == column)
            return item.itemIndex;
    return NotFound;
}

size_t GXCollectionViewLayoutManager::firstEndingBelow(double y) const
{
    // The search needs bottoms that never decrease, which holds for a walk because all its cells
    // have one height. A list given to setItemLayouts() must keep this too. A cell from 0 to 100
    // is passed over for y = 100.
    const auto it = std::partition_point(
        m_itemLayouts.begin(), m_itemLayouts.end(), [y](const GXCollectionViewLayoutItem &item) {
            return item.itemRect.y() + item.itemRect.height() <= y;
        });
    return size_t(it - m_itemLayouts.begin());
}

qint64 GXCollectionViewLayoutManager::indexOfItemAtPoint(const QPointF &point) const
{
    for (size_t i = firstEndingBelow(point.y()); i < m_itemLayouts.size(); ++i) {
        const QRectF &rect = m_itemLayouts[i].itemRect;
        // Tops never decrease, so no later cell can hold the point either.
        if (rect.y() > point.y())
            break;
        if (VXPointInRect(point, rect))
            return qint64(i);
    }
    return NotFound;
}

// A point in the cell's margin, outside the content rectangle, gives NotFound although
// indexOfItemAtPoint() finds the cell.
qint64 GXCollectionViewLayoutManager::indexOfItemContentRectAtPoint(const QPointF &point) const
{
    const qint64 index = indexOfItemAtPoint(point);
    if (index == NotFound || !VXPointInRect(point, m_itemLayouts[size_t(index)].itemContentRect))
        return NotFound;
    return index;
}

QRectF GXCollectionViewLayoutManager::rectOfItemAtIndex(qint64 index) const
{
    return index >= 0 && size_t(index) < m_itemLayouts.size() ? m_itemLayouts[size_t(index)].itemRect
                                                              : QRectF();
}

QRectF GXCollectionViewLayoutManager::contentRectOfItemAtIndex(qint64 index) const
{
    return index >= 0 && size_t(index) < m_itemLayouts.size() ? m_itemLayouts[size_t(index)].itemContentRect
                                                              : QRectF();
}

QList<qint64> GXCollectionViewLayoutManager::indexesOfItemsInRect(const QRectF &rect) const
{
    QList<qint64> indexes;
    const double bottom = rect.y() + rect.height();
    for (size_t i = firstEndingBelow(rect.y()); i < m_itemLayouts.size(); ++i) {
        const QRectF &cell = m_itemLayouts[i].itemRect;
        // A cell that only touches the lower edge of rect is left out, and so are all after it.
        if (cell.y() >= bottom)
            break;
        if (VXRectsIntersect(cell, rect))
            indexes.append(qint64(i));
    }
    return indexes;
}
