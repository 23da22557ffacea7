/*
 * Carries the desktop application from launch to quit: it sets up the log and analytics, loads the
 * device-model table before device listening starts, and decides whether a close or quit goes
 * ahead. applicationWillFinishLaunching has to run first, since it sets the log folder and marks
 * the temporary root as in use. Slow work goes through Dispatch::async or a download callback,
 * which hold the delegate by QPointer because it may be gone when they finish. Closing the window
 * and quitting share one flag, so a yes is asked for only once. applicationWillTerminate then
 * stops the backup, clears temporary folders and flushes the log last.
 */
#include "AppDelegate.h"

#include "MainWindowCtr.h"
#include "UpdateManager.h"

#include "Repair/RepairDeviceTrustScreen.h"
#include "DeviceScreens/LockDeviceWinCtr.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/QKProductConfig.h"
#include "AppShared/SleepInhibitor.h"
#include "AppShared/URLManager.h"
#include "AppShared/UsageEvent.h"
#include "DataManager/DataUsageEvents.h"

#include "QKLibrary/DeviceOnlineManager.h"
#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Sifterkit/IOSDataParser.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "AppKit/Workspace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/FileTree.h"
#include "Foundation/Localizable.h"
#include "Foundation/MainBundle.h"
#include "Foundation/PropertyList.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// Settings of the build (user defaults): the analytics measurement identifier
// and the device-model table servers.
const QString kMeasurementIDKey = QStringLiteral("GAMeasurementID");
// Used when the user defaults hold no measurement identifier.
const QString kDefaultMeasurementID = QStringLiteral("G-KVMR2026QX");
const QString kSecondBrandTableURLKey = QStringLiteral("SecondBrandDeviceTableURL");
const QString kTableURLKey = QStringLiteral("DeviceTableURL");

QString yesNo(bool on)
{
    return on ? QStringLiteral("是") : QStringLiteral("否");
}

// Decides which of the two table addresses in the user defaults is used. The comparison is exact,
// including case; a missing mark counts as the first brand.
bool isSecondBrandBuild()
{
    const QString mark = MainBundle::stringForInfoDictionaryKey(QStringLiteral("WebMark"));
    return mark == QLatin1String("Pellowarden") || mark == QLatin1String("tarnvalesoft");
}

// At quit: alone, the whole temporary root goes (with the folders of
// instances that are gone); while another instance lives, only this
// instance's own folders (the parser's) and its mark.
void removeTemporaryFolders(const QString &parserFolder)
{
    const QString root = GlobalFunction::getTempDir();
    // The root is shared between running instances, so deleting it here would pull files from
    // under the other one. This instance's mark is released only after its own folder is gone.
    if (StandardPaths::othersUsePrivateTemporary(root)) {
        GlobalFunction::removePath(parserFolder);
        StandardPaths::releasePrivateTemporary(root);
        logLine(QStringLiteral("another instance uses %1; only this instance's folders removed").arg(root));
        return;
    }
    GlobalFunction::removePath(root);
    // Removed by its own path as well, so it goes even if it does not lie under the root.
    GlobalFunction::removePath(parserFolder);
}

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{ }

AppDelegate::~AppDelegate() = default;

// The callbacks capture a bare this, so the window must not call them once the delegate is
// destroyed. A null controller only clears the pointer; no callbacks are installed.
void AppDelegate::setMainCtr(MainWindowCtr *mainCtr)
{
    m_mainCtr = mainCtr;
    if (!mainCtr)
        return;
    mainCtr->setWindowShouldClose([this] { return windowShouldClose(); });
    mainCtr->setWindowMinimizedChanged([this](bool minimized) {
        if (minimized)
            windowWillMiniaturize();
        else
            windowDidDeminiaturize();
    });
}

// ---------------------------------------------------------------------------
// Launching
// ---------------------------------------------------------------------------

