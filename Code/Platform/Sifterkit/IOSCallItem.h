/*
 * Describes one call as a record whose fields stand in a single X-macro list, used once by the
 * class to declare them and once by valueForKey to find them by name. Renaming an entry therefore
 * also changes the key that callers pass as a string. Date, type and duration each have a text
 * twin that is a separate field, so code that fills one has to fill the other as well.
 */
#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSCallItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSCallItem(X)                                                                            \
    X(FIELD, QString, name, setName, )                                                                       \
    X(FIELD, QString, phone, setPhone, )                                                                     \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QString, strDate, setStrDate, )                                                                 \
    X(FIELD, int, type, setType, )                                                                           \
    X(FIELD, QString, strType, setStrType, )                                                                 \
    X(FIELD, double, duration, setDuration, )                                                                \
    X(FIELD, QString, strDuration, setStrDuration, )

// A Viber call.
class IOSCallItem : public IOSBaseItem
{
public:
    IOSCallItem() = default;
    const char *className() const override { return "IOSCallItem"; }
    QVariant valueForKey(const QString &key) const override;

    // The last argument of a list entry is the name of an append method; it is empty here because
    // this record has no list fields.
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSCallItem)
};

using IOSCallItemPtr = std::shared_ptr<IOSCallItem>;
