/*
 * Runs the firmware downloader against a local HTTP server and the restore manager against
 * archives, a catalogue and simulated devices made on the spot. The downloader tests start a
 * download, wait until the recorder has seen a final report, and compare the reports, the side
 * file named ".download" and the finished file with seeded content. The library tests share a
 * temporary root folder, user defaults, a catalogue cache and the device manager, so cleanup()
 * resets the last two after each test. main() runs both test classes and joins their results.
 */
#include "QKRestoreKit/QKDownloadObj.h"
#include "QKRestoreKit/QKRestoreManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Foundation/Clock.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../Handsetlink/DeviceFolderFixture.h"
#include "../Support/TestHttpServer.h"

#include <zip.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

namespace {

// The same size and seed give the same bytes on each call. unpackBounds() relies on this when it
// creates its expected content a second time.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

// Gives lower-case hex digits, the form that the restore manager is expected to return.
QString sha1(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

// A missing or unreadable file gives an empty array, the same as an empty file. Where the
// difference matters, tests check that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records every report of a downloader.
class Recorder : public QObject, public QKDownloadDelegate
{
public:
    QStringList events;
    QString completedPath;
    QString shortfall;
    qint64 lastCurrent = 0;
    std::function<void(QKDownloadObj *)> onProgress;

    void QKDownloadObjectStart(QKDownloadObj *) override { events << QStringLiteral("start"); }
    void QKDownloadObjectStop(QKDownloadObj *) override { events << QStringLiteral("stop"); }
    void QKDownloadObjectDownloadCompletion(QKDownloadObj *, const QString &path) override
    {
        events << QStringLiteral("complete");
        completedPath = path;
    }
    // The number tells the cause. In these tests -1 is a connection lost on the way and 1 an
    // answer that was refused.
    void QKDownloadObjectWithNetWorkState(QKDownloadObj *, qint64 state) override
    {
        events << QStringLiteral("network %1").arg(state);
    }
    void QKDownloadObjectWithCreateFileEvent(QKDownloadObj *, qint64 event) override
    {
        events << QStringLiteral("file %1").arg(event);
    }
    void QKDownloadObjectInsufficientDiskSpace(QKDownloadObj *, const QString &text) override
    {
        events << QStringLiteral("space");
        shortfall = text;
    }
    void QKDownloadObjectCurrentLengthTotalLength(QKDownloadObj *obj, qint64 current, qint64) override
    {
        lastCurrent = current;
        if (onProgress)
            onProgress(obj);
    }
    // Tells whether a final report has come. "start" doesn't count, and neither does "space",
    // which is followed by a "stop"; a wait that ended at "space" would miss that stop.
    bool ended() const
    {
        for (const QString &e : events) {
            if (e == QLatin1String("complete") || e == QLatin1String("stop")
                || e.startsWith(QLatin1String("network")) || e.startsWith(QLatin1String("file")))
                return true;
        }
        return false;
    }
};

// Has to equal the last part of FirmwarePath, since the downloader names its file after the
// address.
const QString FileName = QStringLiteral("iPhone10,3_16.4.1_Restore.ipsw");
const QByteArray FirmwarePath = "/fw/iPhone10,3_16.4.1_Restore.ipsw";

// The firmware file at FirmwarePath, answered by the routes one per request
// (the last one stays); a route with an error status answers a small page.
void serveFirmware(TestHttpServer &server, const QByteArray &content,
    QList<TestHttpServer::Route> routes = {TestHttpServer::Route {}})
{
    // Any body already set in a route is replaced: routes with status 200 get the content, and the
    // others a short page that must not end up in the download.
    for (TestHttpServer::Route &route : routes)
        route.body
            = route.status == 200 ? content : "<html>error " + QByteArray::number(route.status) + "</html>";
    server.setRoutes(FirmwarePath, routes);
}

// Writes a ZIP: entries of (name, content); a content starting with "->" makes a symbolic link.
bool writeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    for (const auto &[name, content] : entries) {
        zip_fileinfo info {};
        QByteArray data = content;
        if (content.startsWith("->")) {
            data = content.mid(2);
            // The upper 16 bits of the external attributes hold the Unix file mode; 0120777 marks
            // a symbolic link with full permissions. The entry's data is then the target of the
            // link.
            info.external_fa = (0120777u << 16);
        }
        // The 3 in the upper byte of the "made by" value declares Unix as the origin, which tells
        // readers to take the attributes as a Unix mode. Without it the links could be unpacked as
        // plain files.
        if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                6, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8 /* Unix */, 0, 0)
            != ZIP_OK)
            return false;
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(zip);
    }
    return zipClose(zip, nullptr) == ZIP_OK;
}

QStringList filesBelow(const QString &folder)
{
    QStringList out;
    // Hidden and System bring in dot files and broken links, so that nothing an unpacking left
    // behind is overlooked. Links are listed but not followed, and folders are listed too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

// Lets a Route be stored in a test table column and fetched from it again.
Q_DECLARE_METATYPE(TestHttpServer::Route)

class TestDownloader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resumesByteExact_data();
    void resumesByteExact();
    void refusedAnswers_data();
    void refusedAnswers();
    void serverIgnoringRangesStartsOver();
    void fullDisk_data();
    void fullDisk();
    void cancel();
    void existingFinalFile_data();
    void existingFinalFile();
    void fileNameFromAddress_data();
    void fileNameFromAddress();
};

