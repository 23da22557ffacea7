// Backups of the loopback device made by Debian's idevicebackup2: what the
// host receives is the device folder's backup, read by kovamir-scan with the
// same counts; the device's scripted failures and a device unplugged
// mid-backup never leave a folder that reads as a complete backup.

#include "BackupFolderCompare.h"
#include "DecryptRecorder.h"
#include "LoopbackDeviceProcess.h"

#include "Foundation/PropertyList.h"

#include "../Handsetlink/DeviceBackupFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The one identity shared by both sides: it goes into the device's description, names the folder
// the client creates under the host directory, and is expected back in Manifest.plist.
const QString kUdid = QStringLiteral("00008030-001A2B3C4D5E");

using BackupFolderCompare::manifestRows;

// Runs the scanner whose path is fixed at build time by KOVAMIR_SCAN_PATH. The result is keyed by
// type names such as "Contact", so two folders can be compared as whole JSON objects.
QJsonObject scanCounts(const QString &backup)
{
    return BackupFolderCompare::scanCounts(QStringLiteral(KOVAMIR_SCAN_PATH), backup);
}

} // namespace

// The tests share one device folder, one host folder and one loopback process. A test calls
// startDevice(), runs the command line clients against that process, then judges their printed
// text and the files left in the host folder. QVERIFY and QCOMPARE return from the test at the
// first failure, so the cleaning up is left to init() and not to the end of a test.
class LoopbackBackupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void debianBackupIsTheDevicesBackup();
    void scriptedEndsLeaveNoCompleteBackup_data();
    void scriptedEndsLeaveNoCompleteBackup();
    void unplugMidBackup();
    void encryptionOnBackupChangeOff();
    void passwordChangeAsksThePasscode_data();
    void passwordChangeAsksThePasscode();
    void lockedDeviceRefusesBackups();

private:
    // Each top-level key in extra replaces the same key of the fixture's description. It can be
    // called again within a test to restart the device with another description; the host folder
    // is left as it was.
    bool startDevice(const QJsonObject &extra = {});
    QString deviceFolder() const { return m_devices.filePath(QStringLiteral("phone")); }
    // The clients are given m_host.path(), the parent; the backup itself lands one level down, in
    // a folder named after the device.
    QString hostFolder() const { return m_host.filePath(kUdid); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_devices;
    QTemporaryDir m_host;
    // Declared after the temporary directories, so it is destroyed before them and the process
    // object is gone when their folders are deleted.
    std::unique_ptr<LoopbackDeviceProcess> m_loopback;
};

// Qt Test calls this before each test function and each data row. The process object goes first,
// so that it does not see its device folder vanish or write to it during the removal.
void LoopbackBackupTest::init()
{
    m_loopback.reset();
    QDir(deviceFolder()).removeRecursively();
    QDir(hostFolder()).removeRecursively();
}

bool LoopbackBackupTest::startDevice(const QJsonObject &extra)
{
    QJsonObject json = DeviceBackupFixture::description(kUdid);
    // Values are replaced whole, not merged: a nested object such as "script" takes the place of
    // an earlier one under that key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    if (!DeviceFolderFixture::writeJson(deviceFolder(), json))
        return false;
    // Description and content are both on disk before the new process starts, so it does not meet
    // a half-written device.
    DeviceBackupFixture::writeContent(deviceFolder());
    // On a restart the assignment destroys the previous process object before start() is called on
    // the new one.
    m_loopback = std::make_unique<LoopbackDeviceProcess>();
    return m_loopback->start(
        {QStringLiteral("--devices"), m_devices.path(), QStringLiteral("--poll-ms"), QStringLiteral("50")});
}

