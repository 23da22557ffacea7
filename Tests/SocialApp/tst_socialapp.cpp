// The chat-app module and its backup page driven as a user would on
// simulated devices: choosing an app, the connect page, the backup with its
// checks, scripted failures, Stop, unplugging, the device's own backup
// password, and the new backup in the results screen.

#include "SocialAppTestSupport.h"

#include "SocialApp/SABackupPasswordWindowController.h"
#include "SocialApp/SABackupViewController.h"
#include "SocialApp/SAConnectViewController.h"
#include "SocialApp/SocialAppItem.h"
#include "Results/LeftDataViewController.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/VXButton.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/Clock.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tests connect their main device under this one identifier, and device state, disconnects and
// the password mark are looked up by it. A mark left pending by one test would therefore be found
// by the next test that connects a device.
const QString Udid = QStringLiteral("00008030-001A2B3C4D5E6F70");

// Maps the tests' app numbers to the data type whose row is looked up in the results screen. The
// default branch serves 5, and would also take a number outside 1 to 5.
IOSDataType dataTypeOf(int type)
{
    switch (type) {
    case 1:
        return IOSDataTypeWhatsApp;
    case 2:
        return IOSDataTypeViber;
    case 3:
        return IOSDataTypeKik;
    case 4:
        return IOSDataTypeLine;
    default:
        return IOSDataTypeWeChat;
    }
}

// List position of each app type (WhatsApp, LINE, Kik, Viber, WeChat).
int positionOf(int type)
{
    // Indexed by type, which must lie in 1 to 5; slot 0 is only a filler because types start at 1.
    // It is the inverse of the order checked in appTable(): type 2 gives position 3, and type 4
    // gives position 1.
    static const int positions[] = {0, 0, 3, 2, 1, 4};
    return positions[type];
}

// Backups are kept in one folder per app below the documents backup path, so type 4 ends in
// "/LINE". The table is indexed like the one in positionOf(), with an unused first entry.
QString folderOf(int type)
{
    static const char *const names[] = {"", "WhatsApp", "Viber", "Kik", "LINE", "WeChat"};
    return GlobalFunction::documentBackupPath() + QLatin1Char('/') + QString::fromLatin1(names[type]);
}

QStringList backupsIn(const QString &folder)
{
    // Counts directories only, including one under a "_bak" name. A folder that does not exist
    // gives an empty list too, so isEmpty() holds both when no backup was ever begun and when an
    // unfinished one was removed.
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// Each test builds its own window and device, starts a backup through startBackup() and then
// drives two separate clocks. The module's timed steps go on only when runUntil() moves m_clock,
// while m_holdingClock can freeze the device in the middle of its backup. Work that follows
// neither clock, such as page changes and the removal of folders, is awaited with the QTRY macros.
// init() and cleanup() run around every data row, so no row may count on what an earlier one left.
class TestSocialApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void appTable();
    void backUpAndViewEachApp_data();
    void backUpAndViewEachApp();
    void refusals_data();
    void refusals();
    void failedBackupsAreRemoved_data();
    void failedBackupsAreRemoved();
    void stopAndUnplugDuringBackup_data();
    void stopAndUnplugDuringBackup();
    void unplugDuringChecks();
    void appWithoutDataSaysSo();
    void moduleGoesWhileTheDeviceReports();
    void ownPasswordIsOfferedBack_data();
    void ownPasswordIsOfferedBack();
    void connectPageAndNavigation();
    void closingTheWindow();

private:
    // Chooses the app and clicks Backup; the backup page is then in front.
    void startBackup(SocialAppHost &host, int type);
    // Moves the clock on until the backup page shows its result.
    bool waitForResult(SocialAppHost &host);
    // A device script whose backup takes its time, for a test that acts
    // while it runs.
    static QJsonObject slowBackup();
    // Until the device is held in its backup after `files` files: by the
    // clock on the simulated backend; on the real one, whose device keeps
    // its own time, until that many files came.
    bool waitHeld(int files);
    void screenshot(QWidget *widget, const QString &name);

    // Holds the defaults file, the device folders and the root of the standard paths. The folder
    // is deleted with the test object, at the end of main().
    QTemporaryDir m_root;
    QString m_devices;
    // Drives the device-screens layer, including the wait before the page's checks. A step
    // scheduled on it stays pending until a test moves the clock.
    std::shared_ptr<ManualClock> m_clock;
    // Serves the device layer. Tests set skip and hold to choose where the device stops, and
    // waiting tells them that it got there.
    std::shared_ptr<HoldingClock> m_holdingClock;
};

void TestSocialApp::initTestCase()
{
    // The paths and the defaults are moved into the temporary folder before the first init() runs,
    // because init() deletes the whole folder that documentBackupPath() names.
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.plist")));
    Helper::setNetworkOverrideForTesting(1);
    m_devices = m_root.filePath(QStringLiteral("devices"));
}