void TestDownloader::resumesByteExact_data()
{
    QTest::addColumn<QList<qint64>>("cuts");
    QTest::addColumn<bool>("newObjectEachTime");
    QTest::addColumn<bool>("serverOnOwnThread");
    QTest::newRow("one cut") << QList<qint64> {200000} << false << false;
    // The content has 524288 bytes, so a cut at 524287 leaves a single byte for the last attempt.
    // 65536 and 65537 lie on both sides of a 64 KiB border.
    QTest::newRow("first byte, chunk edges, near the end")
        << QList<qint64> {1, 65536, 65537, 524287} << false << false;
    // A fresh object knows nothing of earlier attempts, so the position to resume from has to come
    // from the side file.
    QTest::newRow("new downloader per attempt") << QList<qint64> {1000, 300000, 400000} << true << false;
    // A server that writes and closes at once often makes the network layer
    // end the reply without an error: still a lost connection.
    QTest::newRow("fast server") << QList<qint64> {1000, 65536, 100000, 200000, 300000, 400000, 500000}
                                 << false << true;
}

// Cuts the connection once per attempt and starts again, until a last route without a cut lets the
// download finish. After each cut the final file must not exist and the side file must hold a
// correct beginning.
void TestDownloader::resumesByteExact()
{
    QFETCH(QList<qint64>, cuts);
    QFETCH(bool, newObjectEachTime);
    QFETCH(bool, serverOnOwnThread);
    const QByteArray content = randomBytes(512 * 1024, 7);
    TestHttpServer server(serverOnOwnThread ? TestHttpServer::OwnThread : TestHttpServer::CallerThread);
    QList<TestHttpServer::Route> behaviours;
    for (qint64 cut : cuts) {
        TestHttpServer::Route b;
        b.cutAt = cut;
        behaviours << b;
    }
    // The route without a cut is for the last attempt. It is why the loop below runs once more
    // than there are cuts.
    behaviours << TestHttpServer::Route {};
    serveFirmware(server, content, behaviours);

    QTemporaryDir dir;
    Recorder recorder;
    auto downloader
        = std::make_unique<QKDownloadObj>(QString::fromLatin1(server.url(FirmwarePath)), dir.path());
    downloader->setDelegate(&recorder);
    const QString finalPath = dir.filePath(FileName);
    qint64 sideSize = 0;
    for (int attempt = 0; attempt <= cuts.size(); ++attempt) {
        // Clearing here makes each wait look at the reports of its own attempt; an old report
        // would end it at once.
        recorder.events.clear();
        if (newObjectEachTime && attempt > 0) {
            downloader
                = std::make_unique<QKDownloadObj>(QString::fromLatin1(server.url(FirmwarePath)), dir.path());
            downloader->setDelegate(&recorder);
        }
        downloader->startDownload();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 20000);
        if (serverOnOwnThread && recorder.events.last() == QStringLiteral("complete"))
            break; // the cuts the network layer's own second requests took are skipped
        if (attempt < cuts.size()) {
            QCOMPARE(recorder.events.last(), QStringLiteral("network -1"));
            QVERIFY(!QFileInfo::exists(finalPath));
            const QString sidePath = finalPath + QStringLiteral(".download");
            if (serverOnOwnThread) {
                // The network layer may send a request again by itself, which
                // takes the next cut: the side file only has to grow and stay
                // a prefix of the file.
                const QByteArray side = readAll(sidePath);
                // The side file must have grown since the last attempt, otherwise a download could
                // loop without getting ahead, and it must still match the start of the content.
                QVERIFY(side.size() > sideSize && content.startsWith(side));
                sideSize = side.size();
            } else {
                // With the server on this thread, each byte sent before the cut must have been
                // kept, no more and no less.
                QCOMPARE(QFileInfo(sidePath).size(), cuts.at(attempt));
            }
        }
    }
    QCOMPARE(recorder.events, (QStringList {QStringLiteral("start"), QStringLiteral("complete")}));
    QCOMPARE(recorder.completedPath, finalPath);
    QCOMPARE(QKRestoreManager::getFirmwareSHA1From(finalPath), sha1(content));
    QVERIFY(!QFileInfo::exists(finalPath + QStringLiteral(".download")));
    // Even a download that starts from nothing asks for a range, beginning at byte 0.
    QCOMPARE(server.rangeHeaders().first(), QByteArray("bytes=0-"));
    if (serverOnOwnThread)
        return;
    // Request 0 starts at 0, so the request after cut i has index i + 1. For the cuts 1 and 65536
    // the headers are "bytes=0-", "bytes=1-" and "bytes=65536-".
    for (int i = 0; i < cuts.size(); ++i)
        QCOMPARE(server.rangeHeaders().at(i + 1), "bytes=" + QByteArray::number(cuts.at(i)) + '-');
}

