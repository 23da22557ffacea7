// The orchestrator's queries of the chosen kinds of an iCloud download
// (contacts, calendar, notes, reminders) and the download's steps.
#include "IOSDataManager.h"

#include "private/iCloudTask.h"

#include "iCloudClient/iCloudLoginManager.h"

#include <QFileInfo>
#include <QUrl>

using namespace iCloudKinds;

// Counts one finished step and reports the share done: the second of 4 steps gives 0.5. The
// incremented value is kept in a local, so the report matches this very step, and qMax() avoids a
// division by zero while no steps are set.
void IOSDataManager::iCloudStepDone()
{
    const int done = ++m_iCloudTask->stepsDone;
    dataParserParseProgress(nullptr, float(done) / float(qMax(1, m_iCloudTask->steps)));
}

// Queries the four kinds one after another, each answer going to the parser inside its handler.
// False means that at least one of them was chosen, all the chosen ones failed, neither photos nor
// Drive was chosen, and the run was not canceled.
bool IOSDataManager::iCloudKindQueries(qint32 category)
{
    iCloudLoginManager *client = iCloudLoginManager::shared();
    IOSDataParser *p = parser();
    const QString working = client->tempBackupPath();
    bool contactsOk = true;
    bool calendarOk = true;
    bool notesOk = true;
    bool remindersOk = true;
    // Why a kind failed: the client's result of its failed query.
    QHash<qint32, QString> reasons;
    // Keeps the first reason of each kind and passes ok through unchanged, so it can be wrapped
    // around a query. It has to run right after that query, because the next one replaces the
    // client's last result.
    const auto why = [client, &reasons](qint32 kind, bool ok) {
        if (!ok && !reasons.contains(kind))
            reasons.insert(kind, iCloudLoginManager::resultText(client->lastQueryResult()));
        return ok;
    };

    if ((category & kContacts) && !isCanceled()) {
        contactsOk = client->queryContactDataHander([p, working](bool ok, const QByteArray &data) {
            if (ok)
                p->startParseiCloudContactWithJSON(data, working);
        });
        why(kContacts, contactsOk);
        if (contactsOk) {
            for (const IOSiCloudContactIconPtr &icon : p->needDownloadIconContacts()) {
                // Only contacts with a picture address and no picture path yet are fetched; a
                // cancel skips the remaining transfers.
                if (icon->iconPath.isEmpty() && !icon->iconUrl.isEmpty() && !isCanceled()) {
                    const QString folder = working + QStringLiteral("/ContactIcons");
                    // The last part of the address path names the file: a path ending in abc gives
                    // abc.png, which reserve() then fits into the folder.
                    const QString name = QUrl(icon->iconUrl).fileName() + QStringLiteral(".png");
                    const QString target = m_iCloudTask->reserve(folder, name);
                    const QString url = QUrl(icon->iconUrl).toString(QUrl::FullyEncoded);
                    int result = ICLOUD_OK;
                    // -1 because no length is known for a picture, so success rests on the
                    // client's answer and the file on disk.
                    if (!target.isEmpty() && client->downloadFileWithUrlStr(url, target, -1, &result)
                        && QFileInfo(target).isFile()) {
                        icon->iconPath = target;
                    } else {
                        QFile::remove(target);
                        ++m_iCloudTask->failedContactPictures;
                        m_iCloudTask->failFile(QString(), result); // the reason only
                    }
                }
                // Runs for each entry of the list, with or without a picture, so a failed transfer
                // does not hold it back.
                p->contactFetchedData();
            }
        }
    }
    // Stands outside the block above, as do the steps of the other kinds: a kind that failed or
    // was skipped by a cancel was still counted in the total.
    if (category & kContacts)
        iCloudStepDone();
    if ((category & kCalendar) && !isCanceled()) {
        calendarOk = client->queryCalendarDataHander([p](bool ok, const QByteArray &data) {
            if (ok)
                p->startParseiCloudCalendarWithJSON(data);
        });
        why(kCalendar, calendarOk);
    }
    if (category & kCalendar)
        iCloudStepDone();
    if ((category & kNotes) && !isCanceled()) {
        QList<IOSiCloudNotePtr> notes;
        notesOk = client->queryNotesInfoDataHander([p, &notes](bool ok, const QByteArray &data) {
            if (ok)
                notes.append(p->startParseiCloudNoteWithJSON(data));
        });
        why(kNotes, notesOk);
        if (notesOk) {
            // Attachments and media are asked for note by note, once the list is complete.
            for (const IOSiCloudNotePtr &note : std::as_const(notes)) {
                if (isCanceled())
                    break;
                if (!note->attachmentUUIDs.isEmpty()) {
                    // The query runs whatever notesOk already holds, so one failed note marks the
                    // kind as failed but the rest are still asked.
                    notesOk &= why(kNotes,
                        client->queryNoteAttachments(
                            note->attachmentUUIDs, [p, note](bool ok, const QByteArray &data) {
                                if (ok)
                                    p->startParseiCloudNoteAttachmentsForItem(note, data);
                            }));
                }
                if (!note->mediaUUIDs.isEmpty()) {
                    QStringList media;
                    // Each entry is a map; the query wants only the id it holds under MediaUUID.
                    for (const QVariant &entry : std::as_const(note->mediaUUIDs))
                        media.append(entry.toMap().value(QStringLiteral("MediaUUID")).toString());
                    notesOk &= why(
                        kNotes, client->queryNoteMedias(media, [p, note](bool ok, const QByteArray &data) {
                            if (ok)
                                p->startParseiCloudNoteMediasForItem(note, data);
                        }));
                }
            }
            // Called once after the loop, when the attachment and media answers of the notes have
            // been parsed.
            p->startMatchingAttachments();
        }
    }
    if (category & kNotes)
        iCloudStepDone();
    if ((category & kReminders) && !isCanceled())
        remindersOk = iCloudReminderQueries(why);
    if (category & kReminders)
        iCloudStepDone();
    // Each chosen kind that failed is named with the reason; only when
    // every chosen kind failed does the download fail as a whole.
    int chosen = 0;
    int failed = 0;
    // With contacts and notes chosen and only notes failed, chosen is 2 and failed 1: notes are
    // named and the download goes on. If both fail and nothing else was chosen, the result is
    // false.
    const std::pair<qint32, bool> kinds[]
        = {{kContacts, contactsOk}, {kCalendar, calendarOk}, {kNotes, notesOk}, {kReminders, remindersOk}};
    for (const auto &[kind, ok] : kinds) {
        // A kind not chosen still holds true, so counting it would hide that every chosen one
        // failed.
        if (!(category & kind))
            continue;
        ++chosen;
        if (!ok) {
            ++failed;
            m_iCloudTask->failKind(kind, reasons.value(kind));
        }
    }
    const bool others = category & (kPhotosAndVideos | kDrive);
    // Photos or Drive may still deliver something, so with either chosen the download continues. A
    // cancel also gives true, so a stop is not shown as a failed query.
    return !(chosen > 0 && failed == chosen && !others) || isCanceled();
}

