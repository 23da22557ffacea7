#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSiCloudDiskItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSiCloudDiskItem(X)                                                                      \
    X(FIELD, int, type, setType, )                                                                           \
    X(FIELD, qint64, size, setSize, )                                                                        \
    X(FIELD, QString, strSize, setStrSize, )                                                                 \
    X(FIELD, QString, name, setName, )                                                                       \
    /* local file */                                                                                         \
    X(FIELD, QString, path, setPath, )                                                                       \
    X(FIELD, QString, extension, setExtension, )                                                             \
    /* downloaded from the account */                                                                        \
    X(FIELD, bool, isiCloudDisk, setIsiCloudDisk, )                                                          \
    X(FIELD, QDateTime, date, setDate, )

// An iCloud Drive file. `type`: 0 photo, 1 video, 2 audio, 3 document, 4
// archive, 5 other.
class IOSiCloudDiskItem : public IOSBaseItem
{
public:
    IOSiCloudDiskItem() = default;
    const char *className() const override { return "IOSiCloudDiskItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSiCloudDiskItem)
};

using IOSiCloudDiskItemPtr = std::shared_ptr<IOSiCloudDiskItem>;
