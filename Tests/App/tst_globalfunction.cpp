/*
 * Checks the static helpers of GlobalFunction, and with them URLManager and QKProductConfig, as a
 * Qt Test program. initTestCase() first points the standard folders and the defaults store into
 * one temporary directory, so the tests work on shared state that outlives a single test. Bundle
 * values are swapped per test through InfoOverride, while the free-space and network overrides are
 * process-wide and are put back at the end of the tests that set them. A slot ending in _data
 * feeds rows to the slot of the same name. Qt Test runs the slots in declaration order, and the
 * last test depends on that.
 */
#include "AppShared/GlobalFunction.h"
#include "AppShared/QKProductConfig.h"
#include "AppShared/URLManager.h"

#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/MainBundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Creates missing parent folders first, so tests can name deep paths such as "work/deep/a.txt"
// directly. An existing file is truncated. The bytes are flushed when f goes out of scope, so the
// file is complete once the helper returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // By default QVERIFY does a plain return, which is why this helper must return void. A failed
    // open is recorded as a test failure, but it leaves the helper alone: the calling test goes on
    // running.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Replaces some Info.plist values for the length of a test.
class InfoOverride
{
public:
    // An invalid QVariant in changes means "remove this key", so data rows can describe a missing
    // key with QVariant(). A valid value replaces or adds the entry.
    explicit InfoOverride(const QVariantMap &changes)
    {
        // Goes before the read so that the map copied next does not carry changes from an earlier
        // override. Overrides therefore do not stack: a second one starts afresh instead of adding
        // to the first.
        MainBundle::setInfoDictionaryForTesting({});
        QVariantMap info = MainBundle::infoDictionary();
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isValid())
                info.insert(it.key(), it.value());
            else
                info.remove(it.key());
        }
        MainBundle::setInfoDictionaryForTesting(info);
    }
    // Runs on early returns as well, so a failing QCOMPARE in a test does not leak its changed
    // values into the tests after it.
    ~InfoOverride() { MainBundle::setInfoDictionaryForTesting({}); }
};

} // namespace

// The private slots are found through the meta-object, so a new test needs a declaration here and
// no registration. Their order is the run order: add new slots before
// tempRootTakenBySomeoneElse(), which changes the temp folder for the rest of the process.
class tst_GlobalFunction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void folders();
    void removePath_data();
    void removePath();
    void isSpaceEnough_data();
    void isSpaceEnough();
    void isSpaceEnoughOnRealVolume();
    void fileSizes();
    void uniquePath_data();
    void uniquePath();
    void exportFileAccumulatesSuffixes();
    void cpPath_data();
    void cpPath();
    void cpPathKeepsFolderNames();
    void json();

    void brandName_data();
    void brandName();
    void documentBackupPathFollowsBrand();
    void allowUpdate_data();
    void allowUpdate();
    void compareVersion_data();
    void compareVersion();
    void compareVersionIsStrictWeakOrder();
    void isDeviceAOrLater_data();
    void isDeviceAOrLater();
    void isNeedUpdateITunes_data();
    void isNeedUpdateITunes();
    void systemVersionIsTheRealSystem();
    void iOSVersionTests_data();
    void iOSVersionTests();
    void scanCounter();
    void gaDimension();

    void linkParameters_data();
    void linkParameters();

    void productConfigStore();
    void productConfigFile();

    void deviceConnectLabel_data();
    void deviceConnectLabel();
    void deviceConnectEventSent();
    void deviceOnceConnectedOfflineFirst();

    void tempRootTakenBySomeoneElse();

private:
    // Root for the redirected folders, the defaults file and the product property list. It must
    // live as long as the test object, because the directory is deleted when this member is
    // destroyed.
    QTemporaryDir m_root;
};

void tst_GlobalFunction::initTestCase()
{
    // A failure in initTestCase() makes Qt Test skip the test functions, so nothing runs against
    // the user's real folders when the temporary directory could not be made.
    QVERIFY(m_root.isValid());
    // Both redirections must come before the first call into GlobalFunction, since the tests
    // expect paths below this root and counters that start empty.
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
}

void tst_GlobalFunction::cleanupTestCase()
{
    // Repeats the reset done in isSpaceEnough(), which is jumped over when a comparison there
    // fails and returns early.
    GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
    StandardPaths::setRootForTesting(QString());
    UserDefaults::setStoreFileForTesting(QString());
}

// The getters are expected to create their folders as well as name them, which is why the results
// are tested with isDir() and not just compared as strings.
void tst_GlobalFunction::folders()
{
    const QString temp = GlobalFunction::getTempDir();
    // cleanPath() drops a trailing or doubled slash, so that the joined string can match the
    // returned path character for character.
    QCOMPARE(temp, QDir::cleanPath(StandardPaths::systemTemporary()) + QStringLiteral("/BrennavostKovamir"));
    QVERIFY(QFileInfo(temp).isDir());
    // Private to the user: nobody else may read or enter it.
    QCOMPARE(QFileInfo(temp).permissions()
            & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
        QFile::Permissions());

    QCOMPARE(GlobalFunction::getBackupDir(), temp + QStringLiteral("/DeviceBackup"));
    QVERIFY(QFileInfo(GlobalFunction::getBackupDir()).isDir());
    QVERIFY(QFileInfo(GlobalFunction::restorePath()).isDir());
    QVERIFY(QFileInfo(GlobalFunction::getDecryptedDir()).isDir());

    QVERIFY(GlobalFunction::logsPath().startsWith(StandardPaths::applicationSupport()));
    QVERIFY(GlobalFunction::logsPath().endsWith(MainBundle::bundleIdentifier() + QStringLiteral("/Logs")));
    QVERIFY(QFileInfo(GlobalFunction::logsPath()).isDir());

    // No backup folder of the media library: nothing.
    QVERIFY(GlobalFunction::iTunesBackupPath().isEmpty());
    // Has to come after the check for an empty result: the same call must give nothing while the
    // folder is absent and its path once it exists. The folder stays in the shared root for the
    // later tests.
    QDir().mkpath(StandardPaths::applicationSupport() + QStringLiteral("/MobileSync/Backup"));
    QCOMPARE(GlobalFunction::iTunesBackupPath(),
        StandardPaths::applicationSupport() + QStringLiteral("/MobileSync/Backup"));
}

