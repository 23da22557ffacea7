#pragma once

#include "Sifterkit/IOSBaseItem.h"

// What a photo-grid cell asks of its owner.
class GridPhotosCellViewDelegate
{
public:
    virtual ~GridPhotosCellViewDelegate() = default;
    // The centre play button was pressed.
    virtual void centerPlayButtonDidClicked(const IOSBaseItemPtr &) { }
};
