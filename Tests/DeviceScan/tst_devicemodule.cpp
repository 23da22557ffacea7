// The recover-from-device module end to end, as a user meets it: the home
// tile, the trust screen, the choice, Scan, the results with their counts,
// an export read back, and an unplug in the middle of a scan, on a simulated
// device below iOS 13 and on one from iOS 13. With KOVAMIR_SCREENSHOTS set to
// a folder, the module's pages are saved there.

#include "PrivateHome.h"
#include "ScanScreenHarness.h"

#include "App/MainViewCtr.h"
#include "App/MainWindowCtr.h"
#include "App/ModuleItem.h"
#include "Device/DeviceAnalyViewCtr.h"
#include "Device/DeviceAnalyViewCtrEx.h"
#include "Device/RecoverFromDeviceManager.h"
#include "Results/LeftDataViewController.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "DataManager/IOSBaseModel.h"
#include "DataManager/IOSDataManager.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../RecoverToMac/RecoverFixture.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Every test connects its device under this one UDID, so whatever the program keeps per device,
// such as the working folder that wholeRoad checks by this name, would pass from one test to the
// next if cleanup did not clear it.
const QString Udid = QStringLiteral("00008030-00164D2A0C41802E");

// Finds the tile by its module type and not by its place, so a new order of tiles on the home page
// does not disturb the tests. With no match the point is null, which QTest::mouseClick takes as
// the middle of the whole view; the wait for module() that follows a click is then what reports
// the problem.
QPoint tileCentre(MainWindowCtr *ctr, qint32 type)
{
    for (const auto &item : ctr->mainViewCtr()->moduleItems()) {
        if (item->moduleType() == type)
            return item->displayRect().center().toPoint();
    }
    return {};
}

// Walks the folder and its subfolders. The order of the paths is not defined, so callers must not
// rely on it. The suffix is compared with its case, and a null suffix matches every file, which
// wholeRoad uses to list what was exported when it finds no card.
QStringList filesBelow(const QString &folder, const QString &suffix)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(suffix))
            out << path;
    }
    return out;
}

// Does nothing unless the variable is set and a widget is given, so ordinary runs write no
// pictures. The folder must already exist, since it is not made here. A failed QVERIFY marks the
// test as failed but returns only from this helper, and the calling test goes on.
void saveShot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    if (!dir.isEmpty() && widget)
        QVERIFY(widget->grab().save(dir + QLatin1Char('/') + name));
}

} // namespace

// Each test drives the real main window: init makes a new MainWindowCtr and a new StepClock, the
// test connects a device and clicks, and cleanup lets the workers finish before it deletes the
// window. The device, backup and file managers are shared by the whole process, so cleanup has to
// leave them idle for the next test.
class TestDeviceModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not just each function: the two rows of
    // wholeRoad get a window and a clock each, while initTestCase and cleanupTestCase run once.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void wholeRoad_data();
    void wholeRoad();
    void ownPasswordBelow13IsSetBack();
    void trustedAfterPollsLeavesTheTrustScreen();
    void lockAndUnlockMidScanKeepTheScan();
    void below13ResultsFollowTheBackup_data();
    void below13ResultsFollowTheBackup();
    void quitAsksOnlyWhileWorkOrResultsWouldBeLost();

private:
    // Null while another page is current, so QTRY_VERIFY(module()) also serves as the wait for the
    // module to open. The dynamic_cast goes across to the QObject side of the current controller
    // first, because qobject_cast starts from a QObject.
    RecoverFromDeviceManager *module() const
    {
        return qobject_cast<RecoverFromDeviceManager *>(dynamic_cast<QObject *>(m_ctr->currentViewCtr()));
    }
    // The device tile clicked with a device connected: the module on its scan page.
    RecoverFromDeviceManager *openOnScanPage()
    {
        // The failure path of the QTRY macros is a plain return, which does not fit a function
        // with a result. So this waits with qWaitFor and gives null after 20 seconds, for the
        // caller to check with QVERIFY in its own body.
        QTest::mouseClick(
            m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeDevice));
        const bool shown = QTest::qWaitFor(
            [this] { return module() && module()->viewStep() == RecoverFromDeviceManager::ViewStepScan; },
            20000);
        return shown ? module() : nullptr;
    }
    // One folder for the whole run; the tests take subfolders of it such as "device", "own" and
    // "trust", and it is deleted with the test object.
    QTemporaryDir m_root;
    // Owned by this class from init to cleanup, which deletes it and sets it back to null.
    MainWindowCtr *m_ctr = nullptr;
    // Shared with Clock while it is installed for the device layer. The autopilots hold it as a
    // raw pointer, so they are locals of the tests and are gone before init replaces the clock.
    std::shared_ptr<StepClock> m_clock;
};