// The third row puts a "work_back" folder in place beforehand, so the removal has to choose some
// other name for its moved-aside copy.
void tst_GlobalFunction::removePath_data()
{
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<bool>("asideTaken");
    QTest::newRow("folder") << false << false;
    QTest::newRow("file") << true << false;
    QTest::newRow("folder, aside name taken") << false << true;
}

// Removal is a rename followed by a slow delete elsewhere, so the test has two stages: the path
// must be free as soon as the call returns, and the leftover copy must vanish later. At the end
// the directory holds "work" alone, which is 1 entry, or "work" and the untouched "work_back",
// which is 2.
void tst_GlobalFunction::removePath()
{
    QFETCH(bool, isFile);
    QFETCH(bool, asideTaken);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("work"));
    if (isFile) {
        writeFile(path, "old");
    } else {
        // A nested file makes the folder non-empty, so a plain rmdir could not remove it.
        writeFile(path + QStringLiteral("/deep/a.txt"), "old contents");
    }
    const QString oldAside = path + QStringLiteral("_back");
    if (asideTaken)
        writeFile(oldAside + QStringLiteral("/left.txt"), "from an earlier removal");

    GlobalFunction::removePath(path);
    // The path is free at once: new work can start there.
    QVERIFY(!QFileInfo::exists(path));
    // mkpath() also succeeds on a folder that already exists, so this line proves nothing without
    // the existence check before it. In the "file" row a folder now takes the place of the old
    // file.
    QVERIFY(QDir().mkpath(path));
    writeFile(path + QStringLiteral("/new.txt"), "new");

    // The moved-aside copy goes away in the background; the new folder stays.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
        asideTaken ? 2 : 1, 10000);
    // Checked after the background delete has finished, to show that the delete worked on the
    // renamed copy and not on the original path, which is in use again by then.
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/new.txt")));
    if (asideTaken)
        QVERIFY(QFileInfo::exists(oldAside + QStringLiteral("/left.txt")));
}

// The result is the number of bytes missing, with 0 meaning enough. Only 40% of the free space may
// be used: of 10000 free bytes 4000 count, so a need of 4000 gives 0 and a need of 4001 gives 1. A
// failed query, -1, counts as no space at all, so the whole need of 500 comes back rather than a
// figure computed from the negative number.
void tst_GlobalFunction::isSpaceEnough_data()
{
    QTest::addColumn<double>("freeBytes");
    QTest::addColumn<qint64>("need");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("need 0") << 10000.0 << qint64(0) << qint64(0);
    QTest::newRow("40% equals the need") << 10000.0 << qint64(4000) << qint64(0);
    QTest::newRow("one byte short") << 10000.0 << qint64(4001) << qint64(1);
    QTest::newRow("large volume") << 1.0e12 << qint64(200000000) << qint64(0);
    QTest::newRow("full volume") << 0.0 << qint64(100000000) << qint64(100000000);
    QTest::newRow("query failed") << -1.0 << qint64(500) << qint64(500);
}

// The same row is run with a destination and with an empty one, and both must give the same
// answer, because the override replaces the figure for either.
void tst_GlobalFunction::isSpaceEnough()
{
    QFETCH(double, freeBytes);
    QFETCH(qint64, need);
    QFETCH(qint64, expected);
    GlobalFunction::setFreeSpaceOverrideForTesting(freeBytes);
    QCOMPARE(GlobalFunction::isSpaceEnough(need, m_root.path()), expected);
    QCOMPARE(GlobalFunction::isSpaceEnough(need, QString()), expected);
    // Without this reset the next test would measure the pretend volume instead of the real one.
    GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
}

void tst_GlobalFunction::isSpaceEnoughOnRealVolume()
{
    // A destination that is not made yet is judged by the volume it will be on.
    QCOMPARE(GlobalFunction::isSpaceEnough(1, m_root.filePath(QStringLiteral("not/made/yet"))), qint64(0));
    QCOMPARE(GlobalFunction::isSpaceEnough(1, QString()), qint64(0));
    QVERIFY(GlobalFunction::freeDiskSpace() > 0);
}

