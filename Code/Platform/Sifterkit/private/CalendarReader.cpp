/*
 * Turns a backup's calendar and reminder databases into event, reminder and attachment items, and
 * hands them with any errors to the ParseContext. CalendarStore first loads the side tables
 * (calendars, places, participants, files) into maps keyed by row ID; the row loops then look
 * these up for each item, so load() has to run before them. Events come from CalendarItem, while
 * reminders come from the newer stores if the backup has files there and from CalendarItem
 * otherwise. SQL is put together from the columns a database has, with results read by position.
 * Damage found on the way is collected and reported, and the rows that could be read are still
 * delivered.
 */
#include "DeletedRows.h"
#include "IOSAttachmentItem.h"
#include "IOSCalendarItem.h"
#include "IOSDataParser.h"
#include "IOSReminderItem.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

// Calendar.sqlitedb holds events (CalendarItem rows of entity type 2, or NULL
// on some stores) and,
// up to iOS 12, reminders (entity type 3) with their calendars, places,
// participants, alarms and attached files. From iOS 13 on reminders live in
// the Core Data stores under Library/Reminders/Container_v1/Stores.

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kCalendarDb = QStringLiteral("Library/Calendar/Calendar.sqlitedb");

// Values of CalendarItem.entity_type. entityFilter writes them into its SQL and also uses the
// event value to decide how rows without a type are treated.
constexpr int kEventEntity = 2;
constexpr int kReminderEntity = 3;

// The store's priority (1 to 9, 0 none) as 1 high, 2 medium, 3 low, 0 none.
qint64 priorityLevel(qint64 value)
{
    // For example 4 gives 1, 5 gives 2 and 6 gives 3. Anything outside 1 to 9, negative numbers
    // included, falls through to 0.
    if (value >= 1 && value <= 4)
        return 1;
    if (value == 5)
        return 2;
    if (value >= 6 && value <= 9)
        return 3;
    return 0;
}

// Builds one attachment item, whether or not its content is in the backup. The candidates are
// paths in HomeDomain, tried in order until one leads to a stored file; if none does, the local
// path stays empty and the caller reports the missing file.
std::shared_ptr<IOSAttachmentItem> attachmentFile(const ParseContext &context, const QString &name,
    const QString &devicePath, const QStringList &candidates, qint64 size, qint64 rowId, qint64 deleted)
{
    QString local;
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty())
            continue;
        local = context.backup->localPath(kHome, candidate);
        if (!local.isEmpty())
            break;
    }
    // The display name is the given name or else the last part of the device path. The row ID goes
    // into the fallback name, so files without a usable name still differ from each other.
    const QString safe = ParseUtil::safeFileName(
        name.isEmpty() ? QFileInfo(devicePath).fileName() : name, QStringLiteral("attachment-%1").arg(rowId));
    auto file = ParseUtil::attachmentNamed(safe);
    const int kind = file->type();
    // The size recorded in the database wins. The file on disk is asked only when the record is
    // zero or negative and the content was found.
    if (size <= 0 && !local.isEmpty())
        size = QFileInfo(local).size();
    file->setSize(size);
    file->setStrSize(ParseUtil::displaySize(size));
    file->setLocalPath(local);
    file->setDevicePath(devicePath);
    // An item of type 1 uses its own file as thumbnail, so its thumbnail path is empty too when
    // the content is missing.
    if (kind == 1)
        file->setThumbPath(local);
    file->setIsDeleted(deleted);
    return file;
}

// Lookup tables of one open Calendar.sqlitedb, shared by the event reader and the old reminder
// reader. It keeps references to the context and the database, so both must outlive it.
struct CalendarStore
{
    CalendarStore(const ParseContext &c, SqliteDatabase &d)
        : context(c)
        , db(d)
    { }
    const ParseContext &context;
    SqliteDatabase &db;
    // Gathers failures from the queries of load() and from readOldReminders. It is only ever
    // raised, so the caller can report once at the end.
    bool corrupt = false;
    // Set at the first attachment without content, so that a store with many missing files reports
    // the error once.
    bool missingFile = false;
    QHash<qint64, QString> calendars;
    QHash<qint64, QString> locations; // by location row
    QHash<qint64, QStringList> participants; // by item
    QHash<qint64, QList<std::shared_ptr<IOSAttachmentItem>>> attachments;

