#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSVoiceMailItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSVoiceMailItem(X)                                                                       \
    X(FIELD, qint64, voiceMailId, setVoiceMailId, )                                                          \
    X(FIELD, QString, sender, setSender, )                                                                   \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QString, strDate, setStrDate, )                                                                 \
    /* seconds */                                                                                            \
    X(FIELD, double, duration, setDuration, )                                                                \
    X(FIELD, QString, strDuration, setStrDuration, )                                                         \
    /* extracted audio file */                                                                               \
    X(FIELD, QString, localpath, setLocalpath, )                                                             \
    X(FIELD, QString, devicePath, setDevicePath, )                                                           \
    X(FIELD, bool, isRead, setIsRead, )

// A voicemail.
class IOSVoiceMailItem : public IOSBaseItem
{
public:
    IOSVoiceMailItem() = default;
    const char *className() const override { return "IOSVoiceMailItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSVoiceMailItem)
};

using IOSVoiceMailItemPtr = std::shared_ptr<IOSVoiceMailItem>;
