// The chat-app module's backup list and restore page driven as a user would:
// each app's backup restored to a simulated device (plain and encrypted),
// Find My iPhone, Try again with the same and with another device, a restore
// that never starts, deleting, viewing, the permission guide, and a list
// refreshed while sizes are still being measured.

#include "SocialAppTestSupport.h"

#include "SocialApp/SABackupListViewController.h"
#include "SocialApp/SAPermissionWindowController.h"
#include "SocialApp/SARestoreViewController.h"
#include "Backups/BackupFileManager.h"
#include "Backups/BackupTextCellView.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/VXButton.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceManagerDelegate.h"
#include "QKBaseLib/Helper.h"
#include "AppKit/Workspace.h"
#include "Foundation/Clock.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/TrashMove.h"
#include "Foundation/UserDefaults.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two distinct identifiers, so a test can have two simulated devices at once. The backend is asked
// by these strings to re-read or unplug a device, so a test must pass the one it connected with.
const QString Udid = QStringLiteral("00008030-001A2B3C4D5E6F70");
const QString OtherUdid = QStringLiteral("00008030-0000000000000002");

// Maps an app type to the index that chooseApp expects. The type must be 1 to 5, since the table
// is read without a range check and entry 0 is mere padding. Type 2 gives 3 and type 4 gives 1, so
// the order on screen is not the order of the types.
int positionOf(int type)
{
    static const int positions[] = {0, 0, 3, 2, 1, 4};
    return positions[type];
}

// The category that makeBackup hands to the device layer for an app type from 1 to 5. Kik, type 3,
// gives 0x80000, the same number permissionGuide passes directly, so the two must change together.
quint32 categoryOf(int type)
{
    static const quint32 categories[] = {0, 0x20000, 0x40002, 0x80000, 0x100000, 0x400000};
    return categories[type];
}

// Both makeBackup and the checks on deleted backups go through this path, so the names must match
// the folders the module's list reads. With another name the backup would be made but the list
// would stay empty.
QString folderOf(int type)
{
    static const char *const names[] = {"", "WhatsApp", "Viber", "Kik", "LINE", "WeChat"};
    return GlobalFunction::documentBackupPath() + QLatin1Char('/') + QString::fromLatin1(names[type]);
}

// Forwards the device layer's events to the module as the main window does.
class DeviceEvents : public QObject, public IOSDeviceManagerDelegate
{
public:
    // Neither pointer is owned. openList fills in both before it installs this object as delegate,
    // because the handlers below use them without a null check.
    FakeMainWindow *main = nullptr;
    SocialAppViewController *module = nullptr;
    void iOSDeviceManagerDeviceConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        // The first device with a nonzero state becomes the current one, and later arrivals are
        // passed over while it is set. In chooseTargetDevice the second device therefore does not
        // replace the first.
        if (!main->device() && device->deviceState() != 0) {
            main->setDevice(device);
            module->connectDevice(device);
        }
    }
    void iOSDeviceManagerDeviceDisConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        // The module hears of the departure first, while the main window still holds the device.
        // The main window is cleared only if its own device left, compared by identifier and not
        // by pointer, so a second device leaving changes nothing here.
        module->disConnectDevice(device);
        if (main->device() && main->device()->identify() == device->identify())
            main->setDevice(nullptr);
    }
    void iOSDeviceManagerDeviceStateChanged(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        module->deviceStatusChanged(device);
    }
};

} // namespace

// QtTest runs init and cleanup around each data row, not just around each test function, so every
// row starts with empty backup and device folders and a new screen clock.
class TestSocialAppRestore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void restoreEachApp_data();
    void restoreEachApp();
    void checksRefuse_data();
    void checksRefuse();
    void findMyIphone();
    void tryAgain_data();
    void tryAgain();
    void restoreThatNeverStarts();
    void damagedBackupRefused_data();
    void damagedBackupRefused();
    void restoreNeverWritesThroughLink();
    void chooseTargetDevice_data();
    void listColumnsAreWhole();
    void chooseTargetDevice();
    void listViewDeleteAndEmpty();
    void permissionGuide();
    void refreshWhileMeasuring();

private:
    // A backup of the app made by the device layer into the app's folder.
    QString makeBackup(const IOSDevicePtr &device, int type);
    // Connects the device, hands events to the module and opens the app's list.
    void openList(SocialAppHost &host, DeviceEvents &events, int type);
    // From the list's selected row to the restore page's start view.
    void reachRestorePage(SocialAppHost &host);
    // Returns false if the list is still refreshing when runUntil gives up, so callers wrap it in
    // QVERIFY.
    bool waitForList(SocialAppHost &host);
    void screenshot(QWidget *widget, const QString &name);

    // Holds the defaults file, the simulated devices and the testing root for standard paths. The
    // directory is deleted when the test object is destroyed at the end of main.
    QTemporaryDir m_root;
    QString m_devices;
    // The clock of the device screens, which tests pass to runUntil while they wait. It is
    // separate from the device layer's clock, so tryAgain can hold the device layer and still let
    // the page run.
    std::shared_ptr<ManualClock> m_clock;
};

// Runs once before the tests. The testing root and the defaults file have to be set before any
// path or setting is asked for, above all because init deletes the backup folder recursively.
void TestSocialAppRestore::initTestCase()
{
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.plist")));
    Helper::setNetworkOverrideForTesting(1);
    // Sleeps in the device layer pass at once, so simulated backups and restores take no real
    // waiting time. This is set once and not by init, which is why tryAgain has to put it back
    // after using a clock of its own.
    Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
    Workspace::setRecorderForTesting([](const QString &, const QString &) { return true; });
    m_devices = m_root.filePath(QStringLiteral("devices"));
}

// Clears what an earlier row may have left: unanswered message boxes, connected devices, recorded
// events, backups, device folders and the user's extra backup folders. The events matter because
// hasEvent would otherwise be satisfied by an earlier row.
void TestSocialAppRestore::init()
{
    cancelPendingMessageBoxAnswers();
    IOSDeviceManager::shareManager()->resetForTesting();
    m_clock = std::make_shared<ManualClock>();
    Clock::setCurrent(Clock::DeviceScreens, m_clock);
    // Reports 1e12 free bytes, so the result of a test does not depend on how full the disk of the
    // machine is.
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    VXGALogManager::shared()->clearRecordedEvents();
    QDir(GlobalFunction::documentBackupPath()).removeRecursively();
    QDir(m_devices).removeRecursively();
    UserDefaults::standard().removeObjectForKey(BackupFileManager::userFoldersKey());
}