    // Fills the maps, to be called once before any lookup. Each table is optional: a missing one
    // leaves its map empty and does not count as damage. attachmentType is the data type a missing
    // file is reported under, since events and reminders share this code.
    void load(IOSDataType attachmentType)
    {
        if (db.hasTable(QStringLiteral("Calendar"))) {
            SqliteQuery q(db, QStringLiteral("SELECT ROWID, title FROM Calendar"));
            while (q.step())
                calendars.insert(q.int64(0), q.text(1));
            // The loop ends the same way after the last row and after an error, so failure has to
            // be asked for afterwards. Rows read before an error stay in the map.
            corrupt |= q.failed();
        }
        if (db.hasTable(QStringLiteral("Location"))) {
            const QString t = QStringLiteral("Location");
            SqliteQuery q(db,
                QStringLiteral("SELECT ROWID, %1, %2 FROM Location")
                    .arg(db.columnOr(t, QStringLiteral("title")), db.columnOr(t, QStringLiteral("address"))));
            while (q.step()) {
                QString place = q.text(1);
                const QString address = q.text(2);
                // Title "Office" with address "Main Street 1" becomes "Office, Main Street 1". An
                // address equal to the title is not repeated, and without a title the address
                // stands alone.
                if (!address.isEmpty() && address != place)
                    place = place.isEmpty() ? address : place + QStringLiteral(", ") + address;
                locations.insert(q.int64(0), place);
            }
            corrupt |= q.failed();
        }
        if (db.hasTable(QStringLiteral("Participant"))) {
            const QString p = QStringLiteral("Participant");
            // Names come from Identity only when both the table and the linking column exist.
            // Otherwise NULL is selected in their place, which keeps the name at column 3 in
            // either case.
            const bool identities
                = db.hasTable(QStringLiteral("Identity")) && db.hasColumn(p, QStringLiteral("identity_id"));
            // The table is aliased as p, and SQL then no longer accepts its full name as a
            // qualifier, so a "Participant." prefix from columnOr is rewritten to "p.". The LEFT
            // JOIN keeps participants that have no Identity row.
            SqliteQuery q(db,
                QStringLiteral("SELECT p.owner_id, %1, %2, %3 FROM Participant p %4 ORDER BY p.ROWID")
                    .arg(db.columnOr(p, QStringLiteral("email"))
                             .replace(p + QLatin1Char('.'), QStringLiteral("p.")),
                        db.columnOr(p, QStringLiteral("phone_number"))
                            .replace(p + QLatin1Char('.'), QStringLiteral("p.")),
                        identities ? QStringLiteral("i.display_name") : QStringLiteral("NULL"),
                        identities ? QStringLiteral("LEFT JOIN Identity i ON i.ROWID = p.identity_id")
                                   : QString()));
            while (q.step()) {
                const QString email = q.text(1);
                const QString phone = q.text(2);
                const QString name = q.text(3);
                // An email address is preferred to a phone number. With a name the text reads
                // "Name <address>"; with only one of the two, that one is used; with neither, the
                // participant is left out.
                QString address = email.isEmpty() ? phone : email;
                address.remove(QLatin1String("mailto:"));
                QString text = name.isEmpty()
                    ? address
                    : (address.isEmpty() ? name : QStringLiteral("%1 <%2>").arg(name, address));
                if (!text.isEmpty())
                    participants[q.int64(0)].append(text);
            }
            corrupt |= q.failed();
        }
        if (db.hasTable(QStringLiteral("Attachment")) && db.hasTable(QStringLiteral("AttachmentFile"))) {
            const QString f = QStringLiteral("AttachmentFile");
            // The inner join drops attachments whose file row is gone. The replace runs over the
            // finished statement but touches only column prefixes: it looks for "AttachmentFile."
            // with the dot, and the table name in the JOIN is followed by a space.
            SqliteQuery q(db,
                QStringLiteral("SELECT a.owner_id, a.ROWID, %1, %2, %3 FROM Attachment a JOIN AttachmentFile "
                               "f ON f.ROWID = a.file_id ORDER BY a.ROWID")
                    .arg(db.columnOr(f, QStringLiteral("filename")),
                        db.columnOr(f, QStringLiteral("local_path")),
                        db.columnOr(f, QStringLiteral("file_size"), QStringLiteral("0")))
                    .replace(f + QLatin1Char('.'), QStringLiteral("f.")));
            while (q.step()) {
                const QString name = q.text(2);
                QString path = q.text(3);
                // Reduces a device path to the part below Library/Calendar/, whose length is the
                // 17 skipped here. "/var/mobile/Library/Calendar/Attachments/7/a.pdf" becomes
                // "Attachments/7/a.pdf", which the first candidate completes again. A bare "a.pdf"
                // is also tried under Attachments by the second. An empty path gives two empty
                // candidates, which attachmentFile skips.
                const qsizetype library = path.indexOf(QLatin1String("Library/Calendar/"));
                if (library >= 0)
                    path = path.mid(library + 17);
                if (path.startsWith(QLatin1Char('/')))
                    path = path.mid(1);
                const QStringList candidates
                    = {path.isEmpty() ? QString() : QStringLiteral("Library/Calendar/") + path,
                        path.isEmpty() ? QString() : QStringLiteral("Library/Calendar/Attachments/") + path};
                // The device path is passed as the database has it, not shortened. The deleted
                // state of 0 is provisional, because it depends on the owning item;
                // itemAttachments sets it later.
                auto file = attachmentFile(context, name, q.text(3), candidates, q.int64(4), q.int64(1), 0);
                if (file->localPath().isEmpty() && !missingFile) {
                    context.error(attachmentType, IOSDataParserErrorFileMissing);
                    missingFile = true;
                }
                attachments[q.int64(0)].append(file);
            }
            corrupt |= q.failed();
        }
    }

