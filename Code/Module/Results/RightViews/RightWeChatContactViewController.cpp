/*
 * Passes the parent to the base controller; setupWithItem() ignores the item given.
 */
#include "RightWeChatContactViewController.h"

RightWeChatContactViewController::RightWeChatContactViewController(QObject *parent)
    : ViewController(parent)
{
}

void RightWeChatContactViewController::setupWithItem(const IOSBaseItemPtr &) {}