// QtTest calls this after a failed row too. Workers get up to 20 seconds on each of the two waits
// to finish, since one still running would write into folders that the next init deletes.
void TestSocialAppRestore::cleanup()
{
    IOSBackupManager::shareManager()->waitForDone(20000);
    QThreadPool::globalInstance()->waitForDone(20000);
    GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
}

// Does nothing unless the environment variable names a folder, so normal runs write no pictures. A
// QVERIFY that fails here marks the test as failed but returns from this helper only, and the
// caller goes on.
void TestSocialAppRestore::screenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Lets pending layout and paint events run first, otherwise the picture could show the widget
    // before its latest change.
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(QDir(folder).filePath(name)));
}

// Finds the new backup by comparing the folder's entries before and after, because the name is
// chosen by the device layer. Returns the full path, or an empty string if no new folder appeared,
// which callers treat as a failed set-up.
QString TestSocialAppRestore::makeBackup(const IOSDevicePtr &device, int type)
{
    QDir().mkpath(folderOf(type));
    const QStringList before = QDir(folderOf(type)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The last argument is true here and false in permissionGuide, whose backup the list then
    // reports as iTunesBackup(). The call may return before the backup is written, so the folder
    // is read again only after the wait.
    IOSBackupManager::shareManager()->backupDevice(device, folderOf(type), false, categoryOf(type), true);
    IOSBackupManager::shareManager()->waitForDone(20000);
    for (const QString &entry : QDir(folderOf(type)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Earlier backups of the same app are skipped. refreshWhileMeasuring depends on this when
        // it makes six in a row.
        if (!before.contains(entry))
            return folderOf(type) + QLatin1Char('/') + entry;
    }
    return QString();
}

bool TestSocialAppRestore::waitForList(SocialAppHost &host)
{
    return runUntil(m_clock.get(), [&host] {
        // The controller is fetched anew on each poll, and a null one counts as not ready, so the
        // wait also works when the list has not been created yet.
        SABackupListViewController *list = host.module->listViewController();
        return list && !list->isRefreshing();
    });
}

// The order matters: the delegate gets its pointers, then is installed, and only then does
// listening start, so that the first connect event already finds a main window and a module. A
// failed check returns from this helper but does not stop the calling test.
void TestSocialAppRestore::openList(SocialAppHost &host, DeviceEvents &events, int type)
{
    events.main = &host.main;
    events.module = host.module;
    IOSDeviceManager::shareManager()->setDelegate(&events);
    IOSDeviceManager::shareManager()->startDeviceListener();
    // Waits until the connect event has reached the main window. The second half lets the check
    // pass with no device at all, as in listViewDeleteAndEmpty, which unplugs its device before
    // opening the list.
    QTRY_VERIFY(host.main.device() || IOSDeviceManager::shareManager()->devices().isEmpty());
    chooseApp(host.module, positionOf(type));
    // This restore button belongs to the module's entrance and leads to the backup list. The
    // restore page has a button of the same name, which starts the restore itself.
    QTest::mouseClick(host.module->restoreButton(), Qt::LeftButton);
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeBackupList));
    QVERIFY(host.module->nextButton()->isVisible());
    QVERIFY(waitForList(host));
}

// Needs a selected row, which the list provides by itself when it holds a backup. The page change
// is waited for because it need not happen within the click. The event belongs to this row, since
// init cleared the record.
void TestSocialAppRestore::reachRestorePage(SocialAppHost &host)
{
    QTest::mouseClick(host.module->nextButton(), Qt::LeftButton);
    QTRY_COMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeRestore));
    QVERIFY(hasEvent(QStringLiteral("RestoreConnectSuccess")));
}

// WhatsApp is the app that also runs encrypted. The numbers are the app types that positionOf,
// categoryOf and folderOf take.
void TestSocialAppRestore::restoreEachApp_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("WhatsApp") << 1 << false;
    QTest::newRow("WhatsApp, encrypted") << 1 << true;
    QTest::newRow("Viber") << 2 << false;
    QTest::newRow("Kik") << 3 << false;
    QTest::newRow("LINE") << 4 << false;
    QTest::newRow("WeChat") << 5 << false;
}

