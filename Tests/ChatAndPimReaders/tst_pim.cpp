/*
 * Runs the calendar, reminder, Safari, app file and book readers over small iOS backups made for
 * the purpose and compares what they report with known rows. Each test fills a BackupFixture in
 * its own temporary folder, calls write(), and then lets a ParserHarness run on that folder and
 * collect items, errors, reports and finish results by data type. Everything must be added before
 * write(), and the harness must run after it. Dates are hour offsets from one shared instant, so a
 * stored value and the expected one come from the same base. Several tests also hash the folder
 * before and after the run, to prove that reading leaves a backup unchanged.
 */
#include "BackupFixture.h"
#include "ParserHarness.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBookItem.h"
#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSDataParserLoss.h"
#include "Sifterkit/IOSReminderItem.h"
#include "Sifterkit/IOSSafariHistoryItem.h"
#include "Sifterkit/IOSSafariItem.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kCalendarDb = QStringLiteral("Library/Calendar/Calendar.sqlitedb");
const QString kStores = QStringLiteral("Library/Reminders/Container_v1/Stores/");
// All expected dates hang on this instant, 10:00 UTC on 4 May 2023. It is in UTC so that the
// results do not depend on the time zone of the machine.
const QDateTime kDate = QDateTime(QDate(2023, 5, 4), QTime(10, 0), Qt::UTC);

// Turns an hour offset from kDate into the number that the date columns take in these tables.
// Offsets may be negative: at(-48) is 10:00 on 2 May. The matching expectation is
// kDate.addSecs(hours * 3600).
double at(int hours)
{
    return BackupFixture::seconds2001(kDate.addSecs(hours * 3600));
}

QStringList calendarSchemas()
{
    return {QStringLiteral("Calendar.sqlitedb"), QStringLiteral("Calendar-more-ios14.sqlitedb")};
}

// Returns the first item of the type whose title matches exactly, or null when there is none.
// Titles within one data type of a test therefore have to differ, or the later item is never
// looked at.
template <typename T>
std::shared_ptr<T> titled(const ParserHarness &h, IOSDataType type, const QString &title)
{
    for (const auto &item : h.typed<T>(type)) {
        if (item->title() == title)
            return item;
    }
    return nullptr;
}

