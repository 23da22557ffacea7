/*
 * Feeds damaged or replaced backup files to the parser and checks that it finishes exactly once,
 * with the expected result, the fitting error and the data the damage left readable. The scanning
 * tests share one path: a backup is described through BackupFixture, put on disk by write(),
 * spoiled in place where the case asks for it, then scanned through ParserHarness, whose finished,
 * errors and items lists hold the outcome. Spoiling after write() matters, because the manifest
 * then still describes the undamaged files. The last test needs no backup and looks at the
 * parser's working folder alone.
 */
#include "BackupFixture.h"
#include "ParserHarness.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSDataParserLoss.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/SafeFile.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Domain and relative path together name a file the way the manifest does; fixture.storedPath()
// turns the pair into the place where the file lies on disk.
const QString kHome = QStringLiteral("HomeDomain");
const QString kSms = QStringLiteral("Library/SMS/sms.db");

// None is the control case. MissingDatabase, RowWithoutFile, UnknownSchema, EscapingFileId and the
// encrypted flag are built into the fixture before write(); the other kinds alter files already
// written. A new value therefore needs a branch in the right half of damagedBackup() as well as a
// data row.
enum class Damage {
    None,
    MissingDatabase,
    RowWithoutFile,
    TruncatedDatabase,
    WalCutShort,
    GarbageDatabase,
    EmptyDatabase,
    UnknownSchema,
    EscapingFileId,
    MalformedInfoPlist,
    GarbageManifest,
    EncryptedUnreadable,
    ManifestCutShort,
    ManifestEmptied,
    WalDeleted,
};

// Replaces the whole content. Truncate drops the old bytes first, so an empty array leaves a file
// of length zero.
void overwrite(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// What a hostile backup puts where a file should be.
enum class Hostile { Fifo, LinkToDevZero, LinkOutside, VeryLarge };
// Which file of the backup it replaces.
enum class Target { ManifestDb, InfoPlist, Database, Attachment };

// The same path follows "~/" in the attachment row that hostileFile() inserts, which ties the
// database record to this stored file.
const QString kAttachment = QStringLiteral("Library/SMS/Attachments/ab/12/G/IMG_1.jpeg");

// Replaces the file at path by the hostile thing; the original content is
// kept beside the backup (for links out of it).
bool plant(const QString &path, Hostile hostile, const QString &outsideFolder)
{
    const QByteArray native = QFile::encodeName(path);
    const QString outside = outsideFolder + QStringLiteral("/private-") + QFileInfo(path).fileName();
    // QFile::copy() does not overwrite, so a leftover of the same name has to go before the copy.
    QFile::remove(outside);
    if (!QFile::copy(path, outside))
        return false;
    // The name must be free: mkfifo() and QFile::link() both fail when something already exists
    // there.
    QFile::remove(path);
    switch (hostile) {
    case Hostile::Fifo:
        // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
        // here, so a reader that opens it without looking at its type would hang.
        return ::mkfifo(native.constData(), 0644) == 0;
    case Hostile::LinkToDevZero:
        // Reading /dev/zero never reaches an end of file, so a read-until-end loop would not stop.
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Hostile::LinkOutside:
        // The link leads to a faithful copy of the original, so following it would give perfectly
        // valid data; the scan has to notice the link, not bad content.
        return QFile::link(outside, path);
    case Hostile::VeryLarge: {
        // Sparse: larger than the disk's free space and than any whole read.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Measured in the folder of the replaced file, so that the figure is for the same volume.
        // With 10 GiB free the file becomes 11 GiB long; a negative answer counts as 0 and gives 1
        // GiB.
        const qint64 room = DiskSpace::freeBytes(QFileInfo(path).absolutePath());
        return file.resize(qMax<qint64>(room, 0) + (qint64(1) << 30));
    }
    }
    // Each enumerator returns inside the switch, so this is reached just for a value outside the
    // enum.
    return false;
}

} // namespace

// QFETCH and addColumn() need these enums as Qt metatypes, and the macro has to stand outside any
// namespace, hence after the anonymous one closes.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Hostile)
Q_DECLARE_METATYPE(Target)

class TestBadInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest runs the private slots in the order declared, and calls a slot once for each row of
    // the function with the same name plus _data.
    void damagedBackup_data();
    void damagedBackup();
    void hostileFile_data();
    void hostileFile();
    void partlyZeroed_data();
    void partlyZeroed();
    void workFolderIsPrivate();
};