void TestDeviceModule::initTestCase()
{
    // Stays in force for all tests; cleanupTestCase replaces it with -1.
    Helper::setNetworkOverrideForTesting(1);
    // The main window goes away after each test while the application has to go on to the next
    // one, so closing the last window must not make it quit.
    QApplication::setQuitOnLastWindowClosed(false);
    // The clock of the screens serves the whole run; the one of the device layer is made anew in
    // init, because tests hold and release it.
    Clock::setCurrent(Clock::DeviceScreens, std::make_shared<QuickScreenClock>());
    // The backend is prepared before the listener starts. A failure here makes Qt Test skip all
    // the tests.
    QVERIFY(TestDeviceBackend::prepare());
    IOSDeviceManager::shareManager()->startDeviceListener();
}

void TestDeviceModule::init()
{
    // A fixed 1e12 bytes keeps the space checks from depending on the disk of the machine that
    // runs the tests.
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    IOSDeviceManager::shareManager()->resetForTesting();
    // The reset comes first and the listener is started after it, for every test, although
    // initTestCase has started it once already.
    IOSDeviceManager::shareManager()->startDeviceListener();
    m_clock = std::make_shared<StepClock>();
    // Installed before the window is made and before a device connects, so all device work of the
    // test runs on the clock that the test can hold.
    Clock::setCurrent(Clock::DeviceLayer, m_clock);
    m_ctr = new MainWindowCtr;
    // A device connected before the window has become the delegate would be announced to nobody,
    // so the tests begin only after this. The cast picks the delegate base of the window
    // controller, which is the type the manager keeps.
    QTRY_VERIFY(
        IOSDeviceManager::shareManager()->delegate() == static_cast<IOSDeviceManagerDelegate *>(m_ctr));
    m_ctr->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ctr->window()));
}

void TestDeviceModule::cleanup()
{
    // Holding is switched off before the release; otherwise work let go here could be held again
    // at its next step, and the two waits below would run to their 30 seconds.
    m_clock->hold = false;
    m_clock->release();
    IOSBackupManager::shareManager()->waitForDone(30000);
    IOSDeviceFileManager::shareManager()->waitForDone(30000);
    // The window is deleted after the workers are done, so no running backup reports to a deleted
    // page, and before the devices leave, so it does not react to their disconnection.
    delete m_ctr;
    m_ctr = nullptr;
    QVERIFY(TestDeviceBackend::disconnectAll());
    Clock::setCurrent(Clock::DeviceLayer, nullptr);
    IOSDeviceManager::shareManager()->resetForTesting();
    // Working files go last, when neither a backup nor a window uses them any more.
    GlobalFunction::removeDeviceBackup();
}

void TestDeviceModule::cleanupTestCase()
{
    Helper::setNetworkOverrideForTesting(-1);
}

// The page column decides the route: wholeRoad derives `ex` from the class name, and each later
// choice between the accessors of the two scan pages follows from it.
void TestDeviceModule::wholeRoad_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<QString>("page");
    QTest::newRow("iOS 12.4") << "12.4"
                              << "DeviceAnalyViewCtr";
    QTest::newRow("iOS 17.0") << "17.0"
                              << "DeviceAnalyViewCtrEx";
}

