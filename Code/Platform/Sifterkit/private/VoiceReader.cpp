/*
 * Lists voice memos and voicemails from a backup, working from opposite ends. Memos start from the
 * audio files in two possible folders, and the databases beside them only add title, date, length
 * and deletion state, so a recording without a row is still found. Voicemails start from database
 * rows and look up the audio by row number, so a row without a file is still listed. Both collect
 * items in a list and hand it over at the end, and both ask context.keep whether an item with its
 * deletion mark is wanted.
 */
#include "DeletedRows.h"
#include "IOSDataParser.h"
#include "IOSVoiceMailItem.h"
#include "IOSVoiceMemoItem.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>

namespace {

// The defaults stand for a file without a row: an invalid date and an empty title make the code
// below fall back to the file's own time and name.
struct MemoRow
{
    QDateTime date;
    double duration = 0;
    QString title;
    bool deleted = false;
};

// The folder ends in a slash because file names are appended to it directly.
struct MemoPlace
{
    QString domain;
    QString folder;
};

} // namespace

void Readers::voiceMemos(const ParseContext &context)
{
    IOSItemList memos;
    const BackupIndex &backup = *context.backup;
    // Older versions keep recordings in the media folder, newer ones in the
    // app group of the voice memo app.
    const MemoPlace places[] = {{QStringLiteral("MediaDomain"), QStringLiteral("Media/Recordings/")},
        {QStringLiteral("AppDomainGroup-group.com.apple.VoiceMemos.shared"), QStringLiteral("Recordings/")}};
    for (const MemoPlace &place : places) {
        // Kept per place, so a file never takes its details from a row belonging to the other
        // folder.
        QHash<QString, MemoRow> rows; // by file name
        bool haveDatabase = false;
        // Both databases are read if present. Where they list the same file name, the row from
        // Recordings.db replaces the earlier one.
        for (const char *name : {"CloudRecordings.db", "Recordings.db"}) {
            const QString relative = place.folder + QLatin1String(name);
            if (!backup.find(place.domain, relative))
                continue;
            SqliteDatabase db;
            if (!openBackupDatabase(context, db, place.domain, relative, IOSDataTypeVoiceMemo))
                continue;
            const QString t = db.hasTable(QStringLiteral("ZCLOUDRECORDING"))
                ? QStringLiteral("ZCLOUDRECORDING")
                : QStringLiteral("ZRECORDING");
            // Without a path no row can be matched to a file, so this database is left out; the
            // files are still listed further down.
            if (!db.hasColumn(t, QStringLiteral("ZPATH"))) {
                context.error(IOSDataTypeVoiceMemo, IOSDataParserErrorUnknownSchema);
                continue;
            }
            // Set only once the schema is recognised, because from here on a file without a row is
            // treated differently from a live recording.
            haveDatabase = true;
            // Column 3, the title, is ZENCRYPTEDTITLE unless that is NULL or empty, then
            // ZCUSTOMLABEL. The inner arg call is complete before the outer one runs, so their
            // equal placeholder numbers do not clash.
            const QString sql = QStringLiteral("SELECT ZPATH, %1, %2, %3, %4 FROM %5")
                                    .arg(db.columnOr(t, QStringLiteral("ZDATE")),
                                        db.columnOr(t, QStringLiteral("ZDURATION"), QStringLiteral("0")),
                                        QStringLiteral("coalesce(nullif(%1, ''), %2)")
                                            .arg(db.columnOr(t, QStringLiteral("ZENCRYPTEDTITLE")),
                                                db.columnOr(t, QStringLiteral("ZCUSTOMLABEL"))),
                                        db.columnOr(t, QStringLiteral("ZEVICTIONDATE")), t);
            SqliteQuery q(db, sql);
            while (q.step()) {
                MemoRow row;
                // A NULL date has to stay invalid; converted, it would read as 0 and show the
                // start of 2001 in place of the file's time.
                if (!q.isNull(1))
                    row.date = ParseUtil::dateFrom2001(q.real(1));
                row.duration = q.real(2);
                row.title = q.text(3);
                // A recording waiting in "Recently Deleted" carries an eviction date.
                row.deleted = !q.isNull(4);
                // Only the last part of the path is the key, so "Recordings/a.m4a" and a longer
                // path ending in "a.m4a" both match the file found below.
                rows.insert(QFileInfo(q.text(0)).fileName(), row);
            }
            if (q.failed())
                context.error(IOSDataTypeVoiceMemo, IOSDataParserErrorDatabaseCorrupt);
        }
        for (const BackupIndex::Entry *entry : backup.filesUnder(place.domain, place.folder)) {
            if (context.stopped())
                return;
            const QString name = QFileInfo(entry->relativePath).fileName();
            const QString ext = QFileInfo(name).suffix().toLower();
            // The folder also holds the databases themselves, so only these audio types pass. The
            // extension was lowercased first, which lets "M4A" through.
            if (ext != QLatin1String("m4a") && ext != QLatin1String("caf") && ext != QLatin1String("aac")
                && ext != QLatin1String("wav"))
                continue;
            const QString local = backup.localPath(*entry);
            if (local.isEmpty())
                continue;
            // 0 is a live recording, 1 one with an eviction date, and -1 a file that a readable
            // database does not list. Without such a database there is nothing to compare against,
            // and the file stays 0.
            qint64 deleted = 0;
            MemoRow row;
            auto found = rows.constFind(name);
            if (found != rows.constEnd()) {
                row = *found;
                deleted = row.deleted ? 1 : 0;
            } else if (haveDatabase) {
                deleted = -1;
            }
            if (!context.keep(deleted))
                continue;
            qint64 size = -1, modified = 0, created = 0;
            backup.loadFileInfo(*entry, &size, &modified, &created);
            auto memo = std::make_shared<IOSVoiceMemoItem>();
            memo->setIsDeleted(deleted);
            // Only the last extension is cut off: "Talk 1.2.m4a" becomes "Talk 1.2".
            memo->setTitle(row.title.isEmpty() ? QFileInfo(name).completeBaseName() : row.title);
            // The row's date is preferred. The modification time steps in only when it is above 0;
            // otherwise the date stays invalid.
            QDateTime date = row.date;
            if (!date.isValid() && modified > 0)
                date = ParseUtil::dateFromUnix(double(modified));
            memo->setDate(date);
            memo->setStrDate(ParseUtil::displayDate(date));
            memo->setSize(size);
            memo->setStrSize(ParseUtil::displaySize(size));
            memo->setDuration(row.duration);
            memo->setStrDuration(ParseUtil::displayDuration(row.duration));
            memo->setLocalPath(local);
            memo->setDevicePath(QStringLiteral("/var/mobile/") + entry->relativePath);
            memos.append(memo);
        }
    }
    context.items(IOSDataTypeVoiceMemo, memos);
}

