/*
 * Runs the application's foundation layer against real files, threads and a local HTTP server,
 * from property lists and guarded file access to queues, notifications, settings, strings, the log
 * and usage events. Helpers in the unnamed namespace build the input, including binary lists
 * assembled byte by byte so that they can be nested or broken at will. initTestCase points the
 * settings store, the standard paths and the log into one temporary folder. These are shared by
 * the whole process, so a test that redirects the settings store or the log sets it back at its
 * end.
 */
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/MainBundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SafeFile.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"
#include "Foundation/WeakDelegate.h"
#include "Foundation/private/StringsFile.h"

#include "../Support/TestHttpServer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPoint>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <vector>

// Lets the enum travel inside a QVariant, which is how a test table stores its cells. The format
// column of plistRoundTripKeepsKinds_data depends on it.
Q_DECLARE_METATYPE(PropertyList::Format)

namespace {

// Dates are built in UTC so that the expected values do not shift with the time zone of the
// machine. Milliseconds default to 0 because XML property lists store whole seconds.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// A dictionary shaped like a backup's Info.plist, with every kind of value.
QVariantMap backupInfo()
{
    QVariantMap itunesFiles;
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty.
    itunesFiles.insert(QStringLiteral("iTunesPrefs"), QByteArray("\x00\x01\x02\xff", 4));
    itunesFiles.insert(QStringLiteral("empty"), QByteArray());
    QVariantMap info;
    info.insert(QStringLiteral("Device Name"), QStringLiteral("Anna’s iPhone ✓"));
    info.insert(QStringLiteral("Last Backup Date"), utc(2023, 5, 17, 9, 30, 12));
    // Property list dates count from the start of 2001, so this one is stored as a negative number
    // of seconds.
    info.insert(QStringLiteral("Old Date"), utc(1999, 12, 31, 23, 59, 58));
    info.insert(QStringLiteral("iTunes Files"), itunesFiles);
    info.insert(QStringLiteral("Installed Applications"),
        QVariantList {QStringLiteral("com.example.chat"), QStringLiteral("com.example.mail")});
    info.insert(QStringLiteral("Serial"), QStringLiteral("123")); // digits, but a string
    // 5 * 2^30, which does not fit in 32 bits.
    info.insert(QStringLiteral("Size"), qint64(5368709120LL));
    info.insert(QStringLiteral("Negative"), qint64(-42));
    // The two ends of the integer range: the lowest signed value, and the highest unsigned one,
    // which has its top bit set and must come back as quint64 instead of turning into -1.
    info.insert(QStringLiteral("Min"), std::numeric_limits<qint64>::min());
    info.insert(QStringLiteral("Huge"), std::numeric_limits<quint64>::max());
    info.insert(QStringLiteral("One"), qint64(1)); // not a boolean
    info.insert(QStringLiteral("Ratio"), 1.0); // not an integer
    info.insert(QStringLiteral("Pi"), 3.25);
    info.insert(QStringLiteral("Reference"), QVariant::fromValue(PlistUid {12}));
    info.insert(QStringLiteral("Encrypted"), true);
    info.insert(QStringLiteral("Passcode Set"), false);
    // Holds the values most easily lost on the way: zero, an empty string and an empty list, the
    // first two inside a map that sits in a list.
    info.insert(QStringLiteral("Nested"),
        QVariantList {
            QVariantMap {{QStringLiteral("k"), QVariantList {qint64(0), QString(), QByteArray("x")}}},
            QVariantList {}});
    return info;
}

// Compares values and their kinds, recursively; the first difference goes to why.
bool sameKinds(const QVariant &a, const QVariant &b, const QString &at, QString *why)
{
    // The types are compared first because QVariant compares numbers across types, so qint64(1)
    // and 1.0 would count as equal further down. Past this point both sides have the same type,
    // and testing the type of a is enough. The pointer why must not be null.
    if (a.metaType() != b.metaType()) {
        *why = at
            + QStringLiteral(": kind %1 vs %2")
                  .arg(QLatin1String(a.metaType().name()), QLatin1String(b.metaType().name()));
        return false;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        // QMap returns its keys sorted, so comparing the two lists finds a key missing on either
        // side, and the loop below can look each one up in mb.
        if (ma.keys() != mb.keys()) {
            *why = at + QStringLiteral(": keys differ");
            return false;
        }
        // The place grows with each level, for example "/iTunes Files/empty", so the message names
        // the exact entry that differs.
        for (auto it = ma.cbegin(); it != ma.cend(); ++it)
            if (!sameKinds(it.value(), mb.value(it.key()), at + QLatin1Char('/') + it.key(), why))
                return false;
        return true;
    }
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        // Must come before the loop, because lb.at(i) needs an index that exists in both lists.
        if (la.size() != lb.size()) {
            *why = at + QStringLiteral(": sizes differ");
            return false;
        }
        for (qsizetype i = 0; i < la.size(); ++i)
            if (!sameKinds(la.at(i), lb.at(i), at + QLatin1Char('/') + QString::number(i), why))
                return false;
        return true;
    }
    if (a != b) {
        *why = at + QStringLiteral(": %1 vs %2").arg(a.toString(), b.toString());
        return false;
    }
    return true;
}

// A binary property list of arrays nested depth levels deep, each holding the
// next; with cycle set, the innermost array holds the outermost instead.
QByteArray nestedBinaryPlist(int depth, bool cycle = false)
{
    // Writes the lowest size bytes of v with the highest byte first: be(258, 4) gives 00 00 01 02.
    auto be = [](quint64 v, int size) {
        QByteArray out;
        for (int i = size - 1; i >= 0; --i)
            out.append(char((v >> (8 * i)) & 0xff));
        return out;
    };
    QByteArray data("bplist00");
    QList<quint64> offsets;
    // An array takes 5 bytes, a marker for one element and a 4-byte index of the next object. With
    // depth 3 the objects start at 8, 13 and 18, and the last is the single-byte boolean true, so
    // depth counts the boolean too. With cycle set, the last object is also an array and refers to
    // index 0.
    for (int i = 0; i < depth; ++i) {
        offsets.append(quint64(data.size()));
        if (i + 1 < depth)
            data += char(0xA1) + be(quint64(i + 1), 4);
        else
            data += cycle ? char(0xA1) + be(0, 4) : QByteArray(1, char(0x09));
    }
    // The offset table follows the last object: for depth 3 it starts at 19, or at 23 with cycle
    // set, because the boolean is replaced by a 5-byte array.
    const quint64 table = quint64(data.size());
    for (quint64 off : std::as_const(offsets))
        data += be(off, 4);
    // The closing 32 bytes: six zeros, the width of an offset and of a reference (4 bytes each,
    // matching the calls of be above), then the number of objects, the index of the top object and
    // the position of the offset table. A change to either width has to be made in both places.
    data += QByteArray(6, '\0');
    data += char(4);
    data += char(4);
    data += be(quint64(depth), 8) + be(0, 8) + be(table, 8);
    return data;
}

// Here depth counts only the arrays, and the boolean comes on top. Each level adds 15 bytes of
// text, so a depth of 1000000 makes about 15 MB.
QByteArray nestedXmlPlist(int depth)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
        + "<true/>" + QByteArray("</array>").repeated(depth) + "</plist>";
}

// The value is an index into the "$objects" list of a keyed archive, so moving an entry in such a
// list means renumbering the references to it.
PlistUid uid(quint64 v)
{
    return PlistUid {v};
}

// Describes a class in the way a keyed archive does. The chain holds just the class itself and
// NSObject, so an NSMutableArray entry does not mention NSArray and must be recognised by its own
// name.
QVariantMap classEntry(const QString &name)
{
    return {{QStringLiteral("$classname"), name},
        {QStringLiteral("$classes"), QVariantList {name, QStringLiteral("NSObject")}}};
}

