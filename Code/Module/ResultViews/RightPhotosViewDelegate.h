#pragma once

#include <QtGlobal>

// What the photo grid asks of the right pane.
class RightPhotosViewDelegate
{
public:
    virtual ~RightPhotosViewDelegate() = default;
    virtual void rightPhotosViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
};
