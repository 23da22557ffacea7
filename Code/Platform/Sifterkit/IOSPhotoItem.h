#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>
#include <QImage>

// A photo or video of the camera roll. `isAdjustments` tells an edited photo
// whose rendered version is at `adjusLocalPath`.
class IOSPhotoItem : public IOSBaseItem
{
public:
    IOSPhotoItem() = default;
    const char *className() const override { return "IOSPhotoItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, name, setName)
    IOS_ITEM_FIELD(bool, isVideo, setIsVideo)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    // run the item belongs to
    IOS_ITEM_FIELD(QString, groupTitle, setGroupTitle)
    // bytes
    IOS_ITEM_FIELD(qint64, size, setSize)
    // seconds, videos
    IOS_ITEM_FIELD(double, duration, setDuration)
    IOS_ITEM_FIELD(QString, albumName, setAlbumName)
    IOS_ITEM_FIELD(QString, thumbPath, setThumbPath)
    IOS_ITEM_FIELD(QString, localPath, setLocalPath)
    IOS_ITEM_FIELD(QString, devicePath, setDevicePath)
    IOS_ITEM_FIELD(bool, isAdjustments, setIsAdjustments)
    IOS_ITEM_FIELD(QString, adjusLocalPath, setAdjusLocalPath)
    IOS_ITEM_FIELD(QString, adjusDevicePath, setAdjusDevicePath)
    IOS_ITEM_GUARDED_FIELD(QImage, thumb, setThumb)
    // thumbnail made by the views
    IOS_ITEM_GUARDED_FIELD(QString, resolveThumbPath, setResolveThumbPath)
    IOS_ITEM_ATOMIC_FLAG(isVisible, setVisible)
};

using IOSPhotoItemPtr = std::shared_ptr<IOSPhotoItem>;
