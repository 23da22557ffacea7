#pragma once

#include <QtGlobal>

// What the attachment grid of one folder asks of the right pane.
class AttachPhotoViewDelegate
{
public:
    virtual ~AttachPhotoViewDelegate() = default;
    virtual void attachPhotoViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
    virtual void backToGridView() = 0;
};