// Calendar.sqlitedb as iOS 12 keeps it: events and reminders in one table.
void buildCalendar(BackupFixture &fixture)
{
    auto &db = fixture.database(kHome, kCalendarDb, calendarSchemas(), true);
    // Only calendars 1 and 2 are inserted. The event that points to calendar 9 below relies on
    // that gap to count as deleted.
    db.exec(QStringLiteral("INSERT INTO Calendar (ROWID, title) VALUES (1, 'Work'), (2, 'Errands')"));
    db.exec(QStringLiteral("INSERT INTO Location (ROWID, title, address) VALUES (1, 'Room 4', '1 Main St')"));
    db.exec(QStringLiteral("INSERT INTO Identity (ROWID, display_name) VALUES (1, 'Bo Lee')"));
    // One statement serves both kinds of row. The last placeholder, entity_type, separates them:
    // rows with 2 are expected back as calendar items, and rows with 3 as reminders.
    const QString item = QStringLiteral(
        "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, all_day, calendar_id, location_id, "
        "description, url, due_date, completion_date, priority, entity_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
        "?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    // The fully filled event, running from 10:00 to 11:00 on 4 May. Its calendar and location ids,
    // both 1, let the test check the joins to the other tables.
    db.exec(item,
        {1, QStringLiteral("Planning"), at(0), at(1), 0, 1, 1, QStringLiteral("bring notes"),
            QStringLiteral("https://example.com/p"), QVariant(), QVariant(), 0, 2});
    // The offsets put an all-day event on day borders: 10:00 plus 14 hours is midnight on 5 May,
    // and plus 38 hours is midnight on 6 May. The expected start text is therefore 2023-05-05.
    db.exec(item,
        {2, QStringLiteral("Holiday"), at(14), at(38), 1, 1, QVariant(), QVariant(), QVariant(), QVariant(),
            QVariant(), 0, 2});
    // Its calendar was deleted.
    db.exec(item,
        {3, QStringLiteral("Old meeting"), at(-48), at(-47), 0, 9, QVariant(), QVariant(), QVariant(),
            QVariant(), QVariant(), 0, 2});
    // Open reminder: it has a due date at 15:00 but no completion date, which is what makes it
    // incomplete. The two alarms added below take precedence over that due date.
    db.exec(item,
        {4, QStringLiteral("Buy milk"), QVariant(), QVariant(), 0, 2, QVariant(), QVariant(), QVariant(),
            at(5), QVariant(), 1, 3});
    // A completion date marks this one as done. It gets no alarm, so its remind date has to fall
    // back to the due date, six hours after kDate.
    db.exec(item,
        {5, QStringLiteral("Post letter"), QVariant(), QVariant(), 0, 2, QVariant(), QVariant(), QVariant(),
            at(6), at(7), 5, 3});
    // The later alarm is inserted first on purpose of the check: taking the first row would give
    // 14:00, while the test expects the earliest, 13:00.
    db.exec(QStringLiteral("INSERT INTO Alarm (trigger_date, calendaritem_owner_id) VALUES (?1, 4), (?2, 4)"),
        {at(4), at(3)});
    // Two forms of participant: one has a linked identity and a mailto: prefix that must be
    // stripped, the other has no identity and shows just its address.
    db.exec(QStringLiteral("INSERT INTO Participant (owner_id, identity_id, email) VALUES (1, 1, "
                           "'mailto:bo@example.com'), (1, NULL, 'cy@example.com')"));
    // The stored size of agenda.pdf is 0, although its content is 13 bytes long, so the size check
    // below can only pass when the size comes from the file itself.
    db.exec(QStringLiteral("INSERT INTO AttachmentFile (ROWID, filename, local_path, file_size) VALUES (1, "
                           "'agenda.pdf', 'Attachments/ABC/agenda.pdf', 0), "
                           "(2, 'gone.png', 'Attachments/DEF/gone.png', 10)"));
    // File 2 goes to event 3, whose calendar is absent, and no content is added for it. This one
    // row thus yields both the missing-file error and the attachment that counts as deleted.
    db.exec(QStringLiteral("INSERT INTO Attachment (file_id, owner_id) VALUES (1, 1), (2, 3)"));
    fixture.addFile(
        kHome, QStringLiteral("Library/Calendar/Attachments/ABC/agenda.pdf"), QByteArray("%PDF-1.4 tiny"));
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and treats a slot ending in
// _data as the row table of the test with the same name. Renaming one of a pair without the other
// separates them.
class TestPim : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void calendarAndOldReminders();
    void reminderStores_data();
    void reminderStores();
    void safari();
    void damagedDatabases_data();
    void damagedDatabases();
    void appFilesAndBooks();
    void booksDatabase_data();
    void booksDatabase();
};

// Reads an iOS 12 backup, where one database holds events and reminders, and asks for both with
// their attachments. The hash is taken after write() and before the run, so any difference can
// only come from the parser.
void TestPim::calendarAndOldReminders()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("12.4"));
    buildCalendar(fixture);
    fixture.write();
    const auto before = BackupFixture::hashTree(fixture.folder());
    ParserHarness h(IOSDataTypeCalendar | IOSDataTypeCalendarAttachment | IOSDataTypeReminder
        | IOSDataTypeReminderAttachment);
    h.run(fixture.folder());
    // A missing attachment file is recorded as an error, yet the run still ends as Done. Compare
    // damagedDatabases, where an unreadable database changes the result to DoneWithErrors.
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDone});
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
    // The deleted event's picture is not in the backup.
    QVERIFY(h.hasError(IOSDataTypeCalendarAttachment, IOSDataParserErrorFileMissing));

    QVERIFY2(
        h.items.value(IOSDataTypeCalendar).size() == 3, qPrintable(QString::number(h.errors.value(0), 16)));
    auto planning = titled<IOSCalendarItem>(h, IOSDataTypeCalendar, QStringLiteral("Planning"));
    QVERIFY(planning);
    QCOMPARE(planning->calendar(), QStringLiteral("Work"));
    // Location title and address are joined with a comma; the reminder store test expects the same
    // form.
    QCOMPARE(planning->location(), QStringLiteral("Room 4, 1 Main St"));
    QCOMPARE(planning->note(), QStringLiteral("bring notes"));
    QCOMPARE(planning->url(), QStringLiteral("https://example.com/p"));
    QCOMPARE(planning->startDate(), kDate);
    QCOMPARE(planning->endDate(), kDate.addSecs(3600));
    QCOMPARE(planning->participants(),
        (QStringList {QStringLiteral("Bo Lee <bo@example.com>"), QStringLiteral("cy@example.com")}));
    QCOMPARE(planning->attachments().size(), 1);
    auto agenda = item_cast<IOSAttachmentItem>(planning->attachments().constFirst());
    QCOMPARE(agenda->name(), QStringLiteral("agenda.pdf"));
    QVERIFY(!agenda->localPath().isEmpty());
    QCOMPARE(agenda->size(), 13);
    QCOMPARE(planning->isDeleted(), 0);

    auto holiday = titled<IOSCalendarItem>(h, IOSDataTypeCalendar, QStringLiteral("Holiday"));
    QVERIFY(holiday->isAllDay());
    QCOMPARE(holiday->strStartDate(), QStringLiteral("2023-05-05"));
    // The event's own row carries no deletion mark. It counts as deleted because calendar 9 does
    // not exist.
    QCOMPARE(titled<IOSCalendarItem>(h, IOSDataTypeCalendar, QStringLiteral("Old meeting"))->isDeleted(), 1);
    const auto files = h.typed<IOSAttachmentItem>(IOSDataTypeCalendarAttachment);
    // Both attachments are listed, also the one without a file. The second takes its deleted state
    // along with Old meeting, the event that owns it.
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.at(1)->isDeleted(), 1);

    // The older store keeps reminders beside the events.
    QCOMPARE(h.items.value(IOSDataTypeReminder).size(), 2);
    auto milk = titled<IOSReminderItem>(h, IOSDataTypeReminder, QStringLiteral("Buy milk"));
    QVERIFY(milk);
    QCOMPARE(milk->list(), QStringLiteral("Errands"));
    // Stored priorities are mapped to a small scale: 1 stays 1 here, 5 becomes 2 for Post letter,
    // and 9 becomes 3 in the reminder store test.
    QCOMPARE(milk->priority(), 1);
    QVERIFY(!milk->completed());
    QCOMPARE(milk->remindDate(), kDate.addSecs(3 * 3600)); // the earliest alarm
    auto letter = titled<IOSReminderItem>(h, IOSDataTypeReminder, QStringLiteral("Post letter"));
    QVERIFY(letter->completed());
    QCOMPARE(letter->priority(), 2);
    QCOMPARE(letter->remindDate(), kDate.addSecs(6 * 3600)); // no alarm: the due date
    // This database holds no reminder attachments, but the requested type must still be reported
    // once, so that a caller waiting for it gets an answer.
    QCOMPARE(h.reports.value(IOSDataTypeReminderAttachment), 1);
}

