// The backup-password safety net: a device whose backup password a scan or
// backup changed is marked on disk before the device is asked, and the fix is
// offered on the next sight of the device on every road, across a kill of the
// application, until the device says its password is as the user had it.

#include "PrivateHome.h"
#include "ScanScreenHarness.h"

#include "Device/DeviceAnalyViewCtr.h"
#include "SocialApp/SocialAppViewController.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/GlobalFunction.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/UserDefaults.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString Udid = QStringLiteral("00008101-000A1B2C3D4E5F60");
const QString OwnPassword = QStringLiteral("harbour 42");
// Its presence in the environment turns main() into runChild(). The value is four fields joined by
// newlines, in the order runChild() reads them: device folder, step number, "1" or "0" for an own
// password, settings file.
const char *const ChildVariable = "KOVAMIR_SAFETYNET_CHILD";

using Marker = BackupPasswordMarker;

// Asks the device side rather than the marks, so a test can compare what the application noted
// with what the device really has.
DevicePasswordState passwordState()
{
    return devicePasswordState(Udid);
}

// Walks both kinds and every device listed under them, not just Udid, so a mark left by another
// test cannot open a window in the next one.
void clearMarks()
{
    for (Marker::Kind kind : {Marker::TemporaryOn, Marker::UserPasswordOff}) {
        for (const QString &udid : Marker::pendingUDIDs(kind))
            Marker::setPending(kind, udid, false);
    }
}

// Without a password the object is empty instead of carrying "backupEncrypted" as false;
// OwnPassword is given only together with true.
QJsonObject deviceExtra(bool encrypted)
{
    if (!encrypted)
        return {};
    return {{QStringLiteral("backupEncrypted"), true}, {QStringLiteral("backupPassword"), OwnPassword}};
}

QJsonObject deviceScript()
{
    return {
        {QStringLiteral("passcodePrompt"), QStringLiteral("byVersion")}, {QStringLiteral("stepDelayMs"), 1}};
}

// The application as a user runs it, killed in the middle: scans the call
// history of the device in folder, says "READY <temporary password>" once
// the device is held in step holdStep, and stays there until killed.
int runChild(const QStringList &args)
{
    const QString folder = args.value(0);
    const quint64 holdStep = args.value(1).toULongLong();
    const bool encrypted = args.value(2) == QLatin1String("1");
    // The marks must land in a file the parent names: main() gives each process its own temporary
    // home, and the parent has to read the marks after this process is dead.
    UserDefaults::setStoreFileForTesting(args.value(3));
    Helper::setNetworkOverrideForTesting(1);
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    Clock::setCurrent(Clock::DeviceScreens, std::make_shared<QuickScreenClock>());
    auto clock = std::make_shared<StepClock>();
    Clock::setCurrent(Clock::DeviceLayer, clock);
    const IOSDevicePtr device = TestDeviceBackend::connect(folder);
    // Exits without printing READY; the parent then sees the process end and fails at its READY
    // check instead of waiting out its deadline.
    if (!device)
        return 2;
    ScanPageHost host;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    // Contacts and the call history: every step of the password road.
    chooseCategories(host.screen.selectedViewCtr(), 0x8 | 0x20 | 0x40);
    ScanAutopilot pilot(clock.get());
    pilot.userPassword = encrypted ? OwnPassword : QString();
    // The null check is needed because the screen may be asked before it has any backup data. The
    // step must match exactly, so the hold lands in the one step the row is about.
    pilot.holdAt = [&host, holdStep] {
        return host.screen.backupData() && host.screen.backupData()->backupStep() == holdStep;
    };
    // The flush is essential: stdout is a pipe here and therefore buffered, and the endless loop
    // below never lets the process exit and write it out. Without it the parent would wait its
    // full 60 seconds for the line.
    pilot.atHold = [&pilot] {
        std::printf("READY %s\n", qPrintable(pilot.temporaryPassword));
        std::fflush(stdout);
        // Held here, the device in the middle of its step, until the kill.
        for (;;)
            QThread::msleep(20);
    };
    // Set before the click, so the scan starts with the clock already holding.
    clock->hold = true;
    clickButton(host.screen.rightBtn());
    // host and pilot are locals captured by reference in the lambdas above; they stay valid
    // because this frame lives as long as the event loop runs.
    return QCoreApplication::exec();
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row starts with no marks, a
// fresh device clock and a reset device manager. The device folder is shared by all rows; what
// differs is passed through connect().
class TestPasswordSafetyNet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void marksSettleOnlyByTheDevice_data();
    void marksSettleOnlyByTheDevice();
    void killMidScanIsFixedOnNextStart_data();
    void killMidScanIsFixedOnNextStart();
    void everyRoadOffersTheSetBack_data();
    void everyRoadOffersTheSetBack();
    void notNowAsksAgainAndLeaveItOffStops_data();
    void notNowAsksAgainAndLeaveItOffStops();

private:
    // Hides QObject::connect inside this class; a signal connection made here would have to be
    // written with its QObject:: prefix.
    IOSDevicePtr connect(const QString &iOS, bool encrypted)
    {
        return connectScanDevice(m_folder, Udid, iOS, deviceScript(), deviceExtra(encrypted));
    }
    // Owns the directory that m_folder lies in, so the device's files last as long as the test
    // object.
    QTemporaryDir m_dir;
    QString m_folder;
    // Replaced for each row. Pilots get only the raw pointer, which stays valid because this
    // member outlives the locals of a test function.
    std::shared_ptr<StepClock> m_clock;
};

