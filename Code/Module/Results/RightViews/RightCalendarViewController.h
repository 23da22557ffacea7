#pragma once

#include "IOSBaseItem.h"
#include "IOSDataType.h"
#include "ViewController.h"

// The calendar event or reminder of the item list's detail pane. Placeholder until the pane is built: shows nothing.
class RightCalendarViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RightCalendarViewController(QObject *parent = nullptr);
    void setupWithItem(const IOSBaseItemPtr &item, IOSDataType type);
};