// The order matters throughout: the tile is clicked before a device exists to pass the connection
// screens, and the unplugging comes last because it ends the session. The module pointer taken at
// the start is used to the end.
void TestDeviceModule::wholeRoad()
{
    QFETCH(QString, iOS);
    QFETCH(QString, page);
    const bool ex = page == QLatin1String("DeviceAnalyViewCtrEx");
    const QString shot = ex ? QStringLiteral("device-module-ios17-") : QStringLiteral("device-module-ios12-");
    // Made before the first click, so that a window which opens at any point meets an answer, and
    // its text is kept in pilot.messages for the checks.
    ScanAutopilot pilot(m_clock.get());

    // Home tile, with no device yet: the not-connected screen.
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeDevice));
    QTRY_VERIFY(module());
    RecoverFromDeviceManager *device = module();
    QCOMPARE(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepConnect));
    // The picture's name carries no iOS version, so just one of the two rows saves it.
    if (ex)
        saveShot(m_ctr->window(), QStringLiteral("device-module-not-connected.png"));

    // The device asks whether to trust this computer; the user taps Trust.
    const QString folder = m_root.filePath(QStringLiteral("device"));
    const IOSDevicePtr phone = connectScanDevice(
        folder, Udid, iOS, {{QStringLiteral("stepDelayMs"), 1}}, {{QStringLiteral("state"), 4}});
    QVERIFY(phone);
    // A device in the module is not enough to leave the connection screens: while its state is 4
    // the step has to stay at ViewStepConnect. State 1, set below, opens the scan page.
    QTRY_VERIFY_WITH_TIMEOUT(device->device(), 20000);
    QCOMPARE(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepConnect));
    if (ex)
        saveShot(m_ctr->window(), QStringLiteral("device-module-trust.png"));
    QVERIFY(TestDeviceBackend::setState(Udid, 1));
    QTRY_COMPARE_WITH_TIMEOUT(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepScan), 20000);
    DataSelectViewController *choice = ex ? device->deviceAnalyViewCtrEx()->selectedViewCtr()
                                          : device->deviceAnalyViewCtr()->selectedViewCtr();
    QKColorButton *scan
        = ex ? device->deviceAnalyViewCtrEx()->rightBtn() : device->deviceAnalyViewCtr()->rightBtn();
    // Holds the row's text to one of the two class names. A misspelt name would make `ex` false
    // and run as the older page; this comparison stops it.
    QCOMPARE(QString::fromLatin1(ex ? "DeviceAnalyViewCtrEx" : "DeviceAnalyViewCtr"), page);
    QVERIFY(scan->isVisible());
    saveShot(m_ctr->window(), shot + QStringLiteral("choice.png"));

    // Contacts, messages and photos.
    chooseCategories(choice, 0x2 | 0x8 | 0x10);
    clickButton(scan);
    QTRY_COMPARE_WITH_TIMEOUT(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepResults), 60000);
    DataDisplayViewController *results = device->displayDataCtr();
    QVERIFY(results);
    QTRY_VERIFY_WITH_TIMEOUT(!results->isParsing(), 60000);
    // The scripted device holds two contacts, Ann Lee and Bo Ray, whose names are looked for again
    // in the export. For messages and photos it is enough that some were found.
    QTRY_COMPARE(results->dataManager()->contactModel()->count(), qint64(2));
    QTRY_VERIFY(results->dataManager()->smsModel()->count() > 0);
    QTRY_VERIFY(results->dataManager()->photoModel()->count() > 0);
    // The counts can show before the scan's end has reached every view.
    QTRY_VERIFY_WITH_TIMEOUT(!results->isParsing(), 60000);
    // A whole device reads whole: no loss is reported (its box would come
    // up later and take the clicks below).
    QVERIFY2(results->lossSummary().isEmpty(), qPrintable(results->lossSummary()));
    saveShot(m_ctr->window(), shot + QStringLiteral("results.png"));

    // Export the contacts and read them back.
    LeftDataViewController *types = results->leftDataViewController();
    // The row is looked up by type. It is scrolled into view first because the cell is fetched
    // from the table next and then clicked with the mouse.
    const qint64 row = types->indexForType(IOSDataTypeContact);
    types->tableView()->scrollRowToVisible(row);
    // As a user, the box is clicked once it can be (the rows are remade as
    // the scan's end reaches the list), and it shows checked.
    QKBaseTableCellView *cell = nullptr;
    // The assignment inside the condition fetches the cell anew at each try, so the click below
    // goes to the cell that passed the last try and not to one the list has since replaced.
    QTRY_VERIFY_WITH_TIMEOUT(
        (cell = qobject_cast<QKBaseTableCellView *>(types->tableView()->viewAtColumn(0, row)))
            && cell->checkBox() && cell->checkBox()->isEnabled() && cell->checkBox()->isVisible(),
        20000);
    QTest::mouseClick(cell->checkBox(), Qt::LeftButton);
    QTRY_COMPARE(types->entityForType(IOSDataTypeContact)->checkState, qint64(1));
    // Both rows share m_root, so the version in the name keeps the cards of one row from
    // satisfying the check of the other.
    const QString chosen = m_root.filePath(QStringLiteral("export-") + iOS);
    QDir().mkpath(chosen);
    WorkspaceLog workspace;
    // The folder is set before the click, since the export asks for it as soon as the button is
    // pressed.
    choosePanelFolder(chosen);
    // As a user, clicked once it can be clicked.
    QTRY_VERIFY(results->recoverToComputerButton()->isEnabled());
    QTest::mouseClick(results->recoverToComputerButton(), Qt::LeftButton);
    // Other messages may come before it, so the whole list is searched. Only the start of the text
    // is compared, and on a timeout all messages seen are printed.
    QTRY_VERIFY2_WITH_TIMEOUT(
        std::any_of(pilot.messages.cbegin(), pilot.messages.cend(),
            [](const QString &m) { return m.startsWith(QStringLiteral("Recovered successfully!\n")); }),
        qPrintable(QStringLiteral("messages seen: ") + pilot.messages.join(QStringLiteral(" | "))), 30000);
    const QStringList cards = filesBelow(chosen, QStringLiteral(".vcf"));
    QVERIFY2(!cards.isEmpty(), qPrintable(filesBelow(chosen, QString()).join(u',')));
    QString text;
    for (const QString &path : cards) {
        QFile card(path);
        QVERIFY(card.open(QIODevice::ReadOnly));
        text += QString::fromUtf8(card.readAll());
    }
    // The texts of all cards were joined, so the check holds whether the export writes one file
    // for each contact or one for both.
    QVERIFY2(text.contains(QStringLiteral("FN:Ann Lee")) && text.contains(QStringLiteral("FN:Bo Ray")),
        qPrintable(text));

    // Back to the scan page, everything chosen, and the cable pulled during the scan.
    // Back asks whether to leave the results: Yes.
    pilot.messageAnswer = QStringLiteral("leftButton");
    QTest::mouseClick(results->backButton(), Qt::LeftButton);
    QTRY_COMPARE(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepScan));
    // The page and its button are asked for again after the return from the results, so nothing
    // rests on pointers taken before the first scan.
    choice = ex ? device->deviceAnalyViewCtrEx()->selectedViewCtr()
                : device->deviceAnalyViewCtr()->selectedViewCtr();
    scan = ex ? device->deviceAnalyViewCtrEx()->rightBtn() : device->deviceAnalyViewCtr()->rightBtn();
    // 0x8 and 0x10 are contacts and messages; photos (0x2) are left out this time, and the iOS 17
    // row is held at the step named BackupStepNoPhoto.
    chooseCategories(choice, 0x8 | 0x10);
    // Emptied so that the first message below is one from this scan and not from the export or the
    // Back question.
    pilot.messages.clear();
    // Polled while the scan runs, also before its objects exist, hence the null checks. The newer
    // page can name the exact backup step; for the older one it is enough that the scan is
    // running.
    pilot.holdAt = [device, ex] {
        if (ex)
            return device->deviceAnalyViewCtrEx() && device->deviceAnalyViewCtrEx()->backupData()
                && device->deviceAnalyViewCtrEx()->backupData()->backupStep()
                == BackupData::BackupStepNoPhoto;
        return device->deviceAnalyViewCtr() && device->deviceAnalyViewCtr()->isAnalying();
    };
    pilot.atHold = [this] {
        saveShot(m_ctr->window(), QStringLiteral("device-module-scanning.png"));
        TestDeviceBackend::disconnect(Udid);
    };
    // Set just before the click: the first scan had to run through, and this one has to stop at a
    // device step so that the cable can be pulled at a known point.
    m_clock->hold = true;
    clickButton(scan);
    // On a timeout the text gives the view step and the number of blocked steps, which tells a
    // scan that never started from one that stopped elsewhere.
    QTRY_VERIFY2_WITH_TIMEOUT(pilot.reached,
        qPrintable(pilot.messages.join(u'|')
            + QStringLiteral(" step %1 blocked %2").arg(device->viewStep()).arg(m_clock->blocked.load())),
        30000);
    // A clear message; the connection screens take over; nothing stays behind.
    QTRY_VERIFY_WITH_TIMEOUT(!pilot.messages.isEmpty(), 20000);
    QVERIFY2(pilot.messages.first().contains(QStringLiteral("disconnected"), Qt::CaseInsensitive),
        qPrintable(pilot.messages.first()));
    QTRY_VERIFY(!device->device());
    QVERIFY(device->homeBtn()->isEnabled());
    // The folder is removed some time after the message, so it is waited for. It bears the UDID,
    // the name under which a later scan would look.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QDir(GlobalFunction::getBackupDir()).filePath(Udid)), 20000);
    QVERIFY(!TemporaryBackupPassword::isRemovalPending(Udid));
}