void TestDownloader::refusedAnswers_data()
{
    QTest::addColumn<TestHttpServer::Route>("behaviour");
    QTest::addColumn<QString>("report");
    TestHttpServer::Route b;
    b.status = 404;
    QTest::newRow("404") << b << QStringLiteral("network 1");
    b.status = 500;
    QTest::newRow("500") << b << QStringLiteral("network 1");
    // Starts from the defaults again, so the status of the rows before doesn't carry over into
    // this one.
    b = {};
    b.wrongRangeStart = 0;
    // The test begins with 4096 bytes on disk and so asks from there. An answer that claims to
    // start at 0 doesn't fit, and appending it would damage the file.
    QTest::newRow("range from elsewhere") << b << QStringLiteral("network 1");
    b = {};
    b.cutAt = 150000;
    QTest::newRow("closes early") << b << QStringLiteral("network -1");
    b = {};
    b.shortBy = 1000;
    // This answer ends in good order, as its Content-Length agrees with what is sent, but the
    // announced total is not reached. It is reported as a refused answer and not as a lost
    // connection.
    QTest::newRow("ends short of the total") << b << QStringLiteral("network 1");
    b = {};
    b.ignoreRanges = true;
    b.cutAt = 100000;
    QTest::newRow("ignores ranges and closes early") << b << QStringLiteral("network -1");
}

void TestDownloader::refusedAnswers()
{
    QFETCH(TestHttpServer::Route, behaviour);
    QFETCH(QString, report);
    const QByteArray content = randomBytes(300 * 1024, 11);
    TestHttpServer server;
    serveFirmware(server, content, {behaviour});
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(FileName);
    // A partial download from an earlier attempt.
    const qint64 partial = 4096;
    {
        QFile side(finalPath + QStringLiteral(".download"));
        QVERIFY(side.open(QIODevice::WriteOnly));
        // The partial file is a true beginning of the content, so any mismatch found at the end
        // was caused by this attempt.
        side.write(content.left(partial));
    }
    Recorder recorder;
    QKDownloadObj downloader(QString::fromLatin1(server.url(FirmwarePath)), dir.path());
    downloader.setDelegate(&recorder);
    downloader.startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 20000);
    QCOMPARE(recorder.events.last(), report);
    QVERIFY(!recorder.events.contains(QStringLiteral("complete")));
    QVERIFY(!QFileInfo::exists(finalPath));
    // Whatever the side file holds is a prefix of the real file.
    const QByteArray side = readAll(finalPath + QStringLiteral(".download"));
    // An empty or missing side file passes as well, because an empty array is a prefix of
    // anything: the downloader may drop what it had.
    QVERIFY(side.size() >= 0 && content.startsWith(side));
}

// The client asks from byte 5000 but gets status 200 with the whole file. It has to overwrite the
// side file from the start; appending would give 5000 + 204800 = 209800 bytes instead of 204800.
void TestDownloader::serverIgnoringRangesStartsOver()
{
    const QByteArray content = randomBytes(200 * 1024, 12);
    TestHttpServer server;
    TestHttpServer::Route b;
    b.ignoreRanges = true;
    serveFirmware(server, content, {b});
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(FileName);
    {
        QFile side(finalPath + QStringLiteral(".download"));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.write(content.left(5000));
    }
    Recorder recorder;
    QKDownloadObj downloader(QString::fromLatin1(server.url(FirmwarePath)), dir.path());
    downloader.setDelegate(&recorder);
    downloader.startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 20000);
    QCOMPARE(recorder.events.last(), QStringLiteral("complete"));
    QCOMPARE(server.rangeHeaders().first(), QByteArray("bytes=5000-"));
    QCOMPARE(readAll(finalPath), content);
}

void TestDownloader::fullDisk_data()
{
    QTest::addColumn<qint64>("freeFrom"); // free space while fewer bytes than this are written
    QTest::addColumn<qint64>("freeAfter"); // then
    // With freeFrom at 0 no size is smaller, so 100000 bytes are free from the beginning, too few
    // for the 614400 bytes of the file.
    QTest::newRow("too small for the file") << qint64(0) << qint64(100000);
    // There is plenty of room until the side file reaches 200000 bytes, and 10 bytes from then on,
    // so the shortage shows up while data is being written.
    QTest::newRow("runs out mid-way") << qint64(200000) << qint64(10);
}

