// The scan page of devices from iOS 13 driven as a user would against
// simulated devices: the checks before a scan, each flow from Scan to the
// results with the right types, and every scripted failure, Stop and unplug
// to a clear message, a clean device and a clean working folder. With
// KOVAMIR_SCREENSHOTS set to a folder, the page's looks are saved there.

#include "PrivateHome.h"
#include "ScanScreenHarness.h"

#include "Device/BackupCFSEncrypted.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/IOSBaseModel.h"
#include "DataManager/IOSDataManager.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "QKBaseLib/Helper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QTemporaryDir>

namespace {

const QString Udid = QStringLiteral("00008101-000A1B2C3D4E5F60");
// Used on both sides: it is scripted into the device and typed by the autopilot, and at the end it
// must be on the device again.
const QString OwnPassword = QStringLiteral("harbour 42");

// Reads the device afresh at each call, so it can stand inside a QTRY macro, where a stored value
// would never change.
DevicePasswordState passwordState()
{
    return devicePasswordState(Udid);
}

// The result goes to connect as the extra device data. An empty object leaves the device without a
// backup password.
QJsonObject ownPassword(bool encrypted)
{
    if (!encrypted)
        return {};
    return {{QStringLiteral("backupEncrypted"), true}, {QStringLiteral("backupPassword"), OwnPassword}};
}

// Builds the path only; the folder need not exist, and several tests check that it does not.
QString workFolder(const QString &name)
{
    return QDir(GlobalFunction::getBackupDir()).filePath(name);
}

// A picture that cannot be written marks the test as failed, but the test itself goes on, since
// QVERIFY returns only from here.
void saveShot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    if (!dir.isEmpty() && widget)
        QVERIFY(widget->grab().save(dir + QLatin1Char('/') + name));
}

} // namespace

// These tests work on the scan page inside a ScanPageHost, with no main window around it. Nothing
// passes an unplugged device on to the page, so a test that disconnects the backend's device also
// has to call deviceDisConnect on the screen. The autopilot answers the windows and counts them,
// and the StepClock lets a test stop the device at a chosen step.
class TestScanScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void eventNamesAndSpace();
    void checksBeforeScanning_data();
    void checksBeforeScanning();
    void scanReachesResults_data();
    void scanReachesResults();
    void failuresStopAndUnplugEndClean_data();
    void failuresStopAndUnplugEndClean();
    void temporaryPasswordLeftIsOfferedNextTime();
    void stopOnTheResultsEndsEveryStep_data();
    void stopOnTheResultsEndsEveryStep();
    void rescansKeepOnlyTheLastRecords();
    void fullDeviceAndDiskAreNamedOnce_data();
    void fullDeviceAndDiskAreNamedOnce();
    void passcodePromptDuringBackup_data();
    void passcodePromptDuringBackup();
    void screenshots();

private:
    // Always uses the same folder and UDID, so a second call in a test is the same device coming
    // back with the state given in `extra`. Within this class the name hides QObject::connect.
    IOSDevicePtr connect(const QString &iOS, const QJsonObject &script, const QJsonObject &extra)
    {
        QJsonObject all = script;
        // Set for every device, over whatever the script says. The delay below is only a default:
        // the passcode test passes 150 for the real backend and keeps it.
        all.insert(QStringLiteral("passcodePrompt"), QStringLiteral("byVersion"));
        if (!all.contains(QStringLiteral("stepDelayMs")))
            all.insert(QStringLiteral("stepDelayMs"), 1);
        return connectScanDevice(m_dir.filePath(QStringLiteral("device")), Udid, iOS, all, extra);
    }
    QTemporaryDir m_dir;
    std::shared_ptr<StepClock> m_clock;
};

void TestScanScreen::initTestCase()
{
    Helper::setNetworkOverrideForTesting(1);
    // Lasts for all tests, unlike the device layer's clock, which init replaces each time.
    Clock::setCurrent(Clock::DeviceScreens, std::make_shared<QuickScreenClock>());
}

void TestScanScreen::init()
{
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    IOSDeviceManager::shareManager()->resetForTesting();
    m_clock = std::make_shared<StepClock>();
    Clock::setCurrent(Clock::DeviceLayer, m_clock);
    // Pending markers would make the page offer a removal or a set-back that belongs to an earlier
    // test, and the counts of windows would then be wrong. Both kinds are cleared for every device
    // that has one.
    for (BackupPasswordMarker::Kind kind :
        {BackupPasswordMarker::TemporaryOn, BackupPasswordMarker::UserPasswordOff}) {
        for (const QString &udid : BackupPasswordMarker::pendingUDIDs(kind))
            BackupPasswordMarker::setPending(kind, udid, false);
    }
}

void TestScanScreen::cleanup()
{
    // The flag goes off before the release, so that a step let go is not caught again and the
    // managers can finish within the waits below.
    m_clock->hold = false;
    m_clock->release();
    IOSBackupManager::shareManager()->waitForDone(30000);
    IOSDeviceFileManager::shareManager()->waitForDone(30000);
    Clock::setCurrent(Clock::DeviceLayer, nullptr);
    // The devices leave once no worker uses them, and the working files are removed last.
    QVERIFY(TestDeviceBackend::disconnectAll());
    IOSDeviceManager::shareManager()->resetForTesting();
    GlobalFunction::removeDeviceBackup();
}