// Wraps the objects in the outer dictionary that unarchiveKeyed expects and stores it as a binary
// property list. The default root is index 1, because the lists in these tests put "$null" at
// index 0.
QByteArray keyedArchive(const QVariantList &objects, const QVariant &root = QVariant::fromValue(PlistUid {1}))
{
    QVariantMap archive;
    archive.insert(QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver"));
    archive.insert(QStringLiteral("$version"), qint64(100000));
    archive.insert(QStringLiteral("$top"), QVariantMap {{QStringLiteral("root"), root}});
    archive.insert(QStringLiteral("$objects"), objects);
    return PropertyList::toData(archive, PropertyList::Format::Binary);
}

// The usage-event collector: answers posts to "/collect" on a thread of its
// own, so a caller that blocks the GUI thread can still be served, and keeps
// each request body.
class CollectorServer
{
public:
    CollectorServer() { m_server.setRoute("/collect", {}); }
    quint16 port() const { return m_server.port(); }
    // Built anew from the server's request list on every call, so a test can poll it until a post
    // has arrived.
    QList<QByteArray> bodies() const
    {
        QList<QByteArray> bodies;
        for (const TestHttpServer::Request &request : m_server.requests())
            bodies.append(request.body);
        return bodies;
    }

private:
    TestHttpServer m_server {TestHttpServer::OwnThread};
};

// A plain interface that is no QObject, so a WeakDelegate<Listener> can learn of the object's end
// only through the QObject part of the implementing class.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual int answer() const = 0;
};

class ListenerObject : public QObject, public Listener
{
public:
    int answer() const override { return 7; }
};

} // namespace

// QTest runs the private slots in the order they are declared here, whatever the order of their
// definitions. A slot whose name ends in _data fills the table for the slot of the same name and
// is not a test itself.
class TestFoundation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Property lists
    void plistRoundTripKeepsKinds_data();
    void plistRoundTripKeepsKinds();
    void plistFormatDetectedAndMillisecondsKeptInBinary();
    void plistRejectsBadInput_data();
    void plistRejectsBadInput();
    void plistAcceptsOrdinaryNesting();
    void plistWriteFileFailureKeepsOldFile();
    void safeFileRefusesSpecialFiles_data();
    void safeFileRefusesSpecialFiles();
    void safeFileCopyIsPrivateAndBounded();
    void safeFileKeepsPathsInside();
    void unarchiveKeyedResolvesFoundationClasses();
    void unarchiveKeyedReadsXmlArchives();
    void unarchiveKeyedSurvivesBrokenReferences_data();
    void unarchiveKeyedSurvivesBrokenReferences();

    // Queues
    void toMainRunsOnGuiThreadAndDropsDeadReceiver();
    void afterFromWorkerFiresOnReceiverThread();
    void serialQueueKeepsOrderAndCancels();
    void weakDelegateReadsAbsentAfterDestroy();

    // Notifications
    void notificationDeliveredOnObserverThread();
    void notificationForgetsDestroyedAndRemovedObservers();
    void notificationSenderFilter();

    // Settings, strings, paths, bundle
    void userDefaultsNestedMapRoundTrip();
    void stringsFileParse_data();
    void stringsFileParse();
    void localizableFallsBackToEnglishThenKey();
    void firstLaunchKinds();
    void configPathUsesBundleIdentifier();

    // Log and usage events
    void logKeepsWholeLinesFromManyThreads();
    void logLinesAfterAPathChangeGoToTheNewFile();
    void networkNotifierReportsChanges();
    void usageEventsOnlyWhileOnline();
    void usageEventsPostedToConfiguredCollector();

private:
    // Created with the test object and deleted with its content when that object goes, so paths
    // below it stay valid through cleanupTestCase.
    QTemporaryDir m_dir;
};

// Runs once before the first test. The redirections must come first, or the tests would read and
// change the real settings, folders and log of the user running them.
void TestFoundation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    UserDefaults::setStoreFileForTesting(m_dir.filePath(QStringLiteral("defaults.ini")));
    StandardPaths::setRootForTesting(m_dir.filePath(QStringLiteral("root")));
    VXLog::shared()->setLogPath(m_dir.filePath(QStringLiteral("logs")));
    // Clears the collector address, so recorded events are not posted until
    // usageEventsPostedToConfiguredCollector sets one.
    VXGALogManager::shared()->setCollectorURL(QString());
}

void TestFoundation::cleanupTestCase()
{
    // The log writes behind its callers, so the remaining lines are written out while the
    // temporary folder still exists.
    VXLog::shared()->flush();
    Helper::setNetworkOverrideForTesting(-1);
}

void TestFoundation::plistRoundTripKeepsKinds_data()
{
    QTest::addColumn<PropertyList::Format>("format");
    QTest::newRow("xml") << PropertyList::Format::Xml;
    QTest::newRow("binary") << PropertyList::Format::Binary;
}

void TestFoundation::plistRoundTripKeepsKinds()
{
    QFETCH(PropertyList::Format, format);
    const QVariantMap info = backupInfo();
    // The format number is part of the file name, so the second row cannot read back the file of
    // the first.
    const QString path = m_dir.filePath(QStringLiteral("Info-%1.plist").arg(int(format)));
    QString error;
    QVERIFY2(PropertyList::writeFile(path, info, format, &error), qPrintable(error));
    // Starts as the other format, so the comparison below passes only if readFile really stored
    // what it found.
    PropertyList::Format seen
        = format == PropertyList::Format::Xml ? PropertyList::Format::Binary : PropertyList::Format::Xml;
    const QVariant back = PropertyList::readFile(path, &error, &seen);
    QVERIFY2(back.isValid(), qPrintable(error));
    QCOMPARE(seen, format);
    QString why;
    QVERIFY2(sameKinds(QVariant(info), back, QString(), &why), qPrintable(why));
    // QDateTime compares moments, so sameKinds would accept the same moment given in local time.
    // The time spec needs this check of its own.
    QCOMPARE(back.toMap().value(QStringLiteral("Last Backup Date")).toDateTime().timeSpec(), Qt::UTC);
}

void TestFoundation::plistFormatDetectedAndMillisecondsKeptInBinary()
{
    // The 789 milliseconds are the point here: a binary list stores a date as a floating-point
    // number of seconds and can hold the fraction.
    const QDateTime when = utc(2021, 2, 3, 4, 5, 6, 789);
    const QByteArray data = PropertyList::toData(
        QVariantList {when, QVariant::fromValue(uid(3))}, PropertyList::Format::Binary);
    QVERIFY(data.startsWith("bplist00"));
    // No format is passed, so fromData has to tell it from the bytes.
    const QVariantList back = PropertyList::fromData(data).toList();
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0).toDateTime(), when);
    QCOMPARE(back.at(1).value<PlistUid>().value, quint64(3));
}

