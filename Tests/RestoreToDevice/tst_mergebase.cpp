/*
 * Runs RestoreSms over small device backups built on disk and reads the merged databases back with
 * SQLite. writeDeviceBackup lays down the device's side, sampleContent supplies the messages to
 * merge as JSON, and Merge makes the C call, keeps its code and parsed result, and frees the
 * record. The tests open the file named by local_path through rows, and hash the backup folder
 * before and after, because a merge may write only outside it. InitRestoreData has to succeed
 * before the first merge, so it sits in initTestCase.
 */
#include "BackupFixture.h"

#include "Mergebase/libmergebase.h"
#include "Foundation/PropertyList.h"

#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kSms = QStringLiteral("Library/SMS/sms.db");
// Nanoseconds in a second: second 700000001 is stored as 700000001000000000.
const qint64 kNs = 1000000000LL;

// A device backup with one conversation (+15550100, two received messages, dates in nanoseconds).
void writeDeviceBackup(const QString &folder, bool wal = false, const QString &trigger = QString())
{
    BackupFixture fixture(folder, QStringLiteral("16.4.1"));
    auto &sms
        = fixture.database(kHome, kSms, {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")}, wal);
    // Must come before the first INSERT, so that the rows below land in the log. A merge that
    // copied sms.db alone would find no device messages, add all four samples and end with 4 rows
    // instead of 5.
    if (wal)
        sms.beginWalOnly(); // the device's messages are only in the log
    sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+15550100', 'SMS')"));
    sms.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) VALUES (1, "
                            "'SMS;-;+15550100', 45, '+15550100', 'SMS')"));
    sms.exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (1, 1)"));
    // Gives dev-1 and dev-2 the ROWIDs 1 and 2, so tests can pick out merged rows with ROWID > 2.
    // The guid dev-1 is repeated in sampleContent to provoke a duplicate.
    for (int i = 1; i <= 2; ++i) {
        sms.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, handle_id, is_from_me, date, "
                                "service) VALUES (?1, ?2, ?3, 1, 0, ?4, 'SMS')"),
            {i, QStringLiteral("dev-%1").arg(i), QStringLiteral("hello %1").arg(i),
                qint64(700000000 + i) * kNs});
        // message_date repeats message.date; a test counts the joins where the two agree and
        // expects all of them.
        sms.exec(QStringLiteral(
                     "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (1, ?1, ?2)"),
            {i, qint64(700000000 + i) * kNs});
    }
    // Installed after the inserts, so the fixture's own rows do not fire it.
    if (!trigger.isEmpty())
        sms.execScript(trigger);
    fixture.addFile(
        kHome, QStringLiteral("Library/Preferences/com.apple.example.plist"), QByteArray("untouched"));
    fixture.write();
}

// Builds one message in the shape the merge reads. ROWID is 99 for each message, so the merge
// cannot use it as a key without collisions. The date goes in unscaled, which lets callers pass
// seconds or nanoseconds.
QVariantMap message(const QString &guid, const QString &text, const QString &handle, bool fromMe, qint64 date)
{
    return {{QStringLiteral("ROWID"), 99}, {QStringLiteral("guid"), guid}, {QStringLiteral("text"), text},
        {QStringLiteral("handle"), handle}, {QStringLiteral("is_from_me"), fromMe ? 1 : 0},
        {QStringLiteral("date"), date}, {QStringLiteral("service"), QStringLiteral("iMessage")}};
}

// Two conversations: the device's own (one message it has, one it lost) and
// a group the device does not know, dated in seconds as older iOS wrote.
QByteArray sampleContent()
{
    // ROWID 7 differs from the device's chat, which is 1. The two must be matched by what
    // identifies the conversation, not by row number.
    QVariantMap known {{QStringLiteral("ROWID"), 7},
        {QStringLiteral("chat_identifier"), QStringLiteral("+15550100")},
        {QStringLiteral("service_name"), QStringLiteral("SMS")}, {QStringLiteral("style"), 45}};
    // dev-1 has the device's guid and must be skipped. lost-1 is outgoing but still names the
    // other party, so its row is expected with handle_id 1.
    known.insert(QStringLiteral("content"),
        QVariantList {message(QStringLiteral("dev-1"), QStringLiteral("hello 1"), QStringLiteral("+15550100"),
                          false, qint64(700000001) * kNs),
            message(QStringLiteral("lost-1"), QStringLiteral("where are you?"), QStringLiteral("+15550100"),
                true, qint64(700000100) * kNs)});
    QVariantMap group {{QStringLiteral("chat_identifier"), QStringLiteral("chat123456")},
        {QStringLiteral("service_name"), QStringLiteral("iMessage")}, {QStringLiteral("style"), 43}};
    // Neither message has a guid, so the merge has to make one for each. The second has no handle
    // either and is expected with handle_id 0. The dates are not multiplied by kNs.
    group.insert(QStringLiteral("content"),
        QVariantList {message(QString(), QStringLiteral("team lunch?"), QStringLiteral("bo@example.com"),
                          false, 600000000),
            message(QString(), QStringLiteral("yes"), QString(), true, 600000060)});
    const QVariantMap root {{QStringLiteral("SMS_content"), QVariantList {known, group}}};
    return QJsonDocument::fromVariant(root).toJson(QJsonDocument::Compact);
}

