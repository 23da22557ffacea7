/*
 * Runs backup, restore, export and contact operations through the device managers and checks which
 * reports come out of DeviceReports. Each test makes a receiver, hooks a Seen log to the report
 * signals with record(), calls listenTo() on the manager under test and then starts the operation;
 * that order means no early report is missed. Reports reach the log through the event loop, so
 * tests wait with the QTRY macros or process events before judging the names, texts and thread
 * noted in it. The managers are shared by the whole program, which is why init() and cleanup()
 * bring them back to a known state around each test.
 */
#include "DeviceBackupFixture.h"

#include "AppShared/DeviceReports.h"

#include "Handsetlink/DeviceOperationQueue.h"
#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceContactManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Foundation/Clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Also the name of the folder that the backup test expects below the out folder.
const QString kUdid = QStringLiteral("00008030-00AA11BB22CC");

// What a receiver saw: the names of the reports in arrival order, and
// whether any arrived off the GUI thread.
struct Seen
{
    // Runs parallel to texts: add() appends to both, so one index finds a report's name and its
    // text.
    QStringList names;
    QStringList texts;
    // Once set it stays set, so a single report on another thread is still visible at the end of a
    // test.
    bool offGuiThread = false;

    void add(const QString &name, const QString &text = QString())
    {
        offGuiThread = offGuiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        names << name;
        texts << text;
    }
    QString textOf(const QString &name) const
    {
        // A report that came several times, such as "file", gives its latest text. One that never
        // came gives an empty string, the same as a report recorded without text.
        const qsizetype at = names.lastIndexOf(name);
        return at < 0 ? QString() : texts.at(at);
    }
};

// The receiver is the context object of every connection, so Qt drops them all when it is
// destroyed. The lambdas hold the log by shared pointer, so a test can still read it after that.
void record(DeviceReports *reports, QObject *receiver, const std::shared_ptr<Seen> &seen)
{
    // For the signals whose arrival alone matters. The inner lambda copies seen and name because
    // it outlives this call, while the outer one may take references.
    auto on = [&](auto signal, const QString &name) {
        QObject::connect(reports, signal, receiver, [seen, name] { seen->add(name); });
    };
    on(&DeviceReports::backupReadyBegan, QStringLiteral("backupReadyBegan"));
    on(&DeviceReports::backupReadyCompleted, QStringLiteral("backupReadyCompleted"));
    on(&DeviceReports::restoreBegan, QStringLiteral("restoreBegan"));
    on(&DeviceReports::exportBegan, QStringLiteral("exportBegan"));
    QObject::connect(reports, &DeviceReports::backupBegan, receiver,
        [seen](const QString &folder) { seen->add(QStringLiteral("backupBegan"), folder); });
    // The progress value is dropped; the log keeps one entry for each report.
    QObject::connect(reports, &DeviceReports::backupProgress, receiver,
        [seen](float) { seen->add(QStringLiteral("backupProgress")); });
    QObject::connect(reports, &DeviceReports::backupFileCompleted, receiver,
        [seen](
            const QString &deviceFile, const QString &) { seen->add(QStringLiteral("file"), deviceFile); });
    // Result and error are joined with a space, so a result of 0 with error 0 reads "0 0"; the
    // string between them is left out.
    QObject::connect(
        reports, &DeviceReports::backupEnded, receiver, [seen](int result, const QString &, int error) {
            seen->add(QStringLiteral("backupEnded"), QStringLiteral("%1 %2").arg(result).arg(error));
        });
    QObject::connect(reports, &DeviceReports::restoreEnded, receiver, [seen](int result, int error) {
        seen->add(QStringLiteral("restoreEnded"), QStringLiteral("%1 %2").arg(result).arg(error));
    });
    QObject::connect(reports, &DeviceReports::exportFailed, receiver,
        [seen](int error) { seen->add(QStringLiteral("exportFailed"), QString::number(error)); });
    QObject::connect(
        reports, &DeviceReports::exportEnded, receiver, [seen] { seen->add(QStringLiteral("exportEnded")); });
    QObject::connect(
        reports, &DeviceReports::contactRestoreCompleted, receiver, [seen](qint64 done, qint64 total) {
            seen->add(
                QStringLiteral("contactRestoreCompleted"), QStringLiteral("%1 %2").arg(done).arg(total));
        });
}

} // namespace

