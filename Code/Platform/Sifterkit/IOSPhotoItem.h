/*
 * Holds one photo or video as a record whose field list yields its accessors, storage and key
 * lookup. The thumb and resolveThumbPath fields lock the record's mutex on each access, so one
 * thread can fill them while another reads. The duration, thumbPath, adjusLocalPath and
 * adjusDevicePath fields live in the side block, so a record that sets none of them pays one
 * pointer for all four. The remaining fields are plain members without a lock.
 */
#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>
#include <QImage>

// The fields of IOSPhotoItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSPhotoItem(X)                                                                           \
    X(FIELD, QString, name, setName, )                                                                       \
    X(FIELD, bool, isVideo, setIsVideo, )                                                                    \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    /* run the item belongs to */                                                                            \
    X(FIELD, QString, groupTitle, setGroupTitle, )                                                           \
    /* bytes */                                                                                              \
    X(FIELD, qint64, size, setSize, )                                                                        \
    /* seconds, videos */                                                                                    \
    X(RARE, double, duration, setDuration, )                                                                 \
    X(FIELD, QString, albumName, setAlbumName, )                                                             \
    X(RARE, QString, thumbPath, setThumbPath, )                                                              \
    X(FIELD, QString, localPath, setLocalPath, )                                                             \
    X(FIELD, QString, devicePath, setDevicePath, )                                                           \
    X(FIELD, bool, isAdjustments, setIsAdjustments, )                                                        \
    X(RARE, QString, adjusLocalPath, setAdjusLocalPath, )                                                    \
    X(RARE, QString, adjusDevicePath, setAdjusDevicePath, )                                                  \
    X(GUARDED, QImage, thumb, setThumb, )                                                                    \
    /* thumbnail made by the views */                                                                        \
    X(GUARDED, QString, resolveThumbPath, setResolveThumbPath, )

// A photo or video of the camera roll. `isAdjustments` tells an edited photo
// whose rendered version is at `adjusLocalPath`.
class IOSPhotoItem : public IOSBaseItem
{
public:
    // The mutex and the side block pointer make a record non-copyable; share one through
    // IOSPhotoItemPtr.
    IOSPhotoItem() = default;
    const char *className() const override { return "IOSPhotoItem"; }
    // The key "thumb" gives the QImage itself inside the QVariant, and "duration" gives 0.0 while
    // the record has no side block.
    QVariant valueForKey(const QString &key) const override;

    // The accessors of the GUARDED fields name this mutex. Their setters lock separately, so a
    // reader that comes between setThumb and setResolveThumbPath sees the new image with the old
    // path.
    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSPhotoItem)
    IOS_ITEM_DECLARE_RARE(IOS_FIELDS_IOSPhotoItem)
};

using IOSPhotoItemPtr = std::shared_ptr<IOSPhotoItem>;
