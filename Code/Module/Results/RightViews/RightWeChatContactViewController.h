#pragma once

#include "IOSBaseItem.h"
#include "IOSDataType.h"
#include "ViewController.h"

// The chat-app contact card of the item list's detail pane. Placeholder until the pane is built: shows nothing.
class RightWeChatContactViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightWeChatContactViewController(QObject *parent = nullptr);
    void setupWithItem(const IOSBaseItemPtr &item);
};
