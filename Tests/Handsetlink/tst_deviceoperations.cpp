/*
 * Runs the device managers end to end against a simulated device whose description and content sit
 * in a temporary folder: backup, restore, media export, backup passwords, app lookup and repair
 * checks. A test connects the device with connectDevice(), starts an operation on a shared
 * manager, waits with waitForDone(), then compares what a recorder collected with what is on disk,
 * read back through SQLite, property lists and the parser. Unless the queue runs inline, reports
 * arrive on another thread than the test's, so the recorders guard their lists with a mutex. The
 * managers, queue mode and clock are shared by the whole process, so init() and cleanup() bring
 * them back to a known state around each test and data row.
 */
#include "DecryptRecorder.h"
#include "DeviceBackupFixture.h"

#include "QKLibrary/RepairConditionsManager.h"
#include "Handsetlink/DeviceAppManager.h"
#include "Handsetlink/DeviceOperationQueue.h"
#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Vaultopen/VaultDecrypt.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Clock.h"
#include "Foundation/PropertyList.h"

#include "../Sifterkit/ParserHarness.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Also the name of the folder a backup makes inside the caller's folder, so many expected paths
// are built from it.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E");
// Tests search the whole log for these bytes, so the text must not be one that the log could hold
// for another reason.
const QString kPassword = QStringLiteral("user secret 7");

// Looked up at each use; no test keeps the pointer across resetForTesting().
SimulatedDeviceBackend *backend()
{
    return IOSDeviceManager::shareManager()->simulatedBackend();
}

// Every report of the backup manager, in arrival order, with its thread.
class BackupRecorder : public QObject, public IOSBackupManagerDelegate
{
public:
    struct Report
    {
        QString name;
        QString text;
        // Only compared with other thread pointers, not dereferenced, so it does not matter
        // whether that thread still runs.
        QThread *thread = nullptr;
    };

    // The three hooks run on the thread that delivers the report, after the report is stored and
    // with m_lock free, so a hook may stop the backup or read this recorder. init() empties them
    // because they can refer to locals of the test that set them.
    std::function<void(const QString &)> onFileCompleted;
    // Called when the list was empty before the report, so it can fire again after clear().
    std::function<void()> onFirstReport;
    std::function<void(const QString &)> onReport;

    void backupManagerReadyBegined(IOSBackupManager *) override { add(QStringLiteral("ready")); }
    void backupManagerReadyCompleted(IOSBackupManager *) override { add(QStringLiteral("readyDone")); }
    void backupManagerBackupBegin(IOSBackupManager *, const QString &folder) override
    {
        add(QStringLiteral("begin"), folder);
    }
    void backupManagerBackupProgress(IOSBackupManager *, float percent) override
    {
        // The default number format drops trailing zeros, so 100.0 is stored as "100", the text
        // the tests compare with.
        add(QStringLiteral("progress"), QString::number(percent));
    }
    bool backupManagerBackupDeviceFileNameLocalFileNameShouldBackupFile(
        IOSBackupManager *, const QString &name, const QString &) override
    {
        add(QStringLiteral("should"), name);
        // Accepts each file, so what a backup holds depends on the category alone and not on the
        // receiver.
        return true;
    }
    void backupManagerDidCompleteOneFile(
        IOSBackupManager *, const QString &name, const QString &local) override
    {
        // Two values in one text: the name on the device, a bar, then the local path. Readers take
        // the path with section('|', 1), which returns everything after the first bar.
        add(QStringLiteral("file"), name + QLatin1Char('|') + local);
        if (onFileCompleted)
            onFileCompleted(name);
    }
    void backupManagerPasscodeShowed(IOSBackupManager *) override { add(QStringLiteral("passcode")); }
    void backupManagerResultPathError(IOSBackupManager *, int result, const QString &path, int error) override
    {
        // The text is ordered result, error, path, unlike the parameters. For example, result 1
        // with error 23 gives "1 23 /folder". With the path last, left(4) is enough to check the
        // two numbers, and a percent sign in the path is not taken for a placeholder.
        add(QStringLiteral("result"), QStringLiteral("%1 %2 %3").arg(result).arg(error).arg(path));
    }
    void backupManagerRetoreReadyBegined(IOSBackupManager *) override { add(QStringLiteral("restoreReady")); }
    void backupManagerRetoreReadyCompleted(IOSBackupManager *) override
    {
        add(QStringLiteral("restoreReadyDone"));
    }
    void backupManagerRetoreBegined(IOSBackupManager *) override { add(QStringLiteral("restoreBegin")); }
    void backupManagerRestoreProgress(IOSBackupManager *, float percent) override
    {
        add(QStringLiteral("restoreProgress"), QString::number(percent));
    }
    void backupManagerResotreResultError(IOSBackupManager *, int result, int error) override
    {
        add(QStringLiteral("restoreResult"), QStringLiteral("%1 %2").arg(result).arg(error));
    }

    // Returns a copy made under the lock, so callers can walk it while new reports are still
    // arriving.
    QList<Report> reports() const
    {
        QMutexLocker locker(&m_lock);
        return m_reports;
    }
    // Takes no lock itself, because reports() does and the mutex is not recursive: locking here as
    // well would deadlock. texts() works the same way.
    QStringList names() const
    {
        QStringList out;
        for (const Report &r : reports())
            out << r.name;
        return out;
    }
    QStringList texts(const QString &name) const
    {
        QStringList out;
        for (const Report &r : reports())
            if (r.name == name)
                out << r.text;
        return out;
    }
    int count(const QString &name) const { return int(texts(name).size()); }
    // The names with runs of one name folded into one ("file", "file" -> "file").
    QStringList shape() const
    {
        QStringList out;
        // Only neighbours are folded: "progress", "progress", "should", "file", "should" becomes
        // "progress", "should", "file", "should".
        for (const QString &n : names())
            if (out.isEmpty() || out.last() != n)
                out << n;
        return out;
    }
    // Drops the reports but leaves the hooks set. The next report counts as the first one again.
    void clear()
    {
        QMutexLocker locker(&m_lock);
        m_reports.clear();
    }

private:
    // The test for an empty list and the append share one lock, so exactly one report can be the
    // first. The hooks are called after the lock is given up: onFirstReport may block for a whole
    // backup while the test thread calls count(), which would hang if m_lock were still held.
    void add(const QString &name, const QString &text = QString())
    {
        bool first = false;
        {
            QMutexLocker locker(&m_lock);
            first = m_reports.isEmpty();
            m_reports.append({name, text, QThread::currentThread()});
        }
        if (first && onFirstReport)
            onFirstReport();
        if (onReport)
            onReport(name);
    }
    // Mutable so that the const readers can lock it.
    mutable QMutex m_lock;
    QList<Report> m_reports;
};

// Keeps names and threads of export reports in two lists of equal length, plus the value of the
// latest report alone. Stopping or unplugging from onPercent happens inside the report, after its
// entry has been stored.
class ExportRecorder : public QObject, public IOSDeviceFileManagerDelegate
{
public:
    std::function<void()> onPercent;
    void IOSDeviceFileManagerExportDidBegin(IOSDeviceFileManager *) override { add(QStringLiteral("begin")); }
    void IOSDeviceFileManagerExportPercent(IOSDeviceFileManager *, float p) override
    {
        add(QStringLiteral("percent"), p);
        if (onPercent)
            onPercent();
    }
    void IOSDeviceFileManagerExportDidEnd(IOSDeviceFileManager *) override { add(QStringLiteral("end")); }
    void IOSDeviceFileManagerExportDidStop(IOSDeviceFileManager *) override { add(QStringLiteral("stop")); }
    void IOSDeviceFileManagerExportDidFailedError(IOSDeviceFileManager *, int error) override
    {
        // The error code goes through a float, which holds small whole numbers such as -3 or 7
        // exactly; the test casts it back to int.
        add(QStringLiteral("failed"), error);
    }