void TestSocialApp::init()
{
    // A test that failed early may leave an answer waiting for a message that never came. It is
    // dropped first, or it would click a button in this test's first message.
    cancelPendingMessageBoxAnswers();
    IOSDeviceManager::shareManager()->resetForTesting();
    // Both clocks are new objects for each test, so a raised hold or a step still scheduled by an
    // earlier test cannot act in this one.
    m_holdingClock = std::make_shared<HoldingClock>();
    Clock::setCurrent(Clock::DeviceLayer, m_holdingClock);
    m_clock = std::make_shared<ManualClock>();
    Clock::setCurrent(Clock::DeviceScreens, m_clock);
    // Plenty for the Mac check: 40 % of 1e12 is 4e11 bytes, far above the 2.5e8 the refusals need
    // at most. refusals() replaces the value with that of its row.
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    VXGALogManager::shared()->clearRecordedEvents();
    // With the backups of earlier tests gone, a test can expect exactly one folder after a success
    // and none after a failure.
    QDir(GlobalFunction::documentBackupPath()).removeRecursively();
    QDir(m_devices).removeRecursively();
}

// Also runs after a failed test, so it has to cope with a backup that is still held. The hold is
// released first; the backup is then stopped and waited for, the pool's remaining work is let
// finish, and the devices are taken away last, when no job uses them any more.
void TestSocialApp::cleanup()
{
    m_holdingClock->hold.store(false);
    IOSBackupManager::shareManager()->stopBackUp();
    IOSBackupManager::shareManager()->waitForDone(20000);
    QThreadPool::globalInstance()->waitForDone(20000);
    QVERIFY(TestDeviceBackend::disconnectAll());
    GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
}

void TestSocialApp::screenshot(QWidget *widget, const QString &name)
{
    // Pictures are written only when this variable names a folder. Otherwise the helper returns
    // before it runs the event loop, so an ordinary run is not changed by the calls.
    const QString folder = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // Lets pending layout and paint events run, so that the picture shows the state the test has
    // just reached.
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(QDir(folder).filePath(name)));
}

// The module must already have a usable device, otherwise Backup leads to the connect page. On
// return the backup page is in front but m_clock has not moved, so its checks are still to come.
// That gap lets callers queue an answer or unplug the device before the first check.
void TestSocialApp::startBackup(SocialAppHost &host, int type)
{
    chooseApp(host.module, positionOf(type));
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeEntrance));
    QTest::mouseClick(host.module->backupButton(), Qt::LeftButton);
    // A usable device goes straight on to the backup page.
    QTRY_COMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeBackup));
}

QJsonObject TestSocialApp::slowBackup()
{
    // On the real backend the device runs on real time, so its steps are stretched to 300 ms to
    // leave the test room to act. The simulated one is stopped by m_holdingClock and needs only 10
    // ms.
    return {
        {QStringLiteral("script"), QJsonObject {{"stepDelayMs", TestDeviceBackend::isReal() ? 300 : 10}}}};
}

bool TestSocialApp::waitHeld(int files)
{
    // The simulated device stops where the caller set skip before starting, so files is not used
    // here; the waiting flag alone says that the device is held.
    if (!TestDeviceBackend::isReal())
        return runUntil(m_clock.get(), [this] { return m_holdingClock->waiting.load(); });
    // Here 0 fails at once, and any higher number waits for a backup folder to appear. Only the
    // folder of type 1 is watched, so callers have to back up WhatsApp.
    return files > 0 && runUntil(m_clock.get(), [this] { return !backupsIn(folderOf(1)).isEmpty(); });
}

bool TestSocialApp::waitForResult(SocialAppHost &host)
{
    // The page is asked for anew at each look. It may not exist at first, and after "Try again" it
    // is another object, so a pointer taken before the wait could be the wrong one.
    return runUntil(m_clock.get(), [&host] {
        return host.module->backupViewController() && host.module->backupViewController()->isResultShown();
    });
}

void TestSocialApp::appTable()
{
    const QList<SocialAppItemPtr> items = SocialAppItem::socialAppItems();
    QCOMPARE(items.size(), 5);
    // These lists run in parallel by list position, not by type: position 3 holds type 2,
    // "com.viber" and restore type 3.
    const QList<SocialAppType> order {1, 4, 3, 2, 5};
    const QStringList identifiers {
        "net.whatsapp.WhatsApp", "jp.naver.line", "com.kik.chat", "com.viber", "com.tencent.xin"};
    const QList<quint32> backup {0x20000, 0x100000, 0x80000, 0x40002, 0x400000};
    // Differs from the backup list at Viber alone: 0x40002 is 0x40000 plus the bit 0x2, so its
    // backup takes in a category that its parsing leaves out.
    const QList<quint32> parse {0x20000, 0x100000, 0x80000, 0x40000, 0x400000};
    const QList<quint32> restore {2, 5, 4, 3, 6};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(items[i]->type(), order[i]);
        QCOMPARE(items[i]->identifier(), identifiers[i]);
        QCOMPARE(items[i]->backupCategory(), backup[i]);
        QCOMPARE(items[i]->parseCategory(), parse[i]);
        QCOMPARE(items[i]->restoreType(), restore[i]);
    }
    // A type outside the table has no identifier and empty categories, but its restore type is
    // still 2, the same value as WhatsApp's.
    SocialAppItem other;
    other.setType(9);
    QVERIFY(other.identifier().isEmpty());
    QCOMPARE(other.backupCategory(), 0u);
    QCOMPARE(other.parseCategory(), 0u);
    QCOMPARE(other.restoreType(), 2u);
}