void AppDelegate::installOpenFailureNotice()
{
    // Help items, links and "show the export" that no program could open say
    // so, with the address or path to reach by hand; shown after the
    // clicked control's handler has returned.
    Workspace::setFailureHandler([](const QString &kind, const QString &target) {
        logLine(QStringLiteral("[error] could not open %1: %2").arg(kind, target));
        // Only the kind "url" gets the browser wording; any other kind is described as a location.
        const QString text = kind == QLatin1String("url")
            ? NSLocalizedString(QStringLiteral("No web browser could be started to open this address:"))
            : NSLocalizedString(QStringLiteral("No program could be started to open this location:"));
        Dispatch::toMain(nullptr, [text, target] {
            MessageWindowController::showMessage(
                text + QLatin1Char('\n') + target, QString(), 1, NSLocalizedString(QStringLiteral("OK")));
        });
    });
}

// The order matters: the log and the analytics manager are ready before the sink starts passing
// data events on. The device table comes last because its download callback starts the device
// listener, and by then the trust alert and the failure notice are in place.
void AppDelegate::applicationWillFinishLaunching()
{
    // The log folder first, so the first line already lands in the file.
    const QString logs = GlobalFunction::logsPath();
    VXLog::shared()->setLogPath(logs);
    // Marked as a user of the temporary root from the start, idle or not:
    // another process quitting meanwhile leaves the root alone.
    GlobalFunction::getTempDir();
    logLine(QStringLiteral(">>> %1").arg(QStringLiteral("applicationWillFinishLaunching")));
    setGALogManager();
    initApplicationGALog();
    DataUsageEvents::setSink([](UsageCategory category, const QString &action, const QString &label) {
        UsageEvent::send(category, action, label);
    });
    setupApplicationGALog();
    // The unlock-and-trust alert shows the device module's window.
    LockDeviceWinCtr::registerWithAlertManager();
    RepairDeviceTrustScreen::install();
    installOpenFailureNotice();
    setupUpdateJsonDeviceInfo();
}

// main() queues this call, so it runs from the event loop, after the window has been shown.
void AppDelegate::applicationDidFinishLaunching()
{
    logLine(QStringLiteral(">>> %1").arg(QStringLiteral("applicationDidFinishLaunching")));

    CrashReporter *reporter = CrashReporter::shared();
    reporter->setAutoSubmit(true); // sends only when the user configured an address
    // Set before start(), so the delegate can already supply the zipped log if start() asks for
    // attachments.
    reporter->setDelegate(this);
    if (!reporter->start(GlobalFunction::logsPath()))
        logLine(QStringLiteral("Crash reporter not started"));

    GlobalFunction::preventSleep();
    firstRun();
    _GAStart();
    checkUpdateWhenLaunch();

    copyiCloudLog();
}

// Reads two analytics switches from the config plist. Without the file both stay false and no file
// is created; a key missing from an existing file is written back as false, so the file ends up
// listing both.
void AppDelegate::setGALogManager()
{
    const QString path = Helper::configPlistPath();
    bool printLog = false;
    bool testEnvironment = false;
    if (!QFileInfo::exists(path)) {
        logLine(QStringLiteral("[info] .config.plist 文件不存在"));
    } else {
        // Filled in by the read and passed to the write, so the file keeps the format it was found
        // in.
        PropertyList::Format format = PropertyList::Format::Xml;
        QVariantMap config = PropertyList::readFile(path, nullptr, &format).toMap();
        const QString keys[] = {QStringLiteral("isGAPrintLog"), QStringLiteral("isGATestEnvironment")};
        bool values[2] = {false, false};
        for (int i = 0; i < 2; ++i) {
            if (config.contains(keys[i])) {
                values[i] = config.value(keys[i]).toBool();
            } else {
                config.insert(keys[i], false);
                QString error;
                // A failed write is only logged; the switch stays false for this run.
                if (!PropertyList::writeFile(path, config, format, &error))
                    logLine(QStringLiteral("Write %1 failed: %2").arg(path, error));
            }
        }
        printLog = values[0];
        testEnvironment = values[1];
    }
    VXGALogManager::shared()->setPrintLog(printLog);
    VXGALogManager::shared()->setTestEnvironment(testEnvironment);
}

