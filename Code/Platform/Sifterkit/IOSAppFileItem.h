/*
 * Defines the record for one file of an app, with its fields kept as rows of one macro list. The
 * same rows are expanded in the class body and in valueForKey, so a change to a row affects both
 * the accessors and the keys. The resolved thumbnail path is the one GUARDED row; the others are
 * plain FIELD rows.
 */
#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSAppFileItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSAppFileItem(X)                                                                         \
    X(FIELD, QString, name, setName, )                                                                       \
    X(FIELD, QString, extension, setExtension, )                                                             \
    X(FIELD, QString, strSize, setStrSize, )                                                                 \
    X(FIELD, qint64, size, setSize, )                                                                        \
    X(FIELD, QDateTime, date, setDate, )                                                                     \
    X(FIELD, QString, localPath, setLocalPath, )                                                             \
    X(FIELD, QString, thumbPath, setThumbPath, )                                                             \
    X(FIELD, QString, devicePath, setDevicePath, )                                                           \
    /* identifier of the app */                                                                              \
    X(FIELD, QString, appDomain, setAppDomain, )                                                             \
    X(GUARDED, QString, resolvedThumbPath, setResolvedThumbPath, )

// A file of an app (photo, audio, video or document).
class IOSAppFileItem : public IOSBaseItem
{
public:
    IOSAppFileItem() = default;
    // Returns a literal, which the caller must not free.
    const char *className() const override { return "IOSAppFileItem"; }
    // Keys that the field list does not answer are passed on to IOSBaseItem, so inherited keys
    // keep working.
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSAppFileItem)
};

using IOSAppFileItemPtr = std::shared_ptr<IOSAppFileItem>;