// Gives the same backup two expectations. With deleted items wanted, all four titles appear in the
// order of their keys; without them, the reminder that is marked itself and the one in a marked
// list both drop out.
void TestPim::reminderStores_data()
{
    QTest::addColumn<bool>("parseDeleted");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("with deleted") << true
                                  << QStringList {QStringLiteral("Call Ann"), QStringLiteral("Pay rent"),
                                         QStringLiteral("Old task"), QStringLiteral("In gone list")};
    QTest::newRow("without deleted") << false
                                     << QStringList {QStringLiteral("Call Ann"), QStringLiteral("Pay rent")};
}

// Reads the separate reminder store of an iOS 15 backup, once for each row of the table. The rows
// cover deletion by own mark and by list, the choice of remind date, an attachment on disk, and a
// row written after beginWalOnly().
void TestPim::reminderStores()
{
    QFETCH(bool, parseDeleted);
    QFETCH(QStringList, titles);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("15.0"));
    // An events-only calendar database beside the new store: reminders come from the store.
    auto &calendar = fixture.database(kHome, kCalendarDb, calendarSchemas());
    // This row has entity type 3, which makes a reminder in the older layout. If the reader still
    // took reminders from the calendar database, "stale copy" would turn up among the titles and
    // fail the comparison.
    calendar.exec(QStringLiteral(
        "INSERT INTO CalendarItem (summary, entity_type, calendar_id) VALUES ('stale copy', 3, 1)"));
    auto &db = fixture.database(kHome, kStores + QStringLiteral("Data-0A1B.sqlite"),
        {QStringLiteral("Reminders-ios15.sqlite")}, true);
    // List 2 is marked for deletion. Reminder 4 belongs to it and carries no mark of its own, so
    // its deleted state can only come from the list.
    db.exec(QStringLiteral("INSERT INTO ZREMCDBASELIST (Z_PK, ZNAME, ZMARKEDFORDELETION) VALUES (1, 'Home', "
                           "0), (2, 'Gone list', 1)"));
    const QString insert = QStringLiteral(
        "INSERT INTO ZREMCDREMINDER (Z_PK, ZTITLE, ZNOTES, ZCOMPLETED, ZFLAGGED, ZPRIORITY, ZLIST, ZDUEDATE, "
        "ZMARKEDFORDELETION) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // Has both a due date at two hours and, through the next table, an alarm at one hour. The
    // alarm must win, so the expected remind date is 11:00.
    db.exec(insert, {1, QStringLiteral("Call Ann"), QStringLiteral("about Sunday"), 0, 1, 9, 1, at(2), 0});
    db.exec(insert, {2, QStringLiteral("Pay rent"), QVariant(), 1, 0, 0, 1, QVariant(), 0});
    db.exec(insert, {3, QStringLiteral("Old task"), QVariant(), 0, 0, 0, 1, QVariant(), 1});
    // Alarms, places and attachments share this table. The rows differ only in which columns are
    // filled: a date here, a title with address and coordinates next, then a file name.
    db.exec(QStringLiteral("INSERT INTO ZREMCDOBJECT (ZREMINDER, ZABSOLUTEDATE) VALUES (1, ?1)"), {at(1)});
    db.exec(QStringLiteral("INSERT INTO ZREMCDOBJECT (ZREMINDER, ZTITLE, ZADDRESS, ZLATITUDE, ZLONGITUDE) "
                           "VALUES (1, 'Home', '2 Elm Rd', 1.0, 2.0)"));
    // The identifier X1 is also the folder name under Files in which lease.jpg is added below. The
    // two must agree for the attachment to get a local path.
    db.exec(QStringLiteral(
        "INSERT INTO ZREMCDOBJECT (ZREMINDER, ZFILENAME, ZCKIDENTIFIER) VALUES (2, 'lease.jpg', 'X1')"));
    // From here on new rows stay in the write-ahead log, so reminder 4 is found only if the log is
    // read together with the main database file.
    db.beginWalOnly();
    db.exec(insert, {4, QStringLiteral("In gone list"), QVariant(), 0, 0, 1, 2, QVariant(), 0});
    fixture.addFile(kHome, kStores + QStringLiteral("Files/X1/lease.jpg"),
        QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
    fixture.write();

    ParserHarness h(IOSDataTypeReminder | IOSDataTypeReminderAttachment, parseDeleted);
    h.run(fixture.folder());
    QVERIFY2(h.errors.isEmpty(), qPrintable(QString::number(h.errors.value(0), 16)));
    QStringList got;
    for (const auto &r : h.typed<IOSReminderItem>(IOSDataTypeReminder)) {
        got << r->title();
        // Both sides are truth values, so this checks the two directions at once: the two deleted
        // titles must be marked, and the others must not be. Without deleted items the right side
        // is false for each remaining title.
        QCOMPARE(r->isDeleted() != 0,
            r->title() == QLatin1String("Old task") || r->title() == QLatin1String("In gone list"));
    }
    QCOMPARE(got, titles);
    auto ann = titled<IOSReminderItem>(h, IOSDataTypeReminder, QStringLiteral("Call Ann"));
    QCOMPARE(ann->list(), QStringLiteral("Home"));
    QVERIFY(ann->hasFlag());
    QCOMPARE(ann->priority(), 3);
    QCOMPARE(ann->note(), QStringLiteral("about Sunday"));
    QCOMPARE(ann->remindDate(), kDate.addSecs(3600));
    QCOMPARE(ann->location(), QStringLiteral("Home, 2 Elm Rd"));
    auto rent = titled<IOSReminderItem>(h, IOSDataTypeReminder, QStringLiteral("Pay rent"));
    QVERIFY(rent->completed());
    // Pay rent has neither alarm nor due date, so the date has to stay invalid instead of becoming
    // some default day.
    QVERIFY(!rent->remindDate().isValid());
    QCOMPARE(rent->attachments().size(), 1);
    const auto files = h.typed<IOSAttachmentItem>(IOSDataTypeReminderAttachment);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.constFirst()->name(), QStringLiteral("lease.jpg"));
    QCOMPARE(files.constFirst()->type(), 1);
    QVERIFY(!files.constFirst()->localPath().isEmpty());
}