// Sizes are summed over the whole tree, hidden files included: "ten.bin" gives 10 and "sub/.five"
// gives 5, so the folder counts 15. An empty folder, a missing path and an empty string all give 0
// and no error value, so a caller cannot tell them apart by the result.
void tst_GlobalFunction::fileSizes()
{
    QTemporaryDir dir;
    QCOMPARE(GlobalFunction::fileSizeAtPath(dir.path()), qint64(0));
    writeFile(dir.filePath(QStringLiteral("ten.bin")), QByteArray(10, 'x'));
    writeFile(dir.filePath(QStringLiteral("sub/.five")), QByteArray(5, 'y'));
    QCOMPARE(GlobalFunction::fileSizeAtPath(dir.path()), qint64(15));
    QCOMPARE(GlobalFunction::fileSizeWithPath(dir.filePath(QStringLiteral("ten.bin"))), qint64(10));
    QCOMPARE(GlobalFunction::fileSizeAtPath(dir.filePath(QStringLiteral("missing"))), qint64(0));
    QCOMPARE(GlobalFunction::fileSizeWithPath(QString()), qint64(0));
    // A link back to the folder is not followed round and round.
    QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("sub/loop"))));
    // Still 15: the link adds neither its own size nor the contents of the folder it points to.
    // Following it would count the files again or never end.
    QCOMPARE(GlobalFunction::fileSizeAtPath(dir.path()), qint64(15));
}

// The number goes in front of the extension and counts up from 1 until a free name is found. With
// "photo.jpg" and "photo(1).jpg" present the answer is "photo(2).jpg", not "photo(1)(1).jpg".
void tst_GlobalFunction::uniquePath_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << "photo.jpg"
                          << "photo.jpg";
    QTest::newRow("taken") << QStringList {"photo.jpg"} << "photo.jpg"
                           << "photo(1).jpg";
    QTest::newRow("two taken") << QStringList {"photo.jpg", "photo(1).jpg"} << "photo.jpg"
                               << "photo(2).jpg";
    QTest::newRow("no extension") << QStringList {"notes"} << "notes"
                                  << "notes(1)";
}

void tst_GlobalFunction::uniquePath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &name : existing)
        writeFile(dir.filePath(name), "x");
    QCOMPARE(GlobalFunction::uniquePath(dir.filePath(path)), dir.filePath(expected));
}

// Unlike uniquePath(), each further try builds on the name tried before it. "a.png" is taken, so
// "a_1.png" is tried; that is taken too, so "_2" is added to "a_1" and the result is "a_1_2.png",
// not "a_2.png".
void tst_GlobalFunction::exportFileAccumulatesSuffixes()
{
    QTemporaryDir dir;
    // Asked before any file exists, so the plain name must come back unchanged. The files written
    // next then force the two suffixes.
    QCOMPARE(GlobalFunction::exportFile(dir.path(), QStringLiteral("a.png")),
        dir.filePath(QStringLiteral("a.png")));
    writeFile(dir.filePath(QStringLiteral("a.png")), "x");
    writeFile(dir.filePath(QStringLiteral("a_1.png")), "x");
    QCOMPARE(GlobalFunction::exportFile(dir.path(), QStringLiteral("a.png")),
        dir.filePath(QStringLiteral("a_1_2.png")));
    // A name without extension gets no trailing dot.
    writeFile(dir.filePath(QStringLiteral("notes")), "x");
    QCOMPARE(GlobalFunction::exportFile(dir.path(), QStringLiteral("notes")),
        dir.filePath(QStringLiteral("notes_1")));
}

// Rows give the source file name, the requested name, the files already in the target folder and
// the name the copy must end up with. An empty requested name falls back to the name of the
// source.
void tst_GlobalFunction::cpPath_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("source name") << "a.txt"
                                 << "" << QStringList() << "a.txt";
    // Two changes meet in this row: the leading dot becomes an underscore, so the copy is not
    // hidden, and ".pic" becomes ".png".
    QTest::newRow("hidden picture") << "x"
                                    << ".hidden.pic" << QStringList() << "_hidden.png";
    // The clash is with the converted name "_hidden.png", so the search for a free name has to run
    // after the conversion. Testing ".hidden.pic" for a clash would find nothing and miss the
    // existing file.
    QTest::newRow("hidden picture taken") << "x"
                                          << ".hidden.pic" << QStringList {"_hidden.png"} << "_hidden(1).png";
    // A slash inside the name would otherwise point into a subfolder "a", so it is turned into a
    // dash.
    QTest::newRow("slashes") << "x"
                             << "a/b.txt" << QStringList() << "a-b.txt";
    // The number goes before the first dot of the name, which keeps ".tar.gz" together:
    // "a(1).tar.gz" and not "a.tar(1).gz".
    QTest::newRow("double extension taken") << "x"
                                            << "a.tar.gz" << QStringList {"a.tar.gz"} << "a(1).tar.gz";
    QTest::newRow("no extension taken") << "x"
                                        << "plain" << QStringList {"plain", "plain(1)"} << "plain(2)";
}

// Source and target are separate directories, so names in "existing" can clash with the copy but
// not with the source. The contents "payload" and "old" tell a fresh copy from a file that was
// already there.
void tst_GlobalFunction::cpPath()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir src;
    QTemporaryDir dst;
    writeFile(src.filePath(sourceName), "payload");
    for (const QString &e : existing)
        writeFile(dst.filePath(e), "old");
    QVERIFY(GlobalFunction::cpPath(src.filePath(sourceName), dst.path(), name));
    QFile copied(dst.filePath(expected));
    // Passes the expected name as the message, since a failure here usually means that the copy
    // was stored under another name.
    QVERIFY2(copied.open(QIODevice::ReadOnly), qPrintable(expected));
    QCOMPARE(copied.readAll(), QByteArray("payload"));
    // Files that were there are left alone.
    for (const QString &e : existing) {
        QFile old(dst.filePath(e));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
    // An empty source and a source that does not exist must both be reported as false. Neither may
    // look like a finished copy.
    QVERIFY(!GlobalFunction::cpPath(QString(), dst.path(), name));
    QVERIFY(!GlobalFunction::cpPath(src.filePath(QStringLiteral("missing")), dst.path(), name));
}