    // Deleted: an item whose calendar row is gone (the calendar was deleted).
    // A store without calendars (no Calendar table) says nothing about that.
    qint64 deletedState(qint64 calendarId) const
    {
        // With calendars 1 and 2 known, an item of calendar 7 gives 1. An empty map gives 0 for
        // every item, also when the Calendar table exists but has no rows; otherwise all items
        // would show as deleted.
        return calendars.isEmpty() || calendars.contains(calendarId) ? 0 : 1;
    }

    // Gives an item its files and also appends them to all, the list delivered as attachments of
    // their own. Both lists share the same objects, so the state set here shows in both. Callers
    // use it only for items they keep, which keeps the files of skipped items out of all.
    IOSItemList itemAttachments(qint64 item, qint64 deleted, IOSItemList &all) const
    {
        IOSItemList list;
        for (const auto &file : attachments.value(item)) {
            file->setIsDeleted(deleted);
            list.append(file);
            all.append(file);
        }
        return list;
    }
};

// The select list shared by events and old reminders, read by position: 0 ROWID, 1 summary, 2
// start, 3 end, 4 all-day, 5 calendar, 6 location, 7 description, 8 url, 9 due, 10 completion, 11
// priority, 12 entity type. A new column belongs at the end, or the indexes in both row loops
// shift.
QString itemColumns(const SqliteDatabase &db)
{
    const QString t = QStringLiteral("CalendarItem");
    return QStringLiteral("ROWID, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12")
        .arg(db.columnOr(t, QStringLiteral("summary")), db.columnOr(t, QStringLiteral("start_date")),
            db.columnOr(t, QStringLiteral("end_date")),
            db.columnOr(t, QStringLiteral("all_day"), QStringLiteral("0")),
            db.columnOr(t, QStringLiteral("calendar_id")), db.columnOr(t, QStringLiteral("location_id")),
            db.columnOr(t, QStringLiteral("description")), db.columnOr(t, QStringLiteral("url")),
            db.columnOr(t, QStringLiteral("due_date")), db.columnOr(t, QStringLiteral("completion_date")),
            db.columnOr(t, QStringLiteral("priority"), QStringLiteral("0")),
            db.columnOr(t, QStringLiteral("entity_type"), QStringLiteral("2")));
}

// The rows of one entity type. Stores of some versions leave entity_type
// NULL: such a row is an event unless it is plainly a reminder (it has a
// completion date, or a due date and no end).
QString entityFilter(const SqliteDatabase &db, int entity)
{
    const QString t = QStringLiteral("CalendarItem");
    // Without the column there is nothing to tell the kinds apart, so all rows are events: the
    // condition is the constant 1 for events and 0 for reminders.
    if (!db.hasColumn(t, QStringLiteral("entity_type")))
        return entity == kEventEntity ? QStringLiteral("1") : QStringLiteral("0");
    // A row with a due date and no end date counts as a reminder; one with a due date, an end date
    // and no completion date counts as an event.
    const QString reminderLike
        = QStringLiteral("(%1 IS NOT NULL OR (%2 IS NOT NULL AND %3 IS NULL))")
              .arg(db.columnOr(t, QStringLiteral("completion_date")),
                  db.columnOr(t, QStringLiteral("due_date")), db.columnOr(t, QStringLiteral("end_date")));
    // The reminder test is built from IS NULL checks, which yield true or false but not NULL. NOT
    // is therefore its exact opposite, and a row without a type lands in one of the two readers,
    // not in both or neither. Rows of other types match neither.
    return QStringLiteral("(entity_type = %1 OR (entity_type IS NULL AND %2%3))")
        .arg(entity)
        .arg(entity == kEventEntity ? QStringLiteral("NOT ") : QString(), reminderLike);
}