void AppDelegate::initApplicationGALog()
{
    // Guards against a second call, which would send the facts below through another background
    // pass.
    if (m_gaInitialized)
        return;
    m_gaInitialized = true;
    VXGALogManager *ga = VXGALogManager::shared();
    ga->setAppVersion(MainBundle::bundleVersion());
    ga->setAppName(MainBundle::bundleName());
    const QString measurementID = UserDefaults::standard().stringForKey(kMeasurementIDKey);
    ga->setTrackingID(measurementID.isEmpty() ? kDefaultMeasurementID : measurementID);
    // The dimension text "&cd1=..&cd3=..&cd4=.." and the product id.
    QVariantMap dimensions;
    // For "&cd1=a&cd3=b" the split gives "cd1=a" and "cd3=b"; the empty piece before the first "&"
    // is dropped.
    const QStringList parts = GlobalFunction::gaDimension().split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // Skips pieces without "=" and pieces with no name before it. Only the first "="
        // separates, so "cd1=a=b" stores "a=b" under cd1.
        if (eq > 0)
            dimensions.insert(part.left(eq), part.mid(eq + 1));
    }
    // Inserted after the loop, so it replaces any "pid" that the dimension text carried.
    dimensions.insert(QStringLiteral("pid"), URLManager::pidStr());
    ga->setCustomDimensions(dimensions);

    // The Mac's facts, once per install.
    QPointer<AppDelegate> self(this);
    // Worked out here, before the hand-over, so the background block needs only the finished text
    // and not the delegate.
    const QString freeSpace = gaForFreeSpace();
    Dispatch::async([self, freeSpace] {
        // Only the presence of the stored marker counts, not its value.
        if (!QKProductConfig::valueForKey(QStringLiteral("GASytemInfo")).isValid()) {
            // Each fact is a function rather than a value, so its lookup runs only when the fact
            // is about to be sent.
            const std::pair<QString, std::function<QString()>> facts[] = {
                {QStringLiteral("MacOS"), [] { return GlobalFunction::systemVersion(); }},
                {QStringLiteral("Language"), [] { return QLocale::languageToString(QLocale().language()); }},
                {QStringLiteral("iTunesVersion"), [] { return GlobalFunction::iTunesVersion(); }},
                {QStringLiteral("iTunesplistVersion"), [] { return GlobalFunction::mobileDeviceVersion(); }},
                {QStringLiteral("iTunesSourceVersion"),
                    [] { return GlobalFunction::mobileDeviceSourceVersion(); }},
                {QStringLiteral("MacRemainSpace"), [freeSpace] { return freeSpace; }},
            };
            for (const auto &fact : facts) {
                if (Helper::isConnectNetwork())
                    UsageEvent::send(UsageCategory::Mac, fact.first, fact.second());
            }
            QKProductConfig::setValue(true, QStringLiteral("GASytemInfo"));
        }
        // Emitted on later runs too, when the marker was already there, so the signal means that
        // this step is over, not that facts were sent.
        if (self)
            Dispatch::toMain(self.data(), [self] { Q_EMIT self->systemInfoSent(); });
    });
}

void AppDelegate::setupApplicationGALog()
{
    // The start and close events are plain calls of _GAStart and _GAClose.
}

// Makes one attempt per run: the flag is set before the network check, so a start without network
// is not reported later.
void AppDelegate::_GAStart()
{
    if (m_isStart)
        return;
    m_isStart = true;
    if (Helper::isConnectNetwork())
        UsageEvent::send(UsageCategory::CrashRate, QStringLiteral("Start"));
}

// Close goes out through sendNow because the process is about to end, and it has to come before
// cancelAllOperation, which ends the analytics work.
void AppDelegate::_GAClose()
{
    if (Helper::isConnectNetwork())
        UsageEvent::sendNow(UsageCategory::CrashRate, QStringLiteral("Close"));
    VXGALogManager::shared()->cancelAllOperation();
}

QString AppDelegate::gaForFreeSpace()
{
    return gaForFreeSpace(GlobalFunction::freeDiskSpace());
}

