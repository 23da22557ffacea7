#pragma once

#include "VXCollectionViewLayout.h"
#include "VXFlowLayoutAnswers.h"

#include <QHash>

#include <vector>

// Element kinds of section headers and footers.
inline const char *const VXCollectionElementKindSectionHeader = "VXCollectionElementKindSectionHeader";
inline const char *const VXCollectionElementKindSectionFooter = "VXCollectionElementKindSectionFooter";

// The answers a flow layout works from for one section (plain values, read
// from the collection view and its delegate on the GUI thread).
struct VXFlowLayoutSection
{
    VXEdgeInsets inset;
    double lineSpacing = 5;
    double interitemSpacing = 5;
    QSizeF headerSize {0, 0};
    QSizeF footerSize {0, 0};
    QList<QSizeF> itemSizes;
};

// One laid-out element: a header (item -1), an item, or a footer (item = the
// section's item count). rowTop and rowBottom span the row the element sits
// in (the element itself for headers and footers); rectangle queries search
// over them, since a short item is centred in a taller row.
struct VXFlowLayoutElement
{
    enum Kind : qint8 { Item, Header, Footer };
    qint64 section = 0;
    qint64 item = 0;
    Kind kind = Item;
    QRectF frame;
    double rowTop = 0;
    double rowBottom = 0;
};

// The default layout: items of each section left to right in rows of a fixed
// pitch of 132 points, wrapping at the right edge of the visible rectangle,
// with an optional header and footer per section centred horizontally.
// Vertical only. The geometry is a pure function of plain values
// (computeLayout), which prepareLayout feeds from the collection view.
class VXCollectionViewFlowLayout : public VXCollectionViewLayout, public VXFlowLayoutAnswers
{
public:
    static constexpr double RowPitch = 132;

    VXCollectionViewFlowLayout();
    ~VXCollectionViewFlowLayout() override;

    struct Result
    {
        std::vector<VXFlowLayoutElement> elements;
        QSizeF contentSize {0, 0};
    };
    // Lays out the sections for visible rectangle visible; the content is
    // clipWidth wide.
    static Result computeLayout(
        const QRectF &visible, double clipWidth, const QList<VXFlowLayoutSection> &sections);
    // Positions in elements (layout order) whose frames intersect query, in the
    // order: the first hit of a binary search, the elements before it going up,
    // then those after it going down.
    static QList<qsizetype> elementsInRect(
        const std::vector<VXFlowLayoutElement> &elements, const QRectF &query);

    void prepareLayout() override;
    QSizeF collectionViewContentSize() const override { return m_contentSize; }
    QList<VXCollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const QRectF &rect) const override;
    // The zero frame for an index path the layout does not hold.
    std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const VXIndexPath &path) const override;
    std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const QString &kind, const VXIndexPath &path) const override;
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

    // Attributes by the stored element's category (item when there is none).
    VXCollectionViewLayoutAttributes _layoutAttributesForItemAtIndexPath(const VXIndexPath &path) const;
    // Whether the stored frame intersects the collection view's visible rectangle.
    bool _isVisibleForIndexPath(const VXIndexPath &path) const;

    qint64 sections() const { return m_sections; }
    const std::vector<VXFlowLayoutElement> &elements() const { return m_elements; }

    quint64 scrollDirection = 0;
    QSizeF estimatedItemSize {0, 0};

protected:
    QString className() const override { return QStringLiteral("VXCollectionViewFlowLayout"); }

private:
    VXCollectionViewLayoutAttributes attributesFor(const VXFlowLayoutElement &element) const;
    const VXFlowLayoutElement *find(const VXIndexPath &path) const;

    qint64 m_sections = 0;
    QSizeF m_contentSize {0, 0};
    std::vector<VXFlowLayoutElement> m_elements;
    QHash<VXIndexPath, qsizetype> m_byIndexPath;
};