// Reads bookmarks and history together. Bookmarks take their location from the parent folder, and
// history folds the visits of one address into a single item that follows the latest visit.
void TestPim::safari()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("14.8"));
    auto &bookmarks = fixture.database(
        kHome, QStringLiteral("Library/Safari/Bookmarks.db"), {QStringLiteral("Safari-Bookmarks-ios14.db")});
    const QString insert = QStringLiteral("INSERT INTO bookmarks (id, parent, type, title, url, order_index, "
                                          "deleted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // Type 1 rows are folders and type 0 rows are bookmarks. The parent ids form the tree: News
    // (3) lies in BookmarksBar (1), which lies in Root (0). The folders themselves must not come
    // out as items.
    bookmarks.exec(insert, {0, QVariant(), 1, QStringLiteral("Root"), QVariant(), 0, 0});
    bookmarks.exec(insert, {1, 0, 1, QStringLiteral("BookmarksBar"), QVariant(), 0, 0});
    bookmarks.exec(insert, {2, 0, 1, QStringLiteral("com.apple.ReadingList"), QVariant(), 1, 0});
    bookmarks.exec(
        insert, {3, 1, 0, QStringLiteral("News"), QStringLiteral("https://news.example.com/"), 0, 0});
    bookmarks.exec(
        insert, {4, 2, 0, QStringLiteral("Long read"), QStringLiteral("https://example.com/long"), 0, 0});
    // Marked as deleted but still in the table, so it is expected in the result with its folder
    // name and a deleted state of 1.
    bookmarks.exec(
        insert, {5, 1, 0, QStringLiteral("Removed"), QStringLiteral("https://example.com/removed"), 1, 1});
    auto &history = fixture.database(kHome, QStringLiteral("Library/Safari/History.db"),
        {QStringLiteral("Safari-History-ios14.db")}, true);
    const QString page = QStringLiteral("INSERT INTO history_items (id, url, visit_count, "
                                        "daily_visit_counts, should_recompute_derived_visit_counts, "
                                        "visit_count_score) VALUES (?1, ?2, ?3, x'', 0, 0)");
    history.exec(page, {1, QStringLiteral("https://example.com/"), 2});
    history.exec(page, {2, QStringLiteral("https://example.org/"), 1});
    const QString visit
        = QStringLiteral("INSERT INTO history_visits (history_item, visit_time, title) VALUES (?1, ?2, ?3)");
    // Two visits to page 1, five hours apart and with different titles. The single history item
    // must take title and date from the later one, "Example" at 15:00.
    history.exec(visit, {1, at(0), QStringLiteral("Old title")});
    history.exec(visit, {1, at(5), QStringLiteral("Example")});
    history.beginWalOnly();
    // The only visit to page 2 is written after beginWalOnly(), so finding that page with a visit
    // also shows that the log is read.
    history.exec(visit, {2, at(3), QVariant()});
    fixture.write();

    ParserHarness h(IOSDataTypeSafariBookmark | IOSDataTypeSafariHistory);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    QStringList marks;
    // The folder name, address and deleted state are folded into one text per bookmark, so one
    // list comparison covers order, count and content.
    for (const auto &b : h.typed<IOSSafariItem>(IOSDataTypeSafariBookmark))
        marks << QStringLiteral("%1|%2|%3|%4").arg(b->title(), b->location(), b->url()).arg(b->isDeleted());
    QCOMPARE(marks,
        (QStringList {QStringLiteral("News|BookmarksBar|https://news.example.com/|0"),
            QStringLiteral("Long read|com.apple.ReadingList|https://example.com/long|0"),
            QStringLiteral("Removed|BookmarksBar|https://example.com/removed|1")}));
    const auto pages = h.typed<IOSSafariHistoryItem>(IOSDataTypeSafariHistory);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0)->title(), QStringLiteral("Example"));
    QCOMPARE(pages.at(0)->visitCount(), 2);
    QCOMPARE(pages.at(0)->date(), kDate.addSecs(5 * 3600));
    // A visit without a title shows its address.
    QCOMPARE(pages.at(1)->title(), QStringLiteral("https://example.org/"));
}

