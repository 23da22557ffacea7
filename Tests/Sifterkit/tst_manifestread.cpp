#include "BackupFixture.h"

#include "Sifterkit/private/BackupIndex.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Where a file's content lies in the backup folder.
enum class Stored { Nested, Flat, NestedAndFlat, Nowhere };

// Writes a file of the backup folder (and its folder).
bool place(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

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
Q_DECLARE_METATYPE(Stored)

class TestManifestRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chosenDomains_data();
    void chosenDomains();
    void laterDomainDamaged();
    void storedFiles_data();
    void storedFiles();
    void mbdbRecords();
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

void TestManifestRead::storedFiles_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<bool>("upperCaseRow");
    QTest::addColumn<bool>("misplaced");
    QTest::newRow("under its two-digit folder") << Stored::Nested << false << false;
    QTest::newRow("directly in the backup folder") << Stored::Flat << false << false;
    QTest::newRow("in both places") << Stored::NestedAndFlat << false << false;
    QTest::newRow("not stored") << Stored::Nowhere << false << false;
    QTest::newRow("manifest row in upper case") << Stored::Nested << true << false;
    // A folder holding the file of an ID of another first byte: the folders'
    // lists, read apart, are not in order one after the other.
    QTest::newRow("another ID in a later folder") << Stored::Nested << false << true;
}

// The listing of the backup folder finds a file by its manifest row's ID
// wherever the backup keeps it, the same as the lookups through the file
// system do; names that are not exactly 40 hex digits, and files of IDs the
// manifest does not name (here the one sorting next to it), are no file.
void TestManifestRead::storedFiles()
{
    QFETCH(Stored, stored);
    QFETCH(bool, upperCaseRow);
    QFETCH(bool, misplaced);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    fixture.addMissingFile(kHome, kSms);
    fixture.write();
    const QString folder = fixture.folder();
    const QString id = BackupFixture::fileId(kHome, kSms);
    const QString sub = folder + QLatin1Char('/') + id.left(2) + QLatin1Char('/');
    if (upperCaseRow) {
        const QByteArray update = "UPDATE Files SET fileID = upper(fileID)";
        QVERIFY(alter(folder + QStringLiteral("/Manifest.db"), update.constData(), false));
    }
    const QByteArray nested = QByteArrayLiteral("nested content");
    const QByteArray flat = QByteArrayLiteral("flat");
    if (stored == Stored::Nested || stored == Stored::NestedAndFlat)
        QVERIFY(place(sub + id, nested));
    if (stored == Stored::Flat || stored == Stored::NestedAndFlat)
        QVERIFY(place(folder + QLatin1Char('/') + id, flat));
    if (misplaced) {
        const QString later
            = id.startsWith(QLatin1String("ff")) ? QStringLiteral("fe") : QStringLiteral("ff");
        QVERIFY(place(folder + QLatin1Char('/') + later + QLatin1Char('/') + QStringLiteral("00") + id.mid(2),
            QByteArrayLiteral("another file")));
    }
    // Names close to the ID that are not it, in both places.
    QString neighbour = id;
    neighbour[39] = neighbour.at(39) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QString notHex = id;
    notHex[20] = QLatin1Char('g');
    const QStringList odd {
        neighbour, id.left(39), id + QLatin1Char('0'), id + QStringLiteral(".txt"), notHex};
    for (const QString &name : odd) {
        QVERIFY(place(sub + name, QByteArrayLiteral("not this one, longer than the others")));
        QVERIFY(place(
            folder + QLatin1Char('/') + name, QByteArrayLiteral("nor this one, longer than the others")));
    }

    QTemporaryDir work;
    BackupIndex index;
    QString error;
    QVERIFY2(index.openBackup(folder, work.path(), &error), qPrintable(error));
    QCOMPARE(index.count(), 1);
    const BackupIndex::Entry *entry = index.find(kHome, kSms);
    QVERIFY(entry);
    QCOMPARE(entry->fileID(), id);

    const QString root = QFileInfo(folder).canonicalFilePath();
    QString expected;
    qint64 expectedSize = -1;
    if (stored == Stored::Nested || stored == Stored::NestedAndFlat) {
        expected = id.left(2) + QLatin1Char('/') + id;
        expectedSize = nested.size();
    } else if (stored == Stored::Flat) {
        expected = id;
        expectedSize = flat.size();
    }
    qint64 size = 0;
    const QString found = index.storedFile(*entry, &size);
    QCOMPARE(found, expected.isEmpty() ? QString() : folder + QLatin1Char('/') + expected);
    QCOMPARE(size, expectedSize);
    QCOMPARE(index.storedSizes({entry}, {}), QList<qint64> {expectedSize});
    const QString inRoot = expected.isEmpty() ? QString() : root + QLatin1Char('/') + expected;
    QCOMPARE(index.listedPath(kHome, kSms), inRoot);
    QCOMPARE(index.localPath(kHome, kSms), inRoot);
}

// Manifest.mbdb records each file's size and dates: each entry answers with
// its own record's, the size recorded rather than the file's.
void TestManifestRead::mbdbRecords()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    fixture.setManifest(BackupFixture::Manifest::Mbdb);
    fixture.setProductVersion(QStringLiteral("9.3"));
    const QDateTime smsDate = QDateTime::fromSecsSinceEpoch(1425204000);
    const QDateTime photoDate = QDateTime::fromSecsSinceEpoch(1468053000);
    fixture.addFile(kHome, kSms, QByteArrayLiteral("sms"), smsDate);
    fixture.addFile(kCamera, kPhoto, QByteArrayLiteral("PHOTO-DATA"), photoDate);
    fixture.write();
    QVERIFY(place(
        fixture.storedPath(kCamera, kPhoto), QByteArrayLiteral("grown since the manifest was written")));

    QTemporaryDir work;
    BackupIndex index;
    QString error;
    QVERIFY2(index.openBackup(fixture.folder(), work.path(), &error), qPrintable(error));
    const BackupIndex::Entry *sms = index.find(kHome, kSms);
    const BackupIndex::Entry *photo = index.find(kCamera, kPhoto);
    QVERIFY(sms && photo);
    qint64 size = 0, modified = 0, created = 0;
    index.loadFileInfo(*photo, &size, &modified, &created);
    QCOMPARE(size, 10);
    QCOMPARE(modified, photoDate.toSecsSinceEpoch());
    QCOMPARE(created, photoDate.toSecsSinceEpoch());
    index.loadFileInfo(*sms, &size, &modified, &created);
    QCOMPARE(size, 3);
    QCOMPARE(modified, smsDate.toSecsSinceEpoch());
    QVERIFY(!index.storedFile(*photo, &size).isEmpty());
    QCOMPARE(size, 10);
    QCOMPARE(index.storedSizes({sms, photo}, {}), (QList<qint64> {3, 10}));
}

int runManifestReadTests(int argc, char **argv)
{
    TestManifestRead test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_manifestread.moc"
