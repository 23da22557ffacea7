#pragma once

#include "BackupFixture.h"

// Sample content for backups built by tests and bench tools, from the real
// schemas. What each adds, and so how many items a scan must find:
// - addContacts: count contacts.
// - addMessages: messages + 1 messages (the last only in the write-ahead
//   log) over the conversations; one in a thousand recently deleted.
// - addCalls: count calls, every tenth a FaceTime call.
// - addPhotos: count assets, every twentieth a video; one in a hundred trashed.
//   The photos are real small JPEG pictures and the videos short QuickTime
//   movies with the thumbnail the photo library keeps (SampleMedia).
// - addWhatsApp: messages over the conversations, every tenth a picture (a
//   real JPEG).
// - addChatApps: Viber, Kik, LINE and WeChat, each messages text messages
//   over the conversations (one-to-one chats with named people); Viber also
//   one call per conversation.
namespace SampleBackup {
void addContacts(BackupFixture &fixture, int count);
void addMessages(BackupFixture &fixture, int messages, int conversations);
void addCalls(BackupFixture &fixture, int count);
void addPhotos(BackupFixture &fixture, int count);
void addWhatsApp(BackupFixture &fixture, int messages, int conversations);
void addChatApps(BackupFixture &fixture, int messages, int conversations);

// The device a backup says it came from, as iTunes and Finder write it into
// Info.plist and the manifest's "Lockdown". Call after write() (and before
// encrypting the folder).
struct Device
{
    QString name = QStringLiteral("Anna's iPhone");
    QString productType = QStringLiteral("iPhone14,2");
    QString productVersion = QStringLiteral("17.4");
    QString udid = QStringLiteral("00008110-001C2D3E4F506172");
    QString serialNumber = QStringLiteral("F2LXK0QJ0D52");
    QDateTime date = QDateTime(QDate(2024, 3, 18), QTime(19, 42, 7), Qt::UTC);
};
bool describeDevice(const QString &folder, const Device &device);
} // namespace SampleBackup
