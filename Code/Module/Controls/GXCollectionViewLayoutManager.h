#pragma once

#include "GXCollectionViewLayoutOperation.h"

#include "Foundation/Dispatch.h"

#include <QObject>
#include <QPointer>

#include <limits>
#include <memory>
#include <vector>

class GXCollectionView;

// Lays out a grid collection view on a serial background queue, one
// operation per reload, and answers the grid's geometric questions from the
// last completed layout. The inputs of a walk are read from the grid on the
// GUI thread when it is queued; the walk reads nothing else. Items reach the
// per-item callback on the GUI thread, in order, in small batches; the
// finished list replaces the stored layout on the GUI thread just before the
// completion runs. A cancelled walk publishes nothing.
class GXCollectionViewLayoutManager : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

    explicit GXCollectionViewLayoutManager(GXCollectionView *view);
    ~GXCollectionViewLayoutManager() override;

    void enumerateItems(
        std::function<void(const GXCollectionViewLayoutItem &)> perItem, std::function<void()> completion);
    // Cancels every queued and running walk.
    void cancelItemEnumerator();
    // Waits until every queued walk has finished (tests, measuring tools).
    void waitForLayouts();

    // The grid's width over the cell width, at least 1.
    quint64 maximumNumberOfItemsPerRow() const;
    QSizeF cellSize() const;
    // x = column, y = row of the item at index (zero point when none).
    QPointF rowAndColumnPositionOfItemAtIndex(qint64 index) const;
    qint64 indexOfItemAtRow(quint64 row, quint64 column) const;
    qint64 indexOfItemAtPoint(const QPointF &point) const;
    qint64 indexOfItemContentRectAtPoint(const QPointF &point) const;
    QRectF rectOfItemAtIndex(qint64 index) const;
    QRectF contentRectOfItemAtIndex(qint64 index) const;
    // Flat indexes whose cell rectangles meet rect, ascending.
    QList<qint64> indexesOfItemsInRect(const QRectF &rect) const;

    const std::vector<GXCollectionViewLayoutItem> &itemLayouts() const { return m_itemLayouts; }
    void setItemLayouts(std::vector<GXCollectionViewLayoutItem> layouts)
    {
        m_itemLayouts = std::move(layouts);
    }
    GXCollectionView *collectionView() const { return m_collectionView; }

private:
    // The first position whose cell ends below y (cells are stored with
    // non-decreasing tops, so every earlier one ends at or above y).
    size_t firstEndingBelow(double y) const;

    QPointer<GXCollectionView> m_collectionView;
    std::vector<GXCollectionViewLayoutItem> m_itemLayouts;
    QList<std::shared_ptr<GXCollectionViewLayoutOperation>> m_operations;
    DispatchQueue m_queue {QStringLiteral("GXCollectionViewLayoutManager"), 1};
};