void TestSocialApp::backUpAndViewEachApp_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("iOS");
    QTest::newRow("WhatsApp") << 1 << "15.4";
    QTest::newRow("Viber") << 2 << "14.8";
    QTest::newRow("Kik") << 3 << "16.1";
    QTest::newRow("LINE") << 4 << "15.4";
    QTest::newRow("WeChat") << 5 << "12.5";
}

// Follows one app from the entrance page through a successful backup into the results screen and
// back. The device content comes from the fixture, so a row count above zero shows that data of
// this app was both backed up and parsed.
void TestSocialApp::backUpAndViewEachApp()
{
    QFETCH(int, type);
    QFETCH(QString, iOS);
    const QJsonObject script {{QStringLiteral("passcodePrompt"), QStringLiteral("byVersion")}};
    SocialAppHost host;
    host.main.setDevice(ChatAppDeviceFixture::connect(
        m_devices + QStringLiteral("/d"), Udid, iOS, {{QStringLiteral("script"), script}}));
    // Stops here if the fixture could not connect the device, rather than handing the module a
    // null one.
    QVERIFY(host.main.device());
    host.module->connectDevice(host.main.device());
    // The picture names are fixed, so only one row takes them; the other apps would overwrite the
    // same files.
    if (type == 1)
        screenshot(&host.window, QStringLiteral("chat-app-choose.png"));
    startBackup(host, type);
    SABackupViewController *page = host.module->backupViewController();
    QVERIFY(page->isBackuping());
    // The clock has not moved yet, so the page is still before its checks, though isBackuping() is
    // already true. Home is off in this phase; once the device is in its backup it can be clicked,
    // as stopAndUnplugDuringBackup() does.
    QVERIFY(!host.module->homeButton()->isEnabled());
    if (type == 1)
        screenshot(&host.window, QStringLiteral("chat-app-backing-up.png"));
    QVERIFY(waitForResult(host));
    QVERIFY(page->backupSuccess());
    QCOMPARE(page->result().titleLabel->text(), QStringLiteral("Backup completed successfully!"));
    QCOMPARE(page->result().button->text(), QStringLiteral("To view backup files"));
    QVERIFY(host.module->homeButton()->isEnabled());
    // The backup is in the app's folder, complete.
    const QStringList backups = backupsIn(folderOf(type));
    // Exactly one folder also means that nothing is left under a second name. The check has to
    // come before first(), which needs a list that is not empty.
    QCOMPARE(backups.size(), 1);
    QVERIFY(QFileInfo::exists(
        folderOf(type) + QLatin1Char('/') + backups.first() + QStringLiteral("/Manifest.plist")));
    // Kik logs its success under a name of its own, which has to match to the letter; the other
    // four share "BackupSuccess".
    QVERIFY(hasEvent(type == 3 ? QStringLiteral("KiBackupSuccessk") : QStringLiteral("BackupSuccess")));
    if (type == 1)
        screenshot(&host.window, QStringLiteral("chat-app-backup-success.png"));

    // "To view backup files" opens it in the results screen with the app's data.
    QTest::mouseClick(page->result().button, Qt::LeftButton);
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeResults));
    DataDisplayViewController *screen = host.module->dataDisplayViewController();
    QVERIFY(screen);
    QCOMPARE(screen->dataDisplaySource(), DataDisplaySource(DataDisplaySourceSocialApp));
    // Both conditions are needed: before the screen has appeared, isParsing() can be false simply
    // because parsing has not begun.
    QTRY_VERIFY_WITH_TIMEOUT(screen->viewDidAppeared() && !screen->isParsing(), 30000);
    AppDataTypeEntity *row = screen->leftDataViewController()->entityForType(dataTypeOf(type));
    QVERIFY(row);
    QVERIFY2(row->count > 0, qPrintable(QString::number(row->count)));
    // Every app's backup can go back to a device from here.
    QVERIFY(screen->recoverToDeviceButton()->isVisible());
    if (type == 1)
        screenshot(&host.window, QStringLiteral("chat-app-results.png"));

    // Back from there returns to the entrance page.
    answerMessage("leftButton");
    // Going back may ask a question in a modal box, which holds this call until it is answered.
    // That is why the answer is queued before the call and not after it.
    screen->clickBackAction();
    QTRY_COMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeEntrance));
}

