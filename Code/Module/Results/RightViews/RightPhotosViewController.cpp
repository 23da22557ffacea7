/*
 * Passes the parent on; the grid's inline methods are in the header.
 */
#include "RightPhotosViewController.h"

#include "IOSBaseModel.h"

RightPhotosViewController::RightPhotosViewController(QObject *parent)
    : ViewController(parent)
{
}
