/*
 * A base for layouts that pairs a delegate with default values: the public fields hold the
 * defaults, and the answer methods choose between the two at each query. Changing a field or the
 * delegate only alters later answers; nothing here asks the layout to run again.
 */
#pragma once

#include "VXCollectionViewFlowLayoutDelegate.h"

#include "Foundation/WeakDelegate.h"

class VXCollectionViewLayout;

// The sizes, insets and spacings of the flow and grid layouts, and the six
// per-item and per-section answers: the delegate's when it gives one, else
// the layout's own property.
class VXFlowLayoutAnswers
{
public:
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(const VXIndexPath &path);
    VXEdgeInsets collectionViewLayoutInsetForSectionAtIndex(qint64 section);
    double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(qint64 section);
    double collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(qint64 section);
    QSizeF collectionViewLayoutReferenceSizeForHeaderInSection(qint64 section);
    QSizeF collectionViewLayoutReferenceSizeForFooterInSection(qint64 section);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, VXCollectionViewFlowLayoutDelegate *delegate)
    {
        m_delegate.set(object, delegate);
    }
    VXCollectionViewFlowLayoutDelegate *delegate() const { return m_delegate.get(); }

    double minimumLineSpacing = 5.0;
    double minimumInteritemSpacing = 5.0;
    // Has no initialiser because the derived class passes its default through the constructor.
    QSizeF itemSize;
    QSizeF headerReferenceSize {0, 0};
    QSizeF footerReferenceSize {0, 0};
    VXEdgeInsets sectionInset {5, 5, 5, 5};

protected:
    VXFlowLayoutAnswers(VXCollectionViewLayout *layout, QSizeF defaultItemSize);
    // Protected and not virtual, so an object can't be deleted through a pointer to this base.
    ~VXFlowLayoutAnswers() = default;

private:
    VXCollectionView *view() const;

    // Not deleted here; the layout stays the owner of itself.
    VXCollectionViewLayout *m_layout;
    WeakDelegate<VXCollectionViewFlowLayoutDelegate> m_delegate;
};