void TestDownloader::fullDisk()
{
    QFETCH(qint64, freeFrom);
    QFETCH(qint64, freeAfter);
    const QByteArray content = randomBytes(600 * 1024, 13);
    TestHttpServer server;
    serveFirmware(server, content);
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(FileName);
    Recorder recorder;
    QKDownloadObj downloader(QString::fromLatin1(server.url(FirmwarePath)), dir.path());
    downloader.setDelegate(&recorder);
    // Looks at the side file on each call, so the free space changes with the progress of the
    // download. A file that doesn't exist yet has size 0. The large value is 10 GiB.
    downloader.setFreeSpaceFunction([&](const QString &) {
        return QFileInfo(finalPath + QStringLiteral(".download")).size() < freeFrom ? qint64(10) << 30
                                                                                    : freeAfter;
    });
    downloader.startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 20000);
    // The shortage is reported first and the stop after it, so both must be in the list and "stop"
    // must be the last.
    QVERIFY2(recorder.events.contains(QStringLiteral("space")), qPrintable(recorder.events.join(u',')));
    QCOMPARE(recorder.events.last(), QStringLiteral("stop"));
    QVERIFY(!recorder.shortfall.isEmpty());
    QVERIFY(!QFileInfo::exists(finalPath));
    // No gap: the side file is exactly the start of the file.
    const QByteArray side = readAll(finalPath + QStringLiteral(".download"));
    QVERIFY(content.startsWith(side));
}

void TestDownloader::cancel()
{
    const QByteArray content = randomBytes(400 * 1024, 14);
    TestHttpServer server;
    TestHttpServer::Route b;
    // The server stops sending but keeps the connection, so the download is certain to be still
    // running when it is cancelled.
    b.stallAt = 100000;
    serveFirmware(server, content, {b});
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(FileName);
    Recorder recorder;
    QKDownloadObj downloader(QString::fromLatin1(server.url(FirmwarePath)), dir.path());
    downloader.setDelegate(&recorder);
    downloader.cancelDownload(); // before any start: nothing
    QVERIFY(recorder.events.isEmpty());
    downloader.startDownload();
    // Waits until all bytes sent before the stall are on disk. Otherwise the position for
    // resuming, checked further down, would vary from run to run.
    QTRY_COMPARE_WITH_TIMEOUT(
        QFileInfo(finalPath + QStringLiteral(".download")).size(), qint64(100000), 20000);
    downloader.cancelDownload();
    // No events are processed after the cancel, so "stop" has to be reported within the call
    // itself.
    QCOMPARE(recorder.events, (QStringList {QStringLiteral("start"), QStringLiteral("stop")}));
    QVERIFY(!QFileInfo::exists(finalPath));
    QVERIFY(downloader.downloadTask() == nullptr);
    // A later start resumes from the side file.
    serveFirmware(server, content);
    recorder.events.clear();
    downloader.startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 20000);
    QCOMPARE(recorder.events.last(), QStringLiteral("complete"));
    QCOMPARE(server.rangeHeaders().last(), QByteArray("bytes=100000-"));
    QCOMPARE(readAll(finalPath), content);
}

void TestDownloader::existingFinalFile_data()
{
    QTest::addColumn<bool>("matches");
    QTest::newRow("matching checksum") << true;
    QTest::newRow("damaged file") << false;
}

void TestDownloader::existingFinalFile()
{
    QFETCH(bool, matches);
    const QByteArray content = randomBytes(100 * 1024, 15);
    TestHttpServer server;
    serveFirmware(server, content);
    QTemporaryDir dir;
    const QString finalPath = dir.filePath(FileName);
    {
        QFile file(finalPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(matches ? content : QByteArray("<html>404 page</html>"));
    }
    Recorder recorder;
    QKDownloadObj downloader(QString::fromLatin1(server.url(FirmwarePath)), dir.path());
    // The checksum is given in upper case while computed ones are in lower case, so the comparison
    // must ignore case.
    downloader.setExpectedSHA1(sha1(content).toUpper());
    downloader.setDelegate(&recorder);
    downloader.startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 20000);
    QCOMPARE(recorder.events.last(), QStringLiteral("complete"));
    // A file with the right checksum is accepted without asking the server. A damaged one costs
    // one request and is replaced.
    QCOMPARE(server.requestCount(), matches ? 0 : 1);
    QCOMPARE(readAll(finalPath), content);
}

void TestDownloader::fileNameFromAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("https://h/a/iPad8,1_16.0_Restore.ipsw")
                           << QStringLiteral("iPad8,1_16.0_Restore.ipsw");
    // The name is judged after decoding: %2F becomes a slash, which would turn one name into a
    // path. An empty result means that the address gives no usable name.
    QTest::newRow("encoded slash") << QStringLiteral("https://h/a/..%2F..%2Fevil") << QString();
    QTest::newRow("encoded backslash") << QStringLiteral("https://h/a/..%5C..%5Cevil") << QString();
    QTest::newRow("folder") << QStringLiteral("https://h/a/") << QString();
    QTest::newRow("dot dot") << QStringLiteral("https://h/a/%2E%2E") << QString();
    QTest::newRow("control character") << QStringLiteral("https://h/a%0Ab") << QString();
    QTest::newRow("leading dot") << QStringLiteral("https://h/a/.bashrc") << QString();
    QTest::newRow("encoded leading dot") << QStringLiteral("https://h/a/%2Eprofile") << QString();
}

