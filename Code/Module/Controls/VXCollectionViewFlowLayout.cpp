/*
 * Places each section's items in left-to-right rows of equal pitch, between an optional header and
 * footer, and finds the elements that meet a rectangle. prepareLayout gathers sizes and spacings,
 * hands them to computeLayout, and stores the result in m_elements with m_byIndexPath as its
 * index. The lookups read those two, so they describe the view as it was at the last
 * prepareLayout; changed data or width needs another run.
 */
#include "VXCollectionViewFlowLayout.h"

#include "VXCollectionView.h"

#include "QKBaseLib/VXLog.h"

#include <QDateTime>

#include <cmath>

VXCollectionViewFlowLayout::VXCollectionViewFlowLayout()
    : VXFlowLayoutAnswers(this, QSizeF(132, 132))
{ }

VXCollectionViewFlowLayout::~VXCollectionViewFlowLayout()
{
    VXLog::shared()->writeData(QStringLiteral("-[VXCollectionViewFlowLayout dealloc]"));
}

// Runs one y position down through all sections, so the elements come out ordered from top to
// bottom. elementsInRect depends on that order for its binary search.
VXCollectionViewFlowLayout::Result VXCollectionViewFlowLayout::computeLayout(
    const QRectF &visible, double clipWidth, const QList<VXFlowLayoutSection> &sections)
{
    Result result;
    qsizetype total = 0;
    // The two extra places are for a header and a footer, so the list does not have to grow while
    // it is filled.
    for (const VXFlowLayoutSection &s : sections)
        total += s.itemSizes.size() + 2;
    result.elements.reserve(size_t(total));

    double y = 0;
    const double rightEdge = visible.x() + visible.width();
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const VXFlowLayoutSection &section = sections.at(s);
        if (section.headerSize != QSizeF(0, 0)) {
            const QRectF frame((visible.width() - section.headerSize.width()) * 0.5, y,
                section.headerSize.width(), section.headerSize.height());
            // Header and footer share the index-path map with the items, so they take item numbers
            // that no item has: in a section of 5 items the header is -1, the items are 0 to 4 and
            // the footer is 5.
            result.elements.push_back({s, -1, VXFlowLayoutElement::Header, frame, frame.y(), frame.bottom()});
            y += section.headerSize.height();
        }
        y += section.inset.top;
        // Fractions are cut off here and from the item sizes, which keeps x positions whole: a
        // left inset of 10.7 starts the row at 10.
        const double left = std::trunc(section.inset.left);
        const double lineSpacing = std::trunc(section.lineSpacing);
        const double interitemSpacing = std::trunc(section.interitemSpacing);
        double x = left;
        for (qsizetype i = 0; i < section.itemSizes.size(); ++i) {
            const QSizeF answered = section.itemSizes.at(i);
            // A width of zero or less becomes RowPitch. Height is only limited from above, so that
            // no item is taller than its row.
            const double w = std::trunc(answered.width() > 0 ? answered.width() : RowPitch);
            const double h = std::trunc(answered.height() < RowPitch ? answered.height() : RowPitch);
            // The comparison is strict, so an item that ends exactly at the limit still fits. With
            // a right edge of 340, both insets 10, spacing 10 and items 100 wide, items start at
            // 10, 120 and 230; the third ends at 330 and stays, and the fourth would end at 440
            // and wraps.
            if (x + w > rightEdge - section.inset.right) {
                x = left;
                y += RowPitch + lineSpacing;
            }
            // A lower item is centred in its row: one that is 20 short of RowPitch starts 10 below
            // the row's top. The element also records the full row band, which is the same for the
            // whole row whatever the item heights.
            const QRectF frame(x, y + (RowPitch - h) * 0.5, w, h);
            result.elements.push_back({s, i, VXFlowLayoutElement::Item, frame, y, y + RowPitch});
            x += w + interitemSpacing;
        }
        // The loop moves y on only when a new row starts, so the last row is added here. A section
        // without items takes up one RowPitch too.
        y += RowPitch + section.inset.bottom;
        if (section.footerSize != QSizeF(0, 0)) {
            const QRectF frame((visible.width() - section.footerSize.width()) * 0.5, y,
                section.footerSize.width(), section.footerSize.height());
            result.elements.push_back(
                {s, section.itemSizes.size(), VXFlowLayoutElement::Footer, frame, frame.y(), frame.bottom()});
            y += section.footerSize.height();
        }
    }
    result.contentSize = QSizeF(clipWidth, y);
    return result;
}