void TestDeviceModule::ownPasswordBelow13IsSetBack()
{
    // Below iOS 13 the device's own backup password is taken off for the
    // scan (the window says so first) and the user sets it again afterwards.
    const QString own = QStringLiteral("harbour 42");
    QVERIFY(connectScanDevice(m_root.filePath(QStringLiteral("own")), Udid, QStringLiteral("12.4"),
        {{QStringLiteral("stepDelayMs"), 1}},
        {{QStringLiteral("backupEncrypted"), true}, {QStringLiteral("backupPassword"), own}}));
    QTRY_VERIFY(m_ctr->currentDevice());
    ScanAutopilot pilot(m_clock.get());
    pilot.userPassword = own;
    QString note;
    // The note has to be read before the pilot answers, as the window closes with the answer.
    // Other windows pass through here too, so the object name is checked first.
    pilot.beforeAnswer = [&note](QWidget *window) {
        if (window->objectName() == QLatin1String("EnterEncryptPasswordWinCtr"))
            note = window->findChild<QLabel *>(QStringLiteral("noteLabel"))->text();
    };
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeDevice));
    QTRY_VERIFY(module());
    RecoverFromDeviceManager *device = module();
    QTRY_COMPARE(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepScan));
    chooseCategories(device->deviceAnalyViewCtr()->selectedViewCtr(), 0x8);
    clickButton(device->deviceAnalyViewCtr()->rightBtn());
    QTRY_COMPARE_WITH_TIMEOUT(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepResults), 60000);
    QVERIFY2(note.contains(QStringLiteral("removed from the device for the scan")), qPrintable(note));
    QTRY_COMPARE(device->displayDataCtr()->dataManager()->contactModel()->count(), qint64(2));
    QTRY_COMPARE_WITH_TIMEOUT(pilot.setBackWindows, 1, 20000);
    bool encrypted = false;
    QString password;
    // The comma operator reads the device again at each try and then tests `encrypted`. The
    // password compared below therefore comes from the same reading that ended the wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        (TestDeviceBackend::passwordState(Udid, &encrypted, &password), encrypted), 20000);
    QCOMPARE(password, own);
}