// Each row must give an invalid value and an error text. The key row passes its length because the
// bytes contain zeros: 8 for the header, 3 for the dictionary, 4 for the key, 1 for the boolean, 3
// offsets and 32 closing bytes make 51. Its offsets 8, 11 and 15 are where the three objects
// start.
void TestFoundation::plistRejectsBadInput_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = PropertyList::toData(backupInfo(), PropertyList::Format::Binary);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("hello, this is not a plist");
    // Half the file has lost its closing 32 bytes, which say where the offset table and the top
    // object are.
    QTest::newRow("truncated binary") << good.left(good.size() / 2);
    QTest::newRow("bad xml") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    // Hostile nesting must be refused before the parser recurses into it.
    QTest::newRow("binary nested 200000 deep") << nestedBinaryPlist(200000);
    QTest::newRow("xml nested 1000000 deep") << nestedXmlPlist(1000000);
    // All three objects are arrays and the third refers to the first, so following the references
    // would never end although the file is tiny.
    QTest::newRow("binary array holding itself") << nestedBinaryPlist(3, true);
    QByteArray badRef = nestedBinaryPlist(3);
    // The index is 17: the header fills 0 to 7, the first array 8 to 12, the marker of the second
    // is at 13 and its reference at 14 to 17. The lowest byte changes from 2 to 127, while the
    // valid indexes are 0 to 2.
    badRef[9 + 5 + 3] = char(0x7f); // second array's reference points past the objects
    QTest::newRow("binary reference out of range") << badRef;
    // { "a\0b": true } — libplist would abort on reading that key.
    QTest::newRow("binary key holding NUL") << QByteArray("bplist00\xD1\x01\x02\x53"
                                                          "a\0b"
                                                          "\x09\x08\x0B\x0F"
                                                          "\0\0\0\0\0\0\x01\x01"
                                                          "\0\0\0\0\0\0\0\x03"
                                                          "\0\0\0\0\0\0\0\0"
                                                          "\0\0\0\0\0\0\0\x10",
        8 + 3 + 4 + 1 + 3 + 32);
}

// The counterpart to plistRejectsBadInput: the limit on nesting must not refuse a list that is
// merely 100 levels deep.
void TestFoundation::plistAcceptsOrdinaryNesting()
{
    const QVariant bin = PropertyList::fromData(nestedBinaryPlist(100));
    QVERIFY(bin.isValid());
    QVariant v = bin;
    // The first array is already in v, so 98 steps lead to the 99th. If the nesting ended early,
    // value(0) would give an invalid value and the comparison below would fail.
    for (int i = 0; i < 98; ++i) // 99 arrays around one boolean
        v = v.toList().value(0);
    QCOMPARE(v.toList(), QVariantList {true});
    QVERIFY(PropertyList::fromData(nestedXmlPlist(100)).isValid());
}

void TestFoundation::plistRejectsBadInput()
{
    QFETCH(QByteArray, data);
    QString error;
    const QVariant v = PropertyList::fromData(data, &error);
    // Both are required, because callers may look at the value or at the message.
    QVERIFY(!v.isValid());
    QVERIFY(!error.isEmpty());
}

void TestFoundation::plistWriteFileFailureKeepsOldFile()
{
    const QString path = m_dir.filePath(QStringLiteral("keep.plist"));
    // Puts a good file in place, so there is something to lose when the next write to the same
    // path fails.
    QVERIFY(PropertyList::writeFile(
        path, QVariantMap {{QStringLiteral("a"), qint64(1)}}, PropertyList::Format::Xml));
    QString error;
    // A value with no property-list form: nothing is written, the old file stays.
    QVERIFY(!PropertyList::writeFile(
        path, QVariantMap {{QStringLiteral("p"), QPoint(1, 2)}}, PropertyList::Format::Xml, &error));
    QVERIFY(!error.isEmpty());
    // The earlier value can still be read, so the failed write neither emptied nor cut the file.
    QCOMPARE(PropertyList::readFile(path).toMap().value(QStringLiteral("a")), QVariant(qint64(1)));
    // The folders in this path do not exist, and writeFile reports failure instead of creating
    // them.
    QVERIFY(!PropertyList::writeFile(m_dir.filePath(QStringLiteral("missing/dir/x.plist")), QVariantMap {},
        PropertyList::Format::Xml, &error));
    // Text with a NUL cannot be stored whole: refused rather than cut short.
    QVERIFY(PropertyList::toData(QVariantList {QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        PropertyList::Format::Binary, &error)
                .isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(PropertyList::toData(
        QVariantMap {{QString(QStringLiteral("k") + QChar(0)), true}}, PropertyList::Format::Xml, &error)
                .isEmpty());
}

// The position in the list is what each uid refers to. Resolving starts at object 1, the MBFile,
// and replaces each reference with the object behind it, down through the Foundation containers.
// Object 3, the path text, is used twice, as RelativePath and as a value in the attribute
// dictionary, so a shared object must resolve in both places.
void TestFoundation::unarchiveKeyedResolvesFoundationClasses()
{
    // Shaped like a Manifest.db "file" blob: an MBFile with an extended-attribute
    // dictionary, plus the Foundation classes a keyed archive uses.
    const QVariantList objects {
        QStringLiteral("$null"),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(2))},
            {QStringLiteral("RelativePath"), QVariant::fromValue(uid(3))},
            {QStringLiteral("Size"), qint64(1234)}, {QStringLiteral("Flags"), qint64(0)},
            {QStringLiteral("ExtendedAttributes"), QVariant::fromValue(uid(4))},
            {QStringLiteral("Target"), QVariant::fromValue(uid(0))},
            {QStringLiteral("Tags"), QVariant::fromValue(uid(9))},
            {QStringLiteral("Modified"), QVariant::fromValue(uid(11))},
            {QStringLiteral("Digest"), QVariant::fromValue(uid(13))},
            {QStringLiteral("Name"), QVariant::fromValue(uid(15))}},
        classEntry(QStringLiteral("MBFile")),
        QStringLiteral("Library/SMS/sms.db"),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(8))},
            {QStringLiteral("NS.keys"),
                QVariantList {QVariant::fromValue(uid(5)), QVariant::fromValue(uid(6))}},
            {QStringLiteral("NS.objects"),
                QVariantList {QVariant::fromValue(uid(7)), QVariant::fromValue(uid(3))}}},
        QStringLiteral("com.apple.quarantine"),
        QStringLiteral("path"),
        QByteArray("q\x00z", 3),
        classEntry(QStringLiteral("NSDictionary")),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(10))},
            {QStringLiteral("NS.objects"), QVariantList {QVariant::fromValue(uid(5)), qint64(5)}}},
        classEntry(QStringLiteral("NSMutableArray")),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(12))},
            {QStringLiteral("NS.time"), 700000000.5}},
        classEntry(QStringLiteral("NSDate")),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(14))},
            {QStringLiteral("NS.data"), QByteArray("\x01\x02", 2)}},
        classEntry(QStringLiteral("NSMutableData")),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(16))},
            {QStringLiteral("NS.string"), QStringLiteral("sms.db")}},
        classEntry(QStringLiteral("NSMutableString")),
    };
    QString error;
    const QVariantMap file = PropertyList::unarchiveKeyed(keyedArchive(objects), &error).toMap();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // MBFile has no native counterpart, so it becomes a map whose "$class" entry is the class name
    // itself instead of a reference.
    QCOMPARE(file.value(QStringLiteral("$class")).toString(), QStringLiteral("MBFile"));
    QCOMPARE(file.value(QStringLiteral("RelativePath")).toString(), QStringLiteral("Library/SMS/sms.db"));
    QCOMPARE(file.value(QStringLiteral("Size")), QVariant(qint64(1234)));
    // Target refers to index 0, the "$null" entry. The key stays in the map with an invalid value,
    // so a null reference can be told from an absent key.
    QVERIFY(file.contains(QStringLiteral("Target")));
    QVERIFY(!file.value(QStringLiteral("Target")).isValid());
    const QVariantMap xattrs = file.value(QStringLiteral("ExtendedAttributes")).toMap();
    // NS.keys and NS.objects are paired by position: key 5 goes with object 7 and key 6 with
    // object 3. The value has a zero byte in the middle and must keep all 3 bytes.
    QCOMPARE(xattrs.value(QStringLiteral("com.apple.quarantine")), QVariant(QByteArray("q\x00z", 3)));
    QCOMPARE(xattrs.value(QStringLiteral("path")).toString(), QStringLiteral("Library/SMS/sms.db"));
    // A Foundation dictionary turns into a plain map, and the bookkeeping entry of the archive
    // must not show up among its keys.
    QVERIFY(!xattrs.contains(QStringLiteral("$class")));
    // The array mixes a reference and a plain number, so elements that are not references pass
    // through as they are.
    QCOMPARE(file.value(QStringLiteral("Tags")).toList(),
        (QVariantList {QStringLiteral("com.apple.quarantine"), qint64(5)}));
    // NS.time counts seconds from the start of 2001 in UTC. 700000000.5 is 8101 days and 73600.5
    // seconds, which gives 8 March 2023, 20:26:40.5.
    QCOMPARE(file.value(QStringLiteral("Modified")).toDateTime(), utc(2023, 3, 8, 20, 26, 40, 500));
    QCOMPARE(file.value(QStringLiteral("Digest")), QVariant(QByteArray("\x01\x02", 2)));
    QCOMPARE(file.value(QStringLiteral("Name")), QVariant(QStringLiteral("sms.db")));
}

