// Backups with the real backend through Debian's libimobiledevice against
// the loopback device: plain and encrypted ones equal the device folder's
// backup (and Debian's idevicebackup2's, file for file), the password flows
// change what the device does, and Stop, unplugging and hostile devices
// never leave a folder that reads as a complete backup.

#include "BackupFolderCompare.h"
#include "DecryptRecorder.h"
#include "RealDeviceFixture.h"

#include "Foundation/DiskSpace.h"
#include "Foundation/PropertyList.h"

#include "../Handsetlink/DeviceBackupFixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTest>

namespace {

// The loopback device is described with this identifier, and both this backend and idevicebackup2
// name the backup folder after it. The hostile paths start with it too, so changing the value in
// one place only would break the folder comparisons.
const QString Udid = QStringLiteral("00008030-001A2B3C4D5E");

using BackupFolderCompare::manifestRows;
using BackupFolderCompare::sameFiles;

// Fills in the scanner's path, which the build must define as a string literal. Tests compare two
// results of this function rather than fixed numbers, so what a scan finds in the device's own
// folder is the expectation for the backup.
QJsonObject scanCounts(const QString &backup)
{
    return BackupFolderCompare::scanCounts(QStringLiteral(KOVAMIR_SCAN_PATH), backup);
}

// A backup's reports as the backup manager would pass them on.
class Reporter : public DeviceOperationReporter
{
public:
    // Atomic because the backend polls it through the pointer from stopFlag() while a test's
    // callback sets it. The Reporter must therefore outlive the backup call it was passed to.
    std::atomic<bool> stop {false};
    std::function<void()> onFile; // after each file, on the backup's thread
    QStringList files;
    QList<float> percents;
    QString folder;
    // Counts both ready callbacks together, so one begin and one completion make 2. It does not
    // show which of them came first.
    int ready = 0;

    const std::atomic<bool> *stopFlag() const override { return &stop; }
    void readyBegined() override { ++ready; }
    void readyCompleted() override { ++ready; }
    void began(const QString &backupFolder) override { folder = backupFolder; }
    void fileCompleted(const QString &deviceFileName, const QString &) override
    {
        // The name is added before the callback runs, so a callback that looks at files.size()
        // sees 1 for the first file, not 0. stopOrUnplug relies on this order.
        files << deviceFileName;
        if (onFile)
            onFile();
    }
    void progress(float percent) override { percents << percent; }
};

// Any one of the three signs is enough, so a test that expects an unfinished folder demands that
// both manifests are absent and that the status does not say "finished". A status without a
// SnapshotState gives an empty string and does not count as complete.
bool looksComplete(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/Manifest.db"))
        || QFileInfo::exists(folder + QStringLiteral("/Manifest.plist"))
        || PropertyList::readFile(folder + QStringLiteral("/Status.plist"))
               .toMap()
               .value(QStringLiteral("SnapshotState"))
               .toString()
        == QLatin1String("finished");
}

} // namespace

// Each test slot starts its own device through startDevice, runs backups into the shared host
// folder and compares what arrived with source(). Qt Test runs a slot once for each row of the
// slot named like it with _data, and calls cleanup after each run.
class tst_RealBackups : public QObject
{
    Q_OBJECT

private:
    // Null until startDevice makes it, and null again after cleanup, so each test and each data
    // row gets a fresh loopback process and backend.
    std::unique_ptr<RealDeviceFixture> m_fixture;
    // Lives as long as the test object, not for one test. Leftovers would carry over into the next
    // test, which is why cleanup removes the backup folder in it.
    QTemporaryDir m_host;
    IOSDevicePtr m_device;

    // The device's own copy, the expected side of the comparisons. It lies inside the device
    // folder, so it is gone once a test unplugs the device by deleting that folder.
    QString source() const
    {
        return m_fixture->folderOf(QStringLiteral("phone")) + QStringLiteral("/backup");
    }
    QString hostFolder() const { return m_host.filePath(Udid); }