// Version 0 is served by a single query with its own parser call. Other versions take three
// levels: the lists, the reminders of each list, and the alarms of each reminder. A failure below
// the lists marks the kind as failed while the remaining queries still run.
bool IOSDataManager::iCloudReminderQueries(const std::function<bool(qint32, bool)> &why)
{
    iCloudLoginManager *client = iCloudLoginManager::shared();
    IOSDataParser *p = parser();
    bool remindersOk = true;
    if (client->queryReminderVersion() == 0) {
        remindersOk = client->queryLowReminderVersionReminderDataHander([p](bool ok, const QByteArray &data) {
            if (ok)
                p->startParseLowVersioniCloudReminderListWithJSON(data);
        });
        why(kReminders, remindersOk);
    } else {
        QList<IOSiCloudReminderListPtr> lists;
        remindersOk = client->queryReminderListDataHander([p, &lists](bool ok, const QByteArray &data) {
            if (ok)
                lists.append(p->startParseiCloudReminderListWithJSON(data));
        });
        why(kReminders, remindersOk);
        if (remindersOk) {
            QList<IOSiCloudReminderPtr> reminders;
            for (const IOSiCloudReminderListPtr &list : std::as_const(lists)) {
                // After a cancel the loop runs out without sending further queries.
                if (list->reminderUUIDs.isEmpty() || isCanceled())
                    continue;
                // The handler fills this only on success. Without the clearing, a list whose query
                // failed would go through the previous list's reminders and ask for their alarms
                // again.
                reminders.clear();
                remindersOk &= why(kReminders,
                    client->queryReminderInfos(
                        list->reminderUUIDs, [p, &reminders, &lists](bool ok, const QByteArray &data) {
                            if (ok)
                                reminders = p->startParseiCloudRemindersInfoWithJSON(data, lists);
                        }));
                for (const IOSiCloudReminderPtr &reminder : std::as_const(reminders)) {
                    if (reminder->alarmsUUIDArr.isEmpty() || isCanceled())
                        continue;
                    remindersOk &= why(kReminders,
                        client->queryReminderAlarmsInfo(
                            reminder->alarmsUUIDArr, [p, reminder](bool ok, const QByteArray &data) {
                                if (ok)
                                    p->startParseiCloudReminderAlarmsInfoForItem(reminder, data);
                            }));
                }
            }
        }
    }
    return remindersOk;
}
