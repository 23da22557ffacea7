// The backup page's work: the checks, the password, the device's backup and
// its reports, and the removal of an unfinished backup.

#include "SABackupViewController.h"

#include "private/SABackupRun.h"

#include "DeviceScreens/BackupPasswordOffer.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/PasswordShow.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/DeviceReports.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/VXProgress.h"

#include "Handsetlink/DeviceAppManager.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Clock.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>

using namespace SAPageParts;

namespace {

void log(const QString &line)
{
    VXLog::shared()->writeData(line);
}

QString appFolderFor(const SocialAppItemPtr &item)
{
    return GlobalFunction::documentBackupPath() + QLatin1Char('/') + item->pathName();
}

// The unfinished backup folders of a run: the one the device reported, or,
// when none was reported yet, the new folders of the device in the app
// folder that hold no finished backup. Only direct entries of the app folder
// that are real folders qualify.
QStringList unfinishedFolders(
    const QString &appFolder, const QStringList &before, const QString &udid, const QString &reported)
{
    // Example: with U1 in before and U1, U2 and X now in the folder, udid U yields only U2, and
    // only if U2 has no Manifest.plist. What is returned here gets deleted, so each test errs
    // towards leaving a folder alone.
    QStringList found;
    // The canonical path is empty when the app folder does not exist, and then there is nothing to
    // look for.
    const QString parent = QFileInfo(appFolder).canonicalFilePath();
    if (parent.isEmpty())
        return found;
    // Compares the canonical parent of the path with the app folder. For an app folder /b/App, the
    // folder /b/App/x passes, while /b/App/x/y, /b/x and a link at /b/App/x do not.
    auto inside = [&parent](const QString &path) {
        const QFileInfo info(path);
        return info.isDir() && !info.isSymLink()
            && QFileInfo(info.absolutePath()).canonicalFilePath() == parent;
    };
    // A reported folder settles the matter, even when it fails the test: the search by name is for
    // runs without a report. Manifest.plist is not looked at here, as the caller has already
    // decided that the backup failed.
    if (!reported.isEmpty()) {
        if (inside(reported))
            found << reported;
        return found;
    }
    // Every name starts with an empty string, so without this return each new folder would count
    // as one of the device's.
    if (udid.isEmpty())
        return found;
    const QStringList entries = QDir(appFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // Folders that were there before the run belong to earlier backups and are skipped,
        // whatever their state.
        if (before.contains(entry) || !entry.startsWith(udid))
            continue;
        const QString path = appFolder + QLatin1Char('/') + entry;
        if (inside(path) && !QFileInfo::exists(path + QStringLiteral("/Manifest.plist")))
            found << path;
    }
    return found;
}

} // namespace