// Binary search finds some element whose row band meets the query, then walks outwards from it
// both ways. The hits are therefore not sorted: if the search lands on 4 and elements 3 to 6 meet
// the query, the answer is 4, 3, 5, 6.
QList<qsizetype> VXCollectionViewFlowLayout::elementsInRect(
    const std::vector<VXFlowLayoutElement> &elements, const QRectF &query)
{
    QList<qsizetype> hits;
    if (elements.empty())
        return hits;
    const double top = query.y();
    const double bottom = query.y() + query.height();
    qsizetype lo = 0;
    // The index must be signed, because hi falls to -1 when the query lies above the first row.
    qsizetype hi = qsizetype(elements.size()) - 1;
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const VXFlowLayoutElement &e = elements[size_t(mid)];
        if (top > e.rowBottom) {
            lo = mid + 1;
        } else if (e.rowTop > bottom) {
            hi = mid - 1;
        } else {
            if (VXRectsIntersect(e.frame, query))
                hits.append(mid);
            // Rows are stored top to bottom, so the walk stops at the first
            // row wholly outside the query.
            for (qsizetype i = mid - 1; i >= lo; --i) {
                // The stop test uses the row band, not the frame: a low item can miss the query
                // while a taller neighbour in the same row still meets it.
                const VXFlowLayoutElement &b = elements[size_t(i)];
                if (top > b.rowBottom)
                    break;
                if (VXRectsIntersect(b.frame, query))
                    hits.append(i);
            }
            for (qsizetype i = mid + 1; i <= hi; ++i) {
                const VXFlowLayoutElement &a = elements[size_t(i)];
                if (a.rowTop > bottom)
                    break;
                if (VXRectsIntersect(a.frame, query))
                    hits.append(i);
            }
            break;
        }
    }
    return hits;
}

void VXCollectionViewFlowLayout::prepareLayout()
{
    VXCollectionViewLayout::prepareLayout();
    VXLog::shared()->writeData(QStringLiteral(">>> Start prepareLayout %1")
                                   .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
    VXCollectionView *view = collectionView();
    // Without a view the section count is 0, so the loop that uses view is not entered and the
    // layout becomes empty.
    const QRectF visible = view ? view->visibleRect() : QRectF();
    m_sections = view ? view->numberOfSections() : 0;
    QList<VXFlowLayoutSection> sections;
    sections.reserve(m_sections);
    for (qint64 s = 0; s < m_sections; ++s) {
        VXFlowLayoutSection section;
        section.inset = collectionViewLayoutInsetForSectionAtIndex(s);
        section.lineSpacing = collectionViewLayoutMinimumLineSpacingForSectionAtIndex(s);
        section.interitemSpacing = collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(s);
        section.headerSize = collectionViewLayoutReferenceSizeForHeaderInSection(s);
        const qint64 count = view->numberOfItemsInSection(s);
        section.itemSizes.reserve(count);
        for (qint64 i = 0; i < count; ++i)
            section.itemSizes.append(
                collectionViewLayoutSizeForItemAtIndexPath(VXIndexPath::indexPathForItem(i, s)));
        section.footerSize = collectionViewLayoutReferenceSizeForFooterInSection(s);
        sections.append(std::move(section));
    }
    const double clipWidth = view ? view->clipViewBounds().width() : 0;
    Result result = computeLayout(visible, clipWidth, sections);
    m_elements = std::move(result.elements);
    m_contentSize = result.contentSize;
    // The stored positions refer to the previous m_elements, so the map is rebuilt whenever that
    // list is replaced.
    m_byIndexPath.clear();
    m_byIndexPath.reserve(qsizetype(m_elements.size()));
    for (size_t i = 0; i < m_elements.size(); ++i)
        m_byIndexPath.insert(
            VXIndexPath::indexPathForItem(m_elements[i].item, m_elements[i].section), qsizetype(i));
    VXLog::shared()->writeData(QStringLiteral(">>> End prepareLayout %1")
                                   .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs)));
}

