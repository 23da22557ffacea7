/*
 * Passes the parent on; the pane's inline methods are in the header.
 */
#include "RightMessageViewController.h"

#include "IOSBaseModel.h"

RightMessageViewController::RightMessageViewController(QObject *parent)
    : ViewController(parent)
{
}