// Checks the name alone first. Where there is none, it also starts a download, to prove that the
// refusal comes before any file is made.
void TestDownloader::fileNameFromAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(QKDownloadObj::safeFileName(url), name);
    if (name.isEmpty()) {
        QTemporaryDir dir;
        // The download folder lies one level inside the temporary one, so a file written beside it
        // would show up in the listing below.
        const QString folder = dir.filePath(QStringLiteral("firmware"));
        QVERIFY(QDir().mkpath(folder));
        Recorder recorder;
        QKDownloadObj downloader(url, folder);
        downloader.setDelegate(&recorder);
        downloader.startDownload();
        // The refusal is the first report, with no "start" before it, and comes within
        // startDownload(). value(0) gives an empty string for an empty list, so a missing report
        // fails the comparison and doesn't abort the run.
        QCOMPARE(recorder.events.value(0), QStringLiteral("file 1"));
        QCOMPARE(filesBelow(dir.path()), QStringList {QStringLiteral("firmware")});
    }
}

class TestFirmwareLibrary : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void catalogue();
    void sha1OfFile();
    void unpack_data();
    void unpack();
    void unpackBounds_data();
    void unpackBounds();
    void manifestInfo_data();
    void manifestInfo();
    void restore_data();
    void restore();

private:
    QTemporaryDir m_root;
};

// Runs once before the first test, so that paths and the device layer's clock are already replaced
// when the manager first uses them.
void TestFirmwareLibrary::initTestCase()
{
    StandardPaths::setRootForTesting(m_root.path());
    Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
}

// Qt Test calls this after each test function and each data row. The device manager and the
// catalogue cache outlive a single test, so leftovers would change the next one.
void TestFirmwareLibrary::cleanup()
{
    IOSDeviceManager::shareManager()->resetForTesting();
    QKRestoreManager::clearCatalogCache();
}