// One row for each database that a data type depends on. The casts to quint64 are needed because
// Qt Test checks that a value has exactly the type of its column.
void TestPim::damagedDatabases_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<quint64>("type");
    QTest::addColumn<quint64>("reportedType");
    QTest::newRow("calendar") << kCalendarDb << quint64(IOSDataTypeCalendar) << quint64(IOSDataTypeCalendar);
    // The addition binds tighter than the stream operator, so the joined path is passed as one
    // value.
    QTest::newRow("reminder store") << kStores + QStringLiteral("Data-1.sqlite")
                                    << quint64(IOSDataTypeReminder) << quint64(IOSDataTypeReminder);
    QTest::newRow("bookmarks") << QStringLiteral("Library/Safari/Bookmarks.db")
                               << quint64(IOSDataTypeSafariBookmark) << quint64(IOSDataTypeSafariBookmark);
    QTest::newRow("history") << QStringLiteral("Library/Safari/History.db")
                             << quint64(IOSDataTypeSafariHistory) << quint64(IOSDataTypeSafariHistory);
}

// Puts bytes that are no database at the expected path and checks that the reader fails in an
// orderly way: a corrupt-database error, one report for the type, no items, and an unchanged
// backup.
void TestPim::damagedDatabases()
{
    QFETCH(QString, path);
    QFETCH(quint64, type);
    QFETCH(quint64, reportedType);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    // 8192 equal bytes lack the header that starts an SQLite file, so opening succeeds at most in
    // name and reading must report corruption.
    fixture.addFile(kHome, path, QByteArray(8192, '\x5a'));
    fixture.write();
    const auto before = BackupFixture::hashTree(fixture.folder());
    ParserHarness h(type);
    h.run(fixture.folder());
    QVERIFY(h.hasError(reportedType, IOSDataParserErrorDatabaseCorrupt));
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDoneWithErrors});
    QCOMPARE(h.reports.value(type), 1);
    QVERIFY(h.items.value(type).isEmpty());
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
}