    QStringList names() const
    {
        QMutexLocker locker(&m_lock);
        return m_names;
    }
    QList<QThread *> threads() const
    {
        QMutexLocker locker(&m_lock);
        return m_threads;
    }
    // Useful right after a failure or a percent report. Begin, end and stop store 0 and so
    // overwrite an earlier value.
    float lastValue() const
    {
        QMutexLocker locker(&m_lock);
        return m_last;
    }

private:
    void add(const QString &name, float value = 0)
    {
        QMutexLocker locker(&m_lock);
        m_names << name;
        m_threads << QThread::currentThread();
        m_last = value;
    }
    mutable QMutex m_lock;
    QStringList m_names;
    QList<QThread *> m_threads;
    float m_last = 0;
};

// Domain and path of every Files row of a plain Manifest.db.
QStringList manifestPaths(const QString &manifestDb)
{
    QStringList out;
    sqlite3 *db = nullptr;
    // Read-only, so a missing manifest is an error here and is not created as an empty database.
    if (sqlite3_open_v2(QFile::encodeName(manifestDb).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and that handle has to be
        // closed too. Closing a null one does nothing.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt *st = nullptr;
    // SQLite opens lazily, so a file that is not a plain database passes the open above and fails
    // here. The list then stays empty, which the encrypted backup test relies on. The fixed order
    // lets the restore test compare without sorting.
    if (sqlite3_prepare_v2(db,
            "SELECT domain, relativePath FROM Files WHERE flags = 1 ORDER BY domain, relativePath", -1, &st,
            nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                    + QLatin1Char('/')
                    + QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    }
    // Finalizing is valid for the null statement that a failed prepare leaves. It has to come
    // before the close, which would otherwise be refused as busy.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Flushes first so that entries still pending are in the file before it is read. The log is not
// cleared between tests, so the text covers the whole run so far; a log that cannot be opened
// reads as empty.
QByteArray logText()
{
    VXLog::shared()->flush();
    QFile file(VXLog::shared()->logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A receiver whose first report waits, on the report thread, until the test
// lets it go; its destructor releases it from the manager first, as every
// receiver of the application does.
class GoingReceiver : public QObject, public IOSBackupManagerDelegate
{
public:
    // Shared by the test, the receiver and the helper thread, so the semaphores and flags can
    // still be read after the receiver is deleted.
    struct State
    {
        QSemaphore entered; // the first report is being handed over
        QSemaphore go; // the first report may go on
        QSemaphore gone; // the destructor has ended
        // Set only after releaseDelegate() has returned, so a report that sees it true came in
        // after the manager had let the receiver go.
        std::atomic<bool> destroyed {false};
        std::atomic<bool> reportAfterGoing {false};
        std::atomic<int> reports {0};
    };
    explicit GoingReceiver(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }
    ~GoingReceiver() override
    {
        // Has to be the first step, while the object is still whole: a report delivered during the
        // later destruction would run on members that are already gone. Only afterwards is the
        // receiver marked destroyed and the helper thread told.
        IOSBackupManager::shareManager()->releaseDelegate(this);
        m_state->destroyed = true;
        m_state->gone.release();
    }
    void backupManagerReadyBegined(IOSBackupManager *) override
    {
        // Announces the report before blocking, so the test knows that a report is inside the
        // receiver when it deletes it. note() comes after the wait, at the moment when a receiver
        // deleted too early would be gone.
        m_state->entered.release();
        m_state->go.acquire();
        note();
    }
    void backupManagerBackupProgress(IOSBackupManager *, float) override { note(); }
    void backupManagerResultPathError(IOSBackupManager *, int, const QString &, int) override { note(); }

private:
    void note()
    {
        // A report reaching a receiver that is gone: the address sanitizer
        // sees the write, the flag tells the plain build.
        if (m_state->destroyed)
            m_state->reportAfterGoing = true;
        m_lastThread = QThread::currentThread();
        ++m_state->reports;
    }
    std::shared_ptr<State> m_state;
    QThread *m_lastThread = nullptr;
};

// Qt Test calls initTestCase() once, then init() and cleanup() around each test function and each
// row of its _data slot. QFETCH reads the current row's columns by name, so the names there and in
// addColumn have to match.
class DeviceOperationsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void capacityAndRefresh();
    void backupCategories_data();
    void backupCategories();
    void backupReportsNeverWaitForReceiver();
    void receiverGoingWaitsForItsReport();
    void passcodeShownDuringBackup();
    void encryptedBackupReadsBackWithPassword();
    void unfinishedBackups_data();
    void unfinishedBackups();
    void moveMakesNewFolders();
    void backupStaysInsideCallerFolder();
    void unsafeIdentifiersRefused_data();
    void unsafeIdentifiersRefused();
    void watcherTakesRepairedFolder();
    void backupPassword_data();
    void backupPassword();
    void encryptionAndFindMyStates();
    void scriptedDelaysUseTheClock();
    void restore_data();
    void restore();
    void restoreRestartsDevice();
    void exportMedia_data();
    void exportMedia();
    void appsByIdentifier();
    void repairConditions_data();
    void repairConditions();

private:
    // Keys in extra replace or extend the standard description; script is stored under the key
    // "script". The result is null when the simulated device is refused, so callers wrap the call
    // in QVERIFY.
    IOSDevicePtr connectDevice(const QJsonObject &extra = {}, const QJsonObject &script = {});
    // Starts a backup and waits for its end report.
    void runBackup(quint32 category, bool isMove = false, const QString &parent = QString());
    QString backupFolder() const;

    // Holds everything the tests write: the log, the device's content, the backups in "out" and
    // some helper folders. Qt removes it with the test object.
    QTemporaryDir m_dir;
    QString m_deviceFolder;
    // A member and not a local, so it is still there in cleanup(), which waits for reports that a
    // test which ended early left on their way.
    BackupRecorder m_recorder;
    IOSDevicePtr m_device;
};

// The device's content is written once for the whole run. Tests rewrite the description but share
// the content, and what a restore leaves in the device folder stays until a test removes it.
void DeviceOperationsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before any device work, so the searches of the log see what the tests caused.
    VXLog::shared()->setLogPath(m_dir.filePath(QStringLiteral("log")));
    m_deviceFolder = m_dir.filePath(QStringLiteral("device"));
    DeviceBackupFixture::writeContent(m_deviceFolder);
}

// Starts each row with no devices, the queue on its own thread and a recorder without reports or
// hooks.
void DeviceOperationsTest::init()
{
    IOSDeviceManager::shareManager()->resetForTesting();
    DeviceOperationQueue::setInline(false);
    // With this clock scripted sleeps return at once and only move the clock's time, so rows with
    // delays cost no real time.
    Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
    m_recorder.clear();
    m_recorder.onFileCompleted = nullptr;
    m_recorder.onFirstReport = nullptr;
    m_recorder.onReport = nullptr;
}

void DeviceOperationsTest::cleanup()
{
    // Waiting comes first: work still running would use the device, the recorder and the output
    // folder that the next lines reset or delete.
    QVERIFY(IOSBackupManager::shareManager()->waitForDone(60000));
    QVERIFY(IOSDeviceFileManager::shareManager()->waitForDone(60000));
    DeviceOperationQueue::setInline(false);
    m_device.reset();
    // Undoes what repairConditions() may have set, as the setting belongs to the shared backend.
    backend()->setHostServiceSocket(QString());
    IOSDeviceManager::shareManager()->resetForTesting();
    // Each row starts without an output folder, so files of an earlier backup cannot satisfy its
    // checks.
    QDir(m_dir.filePath(QStringLiteral("out"))).removeRecursively();
}

IOSDevicePtr DeviceOperationsTest::connectDevice(const QJsonObject &extra, const QJsonObject &script)
{
    // Starts from the full standard description each time, so nothing of an earlier test's extra
    // keys or script carries over.
    QJsonObject json = DeviceBackupFixture::description(kUdid);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    if (!script.isEmpty())
        json.insert(QStringLiteral("script"), script);
    // The description has to be on disk before connecting, because the backend is given just the
    // folder.
    DeviceFolderFixture::writeJson(m_deviceFolder, json);
    m_device = backend()->connect(m_deviceFolder);
    return m_device;
}

// Returns the path without creating the folder. A test that needs the folder before a backup runs
// makes it itself.
QString DeviceOperationsTest::backupFolder() const
{
    return m_dir.filePath(QStringLiteral("out"));
}

void DeviceOperationsTest::runBackup(quint32 category, bool isMove, const QString &parent)
{
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    // Set at each run, since other tests hand the manager receivers of their own.
    manager->setDelegate(&m_recorder);
    manager->backupDevice(m_device, parent.isEmpty() ? backupFolder() : parent, false, category, isMove);
    // If this fails, QVERIFY leaves runBackup() only; the calling test goes on, with the failure
    // already recorded against it.
    QVERIFY(manager->waitForDone(60000));
}

// Used capacity is total minus free: 64,000,000,000 - 20,000,000,000 = 44,000,000,000 at first,
// then 64,000,000,000 - 1,000 after the refresh.
void DeviceOperationsTest::capacityAndRefresh()
{
    QVERIFY(connectDevice());
    QCOMPARE(m_device->capacity(), qint64(64000000000));
    QCOMPARE(m_device->usedCapacity(), qint64(44000000000));
    // The device's free space changes; the object shows it after refreshInfo, from any thread.
    QJsonObject json = DeviceBackupFixture::description(kUdid);
    json.insert(QStringLiteral("freeBytes"), 1000.0);
    DeviceFolderFixture::writeJson(m_deviceFolder, json);
    // The new description is already on disk, yet the object still shows the old value: it changes
    // with refreshInfo() and not on reading.
    QCOMPARE(m_device->freeCapacity(), qint64(20000000000));
    QThread *worker = QThread::create([device = m_device] { device->refreshInfo(); });
    worker->start();
    QVERIFY(worker->wait(10000));
    // The thread has to have finished before it is deleted, which the wait above has confirmed.
    delete worker;
    QCOMPARE(m_device->freeCapacity(), qint64(1000));
    QCOMPARE(m_device->usedCapacity(), qint64(64000000000 - 1000));
    // A departed device keeps its last values and reads state 0.
    backend()->disconnect(kUdid);
    m_device->refreshInfo();
    QCOMPARE(m_device->deviceState(), 0);
    QCOMPARE(m_device->freeCapacity(), qint64(1000));
}

void DeviceOperationsTest::backupCategories_data()
{
    // A bit mask: 0x8 selects the contacts and 0x10 the messages, so 0x18 yields the files of
    // both.
    QTest::addColumn<quint32>("category");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("messages");

    const QString book = QStringLiteral("HomeDomain/Library/AddressBook/AddressBook.sqlitedb");
    // The address book counts as two files, the database and its write-ahead log, and both have to
    // be in the backup.
    const QStringList contacts {book, book + QStringLiteral("-wal")};
    const QString sms = QStringLiteral("HomeDomain/Library/SMS/sms.db");
    // Eight paths in all, the number that unfinishedBackups() uses as its upper limit.
    const QStringList all
        = QStringList {QStringLiteral("AppDomain-com.example.notes/Documents/a.txt"),
              QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite"),
              QStringLiteral("CameraRollDomain/Media/DCIM/100APPLE/IMG_0001.JPG")}
        + contacts
        + QStringList {QStringLiteral("HomeDomain/Library/CallHistoryDB/CallHistory.storedata"), sms,
            QStringLiteral("MediaDomain/Media/Recordings/20230101 100000.m4a")};
    QTest::newRow("everything") << quint32(0x1) << all << 2 << 1;
    QTest::newRow("every category of the device") << quint32(0x1000000) << all << 2 << 1;
    QTest::newRow("contacts") << quint32(0x8) << contacts << 2 << 0;
    QTest::newRow("messages and contacts") << quint32(0x18) << (contacts + QStringList {sms}) << 2 << 1;
    QTest::newRow("WhatsApp") << quint32(0x20000)
                              << QStringList {QStringLiteral(
                                     "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite")}
                              << 0 << 0;
    // The WhatsApp container belongs to its own category, so here the notes app is the one app
    // left.
    QTest::newRow("app files leave named apps out")
        << quint32(0x2000) << QStringList {QStringLiteral("AppDomain-com.example.notes/Documents/a.txt")} << 0
        << 0;
    QTest::newRow("voice memos") << quint32(
        0x800) << QStringList {QStringLiteral("MediaDomain/Media/Recordings/20230101 100000.m4a")}
                                 << 0 << 0;
    // A category without files still gives a complete backup: the manifest lists nothing, progress
    // reaches 100 and the result is 0.
    QTest::newRow("iCloud Drive: nothing") << quint32(0x10000000) << QStringList() << 0 << 0;
}

void DeviceOperationsTest::backupCategories()
{
    QFETCH(quint32, category);
    QFETCH(QStringList, paths);
    QFETCH(int, contacts);
    QFETCH(int, messages);
    QVERIFY(connectDevice());
    runBackup(category);

    const QString folder = QDir(backupFolder()).filePath(kUdid);
    // Reports: ready, begin with the folder, each file as it arrives, then one end.
    QStringList expected {QStringLiteral("ready"), QStringLiteral("readyDone"), QStringLiteral("begin")};
    if (!paths.isEmpty())
        expected << QStringLiteral("should") << QStringLiteral("file") << QStringLiteral("progress");
    QCOMPARE(m_recorder.names().mid(0, 3), expected.mid(0, 3));
    QCOMPARE(m_recorder.texts(QStringLiteral("begin")), QStringList {folder});
    // Comparing with a list of one text checks two things: the backup ended well, and it reported
    // its end exactly once.
    QCOMPARE(m_recorder.texts(QStringLiteral("result")), QStringList {QStringLiteral("0 0 ") + folder});
    QCOMPARE(m_recorder.names().last(), QStringLiteral("result"));
    QCOMPARE(m_recorder.count(QStringLiteral("file")), paths.size());
    QCOMPARE(m_recorder.count(QStringLiteral("should")), paths.size());
    const QStringList progress = m_recorder.texts(QStringLiteral("progress"));
    QVERIFY(!progress.isEmpty());
    // Holds for the empty category too, where no file could have raised the progress.
    QCOMPARE(progress.last(), QStringLiteral("100"));
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress.at(i).toFloat() > progress.at(i - 1).toFloat());
    // Each file's "should" comes right before its "file", and the local file is there when it is reported.
    const auto reports = m_recorder.reports();
    QThread *reportThread = reports.first().thread;
    for (int i = 0; i < reports.size(); ++i) {
        QCOMPARE(reports.at(i).thread, reportThread);
        if (reports.at(i).name == QLatin1String("file")) {
            // The index before this one exists, because the first three reports were checked above
            // and none of them is a file.
            QCOMPARE(reports.at(i - 1).name, QStringLiteral("should"));
            QVERIFY(QFileInfo(reports.at(i).text.section(QLatin1Char('|'), 1)).isFile());
        }
    }
    QVERIFY(reportThread != QCoreApplication::instance()->thread());

    // The iTunes-style layout, complete.
    QStringList stored = manifestPaths(folder + QStringLiteral("/Manifest.db"));
    // Both sides are sorted as joined texts, since the query orders by domain and path separately
    // and the expected list is put together by hand.
    stored.sort();
    paths.sort();
    QCOMPARE(stored, paths);
    const QVariantMap manifest = PropertyList::readFile(folder + QStringLiteral("/Manifest.plist")).toMap();
    QCOMPARE(manifest.value(QStringLiteral("IsEncrypted")).toBool(), false);
    const QVariantMap apps = manifest.value(QStringLiteral("Applications")).toMap();
    // The app list in the manifest does not depend on the category: WhatsApp's version is expected
    // even when just the contacts were copied.
    QCOMPARE(apps.value(QStringLiteral("net.whatsapp.WhatsApp"))
                 .toMap()
                 .value(QStringLiteral("CFBundleVersion"))
                 .toString(),
        QStringLiteral("23.10.76"));
    QCOMPARE(
        manifest.value(QStringLiteral("Lockdown")).toMap().value(QStringLiteral("UniqueDeviceID")).toString(),
        kUdid);
    const QVariantMap info = PropertyList::readFile(folder + QStringLiteral("/Info.plist")).toMap();
    QCOMPARE(info.value(QStringLiteral("Product Version")).toString(), QStringLiteral("16.4.1"));
    // A backup that breaks off leaves "uploading" here; unfinishedBackups() checks that side.
    QCOMPARE(PropertyList::readFile(folder + QStringLiteral("/Status.plist"))
                 .toMap()
                 .value(QStringLiteral("SnapshotState"))
                 .toString(),
        QStringLiteral("finished"));

    // The parser reads it.
    ParserHarness parse(IOSDataTypeContact | IOSDataTypeSMS);
    parse.run(folder);
    // One entry means the parser finished once, and with success.
    QCOMPARE(parse.finished, QList<quint64> {IOSDataParserResultDone});
    QCOMPARE(parse.typed<IOSContactItem>(IOSDataTypeContact).size(), contacts);
    QCOMPARE(parse.typed<IOSBaseSessionItem>(IOSDataTypeSMS).size(), messages);
}

void DeviceOperationsTest::backupReportsNeverWaitForReceiver()
{
    QVERIFY(connectDevice());
    // The receiver holds its first report until the backup has ended.
    QSemaphore release;
    // Blocks the report thread inside the "ready" report. The recorder calls this hook without
    // holding its lock, so the test thread can go on counting reports.
    m_recorder.onFirstReport = [&release] { release.acquire(); };
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    manager->setDelegate(&m_recorder);
    manager->backupDevice(m_device, backupFolder(), false, 0x1, false);
    const QString manifest = QDir(backupFolder()).filePath(kUdid + QStringLiteral("/Manifest.plist"));
    // The finished manifest on disk together with isBackingUp() being false shows that the work
    // ended while the first report was still held. Either one alone would not: isBackingUp() may
    // also be false before the work starts.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(manifest) && !manager->isBackingUp(), 30000);
    // The end report has to queue behind the one being held.
    QCOMPARE(m_recorder.count(QStringLiteral("result")), 0);
    release.release();
    // Waits for the queued reports as well as for the work, which is why the end report can be
    // counted right after it.
    QVERIFY(manager->waitForDone(30000));
    QCOMPARE(m_recorder.count(QStringLiteral("result")), 1);
    QCOMPARE(m_recorder.names().first(), QStringLiteral("ready"));
}

// Checks that a receiver can be deleted while a report is running inside it: releaseDelegate() has
// to wait for that report and let no further one through.
void DeviceOperationsTest::receiverGoingWaitsForItsReport()
{
    QVERIFY(connectDevice());
    auto state = std::make_shared<GoingReceiver::State>();
    // A plain pointer, because the moment of deletion is what the test is about.
    auto *receiver = new GoingReceiver(state);
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    manager->setDelegate(receiver);
    manager->backupDevice(m_device, backupFolder(), false, 0x8, false);
    QVERIFY(state->entered.tryAcquire(1, 30000));
    // The first report is inside the receiver when the receiver goes. It is let
    // go once the destructor has ended, or after a while when the destructor
    // waits for it.
    std::thread letGo([state] {
        state->gone.tryAcquire(1, 2000);
        state->go.release();
    });
    // Expected course: the destructor waits in releaseDelegate(), "gone" does not come, and after
    // 2000 ms the helper lets the report finish while the receiver still exists. If
    // releaseDelegate() returned early, "gone" would come at once, the report would go on after
    // the deletion, and note() would set reportAfterGoing.
    delete receiver;
    letGo.join();
    QVERIFY(manager->waitForDone(30000));
    QVERIFY(!state->reportAfterGoing);
    // The report inside returned before the receiver went; none followed.
    QCOMPARE(state->reports.load(), 1);
}

void DeviceOperationsTest::passcodeShownDuringBackup()
{
    QVERIFY(connectDevice({}, {{QStringLiteral("passcodePrompt"), true}}));
    runBackup(0x8);
    // The prompt has to come after "begin" and before the first file is offered.
    QCOMPARE(m_recorder.shape().mid(0, 5),
        (QStringList {QStringLiteral("ready"), QStringLiteral("readyDone"), QStringLiteral("begin"),
            QStringLiteral("passcode"), QStringLiteral("should")}));
    QCOMPARE(m_recorder.texts(QStringLiteral("result")).value(0).left(4), QStringLiteral("0 0 "));

    // A prompt the user dismisses fails the backup.
    m_recorder.clear();
    // The same device is connected again with another script, so the first connection has to go.
    backend()->disconnectAll();
    QVERIFY(connectDevice({},
        {{QStringLiteral("passcodePrompt"), true},
            {QStringLiteral("passcodeAnswer"), QStringLiteral("ignore")}}));
    runBackup(0x8);
    QCOMPARE(m_recorder.count(QStringLiteral("passcode")), 1);
    QCOMPARE(m_recorder.count(QStringLiteral("file")), 0);
    // Result 1 with error 0: a dismissed prompt is a failure without an error code, not a stop,
    // which would be 2.
    QCOMPARE(m_recorder.texts(QStringLiteral("result")).value(0).left(4), QStringLiteral("1 0 "));
}

void DeviceOperationsTest::encryptedBackupReadsBackWithPassword()
{
    QVERIFY(connectDevice({{QStringLiteral("backupPasswordIterations"), 1000}}));
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    // Has to come before the backup: it is the device's password setting that makes the backup
    // encrypted, as runBackup() passes nothing about it.
    QCOMPARE(manager->addDeviceBackupPassword(m_device, kPassword), 0);
    runBackup(0x18);
    const QString folder = QDir(backupFolder()).filePath(kUdid);
    QCOMPARE(m_recorder.texts(QStringLiteral("result")), QStringList {QStringLiteral("0 0 ") + folder});

    const QVariantMap manifest = PropertyList::readFile(folder + QStringLiteral("/Manifest.plist")).toMap();
    QVERIFY(manifest.value(QStringLiteral("IsEncrypted")).toBool());
    QVERIFY(!manifest.value(QStringLiteral("BackupKeyBag")).toByteArray().isEmpty());
    QVERIFY(!manifest.value(QStringLiteral("ManifestKey")).toByteArray().isEmpty());
    // Nothing readable in the clear: not the manifest, not a database.
    QVERIFY(manifestPaths(folder + QStringLiteral("/Manifest.db")).isEmpty());
    ParserHarness locked(IOSDataTypeContact);
    locked.run(folder);
    QVERIFY(locked.typed<IOSContactItem>(IOSDataTypeContact).isEmpty());

    // The decryption library opens it with the password, and the parser reads the result.
    DecryptRecorder wrong;
    // The wrong password writes to a folder of its own, so nothing it leaves could be mistaken for
    // the result of the right one. The run has to end and report failure, not hang.
    StartDecrypt(QFile::encodeName(folder).constData(),
        QFile::encodeName(m_dir.filePath(QStringLiteral("out/wrong"))).constData(), "nope", &wrong);
    QVERIFY(wrong.wait());
    QVERIFY(!wrong.ok());
    DecryptRecorder right;
    const QString decrypted = m_dir.filePath(QStringLiteral("out/decrypted"));
    StartDecrypt(QFile::encodeName(folder).constData(), QFile::encodeName(decrypted).constData(),
        kPassword.toUtf8().constData(), &right);
    QVERIFY(right.wait());
    QVERIFY(right.ok());
    // Three files: the address book, its write-ahead log and the message database. The counts
    // below match those of the unencrypted backup of the same categories.
    QCOMPARE(manifestPaths(decrypted + QStringLiteral("/Manifest.db")).size(), 3);
    ParserHarness parse(IOSDataTypeContact | IOSDataTypeSMS);
    parse.run(decrypted);
    QCOMPARE(parse.typed<IOSContactItem>(IOSDataTypeContact).size(), 2);
    QCOMPARE(parse.typed<IOSBaseSessionItem>(IOSDataTypeSMS).size(), 1);

    // The user's password went nowhere near the log.
    QVERIFY(!logText().contains(kPassword.toUtf8()));
}

// Result 1 stands for a failure and 2 for a stop, whether the stop came from the device or the
// user. A scripted error number is passed on unchanged, so "device full" ends as "1 23" plus the
// folder; unplugging is a failure with error 0.
void DeviceOperationsTest::unfinishedBackups_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("during"); // what happens at the first file: "", "stop", "disconnect"
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");

    QTest::newRow("device full") << QJsonObject {{QStringLiteral("backupError"), 23}} << QString() << 1 << 23;
    QTest::newRow("computer full") << QJsonObject {{QStringLiteral("backupError"), 33}} << QString() << 1
                                   << 33;
    QTest::newRow("failed") << QJsonObject {{QStringLiteral("backupResult"), 1}} << QString() << 1 << 0;
    QTest::newRow("stopped by the device")
        << QJsonObject {{QStringLiteral("stopAfterFiles"), 1}} << QString() << 2 << 0;
    QTest::newRow("stopped by the user") << QJsonObject() << QStringLiteral("stop") << 2 << 0;
    QTest::newRow("disconnected") << QJsonObject() << QStringLiteral("disconnect") << 1 << 0;
}

void DeviceOperationsTest::unfinishedBackups()
{
    QFETCH(QJsonObject, script);
    QFETCH(QString, during);
    QFETCH(int, result);
    QFETCH(int, error);
    // Inline: the stop or the unplugging happens exactly at the first file.
    DeviceOperationQueue::setInline(true);
    QVERIFY(connectDevice({}, script));
    // The hook runs inside the report of the first file, so with the inline queue the stop takes
    // effect before the next file is copied.
    if (during == QLatin1String("stop"))
        m_recorder.onFileCompleted = [](const QString &) { IOSBackupManager::shareManager()->stopBackUp(); };
    else if (during == QLatin1String("disconnect"))
        m_recorder.onFileCompleted = [](const QString &) { backend()->disconnect(kUdid); };
    runBackup(0x1);

    const QString folder = QDir(backupFolder()).filePath(kUdid);
    // Even a broken-off backup names its folder and reports its end exactly once.
    QCOMPARE(m_recorder.texts(QStringLiteral("result")),
        QStringList {QStringLiteral("%1 %2 %3").arg(result).arg(error).arg(folder)});
    QCOMPARE(m_recorder.names().last(), QStringLiteral("result"));
    // The full category has eight files, so fewer shows that the backup did not run to its end.
    QVERIFY(m_recorder.count(QStringLiteral("file")) < 8);
    QVERIFY(!IOSBackupManager::shareManager()->isBackingUp());
    // Nothing presents the folder as a finished backup.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Manifest.plist")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Manifest.db")));
    QCOMPARE(PropertyList::readFile(folder + QStringLiteral("/Status.plist"))
                 .toMap()
                 .value(QStringLiteral("SnapshotState"))
                 .toString(),
        QStringLiteral("uploading"));
    ParserHarness parse(IOSDataTypeContact);
    parse.run(folder);
    QVERIFY(parse.hasError(IOSDataType(0), IOSDataParserErrorNoManifest));
}

void DeviceOperationsTest::moveMakesNewFolders()
{
    QVERIFY(connectDevice());
    // With isMove set, each backup gets a fresh folder whose name is the UDID, a hyphen and a
    // further part, so the second run must not touch the first one.
    runBackup(0x8, true);
    runBackup(0x8, true);
    // The last part of the names cannot be predicted here, so the folders are taken from the
    // "begin" reports.
    const QStringList begins = m_recorder.texts(QStringLiteral("begin"));
    QCOMPARE(begins.size(), 2);
    QVERIFY(begins.at(0) != begins.at(1));
    for (const QString &folder : begins) {
        QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(backupFolder()).absoluteFilePath());
        QVERIFY(QFileInfo(folder).fileName().startsWith(kUdid + QLatin1Char('-')));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Manifest.plist")));
    }

    // Without moving, the device's own folder is replaced: nothing of before stays.
    m_recorder.clear();
    // A messages backup comes first, so the contacts backup after it has both a stray file and an
    // old database to clear away.
    runBackup(0x10);
    const QString own = QDir(backupFolder()).filePath(kUdid);
    QFile stale(own + QStringLiteral("/stale.txt"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    runBackup(0x8);
    QVERIFY(!QFileInfo::exists(own + QStringLiteral("/stale.txt")));
    // Two files, the address book and its log: the message database of the previous backup is gone
    // as well.
    QCOMPARE(manifestPaths(own + QStringLiteral("/Manifest.db")).size(), 2);
}

void DeviceOperationsTest::backupStaysInsideCallerFolder()
{
    QVERIFY(connectDevice());
    // The device's folder name in the caller's folder is a link to elsewhere:
    // the link goes, the place it pointed to stays untouched.
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    QFile keep(elsewhere + QStringLiteral("/keep.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    // The caller's folder has to exist before a link can be made in it; normally the backup
    // creates it.
    QDir().mkpath(backupFolder());
    QVERIFY(QFile::link(elsewhere, QDir(backupFolder()).filePath(kUdid)));
    runBackup(0x8);
    const QString folder = QDir(backupFolder()).filePath(kUdid);
    // The path now is a real folder, which shows that the link was replaced and not followed.
    QVERIFY(!QFileInfo(folder).isSymLink());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/Manifest.plist")));
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList {QStringLiteral("keep.txt")});
    // Every file the backup wrote is inside the folder it reported.
    for (const QString &file : m_recorder.texts(QStringLiteral("file")))
        QVERIFY(file.section(QLatin1Char('|'), 1).startsWith(folder + QLatin1Char('/')));
}

// The UDID becomes a folder name under the caller's folder, so "../../victim" would lead two
// levels up and out of it. Serial numbers are held to the same kind of rule.
void DeviceOperationsTest::unsafeIdentifiersRefused_data()
{
    QTest::addColumn<QString>("udid");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("usual") << kUdid << QStringLiteral("F2LXK0ABCD") << true;
    QTest::newRow("UDID climbing out") << QStringLiteral("../../victim") << QStringLiteral("F2LX") << false;
    QTest::newRow("UDID with a slash") << QStringLiteral("abc/def") << QStringLiteral("F2LX") << false;
    QTest::newRow("UDID with a space") << QStringLiteral("abc def") << QStringLiteral("F2LX") << false;
    QTest::newRow("serial climbing out") << kUdid << QStringLiteral("..") << false;
    QTest::newRow("serial with a slash") << kUdid << QStringLiteral("SN/1") << false;
}

void DeviceOperationsTest::unsafeIdentifiersRefused()
{
    QFETCH(QString, udid);
    QFETCH(QString, serial);
    QFETCH(bool, accepted);
    // Goes around connectDevice(), which always describes the device with kUdid.
    QJsonObject json = DeviceBackupFixture::description(udid);
    json.insert(QStringLiteral("serialNumber"), serial);
    DeviceFolderFixture::writeJson(m_deviceFolder, json);
    const IOSDevicePtr device = backend()->connect(m_deviceFolder);
    QCOMPARE(device != nullptr, accepted);
    // A refused device must not appear in the list either, beyond the null result.
    QCOMPARE(IOSDeviceManager::shareManager()->devices().size(), accepted ? 1 : 0);
}

void DeviceOperationsTest::watcherTakesRepairedFolder()
{
    const QString root = m_dir.filePath(QStringLiteral("watched"));
    const QString folder = root + QStringLiteral("/phone");
    DeviceFolderFixture::writeJson(folder, DeviceBackupFixture::description(QStringLiteral("bad/udid")));
    // An interval this long keeps the timer out of the test, so the folder is looked at when
    // pollWatchFolder() is called.
    backend()->setPollInterval(3600000);
    backend()->setWatchFolder(root);
    // Retried while events are processed, as the setting may take effect a little later. The
    // backend stores the absolute path.
    QTRY_COMPARE(backend()->watchFolder(), QFileInfo(root).absoluteFilePath());
    backend()->pollWatchFolder();
    // The second poll meets the same bad description again and must not log a second refusal.
    backend()->pollWatchFolder();
    QVERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
    // Refused once, not again and again; taken as soon as the description is repaired.
    const QByteArray refusal = QByteArray("UDID or serial number is not in the expected form (")
        + QFile::encodeName(QFileInfo(folder).absoluteFilePath());
    // The searched text includes this folder's path, so refusals logged by
    // unsafeIdentifiersRefused() for the other device folder are not counted.
    QCOMPARE(logText().count(refusal), 1);
    DeviceFolderFixture::writeJson(folder, DeviceBackupFixture::description(kUdid));
    backend()->pollWatchFolder();
    QCOMPARE(IOSDeviceManager::shareManager()->devices().size(), 1);
    // Watching ends before the short interval comes back, so no timed poll can pick the folder up
    // during later tests.
    backend()->setWatchFolder(QString());
    backend()->setPollInterval(1000);
}

// The result and the device's final state are separate columns because they can disagree. With
// "acceptLate" the caller gets -1, yet the password is set on the device afterwards.
void DeviceOperationsTest::backupPassword_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("before"); // the device's password; empty = none
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("answer"); // the passcode prompt's scripted answer
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("after");

    const QString p = kPassword;
    // The scripted answer is "ignore" and the call still succeeds: on 12.5 the prompt is not
    // consulted. The same answer on 16.4.1 gives -35.
    QTest::newRow("add before iOS 13: no prompt") << "12.5" << true << "" << p << "ignore" << 0 << p;
    QTest::newRow("add, prompt accepted") << "16.4.1" << true << "" << p << "accept" << 0 << p;
    QTest::newRow("add, accepted late") << "16.4.1" << true << "" << p << "acceptLate" << -1 << p;
    QTest::newRow("add, prompt ignored") << "16.4.1" << true << "" << p << "ignore" << -35 << "";
    QTest::newRow("add, prompt timed out") << "16.4.1" << true << "" << p << "timeout" << -2 << "";
    QTest::newRow("add, refused on the device") << "16.4.1" << true << "" << p << "refuse" << -31 << "";
    // A password the user already has is not overwritten: the call gives -31 and "mine" stays.
    QTest::newRow("add over the user's own password")
        << "16.4.1" << true << "mine" << p << "accept" << -31 << "mine";
    QTest::newRow("add empty") << "16.4.1" << true << ""
                               << ""
                               << "accept" << -31 << "";
    QTest::newRow("remove with the password") << "16.4.1" << false << p << p << "accept" << 0 << "";
    QTest::newRow("remove with a wrong password") << "16.4.1" << false << p << "guess"
                                                  << "accept" << -31 << p;
    QTest::newRow("remove, prompt ignored") << "16.4.1" << false << p << p << "ignore" << -35 << p;
    // Removing a password that is not there counts as success, so a caller may remove without
    // asking first.
    QTest::newRow("remove when none is set") << "16.4.1" << false << "" << p << "accept" << 0 << "";
}

void DeviceOperationsTest::backupPassword()
{
    QFETCH(QString, iOS);
    QFETCH(bool, add);
    QFETCH(QString, before);
    QFETCH(QString, given);
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(QString, after);
    // The encrypted flag follows from the password, so a row cannot describe a device that has one
    // without the other.
    QJsonObject extra {{QStringLiteral("iOSVersion"), iOS},
        {QStringLiteral("backupEncrypted"), !before.isEmpty()}, {QStringLiteral("backupPassword"), before}};
    QVERIFY(connectDevice(extra, {{QStringLiteral("passcodeAnswer"), answer}}));
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    const int got = add ? manager->addDeviceBackupPassword(m_device, given)
                        : manager->removeDeviceBackupPassword(m_device, given);
    QCOMPARE(got, result);
    // The device's final state is exactly what it should hold.
    bool encrypted = false;
    QString password;
    // Asks the simulated device itself and not the manager, so a wrong answer from the manager
    // cannot hide a wrong state.
    QVERIFY(backend()->backupPasswordState(kUdid, &encrypted, &password));
    QCOMPARE(encrypted, !after.isEmpty());
    QCOMPARE(password, after);
    QCOMPARE(manager->isDeviceBackupEncrypted(m_device) != 0, !after.isEmpty());
    // The guard is needed because an empty byte array counts as contained in any text. The log
    // spans the whole run, so the given texts, "guess" among them, must not appear in it for any
    // other reason.
    if (!given.isEmpty())
        QVERIFY(!logText().contains(given.toUtf8()));
}

void DeviceOperationsTest::encryptionAndFindMyStates()
{
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    QVERIFY(connectDevice({{QStringLiteral("findMyIphone"), true}}));
    QVERIFY(manager->isFindMyIphone(m_device) != 0);
    QCOMPARE(manager->isDeviceBackupEncrypted(m_device), 0);
    // The scan's round trip: a temporary password is set, then removed; the
    // device ends as the user had it.
    QCOMPARE(manager->addDeviceBackupPassword(m_device, QStringLiteral("1")), 0);
    QVERIFY(manager->isDeviceBackupEncrypted(m_device) != 0);
    // A device.json change that does not touch the password keeps the device's state.
    QJsonObject json = DeviceBackupFixture::description(kUdid);
    json.insert(QStringLiteral("findMyIphone"), false);
    json.insert(QStringLiteral("name"), QStringLiteral("Renamed"));
    DeviceFolderFixture::writeJson(m_deviceFolder, json);
    QVERIFY(backend()->updateFromJson(kUdid));
    QCOMPARE(manager->isFindMyIphone(m_device), 0);
    QVERIFY(manager->isDeviceBackupEncrypted(m_device) != 0);
    QCOMPARE(manager->removeDeviceBackupPassword(m_device, QStringLiteral("1")), 0);
    QCOMPARE(manager->isDeviceBackupEncrypted(m_device), 0);

    backend()->disconnect(kUdid);
    QCOMPARE(manager->isDeviceBackupEncrypted(m_device), 0);
    // A departed device gives a code of its own, so callers can tell it from a refused password.
    QCOMPARE(manager->addDeviceBackupPassword(m_device, QStringLiteral("1")), int(BackupPasswordNoDevice));
}

void DeviceOperationsTest::scriptedDelaysUseTheClock()
{
    auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce);
    // Replaces the clock from init() with one the test keeps a pointer to, so it can read how far
    // the sleeps moved it. It has to be in place before the device connects.
    Clock::setCurrent(Clock::DeviceLayer, clock);
    QVERIFY(connectDevice({}, {{QStringLiteral("stepDelayMs"), 250}}));
    runBackup(0x8);
    // One delay while getting ready, one after each of the two files.
    QCOMPARE(clock->now(), qint64(750));
    QCOMPARE(m_recorder.count(QStringLiteral("file")), 2);
}

void DeviceOperationsTest::restore_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("during"); // when the restore is ready: "", "stop", "disconnect"
    QTest::addColumn<QString>("end");
    QTest::addColumn<QStringList>("restored");
    QTest::newRow("messages") << 1 << QJsonObject() << ""
                              << "0 0" << QStringList {QStringLiteral("HomeDomain/Library/SMS/sms.db")};
    QTest::newRow("WhatsApp") << 2 << QJsonObject() << ""
                              << "0 0"
                              << QStringList {QStringLiteral(
                                     "AppDomainGroup-group.net.whatsapp.WhatsApp.shared/ChatStorage.sqlite")};
    // These types are known, so the restore succeeds with an empty manifest; type 7 below is
    // unknown and fails.
    for (int type = 3; type <= 6; ++type)
        QTest::addRow("chat app %d, nothing of it in the backup", type) << type << QJsonObject() << ""
                                                                        << "0 0" << QStringList();
    QTest::newRow("unknown type") << 7 << QJsonObject() << ""
                                  << "1 0" << QStringList();
    QTest::newRow("scripted failure") << 1 << QJsonObject {{QStringLiteral("restoreError"), 5}} << ""
                                      << "1 5" << QStringList();
    // The end codes follow those of a backup: 0 for success, 1 for failure, 2 for a stop.
    QTest::newRow("stopped") << 1 << QJsonObject() << "stop"
                             << "2 0" << QStringList();
    QTest::newRow("device gone") << 1 << QJsonObject() << "disconnect"
                                 << "1 0" << QStringList();
}

void DeviceOperationsTest::restore()
{
    QFETCH(int, type);
    QFETCH(QJsonObject, script);
    QFETCH(QString, during);
    QFETCH(QString, end);
    QFETCH(QStringList, restored);
    QVERIFY(connectDevice());
    runBackup(0x1);
    // Switched after the backup, which runs in the normal way. The inline queue makes the stop or
    // the unplugging take effect exactly at the "restoreReadyDone" report.
    DeviceOperationQueue::setInline(!during.isEmpty());
    // Copies "during", because the hook stays set until the next init(), after this function's
    // locals are gone.
    m_recorder.onReport = [during](const QString &name) {
        if (name != QLatin1String("restoreReadyDone"))
            return;
        if (during == QLatin1String("stop"))
            IOSBackupManager::shareManager()->stopBackUp();
        else if (during == QLatin1String("disconnect"))
            backend()->disconnect(kUdid);
    };
    const QString source = QDir(backupFolder()).filePath(kUdid);
    // Lies in the device folder, which cleanup() leaves alone, so the result of an earlier row has
    // to be removed by hand.
    QDir(m_deviceFolder + QStringLiteral("/restored")).removeRecursively();
    // The device comes back with the row's script only now, so a scripted failure cannot touch the
    // backup that serves as the source.
    backend()->disconnectAll();
    QVERIFY(connectDevice({}, script));
    // Leaves the reports of the restore alone in the list; the check for zero "file" reports below
    // depends on it.
    m_recorder.clear();
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    manager->restoreDevice(m_device, source, type);
    QVERIFY(manager->waitForDone(60000));
    QCOMPARE(m_recorder.texts(QStringLiteral("restoreResult")), QStringList {end});
    QCOMPARE(m_recorder.names().last(), QStringLiteral("restoreResult"));
    QCOMPARE(m_recorder.count(QStringLiteral("file")), 0);
    const QString target = m_deviceFolder + QStringLiteral("/restored/restore-%1").arg(type);
    if (end == QLatin1String("0 0")) {
        QCOMPARE(m_recorder.shape().mid(0, 3),
            (QStringList {QStringLiteral("restoreReady"), QStringLiteral("restoreReadyDone"),
                QStringLiteral("restoreBegin")}));
        QCOMPARE(m_recorder.texts(QStringLiteral("restoreProgress")).last(), QStringLiteral("100"));
        QCOMPARE(manifestPaths(target + QStringLiteral("/Manifest.db")), restored);
    } else {
        // A restore that does not finish leaves neither the final folder nor its ".partial"
        // neighbour.
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".partial")));
    }
}