void TestSocialAppRestore::restoreEachApp()
{
    QFETCH(int, type);
    QFETCH(bool, encrypted);
    // Extra fields for the device description. They stay empty for the plain rows, so those
    // devices have no backup password.
    QJsonObject extra;
    if (encrypted) {
        extra.insert(QStringLiteral("backupEncrypted"), true);
        extra.insert(QStringLiteral("backupPassword"), QStringLiteral("s3cret"));
    }
    const QString folder = m_devices + QStringLiteral("/d");
    const IOSDevicePtr device = ChatAppDeviceFixture::connect(folder, Udid, QStringLiteral("15.4"), extra);
    QVERIFY(!makeBackup(device, type).isEmpty());
    if (encrypted) {
        // The device's own password is gone before the restore: the simulated
        // device refuses encrypted backups, so the decrypted copy is restored.
        QJsonObject json = ChatAppDeviceFixture::description(Udid, QStringLiteral("15.4"));
        // The new description replaces the whole file and leaves out the two encryption fields.
        // The running backend learns of it only through updateFromJson, so both calls are needed,
        // and they come after makeBackup so that the backup itself is encrypted.
        DeviceFolderFixture::writeJson(folder, json);
        IOSDeviceManager::shareManager()->simulatedBackend()->updateFromJson(Udid);
    }
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, type);
    SABackupListViewController *list = host.module->listViewController();
    QCOMPARE(list->backupFileManager()->count(), 1);
    // The single backup is already selected although nobody clicked it, so reachRestorePage can
    // press the next button at once.
    QCOMPARE(list->tableView()->selectedRow(), 0);
    if (type == 1 && !encrypted)
        screenshot(&host.window, QStringLiteral("chat-app-list-backups.png"));
    if (encrypted) {
        // The handler is set up before the click that opens the password sheet. A modal sheet runs
        // its own event loop, so code after the click would not get a turn until the sheet had
        // closed.
        whenModal([](QWidget *sheet) {
            if (auto *field = sheet->findChild<QLineEdit *>())
                QTest::keyClicks(field, QStringLiteral("s3cret"));
            QTest::keyClick(sheet, Qt::Key_Return);
        });
    }
    reachRestorePage(host);
    SARestoreViewController *page = host.module->restoreViewController();
    // Reaching the page is not enough for the encrypted row: the entity must also point to a
    // folder with decrypted content, since that is what gets restored.
    if (encrypted)
        QVERIFY(QFileInfo(page->currentBackupFileEntity()->decryptedPath()).isDir());
    QVERIFY(page->startViewTitleLabel()->text().contains(QStringLiteral("is connected")));
    if (type == 1 && !encrypted)
        screenshot(&host.window, QStringLiteral("chat-app-restore-start.png"));
    // The questions: overwrite ("Yes" on the left), then logged in (not for LINE).
    const auto asked = answerMessages(
        type == 4 ? QList<QByteArray> {"leftButton"} : QList<QByteArray> {"leftButton", "rightButton"});
    // The answers are queued before this click because the questions are asked while it is being
    // handled. That is also why their number can be checked on the next line without waiting.
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QCOMPARE(asked->size(), type == 4 ? 1 : 2);
    QVERIFY(asked->first().contains(QStringLiteral("will be overwritten")));
    if (type != 4)
        QVERIFY(asked->last().contains(QStringLiteral("logged into")));
    // View type 3 is the result view and is reached after success and failure alike, so
    // restoreSuccess has to be checked separately.
    QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
    QVERIFY(page->restoreSuccess());
    QCOMPARE(page->result().titleLabel->text(), QStringLiteral("Restore completed successfully!"));
    QCOMPARE(page->result().button->text(), QStringLiteral("Share"));
    // Home is usable and the window may close again, which shows that the page no longer counts as
    // restoring.
    QVERIFY(host.module->homeButton()->isEnabled());
    QVERIFY(host.module->isShouldCloseWindow());
    // The simulated device names its output folder after the restore type, which is not the app
    // type. WhatsApp is app type 1 but restores into restore-2, the folder that other tests here
    // look for by name.
    const int restoreType = int(host.module->currentSocialApp()->restoreType());
    QVERIFY(QFileInfo(folder + QStringLiteral("/restored/restore-%1/Manifest.db").arg(restoreType)).exists());
    QVERIFY(hasEvent(QStringLiteral("RestoreSuccess")));
    if (type == 1 && !encrypted)
        screenshot(&host.window, QStringLiteral("chat-app-restore-success.png"));
    // Back returns to the list the restore came from.
    QTest::mouseClick(host.module->backButton(), Qt::LeftButton);
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeBackupList));
    // The delegate is a local object of this test, so the manager must let go of it before the
    // function ends. Later device events would otherwise go to a destroyed object.
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

// Each row breaks one condition and leaves the other values good, so the message shows which check
// refused. An empty version means that the app is not on the device.
void TestSocialAppRestore::checksRefuse_data()
{
    QTest::addColumn<QString>("installedVersion");
    QTest::addColumn<double>("deviceFree");
    QTest::addColumn<QString>("message");
    QTest::newRow("app not installed")
        << "" << 2e10 << "No WhatsApp detected! Please install it first and try again.";
    // One step below the 23.1 in the backup. The storage row installs 23.1 itself and gets past
    // this check, so an equal version is accepted.
    QTest::newRow("version too low")
        << "23.0" << 2e10 << "The WhatsApp version is too low in the target device, please update it first.";
    // One byte below 200,000,000. Divided by 1,000,000 this is 199.999999, and the message must
    // say 199.9: the figure is cut after one decimal. Rounding would give 200.0 and contradict the
    // refusal.
    QTest::newRow("199,999,999 bytes free")
        << "23.1" << 199999999.0
        << "Insufficient storage space on the device: a restore needs more than 200 MB free and the device "
           "has 199.9 MB free. Please clean up the device and try again.";
}

void TestSocialAppRestore::checksRefuse()
{
    QFETCH(QString, installedVersion);
    QFETCH(double, deviceFree);
    QFETCH(QString, message);
    const QString folder = m_devices + QStringLiteral("/d");
    // The backup holds version 23.1.0, which reads as 23.1.
    const IOSDevicePtr device = ChatAppDeviceFixture::connect(folder, Udid, QStringLiteral("15.4"));
    QVERIFY(!makeBackup(device, 1).isEmpty());
    // The backup was made while the app was installed and space was plentiful. Only now does the
    // device change, so what fails is the restore check and not the backup.
    QJsonObject json = ChatAppDeviceFixture::description(
        Udid, QStringLiteral("15.4"), {{QStringLiteral("freeBytes"), deviceFree}});
    // Replaces the app list of the standard description. An empty array removes WhatsApp,
    // otherwise it is the single app, in the version of the row.
    json.insert(QStringLiteral("apps"),
        installedVersion.isEmpty() ? QJsonArray()
                                   : QJsonArray {ChatAppDeviceFixture::app(1, installedVersion)});
    DeviceFolderFixture::writeJson(folder, json);
    IOSDeviceManager::shareManager()->simulatedBackend()->updateFromJson(Udid);
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 1);
    reachRestorePage(host);
    SARestoreViewController *page = host.module->restoreViewController();
    // The last answer closes the refusal itself. A missing app is refused right after the
    // overwrite question, which makes two messages. The other two rows also pass the question
    // about being logged in, which makes three.
    const auto asked = answerMessages(installedVersion.isEmpty()
            ? QList<QByteArray> {"leftButton", "rightButton"}
            : QList<QByteArray> {"leftButton", "rightButton", "rightButton"});
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QCOMPARE(asked->last(), message);
    // The start view stays; the user may try again.
    QCOMPARE(page->restoreViewType(), quint64(1));
    // Both the page's own state and the widget really shown are checked, since one could change
    // without the other.
    QCOMPARE(page->mainBox()->currentWidget(), page->startView());
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

