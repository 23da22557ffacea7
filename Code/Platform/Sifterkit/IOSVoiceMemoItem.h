#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// A voice memo.
class IOSVoiceMemoItem : public IOSBaseItem
{
public:
    IOSVoiceMemoItem() = default;
    const char *className() const override { return "IOSVoiceMemoItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, title, setTitle)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QString, strDate, setStrDate)
    IOS_ITEM_FIELD(qint64, size, setSize)
    IOS_ITEM_FIELD(QString, strSize, setStrSize)
    // seconds
    IOS_ITEM_FIELD(double, duration, setDuration)
    IOS_ITEM_FIELD(QString, strDuration, setStrDuration)
    IOS_ITEM_FIELD(QString, localPath, setLocalPath)
    IOS_ITEM_FIELD(QString, devicePath, setDevicePath)
};

using IOSVoiceMemoItemPtr = std::shared_ptr<IOSVoiceMemoItem>;
