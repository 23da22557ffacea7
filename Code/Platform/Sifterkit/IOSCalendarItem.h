/*
 * Defines the record of one calendar event from a single field list, expanded here into members
 * and accessors and in the source file into the by-key lookup. Start and end are each held twice,
 * as a date and as a text, in separate plain entries. Code that changes a date therefore has to
 * set its text too, unlike in IOSCallHistoryItem, which can make its texts when read.
 */
#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QDateTime>
#include <QStringList>

// The fields of IOSCalendarItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSCalendarItem(X)                                                                        \
    X(FIELD, QString, title, setTitle, )                                                                     \
    X(FIELD, QDateTime, startDate, setStartDate, )                                                           \
    X(FIELD, QDateTime, endDate, setEndDate, )                                                               \
    X(FIELD, QString, strStartDate, setStrStartDate, )                                                       \
    X(FIELD, QString, strEndDate, setStrEndDate, )                                                           \
    X(FIELD, QString, location, setLocation, )                                                               \
    X(FIELD, QString, url, setUrl, )                                                                         \
    X(FIELD, QString, note, setNote, )                                                                       \
    /* calendar name */                                                                                      \
    X(FIELD, QString, calendar, setCalendar, )                                                               \
    X(LIST, QStringList, participants, setParticipants, appendParticipants)                                  \
    /* IOSAttachmentItem */                                                                                  \
    X(LIST, IOSItemList, attachments, setAttachments, appendAttachments)                                     \
    X(FIELD, bool, isAllDay, setIsAllDay, )

// A calendar event.
class IOSCalendarItem : public IOSBaseItem
{
public:
    IOSCalendarItem() = default;
    const char *className() const override { return "IOSCalendarItem"; }
    // Gives the attachments as a list of base pointers; item_cast<IOSAttachmentItem> recovers the
    // type of an element and yields null for a record of another class.
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSCalendarItem)
};

using IOSCalendarItemPtr = std::shared_ptr<IOSCalendarItem>;