void tst_GlobalFunction::cpPathKeepsFolderNames()
{
    // Only the file's own ".pic" extension changes, never a folder in the path.
    QTemporaryDir src;
    QTemporaryDir dst;
    writeFile(src.filePath(QStringLiteral("IMG.pic")), "payload");
    // The folder name contains ".pic" on purpose. Replacing that text across the whole path would
    // turn "My.pictures" into "My.pngtures", the name the last check looks for.
    const QString folder = dst.filePath(QStringLiteral("My.pictures"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(GlobalFunction::cpPath(src.filePath(QStringLiteral("IMG.pic")), folder, QString()));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/IMG.png")));
    QVERIFY(!QFileInfo::exists(dst.filePath(QStringLiteral("My.pngtures"))));
}

// Text and value must survive a round trip through both functions. The numbers may come back as
// another numeric type than int, but QVariant compares numbers by value, so the maps are still
// equal.
void tst_GlobalFunction::json()
{
    const QVariantMap object {{QStringLiteral("name"), QStringLiteral("Anna")},
        {QStringLiteral("list"), QVariantList {1, 2, 3}},
        {QStringLiteral("nested"), QVariantMap {{QStringLiteral("k"), true}}}};
    const QString text = GlobalFunction::encodeToJosnString(object);
    // No line breaks and no leading space: the text has to be the compact form, not an indented
    // one.
    QVERIFY(!text.contains(QLatin1Char('\n')));
    QVERIFY(!text.startsWith(QLatin1Char(' ')));
    QCOMPARE(GlobalFunction::decodeJosnString(text).toMap(), object);
    // A bare number is neither an object nor a list, and encoding it yields an empty string.
    // Broken text on the way back yields an invalid QVariant, so callers test the result with
    // isValid().
    QCOMPARE(GlobalFunction::encodeToJosnString(QVariant(42)), QString());
    QVERIFY(!GlobalFunction::decodeJosnString(QStringLiteral("{not json")).isValid());
}

// Maps the "WebMark" bundle value to a brand number. A missing or unknown mark falls back to 0,
// the number of "QK", and some numbers have two spellings: "Sablewyn" and "SablewynNet" both give
// 4. The expected column is quint64 because QCOMPARE needs the same type on both sides.
void tst_GlobalFunction::brandName_data()
{
    QTest::addColumn<QVariant>("mark");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("QK") << QVariant(QStringLiteral("QK")) << quint64(0);
    QTest::newRow("qk, other case") << QVariant(QStringLiteral("qk")) << quint64(0);
    QTest::newRow("missing") << QVariant() << quint64(0);
    QTest::newRow("unknown") << QVariant(QStringLiteral("Elsewhere")) << quint64(0);
    QTest::newRow("Net") << QVariant(QStringLiteral("Net")) << quint64(1);
    QTest::newRow("Bing") << QVariant(QStringLiteral("Bing")) << quint64(2);
    QTest::newRow("Yahoo") << QVariant(QStringLiteral("Yahoo")) << quint64(3);
    QTest::newRow("Sablewyn") << QVariant(QStringLiteral("Sablewyn")) << quint64(4);
    QTest::newRow("SablewynNet") << QVariant(QStringLiteral("SablewynNet")) << quint64(4);
    QTest::newRow("Pellowarden") << QVariant(QStringLiteral("Pellowarden")) << quint64(5);
    QTest::newRow("tarnvalesoft") << QVariant(QStringLiteral("tarnvalesoft")) << quint64(5);
    QTest::newRow("Custom") << QVariant(QStringLiteral("Custom")) << quint64(6);
}

void tst_GlobalFunction::brandName()
{
    QFETCH(QVariant, mark);
    QFETCH(quint64, expected);
    InfoOverride info({{QStringLiteral("WebMark"), mark}});
    QCOMPARE(GlobalFunction::brandName(), expected);
}

// Changes the mark twice within one process, so a folder name remembered from the first call would
// fail the second comparison. The inner block ends the first override before the second one is set
// up.
void tst_GlobalFunction::documentBackupPathFollowsBrand()
{
    {
        InfoOverride info({{QStringLiteral("WebMark"), QStringLiteral("SablewynNet")}});
        QCOMPARE(QFileInfo(GlobalFunction::documentBackupPath()).fileName(),
            QStringLiteral("Sablewyn iOS Data Recovery"));
    }
    InfoOverride info({{QStringLiteral("WebMark"), QStringLiteral("Net")}});
    QCOMPARE(
        QFileInfo(GlobalFunction::documentBackupPath()).fileName(), QStringLiteral("Brennavost Kovamir"));
    QVERIFY(QFileInfo(GlobalFunction::documentBackupPath()).isDir());
}

// The bundle value switches updates off, so the sense is inverted: a missing key or 0 allows them,
// and a nonzero number such as 1 or 7 forbids them.
void tst_GlobalFunction::allowUpdate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("missing") << QVariant() << true;
    QTest::newRow("0") << QVariant(0) << true;
    QTest::newRow("1") << QVariant(1) << false;
    QTest::newRow("7") << QVariant(7) << false;
}

void tst_GlobalFunction::allowUpdate()
{
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    InfoOverride info({{QStringLiteral("DisableUpdate"), value}});
    QCOMPARE(GlobalFunction::allowUpdate(), expected);
}

// Runs of digits compare as numbers, not as text: "12.10" is above "12.9" because 10 is greater
// than 9, and "01" equals "1". Missing trailing parts count as zero, so "13.0.0" equals "13" while
// "13.0.1" is above it. Letters still decide where they differ first: in "iPad8,1" and
// "iPhone11,1" the "a" comes before the "h", and the numbers are never reached.
void tst_GlobalFunction::compareVersion_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("12.10 > 12.9") << "12.10"
                                  << "12.9" << 1;
    QTest::newRow("product types by number") << "iPhone11,1"
                                             << "iPhone9,2" << 1;
    QTest::newRow("13.0 == 13") << "13.0"
                                << "13" << 0;
    QTest::newRow("13.0.0 == 13") << "13.0.0"
                                  << "13" << 0;
    QTest::newRow("13 < 13.0.1") << "13"
                                 << "13.0.1" << -1;
    QTest::newRow("12.4.1 < 13") << "12.4.1"
                                 << "13" << -1;
    QTest::newRow("leading zeros") << "1.01"
                                   << "1.1" << 0;
    QTest::newRow("empty first") << ""
                                 << "1" << -1;
    QTest::newRow("iPad vs iPhone") << "iPad8,1"
                                    << "iPhone11,1" << -1;
}