// Runs in three steps: a worker thread gathers facts into Checks, the GUI thread takes them over,
// and 3 s later prepareForBackup() judges them. The page may be stopped or destroyed between the
// steps, hence the weak pointer and the flags tested at the end.
void SABackupViewController::startBackup()
{
    m_deviceDisconnected = false;
    if (m_delegate)
        m_delegate->backupStartPrepare();
    m_progressManager->setEstimatedTime(300);
    m_progressManager->start();
    m_backingUp.progressBar->startAnimation();

    // The worker gets copies of what it needs and does not reach into the page. self is only
    // passed through it and is dereferenced back on the GUI thread.
    const IOSDevicePtr device = m_currentDevice;
    const SocialAppItemPtr item = app();
    const QString identifier = item ? item->identifier() : QString();
    const QString folder = GlobalFunction::documentBackupPath();
    QPointer<SABackupViewController> self = this;
    // Everything the checks read from the device and the disk is read here,
    // off the GUI thread; the checks themselves run on it, 3 s later.
    Dispatch::async([self, device, identifier, folder] {
        Checks checks;
        if (device) {
            checks.app = DeviceAppManager::shareManager()->appWithIdentifier(identifier, device, true);
            // The need is the app plus its documents. It stays 0 when the app is not found, and
            // prepareForBackup() then refuses for the missing app before it looks at the disk.
            qint64 need = 0;
            if (checks.app)
                need = checks.app->appSize + checks.app->documentSize;
            // A value above 0 from isSpaceEnough() is taken as too little space, despite the name.
            // At least 100000000 bytes are asked for, and the app's own size as well when it is
            // known.
            checks.diskShort = GlobalFunction::isSpaceEnough(100000000, folder) > 0
                || (need > 0 && GlobalFunction::isSpaceEnough(need, folder) > 0);
            // The shared rule writes into 40 % of the free space at most.
            checks.diskNeeded = qint64(double(qMax<qint64>(100000000, need)) / 0.4);
            // A failed reading counts as 0 bytes free. The figure is only put into the refusal
            // text, while diskShort makes the decision.
            QString error;
            if (!DiskSpace::volumeFreeBytes(folder, &checks.diskFree, &error))
                checks.diskFree = 0;
            // Refreshed first, so that the free capacity read next is not an old figure.
            device->refreshInfo();
            checks.deviceFree = device->freeCapacity();
            checks.encrypted = IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device) != 0;
        }
        Dispatch::toMain(self, [self, checks] {
            if (!self)
                return;
            // A departure or a stop during the 3 s clears the way here: either flag ends the run
            // quietly, as the code that set it has dealt with the page.
            Clock::current(Clock::DeviceScreens)->after(3000, self, [self, checks] {
                if (self && !self->m_deviceDisconnected && self->m_isBackuping)
                    self->prepareForBackup(checks);
            });
        });
    });
}

// The tests run from the most basic to the most specific and the first that fails ends the run
// through refuse(). An encrypted device is not refused but goes through askPassword(), which calls
// backup() itself once the password is off.
void SABackupViewController::prepareForBackup(const Checks &checks)
{
    const SocialAppItemPtr item = app();
    const QString name = item ? item->name() : QString();
    const IOSDevicePtr device = m_currentDevice;
    if (!device) {
        refuse(QStringLiteral("DeviceHasDisconnect"),
            loc("Device has disconnected! Please reconnect it and try again."));
        return;
    }
    // A negative result means an older version: 9.3 is refused, 10.0 goes on.
    if (GlobalFunction::compareVersion(device->iOSVersion(), QStringLiteral("10.0")) < 0) {
        refuse(QStringLiteral("BackupUnder10"),
            loc("You must update to iOS 10 or later in order to use this feature. "));
        return;
    }
    m_currentApp = checks.app;
    log(QStringLiteral(">>> AppInfo -> Name: %1, Identifier: %2, Version: %3")
            .arg(m_currentApp ? m_currentApp->appName : QString(),
                m_currentApp ? m_currentApp->identify : QString(),
                m_currentApp ? m_currentApp->version : QString()));
    if (!m_currentApp) {
        refuse(QStringLiteral("DeviceNoInstallApp"),
            locFormat("No %@ is detected on device, please install %@ first.", {name, name}));
        return;
    }
    // The text shows diskNeeded, which is the need divided by 0.4. An app of 200000000 bytes asks
    // for about 500000000 free, and one below the minimum for about 250000000.
    if (checks.diskShort) {
        refuse(QStringLiteral("BackupingCancelTip"),
            locFormat("There is not enough free space on this computer for the backup: it needs %@ free "
                      "where backups are kept, and %@ is free. Please free up space and try again.",
                {spaceText(double(checks.diskNeeded), true), spaceText(checks.diskFree)}));
        return;
    }
    // The limit is inclusive, so 99999999 bytes are refused and 100000000 are enough.
    if (checks.deviceFree <= 99999999) {
        refuse(QStringLiteral("NoEnoughSpace"),
            loc("Insufficient space on this device, please keep at least 100MB of free space and try "
                "again."));
        return;
    }
    if (checks.encrypted) {
        askPassword();
        return;
    }
    backup();
}

