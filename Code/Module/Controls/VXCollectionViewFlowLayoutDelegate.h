#pragma once

#include "VXCollectionViewDelegate.h"

#include <QSizeF>

#include <optional>

class VXCollectionViewLayout;

// Sizes, insets and spacings of a flow or grid layout, per item or section.
// Top, left, bottom, right.
struct VXEdgeInsets
{
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const VXEdgeInsets &, const VXEdgeInsets &) = default;
};

// Per-item and per-section answers for a flow layout. An operation that is
// not overridden answers nothing (std::nullopt) and the layout uses its own
// property.
class VXCollectionViewFlowLayoutDelegate : public VXCollectionViewDelegate
{
public:
    virtual std::optional<QSizeF> collectionViewLayoutSizeForItemAtIndexPath(
        VXCollectionView *, VXCollectionViewLayout *, const VXIndexPath &)
    {
        return std::nullopt;
    }
    virtual std::optional<VXEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(
        VXCollectionView *, VXCollectionViewLayout *, qint64)
    {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        VXCollectionView *, VXCollectionViewLayout *, qint64)
    {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        VXCollectionView *, VXCollectionViewLayout *, qint64)
    {
        return std::nullopt;
    }
    virtual std::optional<QSizeF> collectionViewLayoutReferenceSizeForHeaderInSection(
        VXCollectionView *, VXCollectionViewLayout *, qint64)
    {
        return std::nullopt;
    }
    virtual std::optional<QSizeF> collectionViewLayoutReferenceSizeForFooterInSection(
        VXCollectionView *, VXCollectionViewLayout *, qint64)
    {
        return std::nullopt;
    }
};