// Rounds free space down to a coarse step so reports fall into few groups: tens up to 99 GB, then
// hundreds capped at 500. 57 GB gives 57 / 10 * 10 = 50, 250 GB gives 100 * 2 = 200, and 730 GB
// gives 100 * min(7, 5) = 500. A gigabyte is 10^9 bytes here, and a negative size counts as 0.
QString AppDelegate::gaForFreeSpace(qint64 freeBytes)
{
    const qint64 gb = qMax<qint64>(0, freeBytes / 1000000000);
    const qint64 bucket = gb <= 99 ? gb / 10 * 10 : 100 * qMin<qint64>(gb / 100, 5);
    return QString::number(bucket);
}

// Loads the bundled table first, so there is data to work with whatever the download does, and
// starts listening for devices only from the download callback.
void AppDelegate::setupUpdateJsonDeviceInfo()
{
    // Connects once even if this step is repeated; a second connection would run
    // reachabilityChanged twice per change.
    if (!m_networkObserved) {
        m_networkObserved = true;
        Helper *helper = Helper::shared();
        connect(helper, &Helper::networkChanged, this, &AppDelegate::reachabilityChanged);
        helper->startNetworkNotifier();
    }

    IOSDeviceManager *devices = IOSDeviceManager::shareManager();
    const QString bundled
        = MainBundle::pathForResource(QStringLiteral("AppleDevicesInfo"), QStringLiteral("json"));
    logLine(QStringLiteral("updateJsonDevInfo(bundle): %1").arg(devices->updateJsonDevInfo(bundled)));

    DeviceOnlineManager *online = DeviceOnlineManager::shared();
    online->setSeverURL(
        UserDefaults::standard().stringForKey(isSecondBrandBuild() ? kSecondBrandTableURLKey : kTableURLKey));
    QPointer<AppDelegate> self(this);
    // The file at filePath() is loaded whatever the two results say, and the listener starts even
    // if that load fails. Listening begins after the load so that devices found from then on meet
    // the newer table. Starting the listener does not depend on the delegate; only the flag and
    // the signal do.
    online->downloadDeviceInfo([self](bool needUpdate, bool updateSucceeded) {
        logLine(QStringLiteral("downloadDeviceInfo needUpdate:%1 updateSucceeded:%2")
                    .arg(needUpdate)
                    .arg(updateSucceeded));
        IOSDeviceManager *manager = IOSDeviceManager::shareManager();
        const bool loaded = manager->updateJsonDevInfo(DeviceOnlineManager::shared()->filePath());
        logLine(QStringLiteral("updateJsonDevInfo(download): %1").arg(loaded));
        manager->startDeviceListener();
        logLine(QStringLiteral("startDeviceListener"));
        if (self) {
            self->m_deviceListenerStarted = true;
            Q_EMIT self->deviceListenerStarted();
        }
    });
}

// Refreshes the table when the network returns; losing the network needs no action. Unlike the
// launch path it does not start the listener, and it may lead to the missing-model notice.
void AppDelegate::reachabilityChanged(bool reachable)
{
    if (!reachable)
        return;
    logLine(QStringLiteral("Network is back: update the device-model table"));
    QPointer<AppDelegate> self(this);
    DeviceOnlineManager::shared()->downloadDeviceInfo([self](bool, bool) {
        const bool loaded
            = IOSDeviceManager::shareManager()->updateJsonDevInfo(DeviceOnlineManager::shared()->filePath());
        logLine(QStringLiteral("updateJsonDevInfo(download): %1").arg(loaded));
        if (!self)
            return;
        Q_EMIT self->deviceInfoTableUpdated();
        // While a notice is pending or on screen, further table updates emit their signal but
        // schedule no second notice.
        if (self->m_showDeviceInfoAlert)
            return;
        self->m_showDeviceInfoAlert = true;
        Dispatch::after(100, self.data(), [self] {
            self->updateDeviceInfoAlert();
            // Cleared only after updateDeviceInfoAlert returns, so the next network return can
            // show the notice again.
            self->m_showDeviceInfoAlert = false;
        });
    });
}