void tst_GlobalFunction::compareVersion()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(GlobalFunction::compareVersion(a, b), expected);
    // Swapping the arguments must flip the sign. As the expected values are -1, 0 and 1, the
    // function has to return exactly these and not just some negative or positive number.
    QCOMPARE(GlobalFunction::compareVersion(b, a), -expected);
}

// std::sort has undefined behaviour if its comparison is not a strict weak order, so the rules are
// checked over all triples of the samples. The samples mix digits, letters, dots, empty text and
// equal spellings such as "1" and "1.0", where an order pieced together from several rules is most
// likely to contradict itself.
void tst_GlobalFunction::compareVersionIsStrictWeakOrder()
{
    const QStringList samples {"", "0", "1", "1.0", "1.01", "1.1", "1.10", "1.9", "10", "9", "13", "13.0",
        "13.0.1", "12.4.1", "iPhone9,2", "iPhone11,1", "iPad8,1", "a", "a1", "a01", "1a", "1.a", ".1"};
    auto less = [](const QString &x, const QString &y) { return GlobalFunction::compareVersion(x, y) < 0; };
    for (const QString &a : samples) {
        QVERIFY(!less(a, a));
        for (const QString &b : samples) {
            if (less(a, b))
                QVERIFY2(!less(b, a), qPrintable(a + QStringLiteral(" / ") + b));
            for (const QString &c : samples) {
                if (less(a, b) && less(b, c))
                    QVERIFY2(
                        less(a, c), qPrintable(a + QStringLiteral(" < ") + b + QStringLiteral(" < ") + c));
                // Two versions are equivalent when neither is less than the other. That relation
                // must be transitive too: if "13" matches "13.0" and "13.0" matches a third
                // version, "13" has to match the third one as well.
                const bool eqAB = !less(a, b) && !less(b, a);
                const bool eqBC = !less(b, c) && !less(c, b);
                if (eqAB && eqBC)
                    QVERIFY(!less(a, c) && !less(c, a));
            }
        }
    }
    QStringList sorted = samples;
    std::sort(sorted.begin(), sorted.end(), less);
    QVERIFY(std::is_sorted(sorted.begin(), sorted.end(), less));
}

// The limit depends on the family: iPads count from 8 and iPhones from 11. The rows sit on both
// sides of it, and "iPad7,12" shows that a high second number does not make up for a low first
// one. "iPod9,1" stays false although its number is above the iPad limit, and so does an empty
// type.
void tst_GlobalFunction::isDeviceAOrLater_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("expected");
    QTest::newRow("iPad8,1") << "iPad8,1" << true;
    QTest::newRow("iPad7,12") << "iPad7,12" << false;
    QTest::newRow("iPhone10,6") << "iPhone10,6" << false;
    QTest::newRow("iPhone11,1") << "iPhone11,1" << true;
    QTest::newRow("iPhone12,1") << "iPhone12,1" << true;
    QTest::newRow("iPod9,1") << "iPod9,1" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_GlobalFunction::isDeviceAOrLater()
{
    QFETCH(QString, type);
    QFETCH(bool, expected);
    QCOMPARE(GlobalFunction::isDeviceAOrLater(type), expected);
}