void TestScanScreen::eventNamesAndSpace()
{
    QCOMPARE(DeviceAnalyViewCtrEx::categoryNames(1), QStringLiteral("All"));
    // Names are joined with slashes, but not in the order of the bits: Safari history is 0x8000000
    // and still comes before the name of 0x2000. The value 1 stands for everything and gives the
    // single word "All".
    QCOMPARE(DeviceAnalyViewCtrEx::categoryNames(0x2 | 0x10 | 0x8000000 | 0x2000),
        QStringLiteral("Photo/Message # Attachments/Safari History/AppPhoto/Others"));
    // The sizes are decimal: contacts alone need 100,000,000 bytes, while everything, 0x10000 and
    // 0x8000 need 200,000,000 each.
    QCOMPARE(DeviceAnalyViewCtrEx::neededSpace(1), qint64(200000000));
    QCOMPARE(DeviceAnalyViewCtrEx::neededSpace(0x8), qint64(100000000));
    QCOMPARE(DeviceAnalyViewCtrEx::neededSpace(0x10000), qint64(200000000));
    QCOMPARE(DeviceAnalyViewCtrEx::neededSpace(0x8000), qint64(200000000));
}

// Each row stops the scan before it starts, in one of two ways. A row with a message expects
// exactly that text; a row without one expects the confirmation window, which is then cancelled or
// closed.
void TestScanScreen::checksBeforeScanning_data()
{
    QTest::addColumn<quint32>("chosen");
    QTest::addColumn<double>("macFree");
    QTest::addColumn<double>("deviceFree");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing chosen") << 0x0u << 1e12 << 2e10 << ""
                                    << "Please select at least one data type.";
    // 4e8 bytes free on this computer still count as too little for photos, while the device
    // itself has plenty with 2e10.
    QTest::newRow("this computer lacks 200 MB for photos")
        << 0x2u << 4e8 << 2e10 << ""
        << "Insufficient disk space! Please release space and try again.";
    // One byte under the 100,000,000 that neededSpace gives for contacts, so the row tests the
    // edge of the limit.
    QTest::newRow("device keeps 99,999,999 bytes")
        << 0x8u << 1e12 << 99999999.0 << ""
        << "Insufficient space on this device, please keep at least 100MB of free space and try again.";
    // The call history on a device without a password is what brings up the confirmation. This row
    // and the next differ in how it is refused, by its button or by closing the window.
    QTest::newRow("confirmation cancelled") << 0x20u << 1e12 << 2e10 << "rightButton"
                                            << "";
    QTest::newRow("confirmation closed") << 0x40u << 1e12 << 2e10 << "closed"
                                         << "";
}

void TestScanScreen::checksBeforeScanning()
{
    QFETCH(quint32, chosen);
    QFETCH(double, macFree);
    QFETCH(double, deviceFree);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    // Replaces the 1e12 set in init; the next init puts that value back.
    GlobalFunction::setFreeSpaceOverrideForTesting(macFree);
    const IOSDevicePtr device
        = connect(QStringLiteral("16.1"), {}, {{QStringLiteral("freeBytes"), deviceFree}});
    QVERIFY(device);
    ScanPageHost host;
    // The device is given to the page before setInitState, and all tests here keep this order.
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    chooseCategories(host.screen.selectedViewCtr(), chosen);
    // Makes sure that the choice reached the page, so that a refused scan is owed to the check
    // under test and not to a wrong selection.
    QCOMPARE(quint32(host.screen.selectedViewCtr()->backupCategory()), chosen);
    ScanAutopilot pilot(m_clock.get());
    if (!confirmation.isEmpty())
        pilot.confirmationAnswer = confirmation;
    clickButton(host.screen.rightBtn());
    if (!message.isEmpty())
        QTRY_COMPARE(pilot.messages, QStringList {message});
    else
        QTRY_COMPARE(pilot.confirmations, 1);
    QTRY_VERIFY(host.screen.rightBtn()->isEnabled());
    // No BackupData exists, so the scan was refused before any flow was made, and the host has
    // counted no start either.
    QVERIFY(!host.screen.backupData());
    QCOMPARE(host.started, 0);
    QVERIFY(!host.screen.progressView()->isVisible());
    QVERIFY(!passwordState().encrypted);
}

