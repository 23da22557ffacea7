#include "BackupFixture.h"

#include "Sifterkit/private/BackupIndex.h"

#include <sqlite3.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kMedia = QStringLiteral("MediaDomain");
const QString kCamera = QStringLiteral("CameraRollDomain");
const QString kApp = QStringLiteral("AppDomain-com.example.reader");
const QString kSms = QStringLiteral("Library/SMS/sms.db");
const QString kAttachment = QStringLiteral("Library/SMS/Attachments/ab/12/G/IMG_1.jpeg");
const QString kPhoto = QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG");
const QString kAppFile = QStringLiteral("Documents/report.pdf");
const QString kLogOnly = QStringLiteral("Library/only-in-the-log");

// How the backup lists its files.
enum class Form { IndexedDb, UnindexedDb, DbWithLog, Mbdb };

// Runs SQL on a database file of the fixture after it was written; keepLog
// leaves what it wrote in the -wal beside the file.
bool alter(const QString &path, const char *sql, bool keepLog)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    if (keepLog)
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QSet<QString> keysOf(const QList<BackupIndex::Entry> &entries)
{
    QSet<QString> keys;
    for (const BackupIndex::Entry &entry : entries)
        keys << entry.domain + QLatin1Char('/') + entry.relativePath;
    return keys;
}

} // namespace

Q_DECLARE_METATYPE(Form)

class TestManifestRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chosenDomains_data();
    void chosenDomains();
    void laterDomainDamaged();
};

void TestManifestRead::chosenDomains_data()
{
    QTest::addColumn<Form>("form");
    QTest::newRow("Manifest.db with its index on domain") << Form::IndexedDb;
    QTest::newRow("Manifest.db without an index on domain") << Form::UnindexedDb;
    QTest::newRow("Manifest.db with rows only in its log") << Form::DbWithLog;
    QTest::newRow("Manifest.mbdb") << Form::Mbdb;
}

// A manifest read for some domains finds every file of those at once and
// every other file when asked, whatever form the manifest has; the backup
// is left as it was.
void TestManifestRead::chosenDomains()
{
    QFETCH(Form, form);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    if (form == Form::Mbdb) {
        fixture.setManifest(BackupFixture::Manifest::Mbdb);
        fixture.setProductVersion(QStringLiteral("9.3"));
    }
    fixture.addFile(kHome, kSms, QByteArrayLiteral("sms"));
    fixture.addFile(kMedia, kAttachment, QByteArrayLiteral("JPEG"));
    fixture.addFile(kCamera, kPhoto, QByteArrayLiteral("PHOTO"));
    fixture.addFile(kApp, kAppFile, QByteArrayLiteral("PDF"));
    fixture.write();
    const QString manifest = fixture.folder() + QStringLiteral("/Manifest.db");
    QSet<QString> expected {kHome + QLatin1Char('/') + kSms, kMedia + QLatin1Char('/') + kAttachment,
        kCamera + QLatin1Char('/') + kPhoto, kApp + QLatin1Char('/') + kAppFile};
    if (form == Form::UnindexedDb)
        QVERIFY(alter(manifest, "DROP INDEX FilesDomainIdx", false));
    if (form == Form::DbWithLog) {
        QVERIFY(alter(manifest, "PRAGMA journal_mode=WAL", false));
        const QByteArray insert = "INSERT INTO Files (fileID, domain, relativePath, flags) VALUES ('"
            + BackupFixture::fileId(kHome, kLogOnly).toLatin1() + "', 'HomeDomain', '" + kLogOnly.toLatin1()
            + "', 1)";
        QVERIFY(alter(manifest, insert.constData(), true));
        QVERIFY(QFile::exists(manifest + QStringLiteral("-wal")));
        expected << kHome + QLatin1Char('/') + kLogOnly;
    }
    const auto before = BackupFixture::hashTree(fixture.folder());

    QTemporaryDir work;
    BackupIndex index;
    QString error;
    QVERIFY2(index.openBackup(fixture.folder(), work.path(), &error, QStringList {kHome, kMedia}),
        qPrintable(error));
    QVERIFY(index.problems().isEmpty());

    // The chosen domains.
    QVERIFY(index.find(kHome, kSms));
    QVERIFY(index.localPath(kHome, kSms).endsWith(BackupFixture::fileId(kHome, kSms)));
    QVERIFY(!index.listedPath(kMedia, kAttachment).isEmpty());
    QVERIFY(!index.find(kHome, QStringLiteral("Library/none")));
    QCOMPARE(index.find(kHome, kLogOnly) != nullptr, form == Form::DbWithLog);
    // Any other domain, read when asked.
    const BackupIndex::Entry *photo = index.find(kCamera, kPhoto);
    QVERIFY(photo);
    QCOMPARE(photo->fileID(), BackupFixture::fileId(kCamera, kPhoto));
    QVERIFY(!index.localPath(*photo).isEmpty());
    QCOMPARE(index.filesUnder(kCamera, QStringLiteral("Media/DCIM/")).size(), 1);
    QCOMPARE(index.filesUnder(kApp, QString()).size(), 1);
    QVERIFY(!index.find(QStringLiteral("NoSuchDomain"), kPhoto));
    // The whole list, for readers that go through every file.
    QCOMPARE(keysOf(index.entries()), expected);
    QVERIFY(!index.damagedLater());

    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
}

// Damage in rows of a domain read after the start is told, and the files
// read before it are still found.
void TestManifestRead::laterDomainDamaged()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    fixture.addFile(kHome, kSms, QByteArrayLiteral("sms"));
    for (int i = 0; i < 3000; ++i)
        fixture.addFile(kMedia, QStringLiteral("Media/filler/%1.txt").arg(i), QByteArray::number(i));
    fixture.write();
    QVERIFY(BackupFixture::zeroLeafPage(fixture.folder() + QStringLiteral("/Manifest.db"), "Files"));

    QTemporaryDir work;
    BackupIndex index;
    QString error;
    QVERIFY2(index.openBackup(fixture.folder(), work.path(), &error, QStringList {kHome}), qPrintable(error));
    QVERIFY(index.problems().isEmpty());
    QVERIFY(!index.damagedLater());
    QVERIFY(index.find(kHome, kSms));
    QVERIFY(!index.filesUnder(kMedia, QStringLiteral("Media/filler/")).isEmpty());
    QVERIFY(index.damagedLater());
    QVERIFY(index.find(kHome, kSms));
}

int runManifestReadTests(int argc, char **argv)
{
    TestManifestRead test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_manifestread.moc"