// Uses LINE, type 4, because it asks just the overwrite question before the sheet. The sheet is
// then tried twice, once with the setting still on and once after it was turned off.
void TestSocialAppRestore::findMyIphone()
{
    const QString folder = m_devices + QStringLiteral("/d");
    const IOSDevicePtr device = ChatAppDeviceFixture::connect(
        folder, Udid, QStringLiteral("15.4"), {{QStringLiteral("findMyIphone"), true}});
    QVERIFY(!makeBackup(device, 4).isEmpty());
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 4);
    reachRestorePage(host);
    SARestoreViewController *page = host.module->restoreViewController();
    const auto asked = answerMessages({"leftButton"});
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QCOMPARE(asked->size(), 1);
    // The sheet is not modal for the test: the click returns and the sheet is waited for. The null
    // check comes first because the controller may not exist yet.
    QTRY_VERIFY(page->findMyiPhoneWinCtr() && page->findMyiPhoneWinCtr()->isSheetOpen());
    screenshot(page->findMyiPhoneWinCtr()->window(), QStringLiteral("chat-app-restore-findmy.png"));
    // Still on: "Try Again" keeps the sheet.
    page->findMyiPhoneWinCtr()->rightButton()->click();
    QVERIFY(page->findMyiPhoneWinCtr()->isSheetOpen());
    QVERIFY(hasEvent(QStringLiteral("RestoreSituation"), QStringLiteral("CloseFindiPhone")));
    // The standard description has no findMyIphone entry, so writing it turns the setting off. The
    // backend has to re-read the file before the second click, or the sheet would find the old
    // state.
    DeviceFolderFixture::writeJson(folder, ChatAppDeviceFixture::description(Udid, QStringLiteral("15.4")));
    IOSDeviceManager::shareManager()->simulatedBackend()->updateFromJson(Udid);
    // The restore goes on from the sheet without asking the overwrite question again. No further
    // answer is queued here.
    page->findMyiPhoneWinCtr()->rightButton()->click();
    QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
    QVERIFY(page->restoreSuccess());
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

// The first row lets the restore fail by itself. The other two unplug the device halfway and
// differ in which device comes back.
void TestSocialAppRestore::tryAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("failed, same device still there") << "stayed";
    QTest::newRow("unplugged during the restore, same device back") << "same";
    QTest::newRow("unplugged during the restore, another device") << "other";
}

void TestSocialAppRestore::tryAgain()
{
    QFETCH(QString, how);
    const QString folder = m_devices + QStringLiteral("/d");
    const IOSDevicePtr device = ChatAppDeviceFixture::connect(folder, Udid, QStringLiteral("15.4"));
    QVERIFY(!makeBackup(device, 1).isEmpty());
    // The restore fails while the device stays, or is held until the device is unplugged.
    const QJsonObject script = how == QLatin1String("stayed")
        ? QJsonObject {{"restoreResult", 1}, {"restoreError", 7}}
        : QJsonObject {{"stepDelayMs", 10}};
    // The script is written after makeBackup, so that the failure or the delay applies to the
    // restore and leaves the backup alone.
    DeviceFolderFixture::writeJson(folder,
        ChatAppDeviceFixture::description(
            Udid, QStringLiteral("15.4"), {{QStringLiteral("script"), script}}));
    IOSDeviceManager::shareManager()->simulatedBackend()->updateFromJson(Udid);
    auto holding = std::make_shared<HoldingClock>();
    // Holds for the two unplugging rows only. With a delay of 10 ms per step the device layer has
    // a sleep to be held in; the usual clock would let it pass at once and the restore would be
    // over before the device could be unplugged.
    holding->hold.store(how != QLatin1String("stayed"));
    Clock::setCurrent(Clock::DeviceLayer, holding);
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 1);
    reachRestorePage(host);
    SARestoreViewController *page = host.module->restoreViewController();
    const auto asked = answerMessages({"leftButton", "rightButton"});
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QCOMPARE(asked->size(), 2);
    if (how == QLatin1String("stayed")) {
        // The scripted error ends the restore while the device is still connected, so the page
        // goes to its result view with no message box about a lost device.
        QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
        QVERIFY(!page->restoreSuccess());
        QCOMPARE(page->result().noticeLabel->text(),
            QStringLiteral("Restore failed! Please reconnect your device and try again!"));
        screenshot(&host.window, QStringLiteral("chat-app-restore-failed.png"));
        // The device stayed connected: Try again restores again at once, without a word of disconnection.
        DeviceFolderFixture::writeJson(
            folder, ChatAppDeviceFixture::description(Udid, QStringLiteral("15.4")));
        // The description without a script makes the next restore succeed. Nothing is reconnected,
        // so the page must still hold its device for the button to work.
        IOSDeviceManager::shareManager()->simulatedBackend()->updateFromJson(Udid);
        QTest::mouseClick(page->result().button, Qt::LeftButton);
        // The first attempt ended on view type 3 as well. What tells the second one apart is
        // restoreSuccess, which was false before the click.
        QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
        QVERIFY(page->restoreSuccess());
        QVERIFY(!hasEvent(QStringLiteral("RestoreSituation"), QStringLiteral("RestoreDeviceHasDisconnect")));
    } else {
        // Waits until the restore is stopped inside a sleep. Unplugging before this point could
        // catch it before it had begun, which would be a different case.
        QVERIFY(runUntil(m_clock.get(), [holding] { return holding->waiting.load(); }));
        QVERIFY(page->isRestoring());
        screenshot(&host.window, QStringLiteral("chat-app-restore-restoring.png"));
        // Unplugged during the restore: the device's end decides, told once.
        const auto gone = answerMessages({"rightButton"});
        QVERIFY(IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(Udid));
        // The held restore is released only after the module has lost its device. Released
        // earlier, it could finish successfully and the row would no longer test a departure.
        QTRY_VERIFY(!host.module->currentDevice());
        holding->hold.store(false);
        QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
        QVERIFY(!page->restoreSuccess());
        QCOMPARE(
            gone->value(0), QStringLiteral("Device has disconnected! Please reconnect it and try again."));
        QVERIFY(host.module->homeButton()->isEnabled());
        // Connecting the same folder again gives the same identifier, while the other row
        // describes a new device in a second folder with OtherUdid.
        const IOSDevicePtr next = how == QLatin1String("same")
            ? IOSDeviceManager::shareManager()->simulatedBackend()->connect(folder)
            : ChatAppDeviceFixture::connect(
                m_devices + QStringLiteral("/e"), OtherUdid, QStringLiteral("15.4"));
        QVERIFY(next);
        // The page takes up the new device while it still shows the failed result. In both rows
        // the button is therefore pressed with a device present, and the outcome depends on which
        // one it is.
        QTRY_COMPARE(page->currentDevice(), next);
        if (how == QLatin1String("same")) {
            QTest::mouseClick(page->result().button, Qt::LeftButton);
            QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
            QVERIFY(page->restoreSuccess());
        } else {
            const auto told = answerMessages({"rightButton"});
            QTest::mouseClick(page->result().button, Qt::LeftButton);
            // A different device is not accepted as a replacement: the page reports the original
            // as disconnected and goes back to the list, so the backup does not overwrite a device
            // the user did not choose.
            QCOMPARE(told->value(0),
                QStringLiteral("Device has disconnected! Please reconnect it and try again."));
            QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeBackupList));
        }
    }
    // init renews the screen clock but not this one, so without this line later tests would run on
    // the clock made for holding.
    Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