void LoopbackBackupTest::debianBackupIsTheDevicesBackup()
{
    QVERIFY2(startDevice(), qPrintable(m_loopback->errorText()));
    const QString source = QDir(deviceFolder()).filePath(QStringLiteral("backup"));
    const QMap<QString, QString> sourceRows = manifestRows(source + QStringLiteral("/Manifest.db"));
    // Guards the comparisons below: if the source manifest could not be read, two empty maps would
    // compare as equal and prove nothing.
    QVERIFY(sourceRows.size() > 5);

    // A full backup, then another one over it (the device removes the old
    // manifests first and writes the folder anew).
    for (const QStringList &arguments :
        {QStringList {QStringLiteral("backup"), QStringLiteral("--full"), m_host.path()},
            QStringList {QStringLiteral("backup"), m_host.path()}}) {
        const LoopbackDeviceProcess::Run run
            = m_loopback->run(QStringLiteral("idevicebackup2"), arguments, 120000);
        QVERIFY2(run.output.contains(QStringLiteral("Backup Successful.")), qPrintable(run.output));

        QCOMPARE(manifestRows(hostFolder() + QStringLiteral("/Manifest.db")), sourceRows);
        QString which;
        // Equal rows only show that the two manifests agree; this goes on to the files behind
        // those rows.
        QVERIFY2(BackupFolderCompare::sameFiles(sourceRows, hostFolder(), source, &which), qPrintable(which));
        const QVariantMap status
            = PropertyList::readFile(hostFolder() + QStringLiteral("/Status.plist")).toMap();
        QCOMPARE(status.value(QStringLiteral("SnapshotState")).toString(), QStringLiteral("finished"));
        const QVariantMap manifest
            = PropertyList::readFile(hostFolder() + QStringLiteral("/Manifest.plist")).toMap();
        // A missing key would read as false too, so it is the device ID check after this one that
        // shows the plist was really read.
        QCOMPARE(manifest.value(QStringLiteral("IsEncrypted")).toBool(), false);
        QCOMPARE(manifest.value(QStringLiteral("Lockdown"))
                     .toMap()
                     .value(QStringLiteral("UniqueDeviceID"))
                     .toString(),
            kUdid);
        // Nothing of the device's staging arrives beside the backup.
        QVERIFY(!QFileInfo::exists(hostFolder() + QStringLiteral("/Manifest.db.tmp")));
    }
    // The host wrote Info.plist from the device's facts.
    const QVariantMap info = PropertyList::readFile(hostFolder() + QStringLiteral("/Info.plist")).toMap();
    QCOMPARE(info.value(QStringLiteral("Product Type")).toString(), QStringLiteral("iPhone10,3"));

    const QJsonObject expected = scanCounts(source);
    // Without these two checks, a scan that found nothing in either folder would pass as equal
    // counts.
    QVERIFY(expected.contains(QStringLiteral("Contact")));
    QVERIFY(expected.contains(QStringLiteral("SMS")));
    QCOMPARE(scanCounts(hostFolder()), expected);
}

// Each row pairs the script object handed to the device with the text the client must print when
// the backup ends.
void LoopbackBackupTest::scriptedEndsLeaveNoCompleteBackup_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("said");
    QTest::newRow("device storage full")
        << QJsonObject {{QStringLiteral("backupResult"), 1}, {QStringLiteral("backupError"), 23}}
        << QStringLiteral("ErrorCode 23");
    // With no backupError given, the expected code is 1, where the row above expects its own 23.
    QTest::newRow("failure") << QJsonObject {{QStringLiteral("backupResult"), 1}}
                             << QStringLiteral("ErrorCode 1");
    // The test function recognises this row by its exact "ErrorCode 2" text, to accept the abort
    // message as well. Change the text in both places.
    QTest::newRow("cancelled on the device")
        << QJsonObject {{QStringLiteral("stopAfterFiles"), 2}} << QStringLiteral("ErrorCode 2");
    QTest::newRow("passcode prompt dismissed") << QJsonObject {{QStringLiteral("passcodePrompt"), true},
        {QStringLiteral("passcodeAnswer"), QStringLiteral("ignore")}}
                                               << QStringLiteral("ErrorCode 1");
}