void TestFoundation::unarchiveKeyedReadsXmlArchives()
{
    // The same archive written as XML, where UIDs are CF$UID dictionaries.
    const QVariantList objects {QStringLiteral("$null"),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(2))},
            {QStringLiteral("NS.objects"), QVariantList {QVariant::fromValue(uid(3))}}},
        classEntry(QStringLiteral("NSArray")), QStringLiteral("item")};
    // Reading the binary form back into values and writing those as XML shows that the references
    // stay references between the two formats.
    const QVariant archive = PropertyList::fromData(keyedArchive(objects));
    const QByteArray xml = PropertyList::toData(archive, PropertyList::Format::Xml);
    // Makes sure that the XML really holds references in dictionary form, which is what this test
    // wants unarchiveKeyed to read.
    QVERIFY(xml.contains("CF$UID"));
    QString error;
    QCOMPARE(PropertyList::unarchiveKeyed(xml, &error).toList(), QVariantList {QStringLiteral("item")});
    QVERIFY(error.isEmpty());
}

// expectRoot tells whether a value still comes back. A fault below the root keeps the rest of the
// object, while a missing root or a file that is no archive gives nothing.
void TestFoundation::unarchiveKeyedSurvivesBrokenReferences_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("expectRoot");
    // Refers to index 2, where the rows using it put their class entry.
    const QVariant cls = QVariant::fromValue(uid(2));
    QTest::newRow("self cycle") << keyedArchive({QStringLiteral("$null"),
        QVariantMap {{QStringLiteral("$class"), cls}, {QStringLiteral("me"), QVariant::fromValue(uid(1))}},
        classEntry(QStringLiteral("Node"))})
                                << true;
    // Objects 1 and 2 are arrays that hold each other, so a check that only notices an object
    // holding itself directly would not stop here.
    QTest::newRow("two-object cycle through arrays") << keyedArchive({QStringLiteral("$null"),
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(3))},
            {QStringLiteral("NS.objects"), QVariantList {QVariant::fromValue(uid(2))}}},
        QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(3))},
            {QStringLiteral("NS.objects"), QVariantList {QVariant::fromValue(uid(1))}}},
        classEntry(QStringLiteral("NSArray"))}) << true;
    // Index 99 in a list of three objects.
    QTest::newRow("uid out of range") << keyedArchive({QStringLiteral("$null"),
        QVariantMap {{QStringLiteral("$class"), cls}, {QStringLiteral("x"), QVariant::fromValue(uid(99))}},
        classEntry(QStringLiteral("Node"))})
                                      << true;
    // 2^31 would turn negative in a signed 32-bit integer, so a range check done in that type
    // could let it through.
    QTest::newRow("root out of range")
        << keyedArchive({QStringLiteral("$null")}, QVariant::fromValue(uid(1u << 31))) << false;
    // The object names itself as its class, so looking up the class name runs into the object that
    // is still being resolved.
    QTest::newRow("class is a cycle") << keyedArchive(
        {QStringLiteral("$null"), QVariantMap {{QStringLiteral("$class"), QVariant::fromValue(uid(1))}}})
                                      << true;
    // A valid property list, but without the entries of an archive.
    QTest::newRow("not an archive") << PropertyList::toData(
        QVariantMap {{QStringLiteral("a"), qint64(1)}}, PropertyList::Format::Binary)
                                    << false;
}

void TestFoundation::unarchiveKeyedSurvivesBrokenReferences()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, expectRoot);
    QString error;
    const QVariant v = PropertyList::unarchiveKeyed(data, &error);
    // A valid value and an error text can come together, so a caller that needs a complete result
    // has to look at the error too.
    QCOMPARE(v.isValid(), expectRoot);
    QVERIFY(!error.isEmpty());
}

void TestFoundation::toMainRunsOnGuiThreadAndDropsDeadReceiver()
{
    auto *alive = new QObject;
    auto *doomed = new QObject;
    std::atomic<QThread *> ranOn {nullptr};
    std::atomic<bool> doomedRan {false};
    std::thread worker([&] {
        QVERIFY(!Dispatch::isMainThread());
        Dispatch::toMain(doomed, [&] { doomedRan = true; });
        Dispatch::toMain(alive, [&] { ranOn = QThread::currentThread(); });
    });
    // Once the worker has ended, both calls are posted, but neither has run, because this thread
    // has not returned to its event loop.
    worker.join();
    delete doomed; // before the event loop gets to the posted call
    // The call for doomed was posted first, so when the one for alive has run, the turn of the
    // other has passed and doomedRan is final.
    QTRY_COMPARE(ranOn.load(), QThread::currentThread());
    QVERIFY(!doomedRan);
    delete alive;

    // On the GUI thread, onMain runs at once.
    bool now = false;
    Dispatch::onMain(this, [&] { now = true; });
    QVERIFY(now);
}

void TestFoundation::afterFromWorkerFiresOnReceiverThread()
{
    QObject receiver;
    std::atomic<QThread *> ranOn {nullptr};
    // This thread has no event loop and ends at once, so a timer living in it would never fire.
    // The call has to be handed to the thread of the receiver.
    std::thread worker([&] { Dispatch::after(5, &receiver, [&] { ranOn = QThread::currentThread(); }); });
    worker.join();
    QTRY_COMPARE(ranOn.load(), QThread::currentThread());

    std::atomic<bool> blockingRan {false};
    std::thread blocker([&] { Dispatch::toMainBlocking([&] { blockingRan = Dispatch::isMainThread(); }); });
    // Waiting must come before the join. The blocked worker needs this thread's event loop to run
    // its call, and joining first would leave both waiting for each other.
    QTRY_VERIFY(blockingRan);
    blocker.join();
}

void TestFoundation::serialQueueKeepsOrderAndCancels()
{
    // The second argument is the number of jobs that may run at once; 1 makes the queue serial.
    DispatchQueue queue(QStringLiteral("serial"), 1);
    QList<int> order;
    std::atomic<int> active {0};
    std::atomic<int> maxActive {0};
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            const int now = ++active;
            int seen = maxActive.load();
            // Raises maxActive to now unless it is already as high. When another thread got in
            // between, the exchange fails, loads the newer value into seen, and the test is made
            // again.
            while (now > seen && !maxActive.compare_exchange_weak(seen, now)) { }
            // A plain list without a lock. This works only because jobs do not overlap and the
            // list is read after waitForDone.
            order.append(i);
            --active;
        });
    }
    QVERIFY(queue.waitForDone(10000));
    QCOMPARE(maxActive.load(), 1);
    QCOMPARE(order.size(), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(order.at(i), i);

    // The first job reports that it has started and then holds the only worker, so the ten jobs
    // added later are certain to be waiting when cancelPending runs.
    QSemaphore started, release;
    std::atomic<int> ran {0};
    queue.async([&] {
        started.release();
        release.acquire();
        ++ran;
    });
    // The time limit turns a queue that never starts a job into a failed test instead of a hang.
    QVERIFY(started.tryAcquire(1, 10000));
    for (int i = 0; i < 10; ++i)
        queue.async([&] { ++ran; });
    queue.cancelPending();
    release.release();
    QVERIFY(queue.waitForDone(10000));
    // The job already running finishes and counts 1; the ten waiting ones are dropped. The wait
    // above also keeps the captured local variables alive until the last job is done.
    QCOMPARE(ran.load(), 1);
}