// Speaks up only if the first device in the list still lacks a model or a type after the table was
// refreshed. Other devices are not looked at.
void AppDelegate::updateDeviceInfoAlert()
{
    const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
    if (devices.isEmpty())
        return;
    const IOSDevicePtr device = devices.first();
    const qint32 state = device->deviceState();
    // Both ends of the range are allowed: DeviceStateNormal and DeviceStateUntrusted themselves
    // still lead to the notice.
    if (state < DeviceStateNormal || state > DeviceStateUntrusted)
        return;
    if (!device->deviceModel().isEmpty() && !device->deviceType().isEmpty())
        return;
    const QString message
        = NSLocalizedString(QStringLiteral("Unable to discover device model, please reconnect the device."));
    // An installed presenter replaces the message box completely, so no modal window opens.
    if (m_noticePresenter) {
        m_noticePresenter(message);
        return;
    }
    MessageWindowController::showMessage(
        message, QString(), MessageIconExclamation, NSLocalizedString(QStringLiteral("OK")));
}

// Only writes a log line: kind 1 is the first start after installing, kind 2 the first start after
// an upgrade, and any other kind prints no for both.
void AppDelegate::firstRun()
{
    Helper::firstLaunchApp(MainBundle::shortVersion(), [](int kind) {
        logLine(
            QStringLiteral("首次安装启动: %1, 升级后首次启动: %2").arg(yesNo(kind == 1), yesNo(kind == 2)));
    });
}

void AppDelegate::checkUpdateWhenLaunch()
{
    if (!GlobalFunction::allowUpdate() || GlobalFunction::brandName() == 6)
        return;
    // Silent: without a configured server nothing happens, and only an
    // available update shows a window.
    logLine(QStringLiteral("checkUpdateWhenLaunch"));
    // The pointer is a QPointer, so a manager that was deleted meanwhile reads as null and is made
    // anew. The delegate is its parent and owns it.
    if (!m_updateManager)
        m_updateManager = new UpdateManager(this);
    m_updateManager->startCheckUpdate(true);
}

// Both paths are fetched before the hand-over, and the result comes back through iCloudLogCopied
// on the main side.
void AppDelegate::copyiCloudLog()
{
    const QString source = GlobalFunction::applicationSuportPath() + QStringLiteral("/Kovamir");
    const QString logs = GlobalFunction::logsPath();
    QPointer<AppDelegate> self(this);
    Dispatch::async([self, source, logs] {
        const bool ok = copyiCloudLogFolder(source, logs);
        if (self)
            Dispatch::toMain(self.data(), [self, ok] { Q_EMIT self->iCloudLogCopied(ok); });
    });
}

// The old copy goes first, even when there turns out to be no source, so the log folder never
// mixes files of two copies. A missing source counts as success.
bool AppDelegate::copyiCloudLogFolder(const QString &sourceFolder, const QString &logFolder)
{
    const QString target = QStringLiteral("%1/%2").arg(logFolder, QStringLiteral("iCloudLog"));
    QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, so the link test is needed to find
    // that leftover too.
    if (existing.exists() || existing.isSymLink()) {
        // isDir() is also true for a link to a folder. Such a link is removed as a single entry; a
        // recursive removal is kept for real folders, so the link's target is not emptied.
        const bool removed = (existing.isDir() && !existing.isSymLink()) ? QDir(target).removeRecursively()
                                                                         : QFile::remove(target);
        if (!removed) {
            logLine(QStringLiteral("Error deleting existing directory: %1").arg(target));
            return false;
        }
    }
    // A dangling link is not treated as missing: it gets past this test and fails the folder check
    // below.
    if (!QFileInfo::exists(sourceFolder) && !QFileInfo(sourceFolder).isSymLink()) {
        // No iCloud log was written yet: nothing to copy, and nothing wrong.
        logLine(QStringLiteral("No iCloud log to copy at %1").arg(sourceFolder));
        return true;
    }
    if (!QFileInfo(sourceFolder).isDir()) {
        logLine(QStringLiteral("Error copying directory: %1")
                    .arg(QStringLiteral("not a folder: ") + sourceFolder));
        return false;
    }
    const bool ok = FileTree::copy(sourceFolder, target);
    if (ok)
        logLine(QStringLiteral("Directory copied successfully."));
    else
        logLine(
            QStringLiteral("Error copying directory: %1").arg(QStringLiteral("cannot copy into ") + target));
    return ok;
}

