#pragma once

#include "VXCollectionViewFlowLayoutDelegate.h"
#include "VXCollectionViewLayout.h"
#include "WeakDelegate.h"

// A fixed grid: every item has the layout's item size, the column count
// follows from the collection view's width, and every position is computed
// by formula. No headers or footers.
class VXCollectionViewGridLayout : public VXCollectionViewLayout
{
public:
    VXCollectionViewGridLayout() = default;
    ~VXCollectionViewGridLayout() override;

    // The placement, from plain values: width is the collection view's width,
    // itemCounts the items of each section.
    struct Geometry
    {
        double width = 0;
        QSizeF itemSize{80, 80};
        double lineSpacing = 5;
        double interitemSpacing = 5;
        VXEdgeInsets inset{5, 5, 5, 5};
        QList<qint64> itemCounts;

        qint64 columns() const;
        qint64 rows(qint64 section) const;
        // Height of the first n sections.
        double heightForSections(qint64 n) const;
        QRectF frame(const VXIndexPath &path) const;
        // Every index path whose frame intersects rect, section by section and
        // item by item.
        QList<VXIndexPath> indexPathsOfItemsInRect(const QRectF &rect) const;
    };

    void prepareLayout() override;
    QSizeF collectionViewContentSize() const override { return m_contentSize; }
    QList<VXCollectionViewLayoutAttributes> layoutAttributesForElementsInRect(const QRectF &rect) const override;
    std::optional<VXCollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const VXIndexPath &path) const override;
    std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const QString &, const VXIndexPath &) const override
    {
        return std::nullopt;
    }
    std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForDecorationViewOfKind(
        const QString &, const VXIndexPath &) const override
    {
        return std::nullopt;
    }
    QList<VXIndexPath> indexPathsToInsertForSupplementaryViewOfKind(const QString &) const override { return {}; }
    QList<VXIndexPath> indexPathsToInsertForDecorationViewOfKind(const QString &) const override { return {}; }

    qint64 columnsForSection(qint64 section) const;
    qint64 rowsForSection(qint64 section) const;
    double _heightForSections(qint64 n) const;
    QList<VXIndexPath> indexPathsOfItemsInRect(const QRectF &rect) const;

    // The six delegate answers, or the layout's own properties. Placement does
    // not use them.
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(const VXIndexPath &path);
    VXEdgeInsets collectionViewLayoutInsetForSectionAtIndex(qint64 section);
    double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(qint64 section);
    double collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(qint64 section);
    QSizeF collectionViewLayoutReferenceSizeForHeaderInSection(qint64 section);
    QSizeF collectionViewLayoutReferenceSizeForFooterInSection(qint64 section);

    template<typename T>
    void setDelegate(T *delegate)
    {
        m_delegate.set(delegate);
    }
    VXCollectionViewFlowLayoutDelegate *delegate() const { return m_delegate.get(); }

    qint64 sections() const { return m_geometry.itemCounts.size(); }

    double minimumLineSpacing = 5.0;
    double minimumInteritemSpacing = 5.0;
    QSizeF itemSize{80, 80};
    QSizeF headerReferenceSize{0, 0};
    QSizeF footerReferenceSize{0, 0};
    VXEdgeInsets sectionInset{5, 5, 5, 5};

protected:
    QString className() const override { return QStringLiteral("VXCollectionViewGridLayout"); }

private:
    Geometry m_geometry;
    QSizeF m_contentSize{0, 0};
    WeakDelegate<VXCollectionViewFlowLayoutDelegate> m_delegate;
};