void TestFirmwareLibrary::catalogue()
{
    TestHttpServer server;
    // Mixes upper and lower case on purpose, since the lookup is expected to return the checksum
    // in lower case.
    const QByteArray sha = "0123456789ABCDEF0123456789abcdef01234567";
    server.setRoute("/catalog.json",
        {.body = "{\"iPhone10,3\": {\"url\": \"https://fw.example/iPhone10,3_16.4.1_Restore.ipsw\", "
                 "\"version\": \"16.4.1\", "
                 "\"sha1\": \""
                + sha
                + "\"},"
                  " \"iPad8,1\": {\"url\": \"file:///etc/passwd\", \"version\": \"16.0\", \"sha1\": "
                  "\"xyz\"}}"});
    server.setRoute("/broken.json", {.status = 500, .body = "oops"});
    UserDefaults::standard().setObject(QString::fromLatin1(server.url("/catalog.json")),
        QString::fromLatin1(QKRestoreManager::CatalogURLKey));

    // The calls are made on background threads; this thread keeps serving.
    auto lookup = [](const QString &productType) {
        QFuture<QStringList> future = QtConcurrent::run([productType] {
            return QStringList {QKRestoreManager::getDeviceFirmwareDownUrl(productType),
                QKRestoreManager::getDeviceFirmwareVersion(productType),
                QKRestoreManager::getDeviceFirmwareSHA1Of(productType)};
        });
        QDeadlineTimer deadline(20000);
        while (!future.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return future.isFinished() ? future.result() : QStringList {QStringLiteral("timed out")};
    };
    QCOMPARE(lookup(QStringLiteral("iPhone10,3")),
        (QStringList {QStringLiteral("https://fw.example/iPhone10,3_16.4.1_Restore.ipsw"),
            QStringLiteral("16.4.1"), QString::fromLatin1(sha.toLower())}));
    // Unsafe address and malformed checksum are dropped.
    QCOMPARE(lookup(QStringLiteral("iPad8,1")), (QStringList {QString(), QStringLiteral("16.0"), QString()}));
    // A model that the catalogue doesn't list gives three empty answers, not an error.
    QCOMPARE(lookup(QStringLiteral("iPhone1,1")), (QStringList {QString(), QString(), QString()}));

    // Without this the answers learnt from the first catalogue could hide the broken one.
    QKRestoreManager::clearCatalogCache();
    UserDefaults::standard().setObject(QString::fromLatin1(server.url("/broken.json")),
        QString::fromLatin1(QKRestoreManager::CatalogURLKey));
    const int before = server.requestCount();
    QCOMPARE(lookup(QStringLiteral("iPhone10,3")), (QStringList {QString(), QString(), QString()}));
    // A catalogue that cannot be read is asked once for the three answers,
    // and again once a refresh clears what was learnt.
    QCOMPARE(server.requestCount(), before + 1);
    QString url;
    QString version;
    QString checksum;
    // Called on this thread without serving events, which works because the failure is remembered
    // and no request is needed, as the unchanged count below confirms.
    QCOMPARE(QKRestoreManager::lookUpFirmware(QStringLiteral("iPhone10,3"), &url, &version, &checksum),
        QKRestoreManager::CatalogUnreachable);
    QCOMPARE(server.requestCount(), before + 1);
    QKRestoreManager::clearCatalogCache();
    lookup(QStringLiteral("iPhone10,3"));
    QCOMPARE(server.requestCount(), before + 2);
    UserDefaults::standard().removeObjectForKey(QString::fromLatin1(QKRestoreManager::CatalogURLKey));
    QCOMPARE(lookup(QStringLiteral("iPhone10,3")), (QStringList {QString(), QString(), QString()}));
    // The cache is not cleared after the failed lookup, so a missing address has to take
    // precedence over the remembered failure.
    QCOMPARE(QKRestoreManager::lookUpFirmware(QStringLiteral("iPhone10,3"), &url, &version, &checksum),
        QKRestoreManager::CatalogNotConfigured);
}

void TestFirmwareLibrary::sha1OfFile()
{
    QTemporaryDir dir;
    // The extra 17 bytes leave an incomplete last block, so a hash that reads in blocks must
    // handle the remainder correctly.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 17, 3);
    QFile file(dir.filePath(QStringLiteral("f.ipsw")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out buffered data; without it the checksum could be taken of an incomplete
    // file.
    file.close();
    QCOMPARE(QKRestoreManager::getFirmwareSHA1From(file.fileName()), sha1(content));
    QCOMPARE(QKRestoreManager::getFirmwareSHA1From(dir.filePath(QStringLiteral("missing"))), QString());
}

using ZipEntries = QList<QPair<QByteArray, QByteArray>>;

// Each row lists the entries of an archive and what must be in the target afterwards. In the
// refused rows the harmless manifest comes first and the list is still empty, so one bad entry
// must undo the whole package.
void TestFirmwareLibrary::unpack_data()
{
    QTest::addColumn<ZipEntries>("entries");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("unpacked");
    const QPair<QByteArray, QByteArray> manifest {"BuildManifest.plist", "<plist/>"};
    // Firmware/all_flash has no entry of its own, so it must be created for the file inside it.
    // The link points to a folder next to it and is accepted.
    QTest::newRow("firmware") << ZipEntries {manifest, {"Firmware/", ""},
        {"Firmware/all_flash/LLB.im4p", "llb"}, {"Firmware/latest", "->all_flash"}}
                              << true
                              << QStringList {"BuildManifest.plist", "Firmware", "Firmware/all_flash",
                                     "Firmware/all_flash/LLB.im4p", "Firmware/latest"};
    QTest::newRow("parent folder") << ZipEntries {manifest, {"../evil", "x"}} << false << QStringList {};
    QTest::newRow("nested parent") << ZipEntries {manifest, {"a/../../evil", "x"}} << false << QStringList {};
    QTest::newRow("absolute") << ZipEntries {manifest, {"/tmp/evil", "x"}} << false << QStringList {};
    QTest::newRow("drive letter") << ZipEntries {manifest, {"C:/evil", "x"}} << false << QStringList {};
    QTest::newRow("backslashes") << ZipEntries {manifest, {"a\\..\\..\\evil", "x"}} << false
                                 << QStringList {};
    // Neither entry name contains "..": the way out is the link itself, through which the next
    // entry would be written.
    QTest::newRow("link out") << ZipEntries {manifest, {"l", "->../"}, {"l/evil", "x"}} << false
                              << QStringList {};
    QTest::newRow("absolute link") << ZipEntries {manifest, {"l", "->/tmp"}} << false << QStringList {};
    // Each link stays inside by its own text; followed one after the other
    // they lead two levels above the folder.
    QTest::newRow("chained links") << ZipEntries {manifest, {"a", "->."}, {"a/b", "->.."}, {"a/b/c", "->.."},
        {"a/b/c/x/evil", "x"}} << false
                                   << QStringList {};
    // Read as text, "b/.." is the target folder itself. Since b is a link to that folder,
    // following it leads to the folder above.
    QTest::newRow("link whose target passes a link")
        << ZipEntries {manifest, {"b", "->."}, {"c", "->b/.."}, {"c/evil", "x"}} << false << QStringList {};
    // Refused even though both links stay inside the target.
    QTest::newRow("link to a link") << ZipEntries {manifest, {"sub/", ""}, {"b", "->sub"}, {"c", "->b"}}
                                    << false << QStringList {};
    QTest::newRow("entry listed twice")
        << ZipEntries {manifest, {"x", "one"}, {"x", "two"}} << false << QStringList {};
    QTest::newRow("direction mark in a name")
        << ZipEntries {manifest, {"photo\xe2\x80\xaegpj.exe", "x"}} << false << QStringList {};
    QTest::newRow("control character in a name")
        << ZipEntries {manifest, {"a\x01b", "x"}} << false << QStringList {};
}

void TestFirmwareLibrary::unpack()
{
    QFETCH(ZipEntries, entries);
    QFETCH(bool, ok);
    QFETCH(QStringList, unpacked);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("fw.ipsw"));
    QVERIFY(writeZip(archive, entries));
    // Neither "work" nor the folder below it exists yet, so unpacking has to create both.
    const QString target = dir.filePath(QStringLiteral("work/Kovamir_Firmware"));
    QCOMPARE(QKRestoreManager::unzipFirmwareFile(archive, target), ok);
    // Nothing lands outside the target.
    const QStringList all = filesBelow(dir.path());
    for (const QString &path : all)
        QVERIFY2(
            path == QLatin1String("fw.ipsw") || path.startsWith(QLatin1String("work")), qPrintable(path));
    // For a refused package the expected list is empty, which also holds when the target was not
    // created at all.
    QCOMPARE(filesBelow(target), unpacked);
    if (ok) {
        // Reads the file through the link, which proves that the link was made as a link and leads
        // to the right folder.
        QCOMPARE(readAll(target + QStringLiteral("/Firmware/latest/LLB.im4p")), QByteArray("llb"));
        QVERIFY(!(QFileInfo(target + QStringLiteral("/BuildManifest.plist")).permissions() & QFile::ExeUser));
    }
    QVERIFY(!QKRestoreManager::unzipFirmwareFile(dir.filePath(QStringLiteral("missing.ipsw")), target));
}

// Writes a ZIP whose one entry "big" declares declaredSize bytes but holds content.
bool writeLyingZip(const QString &path, const QByteArray &content, quint64 declaredSize)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    zip_fileinfo info {};
    // Raw mode stores the bytes as they are and leaves size and checksum to the closing call,
    // which is what makes a false size possible.
    if (zipOpenNewFileInZip2_64(zip, "big", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1 /* raw */, 1)
        != ZIP_OK)
        return false;
    zipWriteInFileInZip(zip, content.constData(), unsigned(content.size()));
    // The checksum fits the real content, so a refusal can't be put down to damaged data: the
    // declared size is the one false value.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(content.constData()), uInt(content.size()));
    zipCloseFileInZipRaw64(zip, declaredSize, crc);
    return zipClose(zip, nullptr) == ZIP_OK;
}

void TestFirmwareLibrary::unpackBounds_data()
{
    QTest::addColumn<qint64>("declared"); // declared size of the 64 KiB entry
    QTest::addColumn<double>("freeBytes"); // room left on the volume
    QTest::newRow("declares less than it holds") << qint64(1000) << 1e12;
    QTest::newRow("declares more than it holds") << qint64(200000) << 1e12;
    // The size is true here, 65536 bytes, but just 60000 are free, so the package has to be
    // refused for lack of room.
    QTest::newRow("declares more than the room left") << qint64(65536) << 60000.0;
}

// The declared sizes bound the unpacking: a package whose entries hold other
// sizes than they declare, or declare more than the room left, is refused and
// leaves no entry behind.
void TestFirmwareLibrary::unpackBounds()
{
    QFETCH(qint64, declared);
    QFETCH(double, freeBytes);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("fw.ipsw"));
    QVERIFY(writeLyingZip(archive, randomBytes(65536, 9), quint64(declared)));
    const QString target = dir.filePath(QStringLiteral("work"));
    DiskSpace::setOverrideForTesting(freeBytes);
    const bool ok = QKRestoreManager::unzipFirmwareFile(archive, target);
    // The override applies to the whole process, so it is removed before the first check: a
    // failing QVERIFY leaves the function at once and would pass the false value on to later
    // tests.
    DiskSpace::setOverrideForTesting(std::nullopt);
    QVERIFY(!ok);
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/big")));
    QCOMPARE(filesBelow(dir.path()).filter(QStringLiteral("big")), QStringList());
    // The honest form of the same package unpacks.
    QFile::remove(archive);
    QVERIFY(writeLyingZip(archive, randomBytes(65536, 9), 65536));
    QVERIFY(QKRestoreManager::unzipFirmwareFile(archive, target));
    // The same size and seed recreate the content that was packed, so there is no need to keep a
    // copy.
    QCOMPARE(readAll(target + QStringLiteral("/big")), randomBytes(65536, 9));
}