void DeviceOperationsTest::restoreRestartsDevice()
{
    QVERIFY(connectDevice());
    runBackup(0x10);
    const QString source = QDir(backupFolder()).filePath(kUdid);
    // Keeps the old object alive, so that its state can be read and its address compared after the
    // restart.
    const IOSDevicePtr before = m_device;
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    manager->restoreDevice(before, source, 1);
    QVERIFY(manager->waitForDone(60000));
    QCOMPARE(m_recorder.texts(QStringLiteral("restoreResult")), QStringList {QStringLiteral("0 0")});
    // The old object reads state 0; a new one with the same identity is listed.
    QCOMPARE(before->deviceState(), 0);
    const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
    QCOMPARE(devices.size(), 1);
    // Pointers are compared: code holding a device across a restore has to fetch the new object
    // from the manager, since the old one stays at state 0.
    QVERIFY(devices.first() != before);
    QCOMPARE(devices.first()->identify(), before->identify());

    // An encrypted backup is not handed to the device as it is.
    m_device = devices.first();
    QVERIFY(backend()->disconnect(kUdid));
    QVERIFY(connectDevice(
        {{QStringLiteral("backupEncrypted"), true}, {QStringLiteral("backupPassword"), QStringLiteral("x")},
            {QStringLiteral("backupPasswordIterations"), 1000}}));
    runBackup(0x10, true);
    m_recorder.clear();
    manager->restoreDevice(m_device, QDir(backupFolder()).filePath(kUdid), 1);
    QVERIFY(manager->waitForDone(60000));
    QCOMPARE(m_recorder.texts(QStringLiteral("restoreResult")), QStringList {QStringLiteral("0 0")});
    const QString encrypted = m_recorder.texts(QStringLiteral("begin")).value(0);
    m_recorder.clear();
    manager->restoreDevice(IOSDeviceManager::shareManager()->devices().value(0), encrypted, 1);
    QVERIFY(manager->waitForDone(60000));
    QCOMPARE(m_recorder.texts(QStringLiteral("restoreResult")), QStringList {QStringLiteral("1 0")});
}

