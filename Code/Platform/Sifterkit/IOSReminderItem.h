#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>

// The fields of IOSReminderItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSReminderItem(X)                                                                        \
    X(FIELD, QString, title, setTitle, )                                                                     \
    X(FIELD, QString, list, setList, )                                                                       \
    X(FIELD, QString, url, setUrl, )                                                                         \
    X(FIELD, QString, note, setNote, )                                                                       \
    X(FIELD, bool, completed, setCompleted, )                                                                \
    X(FIELD, QDateTime, remindDate, setRemindDate, )                                                         \
    X(FIELD, QString, strRemindDate, setStrRemindDate, )                                                     \
    X(FIELD, bool, hasFlag, setHasFlag, )                                                                    \
    X(FIELD, qint64, priority, setPriority, )                                                                \
    X(FIELD, QString, location, setLocation, )                                                               \
    X(FIELD, QString, locationTitle, setLocationTitle, )                                                     \
    /* IOSAttachmentItem */                                                                                  \
    X(LIST, IOSItemList, attachments, setAttachments, appendAttachments)

// A reminder. `priority`: 1 high, 2 medium, 3 low, other none.
class IOSReminderItem : public IOSBaseItem
{
public:
    IOSReminderItem() = default;
    const char *className() const override { return "IOSReminderItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSReminderItem)
};

using IOSReminderItemPtr = std::shared_ptr<IOSReminderItem>;
