#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>

// A reminder. `priority`: 1 high, 2 medium, 3 low, other none.
class IOSReminderItem : public IOSBaseItem
{
public:
    IOSReminderItem() = default;
    const char *className() const override { return "IOSReminderItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, title, setTitle)
    IOS_ITEM_FIELD(QString, list, setList)
    IOS_ITEM_FIELD(QString, url, setUrl)
    IOS_ITEM_FIELD(QString, note, setNote)
    IOS_ITEM_FIELD(bool, completed, setCompleted)
    IOS_ITEM_FIELD(QDateTime, remindDate, setRemindDate)
    IOS_ITEM_FIELD(QString, strRemindDate, setStrRemindDate)
    IOS_ITEM_FIELD(bool, hasFlag, setHasFlag)
    IOS_ITEM_FIELD(qint64, priority, setPriority)
    IOS_ITEM_FIELD(QString, location, setLocation)
    IOS_ITEM_FIELD(QString, locationTitle, setLocationTitle)
    // IOSAttachmentItem
    IOS_ITEM_FIELD(IOSItemList, attachments, setAttachments)
};

using IOSReminderItemPtr = std::shared_ptr<IOSReminderItem>;