// Three rules meet here. From system 10.15 on the answer is no, even when no iTunes version is
// given. Below that, a missing iTunes or 12.5.0 needs the update whatever the device is. For
// 12.6.0 the device decides: "iPhone11,2" needs it, while "iPhone10,3" or no device does not. With
// 12.8.0 the newer device is satisfied too.
void tst_GlobalFunction::isNeedUpdateITunes_data()
{
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("iTunes");
    QTest::addColumn<bool>("hasDevice");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("expected");
    QTest::newRow("12.6 with a newer device") << "10.14.6"
                                              << "12.6.0" << true << "iPhone11,2" << true;
    QTest::newRow("12.6 with an older device") << "10.14.6"
                                               << "12.6.0" << true << "iPhone10,3" << false;
    QTest::newRow("12.6 without device") << "10.14.6"
                                         << "12.6.0" << false << "" << false;
    QTest::newRow("12.5.0 for any device") << "10.14.6"
                                           << "12.5.0" << true << "iPhone10,3" << true;
    QTest::newRow("no media library") << "10.14.6"
                                      << "" << false << "" << true;
    QTest::newRow("12.8 with a newer device") << "10.14.6"
                                              << "12.8.0" << true << "iPhone11,2" << false;
    QTest::newRow("10.15 and later never") << "10.15"
                                           << "" << true << "iPhone11,2" << false;
}

// This variant takes every input as an argument, so the rows give the same result on any machine,
// whatever system or iTunes it has.
void tst_GlobalFunction::isNeedUpdateITunes()
{
    QFETCH(QString, system);
    QFETCH(QString, iTunes);
    QFETCH(bool, hasDevice);
    QFETCH(QString, type);
    QFETCH(bool, expected);
    QCOMPARE(GlobalFunction::isNeedUpdateITunesFor(system, iTunes, hasDevice, type), expected);
}

void tst_GlobalFunction::systemVersionIsTheRealSystem()
{
    // The reported system is this one, not a fixed version of another.
    const QString system = GlobalFunction::systemVersion();
    QVERIFY(!system.isEmpty());
    QVERIFY(system != QLatin1String("10.15.7"));
    QCOMPARE(system, QSysInfo::prettyProductName());
    // The gates that ask for an update of the media library still pass.
    QVERIFY(!GlobalFunction::isNeedUpdateITunes(nullptr));
}

// The test means "at least", not "equal": "16.1" passes for "15". An empty version passes as well,
// although compareVersion() ranks empty text below "1", so the missing version needs its own case
// and cannot be left to the comparison.
void tst_GlobalFunction::iOSVersionTests_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("expected");
    QTest::newRow("12.4.1 is not 13") << "12.4.1"
                                      << "13" << false;
    QTest::newRow("13.0 is 13") << "13.0"
                                << "13" << true;
    QTest::newRow("14.8 is not 15") << "14.8"
                                    << "15" << false;
    QTest::newRow("16.1 is 15") << "16.1"
                                << "15" << true;
    QTest::newRow("missing version") << ""
                                     << "13" << true;
}

void tst_GlobalFunction::iOSVersionTests()
{
    QFETCH(QString, version);
    QFETCH(QString, reference);
    QFETCH(bool, expected);
    QCOMPARE(GlobalFunction::isIOSVersionAtLeast(version, reference), expected);
}

// The count is kept per identifier and starts at 0 because the defaults store is a fresh file in
// the temporary root. The two named calls count; the one with an empty identifier is dropped, so
// it neither raises the first count nor creates one of its own.
void tst_GlobalFunction::scanCounter()
{
    QCOMPARE(GlobalFunction::deviceScannedCount(QStringLiteral("udid-1")), 0);
    GlobalFunction::addScanDeiceID(QStringLiteral("udid-1"));
    GlobalFunction::addScanDeiceID(QStringLiteral("udid-1"));
    GlobalFunction::addScanDeiceID(QString());
    QCOMPARE(GlobalFunction::deviceScannedCount(QStringLiteral("udid-1")), 2);
    QCOMPARE(GlobalFunction::deviceScannedCount(QString()), 0);
}

// The version fills cd1 and the mark itself fills cd3: "Bing" appears as text, not as the number 2
// that brandName() gives for it.
void tst_GlobalFunction::gaDimension()
{
    InfoOverride info({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.3.4")},
        {QStringLiteral("WebMark"), QStringLiteral("Bing")}});
    QCOMPARE(GlobalFunction::gaDimension(), QStringLiteral("&cd1=2.3.4&cd3=Bing&cd4=En"));
}

void tst_GlobalFunction::linkParameters_data()
{
    QTest::addColumn<QVariant>("hasVersion");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    const QString url = QStringLiteral("https://example.test/help?pid=%@");
    QTest::newRow("filled") << QVariant() << "SupportURL" << url << "https://example.test/help?pid=p42";
    QTest::newRow("filled, version off")
        << QVariant(0) << "SupportURL" << url << "https://example.test/help?pid=p42";
    QTest::newRow("filled and versioned")
        << QVariant(1) << "GuideURL" << url << "https://example.test/help?pid=p42&v=3.1.0";
    QTest::newRow("no placeholder, versioned") << QVariant(1) << "HomeURL"
                                               << "https://example.test/"
                                               << "https://example.test/&v=3.1.0";
    QTest::newRow("copyright raw") << QVariant(1) << "Copyright"
                                   << "(c) %@ maker"
                                   << "(c) %@ maker";
    QTest::newRow("home string raw") << QVariant(1) << "HomeString"
                                     << "example.test"
                                     << "example.test";
    QTest::newRow("missing key") << QVariant(1) << "SupportURL" << QString() << QString();
}