// Reads reminders from CalendarItem; store must be loaded already. When stopped it returns with a
// partial list, so the caller has to check stopped() before delivering.
void readOldReminders(const ParseContext &context, SqliteDatabase &db, CalendarStore &store,
    IOSItemList &reminders, IOSItemList &files)
{
    QHash<qint64, QDateTime> alarms;
    if (db.hasTable(QStringLiteral("Alarm"))
        && db.hasColumn(QStringLiteral("Alarm"), QStringLiteral("calendaritem_owner_id"))) {
        // Rows come latest first and insert replaces an earlier value for the same key. Alarms at
        // 300, 200 and 100 for one item therefore leave 100.
        SqliteQuery q(db,
            QStringLiteral("SELECT calendaritem_owner_id, trigger_date FROM Alarm WHERE trigger_date IS NOT "
                           "NULL ORDER BY trigger_date DESC"));
        while (q.step())
            alarms.insert(q.int64(0), ParseUtil::dateFrom2001(q.real(1))); // the earliest stays
    }
    SqliteQuery q(db,
        QStringLiteral("SELECT %1 FROM CalendarItem WHERE %2 ORDER BY ROWID")
            .arg(itemColumns(db), entityFilter(db, kReminderEntity)));
    while (q.step()) {
        if (context.stopped())
            return;
        const qint64 deleted = store.deletedState(q.int64(5));
        if (!context.keep(deleted))
            continue;
        auto reminder = std::make_shared<IOSReminderItem>();
        reminder->setIsDeleted(deleted);
        reminder->setTitle(q.text(1));
        reminder->setList(store.calendars.value(q.int64(5)));
        reminder->setNote(q.text(7));
        reminder->setUrl(q.text(8));
        // The store keeps a completion date rather than a flag, so both NULL and 0 mean not
        // completed.
        reminder->setCompleted(!q.isNull(10) && q.real(10) != 0);
        reminder->setPriority(priorityLevel(q.int64(11)));
        const QString place = store.locations.value(q.int64(6));
        reminder->setLocation(place);
        reminder->setLocationTitle(place);
        // The alarm time takes precedence over the due date. With neither, the date stays invalid.
        QDateTime date = alarms.value(q.int64(0));
        if (!date.isValid() && !q.isNull(9))
            date = ParseUtil::dateFrom2001(q.real(9));
        reminder->setRemindDate(date);
        reminder->setStrRemindDate(ParseUtil::displayDate(date));
        reminder->setAttachments(store.itemAttachments(q.int64(0), deleted, files));
        reminders.append(reminder);
    }
    // A statement that could not be prepared yields no rows and would look like an empty table, so
    // it counts as damage as well.
    store.corrupt |= !q.isValid() || q.failed();
}

