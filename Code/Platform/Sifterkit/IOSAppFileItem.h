#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// A file of an app (photo, audio, video or document).
class IOSAppFileItem : public IOSBaseItem
{
public:
    IOSAppFileItem() = default;
    const char *className() const override { return "IOSAppFileItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, name, setName)
    IOS_ITEM_FIELD(QString, extension, setExtension)
    IOS_ITEM_FIELD(QString, strSize, setStrSize)
    IOS_ITEM_FIELD(qint64, size, setSize)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QString, localPath, setLocalPath)
    IOS_ITEM_FIELD(QString, thumbPath, setThumbPath)
    IOS_ITEM_FIELD(QString, devicePath, setDevicePath)
    // identifier of the app
    IOS_ITEM_FIELD(QString, appDomain, setAppDomain)
    IOS_ITEM_GUARDED_FIELD(QString, resolvedThumbPath, setResolvedThumbPath)
};

using IOSAppFileItemPtr = std::shared_ptr<IOSAppFileItem>;