// Values are streamed in the order the columns are added, while the test fetches them by name.
// makeError() takes the data type the error belongs to, with 0 for errors of the backup as a
// whole.
void TestBadInput::damagedBackup_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<quint64>("error"); // expected error report, 0 none
    QTest::addColumn<bool>("contactsRead"); // the rest of the scan goes on
    QTest::addColumn<quint64>("result");

    const quint64 sms = quint64(IOSDataTypeSMS);
    // With nothing damaged no error at all may appear, which shows that the errors in the other
    // rows come from the damage and not from the fixture.
    QTest::newRow("intact") << Damage::None << quint64(0) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("database not in the backup")
        << Damage::MissingDatabase << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseMissing) << true
        << quint64(IOSDataParserResultDone);
    // Listed in the manifest, its file gone: the messages are lost, which is damage.
    QTest::newRow("manifest row without its file")
        << Damage::RowWithoutFile << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseLost) << true
        << quint64(IOSDataParserResultDoneWithErrors);
    // SQLite opens a file of length zero as a valid database without tables, so this state needs
    // an error of its own.
    QTest::newRow("empty database file")
        << Damage::EmptyDatabase << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseEmpty) << true
        << quint64(IOSDataParserResultDoneWithErrors);
    QTest::newRow("truncated database")
        << Damage::TruncatedDatabase << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseCorrupt)
        << true << quint64(IOSDataParserResultDoneWithErrors);
    // The log lost its second half: SQLite replays what is left without a
    // word, so only the manifest's record tells that rows are gone.
    QTest::newRow("write-ahead log cut short")
        << Damage::WalCutShort << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseTruncated) << true
        << quint64(IOSDataParserResultDoneWithErrors);
    QTest::newRow("not a database") << Damage::GarbageDatabase
                                    << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseCorrupt)
                                    << true << quint64(IOSDataParserResultDoneWithErrors);
    // The database is intact but has none of the expected tables. That is reported, yet the result
    // stays Done because no data was damaged.
    QTest::newRow("unknown schema") << Damage::UnknownSchema
                                    << IOSDataParser::makeError(sms, IOSDataParserErrorUnknownSchema) << true
                                    << quint64(IOSDataParserResultDone);
    // The manifest's record of sms.db is damaged: the messages are lost.
    QTest::newRow("file ID leaving the backup")
        << Damage::EscapingFileId << IOSDataParser::makeError(sms, IOSDataParserErrorRecordDamaged) << true
        << quint64(IOSDataParserResultDoneWithErrors);
    // The log the manifest lists is gone: the messages only in it are lost.
    QTest::newRow("write-ahead log deleted")
        << Damage::WalDeleted << IOSDataParser::makeError(sms, IOSDataParserErrorLogLost) << true
        << quint64(IOSDataParserResultDoneWithErrors);
    // Manifest.db lost its last bytes: SQLite's check says so, whatever rows
    // the scan itself happened to read.
    QTest::newRow("Manifest.db cut short")
        << Damage::ManifestCutShort << IOSDataParser::makeError(0, IOSDataParserErrorManifestDamaged) << true
        << quint64(IOSDataParserResultDoneWithErrors);
    // A manifest listing nothing while files are stored is not an empty backup.
    QTest::newRow("Manifest.db lists no file")
        << Damage::ManifestEmptied << IOSDataParser::makeError(0, IOSDataParserErrorManifestEmpty) << false
        << quint64(IOSDataParserResultFailed);
    // Unreadable XML in Info.plist costs no records, so neither an error nor a worse result is
    // expected. hostileFile() expects more when the file itself is replaced.
    QTest::newRow("malformed Info.plist")
        << Damage::MalformedInfoPlist << quint64(0) << true << quint64(IOSDataParserResultDone);
    // This row and the encrypted one put the same bytes into Manifest.db; the fixture's encrypted
    // flag alone makes the expected error differ. Without a usable manifest no file can be
    // located, so contacts are missing too.
    QTest::newRow("Manifest.db is garbage")
        << Damage::GarbageManifest << IOSDataParser::makeError(0, IOSDataParserErrorNoManifest) << false
        << quint64(IOSDataParserResultFailed);
    QTest::newRow("encrypted") << Damage::EncryptedUnreadable
                               << IOSDataParser::makeError(0, IOSDataParserErrorEncrypted) << false
                               << quint64(IOSDataParserResultFailed);
}