// The device layer reports on its worker threads; DeviceReports hands every
// report to its receiver on the GUI thread, in order, and nothing reaches a
// receiver that has gone.
class DeviceReportsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    IOSDevicePtr m_device;

    QString deviceFolder() const { return m_dir.filePath(QStringLiteral("device")); }
    QString outFolder() const { return m_dir.filePath(QStringLiteral("out")); }
    // Blocks for up to 60 seconds per manager, one after the other, and gives up at the first that
    // times out. Callers process events afterwards to have the posted reports delivered.
    static bool waitForManagers()
    {
        return IOSBackupManager::shareManager()->waitForDone(60000)
            && IOSDeviceFileManager::shareManager()->waitForDone(60000)
            && IOSDeviceContactManager::shareManager()->waitForDone(60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        DeviceBackupFixture::writeContent(deviceFolder());
        QVERIFY(DeviceFolderFixture::writeJson(deviceFolder(), DeviceBackupFixture::description(kUdid)));
        Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
    }

    // Runs before every test function and every data row, so each starts with a newly connected
    // device on a reset manager.
    void init()
    {
        IOSDeviceManager::shareManager()->resetForTesting();
        m_device = IOSDeviceManager::shareManager()->simulatedBackend()->connect(deviceFolder());
        QVERIFY(m_device);
    }

    void cleanup()
    {
        // The wait comes first because a running operation may still use the device and the out
        // folder. If it times out, QVERIFY returns here and the steps below are skipped.
        QVERIFY(waitForManagers());
        m_device.reset();
        IOSDeviceManager::shareManager()->resetForTesting();
        // The next row then begins without the backup of this one. A folder that was never created
        // does no harm here.
        QDir(outFolder()).removeRecursively();
    }

    // A whole backup: every report on the GUI thread, the begin first, the
    // files in between and exactly one end, last.
    void backupReportsArriveInOrderOnGuiThread()
    {
        QObject receiver;
        auto *reports = new DeviceReports(&receiver);
        auto seen = std::make_shared<Seen>();
        record(reports, &receiver, seen);
        reports->listenTo(IOSBackupManager::shareManager());
        IOSBackupManager::shareManager()->backupDevice(m_device, outFolder(), false, 0x1, false);
        QTRY_VERIFY_WITH_TIMEOUT(seen->names.contains(QStringLiteral("backupEnded")), 60000);
        // The end report has been seen, but a later one could still be on its way. Waiting and
        // processing events lets it in, so that the checks for the last name and the count would
        // catch it.
        QVERIFY(waitForManagers());
        QCoreApplication::processEvents();
        QVERIFY(!seen->offGuiThread);
        QCOMPARE(seen->names.first(), QStringLiteral("backupReadyBegan"));
        QCOMPARE(seen->names.last(), QStringLiteral("backupEnded"));
        QCOMPARE(seen->names.count(QStringLiteral("backupEnded")), 1);
        QCOMPARE(seen->textOf(QStringLiteral("backupEnded")), QStringLiteral("0 0"));
        QVERIFY(seen->names.contains(QStringLiteral("file")));
        // A missing "backupBegan" has index -1 and would pass this comparison; the folder check
        // below catches that case, since textOf() then returns an empty string.
        QVERIFY(
            seen->names.indexOf(QStringLiteral("backupBegan")) < seen->names.indexOf(QStringLiteral("file")));
        QCOMPARE(seen->textOf(QStringLiteral("backupBegan")), QDir(outFolder()).filePath(kUdid));
    }

    // The end report of each manager's operation, here without a device.
    void endReportOfEachManager_data()
    {
        // The operation picks the branch in the test, and end is the name under which record()
        // logs the expected last report.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("endHasText");
        QTest::newRow("backup") << "backup"
                                << "backupEnded" << false;
        QTest::newRow("restore") << "restore"
                                 << "restoreEnded" << false;
        QTest::newRow("export") << "export"
                                << "exportFailed" << true;
        QTest::newRow("contacts") << "contacts"
                                  << "contactRestoreCompleted" << true;
    }
    void endReportOfEachManager()
    {
        QFETCH(QString, operation);
        QFETCH(QString, end);
        QObject receiver;
        auto *reports = new DeviceReports(&receiver);
        auto seen = std::make_shared<Seen>();
        record(reports, &receiver, seen);
        if (operation == QLatin1String("backup")) {
            reports->listenTo(IOSBackupManager::shareManager());
            IOSBackupManager::shareManager()->backupDevice(nullptr, outFolder(), false, 0x1, false);
        } else if (operation == QLatin1String("restore")) {
            reports->listenTo(IOSBackupManager::shareManager());
            IOSBackupManager::shareManager()->restoreDevice(nullptr, outFolder(), 1);
        } else if (operation == QLatin1String("export")) {
            reports->listenTo(IOSDeviceFileManager::shareManager());
            IOSDeviceFileManager::shareManager()->exportDevice(nullptr, 1, outFolder());
        } else {
            // Taken for "contacts", but also for any operation name not tested above, so a new row
            // needs its own branch.
            reports->listenTo(IOSDeviceContactManager::shareManager());
            IOSDeviceContactManager::shareManager()->restoreDevice(nullptr, {});
        }
        QTRY_VERIFY(seen->names.contains(end));
        QVERIFY(waitForManagers());
        QCoreApplication::processEvents();
        QVERIFY(!seen->offGuiThread);
        QCOMPARE(seen->names.count(end), 1);
        QCOMPARE(seen->names.last(), end);
        // An export without a device reports error -1, and restoring an empty contact list reports
        // 0 done of 0. For backup and restore the text begins with the result, which must not be
        // 0: "-1 5" would pass, "0 5" would not.
        if (operation == QLatin1String("export"))
            QCOMPARE(seen->textOf(end), QStringLiteral("-1"));
        else if (operation == QLatin1String("contacts"))
            QCOMPARE(seen->textOf(end), QStringLiteral("0 0"));
        else
            QVERIFY(!seen->textOf(end).startsWith(QLatin1Char('0')));
    }

    // With operations run on the calling thread (the GUI thread here) the
    // manager has made its end report when the call returns: the receiver
    // still hears of it only from the event loop, never inside the call.
    void reportsNeverRunInsideTheManagersCall()
    {
        DeviceOperationQueue::setInline(true);
        QObject receiver;
        auto *reports = new DeviceReports(&receiver);
        auto seen = std::make_shared<Seen>();
        record(reports, &receiver, seen);
        reports->listenTo(IOSDeviceFileManager::shareManager());
        IOSDeviceFileManager::shareManager()->exportDevice(nullptr, 1, outFolder());
        // Switched back before the first check, because a failing check returns at once and would
        // leave later tests running inline.
        DeviceOperationQueue::setInline(false);
        QVERIFY(seen->names.isEmpty());
        // Compares the whole list, so an additional report fails the test as well.
        QTRY_COMPARE(seen->names, QStringList {QStringLiteral("exportFailed")});
        QVERIFY(!seen->offGuiThread);
    }

    // A receiver that goes while its backup still reports, or with reports
    // posted to it and not yet delivered: nothing reaches it afterwards, the
    // backup ends, and a new receiver gets the next one.
    void receiverGoneMeanwhile_data()
    {
        QTest::addColumn<bool>("reportsWaiting");
        QTest::newRow("before any report") << false;
        QTest::newRow("with reports waiting") << true;
    }
    void receiverGoneMeanwhile()
    {
        QFETCH(bool, reportsWaiting);
        auto seen = std::make_shared<Seen>();
        // On the heap, so that the test can delete it while the backup is under way.
        auto *receiver = new QObject;
        auto *reports = new DeviceReports(receiver);
        record(reports, receiver, seen);
        reports->listenTo(IOSBackupManager::shareManager());
        IOSBackupManager::shareManager()->backupDevice(m_device, outFolder(), false, 0x1, false);
        // Without the event loop: every report is made and posted, none delivered.
        if (reportsWaiting)
            QVERIFY(waitForManagers());
        // Takes the connections made by record() with it, and Qt discards events still posted to a
        // deleted object.
        delete receiver;
        const qsizetype before = seen->names.size();
        // Lets the backup finish and gives leftover reports their chance to be delivered; the
        // count must stay as it was.
        QVERIFY(waitForManagers());
        QCoreApplication::processEvents();
        QCOMPARE(seen->names.size(), before);
        QVERIFY(!seen->names.contains(QStringLiteral("backupEnded")));

        // The manager is free again and reports to the next receiver.
        QObject next;
        auto *nextReports = new DeviceReports(&next);
        auto nextSeen = std::make_shared<Seen>();
        record(nextReports, &next, nextSeen);
        nextReports->listenTo(IOSBackupManager::shareManager());
        IOSBackupManager::shareManager()->backupDevice(m_device, outFolder(), false, 0x1, false);
        QTRY_VERIFY_WITH_TIMEOUT(nextSeen->names.contains(QStringLiteral("backupEnded")), 60000);
        // A report left over from the first backup would show up ahead of this one.
        QCOMPARE(nextSeen->names.first(), QStringLiteral("backupReadyBegan"));
    }
};

// The application object comes first because the tests need its event loop and Seen compares
// against its thread. Being declared later, the test object is destroyed before it. The return
// value of qExec is the exit code, non-zero when a test failed.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    DeviceReportsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicereports.moc"