void TestPasswordSafetyNet::initTestCase()
{
    Helper::setNetworkOverrideForTesting(1);
    Clock::setCurrent(Clock::DeviceScreens, std::make_shared<QuickScreenClock>());
    m_folder = m_dir.filePath(QStringLiteral("device"));
}

void TestPasswordSafetyNet::init()
{
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    IOSDeviceManager::shareManager()->resetForTesting();
    m_clock = std::make_shared<StepClock>();
    Clock::setCurrent(Clock::DeviceLayer, m_clock);
    clearMarks();
}

// The order matters. The clock is released first so that work held in a step can go on; only then
// can the two waits end. The clock and the current device are taken away after that, and the marks
// are cleared last, when no backup work remains that could set them again.
void TestPasswordSafetyNet::cleanup()
{
    m_clock->hold = false;
    m_clock->release();
    IOSBackupManager::shareManager()->waitForDone(30000);
    IOSDeviceFileManager::shareManager()->waitForDone(30000);
    Clock::setCurrent(Clock::DeviceLayer, nullptr);
    CurrentDevice::shared()->setDevice(nullptr);
    // A failure here returns from cleanup() at once and skips the lines below; init() repeats the
    // manager reset and the clearing of marks before the next row.
    QVERIFY(TestDeviceBackend::disconnectAll());
    IOSDeviceManager::shareManager()->resetForTesting();
    GlobalFunction::removeDeviceBackup();
    clearMarks();
}

void TestPasswordSafetyNet::marksSettleOnlyByTheDevice_data()
{
    QTest::addColumn<bool>("temporaryOn");
    QTest::addColumn<bool>("userOff");
    // Three answers, hence not a bool: 1 for a device with a backup password, 0 for one without,
    // -1 for no answer.
    QTest::addColumn<int>("encrypted");
    QTest::addColumn<bool>("temporaryAfter");
    QTest::addColumn<bool>("userOffAfter");
    QTest::newRow("no password: the temporary one is gone") << true << false << 0 << false << false;
    QTest::newRow("no password: the user's is still off") << true << true << 0 << false << true;
    // With the temporary mark set, the password on the device could be either one, so neither mark
    // may go. In the next row that doubt is absent, and the same answer 1 clears the user's mark.
    QTest::newRow("a password with the temporary mark: may be it") << true << true << 1 << true << true;
    QTest::newRow("a password and no temporary mark: the user's is back")
        << false << true << 1 << false << false;
    QTest::newRow("no answer settles nothing") << true << true << -1 << true << true;
}