void TestSocialApp::refusals_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<double>("deviceFree");
    QTest::addColumn<double>("macFree");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("label");
    const QString old = QStringLiteral("You must update to iOS 10 or later in order to use this feature. ");
    QTest::newRow("iOS 9.3, installed") << "9.3" << true << 2e10 << 1e12 << old << "BackupUnder10";
    // Fails two checks at once. The message about iOS is expected, which fixes the order: the
    // version is looked at before the installed apps.
    QTest::newRow("iOS 9.3, not installed") << "9.3" << false << 2e10 << 1e12 << old << "BackupUnder10";
    QTest::newRow("not installed") << "15.4" << false << 2e10 << 1e12
                                   << "No WhatsApp is detected on device, please install WhatsApp first."
                                   << "DeviceNoInstallApp";
    // 40 % of the free space must exceed the need.
    QTest::newRow("Mac below 100 MB")
        << "15.4" << true << 2e10 << 2.4e8
        << "There is not enough free space on this computer for the backup: it needs 625.0 MB free where "
           "backups are kept, and 240.0 MB is free. Please free up space and try again."
        << "BackupingCancelTip";
    // The app in refusals() takes 150,000,000 + 100,000,000 = 250,000,000 bytes, and 250 MB / 0.4
    // gives the 625 MB in the text. With 5e8 free, 40 % is 200 MB: above 100 MB but below the
    // app's size. In the row before, 40 % of 2.4e8 is 96 MB, which is below both.
    QTest::newRow("Mac below the app's size")
        << "15.4" << true << 2e10 << 5e8
        << "There is not enough free space on this computer for the backup: it needs 625.0 MB free where "
           "backups are kept, and 500.0 MB is free. Please free up space and try again."
        << "BackupingCancelTip";
    // One byte under the limit of 100,000,000, so a comparison that is off by one or counts in
    // units of 1024 would show. The Mac has 1e12 free here, so only the device can be the reason.
    QTest::newRow("device 99,999,999 bytes free")
        << "15.4" << true << 99999999.0 << 1e12
        << "Insufficient space on this device, please keep at least 100MB of free space and try again."
        << "NoEnoughSpace";
}

// Each row breaks one condition, two in the case of the old iOS without the app, and expects the
// page to explain itself, log the matching label and return to the entrance page with nothing
// written to disk.
void TestSocialApp::refusals()
{
    QFETCH(QString, iOS);
    QFETCH(bool, installed);
    QFETCH(double, deviceFree);
    QFETCH(double, macFree);
    QFETCH(QString, message);
    QFETCH(QString, label);
    GlobalFunction::setFreeSpaceOverrideForTesting(macFree);
    QJsonObject extra {{QStringLiteral("freeBytes"), deviceFree}};
    QJsonArray apps {ChatAppDeviceFixture::app(1, QStringLiteral("23.1.0"), 150000000, 100000000)};
    // An empty list is passed on purpose. Tests that give no "apps" at all still get an installed
    // app from the fixture, so leaving the key out would not mean "not installed".
    extra.insert(QStringLiteral("apps"), installed ? apps : QJsonArray());
    SocialAppHost host;
    host.main.setDevice(ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/d"), Udid, iOS, extra));
    host.module->connectDevice(host.main.device());
    startBackup(host, 1);
    // Queued before the clock moves, because the check that brings up the message runs inside
    // runUntil() below. The returned string is filled in when the message is answered and is read
    // only after that.
    const std::shared_ptr<QString> shown = answerMessage("rightButton");
    QVERIFY(runUntil(
        m_clock.get(), [&host] { return host.module->currentViewType() == SocialAppViewTypeEntrance; }));
    QCOMPARE(*shown, message);
    QVERIFY(hasEvent(QStringLiteral("BackupSituation"), label));
    QVERIFY(host.module->homeButton()->isEnabled());
    QVERIFY(host.module->backButton()->isEnabled());
    QVERIFY(backupsIn(folderOf(1)).isEmpty());
}

void TestSocialApp::failedBackupsAreRemoved_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("notice");
    const QString reconnect = QStringLiteral("Backup failed. Please reconnect your device and try again!");
    QTest::newRow("Mac disk full") << QJsonObject {{"backupError",
        33}} << "The disk storage is insufficient for backup. Please free up more space and try again.";
    QTest::newRow("device full") << QJsonObject {{"backupError",
        23}} << "The device space is insufficient for backup. Please free up more space and try again.";
    // Stands for the codes without a text of their own: 33 and 23 name the full disk or device,
    // while other failures ask the user to reconnect.
    QTest::newRow("other error") << QJsonObject {{"backupError", 5}} << reconnect;
    // Failed without an error code: never "Backup completed successfully!".
    QTest::newRow("failed, error 0") << QJsonObject {{"backupResult", 1}, {"backupError", 0},
        {"exportError", 0}} << reconnect;
    QTest::newRow("stopped by the device")
        << QJsonObject {{"stopAfterFiles", 0}} << "The backup was stopped. Nothing of it was kept.";
}