// Sorts loose files of app containers into photos, videos, audio and documents by their extension,
// and finds books in the Books folder. No database is involved; file paths, sizes and dates come
// from the backup itself.
void TestPim::appFilesAndBooks()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    const QString app = QStringLiteral("AppDomain-com.example.notes");
    fixture.addFile(app, QStringLiteral("Documents/Trip/beach.JPG"), QByteArray(100, 'p'), kDate);
    fixture.addFile(app, QStringLiteral("Documents/clip.mov"), QByteArray(200, 'v'));
    fixture.addFile(app, QStringLiteral("Documents/memo.m4a"), QByteArray(300, 'a'));
    fixture.addFile(app, QStringLiteral("Documents/report.pdf"), QByteArray(400, 'd'));
    // Neither this file nor the icon in Library/Preferences appears in an expected list below, so
    // both must be passed over.
    fixture.addFile(app, QStringLiteral("Documents/store.sqlite"), QByteArray(10, 's'));
    fixture.addFile(app, QStringLiteral("Library/Preferences/icon.png"), QByteArray(10, 'i'));
    fixture.addFile(QStringLiteral("AppDomainGroup-group.com.example.shared"),
        QStringLiteral("Shared/cover.png"), QByteArray(50, 'c'));
    // Chat apps' files belong to their chats, not to the app files.
    fixture.addFile(QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared"),
        QStringLiteral("Message/Media/x.jpg"), QByteArray(10, 'w'));
    // Unlike the other photos, this one must produce a missing-file error and no item: the photo
    // list below holds just beach.JPG and cover.png.
    fixture.addMissingFile(app, QStringLiteral("Documents/lost.jpg"));
    fixture.addFile(QStringLiteral("BooksDomain"), QStringLiteral("Books/novel.epub"), QByteArray(500, 'b'));
    // Lies in the Books tree but is not a book, so the book count must stay at 1.
    fixture.addFile(
        QStringLiteral("BooksDomain"), QStringLiteral("Books/Purchases/Purchases.plist"), QByteArray(5, 'x'));
    fixture.write();

    ParserHarness h(IOSDataTypeAppPhoto | IOSDataTypeAppVideo | IOSDataTypeAppAudio | IOSDataTypeAppDocument
        | IOSDataTypeBook);
    h.run(fixture.folder());
    QVERIFY(h.hasError(IOSDataTypeAppPhoto, IOSDataParserErrorFileMissing));
    // Writes each item as domain, name and size. The expected domains have lost the AppDomain- or
    // AppDomainGroup- prefix, so AppDomain-com.example.notes reads com.example.notes.
    auto names = [&](IOSDataType type) {
        QStringList out;
        for (const auto &f : h.typed<IOSAppFileItem>(type))
            out << QStringLiteral("%1:%2:%3").arg(f->appDomain(), f->name()).arg(f->size());
        return out;
    };
    QCOMPARE(names(IOSDataTypeAppPhoto),
        (QStringList {QStringLiteral("com.example.notes:beach.JPG:100"),
            QStringLiteral("group.com.example.shared:cover.png:50")}));
    QCOMPARE(names(IOSDataTypeAppVideo), QStringList {QStringLiteral("com.example.notes:clip.mov:200")});
    QCOMPARE(names(IOSDataTypeAppAudio), QStringList {QStringLiteral("com.example.notes:memo.m4a:300")});
    QCOMPARE(names(IOSDataTypeAppDocument), QStringList {QStringLiteral("com.example.notes:report.pdf:400")});
    const auto photo = h.typed<IOSAppFileItem>(IOSDataTypeAppPhoto).constFirst();
    // The name keeps its capitals, beach.JPG, while the extension is given in lower case.
    QCOMPARE(photo->extension(), QStringLiteral("jpg"));
    QCOMPARE(photo->date(), kDate);
    QVERIFY(QFileInfo(photo->localPath()).isFile());
    const auto books = h.typed<IOSBookItem>(IOSDataTypeBook);
    QCOMPARE(books.size(), 1);
    QCOMPARE(books.constFirst()->name(), QStringLiteral("novel.epub"));
    QCOMPARE(books.constFirst()->size(), 500);
}