    // Returns true only once m_device is set, so callers check the result before backup(), which
    // dereferences it. The device folder is complete before the loopback process starts, so a poll
    // does not meet a half-written device.
    bool startDevice(const QJsonObject &extra = {},
        const LibimobiledeviceBackend::Timeouts &timeouts = RealDeviceFixture::quickTimeouts())
    {
        m_fixture = std::make_unique<RealDeviceFixture>();
        QJsonObject json = DeviceBackupFixture::description(Udid);
        // An extra key replaces the whole value of the same name; nested objects are not merged. A
        // "script" given here is thus the entire script.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            json.insert(it.key(), it.value());
        if (!m_fixture->plug(QStringLiteral("phone"), json))
            return false;
        DeviceBackupFixture::writeContent(m_fixture->folderOf(QStringLiteral("phone")));
        if (!m_fixture->start(timeouts))
            return false;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const QList<IOSDevicePtr> devices = m_fixture->backend->devices();
            if (!devices.isEmpty() && devices.first()->deviceState() == DeviceStateNormal) {
                m_device = devices.first();
                return true;
            }
            // Unlike a plain sleep, this keeps the test's event loop running between looks at the
            // device list.
            QTest::qWait(20);
        }
        return false;
    }
    // The outcome is complete when this returns, so a test that has to interfere with a running
    // backup does it from Reporter::onFile. Repeated calls within a test write to the same host
    // folder.
    DeviceOperationResult backup(Reporter &reporter)
    {
        return m_fixture->backend->backupDevice(*m_device, m_host.path(), 0x1, false, reporter);
    }

