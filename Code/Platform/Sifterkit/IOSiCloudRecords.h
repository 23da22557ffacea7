#pragma once

#include "IOSContactItem.h"
#include "IOSNoteItem.h"
#include "IOSReminderItem.h"

#include <QString>
#include <QStringList>

#include <memory>

// What the iCloud download needs to know about parsed records beyond the
// item fields: the identifiers of further queries and the addresses of files.

// A note and the identifiers of its attachments and media.
class IOSiCloudNote
{
public:
    IOSNoteItemPtr item;
    QString guid;
    QStringList attachmentUUIDs;
    // Entries of the answer, each with its "MediaUUID".
    QVariantList mediaUUIDs;
};
using IOSiCloudNotePtr = std::shared_ptr<IOSiCloudNote>;

// A reminder list of the newer store and the identifiers of its reminders.
class IOSiCloudReminderList
{
public:
    QString guid;
    QString title;
    QStringList reminderUUIDs;
};
using IOSiCloudReminderListPtr = std::shared_ptr<IOSiCloudReminderList>;

// A reminder of the newer store and the identifiers of its alarms.
class IOSiCloudReminder
{
public:
    IOSReminderItemPtr item;
    QString guid;
    QStringList alarmsUUIDArr;
};
using IOSiCloudReminderPtr = std::shared_ptr<IOSiCloudReminder>;

// A photo album of the account.
class IOSiCloudAlbumRecord
{
public:
    QString guid;
    QString name;
    qint32 type = 0;
    qint64 photoCount = 0;
};
using IOSiCloudAlbumRecordPtr = std::shared_ptr<IOSiCloudAlbumRecord>;

// A contact whose picture is fetched by the download.
class IOSiCloudContactIcon
{
public:
    IOSContactItemPtr item;
    QString contactId;
    QString iconUrl;
    QString iconPath;
};
using IOSiCloudContactIconPtr = std::shared_ptr<IOSiCloudContactIcon>;
