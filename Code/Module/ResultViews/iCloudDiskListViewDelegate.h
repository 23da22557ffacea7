#pragma once

#include <QtGlobal>

// What the iCloud Drive list of one folder asks of the right pane.
class iCloudDiskListViewDelegate
{
public:
    virtual ~iCloudDiskListViewDelegate() = default;
    virtual void iCloudDiskListViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
    virtual void backToGridView() = 0;
};