void TestSocialApp::failedBackupsAreRemoved()
{
    QFETCH(QJsonObject, script);
    QFETCH(QString, notice);
    if (TestDeviceBackend::isReal() && script.contains(QStringLiteral("stopAfterFiles")))
        QSKIP("the real backend reports a backup cancelled on the device as failed: stopped is the user's "
              "own Stop there");
    SocialAppHost host;
    host.main.setDevice(ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/d"), Udid,
        QStringLiteral("15.4"), {{QStringLiteral("script"), script}}));
    host.module->connectDevice(host.main.device());
    startBackup(host, 1);
    QVERIFY(waitForResult(host));
    SABackupViewController *page = host.module->backupViewController();
    QVERIFY(!page->backupSuccess());
    QCOMPARE(page->result().titleLabel->text(), QStringLiteral("Backup failed!"));
    QCOMPARE(page->result().noticeLabel->text(), notice);
    QVERIFY(page->result().noticeRow->isVisible());
    QCOMPARE(page->result().button->text(), QStringLiteral("Try again"));
    // The unfinished folder goes, also its "_bak" name.
    QTRY_VERIFY(backupsIn(folderOf(1)).isEmpty());
    if (QTest::currentDataTag() == QLatin1String("Mac disk full"))
        screenshot(&host.window, QStringLiteral("chat-app-backup-failed.png"));
    // A failed backup never shows a full bar.
    QVERIFY(page->backingUp().progressValueLabel->text() != QStringLiteral("100%"));
    // Try again backs the device up again at once.
    QPointer<SABackupViewController> failed = page;
    // The device script has not changed, so the second attempt meets the same failure. The test
    // therefore checks that a new backup starts and ends, not that it succeeds.
    QTest::mouseClick(page->result().button, Qt::LeftButton);
    QTRY_COMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeBackup));
    // The QPointer turns null if the old page was deleted. A raw pointer could equal the new page
    // by chance, if that were created at the same address.
    QVERIFY(host.module->backupViewController() && host.module->backupViewController() != failed);
    QVERIFY(host.module->backupViewController()->isBackuping());
    // Lets the second backup come to its end, so that the window is not destroyed while it runs.
    QVERIFY(waitForResult(host));
}

void TestSocialApp::stopAndUnplugDuringBackup_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("files");
    QTest::newRow("Back, then Yes") << "back" << 1;
    // With 0 files the device is held before it has written anything, so stopping must also work
    // when there is no folder yet.
    QTest::newRow("Back before the device began") << "back" << 0;
    QTest::newRow("Home, then Yes") << "home" << 1;
    QTest::newRow("unplug") << "unplug" << 1;
}

void TestSocialApp::stopAndUnplugDuringBackup()
{
    QFETCH(QString, how);
    QFETCH(int, files);
    if (TestDeviceBackend::isReal() && files == 0)
        QSKIP("a device of the real backend is not held before it begins");
    SocialAppHost host;
    host.main.setDevice(ChatAppDeviceFixture::connect(
        m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"), slowBackup()));
    host.module->connectDevice(host.main.device());
    // Held after the first file (the folder is there), or before the device began.
    m_holdingClock->skip.store(files);
    // The count is stored before hold is raised, and both before the backup starts; otherwise the
    // device could stop at an old count or run past the point the test wants.
    m_holdingClock->hold.store(true);
    startBackup(host, 1);
    QVERIFY(waitHeld(files));
    // For files 0 both sides are true, as no folder exists yet; for files 1 both are false. This
    // proves that the hold came at the intended moment.
    QCOMPARE(backupsIn(folderOf(1)).isEmpty(), files == 0);
    SABackupViewController *page = host.module->backupViewController();
    QVERIFY(page->isBackuping());
    if (how == QLatin1String("home")) {
        // "No" keeps the backup running.
        const std::shared_ptr<QString> no = answerMessage("rightButton");
        QTest::mouseClick(host.module->homeButton(), Qt::LeftButton);
        QTRY_COMPARE(*no, QStringLiteral("Are you sure you want to return?"));
        QVERIFY(page->isBackuping());
        QCOMPARE(host.main.homes, 0);
        // The earlier answer was used up by the first question, so a second click needs a new one.
        // This time it is the Yes button, and the main window is asked to go home exactly once.
        answerMessage("leftButton");
        QTest::mouseClick(host.module->homeButton(), Qt::LeftButton);
        QTRY_COMPARE(host.main.homes, 1);
    } else if (how == QLatin1String("back")) {
        answerMessage("leftButton");
        QTest::mouseClick(host.module->backButton(), Qt::LeftButton);
        QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeEntrance));
    } else {
        const std::shared_ptr<QString> shown = answerMessage("rightButton");
        // The order matters: the device goes from the backend first, then the module is told, and
        // only then is the main window's pointer cleared, because the module's call still needs
        // it.
        QVERIFY(TestDeviceBackend::disconnect(Udid));
        host.module->disConnectDevice(host.main.device());
        host.main.setDevice(nullptr); // as the main window does once the module was told
        QCOMPARE(*shown, QStringLiteral("Device has disconnected! Please reconnect it and try again."));
        QVERIFY(page->isResultShown());
        QCOMPARE(page->result().titleLabel->text(), QStringLiteral("Backup failed!"));
        QVERIFY(hasEvent(QStringLiteral("BackupSituation"), QStringLiteral("DeviceHasDisconnect")));
    }
    QVERIFY(!page->isBackuping());
    // All three ways end here with the backup stopped but its device still held. Releasing it lets
    // the job finish, after which the unfinished folder can go.
    m_holdingClock->hold.store(false);
    QTRY_VERIFY(backupsIn(folderOf(1)).isEmpty());
}