void TestFoundation::weakDelegateReadsAbsentAfterDestroy()
{
    WeakDelegate<Listener> delegate;
    // A delegate that was never set reads as absent, the same as one whose object has gone.
    QVERIFY(!delegate);
    auto *object = new ListenerObject;
    delegate.set(object);
    QVERIFY(delegate);
    QCOMPARE(delegate->answer(), 7);
    // Destroyed as a delegate usually is, by the event loop; a plain delete
    // here lets an optimising compiler warn about the pointer kept inside.
    object->deleteLater();
    // Delivers the pending deletion at once, since no event loop runs inside a test function
    // unless a waiting call starts one.
    QCoreApplication::sendPostedEvents(object, QEvent::DeferredDelete);
    QVERIFY(!delegate);
    QCOMPARE(delegate.get(), nullptr);
    QCOMPARE(delegate.object(), nullptr);
}

void TestFoundation::notificationDeliveredOnObserverThread()
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    QThread thread;
    thread.start();
    auto *remote = new QObject;
    // An observer's thread is the one its QObject belongs to, so this move decides where the
    // callback must run.
    remote->moveToThread(&thread);
    std::atomic<QThread *> remoteRanOn {nullptr};
    QVariantMap remoteInfo;
    QMutex infoMutex;
    center->addObserver(remote, QStringLiteral("KvTestNote"), [&](const Notification &n) {
        QMutexLocker lock(&infoMutex);
        remoteInfo = n.userInfo;
        // Set after the map and under the same lock, so a test that has seen this value finds
        // remoteInfo filled.
        remoteRanOn = QThread::currentThread();
    });
    QObject local;
    int localCalls = 0;
    center->addObserver(&local, QStringLiteral("KvTestNote"), [&](const Notification &n) {
        QCOMPARE(n.sender, this);
        ++localCalls;
    });

    center->postNotification(QStringLiteral("KvTestNote"), this, {{QStringLiteral("count"), 3}});
    // Read without waiting: an observer on the posting thread has been called by the time
    // postNotification returns.
    QCOMPARE(localCalls, 1); // same thread: at once
    QTRY_COMPARE(remoteRanOn.load(), &thread);
    {
        QMutexLocker lock(&infoMutex);
        QCOMPARE(remoteInfo.value(QStringLiteral("count")).toInt(), 3);
    }
    // The center lives on after this test, while the callback refers to local variables of this
    // function.
    center->removeObserver(&local);
    // The observer must be deleted on its own thread, so the deletion is queued there instead of
    // being done from here.
    QMetaObject::invokeMethod(remote, &QObject::deleteLater);
    thread.quit();
    // A QThread must not be destroyed while it still runs, so its end is awaited before the local
    // object goes out of scope.
    QVERIFY(thread.wait(10000));
}

void TestFoundation::notificationForgetsDestroyedAndRemovedObservers()
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    std::atomic<int> calls {0};
    auto *gone = new QObject;
    center->addObserver(gone, QStringLiteral("KvTestForget"), [&](const Notification &) { ++calls; });
    // The observer is never removed by hand; its destruction alone has to end the registration.
    delete gone;
    center->postNotification(QStringLiteral("KvTestForget"));
    QCOMPARE(calls.load(), 0);

    // Removed while its queued delivery waits on a busy thread: never delivered.
    QThread thread;
    thread.start();
    auto *remote = new QObject;
    remote->moveToThread(&thread);
    center->addObserver(remote, QStringLiteral("KvTestForget"), [&](const Notification &) { ++calls; });
    QSemaphore busy, release;
    // Parks the observer's thread in a semaphore, so that whatever is posted to it next stays in
    // its event queue until release.
    QMetaObject::invokeMethod(remote, [&] {
        busy.release();
        release.acquire();
    });
    // From here on the thread is known to be busy, and the notification below cannot be delivered
    // before the observer is removed.
    QVERIFY(busy.tryAcquire(1, 10000));
    center->postNotification(QStringLiteral("KvTestForget"));
    center->removeObserver(remote, QStringLiteral("KvTestForget"));
    std::atomic<bool> drained {false};
    // Queued behind the delivery, so once drained is set the delivery has had its turn and the
    // count can be checked without a fixed delay.
    QMetaObject::invokeMethod(remote, [&] { drained = true; });
    release.release();
    QTRY_VERIFY(drained);
    QCOMPARE(calls.load(), 0);

    // Destroyed on its own thread while deliveries are queued: no crash, no call.
    center->addObserver(remote, QStringLiteral("KvTestForget"), [&](const Notification &) { ++calls; });
    QMetaObject::invokeMethod(remote, [&] {
        busy.release();
        release.acquire();
    });
    QVERIFY(busy.tryAcquire(1, 10000));
    center->postNotification(QStringLiteral("KvTestForget"));
    std::atomic<bool> destroyed {false};
    connect(remote, &QObject::destroyed, [&] { destroyed = true; });
    // Called from another thread, so deleteLater itself is queued, behind the delivery posted
    // above.
    QMetaObject::invokeMethod(remote, &QObject::deleteLater);
    release.release();
    QTRY_VERIFY(destroyed);
    // Nobody is registered any more, so this post must not change the count.
    center->postNotification(QStringLiteral("KvTestForget"));
    thread.quit();
    QVERIFY(thread.wait(10000));
    QCOMPARE(calls.load(), 1); // the one delivery queued before deleteLater ran
}

void TestFoundation::notificationSenderFilter()
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    QObject observer, a, b;
    int calls = 0;
    // The last argument limits the observer to notes sent by a. The right name from b and another
    // name from a are both ignored; only name and sender together match.
    center->addObserver(
        &observer, QStringLiteral("KvTestSender"), [&](const Notification &) { ++calls; }, &a);
    center->postNotification(QStringLiteral("KvTestSender"), &b);
    center->postNotification(QStringLiteral("KvTestOther"), &a);
    QCOMPARE(calls, 0);
    center->postNotification(QStringLiteral("KvTestSender"), &a);
    QCOMPARE(calls, 1);
}

void TestFoundation::userDefaultsNestedMapRoundTrip()
{
    const QString path = m_dir.filePath(QStringLiteral("nested.ini"));
    UserDefaults::setStoreFileForTesting(path);
    UserDefaults &defaults = UserDefaults::standard();
    // Mixes nested containers, raw bytes and a boolean, with a key that contains a slash and an
    // equals sign. Both have a meaning in an ini file, so the key must be stored in a form that
    // brings it back whole.
    const QVariantMap keyChains {
        {QStringLiteral("user@example.com"),
            QVariantMap {{QStringLiteral("token"), QByteArray("\x00\xff\x10", 3)},
                {QStringLiteral("devices"), QVariantList {QStringLiteral("a"), qint64(2)}},
                {QStringLiteral("remember"), true}}},
        {QStringLiteral("with/slash and = sign"), QStringLiteral("v")}};
    defaults.setObject(keyChains, QStringLiteral("keyChains"));
    defaults.setBool(true, QStringLiteral("flag"));
    defaults.setInteger(5368709120LL, QStringLiteral("big"));
    defaults.setObject(2.5, QStringLiteral("ratio"));
    defaults.setObject(QStringLiteral("gone"), QStringLiteral("temp"));
    defaults.removeObjectForKey(QStringLiteral("temp"));
    // Everything has to be in the file before the store is opened again below.
    defaults.synchronize();

    // The reference in defaults stays in use across the switch, so the store behind it changes
    // while the object remains.
    UserDefaults::setStoreFileForTesting(path); // reopen: read back from the file
    QCOMPARE(defaults.dictionaryForKey(QStringLiteral("keyChains")), keyChains);
    QCOMPARE(defaults.boolForKey(QStringLiteral("flag")), true);
    QCOMPARE(defaults.integerForKey(QStringLiteral("big")), 5368709120LL);
    QCOMPARE(defaults.doubleForKey(QStringLiteral("ratio")), 2.5);
    // Removal must reach the file too, not just the values held in memory.
    QVERIFY(!defaults.contains(QStringLiteral("temp")));
    QCOMPARE(defaults.stringForKey(QStringLiteral("missing")), QString());
    UserDefaults::setStoreFileForTesting(m_dir.filePath(QStringLiteral("defaults.ini")));
}

