#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// A voicemail.
class IOSVoiceMailItem : public IOSBaseItem
{
public:
    IOSVoiceMailItem() = default;
    const char *className() const override { return "IOSVoiceMailItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(qint64, voiceMailId, setVoiceMailId)
    IOS_ITEM_FIELD(QString, sender, setSender)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QString, strDate, setStrDate)
    // seconds
    IOS_ITEM_FIELD(double, duration, setDuration)
    IOS_ITEM_FIELD(QString, strDuration, setStrDuration)
    // extracted audio file
    IOS_ITEM_FIELD(QString, localpath, setLocalpath)
    IOS_ITEM_FIELD(QString, devicePath, setDevicePath)
    IOS_ITEM_FIELD(bool, isRead, setIsRead)
};

using IOSVoiceMailItemPtr = std::shared_ptr<IOSVoiceMailItem>;
