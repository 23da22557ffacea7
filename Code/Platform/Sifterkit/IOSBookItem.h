/*
 * Defines the record of one book file from a list of plain fields, expanded here into members and
 * accessors and in the source file into the by-key lookup.
 */
#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

// The fields of IOSBookItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSBookItem(X)                                                                            \
    X(FIELD, QString, name, setName, )                                                                       \
    X(FIELD, QString, author, setAuthor, )                                                                   \
    X(FIELD, QString, strSize, setStrSize, )                                                                 \
    X(FIELD, qint64, size, setSize, )                                                                        \
    X(FIELD, QString, localPath, setLocalPath, )                                                             \
    X(FIELD, QString, devicePath, setDevicePath, )

// A book file.
class IOSBookItem : public IOSBaseItem
{
public:
    IOSBookItem() = default;
    const char *className() const override { return "IOSBookItem"; }
    QVariant valueForKey(const QString &key) const override;

    // The class declares neither a guard nor a side block; a GUARDED entry added to the list would
    // need IOS_ITEM_DECLARE_GUARD as well, and a RARE one IOS_ITEM_DECLARE_RARE.
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSBookItem)
};

using IOSBookItemPtr = std::shared_ptr<IOSBookItem>;