// `flow` is the class name of the BackupData that the page must pick from the iOS version, the
// password and the choice. The last two columns count windows: the confirmation before the scan
// and the one that sets the user's own password back.
void TestScanScreen::scanReachesResults_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<quint32>("chosen");
    QTest::addColumn<QString>("flow");
    QTest::addColumn<int>("confirmations");
    QTest::addColumn<int>("setBack");
    QTest::newRow("iOS 16.1, contacts") << "16.1" << false << 0x8u << "BackupNoCFS" << 0 << 0;
    QTest::newRow("iOS 16.1, photos only") << "16.1" << false << 0x2u << "BackupNoCFS" << 0 << 0;
    // Photos do not need the backup password, so it is neither taken off nor set back.
    QTest::newRow("iOS 16.1, photos only, own password never asked")
        << "16.1" << true << 0x2u << "BackupNoCFS" << 0 << 0;
    // 0x18 is 0x10 for messages plus 0x8 for contacts. Their backup needs the own password off,
    // hence one window to set it back.
    QTest::newRow("iOS 15, contacts and messages, own password")
        << "15.4" << true << 0x18u << "BackupNoCFS" << 0 << 1;
    // Everything includes the call history, so a device without a password asks for the
    // confirmation once.
    QTest::newRow("iOS 13, everything, no password")
        << "13.0" << false << 0x1u << "BackupCFSNoEncrypted" << 1 << 0;
    QTest::newRow("iOS 16.1, call history alone, no password")
        << "16.1" << false << 0x20u << "BackupCFSNoEncrypted" << 1 << 0;
    QTest::newRow("iOS 16.1, call history and contacts, own password")
        << "16.1" << true << 0x28u << "BackupCFSEncrypted" << 0 << 1;
    // The call-history kind of backup works with the user's password left on, so there is nothing
    // to set back. In the row above, contacts were chosen too (0x20 + 0x8 = 0x28), and that is
    // where its one set-back comes from.
    QTest::newRow("iOS 13, Safari history alone, own password")
        << "13.0" << true << 0x8000000u << "BackupCFSEncrypted" << 0 << 0;
    // Photos stay when the call history is chosen too.
    QTest::newRow("iOS 16.1, photos and call history, no password")
        << "16.1" << false << 0x22u << "BackupCFSNoEncrypted" << 1 << 0;
    // 0x2A is 0x20 + 0x8 + 0x2. The password comes off for the contacts and is set back once, and
    // no confirmation is needed since the device already has a password.
    QTest::newRow("iOS 15, photos, contacts and call history, own password")
        << "15.4" << true << 0x2Au << "BackupCFSEncrypted" << 0 << 1;
}