// One percent report is expected for each exported file: three photos give three, one memo gives
// one, both give four. The kinds combine as bits, 3 being 1 and 2 together.
void DeviceOperationsTest::exportMedia_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("during");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("files");

    const QStringList photos {QStringLiteral("PhotoData/DCIM/100APPLE/IMG_0001.JPG"),
        QStringLiteral("PhotoData/DCIM/100APPLE/IMG_0002.MOV"),
        QStringLiteral("PhotoData/PhotoData/Photos.sqlite")};
    const QStringList memos {QStringLiteral("Recordings/20230101 100000.m4a")};
    QTest::newRow("photos") << 1 << QJsonObject() << QString()
                            << QStringList {"begin", "percent", "percent", "percent", "end"} << photos;
    QTest::newRow("voice memos") << 2 << QJsonObject() << QString() << QStringList {"begin", "percent", "end"}
                                 << memos;
    QTest::newRow("both") << 3 << QJsonObject() << QString()
                          << QStringList {"begin", "percent", "percent", "percent", "percent", "end"}
                          << (photos + memos);
    // An empty file list means that the output is not examined, not that the folder has to be
    // empty.
    QTest::newRow("scripted failure")
        << 3 << QJsonObject {{QStringLiteral("exportError"), 7}} << QString()
        << QStringList {"begin", "percent", "percent", "failed"} << QStringList();
    QTest::newRow("stopped") << 3 << QJsonObject() << QStringLiteral("stop")
                             << QStringList {"begin", "percent", "stop"} << QStringList();
    QTest::newRow("device gone") << 3 << QJsonObject() << QStringLiteral("disconnect")
                                 << QStringList {"begin", "percent", "failed"} << QStringList();
    // An unknown kind is refused before the export begins, so there is no "begin" report.
    QTest::newRow("unknown kind") << 4 << QJsonObject() << QString() << QStringList {"failed"}
                                  << QStringList();
}

