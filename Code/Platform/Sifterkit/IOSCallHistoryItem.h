#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// A phone or FaceTime call. `strType` is a key of the string table ("Incoming",
// "Outgoing", "Missed", "Cancelled"); `type` 1 incoming, 2 outgoing, 3 missed,
// 4 cancelled.
class IOSCallHistoryItem : public IOSBaseItem
{
public:
    IOSCallHistoryItem() = default;
    const char *className() const override { return "IOSCallHistoryItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(qint64, callId, setCallId)
    IOS_ITEM_FIELD(QString, name, setName)
    IOS_ITEM_FIELD(QString, phone, setPhone)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QString, strDate, setStrDate)
    IOS_ITEM_FIELD(int, type, setType)
    IOS_ITEM_FIELD(QString, strType, setStrType)
    IOS_ITEM_FIELD(QString, location, setLocation)
    // seconds
    IOS_ITEM_FIELD(double, duration, setDuration)
    IOS_ITEM_FIELD(QString, strDuration, setStrDuration)
    // SIM card
    IOS_ITEM_FIELD(QString, belong, setBelong)
    IOS_ITEM_FIELD(bool, isFaceTime, setIsFaceTime)
    // FaceTime video
    IOS_ITEM_FIELD(bool, isVideo, setIsVideo)
};

using IOSCallHistoryItemPtr = std::shared_ptr<IOSCallHistoryItem>;
