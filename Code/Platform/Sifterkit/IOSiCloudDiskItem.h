#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// An iCloud Drive file. `type`: 0 photo, 1 video, 2 audio, 3 document, 4
// archive, 5 other.
class IOSiCloudDiskItem : public IOSBaseItem
{
public:
    IOSiCloudDiskItem() = default;
    const char *className() const override { return "IOSiCloudDiskItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(int, type, setType)
    IOS_ITEM_FIELD(qint64, size, setSize)
    IOS_ITEM_FIELD(QString, strSize, setStrSize)
    IOS_ITEM_FIELD(QString, name, setName)
    // local file
    IOS_ITEM_FIELD(QString, path, setPath)
    IOS_ITEM_FIELD(QString, extension, setExtension)
    // downloaded from the account
    IOS_ITEM_FIELD(bool, isiCloudDisk, setIsiCloudDisk)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
};

using IOSiCloudDiskItemPtr = std::shared_ptr<IOSiCloudDiskItem>;
