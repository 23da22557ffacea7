#pragma once

#include "VXIndexPath.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

// Where one element of a collection view goes. Every field is independent:
// setting the frame changes neither centre nor size. All zero when made.
class VXCollectionViewLayoutAttributes
{
public:
    // Element categories.
    enum Category { Cell = 0, SupplementaryView = 1, DecorationView = 2 };

    static VXCollectionViewLayoutAttributes layoutAttributesForCellWithIndexPath(const VXIndexPath &path);
    // The category stays 0 (cell); callers set 1.
    static VXCollectionViewLayoutAttributes layoutAttributesForSupplementaryViewOfKind(
        const QString &kind, const VXIndexPath &path);
    // Only the index path is kept; the kind is not.
    static VXCollectionViewLayoutAttributes layoutAttributesForDecorationViewOfKind(
        const QString &kind, const VXIndexPath &path);

    bool hidden = false;
    qint32 representedElementCategory = Cell;
    VXIndexPath indexPath;
    QString representedElementKind;
    double alpha = 0;
    qint64 zIndex = 0;
    QPointF center;
    QSizeF size {0, 0};
    QRectF frame;
    QRectF bounds;
    std::array<double, 6> transform {};
    std::array<double, 16> transform3D {};

    // Equal when the index paths are equal.
    bool isEqual(const VXCollectionViewLayoutAttributes &other) const { return indexPath == other.indexPath; }
    // "<VXCollectionViewLayoutAttributes>{Section:%ld Item:%ld,frame:%@}"
    QString description() const;
};

// The rectangle text "{{x, y}, {w, h}}" used in descriptions and stored layouts.
QString VXStringFromRect(const QRectF &rect);

// Rectangle tests of the collection views: rectangles that only share an
// edge, or have no width or height, do not intersect; a point on the left or
// top edge is inside, on the right or bottom edge outside.
bool VXRectsIntersect(const QRectF &a, const QRectF &b);
bool VXPointInRect(const QPointF &point, const QRectF &rect);