void TestFirmwareLibrary::manifestInfo_data()
{
    QTest::addColumn<ZipEntries>("entries");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("version");
    const QByteArray two
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
          "<key>BuildIdentities</key><array/><key>ProductBuildVersion</key><string>21F90</string>"
          "<key>ProductVersion</key><string>17.5.1</string><key>SupportedProductTypes</key>"
          "<array><string>iPhone10,3</string><string>iPhone10,6</string></array></dict></plist>";
    QTest::newRow("two models") << ZipEntries {{"BuildManifest.plist", two}} << true
                                << QStringList {"iPhone10,3", "iPhone10,6"} << "17.5.1";
    QTest::newRow("no manifest") << ZipEntries {{"SystemImage.dmg", "x"}} << false << QStringList {} << "";
    QTest::newRow("not a property list")
        << ZipEntries {{"BuildManifest.plist", "garbage"}} << false << QStringList {} << "";
    // The call fails because the version is missing, yet the product types found are still handed
    // out. Callers must look at the return value and not at the lists.
    QTest::newRow("no version") << ZipEntries {{"BuildManifest.plist",
        "<plist><dict><key>SupportedProductTypes</key><array><string>iPhone10,3</string></array></dict></"
        "plist>"}} << false << QStringList {"iPhone10,3"}
                                << "";
}