// Always returns exactly one attachment. It is an empty one when the log folder is missing or the
// zip cannot be made or opened, so callers must expect an attachment without data.
QList<CrashReportAttachment> AppDelegate::attachmentsForCrashReport()
{
    const CrashReportAttachment empty;
    const QString logs = GlobalFunction::logsPath();
    if (!QFileInfo(logs).isDir())
        return {empty};
    const QString work = GlobalFunction::getTempDir() + QStringLiteral("/Log");
    // Starts from an empty work folder so that no zip from an earlier report is picked up. Trouble
    // here is only logged; the result of zipFolder decides whether there is something to send.
    if (QFileInfo::exists(work) && !QDir(work).removeRecursively())
        logLine(QStringLiteral(">>> cannot remove %1").arg(work));
    if (!QDir().mkpath(work))
        logLine(QStringLiteral(">>> cannot create %1").arg(work));
    const QString zip = work + QStringLiteral("/log2upload.zip");
    if (!CrashReporter::zipFolder(logs, zip))
        return {empty};
    QFile file(zip);
    if (!file.open(QIODevice::ReadOnly))
        return {empty};
    CrashReportAttachment attachment;
    attachment.fileName = QStringLiteral("Log.zip");
    attachment.data = file.readAll();
    attachment.contentType = QStringLiteral("application/octet-stream");
    return {attachment};
}

// ---------------------------------------------------------------------------
// Closing and quitting
// ---------------------------------------------------------------------------

bool AppDelegate::windowShouldClose()
{
    // A yes given earlier, here or in applicationShouldTerminate, stands, so closing the window
    // and then quitting asks once.
    if (m_isTermiate)
        return true;
    // The controller can refuse. Nothing is latched then, so the next attempt asks again; without
    // a controller the answer is yes.
    if (m_mainCtr && !m_mainCtr->isShouldCloseWindow())
        return false;
    m_isTermiate = true;
    return true;
}

// Asks the same question as windowShouldClose and sets the same flag, whichever of the two comes
// first.
bool AppDelegate::applicationShouldTerminate()
{
    if (m_isTermiate)
        return true;
    if (m_mainCtr && !m_mainCtr->isShouldCloseWindow())
        return false;
    m_isTermiate = true;
    return true;
}

void AppDelegate::terminate()
{
    if (!applicationShouldTerminate())
        return;
    // Ending the event loop makes Qt emit aboutToQuit, which main() connects to
    // applicationWillTerminate, so the clean-up is not called here.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->exit(0);
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    // The backup is stopped before the temporary folders are deleted.
    IOSBackupManager::shareManager()->stopBackUp();
    SleepInhibitor::shared()->release();
    const QString tmpData = IOSDataParser::dataParseTmpDataPath();
    removeTemporaryFolders(tmpData);
    logLine(QStringLiteral("delete tmpData:%1").arg(tmpData));
    logLine(QStringLiteral("App Will Terminal!!!"));
    _GAClose();
    // Last, so that the lines logged during the clean-up reach the file.
    VXLog::shared()->flush();
}

// Moves the rectangle down by 37 and keeps its size: one at (0, 0) with width 800 comes back at
// (0, 37), still 800 wide.
QRect AppDelegate::windowWillPositionSheet(const QRect &rect) const
{
    // Sheets drop from below the title strip.
    return rect.translated(0, 37);
}

void AppDelegate::windowWillMiniaturize()
{
    logLine(QStringLiteral("MainWindow Miniaturize"));
}

void AppDelegate::windowDidDeminiaturize()
{
    logLine(QStringLiteral("MainWindow Deminiaturize"));
}