void DeviceOperationsTest::exportMedia()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, script);
    QFETCH(QString, during);
    QFETCH(QStringList, names);
    QFETCH(QStringList, files);
    DeviceOperationQueue::setInline(!during.isEmpty());
    QVERIFY(connectDevice({}, script));
    ExportRecorder recorder;
    if (during == QLatin1String("stop"))
        recorder.onPercent = [] { IOSDeviceFileManager::shareManager()->stopExport(); };
    else if (during == QLatin1String("disconnect"))
        recorder.onPercent = [] { backend()->disconnect(kUdid); };
    IOSDeviceFileManager *manager = IOSDeviceFileManager::shareManager();
    manager->setDelegate(&recorder);
    const QString out = backupFolder();
    manager->exportDevice(m_device, kind, out);
    // The recorder is a local, so the export has to be over before this function returns.
    QVERIFY(manager->waitForDone(60000));
    QCOMPARE(recorder.names(), names);
    if (names.last() == QLatin1String("failed"))
        QCOMPARE(int(recorder.lastValue()), kind == 4 ? -3 : during.isEmpty() ? 7 : -1);
    // Inline rows are left out, as their reports are not expected on a thread of their own.
    if (during.isEmpty()) {
        for (QThread *thread : recorder.threads())
            QVERIFY(thread != QCoreApplication::instance()->thread());
    }
    if (!files.isEmpty()) {
        QStringList found;
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(out).relativeFilePath(it.next());
        found.sort();
        files.sort();
        QCOMPARE(found, files);
        // Qt gives size 0 for a file that does not exist, so the voice memo row, which exports no
        // movie, expects 0.
        QCOMPARE(QFileInfo(out + QStringLiteral("/PhotoData/DCIM/100APPLE/IMG_0002.MOV")).size(),
            kind & 1 ? 4000 : 0);
    }
}