// Feeds the answer straight to settle(), with no device connected, so only the rule itself is
// tested. Both marks are written explicitly, false included, and each is compared with its own
// expected column.
void TestPasswordSafetyNet::marksSettleOnlyByTheDevice()
{
    QFETCH(bool, temporaryOn);
    QFETCH(bool, userOff);
    QFETCH(int, encrypted);
    Marker::setPending(Marker::TemporaryOn, Udid, temporaryOn);
    Marker::setPending(Marker::UserPasswordOff, Udid, userOff);
    Marker::settle(Udid, encrypted);
    QTEST(Marker::isPending(Marker::TemporaryOn, Udid), "temporaryAfter");
    QTEST(Marker::isPending(Marker::UserPasswordOff, Udid), "userOffAfter");
}

void TestPasswordSafetyNet::killMidScanIsFixedOnNextStart_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("holdStep");
    // What the device itself must report after the kill, which can differ from the mark: in the
    // second row the temporary mark is already on disk although the device has not taken the
    // password yet.
    QTest::addColumn<bool>("temporaryOnDevice");
    QTest::newRow("no own password, killed with the temporary one on")
        << false << int(BackupData::BackupStepCFS) << true;
    QTest::newRow("no own password, killed while the device is asked to take the temporary one")
        << false << int(BackupData::BackupStepAddPassword) << false;
    QTest::newRow("own password, killed while it is off")
        << true << int(BackupData::BackupStepOthers) << false;
}