void Readers::voiceMails(const ParseContext &context)
{
    IOSItemList mails;
    const QString home = QStringLiteral("HomeDomain");
    SqliteDatabase db;
    // Voicemails whose rows are left in the database's free space.
    DeletedRows recovered;
    // Fills recovered for the voicemail table, which readTable later asks whether a row came from
    // free space.
    if (!openBackupDatabase(context, db, home, QStringLiteral("Library/Voicemail/voicemail.db"),
            IOSDataTypeVoiceMail, &recovered, {{QStringLiteral("voicemail")}, {}})) {
        context.items(IOSDataTypeVoiceMail, mails);
        return;
    }
    if (!db.hasTable(QStringLiteral("voicemail"))) {
        context.error(IOSDataTypeVoiceMail, IOSDataParserErrorUnknownSchema);
        context.items(IOSDataTypeVoiceMail, mails);
        return;
    }
    // Reads either table with the same columns: 1 date, 2 sender, 3 duration, 4 trashed date, 5
    // flags. With deletedTable set, each row is marked deleted and no audio is looked up.
    auto readTable = [&](const QString &table, bool deletedTable) {
        const QString sql = QStringLiteral("SELECT ROWID, %1, %2, %3, %4, %5 FROM %6 ORDER BY date")
                                .arg(db.columnOr(table, QStringLiteral("date"), QStringLiteral("0")),
                                    db.columnOr(table, QStringLiteral("sender")),
                                    db.columnOr(table, QStringLiteral("duration"), QStringLiteral("0")),
                                    db.columnOr(table, QStringLiteral("trashed_date"), QStringLiteral("0")),
                                    db.columnOr(table, QStringLiteral("flags"), QStringLiteral("0")), table);
        SqliteQuery q(db, sql);
        bool missingReported = false;
        while (q.step()) {
            // This leaves only the lambda, so the voicemails collected up to the stop are still
            // handed over at the end of the function.
            if (context.stopped())
                return;
            // Trashed messages wait in the phone's deleted list; rows from
            // free space are deleted, and their audio is gone as a rule.
            const bool carved = !deletedTable && recovered.contains(table, q.int64(0));
            const qint64 deleted = (deletedTable || carved || q.int64(4) != 0) ? 1 : 0;
            if (!context.keep(deleted))
                continue;
            // The audio is named after the row: ROWID 12 belongs to Library/Voicemail/12.amr.
            const QString relative = QStringLiteral("Library/Voicemail/%1.amr").arg(q.int64(0));
            // Row numbers of the deleted table are its own, so the same number could lead to the
            // audio of a different voicemail.
            const QString local = deletedTable ? QString() : context.backup->localPath(home, relative);
            // Reported once, and only for rows whose audio is expected; a trashed row still counts
            // among them.
            if (local.isEmpty() && !deletedTable && !carved && !missingReported) {
                context.error(IOSDataTypeVoiceMail, IOSDataParserErrorFileMissing);
                missingReported = true;
            }
            auto mail = std::make_shared<IOSVoiceMailItem>();
            mail->setIsDeleted(deleted);
            mail->setVoiceMailId(q.int64(0));
            mail->setSender(q.text(2));
            const QDateTime date = ParseUtil::dateFromUnix(q.real(1));
            mail->setDate(date);
            mail->setStrDate(ParseUtil::displayDate(date));
            mail->setDuration(q.real(3));
            mail->setStrDuration(ParseUtil::displayDuration(q.real(3)));
            mail->setLocalpath(local);
            mail->setDevicePath(QStringLiteral("/var/mobile/") + relative);
            // Only the lowest bit of the flags matters here: 5 is read, 4 is not.
            mail->setIsRead((q.int64(5) & 1) != 0);
            mails.append(mail);
        }
        if (q.failed())
            context.error(IOSDataTypeVoiceMail, IOSDataParserErrorDatabaseCorrupt);
    };
    readTable(QStringLiteral("voicemail"), false);
    if (context.parseDeleted && db.hasTable(QStringLiteral("deleted")))
        readTable(QStringLiteral("deleted"), true);
    context.items(IOSDataTypeVoiceMail, mails);
}