// Makes a complete backup with an unscripted device, then repeats it into the same host folder
// with the row's script. The second run has to fail and also take away what made the first one
// complete.
void LoopbackBackupTest::scriptedEndsLeaveNoCompleteBackup()
{
    QFETCH(QJsonObject, script);
    QFETCH(QString, said);
    // A complete backup from before must not survive as one either.
    QVERIFY2(startDevice(), qPrintable(m_loopback->errorText()));
    QVERIFY(
        m_loopback->run(QStringLiteral("idevicebackup2"), {QStringLiteral("backup"), m_host.path()}, 120000)
            .output.contains(QStringLiteral("Backup Successful.")));
    // Proves the manifest was there, so that its absence at the end is the work of the scripted
    // run.
    QVERIFY(QFileInfo::exists(hostFolder() + QStringLiteral("/Manifest.db")));
    // Restarts the device with the script. init() does not run in between, so the first backup is
    // still in the host folder.
    QVERIFY(startDevice({{QStringLiteral("script"), script}}));

    const LoopbackDeviceProcess::Run run = m_loopback->run(
        QStringLiteral("idevicebackup2"), {QStringLiteral("backup"), m_host.path()}, 120000);
    // (a cancel also reaches the client as a notification, which may end it first)
    QVERIFY2(run.output.contains(said)
            || (said == QLatin1String("ErrorCode 2")
                && run.output.contains(QStringLiteral("Backup Aborted."))),
        qPrintable(run.output));
    QVERIFY(!run.output.contains(QStringLiteral("Backup Successful.")));
    QVERIFY(!QFileInfo::exists(hostFolder() + QStringLiteral("/Manifest.db")));
    QVERIFY(!QFileInfo::exists(hostFolder() + QStringLiteral("/Manifest.plist")));
}

