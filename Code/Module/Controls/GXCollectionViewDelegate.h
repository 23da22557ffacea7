#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QVariant>

#include <memory>
#include <optional>

class GXCollectionView;
class GXCollectionViewGroup;
class QDropEvent;
class QMenu;
class QMimeData;
class ViewController;

// Flat indexes of a grid collection view, ascending.
using GXIndexSet = QList<qint64>;

// The owner of a grid collection view. Items are the QVariants of the grid's
// item list. Operations with a result answer std::nullopt (or nullptr) when
// the delegate does not answer them; reports do nothing unless overridden.
// The grid owns every controller the delegate hands it (cells and headers).
class GXCollectionViewDelegate
{
public:
    virtual ~GXCollectionViewDelegate() = default;

    // Required.
    virtual QSizeF cellSizeForCollectionView(GXCollectionView *view) = 0;
    virtual ViewController *reusableViewControllerForCollectionView(GXCollectionView *view) = 0;
    virtual void collectionViewWillShowViewController(
        GXCollectionView *view, ViewController *controller, const QVariant &item)
        = 0;
    // NO refuses band selection (asked only when answered).
    virtual std::optional<bool> collectionViewScrollRemoveInVisibleView() { return std::nullopt; }

    virtual void collectionViewViewControllerBecameInvisible(GXCollectionView *, ViewController *) { }
    virtual void collectionViewUpdateViewControllerAsSelected(
        GXCollectionView *, ViewController *, const QVariant &)
    { }
    virtual void collectionViewUpdateViewControllerAsDeselected(
        GXCollectionView *, ViewController *, const QVariant &)
    { }
    virtual std::optional<bool> collectionViewShouldSelectItem(
        GXCollectionView *, const QVariant &, ViewController *)
    {
        return std::nullopt;
    }
    virtual void collectionViewDidSelectItem(GXCollectionView *, const QVariant &, ViewController *) { }
    virtual void collectionViewDidDeselectItem(GXCollectionView *, const QVariant &, ViewController *) { }
    virtual void collectionViewSelectionDidChange(GXCollectionView *) { }
    virtual void collectionViewDidClickItem(GXCollectionView *, const QVariant &, quint64, ViewController *)
    { }
    // direction 1: the visible top moved down; else 0.
    virtual void collectionViewDidScroll(GXCollectionView *, quint64) { }
    // A delegate that takes double clicks overrides both.
    virtual bool answersDoubleClick() const { return false; }
    virtual void collectionViewDidDoubleClickViewControllerAtIndex(GXCollectionView *, qint64) { }
    virtual std::optional<QSizeF> insetMarginForSelectingItemsInCollectionView(GXCollectionView *)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> collectionViewCanDragSelection(GXCollectionView *) { return std::nullopt; }
    virtual quint64 groupHeaderHeightForCollectionView(GXCollectionView *) { return 0; }
    virtual ViewController *collectionViewHeaderForGroup(GXCollectionView *, GXCollectionViewGroup *)
    {
        return nullptr;
    }
    virtual std::optional<qint64> topOffsetForItemsInCollectionView(GXCollectionView *)
    {
        return std::nullopt;
    }

    // Dragging items out and dropping onto cells.
    virtual bool collectionViewCanDragItemsAtIndexes(GXCollectionView *, const GXIndexSet &) { return false; }
    virtual void collectionViewWriteItemsAtIndexes(GXCollectionView *, const GXIndexSet &, QMimeData *) { }
    virtual bool collectionViewValidateDrop(GXCollectionView *, const QDropEvent *, qint64) { return false; }
    virtual void collectionViewDragEnteredViewController(GXCollectionView *, ViewController *) { }
    virtual void collectionViewDragExitedViewController(GXCollectionView *, ViewController *) { }
    virtual std::optional<bool> collectionViewPerformDragOperation(
        GXCollectionView *, const QDropEvent *, ViewController *, const QVariant &)
    {
        return std::nullopt;
    }
    virtual std::optional<Qt::DropActions> collectionViewDraggingEntered(
        GXCollectionView *, const QDropEvent *)
    {
        return std::nullopt;
    }
    virtual void collectionViewDraggingEnded(GXCollectionView *) { }
    virtual void collectionViewDraggingExited(GXCollectionView *) { }

    virtual void collectionViewDeleteItemsAtIndexes(GXCollectionView *, const GXIndexSet &) { }
    // Type-ahead: whether the item's name starts with text.
    virtual std::optional<bool> collectionViewNameOfItemStartsWith(
        GXCollectionView *, const QVariant &, const QString &)
    {
        return std::nullopt;
    }
    // A menu for a right click on a cell (the grid does not take it over).
    virtual QMenu *collectionViewMenuForItemsAtIndexes(GXCollectionView *, const GXIndexSet &)
    {
        return nullptr;
    }
    virtual void collectionViewLostFirstResponder(GXCollectionView *) { }
    virtual void collectionViewBecameFirstResponder(GXCollectionView *) { }
    // Appends every item of every group, group after group, to items and
    // answers the groups; std::nullopt for a grid without groups.
    virtual std::optional<QList<std::shared_ptr<GXCollectionViewGroup>>> groupViewFromDataSource(
        QVariantList &)
    {
        return std::nullopt;
    }
    virtual void updateGroupViewCheckState(ViewController *, GXCollectionViewGroup *) { }
    virtual void collectionViewDidShowViewController(GXCollectionView *, ViewController *, const QVariant &)
    { }
    virtual void collectionViewShiftSelectedItemAtIndex(GXCollectionView *, qint64) { }
    virtual void collectionViewRegularMouseDraggedEventBegin() { }
    virtual void collectionViewRegularMouseDraggedEventEnd() { }
    virtual void collectionViewOnMenuSelectAll() { }
    virtual void collectionViewUpdateDataModelSelectAtIndex(GXCollectionView *, qint64) { }
};
