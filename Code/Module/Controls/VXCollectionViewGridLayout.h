#pragma once

#include "VXCollectionViewLayout.h"
#include "VXFlowLayoutAnswers.h"

// A fixed grid: every item has the layout's item size, the column count
// follows from the collection view's width, and every position is computed
// by formula. No headers or footers. The delegate's answers do not change
// the placement, which reads the layout's own properties.
class VXCollectionViewGridLayout : public VXCollectionViewLayout, public VXFlowLayoutAnswers
{
public:
    VXCollectionViewGridLayout();
    ~VXCollectionViewGridLayout() override;

    // The placement, from plain values: width is the collection view's width,
    // itemCounts the items of each section.
    struct Geometry
    {
        double width = 0;
        QSizeF itemSize {80, 80};
        double lineSpacing = 5;
        double interitemSpacing = 5;
        VXEdgeInsets inset {5, 5, 5, 5};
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
    QList<VXCollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const QRectF &rect) const override;
    std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const VXIndexPath &path) const override;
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
    QList<VXIndexPath> indexPathsToInsertForSupplementaryViewOfKind(const QString &) const override
    {
        return {};
    }
    QList<VXIndexPath> indexPathsToInsertForDecorationViewOfKind(const QString &) const override
    {
        return {};
    }

    qint64 columnsForSection(qint64 section) const;
    qint64 rowsForSection(qint64 section) const;
    double _heightForSections(qint64 n) const;
    QList<VXIndexPath> indexPathsOfItemsInRect(const QRectF &rect) const;

    qint64 sections() const { return m_geometry.itemCounts.size(); }

protected:
    QString className() const override { return QStringLiteral("VXCollectionViewGridLayout"); }

private:
    Geometry m_geometry;
    QSizeF m_contentSize {0, 0};
};