// Covers a restore that is refused before any device work. The page must still leave its restoring
// state, or the user would be stuck with Home and Back disabled.
void TestSocialAppRestore::restoreThatNeverStarts()
{
    const QString folder = m_devices + QStringLiteral("/d");
    const IOSDevicePtr device = ChatAppDeviceFixture::connect(folder, Udid, QStringLiteral("15.4"));
    const QString backup = makeBackup(device, 1);
    QVERIFY(!backup.isEmpty());
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 1);
    reachRestorePage(host);
    SARestoreViewController *page = host.module->restoreViewController();
    // The folder goes between the list and the restore.
    QVERIFY(QDir(backup).removeRecursively());
    const auto asked = answerMessages({"leftButton", "rightButton"});
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    // Both questions are still asked although the folder is gone, so the missing backup is noticed
    // after the user has confirmed and not before.
    QCOMPARE(asked->size(), 2);
    // The page ends on its result view: Home and Back work and the window may close.
    QTRY_COMPARE(page->restoreViewType(), quint64(3));
    QVERIFY(!page->restoreSuccess());
    QCOMPARE(page->result().noticeLabel->text(), QStringLiteral("The backup does not exist or was corrupt!"));
    QVERIFY(host.module->homeButton()->isEnabled());
    QVERIFY(host.module->backButton()->isEnabled());
    QVERIFY(host.module->isShouldCloseWindow());
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

namespace {

// Every file below folder (links not followed) with a digest of its content.
QMap<QString, QByteArray> treeDigest(const QString &folder)
{
    // Keys are paths relative to the folder, so two digests are equal when names and contents
    // agree. A file added, removed or changed makes them differ; a change of date alone does not.
    QMap<QString, QByteArray> out;
    // Hidden files are included so that a stray one is noticed as well. A file that cannot be
    // opened is left out of the map, and so counts as missing in a comparison.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            out.insert(QDir(folder).relativeFilePath(path),
                QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return out;
}

} // namespace

// Three kinds of damage that need different checks: a size that is too small, a right size with
// wrong content, and no file at all.
void TestSocialAppRestore::damagedBackupRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("database cut short") << "truncated";
    QTest::newRow("database of garbage, same size") << "garbage";
    QTest::newRow("database missing") << "missing";
}

// A damaged WhatsApp backup is refused before the device is touched: the
// result view says that the backup is damaged and nothing was changed, and
// the device's data is exactly as before.
void TestSocialAppRestore::damagedBackupRefused()
{
    QFETCH(QString, damage);
    const QString folder = m_devices + QStringLiteral("/d");
    const IOSDevicePtr device = ChatAppDeviceFixture::connect(folder, Udid, QStringLiteral("15.4"));
    const QString backup = makeBackup(device, 1);
    QVERIFY(!backup.isEmpty());
    // An iOS backup stores a file under the SHA-1 of its domain, a hyphen and its relative path,
    // in hex. The file lies in a subfolder named after the first two digits, so an id that starts
    // with 7c is found under 7c/.
    const QString fileID = QString::fromLatin1(QCryptographicHash::hash(
        "AppDomainGroup-group.net.whatsapp.WhatsApp.shared-ChatStorage.sqlite", QCryptographicHash::Sha1)
                                                   .toHex());
    const QString stored = backup + QLatin1Char('/') + fileID.left(2) + QLatin1Char('/') + fileID;
    QFile file(stored);
    QVERIFY(file.exists());
    // Read before the damage is done, because both the half length and the garbage length are
    // worked out from it.
    const qint64 size = file.size();
    if (damage == QLatin1String("missing")) {
        QVERIFY(file.remove());
    } else {
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("truncated")) {
            // The first half stays as it was, header included, so looking at the start of the file
            // would not show the damage.
            QVERIFY(file.resize(size / 2));
        } else {
            // The text has 15 characters, and the length of 16 takes in the closing zero byte,
            // which together form the SQLite file header. With size - 16 bytes after it the length
            // is unchanged: for 4096 bytes, 16 + 4080. Neither the header nor the size gives the
            // damage away.
            file.write(QByteArray("SQLite format 3", 16));
            file.write(QByteArray(size - 16, '\x5a'));
        }
        // Closing writes out buffered data, so the restore reads the damaged file and not the old
        // content.
        file.close();
    }
    // This is the device's own data, not the damaged backup on the computer. It is taken after
    // makeBackup, so that just the refused restore lies between the two digests.
    const QMap<QString, QByteArray> before = treeDigest(folder + QStringLiteral("/backup"));
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 1);
    reachRestorePage(host);
    SARestoreViewController *page = host.module->restoreViewController();
    const auto asked = answerMessages({"leftButton", "rightButton"});
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
    QVERIFY(!page->restoreSuccess());
    QCOMPARE(page->result().titleLabel->text(), QStringLiteral("Restore failed!"));
    QVERIFY2(page->result().noticeLabel->text().contains(QStringLiteral("backup is damaged")),
        qPrintable(page->result().noticeLabel->text()));
    QVERIFY(page->result().noticeLabel->text().contains(QStringLiteral("was not changed")));
    QCOMPARE(treeDigest(folder + QStringLiteral("/backup")), before);
    // No output folder may exist either. Unchanged data alone would not rule out that the restore
    // had begun.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/restored/restore-2")));
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