// Pulls the device out by deleting its folder while a client is receiving. The order matters: wait
// for a first file, remove the folder, wait until the device is no longer listed, end the client,
// and only then look at the host folder.
void LoopbackBackupTest::unplugMidBackup()
{
    // The delay stretches the backup out; without it the client could finish before the folder is
    // removed.
    QVERIFY2(startDevice({{QStringLiteral("script"), QJsonObject {{QStringLiteral("stepDelayMs"), 300}}}}),
        qPrintable(m_loopback->errorText()));
    // A QProcess of its own, because run() hands back the finished output and this test has to act
    // while the client is still working. If a check returns early, the destructor kills the
    // client.
    QProcess client;
    // Must be set before start(), since a running process keeps the environment it was started
    // with.
    client.setProcessEnvironment(m_loopback->clientEnvironment());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("idevicebackup2"),
        {QStringLiteral("backup"), QStringLiteral("--full"), m_host.path()});
    // The first hashed file arrives: the cable is pulled.
    auto anyHashedFile = [this] {
        // Until the client has created the host folder the iterator finds nothing, so the answer
        // is false and the wait goes on.
        QDirIterator it(hostFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Backed-up files are named by a SHA-1 in hex, which is 40 characters. Manifest.plist
            // has 14 and Info.plist 10, so the files that describe the backup do not count as the
            // first arrival.
            if (it.next().section(u'/', -1).size() == 40)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(anyHashedFile(), 60000);
    QVERIFY(QDir(deviceFolder()).removeRecursively());
    // The listing is run again until it comes back empty, because the process needs a moment to
    // notice that the folder is gone.
    QTRY_COMPARE_WITH_TIMEOUT(
        m_loopback->run(QStringLiteral("idevice_id"), {QStringLiteral("-l")}).output.trimmed(), QString(),
        20000);
    // This idevicebackup2 takes the closed connection for a device that is
    // not ready yet and keeps waiting; what it received so far is checked.
    if (!client.waitForFinished(2000)) {
        // The client has to be gone before the checks: only then is its output complete and the
        // host folder no longer changing.
        client.kill();
        client.waitForFinished(5000);
    }
    const QString output = QString::fromUtf8(client.readAll());
    QVERIFY2(!output.contains(QStringLiteral("Backup Successful.")), qPrintable(output));
    QVERIFY(!QFileInfo::exists(hostFolder() + QStringLiteral("/Manifest.db")));
    QVERIFY(!QFileInfo::exists(hostFolder() + QStringLiteral("/Manifest.plist")));
}

// Walks one device through a chain of states: no encryption, "first pass", "second pass", and off
// again. Each step depends on the password left by the step before, so the calls cannot be
// reordered.
void LoopbackBackupTest::encryptionOnBackupChangeOff()
{
    QVERIFY2(startDevice({{QStringLiteral("backupPasswordIterations"), 1000}}),
        qPrintable(m_loopback->errorText()));
    // Appends the host directory as the last argument: {"changepw", old, new} is run as changepw,
    // old, new, directory.
    auto backup2 = [this](const QStringList &arguments) {
        return m_loopback
            ->run(QStringLiteral("idevicebackup2"), arguments + QStringList {m_host.path()}, 120000)
            .output;
    };
    // Asks the device for its setting, so a change is confirmed there and not just by what
    // idevicebackup2 printed.
    auto willEncrypt = [this] {
        return m_loopback
            ->run(QStringLiteral("ideviceinfo"),
                {QStringLiteral("-q"), QStringLiteral("com.apple.mobile.backup"), QStringLiteral("-k"),
                    QStringLiteral("WillEncrypt")})
            .output.trimmed();
    };
    QCOMPARE(willEncrypt(), QStringLiteral("false"));
    QString said
        = backup2({QStringLiteral("encryption"), QStringLiteral("on"), QStringLiteral("first pass")});
    QVERIFY2(
        said.contains(QStringLiteral("Backup encryption has been enabled successfully.")), qPrintable(said));
    QCOMPARE(willEncrypt(), QStringLiteral("true"));

    // The backup arrives encrypted with the user's password.
    said = backup2({QStringLiteral("backup"), QStringLiteral("--full")});
    QVERIFY2(said.contains(QStringLiteral("Backup Successful.")), qPrintable(said));
    const QVariantMap manifest
        = PropertyList::readFile(hostFolder() + QStringLiteral("/Manifest.plist")).toMap();
    // Manifest.plist stays readable in an encrypted backup and says that it is one, while
    // Manifest.db is itself encrypted and gives no rows until it is decrypted.
    QVERIFY(manifest.value(QStringLiteral("IsEncrypted")).toBool());
    QVERIFY(manifestRows(hostFolder() + QStringLiteral("/Manifest.db")).isEmpty());
    QTemporaryDir out;
    // "second pass" is not set on the device until later, so here it is simply a wrong password.
    // The two attempts write to separate folders, so nothing from the failed one can be mistaken
    // for the result of the other.
    QVERIFY(!DecryptRecorder::decrypt(hostFolder(), out.filePath(QStringLiteral("wrong")), "second pass"));
    QVERIFY(DecryptRecorder::decrypt(hostFolder(), out.filePath(QStringLiteral("right")), "first pass"));
    const QString source = QDir(deviceFolder()).filePath(QStringLiteral("backup"));
    // Success reported by decrypt() is not enough: the decrypted manifest and the scan counts must
    // match the device's own unencrypted backup.
    QCOMPARE(manifestRows(out.filePath(QStringLiteral("right/Manifest.db"))),
        manifestRows(source + QStringLiteral("/Manifest.db")));
    QCOMPARE(scanCounts(out.filePath(QStringLiteral("right"))), scanCounts(source));

    // A change needs the right old password; turning encryption off too.
    said = backup2({QStringLiteral("changepw"), QStringLiteral("wrong"), QStringLiteral("third pass")});
    QVERIFY2(said.contains(QStringLiteral("Could not change backup encryption password.")), qPrintable(said));
    said = backup2({QStringLiteral("changepw"), QStringLiteral("first pass"), QStringLiteral("second pass")});
    QVERIFY2(said.contains(QStringLiteral("Backup encryption password has been changed successfully.")),
        qPrintable(said));
    QCOMPARE(willEncrypt(), QStringLiteral("true"));
    // After the change the old password must no longer work, and the refused attempt must leave
    // encryption on.
    said = backup2({QStringLiteral("encryption"), QStringLiteral("off"), QStringLiteral("first pass")});
    QVERIFY2(said.contains(QStringLiteral("Could not disable backup encryption.")), qPrintable(said));
    QCOMPARE(willEncrypt(), QStringLiteral("true"));
    said = backup2({QStringLiteral("encryption"), QStringLiteral("off"), QStringLiteral("second pass")});
    QVERIFY2(
        said.contains(QStringLiteral("Backup encryption has been disabled successfully.")), qPrintable(said));
    QCOMPARE(willEncrypt(), QStringLiteral("false"));

    // Runs over the encrypted backup still in the host folder. Manifest.db can be read directly
    // again and has the source's rows.
    said = backup2({QStringLiteral("backup")});
    QVERIFY2(said.contains(QStringLiteral("Backup Successful.")), qPrintable(said));
    QCOMPARE(manifestRows(hostFolder() + QStringLiteral("/Manifest.db")),
        manifestRows(source + QStringLiteral("/Manifest.db")));
}

// Of the four answers to the prompt, only "accept" may turn encryption on.
void LoopbackBackupTest::passwordChangeAsksThePasscode_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("passcode entered") << QStringLiteral("accept") << true;
    QTest::newRow("prompt dismissed") << QStringLiteral("ignore") << false;
    QTest::newRow("prompt not answered") << QStringLiteral("timeout") << false;
    QTest::newRow("refused") << QStringLiteral("refuse") << false;
}

