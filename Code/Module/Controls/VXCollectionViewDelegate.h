/*
 * Lets the owner of a collection view steer and follow highlighting, selection, clicks and display
 * through overridable callbacks. Each callback gets the view as its first argument, so one
 * delegate can serve several views. VXCollectionView derives from this interface too and overrides
 * its operations, so a changed signature here has to be changed there as well.
 */
#pragma once

#include "VXIndexPath.h"

#include <QList>
#include <QString>

// Forward declarations are enough for pointers, and VXCollectionView.h includes this header, so
// including it here would make a cycle.
class VXCollectionView;
class VXCollectionViewCell;
class VXCollectionReusableView;

// Reports and questions of a collection view. Every operation is optional:
// questions answer yes, reports do nothing unless overridden.
class VXCollectionViewDelegate
{
public:
    virtual ~VXCollectionViewDelegate() = default;
    virtual void collectionViewWillDisplayCell(
        VXCollectionView *, VXCollectionViewCell *, const VXIndexPath &)
    { }
    virtual void collectionViewWillDisplaySupplementaryView(
        VXCollectionView *, VXCollectionReusableView *, const QString &, const VXIndexPath &)
    { }
    virtual bool collectionViewShouldHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &)
    {
        return true;
    }
    virtual void collectionViewDidHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) { }
    virtual void collectionViewDidUnhighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) { }
    virtual bool collectionViewShouldSelectItemAtIndexPath(VXCollectionView *, const VXIndexPath &)
    {
        return true;
    }
    virtual bool collectionViewShouldDeselectItemAtIndexPath(VXCollectionView *, const VXIndexPath &)
    {
        return true;
    }
    virtual void collectionViewDidSelectItemAtIndexPath(VXCollectionView *, const VXIndexPath &) { }
    virtual void collectionViewDidDeselectItemAtIndexPath(VXCollectionView *, const VXIndexPath &) { }
    // Separate from the plain highlight question, so a delegate can give a different answer while
    // dragging.
    virtual bool collectionViewShouldDragHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &)
    {
        return true;
    }
    virtual bool collectionViewShouldDragUnhighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &)
    {
        return true;
    }
    virtual void collectionViewDidDragHighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) { }
    virtual void collectionViewDidDragUnhighlightItemAtIndexPath(VXCollectionView *, const VXIndexPath &) { }
    virtual void collectionViewWillDeselectAllItems(VXCollectionView *) { }
    virtual void collectionViewDidDeselectAllItems(VXCollectionView *) { }
    // path is nullptr for a click on empty space.
    virtual void collectionViewDidClickItemAtIndexPath(VXCollectionView *, const VXIndexPath *) { }
    // The path comes as a pointer, as for a click, so an override has to allow for nullptr.
    virtual void collectionViewDidDoubleClickItemAtIndexPath(VXCollectionView *, const VXIndexPath *) { }
    // The list is passed by reference; an override that needs it after returning has to keep a
    // copy.
    virtual void collectionViewDidActivateContextMenuWithIndexPaths(
        VXCollectionView *, const QList<VXIndexPath> &)
    { }
    virtual bool collectionViewCanDragSelection(VXCollectionView *) { return true; }
};