// Performs a whole merge in its constructor. Afterwards code and result hold the outcome, while
// data shows only the state left by FreeRestoreData.
struct Merge
{
    RestoreSmsData data {};
    // These own the bytes that the pointers in data refer to, so they must stay alive and
    // unmodified during the call.
    QByteArray source, target, work, content;
    int code = -1;
    // Stays an empty object when the merge fails or returns no text, so lookups in it give empty
    // arrays instead of crashing.
    QJsonObject result;

    Merge(const QString &backup, const QString &workFolder, const QByteArray &json)
        : source(QByteArrayLiteral("/nonexistent/source"))
        , target(backup.toUtf8())
        , work(workFolder.toUtf8())
        , content(json)
    {
        // Names a folder that is not expected to exist. Merges still return 0 with it, so the
        // messages come from the JSON content.
        data.sourceBackup = source.constData();
        data.restoreBackup = target.constData();
        data.workFolder = work.constData();
        data.content = content.constData();
        data.contentLength = int32_t(content.size());
        code = RestoreSms(&data);
        // QByteArray copies the bytes by length, so the text needs no terminating zero and the
        // parsed object outlives the release below.
        if (code == 0 && data.result && data.resultLength > 0)
            result = QJsonDocument::fromJson(QByteArray(data.result, data.resultLength)).object();
        // Runs after failures too, and only once the result has been parsed, since it clears the
        // pointer and length.
        FreeRestoreData(&data);
    }
};

// Runs one query and returns a string per row with the columns joined by a bar, such as 1|1. A
// NULL column reads as empty text. A query that does not compile yields a single error row, so a
// comparison shows the SQLite message instead of an empty list.
QStringList rows(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
            out << columns.join(u'|');
        }
    } else {
        out << QStringLiteral("error: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one.
    // Finalizing a null statement after a failed prepare does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

} // namespace

// Each test builds its backup in its own temporary folder, so the tests share just the initialised
// library and its log folder.
class TestMergebase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void mergesIntoACopyWithConsistentRows();
    void mergingAgainAddsNothing();
    void unknownTriggerFunctionsDoNotStopTheMerge();
    void failures_data();
    void failures();
    void recordLayout();

private:
    // A member, not a local, so the folder given to InitRestoreData exists for the whole run.
    QTemporaryDir m_logs;
};

// Qt Test calls this before the other tests and skips them if it fails.
void TestMergebase::initTestCase()
{
    QCOMPARE(InitRestoreData(m_logs.path().toUtf8().constData(), ""), 0);
}