void TestScanScreen::scanReachesResults()
{
    QFETCH(QString, iOS);
    QFETCH(bool, encrypted);
    QFETCH(quint32, chosen);
    QFETCH(QString, flow);
    QFETCH(int, confirmations);
    QFETCH(int, setBack);
    const IOSDevicePtr device = connect(iOS, {}, ownPassword(encrypted));
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    chooseCategories(host.screen.selectedViewCtr(), chosen);
    ScanAutopilot pilot(m_clock.get());
    // Without a password on the device the pilot has none to type.
    pilot.userPassword = encrypted ? OwnPassword : QString();

    clickButton(host.screen.rightBtn());
    // The results may come to the front while later steps of the flow still run, so the end of the
    // flow is waited for separately below.
    QTRY_VERIFY_WITH_TIMEOUT(host.resultsInFront(), 60000);
    BackupData *data = host.screen.backupData();
    QVERIFY(data);
    QCOMPARE(QString::fromLatin1(data->metaObject()->className()), flow);
    // The choice 1 for everything is kept as -1, which has every bit set; other choices are kept
    // as they are.
    QCOMPARE(data->selectedCategory(), chosen == 1 ? -1 : qint32(chosen));
    // Two ends have to be seen: that of the device flow and that of the reading on the results
    // page. The checks of the models and of the device come after both.
    QTRY_VERIFY_WITH_TIMEOUT(data->flowEnded() && host.parseEnds > 0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(pilot.setBackWindows, setBack, 20000);
    QCOMPARE(pilot.confirmations, confirmations);
    QCOMPARE(host.started, 1);
    // The user's own password is asked once a scan: the decryption's answer also removes it.
    if (encrypted && flow == QLatin1String("BackupCFSEncrypted"))
        QCOMPARE(pilot.passwordSheets, 1);

    // The types chosen, and what the device holds of them.
    IOSDataManager *manager = host.results->dataManager();
    // The types are checked in both directions: a chosen one must be there, and one that was not
    // chosen must be absent. bool() reduces the masked flag to true or false for the comparison.
    const IOSDataType types = host.results->selectedDataType();
    const bool contacts = chosen == 1 || (chosen & 0x8);
    QCOMPARE(bool(types & IOSDataTypeContact), contacts);
    QCOMPARE(bool(types & IOSDataTypeCallHistory), chosen == 1 || (chosen & 0x20));
    QCOMPARE(bool(types & IOSDataTypePhoto), chosen == 1 || (chosen & 0x2));
    // The models fill through the event loop; a loaded machine may take a while.
    if (contacts)
        QTRY_COMPARE_WITH_TIMEOUT(manager->contactModel()->count(), qint64(2), 30000);
    // Messages, unlike contacts, have no fixed number to meet; some have to be found.
    if (chosen == 1 || (chosen & 0x10))
        QTRY_VERIFY_WITH_TIMEOUT(manager->smsModel()->count() > 0, 30000);
    if (chosen == 1 || (chosen & 0x2))
        QTRY_VERIFY_WITH_TIMEOUT(manager->photoModel()->count() > 0, 30000);

    // The device ends as it was: no temporary password, the user's own set again.
    const DevicePasswordState state = passwordState();
    QCOMPARE(state.encrypted, encrypted);
    if (encrypted)
        QCOMPARE(state.password, OwnPassword);
    QVERIFY(!TemporaryBackupPassword::isRemovalPending(Udid));
    // Other messages are allowed here; only a report of a failed scan is not.
    for (const QString &text : pilot.messages)
        QVERIFY2(!text.startsWith(QStringLiteral("Scan failed")), qPrintable(text));
    QVERIFY(host.screen.rightBtn()->isEnabled());
}

// Rows with an empty `how` run until the scripted error ends the scan. The others are held at
// `holdStep` and then stopped or unplugged, and they expect no message.
void TestScanScreen::failuresStopAndUnplugEndClean_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<quint32>("chosen");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("holdStep");
    QTest::addColumn<QString>("message");
    const QString failed = QStringLiteral("Scan failed, please reconnect your device and try again.");
    // A backup that ends with result 1 and error 5 gives the general message. The row with error
    // 33 has to name the full disk instead.
    const QJsonObject backupFails {{QStringLiteral("backupResult"), 1}, {QStringLiteral("backupError"), 5}};
    QTest::newRow("iOS 16.1, backup fails") << "16.1" << false << 0x8u << backupFails << "" << 0 << failed;
    QTest::newRow("iOS 15, backup fails, this computer's disk full")
        << "15.4" << false << 0x8u
        << QJsonObject {{QStringLiteral("backupResult"), 1}, {QStringLiteral("backupError"), 33}} << "" << 0
        << "Insufficient disk space! Please release space and try again.";
    // 0xA is contacts and photos: the photo export is the part that fails, not the backup.
    QTest::newRow("iOS 16.1, export fails")
        << "16.1" << false << 0xAu << QJsonObject {{QStringLiteral("exportError"), -4}} << "" << 0 << failed;
    QTest::newRow("iOS 13, remaining backup fails, no temporary password set")
        << "13.0" << false << 0x28u << backupFails << "" << 0 << failed;
    // The device has a password here, yet the failure comes before there is anything to decrypt,
    // so no password sheet is expected.
    QTest::newRow("iOS 16.1, call-history backup fails, no password asked")
        << "16.1" << true << 0x20u << backupFails << "" << 0 << failed;
    // As the row names tell, step 1 is the export, 2 the backup and 3 the call-history backup.
    QTest::newRow("iOS 15, stopped in the backup")
        << "15.4" << false << 0x8u << QJsonObject {} << "stop" << 2 << "";
    QTest::newRow("iOS 16.1, stopped in the call-history backup, temporary password removed")
        << "16.1" << false << 0x20u << QJsonObject {} << "stop" << 3 << "";
    QTest::newRow("iOS 13, unplugged in the export")
        << "13.0" << false << 0xAu << QJsonObject {} << "unplug" << 1 << "";
    // 0x18, contacts and messages, is a choice for which the own password is taken off. The device
    // leaves in that state, so the set-back can only happen after it returns.
    QTest::newRow("iOS 16.1, unplugged in the backup, own password offered again")
        << "16.1" << true << 0x18u << QJsonObject {} << "unplug" << 2 << "";
}