void TestPasswordSafetyNet::killMidScanIsFixedOnNextStart()
{
    QFETCH(bool, encrypted);
    QFETCH(int, holdStep);
    QFETCH(bool, temporaryOnDevice);
    // Holds the settings file outside the child's own home, so it survives the kill and can be
    // opened below.
    QTemporaryDir run;
    const QString defaults = run.filePath(QStringLiteral("defaults.ini"));
    // The device as the user brings it; the application is a child process.
    if (TestDeviceBackend::isReal() && holdStep == int(BackupData::BackupStepAddPassword))
        QSKIP("a device of the real backend is not held by this process: it takes the password before the "
              "kill");
    // Sets the device up in m_folder, then lets go of it, so the child can connect to the same
    // folder and leave its changes there.
    connect(QStringLiteral("16.1"), encrypted);
    QVERIFY(TestDeviceBackend::disconnectAll());
    IOSDeviceManager::shareManager()->resetForTesting();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The field order has to stay in step with the indexes 0 to 3 in runChild(). As the fields are
    // split at newlines, neither path may contain one.
    environment.insert(QString::fromLatin1(ChildVariable),
        QStringList {m_folder, QString::number(holdStep),
            encrypted ? QStringLiteral("1") : QStringLiteral("0"), defaults}
            .join(QLatin1Char('\n')));
    child.setProcessEnvironment(environment);
    // Only stderr is passed through to the test's own output; stdout stays readable here for the
    // READY line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same test program without arguments; the environment variable alone makes it act
    // as the application.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QDeadlineTimer deadline(60000);
    // Ends on a whole line, on the child's exit or after 60 seconds. The output is collected
    // because the line may arrive in pieces, and each wait is capped at one second so the other
    // two conditions are looked at again.
    while (!said.contains('\n') && child.state() == QProcess::Running && !deadline.hasExpired()) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    if (!said.startsWith("READY"))
        child.kill();
    QVERIFY2(said.startsWith("READY"), said.constData());
    // Drops the six characters of "READY " and the line end. If no password was known at the hold,
    // "READY" and a space are all that was said and this becomes empty.
    const QString temporary = QString::fromLatin1(said.mid(6).trimmed());
    child.kill(); // SIGKILL: nothing of the application runs any more
    // The process must be gone before its settings file and device folder are opened here.
    QVERIFY(child.waitForFinished(10000));

    // The next start: the marks were on disk before the device changed.
    UserDefaults::setStoreFileForTesting(defaults);
    // Read before the device is connected, so these are the marks the killed process left and not
    // ones already settled. Exactly one kind is expected: the user's for a device with an own
    // password, the temporary one otherwise.
    QCOMPARE(Marker::isPending(Marker::UserPasswordOff, Udid), encrypted);
    QCOMPARE(Marker::isPending(Marker::TemporaryOn, Udid), !encrypted);
    // Opens the folder as the child left it; going through the class's own connect() would hand
    // over the password setup again.
    const IOSDevicePtr device = TestDeviceBackend::connect(m_folder);
    QVERIFY(device);
    // The device kept what it was left with.
    QCOMPARE(passwordState().encrypted, temporaryOnDevice);
    if (temporaryOnDevice)
        QCOMPARE(passwordState().password, temporary);

    ScanPageHost host;
    ScanAutopilot pilot(m_clock.get());
    // The password was made in the child, so this pilot can know it only from the READY line.
    pilot.temporaryPassword = temporary;
    pilot.removesTemporary = true;
    pilot.userPassword = OwnPassword;
    host.screen.setDevice(device);
    host.screen.setInitState();
    host.window.show();
    // Waits for both kinds to clear, which is the sign that the whole repair is over; the counts
    // below are final only then.
    QTRY_VERIFY_WITH_TIMEOUT(!Marker::anyPending(Udid), 30000);
    // Removal first (typed from the confirmation), then the user's own back.
    QCOMPARE(pilot.passwordSheets, temporaryOnDevice ? 1 : 0);
    // Traced for the rows: killed with the temporary one on gives 1 sheet and 0 windows; killed
    // while asking gives 0 and 0, as the device had taken nothing; killed with the own password
    // off gives 0 and 1.
    QCOMPARE(pilot.setBackWindows, encrypted ? 1 : 0);
    QCOMPARE(passwordState().encrypted, encrypted);
    if (encrypted)
        QCOMPARE(passwordState().password, OwnPassword);
    // The directory run is deleted when this function returns, so the store must not go on
    // pointing into it.
    UserDefaults::setStoreFileForTesting(QString());
}

void TestPasswordSafetyNet::everyRoadOffersTheSetBack_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("iOS");
    QTest::newRow("scan page from iOS 13") << QStringLiteral("scan") << QStringLiteral("16.1");
    QTest::newRow("scan page below iOS 13") << QStringLiteral("scan12") << QStringLiteral("12.4");
    QTest::newRow("chat-app module") << QStringLiteral("chat") << QStringLiteral("16.1");
}

// Sets only the mark and connects an unencrypted device, which stands for the earlier run without
// a scan. The row then picks the page class, and all roads must meet the same checks at the end.
void TestPasswordSafetyNet::everyRoadOffersTheSetBack()
{
    QFETCH(QString, road);
    QFETCH(QString, iOS);
    // An earlier run took the user's password off and ended before setting it back.
    Marker::setPending(Marker::UserPasswordOff, Udid, true);
    const IOSDevicePtr device = connect(iOS, false);
    QVERIFY(device);
    ScanAutopilot pilot(m_clock.get());
    pilot.userPassword = OwnPassword;
    // Declared after pilot, so it is destroyed first, while the pilot still exists.
    QWidget window;
    window.resize(1000, 560);
    window.show();
    if (road == QLatin1String("scan")) {
        auto *page = new DeviceAnalyViewCtrEx(&window);
        page->setDevice(device);
        page->setInitState();
    } else if (road == QLatin1String("scan12")) {
        auto *page = new DeviceAnalyViewCtr(&window);
        page->setDevice(device);
        // This class keeps its widget apart from itself, so view() has to be put into the window
        // separately; the Ex page above needs no such step.
        page->view()->setParent(&window);
        page->setInitState();
    } else {
        auto *module = new SocialAppViewController(&window);
        module->setModuleType(5);
        module->view()->setParent(&window);
        // As the main window does: the device becomes current, then the module is told.
        CurrentDevice::shared()->setDevice(device);
        module->connectDevice(device);
    }
    // Waits for exactly one window: a second one would push the count past 1. The mark is awaited
    // separately, because it may go only after the device has been given the password.
    QTRY_VERIFY_WITH_TIMEOUT(pilot.setBackWindows == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Marker::isPending(Marker::UserPasswordOff, Udid), 20000);
    QCOMPARE(passwordState().password, OwnPassword);
    // Said, not closed silently.
    QTRY_VERIFY(pilot.messages.contains(QStringLiteral("The backup password is set on your device again.")));
}