// The Core Data stores of iOS 13 and later: every Data-*.sqlite file.
void readReminderStores(const ParseContext &context, IOSItemList &reminders, IOSItemList &files)
{
    // Fills both lists from all stores in the folder. The flag below lives outside the loop, so a
    // missing file is reported once for all stores together.
    const auto entries
        = context.backup->filesUnder(kHome, QStringLiteral("Library/Reminders/Container_v1/Stores/"));
    bool missingFile = false;
    for (const BackupIndex::Entry *entry : entries) {
        // The suffix test passes over companions such as "-wal" and "-shm" files. Once stopped,
        // the remaining entries are run through without being opened.
        if (!entry->relativePath.endsWith(QLatin1String(".sqlite")) || context.stopped())
            continue;
        SqliteDatabase db;
        if (!openBackupDatabase(context, db, kHome, entry->relativePath, IOSDataTypeReminder))
            continue;
        const QString r = QStringLiteral("ZREMCDREMINDER");
        if (!db.hasTable(r))
            continue; // a store of another kind (the local cache)
        bool corrupt = false;
        // This map and those below are made anew for each store, because Z_PK numbers are unique
        // only within one database.
        QHash<qint64, std::pair<QString, qint64>> lists; // name, marked for deletion
        // Stores without a list table of their own keep lists among the general objects. That
        // query then also picks up rows that are not lists, which does no harm because the map is
        // only asked for keys found in ZLIST.
        const QString listTable = db.hasTable(QStringLiteral("ZREMCDBASELIST"))
            ? QStringLiteral("ZREMCDBASELIST")
            : QStringLiteral("ZREMCDOBJECT");
        if (db.hasTable(listTable) && db.hasColumn(listTable, QStringLiteral("ZNAME"))) {
            SqliteQuery q(db,
                QStringLiteral("SELECT Z_PK, ZNAME, %1 FROM %2")
                    .arg(db.columnOr(listTable, QStringLiteral("ZMARKEDFORDELETION"), QStringLiteral("0")),
                        listTable));
            while (q.step())
                lists.insert(q.int64(0), {q.text(1), q.int64(2)});
            corrupt |= q.failed();
        }
        QHash<qint64, QDateTime> alarms;
        QHash<qint64, QString> places;
        QHash<qint64, QList<std::shared_ptr<IOSAttachmentItem>>> attached;
        const QString o = QStringLiteral("ZREMCDOBJECT");
        // One table holds alarms, places and files of reminders, told apart by the columns that
        // are filled. The order of the tests matters: a date makes an alarm, then an address, or a
        // title without a file name, makes a place, and a remaining file name makes an attachment.
        if (db.hasTable(o) && db.hasColumn(o, QStringLiteral("ZREMINDER"))) {
            SqliteQuery q(db,
                QStringLiteral("SELECT Z_PK, ZREMINDER, %1, %2, %3, %4, %5, %6, %7 FROM ZREMCDOBJECT WHERE "
                               "ZREMINDER IS NOT NULL ORDER BY Z_PK")
                    .arg(db.columnOr(o, QStringLiteral("ZABSOLUTEDATE")),
                        db.columnOr(o, QStringLiteral("ZADDRESS")), db.columnOr(o, QStringLiteral("ZTITLE")),
                        db.columnOr(o, QStringLiteral("ZFILENAME")),
                        db.columnOr(o, QStringLiteral("ZFILESIZE"), QStringLiteral("0")),
                        db.columnOr(o, QStringLiteral("ZMARKEDFORDELETION"), QStringLiteral("0")),
                        db.columnOr(o, QStringLiteral("ZCKIDENTIFIER"))));
            while (q.step()) {
                // Objects marked for deletion are skipped altogether, so a removed alarm cannot
                // set the date of a reminder that still exists.
                if (q.int64(7) != 0)
                    continue;
                const qint64 owner = q.int64(1);
                if (!q.isNull(2)) {
                    // Rows come in Z_PK order rather than by date, so the earliest alarm is found
                    // by comparing.
                    const QDateTime date = ParseUtil::dateFrom2001(q.real(2));
                    if (!alarms.contains(owner) || date < alarms.value(owner))
                        alarms.insert(owner, date);
                } else if (!q.isNull(3) || (!q.isNull(4) && q.isNull(5))) {
                    const QString address = q.text(3);
                    const QString title = q.text(4);
                    // A later row replaces an earlier one, so with several places the one with the
                    // highest Z_PK remains.
                    places.insert(owner,
                        title.isEmpty()
                            ? address
                            : (address.isEmpty() ? title : title + QStringLiteral(", ") + address));
                } else if (!q.isNull(5)) {
                    // Files are kept as Files/<identifier>/<name> beside the store.
                    const QString name = q.text(5);
                    // Cuts the store's own name off but keeps the slash:
                    // "Library/Reminders/Container_v1/Stores/Data-1.sqlite" gives
                    // "Library/Reminders/Container_v1/Stores/".
                    const QString folder
                        = entry->relativePath.left(entry->relativePath.lastIndexOf(QLatin1Char('/')) + 1);
                    // The folder named by the identifier is tried first, then Files itself. The
                    // database gives no device path here, so the file name stands in for it.
                    auto file = attachmentFile(context, name, name,
                        {folder + QStringLiteral("Files/") + q.text(8) + QLatin1Char('/') + name,
                            folder + QStringLiteral("Files/") + name},
                        q.int64(6), q.int64(0), 0);
                    if (file->localPath().isEmpty() && !missingFile) {
                        context.error(IOSDataTypeReminderAttachment, IOSDataParserErrorFileMissing);
                        missingFile = true;
                    }
                    attached[owner].append(file);
                }
            }
            corrupt |= q.failed();
        }
        // Read by position below: 0 key, 1 title, 2 notes, 3 completed, 4 flagged, 5 priority, 6
        // list, 7 due date, 8 deletion mark, 9 url.
        SqliteQuery q(db,
            QStringLiteral(
                "SELECT Z_PK, %1, %2, %3, %4, %5, %6, %7, %8, %9 FROM ZREMCDREMINDER ORDER BY Z_PK")
                .arg(db.columnOr(r, QStringLiteral("ZTITLE")), db.columnOr(r, QStringLiteral("ZNOTES")),
                    db.columnOr(r, QStringLiteral("ZCOMPLETED"), QStringLiteral("0")),
                    db.columnOr(r, QStringLiteral("ZFLAGGED"), QStringLiteral("0")),
                    db.columnOr(r, QStringLiteral("ZPRIORITY"), QStringLiteral("0")),
                    db.columnOr(r, QStringLiteral("ZLIST")), db.columnOr(r, QStringLiteral("ZDUEDATE")),
                    db.columnOr(r, QStringLiteral("ZMARKEDFORDELETION"), QStringLiteral("0")),
                    db.columnOr(r, QStringLiteral("ZICSURL"))));
        while (q.step()) {
            // Leaves the whole function, not just this store; Readers::reminders then drops what
            // was gathered.
            if (context.stopped())
                return;
            // An unknown list gives an empty name and a mark of 0. A reminder whose list row is
            // missing is thus not taken as deleted, unlike an event whose calendar is missing.
            const auto list = lists.value(q.int64(6));
            // Marked for deletion: removed on the phone, not yet purged from the store.
            const qint64 deleted = q.int64(8) != 0 || list.second != 0 ? 1 : 0;
            if (!context.keep(deleted))
                continue;
            auto reminder = std::make_shared<IOSReminderItem>();
            reminder->setIsDeleted(deleted);
            reminder->setTitle(q.text(1));
            reminder->setNote(q.text(2));
            reminder->setCompleted(q.int64(3) != 0);
            reminder->setHasFlag(q.int64(4) != 0);
            reminder->setPriority(priorityLevel(q.int64(5)));
            reminder->setList(list.first);
            reminder->setUrl(q.text(9));
            QDateTime date = alarms.value(q.int64(0));
            if (!date.isValid() && !q.isNull(7))
                date = ParseUtil::dateFrom2001(q.real(7));
            reminder->setRemindDate(date);
            reminder->setStrRemindDate(ParseUtil::displayDate(date));
            const QString place = places.value(q.int64(0));
            reminder->setLocation(place);
            reminder->setLocationTitle(place);
            IOSItemList own;
            // The files go both to the reminder and to the overall list as the same objects, and
            // take over the reminder's deleted state.
            for (const auto &file : attached.value(q.int64(0))) {
                file->setIsDeleted(deleted);
                own.append(file);
                files.append(file);
            }
            reminder->setAttachments(own);
            reminders.append(reminder);
        }
        corrupt |= !q.isValid() || q.failed();
        // Reported per store and without leaving the loop, so a damaged store does not keep the
        // others from being read.
        if (corrupt)
            context.error(IOSDataTypeReminder, IOSDataParserErrorDatabaseCorrupt);
    }
}

} // namespace