// A device whose backup/ is a link to a folder it does not own (as the sample
// set-up links the sample backup) gets its own copy at the first restore; the
// linked folder is never written.
void TestSocialAppRestore::restoreNeverWritesThroughLink()
{
    const QString folder = m_devices + QStringLiteral("/d");
    const IOSDevicePtr device = ChatAppDeviceFixture::connect(folder, Udid, QStringLiteral("15.4"));
    const QString shared = m_root.filePath(QStringLiteral("shared-sample"));
    // The folder lies outside m_devices, so init does not remove it. It has to be gone here
    // because QDir::rename fails when the target exists.
    QDir(shared).removeRecursively();
    QVERIFY(QDir().rename(folder + QStringLiteral("/backup"), shared));
    QVERIFY(QFile::link(shared, folder + QStringLiteral("/backup")));
    const QString backup = makeBackup(device, 1);
    QVERIFY(!backup.isEmpty());
    // Taken after the backup has read through the link and before the restore. The check for files
    // guards against comparing two empty maps, which would pass whatever happened.
    const QMap<QString, QByteArray> sample = treeDigest(shared);
    QVERIFY(!sample.isEmpty());
    // The backup restored holds only its app's part: after the restore the
    // device's backup/ differs from the sample.
    IOSBackupManager::shareManager()->restoreDevice(device, backup, 2);
    // The restore is started directly at the manager, without the page, so the test has to wait
    // for the worker before it looks at the folders.
    QVERIFY(IOSBackupManager::shareManager()->waitForDone(20000));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/restored/restore-2/Manifest.db")));
    QCOMPARE(treeDigest(shared), sample);
    const QFileInfo own(folder + QStringLiteral("/backup"));
    // isDir also returns true for a link that leads to a folder, so the second half is what proves
    // that the link was replaced by a real folder.
    QVERIFY(own.isDir() && !own.isSymLink());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/backup/Manifest.db")));
    QFile::remove(folder + QStringLiteral("/backup"));
}

// Both rows choose the second device as the target. They differ in which of the two is then
// unplugged.
void TestSocialAppRestore::chooseTargetDevice_data()
{
    QTest::addColumn<bool>("unplugTarget");
    QTest::newRow("the other device unplugged") << false;
    QTest::newRow("the chosen target unplugged") << true;
}

// Two devices connected: the start view offers the target, the restore goes
// to the one chosen, and only the target's departure stops the road.
void TestSocialAppRestore::chooseTargetDevice()
{
    QFETCH(bool, unplugTarget);
    const QString first = m_devices + QStringLiteral("/d");
    const QString second = m_devices + QStringLiteral("/e");
    const IOSDevicePtr a = ChatAppDeviceFixture::connect(first, Udid, QStringLiteral("15.4"));
    QVERIFY(!makeBackup(a, 1).isEmpty());
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 1);
    reachRestorePage(host);
    SARestoreViewController *page = host.module->restoreViewController();
    QCOMPARE(page->currentDevice(), a);
    // One device: nothing to choose.
    QVERIFY(page->targetRow()->isHidden());
    // The second device joins while the restore page is already open. The main window keeps the
    // first, so the page has to notice the newcomer and offer it without being opened again.
    const IOSDevicePtr b = ChatAppDeviceFixture::connect(second, OtherUdid, QStringLiteral("15.4"),
        {{QStringLiteral("name"), QStringLiteral("Second iPhone")}});
    QVERIFY(b);
    QTRY_VERIFY(!page->targetRow()->isHidden());
    QCOMPARE(page->targetBox()->count(), 2);
    if (!unplugTarget)
        screenshot(&host.window, QStringLiteral("chat-app-restore-target.png"));
    // Chosen from the keyboard.
    page->targetBox()->setFocus();
    // The box starts on the first device, so one press of Down moves from entry 0 to entry 1. The
    // page must take the new device over at once, together with its name in the title.
    QTest::keyClick(page->targetBox(), Qt::Key_Down);
    QCOMPARE(page->currentDevice(), b);
    QVERIFY(page->startViewTitleLabel()->text().contains(QStringLiteral("Second iPhone")));
    if (unplugTarget) {
        const auto gone = answerMessages({"rightButton"});
        QVERIFY(IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(OtherUdid));
        // Losing the target leads back to the entrance, although the first device is still
        // connected. The check that follows makes sure the restore did not move over to that one.
        QTRY_COMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeEntrance));
        QCOMPARE(
            gone->value(0), QStringLiteral("Device has disconnected! Please reconnect it and try again."));
        QVERIFY(!QFileInfo::exists(first + QStringLiteral("/restored")));
    } else {
        // The other device leaves: the choice goes, the target stays.
        QVERIFY(IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(Udid));
        QTRY_VERIFY(page->targetRow()->isHidden());
        QCOMPARE(page->currentDevice(), b);
        // The start view counts as 0 here because no restore was attempted yet. In checksRefuse it
        // is 1 after a refused attempt.
        QCOMPARE(page->restoreViewType(), quint64(0));
        const auto asked = answerMessages({"leftButton", "rightButton"});
        QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
        QCOMPARE(asked->size(), 2);
        QVERIFY(runUntil(m_clock.get(), [page] { return page->restoreViewType() == 3; }));
        QVERIFY(page->restoreSuccess());
        // Output must exist in the folder of the chosen device and not in that of the first, whose
        // backup was used. A backup may thus be restored to a device other than its source.
        QVERIFY(QFileInfo::exists(second + QStringLiteral("/restored/restore-2/Manifest.db")));
        QVERIFY(!QFileInfo::exists(first + QStringLiteral("/restored")));
    }
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