void tst_GlobalFunction::linkParameters()
{
    QFETCH(QVariant, hasVersion);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // A null value becomes an invalid QVariant, which makes InfoOverride remove the key. That is
    // how the "missing key" row works, and the reason for testing isNull() and not isEmpty().
    InfoOverride info({{QStringLiteral("pid"), QStringLiteral("p42")},
        {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.1.0")},
        {QStringLiteral("LinkHasVersion"), hasVersion},
        {key, value.isNull() ? QVariant() : QVariant(value)}});
    QCOMPARE(URLManager::localURLWithKey(key), expected);
    QCOMPARE(URLManager::pidStr(), QStringLiteral("p42"));
    // supportURL() is tied to one key, so comparing it in the rows for other keys would look up an
    // entry that they do not set.
    if (key == QLatin1String("SupportURL"))
        QCOMPARE(URLManager::supportURL(), expected);
}

void tst_GlobalFunction::productConfigStore()
{
    // Starts without the stored dictionary, so the checks below can tell an absent entry from an
    // empty one.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("keyChains"));
    QVERIFY(!QKProductConfig::valueForKey(QStringLiteral("GASytemInfo")).isValid());
    // Storing an invalid value under an unused key adds no entry, yet the dictionary itself is
    // written, so afterwards it exists and is empty.
    QKProductConfig::setValue(QVariant(), QStringLiteral("nothing"));
    QVERIFY(UserDefaults::standard().contains(QStringLiteral("keyChains")));
    QVERIFY(UserDefaults::standard().dictionaryForKey(QStringLiteral("keyChains")).isEmpty());
    QKProductConfig::setValue(true, QStringLiteral("GASytemInfo"));
    QKProductConfig::setValue(QStringLiteral("x"), QStringLiteral("other"));
    QCOMPARE(QKProductConfig::valueForKey(QStringLiteral("GASytemInfo")).toBool(), true);
    QCOMPARE(QKProductConfig::valueForKey(QStringLiteral("other")).toString(), QStringLiteral("x"));
    // For a key that is in use, an invalid value acts as a removal.
    QKProductConfig::setValue(QVariant(), QStringLiteral("other"));
    QVERIFY(!QKProductConfig::valueForKey(QStringLiteral("other")).isValid());
}

void tst_GlobalFunction::productConfigFile()
{
    // These two checks must come before setUpConfigFile(): with no file chosen, reading gives an
    // invalid value and writing reports false. The chosen path is not reset afterwards, so an
    // earlier test that sets it would break them.
    QVERIFY(!QKProductConfig::configValueForKey(QStringLiteral("a")).isValid());
    QVERIFY(!QKProductConfig::setConfigValue(1, QStringLiteral("a")));
    const QString path = m_root.filePath(QStringLiteral("product.plist"));
    // The file starts with an unrelated entry. Finding "keep" again at the end shows that
    // setConfigValue() merges into the existing contents and does not write a new file holding
    // just its own key.
    QVERIFY(PropertyList::writeFile(
        path, QVariantMap {{QStringLiteral("keep"), QStringLiteral("me")}}, PropertyList::Format::Xml));
    QKProductConfig::setUpConfigFile(path);
    QVERIFY(QKProductConfig::setConfigValue(7, QStringLiteral("a")));
    QCOMPARE(QKProductConfig::configValueForKey(QStringLiteral("a")).toInt(), 7);
    QCOMPARE(
        PropertyList::readFile(path).toMap().value(QStringLiteral("keep")).toString(), QStringLiteral("me"));
}

// Parts are joined with underscores, and a gap is treated differently by position. With part 1
// present an empty part 2 is written as "NULL", so "P1" alone gives "P1_NULL". With part 1 empty
// nothing stands in for it, so "P2" and "P3" give "P2_P3". An empty part 3 is left off. The action
// "BeforeEnterDeviceConnect" overrules the parts and gives "SelectDataType".
void tst_GlobalFunction::deviceConnectLabel_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("part1");
    QTest::addColumn<QString>("part2");
    QTest::addColumn<QString>("part3");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1 and 3") << "Act"
                             << "RecoverFormDevice"
                             << ""
                             << "ClickBackHome"
                             << "RecoverFormDevice_NULL_ClickBackHome";
    QTest::newRow("1 only") << "Act"
                            << "P1"
                            << ""
                            << ""
                            << "P1_NULL";
    QTest::newRow("1 2 3") << "Act"
                           << "P1"
                           << "P2"
                           << "P3"
                           << "P1_P2_P3";
    QTest::newRow("2 and 3") << "Act"
                             << ""
                             << "P2"
                             << "P3"
                             << "P2_P3";
    QTest::newRow("2 only") << "Act"
                            << ""
                            << "P2"
                            << ""
                            << "P2";
    QTest::newRow("3 only") << "Act"
                            << ""
                            << ""
                            << "ClickCloseProgram"
                            << "ClickCloseProgram";
    QTest::newRow("none") << "Act"
                          << ""
                          << ""
                          << ""
                          << "";
    QTest::newRow("before connect") << "BeforeEnterDeviceConnect"
                                    << "P1"
                                    << "P2"
                                    << "P3"
                                    << "SelectDataType";
}