private Q_SLOTS:
    // Runs after failed tests as well. The fixture goes before the folder is removed, since its
    // destructor stops the backend that writes there, and the disk space override must not reach
    // the next test.
    void cleanup()
    {
        m_device.reset();
        m_fixture.reset();
        DiskSpace::setOverrideForTesting(std::nullopt);
        QDir(hostFolder()).removeRecursively();
    }

    // A plain backup is the device's own, row for row and byte for byte,
    // scans as the device folder does, and equals Debian's idevicebackup2's.
    void plainBackup()
    {
        QVERIFY(startDevice());
        const DeviceAppPtr app
            = m_fixture->backend->appWithIdentifier(*m_device, QStringLiteral("net.whatsapp.WhatsApp"), true);
        QVERIFY(app);
        QCOMPARE(app->appName, QStringLiteral("WhatsApp"));
        QCOMPARE(app->version, QStringLiteral("23.10.76"));
        QCOMPARE(app->appSize, qint64(250000000));
        QCOMPARE(app->documentSize, qint64(1200000));
        // An identifier the device does not have gives a null pointer, not an empty app.
        QVERIFY(!m_fixture->backend->appWithIdentifier(*m_device, QStringLiteral("com.example.none"), false));

        Reporter reporter;
        const DeviceOperationResult result = backup(reporter);
        QCOMPARE(result.result, 0);
        QCOMPARE(result.path, hostFolder());
        QCOMPARE(reporter.folder, hostFolder());
        QCOMPARE(reporter.ready, 2);
        QCOMPARE(reporter.percents.last(), 100.f);

        const QMap<QString, QString> rows = manifestRows(source() + QStringLiteral("/Manifest.db"));
        // Without this, two manifests that could not be read would compare equal as empty maps.
        QVERIFY(rows.size() > 5);
        QCOMPARE(manifestRows(hostFolder() + QStringLiteral("/Manifest.db")), rows);
        QString which;
        QVERIFY2(sameFiles(rows, hostFolder(), source(), &which), qPrintable(which));
        int stored = 0;
        // Only rows whose last field is 1 count as stored files; a row ending in "|2" adds 0. The
        // sum must equal the number of fileCompleted reports, so a file reported twice or left out
        // shows up here.
        for (const QString &row : rows)
            stored += row.endsWith(QLatin1String("|1")) ? 1 : 0;
        QCOMPARE(reporter.files.size(), stored);
        const QVariantMap info = PropertyList::readFile(hostFolder() + QStringLiteral("/Info.plist")).toMap();
        QCOMPARE(info.value(QStringLiteral("Product Type")).toString(), QStringLiteral("iPhone10,3"));
        QVERIFY(info.value(QStringLiteral("Installed Applications"))
                    .toStringList()
                    .contains(QStringLiteral("net.whatsapp.WhatsApp")));
        const QJsonObject counts = scanCounts(source());
        // Makes sure the scan found something, so that the next comparison is not between two
        // empty results.
        QVERIFY(counts.contains(QStringLiteral("SMS")));
        QCOMPARE(scanCounts(hostFolder()), counts);

        QTemporaryDir debian;
        // The tool talks to the same loopback device and may take up to two minutes. Success is
        // read from its output, which is also the failure message.
        const LoopbackDeviceProcess::Run run = m_fixture->loopback.run(QStringLiteral("idevicebackup2"),
            {QStringLiteral("backup"), QStringLiteral("--full"), debian.path()}, 120000);
        QVERIFY2(run.output.contains(QStringLiteral("Backup Successful.")), qPrintable(run.output));
        const QString theirs = debian.filePath(Udid);
        QCOMPARE(manifestRows(theirs + QStringLiteral("/Manifest.db")),
            manifestRows(hostFolder() + QStringLiteral("/Manifest.db")));
        QVERIFY2(sameFiles(rows, hostFolder(), theirs, &which), qPrintable(which));
    }

    // A device with the user's password sends its backup encrypted with it;
    // the temporary password goes on for a backup and off again; a wrong
    // password changes nothing.
    void encryptedBackupsAndPasswords()
    {
        QVERIFY(startDevice({{QStringLiteral("backupEncrypted"), true},
            {QStringLiteral("backupPassword"), QStringLiteral("user pass")},
            {QStringLiteral("backupPasswordIterations"), 1000}}));
        // Read from the device's readable copy, so the same rows serve as the expectation for
        // decrypted backups and for the plain one at the end.
        const QMap<QString, QString> rows = manifestRows(source() + QStringLiteral("/Manifest.db"));
        LibimobiledeviceBackend &backend = *m_fixture->backend;
        QCOMPARE(backend.isBackupEncrypted(*m_device), 1);
        // True only if the backup succeeds, is marked as encrypted, opens with the password, and
        // then holds the same rows and scan counts as the device's copy. The IsEncrypted check
        // keeps a backup that arrived unencrypted from passing.
        auto encryptedBackupOpensWith = [&](const QByteArray &password) {
            Reporter reporter;
            if (backup(reporter).result != 0)
                return false;
            if (!PropertyList::readFile(hostFolder() + QStringLiteral("/Manifest.plist"))
                     .toMap()
                     .value(QStringLiteral("IsEncrypted"))
                     .toBool())
                return false;
            QTemporaryDir out;
            return DecryptRecorder::decrypt(hostFolder(), out.filePath(QStringLiteral("plain")), password)
                && manifestRows(out.filePath(QStringLiteral("plain/Manifest.db"))) == rows
                && scanCounts(out.filePath(QStringLiteral("plain"))) == scanCounts(source());
        };
        QVERIFY(encryptedBackupOpensWith("user pass"));

        QCOMPARE(backend.changeBackupPassword(*m_device, false, QStringLiteral("wrong")),
            int(BackupPasswordRefused));
        // A refusal has to leave the setting alone, so the state is asked again after the failed
        // attempt.
        QCOMPARE(backend.isBackupEncrypted(*m_device), 1);
        // Turning encryption on while it is already on is refused as well, so a different password
        // cannot replace the user's this way.
        QCOMPARE(backend.changeBackupPassword(*m_device, true, QStringLiteral("other")),
            int(BackupPasswordRefused));
        QCOMPARE(backend.changeBackupPassword(*m_device, false, QStringLiteral("user pass")),
            int(BackupPasswordDone));
        QCOMPARE(backend.isBackupEncrypted(*m_device), 0);

        // The temporary password: on for one backup, off again.
        QCOMPARE(backend.changeBackupPassword(*m_device, true, QStringLiteral("temp pass")),
            int(BackupPasswordDone));
        QCOMPARE(backend.isBackupEncrypted(*m_device), 1);
        // This backup goes over the earlier one made with "user pass", so it also shows that a
        // folder can be reused after the password changed.
        QVERIFY(encryptedBackupOpensWith("temp pass"));
        QCOMPARE(backend.changeBackupPassword(*m_device, false, QStringLiteral("temp pass")),
            int(BackupPasswordDone));
        QCOMPARE(backend.isBackupEncrypted(*m_device), 0);
        Reporter reporter;
        QCOMPARE(backup(reporter).result, 0);
        // The manifest is read here without decrypting, which works only if the device really sent
        // a plain backup over the encrypted one.
        QCOMPARE(manifestRows(hostFolder() + QStringLiteral("/Manifest.db")), rows);
    }

    void passcodePrompt_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("expected");
        // The casts matter: a value streamed into a row must have exactly the type of its column,
        // and the column is int, not the enumeration.
        QTest::newRow("entered") << QStringLiteral("accept") << int(BackupPasswordDone);
        QTest::newRow("dismissed") << QStringLiteral("ignore") << int(BackupPasswordPromptIgnored);
        QTest::newRow("not answered") << QStringLiteral("timeout") << int(BackupPasswordPromptTimedOut);
        QTest::newRow("refused") << QStringLiteral("refuse") << int(BackupPasswordRefused);
    }
    // The device asks its owner for the passcode before it turns encryption
    // on; each answer is the result the password windows know.
    void passcodePrompt()
    {
        QFETCH(QString, answer);
        QFETCH(int, expected);
        QVERIFY(startDevice(
            {{QStringLiteral("script"), QJsonObject {{QStringLiteral("passcodeAnswer"), answer}}}}));
        QCOMPARE(m_fixture->backend->changeBackupPassword(*m_device, true, QStringLiteral("pass")), expected);
        // Only the accepted passcode may turn encryption on; the other three answers expect 0
        // here.
        QCOMPARE(m_fixture->backend->isBackupEncrypted(*m_device), expected == BackupPasswordDone ? 1 : 0);
    }

    void stopOrUnplug_data()
    {
        QTest::addColumn<bool>("unplug");
        QTest::newRow("Stop") << false;
        QTest::newRow("unplugged") << true;
    }
    // Mid-backup: the work ends soon, as stopped or failed, and the folder
    // does not read as a complete backup.
    void stopOrUnplug()
    {
        QFETCH(bool, unplug);
        // The delay at each step leaves work outstanding after the first file, so that the
        // interruption lands in the middle of the backup.
        QVERIFY(
            startDevice({{QStringLiteral("script"), QJsonObject {{QStringLiteral("stepDelayMs"), 200}}}}));
        Reporter reporter;
        reporter.onFile = [&] {
            // Acts once. More files may still complete after the interruption, and for the second
            // one the size is 2, so the callback returns.
            if (reporter.files.size() != 1)
                return;
            // Deleting the device folder is how the loopback device is unplugged; the stop flag is
            // left unset, so the backend has to notice the loss by itself.
            if (unplug)
                QDir(m_fixture->folderOf(QStringLiteral("phone"))).removeRecursively();
            else
                reporter.stop = true;
        };
        QElapsedTimer timer;
        timer.start();
        const DeviceOperationResult result = backup(reporter);
        // 1 stands for a failed backup and 2 for a stopped one, so a lost device must not be
        // reported as the user's Stop.
        QCOMPARE(result.result, unplug ? 1 : 2);
        QCOMPARE(result.path, hostFolder());
        // The idle limit from quickTimeouts is 10 seconds, so an end that waits for it once still
        // fits; waiting for it twice would not.
        QVERIFY(timer.elapsed() < 15000);
        QVERIFY(!looksComplete(hostFolder()));
        // The disconnect is noticed apart from the backup's failure, so the state may change a
        // little later. The test's own pointer keeps the object alive to be asked after the
        // backend has dropped it.
        if (unplug)
            QTRY_COMPARE_WITH_TIMEOUT(m_device->deviceState(), qint32(DeviceStateNone), 10000);
    }

    void hostile_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("error");
        // "<Udid>/../escaped.txt" resolves to the host folder itself, next to the backup folder,
        // where the listing at the end of hostile() would find it. The absolute paths aim at the
        // same place through "<host>", a placeholder that hostile() replaces.
        QTest::newRow("upload ..") << QStringLiteral("upload")
                                   << QString(Udid + QStringLiteral("/../escaped.txt")) << 0;
        QTest::newRow("upload absolute")
            << QStringLiteral("upload") << QStringLiteral("<host>/absolute.txt") << 0;
        QTest::newRow("move ..") << QStringLiteral("move")
                                 << QString(Udid + QStringLiteral("/../moved.plist")) << 0;
        QTest::newRow("copy absolute")
            << QStringLiteral("copy") << QStringLiteral("<host>/copied.plist") << 0;
        QTest::newRow("create directory ..")
            << QStringLiteral("createDirectory") << QString(Udid + QStringLiteral("/../made")) << 0;
        QTest::newRow("file of 2^63 bytes") << QStringLiteral("hugeFile") << QString() << 0;
        // The one row that expects a nonzero error: hostile() limits the disk space for it, so the
        // upload ends by running out of room.
        QTest::newRow("endless upload") << QStringLiteral("endlessUpload") << QString() << 33;
        QTest::newRow("endless messages") << QStringLiteral("endlessMessages") << QString() << 0;
        QTest::newRow("giant plist") << QStringLiteral("giantPlist") << QString() << 0;
        QTest::newRow("stalled") << QStringLiteral("stall") << QString() << 0;
        QTest::newRow("unplugged mid-message") << QStringLiteral("unplugMidMessage") << QString() << 0;
    }
    // A hostile device ends with a failure in bounded time: nothing written
    // beside the backup folder, which does not read as complete.
    void hostile()
    {
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(int, error);
        path.replace(QStringLiteral("<host>"), m_host.path());
        LibimobiledeviceBackend::Timeouts timeouts = RealDeviceFixture::quickTimeouts();
        // The stalled device is given up after one of these limits. With the usual 10 and 20
        // seconds the silent rows would take far longer; the poll and passcode limits stay as they
        // were.
        timeouts.idleMs = timeouts.firstByteMs = timeouts.messageMs = 1500;
        QVERIFY(startDevice(
            {{QStringLiteral("script"),
                QJsonObject {{QStringLiteral("hostile"), mode}, {QStringLiteral("hostilePath"), path}}}},
            timeouts));
        // The override makes 64 MiB + 512 KiB, or 67633152 bytes, appear free, so the endless
        // upload hits the limit early instead of filling the real disk. It is set after the device
        // has started and taken back by cleanup.
        if (mode == QLatin1String("endlessUpload"))
            DiskSpace::setOverrideForTesting(
                64.0 * 1024 * 1024 + 512 * 1024); // half a megabyte beyond the reserve
        Reporter reporter;
        QElapsedTimer timer;
        timer.start();
        const DeviceOperationResult result = backup(reporter);
        QCOMPARE(result.result, 1);
        QCOMPARE(result.error, error);
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!looksComplete(hostFolder()));
        // Hidden and system entries are listed too, so a dot file or a dangling link beside the
        // backup folder is also noticed. The list must be exactly the one name, so the backup
        // folder itself has to exist even after a failure.
        QCOMPARE(QDir(m_host.path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList {Udid});
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop that the waits need
// without requiring a display.
QTEST_GUILESS_MAIN(tst_RealBackups)
#include "tst_realbackups.moc"
