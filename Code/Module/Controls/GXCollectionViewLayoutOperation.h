#pragma once

#include "GXCollectionViewLayoutItem.h"

#include <QList>
#include <QSizeF>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// Everything a grid layout walk needs, as plain values. The grid fills it on
// the GUI thread (visible rectangle, the delegate's sizes, offsets and
// heights, the groups' collapsed flags), so the walk itself touches no
// widget, delegate or setting and can run on any thread.
struct GXLayoutInput
{
    struct Group
    {
        qint64 count = 0;
        bool collapsed = false;
        qint64 location = 0;
        qint64 length = 0;
    };

    QRectF visibleRect;
    QSizeF cellSize {0, 0};
    qint64 gap = 10;
    QSizeF selectionInset {0, 0};
    // The delegate's extra space per expanded group, when it answers one.
    std::optional<qint64> topOffset;
    qint64 headerHeight = 0;
    // Empty: a flat grid of flatCount items.
    QList<Group> groups;
    qint64 flatCount = 0;
};

// One layout walk of a grid collection view: the items in flat index order,
// rows left to right and top to bottom, groups under their header bands,
// collapsed groups' cells off the left edge.
class GXCollectionViewLayoutOperation
{
public:
    using ItemCallback = std::function<void(const GXCollectionViewLayoutItem &)>;

    explicit GXCollectionViewLayoutOperation(GXLayoutInput input);

    // The walk. perItem (may be empty) runs for each item right after it is
    // made; cancelled is polled before every item. Answers nothing when
    // cancelled.
    static std::optional<std::vector<GXCollectionViewLayoutItem>> layoutItems(
        const GXLayoutInput &input, const std::function<bool()> &cancelled, const ItemCallback &perItem);

    // Runs the walk over this operation's input.
    std::optional<std::vector<GXCollectionViewLayoutItem>> main(const ItemCallback &perItem);

    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    GXLayoutInput m_input;
    std::atomic<bool> m_cancelled {false};
};