// The list shows every cell whole at the default window size, the whole
// text again as the tooltip, and keeps the widths the user gave the columns.
void TestSocialAppRestore::listColumnsAreWhole()
{
    // A long device name, since it becomes part of the backup name and is the text most likely to
    // be cut.
    const IOSDevicePtr device
        = ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"),
            {{QStringLiteral("name"), QStringLiteral("Anna's iPhone SE (2nd generation)")}});
    QVERIFY(!makeBackup(device, 1).isEmpty());
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 1);
    VXTableView *table = host.module->listViewController()->tableView();
    QTRY_VERIFY(host.module->listViewController()->backupFileManager()->entityAtIndex(0)->loadedSize());
    // The measured size reaches its cell from the event loop.
    QTRY_VERIFY([table] {
        auto *size = qobject_cast<BackupTextCellView *>(
            table->viewAtColumn(table->columnWithIdentifier(QStringLiteral("strSize")), 0));
        // While a size is being measured the record shows "...", so a text ending in B, as in KB
        // or MB, means that the measured value has arrived. The cell is looked up again on each
        // try and may be null.
        return size && size->cellText().endsWith(QLatin1Char('B'));
    }());
    const QStringList columns {QStringLiteral("backupName"), QStringLiteral("date"),
        QStringLiteral("appVersion"), QStringLiteral("iosVersion"), QStringLiteral("strSize")};
    QHash<QString, QString> shown;
    for (const QString &identifier : columns) {
        auto *cell = qobject_cast<BackupTextCellView *>(
            table->viewAtColumn(table->columnWithIdentifier(identifier), 0));
        QVERIFY2(cell, qPrintable(identifier));
        QVERIFY2(!cell->cellText().isEmpty(), qPrintable(identifier));
        // The text field must hold the same text as the cell. If it had been shortened to fit the
        // column, the two would differ.
        QCOMPARE(cell->textField()->text(), cell->cellText());
        QCOMPARE(cell->toolTip(), cell->cellText());
        shown.insert(identifier, cell->cellText());
    }
    QVERIFY(shown.value(QStringLiteral("backupName")).contains(QStringLiteral("(2nd generation)")));
    // The time must end in seconds, as in 14:05:09. They stand last and would be the first to go
    // if the text were cut.
    QVERIFY2(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d$"))
                 .match(shown.value(QStringLiteral("date")))
                 .hasMatch(),
        qPrintable(shown.value(QStringLiteral("date"))));
    QCOMPARE(shown.value(QStringLiteral("iosVersion")), QStringLiteral("15.4"));
    QVERIFY2(shown.value(QStringLiteral("strSize")).endsWith(QLatin1Char('B')),
        qPrintable(shown.value(QStringLiteral("strSize"))));
    screenshot(&host.window, QStringLiteral("chat-app-list-columns.png"));
    // A width the user set is there again in the next list.
    table->headerView()->resizeSection(table->columnWithIdentifier(QStringLiteral("backupName")), 260);
    QTest::mouseClick(host.module->backButton(), Qt::LeftButton);
    // Going back to the entrance and opening the list again is what makes the stored width count,
    // since the list has to set its columns up anew.
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeEntrance));
    QTest::mouseClick(host.module->restoreButton(), Qt::LeftButton);
    QVERIFY(waitForList(host));
    // The table is fetched through the module again and not through the earlier pointer, because
    // the list may be a new object by now.
    QCOMPARE(host.module->listViewController()
                 ->tableView()
                 ->tableColumnWithIdentifier(QStringLiteral("backupName"))
                 ->width(),
        260);
    // init does not clear this setting, so the 260 would otherwise carry over into the lists of
    // later tests.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("SABackupListColumnWidths"));
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