// The last argument decides whether the app's size is determined: false still finds the app but
// leaves appSize at 0. Null comes back for an app that is not installed as well as for a device
// that has left.
void DeviceOperationsTest::appsByIdentifier()
{
    QVERIFY(connectDevice());
    DeviceAppManager *apps = DeviceAppManager::shareManager();
    const DeviceAppPtr sized
        = apps->appWithIdentifier(QStringLiteral("net.whatsapp.WhatsApp"), m_device, true);
    QVERIFY(sized);
    QCOMPARE(sized->appName, QStringLiteral("WhatsApp"));
    QCOMPARE(sized->identify, QStringLiteral("net.whatsapp.WhatsApp"));
    QCOMPARE(sized->version, QStringLiteral("23.10.76"));
    QCOMPARE(sized->appSize, qint64(250000000));
    QCOMPARE(sized->documentSize, qint64(1200000));
    const DeviceAppPtr unsized
        = apps->appWithIdentifier(QStringLiteral("net.whatsapp.WhatsApp"), m_device, false);
    QCOMPARE(unsized->appSize, qint64(0));
    QVERIFY(!apps->appWithIdentifier(QStringLiteral("jp.naver.line"), m_device, true));
    backend()->disconnect(kUdid);
    QVERIFY(!apps->appWithIdentifier(QStringLiteral("net.whatsapp.WhatsApp"), m_device, true));
}

