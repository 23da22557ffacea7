#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// A Viber call.
class IOSCallItem : public IOSBaseItem
{
public:
    IOSCallItem() = default;
    const char *className() const override { return "IOSCallItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, name, setName)
    IOS_ITEM_FIELD(QString, phone, setPhone)
    IOS_ITEM_FIELD(QDateTime, date, setDate)
    IOS_ITEM_FIELD(QString, strDate, setStrDate)
    IOS_ITEM_FIELD(int, type, setType)
    IOS_ITEM_FIELD(QString, strType, setStrType)
    IOS_ITEM_FIELD(double, duration, setDuration)
    IOS_ITEM_FIELD(QString, strDuration, setStrDuration)
};

using IOSCallItemPtr = std::shared_ptr<IOSCallItem>;
