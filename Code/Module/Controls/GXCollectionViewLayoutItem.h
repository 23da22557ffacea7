#pragma once

#include <QRectF>
#include <QString>

// Where one item of a grid collection view goes: its row (counted over the
// whole grid), column, flat index, group, cell rectangle and the content
// rectangle inside it that takes clicks.
struct GXCollectionViewLayoutItem
{
    static GXCollectionViewLayoutItem layoutItem() { return {}; }

    qint64 rowIndex = 0;
    qint64 columnIndex = 0;
    qint64 itemIndex = 0;
    qint64 groupIndex = 0;
    QRectF itemRect;
    QRectF itemContentRect;

    // "i:%i r:%i c:%i g:%i"
    QString description() const
    {
        return QStringLiteral("i:%1 r:%2 c:%3 g:%4")
            .arg(itemIndex)
            .arg(rowIndex)
            .arg(columnIndex)
            .arg(groupIndex);
    }
};
