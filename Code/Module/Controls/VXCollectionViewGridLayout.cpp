/*
 * Places items in a fixed grid by arithmetic alone, with no stored frames. prepareLayout copies
 * the view's width and item counts and the layout's sizes, spacings and insets into one Geometry,
 * and the queries compute from that snapshot, so a changed property or count shows only after the
 * next prepareLayout. The column count gives the rows of a section, the rows give its height, and
 * the heights of the sections above give an item's vertical position. A rectangle query first
 * finds the index paths, then makes attributes for each.
 */
#include "VXCollectionViewGridLayout.h"

#include "VXCollectionView.h"

#include "QKBaseLib/VXLog.h"

#include <algorithm>
#include <cmath>

VXCollectionViewGridLayout::VXCollectionViewGridLayout()
    : VXFlowLayoutAnswers(this, QSizeF(80, 80))
{ }

VXCollectionViewGridLayout::~VXCollectionViewGridLayout()
{
    VXLog::shared()->writeData(QStringLiteral("-[VXCollectionViewGridLayout dealloc]"));
}

// One interitem spacing is counted per item. With width 500, insets of 5 left and right, items 80
// wide and spacing 5, this is 490 / 85 = 5.76, so 5 columns.
qint64 VXCollectionViewGridLayout::Geometry::columns() const
{
    // Single precision, as the column count has always been computed.
    const float c
        = std::floor(float(width - inset.left - inset.right) / float(interitemSpacing + itemSize.width()));
    // A zero pitch divides to infinity or NaN, which must not be converted to an integer. The
    // result is at least 1, so rows() and frame() can divide by it, and a view narrower than one
    // item still gets a column.
    const qint64 n = std::isfinite(c) ? qint64(c) : 0;
    return n > 0 ? n : 1;
}

qint64 VXCollectionViewGridLayout::Geometry::rows(qint64 section) const
{
    if (section < 0 || section >= itemCounts.size())
        return 0;
    // A part-filled row counts as a whole one: 11 items in 5 columns take 3 rows. An empty section
    // has 0 rows but still contributes its insets to the height.
    return qint64(std::ceil(float(itemCounts.at(section)) / float(columns())));
}

double VXCollectionViewGridLayout::Geometry::heightForSections(qint64 n) const
{
    double height = 0;
    // n beyond the last section is cut to the section count. Every row, the last included, carries
    // a line spacing: with items 80 high, spacing 5 and insets 5, 3 rows take 85 * 3 + 10 = 265.
    for (qint64 s = 0; s < std::min<qint64>(n, itemCounts.size()); ++s)
        height += (lineSpacing + itemSize.height()) * double(rows(s)) + inset.top + inset.bottom;
    return height;
}

QRectF VXCollectionViewGridLayout::Geometry::frame(const VXIndexPath &path) const
{
    const qint64 c = columns();
    // With 5 columns, item 7 falls in column 2 of row 1. At size 80, spacing 5 and insets 5 in
    // section 0, x is 85 * 2 + 2.5 + 5 = 177.5 and y is 85 + 0 + 5 = 90.
    const qint64 column = path.item() % c;
    const qint64 row = path.item() / c;
    const double x
        = (interitemSpacing + itemSize.width()) * double(column) + interitemSpacing * 0.5 + inset.left;
    const double y
        = (lineSpacing + itemSize.height()) * double(row) + heightForSections(path.section()) + inset.top;
    return QRectF(x, y, itemSize.width(), itemSize.height());
}

QList<VXIndexPath> VXCollectionViewGridLayout::Geometry::indexPathsOfItemsInRect(const QRectF &rect) const
{
    QList<VXIndexPath> answer;
    const qint64 c = columns();
    const double pitch = lineSpacing + itemSize.height();
    double sectionTop = 0;
    for (qint64 s = 0; s < itemCounts.size(); ++s) {
        const qint64 count = itemCounts.at(s);
        const double sectionHeight = pitch * double(rows(s)) + inset.top + inset.bottom;
        // Only the rows that can meet the rectangle are tested; the answer is
        // the same as testing every item in order.
        if (count > 0 && pitch > 0 && sectionTop + sectionHeight >= rect.y()
            && sectionTop <= rect.y() + rect.height()) {
            const double firstY = sectionTop + inset.top;
            // The row range is one row wider on each side than the division gives, and the frame
            // test below decides. For a rectangle from y 200 to 300 with firstY 5 and pitch 85,
            // rows 1 to 4 are tested, which in 5 columns is items 5 to 24, cut to the section's
            // count.
            const qint64 fromRow = std::max<qint64>(0, qint64(std::floor((rect.y() - firstY) / pitch)) - 1);
            const qint64 toRow = qint64(std::floor((rect.y() + rect.height() - firstY) / pitch)) + 1;
            const qint64 first = std::min(count, fromRow * c);
            const qint64 last = std::min(count, (toRow + 1) * c);
            for (qint64 i = first; i < last; ++i) {
                const VXIndexPath path = VXIndexPath::indexPathForItem(i, s);
                if (VXRectsIntersect(frame(path), rect))
                    answer.append(path);
            }
        }
        // Advanced for skipped and empty sections too, since the next section starts below them.
        sectionTop += sectionHeight;
    }
    return answer;
}

void VXCollectionViewGridLayout::prepareLayout()
{
    VXCollectionViewLayout::prepareLayout();
    VXCollectionView *view = collectionView();
    m_geometry.width = view ? view->width() : 0;
    m_geometry.itemSize = itemSize;
    m_geometry.lineSpacing = minimumLineSpacing;
    m_geometry.interitemSpacing = minimumInteritemSpacing;
    m_geometry.inset = sectionInset;
    m_geometry.itemCounts.clear();
    const qint64 sections = view ? view->numberOfSections() : 0;
    for (qint64 s = 0; s < sections; ++s)
        m_geometry.itemCounts.append(view->numberOfItemsInSection(s));
    // Must come after the counts are filled, because heightForSections reads them from m_geometry.
    // Without a view both width and height are 0.
    m_contentSize = QSizeF(m_geometry.width, m_geometry.heightForSections(sections));
}

QList<VXCollectionViewLayoutAttributes> VXCollectionViewGridLayout::layoutAttributesForElementsInRect(
    const QRectF &rect) const
{
    QList<VXCollectionViewLayoutAttributes> answer;
    // The dereference relies on the item query below filling its optional for any path.
    for (const VXIndexPath &path : indexPathsOfItemsInRect(rect))
        answer.append(*layoutAttributesForItemAtIndexPath(path));
    return answer;
}

std::optional<VXCollectionViewLayoutAttributes>
VXCollectionViewGridLayout::layoutAttributesForItemAtIndexPath(const VXIndexPath &path) const
{
    auto a = VXCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(path);
    a.frame = m_geometry.frame(path);
    // Setting the frame does not move the centre, so it is set as well.
    a.center = a.frame.center();
    a.representedElementCategory = VXCollectionViewLayoutAttributes::Cell;
    return a;
}

// The section is ignored because all sections share one width and item size.
qint64 VXCollectionViewGridLayout::columnsForSection(qint64) const
{
    return m_geometry.columns();
}
qint64 VXCollectionViewGridLayout::rowsForSection(qint64 section) const
{
    return m_geometry.rows(section);
}
double VXCollectionViewGridLayout::_heightForSections(qint64 n) const
{
    return m_geometry.heightForSections(n);
}

QList<VXIndexPath> VXCollectionViewGridLayout::indexPathsOfItemsInRect(const QRectF &rect) const
{
    return m_geometry.indexPathsOfItemsInRect(rect);
}