void TestPasswordSafetyNet::notNowAsksAgainAndLeaveItOffStops_data()
{
    QTest::addColumn<QString>("button");
    // Whether UserPasswordOff survives the answer. Closing the window counts as "Not Now"; only
    // the explicit refusal drops the mark.
    QTest::addColumn<bool>("markKept");
    QTest::newRow("Not Now") << QStringLiteral("laterButton") << true;
    QTest::newRow("closed") << QStringLiteral("closeButton") << true;
    QTest::newRow("Leave It Off") << QStringLiteral("leaveOffButton") << false;
}

// Shows the device twice to one screen and counts windows. With the mark kept, the count is put
// back to 0 between the sights and must reach 1 again. With the mark dropped it stays at 1, so a
// wrongly opened second window would make it 2.
void TestPasswordSafetyNet::notNowAsksAgainAndLeaveItOffStops()
{
    QFETCH(QString, button);
    QFETCH(bool, markKept);
    Marker::setPending(Marker::UserPasswordOff, Udid, true);
    ScanPageHost host;
    ScanAutopilot pilot(m_clock.get());
    pilot.setBackButton = button;
    host.window.show();
    for (int sight = 1; sight <= 2; ++sight) {
        const IOSDevicePtr device = connect(QStringLiteral("16.1"), false);
        QVERIFY(device);
        host.screen.setDevice(device);
        host.screen.setInitState();
        QTRY_COMPARE_WITH_TIMEOUT(pilot.setBackWindows, 1, 20000);
        // The answer is complete only when the screen no longer has the window, so the mark is not
        // looked at earlier.
        QTRY_VERIFY(!host.screen.setBackupPasswordWinCtr());
        QCOMPARE(Marker::isPending(Marker::UserPasswordOff, Udid), markKept);
        // Not asked again while the device stays; asked again on its next connection.
        host.screen.setInitState();
        // Gives the event loop time to open an unwanted window; without it the count below would
        // be compared before one could appear.
        QTest::qWait(30);
        QCOMPARE(pilot.setBackWindows, 1);
        if (sight == 1) {
            // Both sides are told: the backend loses the device and the screen hears of it, which
            // makes the next round a new connection.
            TestDeviceBackend::disconnect(Udid);
            host.screen.deviceDisConnect();
            // For "Leave It Off" the old count stays, so the wait at the next sight passes at once
            // and the later comparison, after the pause, does the real check.
            pilot.setBackWindows = markKept ? 0 : 1;
        }
    }
    // None of the three answers may put a password on the device.
    QVERIFY(!passwordState().encrypted);
}

int main(int argc, char **argv)
{
    // Declared before the application object, so the private home is in place before Qt starts and
    // is removed only after it has ended. The child passes through here too and gets a home of its
    // own.
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    // Checked before the test object exists, so a child runs the scan alone and no tests.
    const QByteArray child = qgetenv(ChildVariable);
    if (!child.isEmpty())
        return runChild(QString::fromLocal8Bit(child).split(QLatin1Char('\n')));
    TestPasswordSafetyNet test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_passwordsafetynet.moc"