// The pointer leads into m_elements and is valid only until the next prepareLayout.
const VXFlowLayoutElement *VXCollectionViewFlowLayout::find(const VXIndexPath &path) const
{
    const auto it = m_byIndexPath.constFind(path);
    return it == m_byIndexPath.constEnd() ? nullptr : &m_elements[size_t(*it)];
}

// The optionals are read without a test, which relies on the two methods below returning a value
// for every path.
VXCollectionViewLayoutAttributes VXCollectionViewFlowLayout::attributesFor(
    const VXFlowLayoutElement &element) const
{
    const VXIndexPath path = VXIndexPath::indexPathForItem(element.item, element.section);
    if (element.kind == VXFlowLayoutElement::Item)
        return *layoutAttributesForItemAtIndexPath(path);
    return *layoutAttributesForSupplementaryViewOfKind(
        QString::fromLatin1(element.kind == VXFlowLayoutElement::Header
                ? VXCollectionElementKindSectionHeader
                : VXCollectionElementKindSectionFooter),
        path);
}

QList<VXCollectionViewLayoutAttributes> VXCollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const QRectF &rect) const
{
    QList<VXCollectionViewLayoutAttributes> answer;
    const QList<qsizetype> hits = elementsInRect(m_elements, rect);
    answer.reserve(hits.size());
    for (qsizetype i : hits)
        answer.append(attributesFor(m_elements[size_t(i)]));
    return answer;
}

// An unknown path still gets attributes, with the frame left as the factory made it, so a result
// does not prove that the item exists.
std::optional<VXCollectionViewLayoutAttributes>
VXCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const VXIndexPath &path) const
{
    auto a = VXCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(path);
    if (const VXFlowLayoutElement *e = find(path))
        a.frame = e->frame;
    a.center = a.frame.center();
    a.size = a.frame.size();
    a.bounds = QRectF(QPointF(0, 0), a.frame.size());
    a.representedElementCategory = VXCollectionViewLayoutAttributes::Cell;
    return a;
}

// The frame is looked up by path alone and kind is not compared with the element found. The caller
// has to pass the matching path: item -1 for the header, the item count for the footer.
std::optional<VXCollectionViewLayoutAttributes>
VXCollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const QString &kind, const VXIndexPath &path) const
{
    auto a = VXCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(kind, path);
    if (const VXFlowLayoutElement *e = find(path))
        a.frame = e->frame;
    a.center = a.frame.center();
    a.size = a.frame.size();
    a.representedElementCategory = VXCollectionViewLayoutAttributes::SupplementaryView;
    return a;
}

// Takes the kind from the stored element, so one call serves items, headers and footers; an
// unknown path is treated as an item.
VXCollectionViewLayoutAttributes VXCollectionViewFlowLayout::_layoutAttributesForItemAtIndexPath(
    const VXIndexPath &path) const
{
    const VXFlowLayoutElement *e = find(path);
    if (!e || e->kind == VXFlowLayoutElement::Item)
        return *layoutAttributesForItemAtIndexPath(path);
    return attributesFor(*e);
}

// Tests the stored frame against the visible rectangle of this moment, so scrolling changes the
// answer without a new prepareLayout. An unknown path or a missing view gives false.
bool VXCollectionViewFlowLayout::_isVisibleForIndexPath(const VXIndexPath &path) const
{
    const VXFlowLayoutElement *e = find(path);
    const VXCollectionView *view = collectionView();
    return e && view && VXRectsIntersect(e->frame, view->visibleRect());
}
