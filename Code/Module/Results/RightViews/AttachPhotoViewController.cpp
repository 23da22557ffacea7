/*
 * Hands the parent to the base class; everything else is inline in the header.
 */
#include "AttachPhotoViewController.h"

#include "IOSBaseModel.h"

AttachPhotoViewController::AttachPhotoViewController(QObject *parent)
    : ViewController(parent)
{
}
