#pragma once

#include <QtGlobal>

// What the right pane asks of the results screen.
class RightDataViewDelegate
{
public:
    virtual ~RightDataViewDelegate() = default;
    // Check state of the shown data type: 1 all, 0 none, -1 some.
    virtual void rightDetailViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
    virtual bool hasNoData() = 0;
};
