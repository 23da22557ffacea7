/*
 * Each layout question goes to the delegate first; without a delegate, or when it gives an empty
 * answer, the matching property is returned. Every answer method fetches the delegate anew and
 * passes it the view and the layout. Nothing is cached, so a changed delegate or property counts
 * from the next call.
 */
#include "VXFlowLayoutAnswers.h"

#include "VXCollectionViewLayout.h"

// Only stores the layout pointer, so a derived layout can pass itself while it is still being
// built.
VXFlowLayoutAnswers::VXFlowLayoutAnswers(VXCollectionViewLayout *layout, QSizeF defaultItemSize)
    : itemSize(defaultItemSize)
    , m_layout(layout)
{ }

VXCollectionView *VXFlowLayoutAnswers::view() const
{
    // The layout pointer is not checked, so it must be valid whenever a delegate is asked.
    return m_layout->collectionView();
}

QSizeF VXFlowLayoutAnswers::collectionViewLayoutSizeForItemAtIndexPath(const VXIndexPath &path)
{
    auto *d = m_delegate.get();
    return d ? d->collectionViewLayoutSizeForItemAtIndexPath(view(), m_layout, path).value_or(itemSize)
             : itemSize;
}

VXEdgeInsets VXFlowLayoutAnswers::collectionViewLayoutInsetForSectionAtIndex(qint64 section)
{
    auto *d = m_delegate.get();
    return d ? d->collectionViewLayoutInsetForSectionAtIndex(view(), m_layout, section).value_or(sectionInset)
             : sectionInset;
}

double VXFlowLayoutAnswers::collectionViewLayoutMinimumLineSpacingForSectionAtIndex(qint64 section)
{
    auto *d = m_delegate.get();
    // Only an empty answer falls back, so a delegate's 0 stays 0: with the property at 5, an
    // answer of 8 gives 8 and none gives 5.
    return d ? d->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(view(), m_layout, section)
                   .value_or(minimumLineSpacing)
             : minimumLineSpacing;
}

double VXFlowLayoutAnswers::collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(qint64 section)
{
    auto *d = m_delegate.get();
    return d ? d->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(view(), m_layout, section)
                   .value_or(minimumInteritemSpacing)
             : minimumInteritemSpacing;
}

QSizeF VXFlowLayoutAnswers::collectionViewLayoutReferenceSizeForHeaderInSection(qint64 section)
{
    auto *d = m_delegate.get();
    return d ? d->collectionViewLayoutReferenceSizeForHeaderInSection(view(), m_layout, section)
                   .value_or(headerReferenceSize)
             : headerReferenceSize;
}

QSizeF VXFlowLayoutAnswers::collectionViewLayoutReferenceSizeForFooterInSection(qint64 section)
{
    auto *d = m_delegate.get();
    return d ? d->collectionViewLayoutReferenceSizeForFooterInSection(view(), m_layout, section)
                   .value_or(footerReferenceSize)
             : footerReferenceSize;
}