// Starts from 2 device messages and offers 4, one of them already present: 2 + 4 - 1 = 5 rows.
void TestMergebase::mergesIntoACopyWithConsistentRows()
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    writeDeviceBackup(backup, true);
    const auto before = BackupFixture::hashTree(backup);

    Merge merge(backup, dir.filePath(QStringLiteral("work")), sampleContent());
    QCOMPARE(merge.code, 0);
    QVERIFY(merge.data.result == nullptr && merge.data.resultLength == 0); // released
    QCOMPARE(BackupFixture::hashTree(backup), before); // the backup itself is not written

    // sms.db with its log and index handed back (the old log must not be replayed).
    const QJsonArray items = merge.result.value(QStringLiteral("update_item")).toArray();
    QStringList paths;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        QCOMPARE(item.value(QStringLiteral("domain")).toString(), kHome);
        QCOMPARE(item.value(QStringLiteral("type")).toInt(), 1);
        QVERIFY(QFileInfo(item.value(QStringLiteral("local_path")).toString()).isFile());
        paths << item.value(QStringLiteral("device_path")).toString();
    }
    // The order matters: the checks below take sms.db from index 0 and the log from index 1.
    QCOMPARE(paths, (QStringList {kSms, kSms + QStringLiteral("-wal")}));
    // An empty log holds no frames, so all five messages must already be in the main file.
    QCOMPARE(QFileInfo(items.at(1).toObject().value(QStringLiteral("local_path")).toString()).size(), 0);

    const QString merged = items.at(0).toObject().value(QStringLiteral("local_path")).toString();
    QCOMPARE(rows(merged, "PRAGMA integrity_check"), QStringList {QStringLiteral("ok")});
    QCOMPARE(rows(merged, "PRAGMA foreign_key_check"), QStringList());
    // The message the device had is not doubled; the lost one and the group are added.
    QCOMPARE(rows(merged, "SELECT count(*) FROM message"), QStringList {QStringLiteral("5")});
    QCOMPARE(rows(merged,
                 "SELECT m.text, m.is_from_me, m.handle_id, m.date, c.chat_identifier FROM message m "
                 "JOIN chat_message_join j ON j.message_id = m.ROWID JOIN chat c ON c.ROWID = j.chat_id "
                 "WHERE m.ROWID > 2 ORDER BY m.ROWID"),
        (QStringList {QStringLiteral("where are you?|1|1|%1|+15550100").arg(qint64(700000100) * kNs),
            // seconds since 2001 become nanoseconds, as the device stores them
            QStringLiteral("team lunch?|0|2|%1|chat123456").arg(qint64(600000000) * kNs),
            QStringLiteral("yes|1|0|%1|chat123456").arg(qint64(600000060) * kNs)}));
    // The sample gives no chat guid, so the merge composes it from service, a plus sign and
    // identifier. The device's one-to-one chat has a minus sign in that place.
    QCOMPARE(rows(merged, "SELECT style, service_name, guid FROM chat WHERE chat_identifier = 'chat123456'"),
        QStringList {QStringLiteral("43|iMessage|iMessage;+;chat123456")});
    // The device's pair 1|1 is not repeated. The group gains one pair for its one named sender,
    // and the outgoing message without a handle adds none.
    QCOMPARE(rows(merged, "SELECT chat_id, handle_id FROM chat_handle_join ORDER BY chat_id, handle_id"),
        (QStringList {QStringLiteral("1|1"), QStringLiteral("2|2")}));
    QCOMPARE(rows(merged, "SELECT id, service FROM handle WHERE ROWID = 2"),
        QStringList {QStringLiteral("bo@example.com|iMessage")});
    // Five distinct values show that the two messages without a guid did not end up sharing one.
    QCOMPARE(rows(merged, "SELECT count(DISTINCT guid) FROM message"), QStringList {QStringLiteral("5")});
    // The join rows must carry the converted date: a group row left at 600000000 would not match
    // its message.
    QCOMPARE(rows(merged,
                 "SELECT count(*) FROM chat_message_join j JOIN message m ON m.ROWID = j.message_id WHERE "
                 "j.message_date = m.date"),
        QStringList {QStringLiteral("5")});
}

void TestMergebase::mergingAgainAddsNothing()
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    // Built without a log, because only sms.db is swapped below.
    writeDeviceBackup(backup);
    Merge first(backup, dir.filePath(QStringLiteral("work")), sampleContent());
    QCOMPARE(first.code, 0);
    // The device now holds the merged database: merging the same messages adds nothing.
    const QString stored = BackupFixture(backup).storedPath(kHome, kSms);
    // QFile::copy does not overwrite, so the old file has to go first.
    QFile::remove(stored);
    QVERIFY(QFile::copy(first.result.value(QStringLiteral("update_item"))
                            .toArray()
                            .at(0)
                            .toObject()
                            .value(QStringLiteral("local_path"))
                            .toString(),
        stored));
    const auto before = BackupFixture::hashTree(backup);
    // The group's messages arrive without a guid again, so this run must recognise them by their
    // other values. A separate work folder keeps it apart from the first result.
    Merge second(backup, dir.filePath(QStringLiteral("work2")), sampleContent());
    QCOMPARE(second.code, 0);
    // Having nothing to add is a success with no files to put back, not an error.
    QCOMPARE(second.result.value(QStringLiteral("update_item")).toArray().size(), 0);
    QCOMPARE(rows(stored, "SELECT count(*) FROM message"), QStringList {QStringLiteral("5")});
    QCOMPARE(BackupFixture::hashTree(backup), before);
}

