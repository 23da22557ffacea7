/*
 * Passes the parent to the base controller; setupWithItem() ignores both arguments.
 */
#include "RightCalendarViewController.h"

RightCalendarViewController::RightCalendarViewController(QObject *parent)
    : ViewController(parent)
{
}

void RightCalendarViewController::setupWithItem(const IOSBaseItemPtr &, IOSDataType) {}