// The error column steers the test: 0 means that a real database is built, any other value that
// the bytes in the first column are stored instead. Emptiness of those bytes cannot decide it,
// since the first and last rows are both empty.
void TestPim::booksDatabase_data()
{
    QTest::addColumn<QByteArray>("damaged"); // content in place of the database; empty: a sound one
    QTest::addColumn<int>("error");
    QTest::newRow("database") << QByteArray() << 0;
    QTest::newRow("not a database") << QByteArray(4096, 'x') << int(IOSDataParserErrorDatabaseCorrupt);
    QTest::newRow("empty file") << QByteArray("", 0) << int(IOSDataParserErrorDatabaseEmpty);
}

// Checks that books found as files gain title and author from the catalogue, and that they are
// still listed under their file names when the catalogue cannot be read.
void TestPim::booksDatabase()
{
    QFETCH(QByteArray, damaged);
    QFETCH(int, error);
    const QString container
        = QStringLiteral("SysSharedContainerDomain-systemgroup.com.apple.media.shared.books");
    const QString dbPath = QStringLiteral("Documents/BLDatabaseManager/BLDatabaseManager.sqlite");
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    if (error == 0) {
        auto &db
            = fixture.database(container, dbPath, {QStringLiteral("BLDatabaseManager-ios15.sqlite")}, true);
        const QString insert = QStringLiteral("INSERT INTO ZBLDOWNLOADINFO (ZTITLE, ZARTISTNAME, ZASSETPATH, "
                                              "ZPLISTPATH, ZDOWNLOADID) VALUES (?1, ?2, ?3, ?4, ?5)");
        // The stored path is absolute on the device. It must be matched to the backup by its part
        // after Media/, here Books/Purchases/1234.epub, and the book is then named by its title
        // plus the file's extension.
        db.exec(insert,
            {QStringLiteral("Moby Dick"), QStringLiteral("Herman Melville"),
                QStringLiteral("/private/var/mobile/Media/Books/Purchases/1234.epub"), QVariant(),
                QStringLiteral("d1")});
        // A row of a file the backup does not hold makes no book.
        db.exec(insert,
            {QStringLiteral("Gone"), QStringLiteral("Nobody"),
                QStringLiteral("/private/var/mobile/Media/Books/gone.epub"), QVariant(),
                QStringLiteral("d2")});
        db.beginWalOnly();
        // Only in the log, named by its plist path; the file is under MediaDomain.
        db.exec(insert,
            {QStringLiteral("Field Guide: Birds"), QStringLiteral("A. Author"), QVariant(),
                QStringLiteral("/var/mobile/Media/Books/Sync/guide.pdf"), QStringLiteral("d3")});
    } else {
        fixture.addFile(container, dbPath, damaged);
    }
    // The three book files are added in all cases, so the same three books are expected with or
    // without a catalogue. The last, loose.epub, has no row and keeps its file name even when the
    // database is sound.
    fixture.addFile(
        QStringLiteral("BooksDomain"), QStringLiteral("Books/Purchases/1234.epub"), QByteArray(500, 'b'));
    fixture.addFile(
        QStringLiteral("MediaDomain"), QStringLiteral("Books/Sync/guide.pdf"), QByteArray(300, 'p'));
    fixture.addFile(QStringLiteral("BooksDomain"), QStringLiteral("Books/loose.epub"), QByteArray(100, 'l'));
    fixture.write();
    const auto before = BackupFixture::hashTree(fixture.folder());

    ParserHarness h(IOSDataTypeBook);
    h.run(fixture.folder());
    // A damaged or empty database loses the catalogue: the scan completed with errors.
    QCOMPARE(h.finished,
        QList<quint64> {error != 0 ? IOSDataParserResultDoneWithErrors : IOSDataParserResultDone});
    if (error != 0)
        QVERIFY(h.hasError(IOSDataTypeBook, IOSDataParserError(error)));
    else
        QVERIFY(h.errors.isEmpty());
    QStringList books;
    for (const auto &b : h.typed<IOSBookItem>(IOSDataTypeBook)) {
        QVERIFY(QFileInfo(b->localPath()).isFile());
        books << QStringLiteral("%1|%2|%3|%4").arg(b->devicePath(), b->name(), b->author()).arg(b->size());
    }
    // Sorting removes the order of discovery from the check, so the expected lists have to be
    // written in sorted order.
    books.sort();
    const QStringList expected = error == 0
        ? QStringList {QStringLiteral("Books/Purchases/1234.epub|Moby Dick.epub|Herman Melville|500"),
            QStringLiteral("Books/Sync/guide.pdf|Field Guide: Birds.pdf|A. Author|300"),
            QStringLiteral("Books/loose.epub|loose.epub||100")}
        : QStringList {QStringLiteral("Books/Purchases/1234.epub|1234.epub||500"),
            QStringLiteral("Books/Sync/guide.pdf|guide.pdf||300"),
            QStringLiteral("Books/loose.epub|loose.epub||100")};
    QCOMPARE(books, expected);
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
}

// Entry point for a test runner that joins several test classes. The result is that of
// QTest::qExec, zero when all tests passed.
int runPimTests(int argc, char **argv)
{
    TestPim test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pim.moc"