// The expected list is flat, with each key followed by its value, and keeps the order of the file.
// The error column may be true while entries are still expected, because parsing keeps what it
// read before the fault.
void TestFoundation::stringsFileParse_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected"); // key, value, key, value...
    QTest::addColumn<bool>("error");
    QTest::newRow("escapes") << QByteArray(R"("a" = "q\"x\\y\nz\tw";)") << QStringList {"a", "q\"x\\y\nz\tw"}
                             << false;
    QTest::newRow("unicode escape") << QByteArray(R"("u" = "\U00e9\u2713";)")
                                    << QStringList {"u", QStringLiteral("é✓")} << false;
    QTest::newRow("comments") << QByteArray(
        "/* c \"x\" = \"y\"; */\n// \"no\" = \"no\";\n\"k\" /* mid */ = \"v\"; // end")
                              << QStringList {"k", "v"} << false;
    // A key without a value stands for itself, so "solo" is expected twice, once as the key and
    // once as its text.
    QTest::newRow("bare words and key only") << QByteArray("key_1 = value.x;\n\"solo\";")
                                             << QStringList {"key_1", "value.x", "solo", "solo"} << false;
    QTest::newRow("utf8 bom") << QByteArray("\xEF\xBB\xBF\"k\" = \"\xC3\xA9\";")
                              << QStringList {"k", QStringLiteral("é")} << false;
    // Bytes FF FE announce little-endian text, in which the low byte of each unit comes first: ü
    // is U+00FC and is stored as FC 00.
    QByteArray utf16le("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("\"k\" = \"ü✓\";"))
        utf16le.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    QTest::newRow("utf16 le bom") << utf16le << QStringList {"k", QStringLiteral("ü✓")} << false;
    // The reverse order: the letter k, U+006B, is stored as 00 6B.
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar c : QStringLiteral("\"k\" = \"v\";"))
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    QTest::newRow("utf16 be bom") << utf16be << QStringList {"k", "v"} << false;
    // The fault shows at "c", where a semicolon should end the entry of b. Entry b is dropped and
    // parsing stops, so c is not read either.
    QTest::newRow("missing semicolon keeps earlier")
        << QByteArray("\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";") << QStringList {"a", "1"} << true;
    QTest::newRow("unterminated string") << QByteArray("\"a\" = \"1") << QStringList {} << true;
    QTest::newRow("unclosed comment")
        << QByteArray("\"a\" = \"1\"; /* open") << QStringList {"a", "1"} << true;
}

void TestFoundation::stringsFileParse()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    QFETCH(bool, error);
    QString why;
    const auto entries = StringsFile::parse(data, &why);
    // Turns the pairs into the flat form of the table, so one comparison covers keys, values,
    // order and count.
    QStringList flat;
    for (const auto &e : entries)
        flat << e.first << e.second;
    QCOMPARE(flat, expected);
    // The message is the only sign of an error, so it must stay empty for good input.
    QCOMPARE(!why.isEmpty(), error);
}

void TestFoundation::localizableFallsBackToEnglishThenKey()
{
    // The three steps of the lookup follow: a text in the chosen language, one that exists only in
    // English, and one that is in no table and comes back as its own key with the placeholder
    // untouched.
    Localizable::setLanguage(QStringLiteral("fr_FR"));
    QCOMPARE(NSLocalizedString(QStringLiteral("hello")), QStringLiteral("Bonjour"));
    QCOMPARE(NSLocalizedString(QStringLiteral("onlyEnglish")), QStringLiteral("English only"));
    QCOMPARE(NSLocalizedString(QStringLiteral("No such key %@")), QStringLiteral("No such key %@"));
    Localizable::setLanguage(QStringLiteral("en"));
    QCOMPARE(NSLocalizedString(QStringLiteral("hello")), QStringLiteral("Hello"));
    QCOMPARE(NSLocalizedString(QStringLiteral("quoted")), QStringLiteral("Say \"hi\"\nnext\\line"));
    // A text set this way wins over the one from the table, which gave "Hello" a few lines
    // earlier.
    Localizable::setStringForTesting(QStringLiteral("hello"), QStringLiteral("Hi"));
    QCOMPARE(NSLocalizedString(QStringLiteral("hello")), QStringLiteral("Hi"));
}

void TestFoundation::firstLaunchKinds()
{
    // Starts with an empty store of its own, because the outcome depends on the version remembered
    // there.
    UserDefaults::setStoreFileForTesting(m_dir.filePath(QStringLiteral("launch.ini")));
    QList<int> kinds;
    auto record = [&](int kind) { kinds.append(kind); };
    Helper::firstLaunchApp(QStringLiteral("1.0.0"), record);
    Helper::firstLaunchApp(QStringLiteral("1.0.0"), record);
    Helper::firstLaunchApp(QStringLiteral("1.1.0"), record);
    Helper::firstLaunchApp(QStringLiteral("1.1.0"), record);
    // The first start ever reports 1, the same version again 0, and a changed version 2. Each call
    // also stores its version, so the second start of 1.1.0 is back to 0.
    QCOMPARE(kinds, (QList<int> {1, 0, 2, 0}));
    QCOMPARE(UserDefaults::standard().stringForKey(QStringLiteral("KovamirLastLaunchVersion")),
        QStringLiteral("1.1.0"));
    UserDefaults::setStoreFileForTesting(m_dir.filePath(QStringLiteral("defaults.ini")));
}

