#pragma once

#include "VXCollectionViewLayoutAttributes.h"

#include <QList>
#include <QPointer>
#include <QSizeF>

#include <optional>
#include <stdexcept>

class VXCollectionView;

// Raised by a layout operation that the layout class does not supply: a
// programming error. name() is "Not Implemented".
class VXLayoutNotImplemented : public std::logic_error
{
public:
    VXLayoutNotImplemented(const QString &operation, const QString &layoutClass);
    QString name() const { return QStringLiteral("Not Implemented"); }
    QString reason() const { return QString::fromUtf8(what()); }
};

// What a collection view asks of its layout. Layouts answer from geometry they
// computed in prepareLayout; attributes are made afresh by every query and
// belong to the caller. GUI thread only.
class VXCollectionViewLayout
{
public:
    VXCollectionViewLayout() = default;
    virtual ~VXCollectionViewLayout();
    VXCollectionViewLayout(const VXCollectionViewLayout &) = delete;
    VXCollectionViewLayout &operator=(const VXCollectionViewLayout &) = delete;

    // The collection view's frame size (zero without a collection view).
    virtual QSizeF collectionViewContentSize() const;
    virtual void prepareLayout() { }

    void setCollectionView(VXCollectionView *view);
    VXCollectionView *collectionView() const;

    virtual QList<VXCollectionViewLayoutAttributes> layoutAttributesForElementsInRect(
        const QRectF &rect) const;
    virtual std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
        const VXIndexPath &path) const;
    virtual std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        const QString &kind, const VXIndexPath &path) const;
    virtual std::optional<VXCollectionViewLayoutAttributes> layoutAttributesForDecorationViewOfKind(
        const QString &kind, const VXIndexPath &path) const;
    virtual QList<VXIndexPath> indexPathsToInsertForSupplementaryViewOfKind(const QString &kind) const;
    virtual QList<VXIndexPath> indexPathsToInsertForDecorationViewOfKind(const QString &kind) const;

protected:
    // The class name used in the not-implemented reason and the release log line.
    virtual QString className() const { return QStringLiteral("VXCollectionViewLayout"); }
    [[noreturn]] void notImplemented(const char *operation) const;

private:
    QPointer<VXCollectionView> m_collectionView;
};