void SABackupViewController::refuse(const QString &label, const QString &message)
{
    sendEvent(QStringLiteral("BackupSituation"), label);
    // Cleared before the modal message. If the device leaves while it is open,
    // deviceDidDisconnected() then returns early and adds no second message or result view.
    m_isBackuping = false;
    m_progressManager->stop();
    GlobalFunction::removeAnimation(m_backingUp.animationImageView);
    QPointer<SABackupViewController> self = this;
    runMessage(message, MessageIconExclamation, loc("OK"));
    if (!self)
        return;
    displayViewWithType(SocialAppViewTypeEntrance);
    if (m_delegate)
        m_delegate->backupDidFinish();
}

// The sheet answers later through its callback, so this method returns while the run is still
// undecided. m_isBackuping stays true meanwhile, which lets a departure of the device close the
// sheet and show the end.
void SABackupViewController::askPassword()
{
    sendEvent(QStringLiteral("BackupSituation"), QStringLiteral("DeviceHasEncrypt"));
    // A window left from an earlier question is dropped, as m_passwordCtr follows one window at a
    // time.
    if (m_passwordCtr)
        m_passwordCtr->deleteLater();
    auto *window = new EnterEncryptPasswordWinCtr(this);
    window->setDevice(m_currentDevice);
    window->setRemovalNote(loc("To back up this app's data, the backup password will be removed from the "
                               "device for the backup. When the backup ends, "
                               "you will be offered to set it again."));
    window->setRemovePwdUnclockScreenBlock(
        [] { sendEvent(QStringLiteral("BackupSituation"), QStringLiteral("UnclockScreenTip")); });
    m_passwordCtr = window;
    // Nothing moves while the user is asked.
    m_progressManager->pause();
    QPointer<SABackupViewController> self = this;
    window->beginSheet(view()->window(), [self](int code) {
        // A sheet the departure of the device closed: that road shows the end.
        if (!self || self->m_deviceDisconnected)
            return;
        // Code 0 means the password is off the device. m_passwordRemoved is set before backup()
        // starts, so that both the result view and a stop know they have to offer it back.
        if (code == 0) {
            self->m_progressManager->resume();
            self->m_passwordRemoved = true;
            sendEvent(QStringLiteral("BackupSituation"), QStringLiteral("DeviceHasDecryptSuccess"));
            self->backup();
            return;
        }
        // Other codes mean that no backup follows. Nothing was written yet, so the page goes back
        // to the entrance without a removal.
        self->m_isBackuping = false;
        self->m_progressManager->stop();
        self->displayViewWithType(SocialAppViewTypeEntrance);
        if (self->m_delegate)
            self->m_delegate->backupDidFinish();
    });
}