void Readers::calendar(const ParseContext &context)
{
    IOSItemList events, files;
    // Delivers both lists, even empty ones, and is called on the failure paths too. Only a stop
    // returns without it.
    auto finish = [&] {
        context.items(IOSDataTypeCalendar, events);
        context.items(IOSDataTypeCalendarAttachment, files);
    };
    SqliteDatabase db;
    // Events whose rows are left in the database's free space.
    DeletedRows recovered;
    // recovered is filled while opening and must exist before the call; the row loop asks it which
    // CalendarItem rows were recovered.
    if (!openBackupDatabase(context, db, kHome, kCalendarDb, IOSDataTypeCalendar, &recovered,
            {{QStringLiteral("CalendarItem")}, {}})) {
        finish();
        return;
    }
    if (!db.hasTable(QStringLiteral("CalendarItem"))) {
        context.error(IOSDataTypeCalendar, IOSDataParserErrorUnknownSchema);
        finish();
        return;
    }
    // The store refers to db, so it is declared after it and goes away first.
    CalendarStore store(context, db);
    store.load(IOSDataTypeCalendarAttachment);
    SqliteQuery q(db,
        QStringLiteral("SELECT %1 FROM CalendarItem WHERE %2 ORDER BY ROWID")
            .arg(itemColumns(db), entityFilter(db, kEventEntity)));
    qint64 row = 0;
    while (q.step()) {
        // Stopping is asked on every 256th row (256, 512 and so on), counted before filtering, so
        // skipped rows do not delay it.
        if ((++row & 255) == 0 && context.stopped())
            return;
        // A recovered row counts as deleted even when its calendar still exists; other rows depend
        // on their calendar alone.
        const qint64 deleted = recovered.contains(QStringLiteral("CalendarItem"), q.int64(0))
            ? 1
            : store.deletedState(q.int64(5));
        if (!context.keep(deleted))
            continue;
        auto event = std::make_shared<IOSCalendarItem>();
        event->setIsDeleted(deleted);
        event->setTitle(q.text(1));
        const bool allDay = q.int64(4) != 0;
        // All-day events are stored at midnight UTC of their day.
        QDateTime start = ParseUtil::dateFrom2001(q.real(2));
        // An event without an end date ends when it starts.
        QDateTime end = q.isNull(3) ? start : ParseUtil::dateFrom2001(q.real(3));
        event->setIsAllDay(allDay);
        event->setStartDate(start);
        event->setEndDate(end);
        // The day has to be formatted in UTC: midnight UTC of 5 March is still 4 March in local
        // time west of Greenwich, and the text would show the wrong day.
        event->setStrStartDate(
            allDay ? start.toUTC().toString(QStringLiteral("yyyy-MM-dd")) : ParseUtil::displayDate(start));
        event->setStrEndDate(
            allDay ? end.toUTC().toString(QStringLiteral("yyyy-MM-dd")) : ParseUtil::displayDate(end));
        event->setCalendar(store.calendars.value(q.int64(5)));
        event->setLocation(store.locations.value(q.int64(6)));
        event->setNote(q.text(7));
        event->setUrl(q.text(8));
        event->setParticipants(store.participants.value(q.int64(0)));
        event->setAttachments(store.itemAttachments(q.int64(0), deleted, files));
        events.append(event);
    }
    // Damage in the side tables is reported together with damage in the events, as one error. The
    // events read so far are delivered regardless.
    if (!q.isValid() || q.failed() || store.corrupt)
        context.error(IOSDataTypeCalendar, IOSDataParserErrorDatabaseCorrupt);
    finish();
}