void TestDeviceModule::trustedAfterPollsLeavesTheTrustScreen()
{
    // The user taps Trust on the phone: the trust screen asks until the
    // device says so, then the scan page follows without anything else.
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeDevice));
    QTRY_VERIFY(module());
    RecoverFromDeviceManager *device = module();
    // State 4 is the untrusted state, and the script lets the device become trusted after two
    // polls. Unlike in wholeRoad nothing here sets the state, so the page changes only if the
    // trust screen keeps asking.
    QVERIFY(connectScanDevice(m_root.filePath(QStringLiteral("trust")), Udid, QStringLiteral("17.0"),
        {{QStringLiteral("stepDelayMs"), 1}},
        {{QStringLiteral("state"), 4}, {QStringLiteral("trustAfterPolls"), 2}}));
    QTRY_VERIFY_WITH_TIMEOUT(device->device(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepScan), 20000);
    QVERIFY(device->deviceAnalyViewCtrEx());
}

void TestDeviceModule::lockAndUnlockMidScanKeepTheScan()
{
    // The phone locks and unlocks while its backup runs: the scan page and
    // its scan stay, and the scan's results show.
    if (TestDeviceBackend::isReal())
        QSKIP("the real backend sees a device locked only while it pairs, not a lock in the middle of a "
              "session");
    const QString folder = m_root.filePath(QStringLiteral("lock"));
    const IOSDevicePtr phone
        = connectScanDevice(folder, Udid, QStringLiteral("17.0"), {{QStringLiteral("stepDelayMs"), 1}});
    QVERIFY(phone);
    QTRY_VERIFY(m_ctr->currentDevice());
    ScanAutopilot pilot(m_clock.get());
    RecoverFromDeviceManager *device = openOnScanPage();
    QVERIFY(device);
    DeviceAnalyViewCtrEx *page = device->deviceAnalyViewCtrEx();
    chooseCategories(page->selectedViewCtr(), 0x8);
    // Rewrites the device's JSON with just the state changed and has the backend read it again, so
    // everything else about the device stays as it was in the middle of the backup.
    const auto setState = [folder, phone](int state) {
        QJsonObject json = simulatedBackend()->deviceJson(*phone);
        json.insert(QStringLiteral("state"), state);
        DeviceFolderFixture::writeJson(folder, json);
        simulatedBackend()->updateFromJson(Udid);
    };
    pilot.holdAt = [page] {
        return page->backupData() && page->backupData()->backupStep() == BackupData::BackupStepNoPhoto;
    };
    bool pageKept = false;
    // 5 is the locked state and 1 the usual one. Events are processed after each, so the window
    // meets two changes and not only the last. The result goes into a flag because a failing
    // QVERIFY here would leave only the lambda.
    pilot.atHold = [&] {
        setState(5);
        QCoreApplication::processEvents();
        setState(1);
        QCoreApplication::processEvents();
        pageKept = device->viewStep() == RecoverFromDeviceManager::ViewStepScan
            && device->deviceAnalyViewCtrEx() == page;
    };
    m_clock->hold = true;
    clickButton(page->rightBtn());
    QTRY_VERIFY_WITH_TIMEOUT(pilot.reached, 30000);
    QVERIFY(pageKept);
    QTRY_COMPARE_WITH_TIMEOUT(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepResults), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!device->displayDataCtr()->isParsing(), 60000);
    QTRY_COMPARE(device->displayDataCtr()->dataManager()->contactModel()->count(), qint64(2));
}

