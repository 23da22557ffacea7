/*
 * Supplies the defaults a concrete layout inherits: a content size equal to the view's own size, a
 * link to the view, and queries that throw until a subclass overrides them. Each throwing query
 * passes its operation name to notImplemented, which adds className() and raises
 * VXLayoutNotImplemented.
 */
#include "VXCollectionViewLayout.h"

#include "VXCollectionView.h"

#include "QKBaseLib/VXLog.h"

VXLayoutNotImplemented::VXLayoutNotImplemented(const QString &operation, const QString &layoutClass)
    : std::logic_error(
        QStringLiteral("%1 not implemented in subclass %2").arg(operation, layoutClass).toStdString())
{ }

VXCollectionViewLayout::~VXCollectionViewLayout()
{
    VXLog::shared()->writeData(QStringLiteral("-[VXCollectionViewLayout dealloc]"));
}

QSizeF VXCollectionViewLayout::collectionViewContentSize() const
{
    return m_collectionView ? QSizeF(m_collectionView->size()) : QSizeF(0, 0);
}

void VXCollectionViewLayout::setCollectionView(VXCollectionView *view)
{
    // The QPointer does not own the view and turns null when the view is destroyed, so users of
    // collectionView() have to test the result.
    m_collectionView = view;
}

VXCollectionView *VXCollectionViewLayout::collectionView() const
{
    return m_collectionView.data();
}

void VXCollectionViewLayout::notImplemented(const char *operation) const
{
    // className() is virtual, so the message names the subclass that lacks the operation, provided
    // it overrides className().
    throw VXLayoutNotImplemented(QString::fromLatin1(operation), className());
}

QList<VXCollectionViewLayoutAttributes> VXCollectionViewLayout::layoutAttributesForElementsInRect(
    const QRectF &) const
{
    // notImplemented is [[noreturn]], which is why this body and those below need no return value.
    notImplemented("layoutAttributesForElementsInRect:");
}

std::optional<VXCollectionViewLayoutAttributes> VXCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const VXIndexPath &) const
{
    notImplemented("layoutAttributesForItemAtIndexPath:");
}

std::optional<VXCollectionViewLayoutAttributes>
VXCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(const QString &, const VXIndexPath &) const
{
    notImplemented("layoutAttributesForSupplementaryViewOfKind:atIndexPath:");
}

std::optional<VXCollectionViewLayoutAttributes>
VXCollectionViewLayout::layoutAttributesForDecorationViewOfKind(const QString &, const VXIndexPath &) const
{
    notImplemented("layoutAttributesForDecorationViewOfKind:atIndexPath:");
}

QList<VXIndexPath> VXCollectionViewLayout::indexPathsToInsertForSupplementaryViewOfKind(const QString &) const
{
    notImplemented("indexPathsToInsertForSupplementaryViewOfKind:");
}

QList<VXIndexPath> VXCollectionViewLayout::indexPathsToInsertForDecorationViewOfKind(const QString &) const
{
    notImplemented("indexPathsToInsertForDecorationViewOfKind:");
}