void SABackupViewController::backup()
{
    if (m_delegate)
        m_delegate->backupDidStart();
    const SocialAppItemPtr item = app();
    if (!item) {
        log(QStringLiteral(">>> 当前app为空！"));
        return;
    }
    const QString appFolder = appFolderFor(item);
    if (!QDir().mkpath(appFolder))
        log(QStringLiteral(">>> the app folder could not be made: %1").arg(appFolder));
    {
        // The lock is needed because the removal reads these fields on a worker thread. The folder
        // list must be taken before the device starts: a folder made earlier than the list would
        // pass for an old one and be left behind after a failure.
        QMutexLocker locker(&m_run->lock);
        m_run->appFolder = appFolder;
        m_run->before = QDir(appFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        m_run->udid = m_currentDevice->UDID();
        m_run->path.clear();
    }
    // Set ahead of the call to the device, so that a stop or departure from here on waits for the
    // device layer before it removes anything.
    m_backupStarted = true;
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    // Listening starts before the backup does, so that its first reports are not missed.
    m_reports->listenTo(manager);
    manager->backupDevice(m_currentDevice, appFolder, false, item->backupCategory(), true);
    // From iOS 16.1 on the passcode window is asked for at once and not first on
    // backupReadyBegan(). That report may ask again, and the checks in showPasscodeWindow() keep
    // it to one window.
    if (GlobalFunction::isIOSVersionAtLeast(m_currentDevice->iOSVersion(), QStringLiteral("16.1"))
        && !m_screenLockWindowController16_1)
        showPasscodeWindow();
}

// ---------------------------------------------------------------------------
// The passcode window

void SABackupViewController::showPasscodeWindow()
{
    // The window opens in a later turn, so its modal loop does not hold up the caller. Two
    // requests can be queued before either runs, so the conditions are tested inside as well: the
    // second finds the window of the first, or the backup already ended.
    QPointer<SABackupViewController> self = this;
    Dispatch::toMain(this, [self] {
        if (!self || self->m_screenLockWindowController16_1 || self->m_endReported
            || self->m_deviceDisconnected)
            return;
        auto *window = new ScreenLockWindowController(self);
        window->setShowAgain(false);
        self->m_screenLockWindowController16_1 = window;
        // Reports of the device are still handled during this loop, and one of them may close the
        // window through closePasscodeWindow(). The page can be gone afterwards, so self is tested
        // before anything is touched.
        const int code = window->runModal();
        if (!self)
            return;
        if (code == -1)
            log(QStringLiteral("用户手动关闭了输入密码提示框"));
        // closePasscodeWindow() may have cleared the pointer already and a newer window may have
        // taken its place, so it is reset only while it still names this one.
        if (self->m_screenLockWindowController16_1 == window)
            self->m_screenLockWindowController16_1 = nullptr;
        window->deleteLater();
    });
}

void SABackupViewController::closePasscodeWindow()
{
    if (ScreenLockWindowController *window = m_screenLockWindowController16_1) {
        // Cleared before the window is ended, so code that runs as the modal loop unwinds does not
        // find a window that is closing. Ending with 0 keeps it apart from -1, which is logged as
        // closed by the user.
        m_screenLockWindowController16_1 = nullptr;
        window->endWithCode(0);
    }
}

// ---------------------------------------------------------------------------
// Reports of the device

void SABackupViewController::connectReports()
{
    // Called once, from the constructor. The connections stay idle until backup() has m_reports
    // listen to the manager.
    m_reports = new DeviceReports(this);
    connect(m_reports, &DeviceReports::backupReadyBegan, this, &SABackupViewController::backupReadyBegan);
    connect(m_reports, &DeviceReports::backupReadyCompleted, this,
        [] { log(QStringLiteral(">>> backupManagerReadyCompleted")); });
    connect(m_reports, &DeviceReports::backupBegan, this, &SABackupViewController::backupFolderReported);
    // Reports come in percent and the progress manager takes a fraction, so 45 becomes 0.45. The
    // bar is not set here but in progressManagerProgressDidChanged().
    connect(m_reports, &DeviceReports::backupProgress, this,
        [this](float percent) { m_progressManager->update(percent / 100.0); });
    connect(
        m_reports, &DeviceReports::backupPasscodeShown, this, &SABackupViewController::closePasscodeWindow);
    connect(m_reports, &DeviceReports::backupEnded, this, &SABackupViewController::backupReportedEnd);
}

void SABackupViewController::backupReadyBegan()
{
    // Start point of the duration that backupEnded() sends. The checks and the password question
    // lie before it and are not counted.
    m_startBackupTime = QDateTime::currentDateTime();
    const QString version = m_currentDevice ? m_currentDevice->iOSVersion() : QString();
    log(QStringLiteral(">>> iOS Version: %1").arg(version));
    if (PasswordShow::needShowPasswordWindow(version) && !m_screenLockWindowController16_1
        && !m_deviceDisconnected)
        showPasscodeWindow();
}

void SABackupViewController::backupFolderReported(const QString &backupFolder)
{
    // Kept in the run too, for the removal, which may run after the page is gone.
    m_run->setReportedPath(backupFolder);
    // The page's own copy, read by the result view and by the button that opens the backup.
    m_backupPath = backupFolder;
}

void SABackupViewController::backupReportedEnd(int result, const QString &path, int error)
{
    log(QStringLiteral(">>> %1, %2, %3, %4")
            .arg(QStringLiteral("backupManagerResultPathError"))
            .arg(result)
            .arg(error)
            .arg(path));
    // The folder named at the start wins. The path given at the end is used only when none came
    // before, for instance when the backup failed early, so the removal knows its folder and need
    // not search by name.
    if (!path.isEmpty() && m_run->reportedPath().isEmpty())
        m_run->setReportedPath(path);
    if (m_backupPath.isEmpty())
        m_backupPath = path;
    backupEnded(result, error);
}

void SABackupViewController::progressManagerProgressDidChanged(ProgressManager *, double progress)
{
    // Once the end is reported the bar stands still: full after a success, or where a failed
    // backup got to.
    if (isViewLoaded() && !m_endReported)
        showProgress(m_backingUp, progress);
}

// ---------------------------------------------------------------------------
// Removal and the password

void SABackupViewController::removeBadBackupFile(bool waitForDevice)
{
    // The worker holds the run and not the page, so the removal completes even when it was started
    // from the page's destructor.
    const std::shared_ptr<Run> run = m_run;
    Dispatch::async([run, waitForDevice] {
        // The device layer may still write into the folder until it ends.
        if (waitForDevice)
            IOSBackupManager::shareManager()->waitForDone(120000);
        QString appFolder;
        QStringList before;
        QString udid;
        {
            // The fields are copied under the lock and the lock is released before the slow work
            // on the disk.
            QMutexLocker locker(&run->lock);
            appFolder = run->appFolder;
            before = run->before;
            udid = run->udid;
        }
        // Empty when backup() never got as far as naming its folder, so the device wrote nothing
        // for this run.
        if (appFolder.isEmpty())
            return;
        for (const QString &path : unfinishedFolders(appFolder, before, udid, run->reportedPath())) {
            // The folder is renamed before it is deleted, so a deletion that breaks off leaves its
            // remains under another name. The first free name is taken: X_bak, then X_bak2, then
            // X_bak3.
            QString moved = path + QStringLiteral("_bak");
            for (int n = 2; QFileInfo::exists(moved); ++n)
                moved = path + QStringLiteral("_bak%1").arg(n);
            if (!QDir().rename(path, moved)) {
                log(QStringLiteral(">>> 备份文件改名失败！%1").arg(path));
                // Without the rename the folder is still deleted, under its own name.
                moved = path;
            }
            if (!QDir(moved).removeRecursively())
                log(QStringLiteral(">>> 备份文件删除失败！%1").arg(moved));
        }
    });
}

void SABackupViewController::offerPasswordBack()
{
    if (m_passwordOffered)
        return;
    // Set before either way of telling the user, as both can let events run and a second queued
    // offer would otherwise get through.
    m_passwordOffered = true;
    const IOSDevicePtr device = m_currentDevice;
    // The password can be set again only on a device that is present, and state 1 is required for
    // that. In other cases the user is told that it is still off.
    if (!device || m_deviceDisconnected || device->deviceState() != 1) {
        // The device keeps its mark: the offer comes when it is next connected.
        runMessage(loc("The backup password was removed from your device for this backup and is still off. "
                       "You will be offered to set it again the next time the device is connected."),
            MessageIconExclamation, loc("OK"));
        return;
    }
    m_passwordOffer->start(device, view());
}

void SABackupViewController::setCurrentDevice(const IOSDevicePtr &device)
{
    // Only stores the device and does not restart anything. It has to be set before the view
    // loads, as viewDidLoad() starts the backup with it.
    m_currentDevice = device;
}