// Uses iOS 9.3 because that version would be refused with a logged event. If the event is missing
// after the unplugging, the check was really dropped and did not merely pass.
void TestSocialApp::unplugDuringChecks()
{
    SocialAppHost host;
    host.main.setDevice(
        ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/d"), Udid, QStringLiteral("9.3")));
    host.module->connectDevice(host.main.device());
    startBackup(host, 1);
    // Within the 3 s wait: the iOS check never runs.
    const std::shared_ptr<QString> shown = answerMessage("rightButton");
    QVERIFY(TestDeviceBackend::disconnect(Udid));
    host.module->disConnectDevice(host.main.device());
    host.main.setDevice(nullptr); // as the main window does once the module was told
    QCOMPARE(*shown, QStringLiteral("Device has disconnected! Please reconnect it and try again."));
    SABackupViewController *page = host.module->backupViewController();
    QVERIFY(page->isResultShown());
    QCOMPARE(page->result().titleLabel->text(), QStringLiteral("Backup failed!"));
    // Runs the clock until nothing is scheduled. A check that had survived the unplugging would
    // fire here and log the event that the next line rules out.
    QVERIFY(runUntil(m_clock.get(), [this] { return m_clock->pending() == 0; }));
    QVERIFY(!hasEvent(QStringLiteral("BackupSituation"), QStringLiteral("BackupUnder10")));
    QVERIFY(host.module->homeButton()->isEnabled());
}

void TestSocialApp::appWithoutDataSaysSo()
{
    // LINE installed, but the device holds none of its data.
    const QString folder = m_devices + QStringLiteral("/d");
    // The device folder is put together by hand so that it holds no chat data. Description and
    // content are both written before the connect call, which is given only the folder.
    DeviceFolderFixture::writeJson(folder, ChatAppDeviceFixture::description(Udid, QStringLiteral("15.4")));
    BackupFixture content(folder + QStringLiteral("/backup"), QStringLiteral("15.4"));
    // A file of another app keeps the device's content from being empty altogether, so what is
    // missing is LINE's data and not the whole backup.
    content.addFile(QStringLiteral("AppDomain-com.example.notes"), QStringLiteral("Documents/a.txt"),
        QByteArray("app file"));
    content.write();
    SocialAppHost host;
    host.main.setDevice(TestDeviceBackend::connect(folder));
    QVERIFY(host.main.device());
    host.module->connectDevice(host.main.device());
    startBackup(host, 4);
    QVERIFY(waitForResult(host));
    SABackupViewController *page = host.module->backupViewController();
    // An empty backup still counts as a success; the notice below the title is what tells the user
    // about it.
    QVERIFY(page->backupSuccess());
    QVERIFY(page->result().noticeRow->isVisible());
    QVERIFY2(page->result().noticeLabel->text().startsWith(
                 QStringLiteral("The device holds no LINE data, so this backup is empty.")),
        qPrintable(page->result().noticeLabel->text()));
}

void TestSocialApp::ownPasswordIsOfferedBack_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("set it again") << "set";
    QTest::newRow("not now") << "later";
    // Unplugged while the set-back window is open: the mark stays and the
    // next sight of the device offers it again.
    QTest::newRow("unplugged before Set Password") << "unplug";
}