void TestFoundation::configPathUsesBundleIdentifier()
{
    const QString support = StandardPaths::applicationSupport();
    // Shows that the root set in initTestCase is in effect, so the paths below stay within the
    // temporary folder.
    QVERIFY(support.startsWith(m_dir.path()));
    QVERIFY(QDir(support).exists());
    MainBundle::setInfoDictionaryForTesting(
        {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.test")},
            {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0")}});
    QCOMPARE(MainBundle::shortVersion(), QStringLiteral("2.0"));
    QCOMPARE(Helper::configPlistPath(), support + QStringLiteral("/org.example.test/.config.plist"));
    // This dictionary has no identifier, so the config path has to use the built-in folder name
    // instead.
    MainBundle::setInfoDictionaryForTesting({{QStringLiteral("CFBundleName"), QStringLiteral("x")}});
    QCOMPARE(Helper::configPlistPath(), support + QStringLiteral("/com.brennavost.kovamir/.config.plist"));
    MainBundle::setInfoDictionaryForTesting({});
    // Back to the compiled-in Info.plist.
    QCOMPARE(MainBundle::bundleIdentifier(), QStringLiteral("org.example.fromresource"));
    QCOMPARE(MainBundle::bundleVersion(), QStringLiteral("77"));
    QCOMPARE(Helper::configPlistPath(), support + QStringLiteral("/org.example.fromresource/.config.plist"));
    QCOMPARE(
        MainBundle::pathForResource(QStringLiteral("Localizable/en/PlatformTest"), QStringLiteral("strings")),
        QStringLiteral(":/Localizable/en/PlatformTest.strings"));
    // A resource that does not exist gives an empty string, not a path that would fail later.
    QCOMPARE(MainBundle::pathForResource(QStringLiteral("Nothing"), QStringLiteral("json")), QString());
}

void TestFoundation::logKeepsWholeLinesFromManyThreads()
{
    VXLog *log = VXLog::shared();
    // Lines still waiting from earlier tests are written before the path changes, so the count of
    // lines below starts from an empty file.
    log->flush();
    // Neither of the two folder levels exists yet, so the log has to create both.
    const QString folder = m_dir.filePath(QStringLiteral("manylogs/inner"));
    log->setLogPath(folder);
    QCOMPARE(log->logPath(), folder + QStringLiteral("/Kovamir.log"));
    const QDateTime before = QDateTime::currentDateTime();
    const int threads = 8;
    const int perThread = 400;
    const QString payload(300, QLatin1Char('x'));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, because the loop changes t while the workers are
        // running.
        workers.emplace_back([&, t] {
            for (int n = 0; n < perThread; ++n)
                log->writeData(QStringLiteral("thread %1 line %2 %3").arg(t).arg(n).arg(payload));
        });
    }
    for (auto &w : workers)
        w.join();
    log->writeData(QStringLiteral("thread 99 line 0 %1\n").arg(payload)); // own newline: not doubled
    // One call with a newline in the middle. The pattern below demands a stamp on every line, so
    // the second line must get one of its own.
    log->writeData(QStringLiteral("thread 99 line 1 %1\nthread 99 line 2 %1").arg(payload));
    log->flush();
    const QDateTime after = QDateTime::currentDateTime();

    QFile file(log->logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray all = file.readAll();
    // The stamps are the local time of writing, to the millisecond.
    for (const QByteArray &line : {all.left(23), all.mid(all.lastIndexOf('\n', all.size() - 2) + 1, 23)}) {
        const QDateTime stamp
            = QDateTime::fromString(QString::fromLatin1(line), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // The stamp is the first 23 characters of a line. The loop takes it from the first line
        // and from the last, which it finds by searching back from just before the final newline.
        QVERIFY2(stamp.isValid(), line.constData());
        QVERIFY2(stamp >= before.addMSecs(-1) && stamp <= after, line.constData());
    }
    QVERIFY(all.endsWith('\n'));
    // The final newline is cut off first, or split would add an empty entry at the end.
    const QList<QByteArray> lines = all.left(all.size() - 1).split('\n');
    // 8 * 400 + 3 = 3203 lines. Together with the pattern and the check for repeats, this shows
    // that none was lost, torn or written twice.
    QCOMPARE(lines.size(), threads * perThread + 3);
    const QRegularExpression re(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} thread (\\d+) line (\\d+) x{300}$"));
    QSet<QString> seen;
    QHash<int, int> lastOfThread;
    for (const QByteArray &line : lines) {
        const auto m = re.match(QString::fromUtf8(line));
        QVERIFY2(m.hasMatch(), line.left(120).constData());
        const int t = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        QVERIFY(!seen.contains(m.captured(1) + QLatin1Char(':') + m.captured(2)));
        seen.insert(m.captured(1) + QLatin1Char(':') + m.captured(2));
        // Each thread's lines keep their order.
        QVERIFY(n > lastOfThread.value(t, -1));
        lastOfThread[t] = n;
    }
    log->setLogPath(m_dir.filePath(QStringLiteral("logs")));
}

void TestFoundation::logLinesAfterAPathChangeGoToTheNewFile()
{
    // Each folder gets the line written right after it was set, however far
    // the writer lags behind the changes (a test run sets a folder per case).
    VXLog *log = VXLog::shared();
    log->flush();
    const int folders = 300;
    for (int n = 0; n < folders; ++n) {
        log->setLogPath(m_dir.filePath(QStringLiteral("switch/%1").arg(n)));
        // The line belongs to the folder set just before the call, so the target must be fixed
        // when writeData is called, not when the writer gets to it.
        log->writeData(QStringLiteral("line of folder %1").arg(n));
    }
    log->flush();
    for (int n = 0; n < folders; ++n) {
        QFile file(m_dir.filePath(QStringLiteral("switch/%1/Kovamir.log").arg(n)));
        // A file that cannot be opened counts as empty, so the check below fails and names the
        // folder.
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // The text is compared at its end because the line starts with a time stamp.
        QVERIFY2(text.endsWith(QStringLiteral(" line of folder %1\n").arg(n).toUtf8()),
            qPrintable(QStringLiteral("folder %1: %2").arg(n).arg(QString::fromUtf8(text))));
    }
    log->setLogPath(m_dir.filePath(QStringLiteral("logs")));
}

void TestFoundation::networkNotifierReportsChanges()
{
    // Fixes the state before the notifier starts, so the first change it can see is the one made
    // below.
    Helper::setNetworkOverrideForTesting(1);
    Helper::shared()->startNetworkNotifier();
    QSignalSpy spy(Helper::shared(), &Helper::networkChanged);
    std::thread([] { Helper::setNetworkOverrideForTesting(0); }).join(); // from a worker
    // The change came from another thread, so the signal may need this thread's event loop to
    // arrive; hence the wait.
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    Helper::setNetworkOverrideForTesting(0); // no change: no signal
    Helper::setNetworkOverrideForTesting(1);
    // Changes made on this thread are reported at once. A count of 2 also shows that setting 0
    // again gave no signal.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
}

void TestFoundation::usageEventsOnlyWhileOnline()
{
    VXGALogManager *ga = VXGALogManager::shared();
    // The recorder is shared by the whole process, so events of earlier tests are cleared before
    // any are counted.
    ga->clearRecordedEvents();
    Helper::setNetworkOverrideForTesting(0);
    QVERIFY(!Helper::isConnectNetwork());
    VXAsyncGALog(QStringLiteral("Home"), QStringLiteral("Offline"), QStringLiteral("x"));
    VXSyncGALog(QStringLiteral("Home"), QStringLiteral("OfflineSync"));
    QVERIFY(ga->recordedEvents().isEmpty());
    GAEvent forced;
    forced.category = QStringLiteral("App");
    forced.action = QStringLiteral("Forced");
    // The second argument records the event although the network is off.
    ga->record(forced, true);
    QCOMPARE(ga->recordedEvents().size(), 1);

    Helper::setNetworkOverrideForTesting(1);
    VXAsyncGALog(QStringLiteral("Home"), QStringLiteral("Scan"), QStringLiteral("Backup"));
    VXAsyncGALog(QStringLiteral("Home"), QStringLiteral("Open"));
    AsyncCoreFuncReport(QStringLiteral("t1"), QStringLiteral("t2"), 42, QStringLiteral("Core"),
        QStringLiteral("Export"), {QStringLiteral("a"), QStringLiteral("b")});
    const QList<GAEvent> events = ga->recordedEvents();
    // The forced event is at index 0, followed by the three recorded online, so the two offline
    // calls left no trace even after the network came back.
    QCOMPARE(events.size(), 4);
    QCOMPARE(events.at(1).kind, GAEvent::Async);
    QCOMPARE(events.at(1).label, QStringLiteral("Backup"));
    // hasLabel tells an event without a label from one whose label is empty.
    QVERIFY(events.at(1).hasLabel);
    QVERIFY(!events.at(2).hasLabel);
    QCOMPARE(events.at(3).kind, GAEvent::CoreFunc);
    QCOMPARE(events.at(3).number, 42);
    QCOMPARE(events.at(3).labels, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));

    // The log file is read next, so waiting lines have to be written first.
    VXLog::shared()->flush();
    QFile file(VXLog::shared()->logPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(" [GA] Home Scan Backup\n"));
    QVERIFY(text.contains(" [GA] Home Open\n"));
    QVERIFY(!text.contains("Offline"));
}

void TestFoundation::usageEventsPostedToConfiguredCollector()
{
    // The server answers on its own thread. The sync call below blocks this one until the answer
    // comes, so a server living here could never reply.
    CollectorServer server;
    VXGALogManager *ga = VXGALogManager::shared();
    Helper::setNetworkOverrideForTesting(1);
    ga->setCollectorURL(QStringLiteral("http://127.0.0.1:%1/collect").arg(server.port()));
    VXSyncGALog(QStringLiteral("App"), QStringLiteral("Quit"), QStringLiteral("menu"));
    // The sync variant returns once the collector has the event.
    QCOMPARE(server.bodies().size(), 1);
    const QJsonObject first = QJsonDocument::fromJson(server.bodies().at(0)).object();
    QCOMPARE(first.value(QStringLiteral("category")).toString(), QStringLiteral("App"));
    QCOMPARE(first.value(QStringLiteral("action")).toString(), QStringLiteral("Quit"));
    QCOMPARE(first.value(QStringLiteral("label")).toString(), QStringLiteral("menu"));

    VXAsyncGALog(QStringLiteral("Home"), QStringLiteral("Click"));
    // The async call returns before the post is done, so the count is polled here instead of read
    // once.
    QTRY_COMPARE(server.bodies().size(), 2);
    QCOMPARE(
        QJsonDocument::fromJson(server.bodies().at(1)).object().value(QStringLiteral("action")).toString(),
        QStringLiteral("Click"));
    // An event without a label leaves the key out of the JSON entirely instead of sending an empty
    // text.
    QVERIFY(!QJsonDocument::fromJson(server.bodies().at(1)).object().contains(QStringLiteral("label")));

    // Addresses other than http(s) are never contacted.
    ga->setCollectorURL(QStringLiteral("file:///tmp/collector"));
    VXSyncGALog(QStringLiteral("App"), QStringLiteral("Ignored"));
    // Clears the address before the server object goes, so later events are not sent to a closed
    // port.
    ga->setCollectorURL(QString());
    QCOMPARE(server.bodies().size(), 2);
}

// Adds a main function with a QCoreApplication, so no display is needed. The definitions below
// still belong to the class, and the moc include has to stay at the end of the file.
QTEST_GUILESS_MAIN(TestFoundation)
void TestFoundation::safeFileRefusesSpecialFiles_data()
{
    // Each row names what is put in place of the property list. A fresh folder per row keeps them
    // apart.
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << QStringLiteral("fifo");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("folder") << QStringLiteral("dir");
    QTest::newRow("too large for a whole read") << QStringLiteral("large");
}

// A property list or keybag that is not a regular file of a sane size is an
// error at once: no blocking open, no endless read.
void TestFoundation::safeFileRefusesSpecialFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    // Opening a pipe for reading normally blocks until somebody writes to it, and /dev/zero never
    // reaches an end, so either could hang a reader that does not look at the file type first.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("dir"))
        QVERIFY(QDir().mkdir(path));
    else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit. Resizing sets the length without writing the content, so the
        // row stays quick.
        QVERIFY(file.resize(SafeFile::MaxWholeRead + 1));
    }
    QString error;
    // Tested through the property list reader and then on SafeFile directly, as both have to
    // refuse the file.
    QVERIFY(!PropertyList::readFile(path, &error).isValid());
    QVERIFY(!error.isEmpty());
    QByteArray data;
    QVERIFY(!SafeFile::readAll(path, SafeFile::MaxWholeRead, &data, &error));
    // A copy has no size limit of its own, only the room on the disk.
    if (kind != QLatin1String("large")) {
        QVERIFY(!SafeFile::copy(path, dir.filePath(QStringLiteral("copy")), &error));
        // A refused copy must not leave an empty or partial target either.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("copy"))));
    }
}

void TestFoundation::safeFileCopyIsPrivateAndBounded()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.db"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("content");
    file.close();
    // The source is readable by everybody, so the 0600 found on the copy cannot have been taken
    // over from it.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    QVERIFY(SafeFile::copy(source, copy, nullptr));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(copy).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QFile read(copy);
    QVERIFY(read.open(QIODevice::ReadOnly));
    QCOMPARE(read.readAll(), QByteArray("content"));
    // A link planted at the target is replaced, never written through.
    const QString victim = dir.filePath(QStringLiteral("victim"));
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly));
    v.write("mine");
    v.close();
    const QString planted = dir.filePath(QStringLiteral("planted.db"));
    QVERIFY(QFile::link(victim, planted));
    QVERIFY(SafeFile::copy(source, planted, nullptr));
    // The link pointed at this file, so a copy that wrote through it would have replaced "mine"
    // with "content".
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("mine"));
    // Larger than the room left on the volume: refused before a byte is written.
    const QString huge = dir.filePath(QStringLiteral("huge"));
    QFile h(huge);
    QVERIFY(h.open(QIODevice::WriteOnly));
    // One GiB more than the free space. The length is set without writing that much data, so the
    // file can exist on a volume that could not hold its copy.
    QVERIFY(h.resize(DiskSpace::freeBytes(dir.path()) + (qint64(1) << 30)));
    h.close();
    QString error;
    QVERIFY(!SafeFile::copy(huge, dir.filePath(QStringLiteral("huge-copy")), &error));
    // Checks the reason as well, since a failure for some other cause would also return false.
    QVERIFY(error.contains(QLatin1String("free space")));
}

