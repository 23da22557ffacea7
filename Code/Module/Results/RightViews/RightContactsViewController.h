#pragma once

#include "IOSBaseItem.h"
#include "IOSDataType.h"
#include "ViewController.h"

// The contact card of the item list's detail pane. Placeholder until the pane is built: shows nothing.
class RightContactsViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightContactsViewController(QObject *parent = nullptr);
    void setupWithItem(const IOSBaseItemPtr &item);
};