void TestBadInput::damagedBackup()
{
    QFETCH(Damage, damage);
    QFETCH(quint64, error);
    QFETCH(bool, contactsRead);
    QFETCH(quint64, result);

    QTemporaryDir dir;
    // The backup sits in a subfolder, so the temporary folder can also hold things beside it, such
    // as outside.db, and one hash of the parent covers both.
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &contacts = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    // One contact in a database that no case damages directly: finding it later proves that
    // trouble with the messages did not stop the scan.
    contacts.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First) VALUES (1, 'Ann')"));
    if (damage == Damage::EncryptedUnreadable)
        fixture.setEncrypted(true);
    if (damage == Damage::RowWithoutFile) {
        fixture.addMissingFile(kHome, kSms);
    } else if (damage == Damage::EscapingFileId) {
        // A row naming a file outside the backup; a database sits there.
        FixtureDatabase outside(dir.filePath(QStringLiteral("outside.db")), false);
        // The target is a real database with a message table, so a parser that followed the ID
        // would find something to open instead of failing by chance.
        outside.execScript(QStringLiteral("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);"));
        fixture.addRawManifestRow(QStringLiteral("../outside.db"), kHome, kSms, 1);
    } else if (damage != Damage::MissingDatabase) {
        // The last argument is true for just the two cases that need a -wal file in the backup.
        auto &sms = fixture.database(kHome, kSms,
            damage == Damage::UnknownSchema
                ? QStringList {}
                : QStringList {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")},
            damage == Damage::WalCutShort || damage == Damage::WalDeleted);
        if (damage == Damage::UnknownSchema) {
            sms.execScript(QStringLiteral("CREATE TABLE notes (id INTEGER);"));
        } else {
            sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+1', 'SMS')"));
            sms.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'c', '+1')"));
            // Comes after the handle and chat rows and before the messages, so that the messages
            // are what the damage to the log can cost.
            if (damage == Damage::WalCutShort || damage == Damage::WalDeleted)
                sms.beginWalOnly();
            // One transaction around all 800 inserts; otherwise SQLite would commit each statement
            // separately.
            sms.begin();
            for (int i = 0; i < 400; ++i) {
                sms.exec(QStringLiteral(
                             "INSERT INTO message (guid, text, handle_id, date) VALUES (?1, ?2, 1, ?3)"),
                    {QStringLiteral("g%1").arg(i),
                        QStringLiteral("message number %1 with some text to fill pages").arg(i), i});
                // The argument is evaluated before this insert runs, so lastInsertId() still gives
                // the row id of the message just added, not that of the join row.
                sms.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"),
                    {sms.lastInsertId()});
            }
            sms.commit();
        }
    }
    // Files and manifest must be on disk before the switch below, which opens them by their stored
    // paths.
    fixture.write();

    // Used by the cases that damage sms.db itself; for those the database was added above.
    const QString smsPath = fixture.storedPath(kHome, kSms);
    switch (damage) {
    case Damage::TruncatedDatabase: {
        QFile file(smsPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The front third stays, so the file still starts like a database while pages its header
        // counts are gone.
        QVERIFY(file.resize(file.size() / 3));
        break;
    }
    case Damage::WalCutShort: {
        QFile wal(fixture.storedPath(kHome, kSms + QStringLiteral("-wal")));
        // Makes sure the log is large enough for halving to take away real content; a log of 40000
        // bytes would keep 20000.
        QVERIFY(wal.size() > 8192);
        QVERIFY(wal.open(QIODevice::ReadWrite));
        QVERIFY(wal.resize(wal.size() / 2));
        break;
    }
    case Damage::GarbageDatabase:
        overwrite(smsPath, QByteArray(5000, '\x5a'));
        break;
    case Damage::EmptyDatabase:
        overwrite(smsPath, QByteArray());
        break;
    case Damage::MalformedInfoPlist:
        // The text ends inside an open key element, so an XML reader meets the end of the document
        // too early.
        overwrite(fixture.folder() + QStringLiteral("/Info.plist"),
            QByteArrayLiteral("<?xml version=\"1.0\"?><plist><dict><key>"));
        break;
    case Damage::WalDeleted:
        QVERIFY(QFile::remove(fixture.storedPath(kHome, kSms + QStringLiteral("-wal"))));
        break;
    case Damage::ManifestCutShort: {
        // As a copy that stopped early leaves it: the end of its last page gone.
        QFile manifest(fixture.folder() + QStringLiteral("/Manifest.db"));
        QVERIFY(manifest.size() > 8192);
        QVERIFY(manifest.open(QIODevice::ReadWrite));
        // SQLite page sizes are powers of two from 512 up and 2843 is not a multiple of 512, so
        // the file now ends in the middle of a page. The size check above leaves at least 5350
        // bytes.
        QVERIFY(manifest.resize(manifest.size() - 2843));
        break;
    }
    case Damage::ManifestEmptied: {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(
                     QFile::encodeName(fixture.folder() + QStringLiteral("/Manifest.db")).constData(), &db),
            SQLITE_OK);
        // Goes through SQLite so that Manifest.db stays a well-formed database with its Files
        // table, now without rows, while the stored files remain in the folder.
        QCOMPARE(sqlite3_exec(db, "DELETE FROM Files", nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the hashes are taken and the scan starts, so this connection plays no part
        // in either.
        sqlite3_close(db);
        break;
    }
    case Damage::GarbageManifest:
    case Damage::EncryptedUnreadable:
        overwrite(fixture.folder() + QStringLiteral("/Manifest.db"), QByteArray(8192, '\x13'));
        break;
    // None, MissingDatabase, RowWithoutFile, UnknownSchema and EscapingFileId end up here, since
    // the fixture was already written in the wanted state.
    default:
        break;
    }
    // Taken after the damage, so a later difference can come just from the scan.
    const auto before = BackupFixture::hashTree(fixture.folder());
    const auto outsideBefore = BackupFixture::hashTree(dir.path());

    ParserHarness h(IOSDataTypeSMS | IOSDataTypeContact);
    h.run(fixture.folder());

    // Comparing the whole list also fails when the parser finishes twice or not at all.
    QCOMPARE(h.finished, QList<quint64> {result});
    // The expected error has to be among those reported, and others may accompany it; with an
    // expected value of 0 the list must be empty.
    if (error)
        QVERIFY2(h.errors.contains(error), qPrintable(QStringLiteral("errors: %1").arg(h.errors.size())));
    else
        QVERIFY(h.errors.isEmpty());
    QCOMPARE(h.typed<IOSContactItem>(IOSDataTypeContact).size(), contactsRead ? 1 : 0);
    // The control case must give back all 400 messages, in the first conversation found.
    if (damage == Damage::None)
        QCOMPARE(h.typed<IOSBaseSessionItem>(IOSDataTypeSMS).at(0)->contents().size(), 400);
    if (damage == Damage::EscapingFileId)
        QVERIFY(h.items.value(IOSDataTypeSMS).isEmpty());
    // Nothing in the backup, nor beside it, was changed.
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
    QCOMPARE(BackupFixture::hashTree(dir.path()), outsideBefore);
}

// Crosses four targets with four kinds into 16 rows, named like "sms.db is a FIFO". A new entry in
// either table is combined with the whole other table, so hostileFile() must have an expectation
// for each pair.
void TestBadInput::hostileFile_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<Hostile>("hostile");
    const std::pair<const char *, Target> targets[] = {{"Manifest.db", Target::ManifestDb},
        {"Info.plist", Target::InfoPlist}, {"sms.db", Target::Database}, {"attachment", Target::Attachment}};
    const std::pair<const char *, Hostile> kinds[]
        = {{"a FIFO", Hostile::Fifo}, {"a link to /dev/zero", Hostile::LinkToDevZero},
            {"a link out of the backup", Hostile::LinkOutside}, {"a very large file", Hostile::VeryLarge}};
    for (const auto &target : targets) {
        for (const auto &kind : kinds)
            QTest::addRow("%s is %s", target.first, kind.first) << target.second << kind.second;
    }
}

