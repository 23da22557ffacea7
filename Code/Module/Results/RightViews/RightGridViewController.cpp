/*
 * Passes the parent on; the grid's inline methods are in the header.
 */
#include "RightGridViewController.h"

#include "IOSBaseModel.h"

RightGridViewController::RightGridViewController(QObject *parent)
    : ViewController(parent)
{
}
