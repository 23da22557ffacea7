#pragma once

#include <QtGlobal>

// What the iCloud Drive photo grid asks of the right pane.
class iCloudDiskPhotoViewDelegate
{
public:
    virtual ~iCloudDiskPhotoViewDelegate() = default;
    virtual void iCloudDiskPhotoViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
    virtual void backToGridView() = 0;
};