// Every file of a backup may be something other than a regular file of it:
// the scan ends promptly with that file's error and the other types found,
// and nothing from outside the backup is read.
void TestBadInput::hostileFile()
{
    QFETCH(Target, target);
    QFETCH(Hostile, hostile);

    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    // The checks below rely on this giving one contact and one conversation of 20 messages.
    fixture.addContactAndMessages(20);
    // No schema is passed because the tables used here already belong to the database that
    // addContactAndMessages() filled.
    auto &sms = fixture.database(kHome, kSms, {});
    // total_bytes is 4, the length of the "JPEG" content stored below, so the record and the
    // intact file agree until plant() replaces the file.
    sms.exec(QStringLiteral("INSERT INTO attachment (ROWID, guid, original_guid, filename, mime_type, "
                            "transfer_name, total_bytes) "
                            "VALUES (1, 'a1', 'a1', '~/Library/SMS/Attachments/ab/12/G/IMG_1.jpeg', "
                            "'image/jpeg', 'IMG_1.jpeg', 4)"));
    // Ties the attachment to message 1, so a scan of the messages comes across it.
    sms.exec(QStringLiteral("INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (1, 1)"));
    fixture.addFile(QStringLiteral("MediaDomain"), kAttachment, QByteArrayLiteral("JPEG"));
    fixture.write();

    // storedPath() gives the place inside the backup for the two listed files; Manifest.db and
    // Info.plist lie directly in the backup folder.
    const QString path = target == Target::ManifestDb ? fixture.folder() + QStringLiteral("/Manifest.db")
        : target == Target::InfoPlist                 ? fixture.folder() + QStringLiteral("/Info.plist")
        : target == Target::Database                  ? fixture.storedPath(kHome, kSms)
                                     : fixture.storedPath(QStringLiteral("MediaDomain"), kAttachment);
    // Some file systems have no FIFOs or links, or refuse so large a file. Such a row is skipped,
    // as it says nothing about the parser.
    if (!plant(path, hostile, dir.path()))
        QSKIP("this file system cannot hold the hostile file");

    QElapsedTimer timer;
    timer.start();
    ParserHarness h(IOSDataTypeSMS | IOSDataTypeSMSAttachment | IOSDataTypeContact);
    h.run(fixture.folder());
    // The limit is 30 seconds for a backup of 20 messages, wide enough for a slow machine.
    QVERIFY2(timer.elapsed() < 30000, "the scan must not wait on the file");
    QCOMPARE(h.finished.size(), 1);

    // Type 0 marks a refusal reported for the backup as a whole. The manifest, Info.plist and
    // attachment cases look for this value, while a refused sms.db is reported under its own data
    // type.
    const quint64 backupRefused = IOSDataParser::makeError(0, IOSDataParserErrorFileRefused);
    switch (target) {
    case Target::ManifestDb:
        QCOMPARE(h.finished.at(0), quint64(IOSDataParserResultFailed));
        QVERIFY(h.hasError(0, IOSDataParserErrorNoManifest));
        // A very large file is still a regular file, so for that kind the refusal is not demanded,
        // just the missing manifest checked above.
        if (hostile != Hostile::VeryLarge)
            QVERIFY(h.errors.contains(backupRefused));
        break;
    case Target::InfoPlist:
        QCOMPARE(h.finished.at(0), quint64(IOSDataParserResultDoneWithErrors));
        QVERIFY(h.errors.contains(backupRefused));
        // The scan goes on without Info.plist, and the conversation is still found.
        QCOMPARE(h.typed<IOSBaseSessionItem>(IOSDataTypeSMS).size(), 1);
        break;
    case Target::Database:
        QCOMPARE(h.finished.at(0), quint64(IOSDataParserResultDoneWithErrors));
        QVERIFY(h.hasError(IOSDataTypeSMS, IOSDataParserErrorFileRefused));
        QVERIFY(h.items.value(IOSDataTypeSMS).isEmpty());
        break;
    case Target::Attachment: {
        QCOMPARE(h.typed<IOSBaseSessionItem>(IOSDataTypeSMS).size(), 1);
        // A bad attachment must not cost any of the messages, including the one it belongs to.
        QCOMPARE(h.typed<IOSBaseSessionItem>(IOSDataTypeSMS).at(0)->contents().size(), 20);
        const auto files = h.typed<IOSAttachmentItem>(IOSDataTypeSMSAttachment);
        if (hostile == Hostile::VeryLarge) {
            // A regular file of the backup: found; copying it out is what must fail.
            QCOMPARE(h.finished.at(0), quint64(IOSDataParserResultDone));
            QCOMPARE(files.size(), 1);
            // The file's length exceeds the free space by about 1 GiB, so the copy cannot fit. The
            // next check demands that no partial copy stays behind.
            QVERIFY(!SafeFile::copy(
                files.at(0)->localPath(), dir.filePath(QStringLiteral("copy.jpeg")), nullptr));
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("copy.jpeg"))));
        } else {
            QCOMPARE(h.finished.at(0), quint64(IOSDataParserResultDoneWithErrors));
            QVERIFY(h.errors.contains(backupRefused));
            // An attachment may still be listed from its database row, but without a path, so
            // nothing downstream can open the replaced file.
            for (const auto &file : files)
                QVERIFY(file->localPath().isEmpty());
        }
        break;
    }
    }
    // The other types are found.
    QCOMPARE(h.typed<IOSContactItem>(IOSDataTypeContact).size(), target == Target::ManifestDb ? 0 : 1);
    // Nothing read from outside the backup reached a record.
    for (const auto &list : std::as_const(h.items)) {
        for (const auto &item : list) {
            // An empty path means no file was found. Any other must start with the backup folder's
            // canonical path, in which links are resolved, as the temporary folder may itself be
            // reached through one.
            if (auto file = item_cast<IOSAttachmentItem>(item))
                QVERIFY(file->localPath().isEmpty()
                    || file->localPath().startsWith(QFileInfo(fixture.folder()).canonicalFilePath()));
        }
    }
}

