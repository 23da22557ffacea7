#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSVoiceMemoItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSVoiceMemoItem(X)                                                                       \
    X(FIELD, QString, title, setTitle, )                                                                     \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QString, strDate, setStrDate, )                                                                 \
    X(FIELD, qint64, size, setSize, )                                                                        \
    X(FIELD, QString, strSize, setStrSize, )                                                                 \
    /* seconds */                                                                                            \
    X(FIELD, double, duration, setDuration, )                                                                \
    X(FIELD, QString, strDuration, setStrDuration, )                                                         \
    X(FIELD, QString, localPath, setLocalPath, )                                                             \
    X(FIELD, QString, devicePath, setDevicePath, )

// A voice memo.
class IOSVoiceMemoItem : public IOSBaseItem
{
public:
    IOSVoiceMemoItem() = default;
    const char *className() const override { return "IOSVoiceMemoItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSVoiceMemoItem)
};

using IOSVoiceMemoItemPtr = std::shared_ptr<IOSVoiceMemoItem>;
