/*
 * Walks over the items with a cursor of x, y, row and column and gives each one a cell of the same
 * size. placeInRow() moves the cursor and sets the cell, then finish() derives the content
 * rectangle, stores the item and advances the flat index. Grouped input adds header bands and
 * parks collapsed cells aside, while flat input is one run of rows.
 */
#include "GXCollectionViewLayoutOperation.h"

#include <cmath>

GXCollectionViewLayoutOperation::GXCollectionViewLayoutOperation(GXLayoutInput input)
    : m_input(std::move(input))
{ }

std::optional<std::vector<GXCollectionViewLayoutItem>> GXCollectionViewLayoutOperation::main(
    const ItemCallback &perItem)
{
    if (isCancelled())
        return std::nullopt;
    return layoutItems(
        m_input, [this] { return isCancelled(); }, perItem);
}

std::optional<std::vector<GXCollectionViewLayoutItem>> GXCollectionViewLayoutOperation::layoutItems(
    const GXLayoutInput &input, const std::function<bool()> &cancelled, const ItemCallback &perItem)
{
    const double w = input.cellSize.width();
    const double h = input.cellSize.height();
    const double g = double(input.gap);
    const double dx = input.selectionInset.width();
    const double dy = input.selectionInset.height();
    const double rowStep = h + g;
    const double columnStep = w + g;
    // With cells 100 wide this is -200, so a parked cell ends at -100, left of the grid.
    const double collapsedX = -2 * w;
    const double rightEdge = input.visibleRect.x() + input.visibleRect.width();
    // Positions are whole numbers: every sum is truncated toward zero.
    const auto whole = [](double v) { return std::trunc(v); };

    double x = g;
    double y = 0;
    qint64 row = 0;
    qint64 column = 0;
    qint64 flatIndex = 0;
    std::vector<GXCollectionViewLayoutItem> result;

    // Needs itemRect to be set already. The flat index grows last, because the group lookup uses
    // it for the item being placed.
    const auto finish = [&](GXCollectionViewLayoutItem &item) {
        item.itemContentRect = item.itemRect.adjusted(dx, dy, -dx, -dy);
        item.rowIndex = row;
        result.push_back(item);
        if (perItem)
            perItem(item);
        ++flatIndex;
    };
    const auto placeInRow = [&](GXCollectionViewLayoutItem &item) {
        // Wraps only when the next cell does not fit. With a width of 100, a gap of 10 and a right
        // edge of 340, cells start at 10, 120 and 230; the fourth would start at 340 and goes to a
        // new row.
        if (x + w > rightEdge) {
            ++row;
            y = whole(y + rowStep);
            column = 0;
            x = g;
        }
        item.columnIndex = column;
        item.itemRect = QRectF(x, y, w, h);
        x = whole(x + columnStep);
        ++column;
    };

    if (!input.groups.isEmpty()) {
        qint64 total = 0;
        for (const GXLayoutInput::Group &group : input.groups)
            total += group.count;
        result.reserve(size_t(std::max<qint64>(0, total)));
        qsizetype holder = 0;
        for (const GXLayoutInput::Group &group : input.groups) {
            if (!group.collapsed && input.topOffset)
                y = whole(y + g + double(*input.topOffset));
            // x differs from g when the last row holds cells, full or not, so that row is closed
            // once. After a collapsed group x is still g and there is nothing to close.
            if (x != g) {
                column = 0;
                ++row;
                y = whole(y + rowStep);
            }
            // Each group gets its band, collapsed or not. With a gap of 10, a header of 30, cells
            // 100 high, three columns and no top offset, a first group of four items has rows at
            // 30 and 140, and the next group's cells start at 140 + 110 + 30 = 280.
            y = whole(y + double(input.headerHeight));
            x = g;
            for (qint64 n = 0; n < group.count; ++n) {
                if (cancelled && cancelled())
                    return std::nullopt;
                GXCollectionViewLayoutItem item = GXCollectionViewLayoutItem::layoutItem();
                item.itemIndex = flatIndex;
                if (group.collapsed) {
                    // Does not move the cursor, so a collapsed group takes up no height besides
                    // its band. Its items keep column 0 and group 0.
                    item.itemRect = QRectF(collapsedX, y, w, h);
                } else {
                    placeInRow(item);
                    // The group whose item range holds the flat index.
                    const auto holds = [&](qsizetype i) {
                        const GXLayoutInput::Group &gr = input.groups.at(i);
                        return flatIndex >= gr.location && flatIndex < gr.location + gr.length;
                    };
                    // Neighbouring items mostly share a group, so the last one found is tried
                    // first and the search from the start runs only when it no longer fits. An
                    // index that no range holds gets group 0.
                    if (!holds(holder)) {
                        holder = 0;
                        while (holder < input.groups.size() && !holds(holder))
                            ++holder;
                    }
                    item.groupIndex = holder < input.groups.size() ? holder : 0;
                    if (holder >= input.groups.size())
                        holder = 0;
                }
                finish(item);
            }
        }
    } else {
        // Without a header band, the first row starts one gap below the top.
        y = g;
        result.reserve(size_t(std::max<qint64>(0, input.flatCount)));
        for (qint64 n = 0; n < input.flatCount; ++n) {
            if (cancelled && cancelled())
                return std::nullopt;
            GXCollectionViewLayoutItem item = GXCollectionViewLayoutItem::layoutItem();
            item.itemIndex = flatIndex;
            placeInRow(item);
            item.groupIndex = 0;
            finish(item);
        }
    }
    return result;
}
