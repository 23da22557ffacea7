/*
 * Makes attribute values for cells, supplementary and decoration views, and holds the rectangle
 * text and hit tests that the layouts and the view share. The factories fill in only identity; the
 * caller sets geometry and category afterwards.
 */
#include "VXCollectionViewLayoutAttributes.h"

VXCollectionViewLayoutAttributes VXCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
    const VXIndexPath &path)
{
    VXCollectionViewLayoutAttributes a;
    a.indexPath = path;
    return a;
}

VXCollectionViewLayoutAttributes VXCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
    const QString &kind, const VXIndexPath &path)
{
    VXCollectionViewLayoutAttributes a;
    a.representedElementKind = kind;
    a.indexPath = path;
    return a;
}

VXCollectionViewLayoutAttributes VXCollectionViewLayoutAttributes::layoutAttributesForDecorationViewOfKind(
    const QString &, const VXIndexPath &path)
{
    VXCollectionViewLayoutAttributes a;
    a.indexPath = path;
    return a;
}

QString VXCollectionViewLayoutAttributes::description() const
{
    return QStringLiteral("<VXCollectionViewLayoutAttributes>{Section:%1 Item:%2,frame:%3}")
        .arg(indexPath.section())
        .arg(indexPath.item())
        .arg(VXStringFromRect(frame));
}

QString VXStringFromRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

bool VXRectsIntersect(const QRectF &a, const QRectF &b)
{
    // Needed besides the comparisons below: a zero-width rectangle lying inside another would pass
    // them.
    if (a.width() <= 0 || a.height() <= 0 || b.width() <= 0 || b.height() <= 0)
        return false;
    // The strict comparisons keep neighbours apart: spans 0 to 10 and 10 to 20 do not meet.
    return a.x() < b.x() + b.width() && b.x() < a.x() + a.width() && a.y() < b.y() + b.height()
        && b.y() < a.y() + a.height();
}

bool VXPointInRect(const QPointF &point, const QRectF &rect)
{
    // With half-open edges, a point on the border between two adjoining rectangles belongs to just
    // one of them.
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y()
        && point.y() < rect.y() + rect.height();
}