// Follows the password through its whole way: typed into the sheet, taken off the device for the
// backup, marked as pending, then offered back. The three rows differ in what happens at the
// offer, and so in whether the mark is cleared or stays.
void TestSocialApp::ownPasswordIsOfferedBack()
{
    QFETCH(QString, answer);
    const bool setBack = answer == QLatin1String("set");
    const QString folder = m_devices + QStringLiteral("/d");
    SocialAppHost host;
    host.main.setDevice(ChatAppDeviceFixture::connect(folder, Udid, QStringLiteral("12.5"),
        {{QStringLiteral("backupEncrypted"), true},
            {QStringLiteral("backupPassword"), QStringLiteral("s3cret")}}));
    host.module->connectDevice(host.main.device());
    startBackup(host, 1);
    SABackupViewController *page = host.module->backupViewController();
    // The sheet comes up only after the page's checks, so the clock has to be moved until it
    // exists and is visible.
    QVERIFY(runUntil(
        m_clock.get(), [page] { return page->passwordCtr() && page->passwordCtr()->window()->isVisible(); }));
    EnterEncryptPasswordWinCtr *sheet = page->passwordCtr();
    // The window says first that the password leaves the device and comes back.
    QVERIFY(sheet->noteLabel()->text().contains(QStringLiteral("offered to set it again")));
    if (setBack)
        screenshot(sheet->window(), QStringLiteral("chat-app-password.png"));
    QTest::keyClicks(sheet->passwordEnter(), QStringLiteral("s3cret"));
    // At the end: the device road's set-back window, its default answer set.
    auto offered = std::make_shared<int>(0);
    // The answer's text is created later, inside the callback. The outer pointer exists from the
    // start, so the test can watch it and see when the inner one is filled.
    auto goneText = std::make_shared<std::shared_ptr<QString>>();
    SocialAppHost *hostPointer = &host;
    // Watched until the set-back window is the modal one (the password sheet is first).
    auto watch = std::make_shared<std::function<void(QWidget *)>>();
    *watch = [offered, answer, goneText, hostPointer, weak = std::weak_ptr(watch)](QWidget *window) {
        if (window->objectName() != QLatin1String("SetBackupPasswordWinCtr")) {
            // The function holds itself only weakly, since a strong copy inside its own closure
            // would never be freed. The timer keeps it alive for one more turn, and whenModal() is
            // armed again after 20 ms because the sheet was still in front.
            if (const auto again = weak.lock())
                QTimer::singleShot(20, [again] { whenModal(*again); });
            return;
        }
        ++*offered;
        auto *enter = window->findChild<QLineEdit *>(QStringLiteral("passwordEnter"));
        auto *confirm = window->findChild<QLineEdit *>(QStringLiteral("confirmEnter"));
        if (answer == QLatin1String("later")) {
            window->findChild<QKColorButton *>(QStringLiteral("laterButton"))->click();
            return;
        }
        QTest::keyClicks(enter, QStringLiteral("s3cret"));
        QTest::keyClicks(confirm, QStringLiteral("s3cret"));
        // Only the first offer is interrupted. When the device is back the same function runs with
        // a count of 2, skips this branch and sets the password.
        if (answer == QLatin1String("unplug") && *offered == 1) {
            // Gone before Set Password: the window ends and says what is left.
            *goneText = answerMessage("rightButton");
            QVERIFY(TestDeviceBackend::disconnect(Udid));
            hostPointer->module->disConnectDevice(hostPointer->main.device());
            hostPointer->main.setDevice(nullptr); // as the main window does once the module was told
            return;
        }
        // Return takes the default answer.
        QTest::keyClick(confirm, Qt::Key_Return);
        answerMessage("rightButton");
    };
    // Armed before the click that starts the removal, so the set-back window cannot open without
    // being watched.
    whenModal(*watch);
    // The sheet may be gone by the time its entry is looked at again. The guarded pointer then
    // reads as null, which the later check accepts as well as an emptied entry.
    QPointer<QLineEdit> entry = sheet->passwordEnter();
    QTest::mouseClick(sheet->encrytPasswordBtn(), Qt::LeftButton);
    // Starts as true, so the wait below can end only when the backend itself reports that
    // encryption is off.
    bool encrypted = true;
    QString password;
    QTRY_VERIFY(TestDeviceBackend::passwordState(Udid, &encrypted, &password) && !encrypted);
    // The typed password leaves the entry once the device took it.
    QTRY_VERIFY(!entry || entry->text().isEmpty());
    QVERIFY(waitForResult(host));
    QVERIFY(page->backupSuccess());
    QVERIFY(page->passwordRemoved());
    // Marked before the device was asked, kept until the device has it again.
    QTRY_VERIFY(*offered);
    if (answer == QLatin1String("unplug")) {
        QTRY_VERIFY(*goneText && !(*goneText)->isEmpty());
        QVERIFY2((*goneText)->contains(QStringLiteral("still off")), qPrintable(**goneText));
        // The device left without its password, so the mark has to outlive the unplugging; it is
        // the reason for the second offer.
        QVERIFY(BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, Udid));
        QCOMPARE(host.module->currentDevice(), IOSDevicePtr());
        // Plugged in again: the module offers the set-back at once.
        DeviceFolderFixture::writeJson(folder,
            ChatAppDeviceFixture::description(
                Udid, QStringLiteral("12.5"), {{QStringLiteral("backupEncrypted"), false}}));
        host.main.setDevice(TestDeviceBackend::connect(folder));
        QVERIFY(host.main.device());
        // One call to whenModal() serves one window, so it is armed again. This has to come before
        // connectDevice(), which makes the offer at once.
        whenModal(*watch);
        host.module->connectDevice(host.main.device());
        QTRY_COMPARE(*offered, 2);
        QTRY_VERIFY(TestDeviceBackend::passwordState(Udid, &encrypted, &password) && encrypted);
        // The mark may be cleared a little after the device has its password again, so it is
        // waited for and not read once.
        QTRY_VERIFY(!BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, Udid));
    } else if (setBack) {
        QTRY_VERIFY(TestDeviceBackend::passwordState(Udid, &encrypted, &password) && encrypted);
        QCOMPARE(password, QStringLiteral("s3cret"));
        QTRY_VERIFY(!BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, Udid));
    } else {
        QVERIFY(TestDeviceBackend::passwordState(Udid, &encrypted, &password));
        QVERIFY(!encrypted);
        // "Not Now" asks again on the next sight of the device.
        QVERIFY(BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, Udid));
        // Cleared by hand because this answer leaves it pending. The next row connects a device
        // with the same identifier and would otherwise be offered the password too early.
        BackupPasswordMarker::setPending(BackupPasswordMarker::UserPasswordOff, Udid, false);
    }
}