void DeviceOperationsTest::repairConditions_data()
{
    QTest::addColumn<bool>("connected");
    // "failed" names the one block expected to run; empty means that none does.
    QTest::addColumn<QString>("socket"); // "" none needed, "present", "missing"
    QTest::addColumn<QString>("failed");
    QTest::newRow("all pass") << true << QString() << QString();
    QTest::newRow("service present") << true << QStringLiteral("present") << QString();
    QTest::newRow("no device") << false << QString() << QStringLiteral("noDevice");
    QTest::newRow("service missing") << true << QStringLiteral("missing") << QStringLiteral("mdv");
}

void DeviceOperationsTest::repairConditions()
{
    QFETCH(bool, connected);
    QFETCH(QString, socket);
    QFETCH(QString, failed);
    if (socket == QLatin1String("present")) {
        QFile file(m_dir.filePath(QStringLiteral("usbmuxd")));
        // Opening for writing creates an empty ordinary file, which is enough: the check passes
        // when something exists at the path.
        QVERIFY(file.open(QIODevice::WriteOnly));
        backend()->setHostServiceSocket(file.fileName());
    } else if (socket == QLatin1String("missing")) {
        backend()->setHostServiceSocket(m_dir.filePath(QStringLiteral("no-such-socket")));
    }
    QVERIFY(!RepairConditionsManager::iTunesVersionLessThan1251());
    RepairConditionsManager checks;
    checks.setDeviceConnected(connected);
    checks.setProductType(QStringLiteral("iPhone10,3"));
    checks.setFirmwareVersion(QStringLiteral("16.7"));
    QStringList ran;
    // Makes a block that notes its own name. The name is copied because the parameter ends with
    // this call, while the block may run later; the list is shared by reference.
    auto block = [&ran](const QString &name) {
        return [&ran, name] {
            QVERIFY(QThread::currentThread() == QCoreApplication::instance()->thread());
            ran << name;
        };
    };
    // Returns true when a condition failed. Comparing the whole list then shows that just the
    // matching block ran, and ran once.
    const bool anyFailed = checks.checkEnvironmentWithMacOSVersionBlock(block(QStringLiteral("os")),
        block(QStringLiteral("iTunes")), block(QStringLiteral("mdv")), block(QStringLiteral("noDevice")));
    QCOMPARE(anyFailed, !failed.isEmpty());
    QCOMPARE(ran, failed.isEmpty() ? QStringList() : QStringList {failed});

    // From another thread the block still runs on the GUI thread.
    if (!failed.isEmpty()) {
        ran.clear();
        QThread *worker = QThread::create([&] {
            checks.checkEnvironmentWithMacOSVersionBlock(block(QStringLiteral("os")),
                block(QStringLiteral("iTunes")), block(QStringLiteral("mdv")),
                block(QStringLiteral("noDevice")));
        });
        worker->start();
        // The GUI thread is blocked during this wait, so the worker can end in time only if the
        // check does not wait for its block to have run.
        QVERIFY(worker->wait(10000));
        delete worker;
        // Retries while handling events, which is what lets the block queued for the GUI thread
        // run at last.
        QTRY_COMPARE(ran, QStringList {failed});
    }
}

int main(int argc, char **argv)
{
    // Created before the tests because the GUI thread checks compare with its thread and the
    // retrying macros need its event handling. The test object is declared after it and so is
    // destroyed first.
    QGuiApplication app(argc, argv);
    DeviceOperationsTest test;
    // The exit code is the number of failed tests, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deviceoperations.moc"
