#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QDateTime>
#include <QStringList>

// A calendar event.
class IOSCalendarItem : public IOSBaseItem
{
public:
    IOSCalendarItem() = default;
    const char *className() const override { return "IOSCalendarItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, title, setTitle)
    IOS_ITEM_FIELD(QDateTime, startDate, setStartDate)
    IOS_ITEM_FIELD(QDateTime, endDate, setEndDate)
    IOS_ITEM_FIELD(QString, strStartDate, setStrStartDate)
    IOS_ITEM_FIELD(QString, strEndDate, setStrEndDate)
    IOS_ITEM_FIELD(QString, location, setLocation)
    IOS_ITEM_FIELD(QString, url, setUrl)
    IOS_ITEM_FIELD(QString, note, setNote)
    // calendar name
    IOS_ITEM_FIELD(QString, calendar, setCalendar)
    IOS_ITEM_FIELD(QStringList, participants, setParticipants)
    // IOSAttachmentItem
    IOS_ITEM_FIELD(IOSItemList, attachments, setAttachments)
    IOS_ITEM_FIELD(bool, isAllDay, setIsAllDay)
};

using IOSCalendarItemPtr = std::shared_ptr<IOSCalendarItem>;
