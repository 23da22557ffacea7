#pragma once

#include <QString>

class GridPhotosGroupViewController;
class GXCollectionViewGroup;
class QKCheckBoxBtn;

// What a photo-grid group header asks of its owner.
class GridPhotosGroupViewDelegate
{
public:
    virtual ~GridPhotosGroupViewDelegate() = default;
    virtual bool collectionViewIsParsingData() = 0;
    // The header was clicked to fold or unfold: title is its group's title.
    virtual void groupCellViewMouseDownWithTitle(const QString &title) = 0;
    virtual void groupCellViewCheckBtnChange(
        GridPhotosGroupViewController *header, QKCheckBoxBtn *checkBox, GXCollectionViewGroup *group)
        = 0;
};
