#pragma once

#include <QtGlobal>

// What the item list asks of the right pane.
class RightListViewDelegate
{
public:
    virtual ~RightListViewDelegate() = default;
    // Check state of the whole data type: 1 all, 0 none, -1 some.
    virtual void rightListViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
    virtual void backToGridView() = 0;
};
