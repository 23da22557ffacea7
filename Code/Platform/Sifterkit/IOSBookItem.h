#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

// A book file.
class IOSBookItem : public IOSBaseItem
{
public:
    IOSBookItem() = default;
    const char *className() const override { return "IOSBookItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, name, setName)
    IOS_ITEM_FIELD(QString, author, setAuthor)
    IOS_ITEM_FIELD(QString, strSize, setStrSize)
    IOS_ITEM_FIELD(qint64, size, setSize)
    IOS_ITEM_FIELD(QString, localPath, setLocalPath)
    IOS_ITEM_FIELD(QString, devicePath, setDevicePath)
};

using IOSBookItemPtr = std::shared_ptr<IOSBookItem>;
