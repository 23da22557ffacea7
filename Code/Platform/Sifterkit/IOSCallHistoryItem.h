#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSCallHistoryItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSCallHistoryItem(X)                                                                     \
    X(FIELD, qint64, callId, setCallId, )                                                                    \
    X(FIELD, QString, name, setName, )                                                                       \
    X(FIELD, QString, phone, setPhone, )                                                                     \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QString, strDate, setStrDate, )                                                                 \
    X(FIELD, int, type, setType, )                                                                           \
    X(FIELD, QString, strType, setStrType, )                                                                 \
    X(RARE, QString, location, setLocation, )                                                                \
    /* seconds */                                                                                            \
    X(FIELD, double, duration, setDuration, )                                                                \
    X(FIELD, QString, strDuration, setStrDuration, )                                                         \
    /* SIM card */                                                                                           \
    X(RARE, QString, belong, setBelong, )                                                                    \
    X(FIELD, bool, isFaceTime, setIsFaceTime, )                                                              \
    /* FaceTime video */                                                                                     \
    X(FIELD, bool, isVideo, setIsVideo, )

// A phone or FaceTime call. `strType` is a key of the string table ("Incoming",
// "Outgoing", "Missed", "Cancelled"); `type` 1 incoming, 2 outgoing, 3 missed,
// 4 cancelled.
class IOSCallHistoryItem : public IOSBaseItem
{
public:
    IOSCallHistoryItem() = default;
    const char *className() const override { return "IOSCallHistoryItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSCallHistoryItem)
    IOS_ITEM_DECLARE_RARE(IOS_FIELDS_IOSCallHistoryItem)
};

using IOSCallHistoryItemPtr = std::shared_ptr<IOSCallHistoryItem>;
