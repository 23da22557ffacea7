#pragma once

#include "VXIndexPath.h"

#include <QString>

class VXCollectionView;
class VXCollectionViewCell;
class VXCollectionReusableView;

// What a collection view asks of its data source. Optional operations answer
// the collection view's defaults.
class VXCollectionViewDataSource
{
public:
    virtual ~VXCollectionViewDataSource() = default;
    virtual qint64 collectionViewNumberOfItemsInSection(VXCollectionView *view, qint64 section) = 0;
    // The cell to show, normally from view->dequeueReusableCellWithReuseIdentifier;
    // nullptr: the item is not shown.
    virtual VXCollectionViewCell *collectionViewCellForItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath &path)
        = 0;
    virtual qint64 numberOfSectionsInCollectionView(VXCollectionView *) { return 1; }
    virtual VXCollectionReusableView *collectionViewViewForSupplementaryElementOfKind(
        VXCollectionView *, const QString &, const VXIndexPath &)
    {
        return nullptr;
    }
};