void TestSocialAppRestore::listViewDeleteAndEmpty()
{
    const IOSDevicePtr device
        = ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"));
    QVERIFY(!makeBackup(device, 5).isEmpty());
    // Unplugged before the list opens: viewing and deleting work on the stored backup and need no
    // device.
    IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(Udid);
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 5);
    SABackupListViewController *list = host.module->listViewController();
    QCOMPARE(list->backupFileManager()->count(), 1);
    // View opens the results screen; Back from there returns to the list.
    list->clickLookBackupAction(0);
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeResults));
    DataDisplayViewController *screen = host.module->dataDisplayViewController();
    // Parsing runs in the background, so this wait gets 30 seconds in place of the usual five.
    // Going back is tried only after the screen has appeared and finished.
    QTRY_VERIFY_WITH_TIMEOUT(screen->viewDidAppeared() && !screen->isParsing(), 30000);
    // Leaving the results screen asks for confirmation, so the answer must be queued before the
    // back action.
    answerMessage("leftButton");
    screen->clickBackAction();
    QTRY_COMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeBackupList));
    // The controller is fetched again after the return, since the earlier pointer may belong to a
    // list that is gone.
    list = host.module->listViewController();
    QVERIFY(waitForList(host));
    // The delete button shows once the size is known.
    QTRY_VERIFY(list->backupFileManager()->entityAtIndex(0)->loadedSize());
    auto *deleteButton = list->tableView()->findChild<VXButton *>(QStringLiteral("deleteButton"));
    QTRY_VERIFY(deleteButton && deleteButton->isVisible());
    // The move to the Trash fails: the row stays and the user hears why.
    TrashMove::setMoverForTesting([](const QString &, QString *reason) {
        *reason = QStringLiteral("(the disk refused)");
        return false;
    });
    // The first answer confirms the deletion, the second closes the message about its failure. The
    // second is waited for because the move need not be finished when the action returns.
    const auto refused = answerMessages({"leftButton", "rightButton"});
    list->clickDeleteBackupAction(0);
    QTRY_COMPARE(refused->size(), 2);
    // Takes the failing mover away before the next attempt, which has to succeed.
    TrashMove::setMoverForTesting({});
    QCOMPARE(
        refused->at(1), QStringLiteral("The backup could not be moved to the Trash. (the disk refused)"));
    QCOMPARE(list->backupFileManager()->count(), 1);
    // The folder must still be on the disk as well as in the list. A row that stayed while its
    // files were gone would be worse than an honest failure.
    QVERIFY(!QDir(folderOf(5)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    auto question = answerMessage("leftButton");
    list->clickDeleteBackupAction(0);
    QCOMPARE(*question, QStringLiteral("Are you sure you want to delete this backup file?"));
    QTRY_COMPARE(list->backupFileManager()->count(), 0);
    QTRY_VERIFY(list->hasNoBackupView()->isVisible());
    QCOMPARE(
        list->hasNoBackupLabel()->text(), QStringLiteral("No backup file was found. Please back up first!"));
    // Checked separately from the row count, because the row may disappear before the move on the
    // disk has finished.
    QTRY_VERIFY(QDir(folderOf(5)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    screenshot(&host.window, QStringLiteral("chat-app-list-empty.png"));
    // "Restore" with nothing selected names the app.
    auto none = answerMessage("rightButton");
    QTest::mouseClick(host.module->nextButton(), Qt::LeftButton);
    QCOMPARE(*none, QStringLiteral("Select a WeChat backup file to restore"));
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

void TestSocialAppRestore::permissionGuide()
{
    // A backup folder that cannot be listed (a file in a folder's place
    // stands for it here, whoever runs the test).
    const QString refused = m_root.filePath(QStringLiteral("refused-backups"));
    // An ordinary file is used because removing the read permission from a folder would not stop a
    // user with administrator rights.
    QFile file(refused);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    BackupFileManager::addUserBackupFolder(refused);
    const IOSDevicePtr device
        = ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"));
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 3);
    SABackupListViewController *list = host.module->listViewController();
    // Besides the refused folder there is no Kik backup, so the list is empty and shows the
    // permission link. Other empty lists have no such reason.
    QTRY_COMPARE(list->backupFileManager()->count(), 0);
    QTRY_VERIFY(list->hasNoBackupView()->isVisible());
    QVERIFY(list->linkTextField()->isVisible());
    screenshot(&host.window, QStringLiteral("chat-app-list-permission.png"));
    // The guide: refresh before access changes nothing; after, it closes and
    // the list shows the iTunes-style backup that holds Kik.
    bool stayedOpen = false;
    // Runs inside the activateLink call further down, while the guide is open. The captured
    // references are therefore still alive, and stayedOpen can be read as soon as that call
    // returns.
    whenModal([&, refused](QWidget *window) {
        auto *refresh = window->findChild<KUILinkTextField *>(QStringLiteral("permissionStep3"));
        if (!refresh)
            return;
        screenshot(window, QStringLiteral("chat-app-list-guide.png"));
        activateLink(refresh);
        stayedOpen = window->isVisible();
        // Putting a folder where the file was plays the part of the user granting access. The
        // backup has to be finished before the second refresh, or the guide could find the folder
        // still empty.
        QFile::remove(refused);
        QDir().mkpath(refused);
        IOSBackupManager::shareManager()->backupDevice(device, refused, false, 0x80000, false);
        IOSBackupManager::shareManager()->waitForDone(20000);
        activateLink(refresh);
    });
    activateLink(list->linkTextField());
    // Stays false as well if the guide never opened or had no refresh link, so this also proves
    // that the handler ran.
    QVERIFY(stayedOpen);
    QVERIFY(hasEvent(QStringLiteral("SipGuidePage"), QStringLiteral("Refresh")));
    QVERIFY(waitForList(host));
    QCOMPARE(list->backupFileManager()->count(), 1);
    QVERIFY(list->backupFileManager()->entityAtIndex(0)->iTunesBackup());
    QVERIFY(!list->linkTextField()->isVisible());
    // iTunes backups never show the delete button.
    QTRY_VERIFY(list->backupFileManager()->entityAtIndex(0)->loadedSize());
    // The button may be missing or merely hidden, and both are accepted. The size is waited for
    // first, since before that the button would be hidden for any backup.
    auto *deleteButton = list->tableView()->findChild<VXButton *>(QStringLiteral("deleteButton"));
    QVERIFY(!deleteButton || !deleteButton->isVisible());
    // The folder is stored in the user's settings, so the test removes its own entry.
    BackupFileManager::removeUserBackupFolder(refused);
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

void TestSocialAppRestore::refreshWhileMeasuring()
{
    const IOSDevicePtr device
        = ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"));
    // Six records give the measuring enough work that it can still be going on when the refreshes
    // below begin.
    for (int i = 0; i < 6; ++i)
        QVERIFY(!makeBackup(device, 1).isEmpty());
    SocialAppHost host;
    DeviceEvents events;
    openList(host, events, 1);
    SABackupListViewController *list = host.module->listViewController();
    QCOMPARE(list->backupFileManager()->count(), 6);
    // Refreshes one after another while the first sizes are measured: the
    // table always reads the list it was reloaded with, and a measurement
    // of a record no longer listed redraws nothing.
    for (int round = 0; round < 5; ++round) {
        list->refreshBackupList();
        // Compared before events are processed, so the table and the list must agree as soon as
        // the refresh returns. Processing events afterwards lets late measurements arrive between
        // two refreshes.
        QCOMPARE(list->tableView()->numberOfRows(), list->backupFileManager()->count());
        QCoreApplication::processEvents();
    }
    QVERIFY(waitForList(host));
    QCOMPARE(list->backupFileManager()->count(), 6);
    QCOMPARE(list->tableView()->numberOfRows(), 6);
    // While the size is missing, the right side scrolls to the last row and then yields false
    // through the comma operator, so QTRY_VERIFY tries again. This helps when only rows in view
    // are measured.
    QTRY_VERIFY(list->backupFileManager()->entityAtIndex(5)->loadedSize()
        || (list->tableView()->scrollRowToVisible(5), false));
    // "..." is what a record shows until it is measured, so the first row must have received its
    // size despite the five refreshes.
    QVERIFY(list->backupFileManager()->entityAtIndex(0)->strSize() != QStringLiteral("..."));
    IOSDeviceManager::shareManager()->setDelegate<DeviceEvents>(nullptr);
}

// Written out in place of QTEST_MAIN so that the resources can be registered between creating the
// application and running the tests.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Resources in a static library are not registered by themselves, and this call does it. The
    // macro must not be used inside a namespace.
    Q_INIT_RESOURCE(kovamir_resources);
    TestSocialAppRestore test;
    // The exit code is the number of failed tests, so zero means success for whatever runs the
    // program.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_socialapprestore.moc"