// Picks one source, not both: if the newer folder holds any file, CalendarItem is not read for
// reminders. The missing-database error is raised only when the backup lists neither.
void Readers::reminders(const ParseContext &context)
{
    IOSItemList reminders, files;
    const bool oldStore = context.backup->find(kHome, kCalendarDb) != nullptr;
    const bool newStore
        = !context.backup->filesUnder(kHome, QStringLiteral("Library/Reminders/Container_v1/Stores/"))
               .isEmpty();
    if (newStore) {
        readReminderStores(context, reminders, files);
    } else if (oldStore) {
        SqliteDatabase db;
        if (openBackupDatabase(context, db, kHome, kCalendarDb, IOSDataTypeReminder)
            && db.hasTable(QStringLiteral("CalendarItem"))) {
            // Loaded again here under the reminder attachment type, independently of
            // Readers::calendar, so the two readers share no state and need no particular order.
            CalendarStore store(context, db);
            store.load(IOSDataTypeReminderAttachment);
            readOldReminders(context, db, store, reminders, files);
            if (store.corrupt)
                context.error(IOSDataTypeReminder, IOSDataParserErrorDatabaseCorrupt);
        }
    } else {
        context.error(IOSDataTypeReminder, IOSDataParserErrorDatabaseMissing);
    }
    // Both readers above return early when stopped and leave partial lists; this check keeps those
    // from being delivered as complete.
    if (context.stopped())
        return;
    context.items(IOSDataTypeReminder, reminders);
    context.items(IOSDataTypeReminderAttachment, files);
}
