#pragma once

#include <QtGlobal>

// What the chat pane asks of its owner (the item list).
class RightMessageViewDelegate
{
public:
    virtual ~RightMessageViewDelegate() = default;
    // A message's check box changed; state is the conversation's check state.
    virtual void rightMessageViewSelectionDidChanged(qint64 state) = 0;
    virtual bool isParsingData() = 0;
};