void tst_GlobalFunction::deviceConnectLabel()
{
    QFETCH(QString, action);
    QFETCH(QString, part1);
    QFETCH(QString, part2);
    QFETCH(QString, part3);
    QFETCH(QString, expected);
    // Action and parts are static state, so values from the previous row would remain without this
    // reset.
    GlobalFunction::resetDeviceConnectEventsForTesting();
    GlobalFunction::setRecv_DeviceConnect2Label(action);
    // An empty action must not wipe the one just set, as the comparison below confirms. The parts
    // have no such rule here: rows pass empty parts on purpose.
    GlobalFunction::setRecv_DeviceConnect2Label(QString()); // ignored
    GlobalFunction::setRecv_DeviceConnect3Label_1(part1);
    GlobalFunction::setRecv_DeviceConnect3Label_2(part2);
    GlobalFunction::setRecv_DeviceConnect3Label_3(part3);
    QCOMPARE(GlobalFunction::Recv_DeviceConnect2Label(), action);
    QCOMPARE(GlobalFunction::recvDeviceConnectLabel(), expected);
    // Going home clears the parts and keeps the action.
    GlobalFunction::resetRecv_DeviceLabel();
    QCOMPARE(GlobalFunction::Recv_DeviceConnect2Label(), action);
    QCOMPARE(GlobalFunction::Recv_DeviceConnect3Label_3(), QString());
}

void tst_GlobalFunction::deviceConnectEventSent()
{
    GlobalFunction::resetDeviceConnectEventsForTesting();
    // The event log is shared by the whole process, so it is emptied before counting.
    VXGALogManager::shared()->clearRecordedEvents();
    GlobalFunction::setRecv_DeviceConnect2Label(QStringLiteral("EnterScan"));
    GlobalFunction::setRecv_DeviceConnect3Label_1(QStringLiteral("RecoverFormDevice"));
    // 0 stands for offline and 1 for online; -1 at the end lifts the override.
    Helper::setNetworkOverrideForTesting(0);
    GlobalFunction::asyncSendRecv_DeviceConnectGA();
    QVERIFY(VXGALogManager::shared()->recordedEvents().isEmpty());
    Helper::setNetworkOverrideForTesting(1);
    // Exactly one event may exist after this call. Two would mean that the offline attempt had
    // been queued and sent later instead of dropped. The list is read straight away, so the event
    // has to be recorded by the time the call returns.
    GlobalFunction::asyncSendRecv_DeviceConnectGA();
    const QList<GAEvent> events = VXGALogManager::shared()->recordedEvents();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().category, QStringLiteral("DeviceConnectSuccess"));
    QCOMPARE(events.first().action, QStringLiteral("EnterScan"));
    QCOMPARE(events.first().label, QStringLiteral("RecoverFormDevice_NULL"));
    Helper::setNetworkOverrideForTesting(-1);
}

// The once-only mark is used up by the first call even when that call is offline. The second call
// is online and still sends nothing, so a process that starts offline never reports the event
// unless the state is reset.
void tst_GlobalFunction::deviceOnceConnectedOfflineFirst()
{
    GlobalFunction::resetDeviceConnectEventsForTesting();
    VXGALogManager::shared()->clearRecordedEvents();
    Helper::setNetworkOverrideForTesting(0);
    GlobalFunction::asyncDeviceOnceConnected();
    Helper::setNetworkOverrideForTesting(1);
    GlobalFunction::asyncDeviceOnceConnected();
    QVERIFY(VXGALogManager::shared()->recordedEvents().isEmpty());

    // After the reset and still online, the first call sends and the second is swallowed, which
    // gives one event in total. The log needs no clearing here because it was just found empty.
    GlobalFunction::resetDeviceConnectEventsForTesting();
    GlobalFunction::asyncDeviceOnceConnected();
    GlobalFunction::asyncDeviceOnceConnected();
    const QList<GAEvent> events = VXGALogManager::shared()->recordedEvents();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().category, QStringLiteral("ConnectSuccess"));
    QCOMPARE(events.first().action, QStringLiteral("DeviceRecognize"));
    QVERIFY(!events.first().hasLabel);
    Helper::setNetworkOverrideForTesting(-1);
}

void tst_GlobalFunction::tempRootTakenBySomeoneElse()
{
    // A link planted at the root's name is not followed: the application
    // works in a fresh private folder instead. (Runs last: the choice holds
    // for the rest of the process.)
    const QString expected
        = QDir::cleanPath(StandardPaths::systemTemporary()) + QStringLiteral("/BrennavostKovamir");
    QTemporaryDir elsewhere;
    // The real folder left by the earlier tests has to go first, because QFile::link() does not
    // replace something that already has the name.
    QVERIFY(QDir(expected).removeRecursively());
    QVERIFY(QFile::link(elsewhere.path(), expected));
    const QString root = GlobalFunction::getTempDir();
    QVERIFY(root != expected);
    QVERIFY(QFileInfo(root).isDir());
    QVERIFY(!QFileInfo(root).isSymLink());
    // A second call must return the same replacement folder. Making a new one per call would
    // scatter the files of one run over several folders.
    QCOMPARE(GlobalFunction::getTempDir(), root);
    // An empty target shows that nothing was created through the link, not even a subfolder.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    QFile::remove(expected);
}

// Expands to main(), which creates the application object and runs the slots. The .moc include has
// to stay after the class because a Q_OBJECT class defined in a .cpp file has its meta-object code
// compiled in this same unit.
QTEST_MAIN(tst_GlobalFunction)
#include "tst_globalfunction.moc"