void TestSocialApp::connectPageAndNavigation()
{
    SocialAppHost host;
    // No device: the connect page shows the not-connected screen.
    chooseApp(host.module, 0);
    QCOMPARE(host.module->entranceTipsLabel()->text(),
        QStringLiteral("Backup WhatsApp data to computer with 1-click, including messages, photos, and "
                       "videos. And support to preview "
                       "and restore items from the backup files."));
    screenshot(&host.window, QStringLiteral("chat-app-entrance.png"));
    QVERIFY(hasEvent(QStringLiteral("WhatsApp")));
    QTest::mouseClick(host.module->backupButton(), Qt::LeftButton);
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeConnect));
    SAConnectViewController *connect = host.module->connectViewController();
    // The connect page must show one of its screens even though no device was ever seen.
    QVERIFY(connect->connectManager()->currentViewCtr());
    screenshot(&host.window, QStringLiteral("chat-app-connect.png"));
    // Back returns to the page that opened it.
    QTest::mouseClick(host.module->backButton(), Qt::LeftButton);
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeEntrance));

    // A locked device shows its screen; unlocking it leads on to the backup page.
    QTest::mouseClick(host.module->backupButton(), Qt::LeftButton);
    host.main.setDevice(ChatAppDeviceFixture::connect(
        m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"), {{QStringLiteral("state"), 5}}));
    host.module->connectDevice(host.main.device());
    // The module takes the locked device as its current one but stays on the connect page; being
    // known is not enough to start a backup.
    QCOMPARE(host.module->currentDevice(), host.main.device());
    QCOMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeConnect));
    // A second device changes nothing.
    const IOSDevicePtr second = ChatAppDeviceFixture::connect(m_devices + QStringLiteral("/e"),
        QStringLiteral("00008030-0000000000000002"), QStringLiteral("15.4"));
    // Only the module hears of this device, while the main window keeps the first. The comparison
    // below therefore shows that the module did not switch.
    host.module->connectDevice(second);
    QCOMPARE(host.module->currentDevice(), host.main.device());
    // The state changes in the backend first and the module is told afterwards, so that it finds
    // the device already unlocked when it looks.
    QVERIFY(TestDeviceBackend::setState(Udid, 1));
    host.module->deviceStatusChanged(host.main.device());
    QTRY_COMPARE(host.module->currentViewType(), quint64(SocialAppViewTypeBackup));
    QVERIFY(hasEvent(QStringLiteral("BackupConnectSuccess")));
    // Home asks for confirmation while a backup runs. No answer is queued here, so the backup has
    // to be over before the click.
    QVERIFY(waitForResult(host));

    // Home goes home through the main window.
    QTest::mouseClick(host.module->homeButton(), Qt::LeftButton);
    QTRY_COMPARE(host.main.homes, 1);
}

void TestSocialApp::moduleGoesWhileTheDeviceReports()
{
    // The window goes while a backup runs: the page stops the backup as it
    // goes, and the device's end report arrives on its report thread while
    // the page is being destroyed. It must never reach the half-destroyed
    // page (the address sanitizer build sees any touch).
    auto host = std::make_unique<SocialAppHost>();
    host->main.setDevice(ChatAppDeviceFixture::connect(
        m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"), slowBackup()));
    host->module->connectDevice(host->main.device());
    m_holdingClock->skip.store(1);
    m_holdingClock->hold.store(true);
    startBackup(*host, 1);
    QVERIFY(waitHeld(1));
    QVERIFY(host->module->backupViewController()->isBackuping());
    host.reset();
    // The hold is still on at this point, so the backup must end through the stop alone, without
    // the device being let go. Releasing it first would hide a job that hangs.
    QVERIFY(IOSBackupManager::shareManager()->waitForDone(20000));
    m_holdingClock->hold.store(false);
    // The unfinished backup is removed all the same.
    QTRY_VERIFY(backupsIn(folderOf(1)).isEmpty());
}

void TestSocialApp::closingTheWindow()
{
    SocialAppHost host;
    // With no backup running, the window may close at once and no question is asked, which is why
    // no answer is queued.
    QVERIFY(host.module->isShouldCloseWindow());
    host.main.setDevice(ChatAppDeviceFixture::connect(
        m_devices + QStringLiteral("/d"), Udid, QStringLiteral("15.4"), slowBackup()));
    host.module->connectDevice(host.main.device());
    m_holdingClock->hold.store(true);
    startBackup(host, 1);
    QVERIFY(waitHeld(1));
    // "No" keeps the window and the backup.
    const QString question = QStringLiteral("The program is running. Are you sure you want to cancel?");
    auto no = answerMessage("rightButton");
    // The call returns only after its question was answered, so both the text and the running
    // backup can be checked directly afterwards.
    QVERIFY(!host.module->isShouldCloseWindow());
    QCOMPARE(*no, question);
    QVERIFY(host.module->backupViewController()->isBackuping());
    auto yes = answerMessage("leftButton");
    // The result is kept so that the text is compared first; a wrong question is then reported as
    // such and not as a refused close.
    const bool closes = host.module->isShouldCloseWindow();
    QCOMPARE(*yes, question);
    QVERIFY(closes);
    m_holdingClock->hold.store(false);
    QTRY_VERIFY(backupsIn(folderOf(1)).isEmpty());
}

// Widgets and screenshots need a full QApplication, created before the test object. qExec()
// returns the number of failures, so the process ends with 0 only when the tests passed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Registers the compiled-in resources explicitly, which Qt requires when they are linked from
    // a static library. It must happen before any window loads an image from them.
    Q_INIT_RESOURCE(kovamir_resources);
    TestSocialApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_socialapp.moc"