void TestScanScreen::failuresStopAndUnplugEndClean()
{
    QFETCH(QString, iOS);
    QFETCH(bool, encrypted);
    QFETCH(quint32, chosen);
    QFETCH(QJsonObject, script);
    QFETCH(QString, how);
    QFETCH(int, holdStep);
    QFETCH(QString, message);
    const IOSDevicePtr device = connect(iOS, script, ownPassword(encrypted));
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    chooseCategories(host.screen.selectedViewCtr(), chosen);
    ScanAutopilot pilot(m_clock.get());
    pilot.userPassword = encrypted ? OwnPassword : QString();
    // The pilot accepts the window that sets the password back, which the end state of the rows
    // with an own password depends on.
    pilot.setPasswordBack = true;
    if (!how.isEmpty()) {
        // Asked repeatedly from the click on, so backupData may still be null.
        pilot.holdAt = [&host, holdStep] {
            return host.screen.backupData() && host.screen.backupData()->backupStep() == quint64(holdStep);
        };
        pilot.atHold = [&host, how, device] {
            if (how == QLatin1String("stop")) {
                host.screen.stopBackup();
            } else {
                // Both calls are needed: the first takes the device from the backend, the second
                // tells the page, which no main window does here.
                TestDeviceBackend::disconnect(Udid);
                host.screen.deviceDisConnect();
            }
        };
    }
    // Held only when there is something to do at the hold; the scripted failures have to run
    // through without a stop.
    m_clock->hold = !how.isEmpty();
    clickButton(host.screen.rightBtn());
    // The checks before a scan come first, so the flow object is waited for and not expected right
    // after the click.
    QTRY_VERIFY(host.screen.backupData());
    BackupData *data = host.screen.backupData();
    QTRY_VERIFY_WITH_TIMEOUT(data->flowEnded(), 60000);
    // Hmm-free proof that the stop or the unplugging took place; without it a scan that ended by
    // itself would pass this row.
    if (!how.isEmpty())
        QVERIFY(pilot.reached);
    if (!message.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(pilot.messages.size(), 1, 20000);
        QVERIFY2(pilot.messages.first().startsWith(message), qPrintable(pilot.messages.first()));
        // A failed call-history backup is never offered for decryption.
        QCOMPARE(pilot.passwordSheets, encrypted && chosen != 0x20 ? 1 : 0);
        // The results page may be in front only if the flow had something to show.
        QTRY_VERIFY(!host.resultsInFront() || data->hasShowDataDisplay());
        // Nothing this scan wrote stays behind when nothing is shown.
        if (!data->hasShowDataDisplay()) {
            // Working folders are named by the UDID or by the serial number, so both are looked
            // for.
            QTRY_VERIFY(!QFileInfo::exists(workFolder(Udid)));
            QTRY_VERIFY(!QFileInfo::exists(workFolder(device->serialNumber())));
            // The call-history backup is "CFS_Data/<UDID>-<date>".
            const QStringList cfs
                = QDir(workFolder(QStringLiteral("CFS_Data")))
                      .entryList({Udid + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
            QVERIFY2(cfs.isEmpty(), qPrintable(cfs.join(u',')));
        }
    } else {
        // Gives a late message the time to appear, as its absence cannot be waited for.
        QTest::qWait(50);
        QVERIFY2(pilot.messages.isEmpty(), qPrintable(pilot.messages.join(u'|')));
    }
    QTRY_VERIFY(host.screen.rightBtn()->isEnabled());
    QTRY_VERIFY(!host.screen.progressView()->isVisible());
    // The device is left as it was found; one that left while its own
    // password was off is offered to set it again when it is back.
    if (how == QLatin1String("unplug")) {
        // No window asks for the password while the device is away, since it could not be set.
        QCOMPARE(pilot.setBackWindows, 0);
        // The simulated device comes back as it was left: without a password.
        const IOSDevicePtr again = connect(iOS, {}, {});
        QVERIFY(again);
        // setInitState is what makes the page look at the returned device and offer to set the
        // password back. The offer comes once if the device had its own password, and not at all
        // otherwise.
        host.screen.setDevice(again);
        host.screen.setInitState();
        QTRY_COMPARE_WITH_TIMEOUT(pilot.setBackWindows, encrypted ? 1 : 0, 20000);
    }
    const DevicePasswordState state = passwordState();
    // Setting the password back goes on after the flow has ended, so the device is read again at
    // each try.
    QTRY_COMPARE_WITH_TIMEOUT(passwordState().encrypted, encrypted, 20000);
    if (encrypted)
        QCOMPARE(passwordState().password, OwnPassword);
    Q_UNUSED(state);
    QVERIFY(!TemporaryBackupPassword::isRemovalPending(Udid));
}

void TestScanScreen::temporaryPasswordLeftIsOfferedNextTime()
{
    const IOSDevicePtr device = connect(QStringLiteral("16.1"), {}, {});
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    // Both choices need the call-history backup, for which a device without a password is given a
    // temporary one.
    chooseCategories(host.screen.selectedViewCtr(), 0x20 | 0x40);
    ScanAutopilot pilot(m_clock.get());
    // At BackupStepCFS the temporary password is already on the device, so unplugging now leaves
    // it there.
    pilot.holdAt = [&host] {
        return host.screen.backupData()
            && host.screen.backupData()->backupStep() == BackupData::BackupStepCFS;
    };
    pilot.atHold = [&host] {
        TestDeviceBackend::disconnect(Udid);
        host.screen.deviceDisConnect();
    };
    m_clock->hold = true;
    clickButton(host.screen.rightBtn());
    QTRY_VERIFY_WITH_TIMEOUT(pilot.reached, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(host.screen.backupData()->flowEnded(), 30000);
    // The user is told; the device keeps its marker and the password.
    QTRY_COMPARE(pilot.messages.size(), 1);
    QVERIFY(pilot.messages.first().contains(QStringLiteral("could not be removed")));
    // The marker outlives the connection; it is what lets the page offer the removal when the
    // device returns.
    QVERIFY(TemporaryBackupPassword::isRemovalPending(Udid));
    // The pilot noted the password as the window showed it, and it has 16 characters. It is given
    // to the returning device and typed again for the removal.
    QCOMPARE(pilot.temporaryPassword.size(), 16);

    // Connected again: the removal is offered, the user types the password
    // he was shown, and it leaves the device.
    // The simulated device comes back as it was left: with that password.
    const IOSDevicePtr again = connect(QStringLiteral("16.1"), {},
        {{QStringLiteral("backupEncrypted"), true},
            {QStringLiteral("backupPassword"), pilot.temporaryPassword}});
    QVERIFY(again);
    // Set before setInitState, because that call brings up the offer the pilot has to answer.
    pilot.messageAnswer = QStringLiteral("rightButton");
    host.screen.setDevice(again);
    host.screen.setInitState();
    // The list is not cleared in this test: index 0 is the failed removal, 1 the offer and 2 the
    // confirmation that it is done.
    QTRY_VERIFY_WITH_TIMEOUT(pilot.messages.size() >= 2, 20000);
    QVERIFY(pilot.messages.at(1).contains(QStringLiteral("type the password that was shown")));
    QTRY_VERIFY_WITH_TIMEOUT(!TemporaryBackupPassword::isRemovalPending(Udid), 20000);
    QVERIFY(!passwordState().encrypted);
    // Said, not closed silently.
    QTRY_COMPARE(pilot.messages.size(), 3);
    QCOMPARE(
        pilot.messages.at(2), QStringLiteral("The temporary backup password was removed from your device."));
    // Offered once a connection.
    host.screen.setInitState();
    // A short wait lets a second offer appear if there were one; the count has to stay at 3.
    QTest::qWait(30);
    QCOMPARE(pilot.messages.size(), 3);
}

// The rows go through the steps that can still run behind the results page, for a device without a
// password and for one with its own. The step that sets a password exists only in the first group,
// the one that asks for it only in the second.
void TestScanScreen::stopOnTheResultsEndsEveryStep_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("holdStep");
    QTest::newRow("no password, remaining backup") << false << int(BackupData::BackupStepOthers);
    QTest::newRow("no password, temporary password being set")
        << false << int(BackupData::BackupStepAddPassword);
    QTest::newRow("no password, call-history backup") << false << int(BackupData::BackupStepCFS);
    QTest::newRow("own password, call-history backup") << true << int(BackupData::BackupStepCFS);
    QTest::newRow("own password, its removal") << true << int(BackupData::BackupStepAskPassword);
    QTest::newRow("own password, remaining backup") << true << int(BackupData::BackupStepOthers);
}

// Stop on the results screen while the flow is in any step: the flow ends
// soon after the step's own answer, the screen is no longer busy and the
// device ends as it was found.
void TestScanScreen::stopOnTheResultsEndsEveryStep()
{
    QFETCH(bool, encrypted);
    QFETCH(int, holdStep);
    const IOSDevicePtr device = connect(QStringLiteral("16.1"), {}, ownPassword(encrypted));
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    // Each part has its use: photos bring the results up early, contacts need the remaining backup
    // and the call history needs its own.
    chooseCategories(host.screen.selectedViewCtr(), 0x2 | 0x8 | 0x20);
    ScanAutopilot pilot(m_clock.get());
    pilot.userPassword = encrypted ? OwnPassword : QString();
    // The results page has to exist as well, because the stop is made there and not on the scan
    // page.
    pilot.holdAt = [&host, holdStep] {
        return host.results && host.screen.backupData()
            && host.screen.backupData()->backupStep() == quint64(holdStep);
    };
    pilot.atHold = [&host] { host.results->stopParse(); };
    m_clock->hold = true;
    clickButton(host.screen.rightBtn());
    QTRY_VERIFY_WITH_TIMEOUT(pilot.reached, 30000);
    QElapsedTimer sinceStop;
    sinceStop.start();
    QTRY_VERIFY_WITH_TIMEOUT(host.screen.backupData()->flowEnded(), 10000);
    // The wait above allows 10 seconds so that a slow end is still measured and printed; the
    // actual limit is 3000 ms after the hold was seen.
    QVERIFY2(sinceStop.elapsed() < 2000 + 1000, qPrintable(QString::number(sinceStop.elapsed())));
    QTRY_VERIFY(!host.results->isParsing());
    // Put back as found: the temporary password off, the user's own set again.
    QTRY_COMPARE_WITH_TIMEOUT(passwordState().encrypted, encrypted, 20000);
    // Covers both kinds of marker: a temporary password still on and the user's own still off.
    QTRY_VERIFY_WITH_TIMEOUT(!BackupPasswordMarker::anyPending(Udid), 20000);
    for (const QString &text : pilot.messages)
        QVERIFY2(!text.startsWith(QStringLiteral("Scan failed")), qPrintable(text));
}

void TestScanScreen::rescansKeepOnlyTheLastRecords()
{
    const IOSDevicePtr device = connect(QStringLiteral("16.1"), {}, {});
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    chooseCategories(host.screen.selectedViewCtr(), 0x8);
    ScanAutopilot pilot(m_clock.get());
    // parseEnds counts over all scans of this host, so the third scan is done when it has reached
    // 3. A comparison with 1 would be met by the first scan's end.
    for (int scan = 1; scan <= 3; ++scan) {
        clickButton(host.screen.rightBtn());
        QTRY_VERIFY_WITH_TIMEOUT(host.resultsInFront(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(host.screen.backupData()->flowEnded() && host.parseEnds >= scan, 60000);
        // Still two contacts after the third scan: records of earlier scans must not be added to
        // the new ones.
        QTRY_COMPARE_WITH_TIMEOUT(host.results->dataManager()->contactModel()->count(), qint64(2), 30000);
        // Earlier scans and their records are gone.
        QTRY_COMPARE(host.screen.findChildren<BackupData *>().size(), 1);
        // The flow objects are children of the screen. One was left, that of the scan just shown,
        // and going back is needed before Scan can be pressed again.
        host.backToPreviousPage();
        QTRY_VERIFY(host.screen.rightBtn()->isEnabled());
    }
}

void TestScanScreen::fullDeviceAndDiskAreNamedOnce_data()
{
    QTest::addColumn<quint32>("chosen");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("shot");
    // Error 23 stands for a full device and 33 for a full disk on this computer, as the row names
    // say.
    const auto fails = [](int error) {
        return QJsonObject {{QStringLiteral("backupResult"), 1}, {QStringLiteral("backupError"), error}};
    };
    const QJsonObject refused {{QStringLiteral("passcodeAnswer"), QStringLiteral("refuse")}};
    // Contacts alone: the backup fails before anything shows; with photos the results screen is in front.
    QTest::newRow("device full, nothing shown") << quint32(0x8) << fails(23) << QStringLiteral("100 ?MB")
                                                << QStringLiteral("device-scan-device-full.png");
    QTest::newRow("disk full, nothing shown")
        << quint32(0x8) << fails(33) << QStringLiteral("disk") << QStringLiteral("device-scan-disk-full.png");
    // 0x2 adds photos, which are shown before the backup fails, so the message has to appear over
    // the results.
    QTest::newRow("device full, results shown")
        << quint32(0x2 | 0x8 | 0x20) << fails(23) << QStringLiteral("100 ?MB")
        << QStringLiteral("device-scan-device-full-results.png");
    QTest::newRow("disk full, results shown")
        << quint32(0x2 | 0x8 | 0x20) << fails(33) << QStringLiteral("disk")
        << QStringLiteral("device-scan-disk-full-results.png");
    QTest::newRow("passcode refused on the device")
        << quint32(0x8) << refused << QStringLiteral("passcode was not entered")
        << QStringLiteral("device-scan-passcode-refused.png");
}

void TestScanScreen::fullDeviceAndDiskAreNamedOnce()
{
    QFETCH(quint32, chosen);
    QFETCH(QJsonObject, script);
    QFETCH(QString, says);
    QFETCH(QString, shot);
    const IOSDevicePtr device = connect(QStringLiteral("16.1"), script, {});
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    chooseCategories(host.screen.selectedViewCtr(), chosen);
    ScanAutopilot pilot(m_clock.get());
    // Saves the message before the pilot closes it; other windows are passed over by their object
    // name.
    pilot.beforeAnswer = [shot](QWidget *window) {
        if (window->objectName() == QLatin1String("MessageWindowController"))
            saveShot(window, shot);
    };
    clickButton(host.screen.rightBtn());
    QTRY_VERIFY(host.screen.backupData());
    QTRY_VERIFY_WITH_TIMEOUT(host.screen.backupData()->flowEnded(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!pilot.messages.isEmpty(), 20000);
    // Leaves time for a second message, so that the count of one below means something.
    QTest::qWait(100);
    // One message, and it names what is full and what to do.
    QCOMPARE(pilot.messages.size(), 1);
    // `says` is a regular expression, so "100 ?MB" accepts the text with or without the space, in
    // upper or lower case.
    QVERIFY2(
        pilot.messages.first().contains(QRegularExpression(says, QRegularExpression::CaseInsensitiveOption)),
        qPrintable(pilot.messages.first()));
    QVERIFY(pilot.messages.first().contains(QStringLiteral("try again"), Qt::CaseInsensitive)
        || pilot.messages.first().contains(QStringLiteral("scan again"), Qt::CaseInsensitive));
}

// Accepting leads to the results, refusing to one message, and unplugging ends the scan without a
// message.
void TestScanScreen::passcodePromptDuringBackup_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("entered on the device") << QStringLiteral("accept") << QString();
    QTest::newRow("refused on the device") << QStringLiteral(
        "refuse") << QStringLiteral("The scan stopped because the device's passcode was not entered");
    QTest::newRow("unplugged while the device asks") << QStringLiteral("unplug") << QString();
}

// From iOS 16.1 the device asks its owner for the passcode as a backup
// begins: the page tells him in a window until the device shows its own
// prompt, and his answer there decides the scan.
void TestScanScreen::passcodePromptDuringBackup()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    const bool unplug = answer == QLatin1String("unplug");
    // A device of the real backend takes a moment for each step, as a phone
    // does, so that the window can be seen (and the device unplugged) meanwhile.
    const QJsonObject script {{QStringLiteral("passcodeAnswer"), unplug ? QStringLiteral("accept") : answer},
        {QStringLiteral("stepDelayMs"), TestDeviceBackend::isReal() ? 150 : 1}};
    const IOSDevicePtr device = connect(QStringLiteral("16.1"), script, {});
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    chooseCategories(host.screen.selectedViewCtr(), 0x8);
    ScanAutopilot pilot(m_clock.get());
    QString said;
    // Looks the window up at each call and gives null when none is visible, so no pointer is kept
    // to a window that may close meanwhile.
    auto promptWindow = [] {
        const QList<QWidget *> windows
            = visibleWindows<QWidget>(QStringLiteral("ScreenLockWindowController"));
        return windows.isEmpty() ? nullptr : windows.first();
    };
    // Held while the device is about to ask: on the simulated backend the
    // device's second step (the first is getting ready), on the real one
    // while the window shows.
    pilot.holdAt = [&] {
        return TestDeviceBackend::isReal() ? promptWindow() != nullptr : m_clock->blocked.load() >= 2;
    };
    pilot.atHold = [&] {
        if (!QTest::qWaitFor([&] { return promptWindow() != nullptr; }, 5000))
            return; // never shown: `said` stays empty and the test says so
        if (QWidget *window = promptWindow()) {
            // The text is kept while the window is up and compared after the flow has ended, since
            // a failed check inside the lambda would not end the test.
            if (auto *title = window->findChild<QLabel *>(QStringLiteral("titleLabel")))
                said = title->text();
        }
        // For the other two answers the lambda just returns, and the scripted device then accepts
        // or refuses by itself.
        if (!unplug)
            return;
        TestDeviceBackend::disconnect(Udid);
        host.screen.deviceDisConnect();
    };
    m_clock->hold = true;
    clickButton(host.screen.rightBtn());
    QTRY_VERIFY(host.screen.backupData());
    QTRY_VERIFY_WITH_TIMEOUT(host.screen.backupData()->flowEnded(), 60000);
    // Checked before the text, so that a hold that never came is told apart from a window with
    // other words.
    QVERIFY(pilot.reached);
    QCOMPARE(said, QStringLiteral("Please enter the passcode to unlock your device to continue."));
    // The window goes once the device asks, answers or leaves.
    QTRY_VERIFY(!promptWindow());
    if (!message.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(pilot.messages.size(), 1, 20000);
        QVERIFY2(pilot.messages.first().startsWith(message), qPrintable(pilot.messages.first()));
    } else {
        // A message that comes late would otherwise be missed, since nothing else marks the point
        // where none will follow.
        QTest::qWait(50);
        QVERIFY2(pilot.messages.isEmpty(), qPrintable(pilot.messages.join(u'|')));
    }
    if (answer == QLatin1String("accept")) {
        QTRY_VERIFY_WITH_TIMEOUT(host.resultsInFront(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(host.results->dataManager()->contactModel()->count(), qint64(2), 30000);
    } else {
        // Nothing is left that reads as a backup of the device.
        QTRY_VERIFY(!QFileInfo::exists(workFolder(Udid) + QStringLiteral("/Manifest.db")));
    }
    QTRY_VERIFY(host.screen.rightBtn()->isEnabled());
    QVERIFY(!passwordState().encrypted);
}

void TestScanScreen::screenshots()
{
    if (qEnvironmentVariableIsEmpty("KOVAMIR_SCREENSHOTS"))
        QSKIP("KOVAMIR_SCREENSHOTS is not set");
    // The scripted failure is wanted: one run then gives the choice, the confirmation, the
    // progress and the failure message.
    const IOSDevicePtr device = connect(QStringLiteral("16.1"), {{QStringLiteral("backupResult"), 1}}, {});
    QVERIFY(device);
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    // Lets the window be laid out and painted before it is saved.
    QTest::qWait(50);
    saveShot(&host.window, QStringLiteral("device-scan-choice.png"));
    // The call history (0x20) is part of the choice because it brings up the confirmation that is
    // to be saved.
    chooseCategories(host.screen.selectedViewCtr(), 0x8 | 0x10 | 0x20);
    ScanAutopilot pilot(m_clock.get());
    pilot.beforeAnswer = [](QWidget *window) {
        if (window->objectName() == QLatin1String("EncryptBackupWindowController"))
            saveShot(window, QStringLiteral("device-scan-confirmation.png"));
        else if (window->objectName() == QLatin1String("MessageWindowController"))
            saveShot(window, QStringLiteral("device-scan-failure.png"));
    };
    pilot.holdAt = [&host] {
        return host.screen.backupData()
            && host.screen.backupData()->backupStep() == BackupData::BackupStepOthers;
    };
    pilot.atHold = [&host] {
        // A fixed 0.37 makes the bar look the same in every run, and reportNow has the value shown
        // before the picture is taken.
        host.screen.progressManager()->update(0.37);
        host.screen.progressManager()->reportNow();
        saveShot(&host.window, QStringLiteral("device-scan-progress.png"));
    };
    m_clock->hold = true;
    clickButton(host.screen.rightBtn());
    QTRY_VERIFY_WITH_TIMEOUT(pilot.reached, 30000);
    // The failure picture is taken just before the pilot answers the message, so the test waits
    // for that message before it ends.
    QTRY_COMPARE_WITH_TIMEOUT(pilot.messages.size(), 1, 30000);
}

// The home folder is changed before the application object is made, so that settings and working
// files go to the temporary folder, which is deleted after everything that uses it.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    TestScanScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicescanscreen.moc"
