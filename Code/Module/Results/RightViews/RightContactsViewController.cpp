/*
 * Passes the parent to the base controller; setupWithItem() ignores its item.
 */
#include "RightContactsViewController.h"

RightContactsViewController::RightContactsViewController(QObject *parent)
    : ViewController(parent)
{
}

void RightContactsViewController::setupWithItem(const IOSBaseItemPtr &) {}