void TestBadInput::partlyZeroed_data()
{
    QTest::addColumn<bool>("manifest"); // else the message database
    QTest::addColumn<QString>("tree"); // the table or index losing a page
    // The tree name says which b-tree loses a page. The error and the damaged file follow from the
    // first column: true for Manifest.db, false for sms.db.
    QTest::newRow("Manifest.db") << true << QStringLiteral("Files");
    QTest::newRow("sms.db") << false << QStringLiteral("message");
    // A page the reader never visits: every message reads back whole, and
    // only SQLite's own check of the database tells of the damage.
    QTest::newRow("sms.db index") << false << QStringLiteral("sqlite_autoindex_message_1");
}

// One zeroed page: the rows before it are kept, the damage is reported and
// the scan completes with errors instead of passing for whole.
void TestBadInput::partlyZeroed()
{
    QFETCH(bool, manifest);
    QFETCH(QString, tree);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    // With 2000 messages the tables and the index grow past one page, so zeroing one leaf leaves
    // other pages to read.
    fixture.addContactAndMessages(2000);
    // Enough manifest rows that the Files table spans many pages.
    for (int i = 0; i < (manifest ? 3000 : 0); ++i)
        fixture.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Media/filler/%1.txt").arg(i),
            QByteArray::number(i));
    fixture.write();
    // Done after write(), on the stored file, so both the manifest's records and the database
    // header stay as they were for the intact file.
    QVERIFY(BackupFixture::zeroLeafPage(
        manifest ? fixture.folder() + QStringLiteral("/Manifest.db") : fixture.storedPath(kHome, kSms),
        tree.toUtf8().constData()));

    ParserHarness h(IOSDataTypeSMS | IOSDataTypeContact);
    h.run(fixture.folder());
    // Never plain Done, even in the index case where no message is missing.
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDoneWithErrors});
    if (manifest)
        QVERIFY(h.hasError(0, IOSDataParserErrorManifestDamaged));
    else
        QVERIFY(h.hasError(IOSDataTypeSMS, IOSDataParserErrorDatabaseCorrupt));
    // The zeroed page belongs to the index and not to the table, so all 2000 messages must still
    // be there alongside the error.
    if (tree.startsWith(QLatin1String("sqlite_autoindex")))
        QCOMPARE(h.typed<IOSBaseSessionItem>(IOSDataTypeSMS).at(0)->contents().size(), 2000);
}

// The parser's working folder is made fresh with mkdtemp under the per-user
// root: only this user may enter it, and a name planted beforehand is not used.
void TestBadInput::workFolderIsPrivate()
{
    const QString work = IOSDataParser::dataParseTmpDataPath();
    QVERIFY(!work.isEmpty());
    struct stat st
    {
    };
    // lstat() does not follow a link, so a symbolic link standing in for the folder fails the
    // directory check below instead of being judged by its target.
    QCOMPARE(::lstat(QFile::encodeName(work).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    // The mask keeps the nine permission bits. 0700 gives the owner full access and others none; a
    // folder with 0755 would fail here.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    QVERIFY(QFileInfo(work).fileName().startsWith(QLatin1String("Kovamir-parser-")));
    // The name must not be the prefix plus the user name, which could be predicted; mkdtemp fills
    // in a suffix of its own.
    QVERIFY(QFileInfo(work).fileName() != QStringLiteral("Kovamir-parser-") + qEnvironmentVariable("USER"));
}

// Hands back qExec()'s value, which is 0 when no test failed, so a caller can combine it with the
// results of other test classes.
int runBadInputTests(int argc, char **argv)
{
    TestBadInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_badinput.moc"