void TestMergebase::unknownTriggerFunctionsDoNotStopTheMerge()
{
    // iOS's sms.db has triggers calling functions of the Messages app.
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    // SQLite resolves a trigger's functions when it compiles the INSERT. On a connection that
    // lacks after_insert_message_hook, adding a message would fail with "no such function", so the
    // merge has to deal with the trigger first.
    writeDeviceBackup(backup, false,
        QStringLiteral("CREATE TRIGGER after_insert_on_message AFTER INSERT ON message BEGIN "
                       "SELECT after_insert_message_hook(NEW.ROWID); END;"));
    Merge merge(backup, dir.filePath(QStringLiteral("work")), sampleContent());
    QCOMPARE(merge.code, 0);
    const QString merged = merge.result.value(QStringLiteral("update_item"))
                               .toArray()
                               .at(0)
                               .toObject()
                               .value(QStringLiteral("local_path"))
                               .toString();
    QCOMPARE(rows(merged, "SELECT count(*) FROM message"), QStringList {QStringLiteral("5")});
}

// An empty damage leaves the backup whole, so the expected code must come from the content alone.
// The other rows pair good content with one kind of damage.
void TestMergebase::failures_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("code");
    QTest::newRow("content not JSON") << QString() << QByteArray("{not json") << int(MergebaseBadContent);
    QTest::newRow("no SMS_content") << QString() << QByteArray("{\"other\": []}") << int(MergebaseBadContent);
    QTest::newRow("no manifest") << QStringLiteral("noManifest") << sampleContent() << int(MergebaseNoBackup);
    QTest::newRow("encrypted") << QStringLiteral("encrypted") << sampleContent()
                               << int(MergebaseEncryptedBackup);
    QTest::newRow("no sms.db") << QStringLiteral("noSms") << sampleContent()
                               << int(MergebaseNoMessageDatabase);
    QTest::newRow("sms.db not a database")
        << QStringLiteral("garbage") << sampleContent() << int(MergebaseDatabaseError);
}

void TestMergebase::failures()
{
    QFETCH(QString, damage);
    QFETCH(QByteArray, content);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    // Built separately so that the manifest is valid and merely has no entry for sms.db.
    if (damage == QLatin1String("noSms")) {
        BackupFixture fixture(backup);
        fixture.addFile(kHome, QStringLiteral("Library/Preferences/x.plist"), QByteArray("x"));
        fixture.write();
    } else {
        writeDeviceBackup(backup);
    }
    // Looked up while the manifest is still in place, before the damage below.
    const QString stored = BackupFixture(backup).storedPath(kHome, kSms);
    if (damage == QLatin1String("noManifest"))
        QFile::remove(backup + QStringLiteral("/Manifest.db"));
    // 8192 bytes of x lack the SQLite header, so the file exists but cannot be read as a database.
    if (damage == QLatin1String("garbage")) {
        QFile file(stored);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'x'));
    }
    // Only the flag changes and the files stay readable, so the refusal has to come from the
    // manifest.
    if (damage == QLatin1String("encrypted")) {
        QVariantMap manifest = PropertyList::readFile(backup + QStringLiteral("/Manifest.plist")).toMap();
        manifest.insert(QStringLiteral("IsEncrypted"), true);
        QVERIFY(PropertyList::writeFile(
            backup + QStringLiteral("/Manifest.plist"), manifest, PropertyList::Format::Binary));
    }
    // Taken after the damage, so a difference can only come from the merge.
    const auto before = BackupFixture::hashTree(backup);
    Merge merge(backup, dir.filePath(QStringLiteral("work")), content);
    QCOMPARE(merge.code, code);
    QVERIFY(merge.data.result == nullptr);
    QCOMPARE(merge.data.resultLength, 0);
    QCOMPARE(BackupFixture::hashTree(backup), before);
}

// Pins the memory layout that callers of the C interface depend on. The three paths are adjacent
// 8-byte pointers at 16, 24 and 32, which assumes a 64-bit build. resultLength at 84 takes the
// last 4 bytes of 88.
void TestMergebase::recordLayout()
{
    QCOMPARE(sizeof(RestoreSmsData), size_t(88));
    QCOMPARE(offsetof(RestoreSmsData, sourceBackup), size_t(16));
    QCOMPARE(offsetof(RestoreSmsData, restoreBackup), size_t(24));
    QCOMPARE(offsetof(RestoreSmsData, workFolder), size_t(32));
    QCOMPARE(offsetof(RestoreSmsData, resultLength), size_t(84));
    // Missing arguments are refused without touching anything.
    RestoreSmsData empty {};
    QCOMPARE(RestoreSms(&empty), int(MergebaseBadArguments));
    QCOMPARE(RestoreSms(nullptr), int(MergebaseBadArguments));
    // Releasing a record that never received a result must also work, as callers may free without
    // checking the code.
    FreeRestoreData(&empty);
}

// Uses QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestMergebase)
#include "tst_mergebase.moc"