void TestFoundation::safeFileKeepsPathsInside()
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(backup + QStringLiteral("/ab")));
    QFile inner(backup + QStringLiteral("/ab/file"));
    QVERIFY(inner.open(QIODevice::WriteOnly));
    inner.close();
    QFile outer(dir.filePath(QStringLiteral("secret")));
    QVERIFY(outer.open(QIODevice::WriteOnly));
    outer.close();
    // Two links inside the backup: this one leads out to a file beside it, the next stays within.
    // Only where a link ends decides whether it is accepted.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("secret")), backup + QStringLiteral("/out")));
    QVERIFY(QFile::link(backup + QStringLiteral("/ab/file"), backup + QStringLiteral("/in")));
    QVERIFY(QFile::link(backup, dir.filePath(QStringLiteral("alias"))));
    QVERIFY(SafeFile::resolveInside(backup + QStringLiteral("/out"), backup).isEmpty());
    // The result is the real path of the target, not of the link. The expected path is made
    // canonical too, because the temporary folder may itself be reached through a link.
    QCOMPARE(SafeFile::resolveInside(backup + QStringLiteral("/in"), backup),
        QFileInfo(backup + QStringLiteral("/ab/file")).canonicalFilePath());
    // The two steps up lead to the secret file, which exists, so it is the location that gets
    // refused and not a missing file.
    QVERIFY(SafeFile::resolveInside(backup + QStringLiteral("/ab/../../secret"), backup).isEmpty());

    // Export targets that would write into the backup, also through a link
    // or a folder not made yet; a neighbour or a parent is fine.
    QVERIFY(SafeFile::isSameOrInside(backup, backup));
    QVERIFY(SafeFile::isSameOrInside(backup + QStringLiteral("/new/deeper"), backup));
    // The alias leads to the backup, so export would be created inside it although the text of the
    // path does not show that.
    QVERIFY(SafeFile::isSameOrInside(dir.filePath(QStringLiteral("alias/export")), backup));
    QVERIFY(SafeFile::isSameOrInside(backup + QStringLiteral("/../backup/x"), backup));
    // The name begins with the same letters as the backup folder, so comparing paths as plain text
    // would wrongly match; the match has to end at a folder boundary.
    QVERIFY(!SafeFile::isSameOrInside(dir.filePath(QStringLiteral("backup-export")), backup));
    QVERIFY(!SafeFile::isSameOrInside(dir.path(), backup));
}

#include "tst_foundation.moc"