void TestDeviceModule::below13ResultsFollowTheBackup_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("the backup ends") << false;
    QTest::newRow("stopped in the backup, then a new scan") << true;
}

void TestDeviceModule::below13ResultsFollowTheBackup()
{
    // Below iOS 13 the photos are exported and read before the backup of the
    // rest ends: the results screen shows the scan running (progress, Stop,
    // no Back) until the backup ends or is stopped.
    QFETCH(bool, stop);
    QVERIFY(connectScanDevice(m_root.filePath(QStringLiteral("below13")), Udid, QStringLiteral("12.4"),
        {{QStringLiteral("stepDelayMs"), 1}}));
    QTRY_VERIFY(m_ctr->currentDevice());
    ScanAutopilot pilot(m_clock.get());
    RecoverFromDeviceManager *device = openOnScanPage();
    QVERIFY(device);
    chooseCategories(device->deviceAnalyViewCtr()->selectedViewCtr(), 0x2 | 0x8);
    // Held in the backup once the exported photos were read and the results show.
    pilot.holdAt = [device] {
        // All conditions are needed: the results page has appeared, the photos are already read,
        // and the backup of the rest still runs. Without the last the page would rightly show no
        // Stop.
        DataDisplayViewController *results = device->displayDataCtr();
        return results && results->viewDidAppeared() && device->deviceAnalyViewCtr()->isAnalying()
            && !device->deviceAnalyViewCtr()->isBackUpFinished()
            && results->dataManager()->photoModel()->count() > 0;
    };
    bool running = false, stopShown = false, backOff = false;
    pilot.atHold = [&] {
        DataDisplayViewController *results = device->displayDataCtr();
        // Delivers the posted events first, so that the buttons are read after the updates already
        // queued for them. The findings are kept in flags and checked outside the lambda.
        QCoreApplication::sendPostedEvents();
        running = results->isParsing();
        stopShown = results->stopScanButton()->isVisibleTo(results->view());
        backOff = !results->backButton()->isEnabled();
        if (stop)
            results->stopParse();
    };
    m_clock->hold = true;
    clickButton(device->deviceAnalyViewCtr()->rightBtn());
    QTRY_VERIFY_WITH_TIMEOUT(pilot.reached, 30000);
    QVERIFY(running);
    QVERIFY(stopShown);
    QVERIFY(backOff);
    DataDisplayViewController *results = device->displayDataCtr();
    QTRY_VERIFY_WITH_TIMEOUT(!results->isParsing(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(device->deviceAnalyViewCtr()->isBackUpFinished(), 30000);
    QTRY_VERIFY(results->backButton()->isEnabled());
    // Only a backup that ran to its end must yield the contacts. The stopped row makes no claim
    // about them and goes on to a second scan instead.
    if (!stop) {
        QTRY_COMPARE(results->dataManager()->contactModel()->count(), qint64(2));
        QVERIFY(results->dataManager()->photoModel()->count() > 0);
        return;
    }
    // Back, then a new scan of the contacts finds them.
    pilot.messageAnswer = QStringLiteral("leftButton");
    QTest::mouseClick(results->backButton(), Qt::LeftButton);
    QTRY_COMPARE(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepScan));
    pilot.messages.clear();
    chooseCategories(device->deviceAnalyViewCtr()->selectedViewCtr(), 0x8);
    // Scan may stay disabled for a moment after the return, and a click on a disabled button would
    // be lost.
    QTRY_VERIFY(device->deviceAnalyViewCtr()->rightBtn()->isEnabled());
    clickButton(device->deviceAnalyViewCtr()->rightBtn());
    QTRY_COMPARE_WITH_TIMEOUT(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepResults), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(device->displayDataCtr() && !device->displayDataCtr()->isParsing(), 60000);
    QTRY_COMPARE(device->displayDataCtr()->dataManager()->contactModel()->count(), qint64(2));
    // The list was emptied before the second scan, so this covers that scan alone.
    for (const QString &text : std::as_const(pilot.messages))
        QVERIFY2(!text.startsWith(QStringLiteral("Scan failed")), qPrintable(text));
}

void TestDeviceModule::quitAsksOnlyWhileWorkOrResultsWouldBeLost()
{
    QVERIFY(connectScanDevice(m_root.filePath(QStringLiteral("quit")), Udid, QStringLiteral("17.0"),
        {{QStringLiteral("stepDelayMs"), 1}}));
    QTRY_VERIFY(m_ctr->currentDevice());
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeDevice));
    QTRY_VERIFY(module());
    RecoverFromDeviceManager *device = module();
    QTRY_COMPARE(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepScan));
    ScanAutopilot pilot(m_clock.get());
    // Nothing runs: no question.
    QVERIFY(device->isShouldCloseWindow());
    // An unwanted question would have been answered by the pilot and would pass unseen, so the
    // empty list is what proves that none was asked.
    QVERIFY(pilot.messages.isEmpty());
    chooseCategories(device->deviceAnalyViewCtrEx()->selectedViewCtr(), 0x8);
    clickButton(device->deviceAnalyViewCtrEx()->rightBtn());
    QTRY_COMPARE_WITH_TIMEOUT(device->viewStep(), qint32(RecoverFromDeviceManager::ViewStepResults), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!device->displayDataCtr()->isParsing(), 60000);
    // On the results page the user is asked; "No" keeps the window.
    QVERIFY(!device->isShouldCloseWindow());
    // No answer has been chosen up to here, so the pilot's default is what refuses. With
    // "leftButton" the same question lets the window close, and the count of 2 shows that it is
    // asked anew each time.
    QCOMPARE(pilot.messages.size(), 1);
    pilot.messageAnswer = QStringLiteral("leftButton");
    QVERIFY(device->isShouldCloseWindow());
    QCOMPARE(pilot.messages.size(), 2);
}

// The private home is set before QApplication exists, so that no path is worked out from the
// user's real home. The folder is declared first and is therefore deleted last, after the
// application.
int main(int argc, char **argv)
{
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    TestDeviceModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicemodule.moc"