void LoopbackBackupTest::passwordChangeAsksThePasscode()
{
    QFETCH(QString, answer);
    QFETCH(bool, enabled);
    // Only the answer is scripted. Unlike the dismissed prompt among the backup rows, no
    // passcodePrompt is set: changing the password brings up the question by itself.
    QVERIFY2(
        startDevice({{QStringLiteral("script"), QJsonObject {{QStringLiteral("passcodeAnswer"), answer}}}}),
        qPrintable(m_loopback->errorText()));
    const QString said
        = m_loopback
              ->run(QStringLiteral("idevicebackup2"),
                  {QStringLiteral("encryption"), QStringLiteral("on"), QStringLiteral("pass"), m_host.path()},
                  120000)
              .output;
    // Compared with enabled in both directions, so the success message must also be absent when
    // the prompt was not accepted.
    QCOMPARE(said.contains(QStringLiteral("Backup encryption has been enabled successfully.")), enabled);
    const QString willEncrypt = m_loopback
                                    ->run(QStringLiteral("ideviceinfo"),
                                        {QStringLiteral("-q"), QStringLiteral("com.apple.mobile.backup"),
                                            QStringLiteral("-k"), QStringLiteral("WillEncrypt")})
                                    .output.trimmed();
    // The device's own setting has to agree with the message: a refused change must not have taken
    // effect.
    QCOMPARE(willEncrypt, enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

// Locks and unlocks a running device by rewriting its description, with the same backup command
// tried in each state.
void LoopbackBackupTest::lockedDeviceRefusesBackups()
{
    QVERIFY2(startDevice(), qPrintable(m_loopback->errorText()));
    // Pairing is done while the device is still unlocked, so that the later refusal comes from the
    // lock and not from a missing pairing.
    QVERIFY(m_loopback->run(QStringLiteral("idevicepair"), {QStringLiteral("pair")})
                .output.contains(QStringLiteral("SUCCESS")));
    // Starts from the fixture's description each time and sets only the state: 5 for locked, 1 for
    // unlocked. The process is not restarted, so it has to pick up the rewritten file by itself.
    auto setState = [this](int state) {
        QJsonObject json = DeviceBackupFixture::description(kUdid);
        json.insert(QStringLiteral("state"), state);
        return DeviceFolderFixture::writeJson(deviceFolder(), json);
    };
    auto locked = [this] {
        return m_loopback
            ->run(QStringLiteral("ideviceinfo"), {QStringLiteral("-k"), QStringLiteral("PasswordProtected")})
            .output.trimmed();
    };
    const QStringList backup {QStringLiteral("backup"), m_host.path()};

    // The user locks the phone: it stays paired and listed, but no backup starts.
    QVERIFY(setState(5));
    // Waits until the device reports the new state; a backup started at once could still meet the
    // old one.
    QTRY_COMPARE_WITH_TIMEOUT(locked(), QStringLiteral("true"), 10000);
    QString said = m_loopback->run(QStringLiteral("idevicebackup2"), backup, 120000).output;
    QVERIFY2(
        said.contains(QStringLiteral("Could not start service com.apple.mobilebackup2")), qPrintable(said));
    // init() emptied the host folder and no backup has succeeded in this test yet, so a manifest
    // here could only come from the refused attempt.
    QVERIFY(!QFileInfo::exists(hostFolder() + QStringLiteral("/Manifest.db")));
    // Unlocked again, it does.
    QVERIFY(setState(1));
    QTRY_COMPARE_WITH_TIMEOUT(locked(), QStringLiteral("false"), 10000);
    said = m_loopback->run(QStringLiteral("idevicebackup2"), backup, 120000).output;
    QVERIFY2(said.contains(QStringLiteral("Backup Successful.")), qPrintable(said));
}

// No GUI is needed, but QProcess and the QTRY waits need the application object that this main
// creates. The moc file is included because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(LoopbackBackupTest)
#include "tst_loopbackbackup.moc"