// What a package says it is comes from its build manifest alone.
void TestFirmwareLibrary::manifestInfo()
{
    QFETCH(ZipEntries, entries);
    QFETCH(bool, readable);
    QFETCH(QStringList, types);
    QFETCH(QString, version);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("fw.ipsw"));
    QVERIFY(writeZip(archive, entries));
    // Both start out empty, so the rows that expect nothing also show that a failed read adds
    // nothing to them.
    QStringList readTypes;
    QString readVersion;
    QCOMPARE(QKRestoreManager::getFirmwareManifestInfo(archive, &readTypes, &readVersion), readable);
    QCOMPARE(readTypes, types);
    QCOMPARE(readVersion, version);
}

// The states are 3 for recovery mode, 2 for DFU and 1 for a normally running device. The result is
// 0 for success, -1001 for a stall, -1 for a failed restore and -2 for a device in neither of the
// two modes.
void TestFirmwareLibrary::restore_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("otherFirst"); // another device in recovery mode is listed first
    QTest::newRow("recovery mode") << 3 << QString() << false << 0 << false;
    QTest::newRow("DFU mode, deep") << 2 << QString() << true << 0 << false;
    QTest::newRow("stalled in DFU") << 2 << QStringLiteral("stall") << false << -1001 << false;
    QTest::newRow("failing") << 3 << QStringLiteral("fail") << false << -1 << false;
    QTest::newRow("not in recovery or DFU") << 1 << QString() << false << -2 << false;
    QTest::newRow("the chosen device, not the first listed") << 3 << QString() << false << 0 << true;
    QTest::newRow("chosen device normal, another in recovery") << 1 << QString() << false << -2 << true;
}

void TestFirmwareLibrary::restore()
{
    QFETCH(int, state);
    QFETCH(QString, outcome);
    QFETCH(bool, deep);
    QFETCH(int, result);
    QFETCH(bool, otherFirst);
    QTemporaryDir dir;
    IOSDevicePtr other;
    // The other device is connected first and is in recovery mode, so code that takes the first
    // suitable device would restore the wrong one.
    if (otherFirst) {
        const QString otherFolder = dir.filePath(QStringLiteral("other"));
        QVERIFY(DeviceFolderFixture::writeJson(
            otherFolder, DeviceFolderFixture::description(QStringLiteral("0000OTHER0001"), 3)));
        other = IOSDeviceManager::shareManager()->simulatedBackend()->connect(otherFolder);
        QVERIFY(other);
    }
    const QString deviceFolder = dir.filePath(QStringLiteral("device"));
    QJsonObject json = DeviceFolderFixture::description(QStringLiteral("0000RESTORE0001"), state);
    // The script entry tells the simulated device how its restore shall end; without it the
    // restore succeeds.
    if (!outcome.isEmpty())
        json.insert(QStringLiteral("script"), QJsonObject {{QStringLiteral("firmwareRestore"), outcome}});
    QVERIFY(DeviceFolderFixture::writeJson(deviceFolder, json));
    IOSDevicePtr device = IOSDeviceManager::shareManager()->simulatedBackend()->connect(deviceFolder);
    QVERIFY(device);
    const QString firmware = dir.filePath(QStringLiteral("Kovamir_Firmware"));
    QVERIFY(QDir().mkpath(firmware));
    QFile manifest(firmware + QStringLiteral("/BuildManifest.plist"));
    // Opening and closing creates an empty manifest, which is enough for the simulated restore.
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    manifest.close();

    const QString identify = device->identify();
    // The restore runs on a background thread while this one follows its progress. The lambda
    // holds copies of its values, so it doesn't depend on the local variables.
    QFuture<void> start = QtConcurrent::run(
        [firmware, deep, identify] { QKRestoreManager::startRepairSystem(firmware, deep, identify); });
    QList<int> seen;
    const int answer = QKRestoreManager::getRootProgress(
        [&](int p) { seen << p; }, [device] { return device->deviceState(); });
    // The restore has to be over before the log and the device state are compared, and before the
    // temporary folder is removed.
    start.waitForFinished();
    QCOMPARE(answer, result);
    // The log file must lead to the same code that the progress call returned.
    QCOMPARE(IOSDeviceManager::shareManager()->restoreErrorCode(QKRestoreManager::repairLogPath()), result);
    // Progress may stay at a value but must not go back.
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    if (result == 0) {
        QCOMPARE(seen.last(), 100);
        QVERIFY(seen.size() > 10);
        QCOMPARE(device->deviceState(), qint32(DeviceStateNormal));
        // The erase stage has to be in the log for a deep restore and must be missing from a
        // normal one, where user data is kept.
        QCOMPARE(readAll(QKRestoreManager::repairLogPath()).contains("STAGE: erase user data"), deep);
    } else {
        // A failed restore may have reported some progress, but must not have reached 100.
        QVERIFY(seen.isEmpty() || seen.last() < 100);
    }
    // Nothing is done to a device that was not chosen.
    if (other)
        QCOMPARE(other->deviceState(), qint32(DeviceStateRecovery));
}

// Creates the application object first, since the tests need an event loop. The codes of both runs
// are joined with OR, so a failure in the first isn't hidden by a success in the second. Each test
// object lives in its own block and is gone before the next one starts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TestDownloader t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestFirmwareLibrary t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_firmware.moc"
