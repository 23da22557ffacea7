#pragma once

#include "RWMessageFrame.h"

#include <QList>

#include <memory>

// The rows of a frame-based chat.
class RWChatModel
{
public:
    QList<std::shared_ptr<RWMessageFrame>> &dataSource() { return m_dataSource; }
    bool isGroupChat = false;

private:
    QList<std::shared_ptr<RWMessageFrame>> m_dataSource;
};
