#include "BackupFixture.h"

#include "Foundation/SqliteDatabase.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A backup's database read in place with its write-ahead log, which the
// backup stores under a name of its own: the rows read are those a copy of
// the two, read by SQLite, gives; nothing is written into the backup folder
// (no shared-memory file, no journal, no change to either file), also with
// two connections at once, as a reader and its check run.
class TestSqliteLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readInPlaceAsACopyReads_data();
    void readInPlaceAsACopyReads();
};

namespace {

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The rows of t as "id:text", in order; "no table" when the query fails.
QStringList rows(const SqliteDatabase &db)
{
    SqliteQuery query(db, QStringLiteral("SELECT id, text FROM t ORDER BY id"));
    QStringList list;
    while (query.step())
        list << QStringLiteral("%1:%2").arg(query.int64(0)).arg(query.text(1));
    if (!query.isValid() || query.failed())
        return {QStringLiteral("no table")};
    return list;
}

} // namespace

void TestSqliteLog::readInPlaceAsACopyReads_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("expectedRows");
    // 100 rows in the database; 50 more (and an edit of row 1) in the log.
    QTest::newRow("rows only in the log") << "log" << 150;
    // The last transaction's frame cut short: it is not read, the others are.
    QTest::newRow("log cut inside its last frame") << "cut" << 149;
    QTest::newRow("empty log") << "empty log" << 100;
    // SQLite drops a log beside a database of no pages: the backup's stays.
    QTest::newRow("log beside an empty database") << "empty database" << -1;
}

void TestSqliteLog::readInPlaceAsACopyReads()
{
    QFETCH(QString, form);
    QFETCH(int, expectedRows);
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("made.sqlite"));
    const QString backup = dir.filePath(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(backup + QStringLiteral("/3d")) && QDir().mkpath(backup + QStringLiteral("/cd")));
    const QString stored = backup + QStringLiteral("/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28");
    const QString storedLog = backup + QStringLiteral("/cd/cd47480f213dba9bc38ee792775d17e3f5a73a59");

    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(made).constData(), &writer), SQLITE_OK);
    QVERIFY(run(writer, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"));
    QVERIFY(run(writer, "CREATE TABLE t (id INTEGER PRIMARY KEY, text TEXT)"));
    for (int i = 1; i <= 100; ++i)
        QVERIFY(
            run(writer, QStringLiteral("INSERT INTO t VALUES (%1, 'row %1')").arg(i).toUtf8().constData()));
    QVERIFY(sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr)
        == SQLITE_OK);
    if (form != QLatin1String("empty log")) {
        QVERIFY(run(writer, "BEGIN; UPDATE t SET text = 'edited' WHERE id = 1"));
        for (int i = 101; i < 150; ++i)
            QVERIFY(run(
                writer, QStringLiteral("INSERT INTO t VALUES (%1, 'row %1')").arg(i).toUtf8().constData()));
        QVERIFY(run(writer, "COMMIT; INSERT INTO t VALUES (150, 'last')"));
    }
    // The database and its log as a backup holds them, the writer still open.
    QVERIFY(QFile::copy(made, stored));
    QVERIFY(QFile::copy(made + QStringLiteral("-wal"), storedLog));
    sqlite3_close(writer);
    if (form == QLatin1String("cut"))
        QVERIFY(QFile(storedLog).resize(QFileInfo(storedLog).size() - 100));
    if (form == QLatin1String("empty database"))
        QVERIFY(QFile(stored).resize(0));
    const auto before = BackupFixture::hashTree(backup);

    // What SQLite reads from a copy of the two, the way a copy was read.
    SqliteDatabase copy;
    QString error;
    const bool copied = copy.openCopy(
        stored, dir.filePath(QStringLiteral("work")), QStringLiteral("c.sqlite"), &error, storedLog);
    QVERIFY2(copied, qPrintable(error));
    const QStringList expected = rows(copy);
    copy.close();
    QCOMPARE(expected.size(), expectedRows < 0 ? 1 : expectedRows);
    if (expectedRows >= 100)
        QCOMPARE(expected.constFirst(),
            QString::fromLatin1(form == QLatin1String("empty log") ? "1:row 1" : "1:edited"));

    SqliteDatabase reader;
    SqliteDatabase check;
    QVERIFY2(reader.openInPlaceWithLog(stored, storedLog, &error), qPrintable(error));
    QCOMPARE(reader.logFileName(), storedLog);
    // A second connection at once, begun before the first reads its rows.
    QVERIFY2(check.openInPlaceWithLog(reader.fileName(), reader.logFileName(), &error), qPrintable(error));
    QVERIFY(check.exec("BEGIN"));
    QCOMPARE(check.count(QStringLiteral("SELECT count(*) FROM sqlite_master")), expectedRows < 0 ? 0 : 1);
    QCOMPARE(rows(reader), expected);
    SqliteQuery quickCheck(check, QStringLiteral("PRAGMA quick_check"));
    QVERIFY(quickCheck.step());
    QCOMPARE(quickCheck.text(0), QStringLiteral("ok"));
    // Nothing can be written through it.
    QVERIFY(!reader.exec("CREATE TABLE u (x)"));
    check.close();
    reader.close();

    QCOMPARE(BackupFixture::hashTree(backup), before);
    for (const QString &file : {stored, storedLog}) {
        for (const char *side : {"-wal", "-shm", "-journal"})
            QVERIFY2(!QFileInfo::exists(file + QLatin1String(side)), side);
    }
}

QTEST_GUILESS_MAIN(TestSqliteLog)

#include "tst_sqlitelog.moc"
