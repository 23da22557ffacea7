/*
 * Drives a message restore as a chain in which each step starts the next. restoreDeviceSMS starts
 * the backup on the GUI thread, backupEnded sends mergeData to a worker, and modifyManifest
 * follows there and hops back to the GUI thread for restoreDevice(). The device's reports arrive
 * through m_reports and are passed to the delegate by report(). m_restoreStep and m_isStop are
 * shared by the threads: a stop is only noted once the backup is over, and the next step to begin
 * acts on it. The bar runs 0 to 20 by timer, 20 to 70 with the backup and 70 to 100 with the
 * restore.
 */
#include "RestoreManager.h"

#include "DeviceScreens/PasswordShow.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "AppShared/DeviceReports.h"
#include "AppShared/GlobalFunction.h"

#include "Mergebase/libmergebase.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"
#include "Foundation/Dispatch.h"
#include "Foundation/StandardPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTimer>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

} // namespace

RestoreManager *RestoreManager::shareManager()
{
    // The first caller may be a worker. Timers and reports need the GUI thread's event loop, so
    // the new manager is moved there, and its child objects move with it. The instance is never
    // deleted, which lets the worker calls below capture this.
    static RestoreManager *instance = [] {
        auto *manager = new RestoreManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

RestoreManager::RestoreManager()
{
    // Both helpers are children of the manager: they follow it to the GUI thread in shareManager.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(1000);
    connect(m_progressTimer, &QTimer::timeout, this, &RestoreManager::updateProgress);
    m_reports = new DeviceReports(this);
    connect(m_reports, &DeviceReports::backupBegan, this, &RestoreManager::backupBegan);
    connect(m_reports, &DeviceReports::backupReadyCompleted, this, &RestoreManager::backupReadyCompleted);
    connect(m_reports, &DeviceReports::backupPasscodeShown, this, &RestoreManager::closePasswordWindow);
    connect(m_reports, &DeviceReports::backupProgress, this, &RestoreManager::backupProgress);
    connect(m_reports, &DeviceReports::backupEnded, this, &RestoreManager::backupEnded);
    connect(m_reports, &DeviceReports::restoreReadyBegan, this,
        [] { log(QStringLiteral(">>> backupManagerRetoreReadyBegined")); });
    connect(m_reports, &DeviceReports::restoreReadyCompleted, this,
        [] { log(QStringLiteral(">>> backupManagerRetoreReadyCompleted")); });
    connect(m_reports, &DeviceReports::restoreBegan, this,
        [] { log(QStringLiteral(">>> backupManagerRetoreBegined")); });
    connect(m_reports, &DeviceReports::restoreProgress, this, &RestoreManager::restoreProgress);
    connect(m_reports, &DeviceReports::restoreEnded, this, &RestoreManager::restoreEnded);
}

ScreenLockWindowController *RestoreManager::passcodeWindow() const
{
    return m_screenLockWindowController16_1;
}

QString RestoreManager::restorePath() const
{
    QMutexLocker locker(&m_pathLock);
    return m_restorePath;
}

void RestoreManager::report(const std::function<void(RestoreManagerDelegate *)> &call)
{
    // One hop: the delegate is read and called on the GUI thread only (at
    // once when the report is made there).
    Dispatch::onMain(this, [this, call] {
        // A delegate that has gone by the time the call runs is skipped, and the restore itself
        // goes on.
        if (RestoreManagerDelegate *receiver = m_delegate.get())
            call(receiver);
    });
}

void RestoreManager::progress(float percent)
{
    report([this, percent](RestoreManagerDelegate *d) { d->RestoreManagerProgess(this, percent); });
}

void RestoreManager::restoreDevice(const IOSDevicePtr &device, qint32 category, qint32 type,
    const QString &content, const QString &backupPath)
{
    if (!device || device->deviceState() != DeviceStateNormal || content.isEmpty()) {
        log(QStringLiteral("### device isUnNormal or strJson length is zero!"));
        // Told to the sheet too, which would otherwise wait for ever.
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, -1, 0); });
        return;
    }
    // Kept for the later steps: mergeData reads the content and the source backup on its worker,
    // long after this call has returned, and restoreDevice() writes to the same device.
    m_device = device;
    m_category = category;
    m_type = type;
    m_backUpPath = backupPath;
    m_content = content;
    if (category == 0)
        restoreDeviceSMS(device, type, content);
}

void RestoreManager::restoreDeviceSMS(const IOSDevicePtr &device, qint32 type, const QString &content)
{
    Q_UNUSED(type);
    Q_UNUSED(content);
    log(QStringLiteral(">>> message restore step 0: backup of %1").arg(device->UDID()));
    // The state of the previous run is cleared first. A stop flag left set would end this run at
    // the first check in mergeData, and a step left at 3 would make stopRestore refuse.
    m_isStop = false;
    m_progressNum = 0;
    m_restoreStep = 0;
    IOSBackupManager *backup = IOSBackupManager::shareManager();
    m_reports->listenTo(backup);
    // The UDID comes from the device and names the folders removed below: a
    // text that could reach outside the restore folder stops the restore.
    if (!DeviceFolderName::isSafe(device->UDID())) {
        log(QStringLiteral("[error] message restore: the device's UDID is not a safe folder name"));
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, -1, 0); });
        return;
    }
    // Earlier fresh backups of this device go first (a backup of its own
    // lands in "<UDID>-<time>" beside them).
    const QString root = GlobalFunction::restorePath();
    // For a UDID "abc" this removes the folder "abc"; the pattern below then finds folders such as
    // "abc-1700", which hold whole backups too.
    GlobalFunction::removePath(QDir(root).filePath(device->UDID()));
    const QStringList earlier
        = QDir(root).entryList({device->UDID() + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : earlier)
        GlobalFunction::removePath(QDir(root).filePath(name));
    backup->backupDevice(device, root, false, 16, true);
}

bool RestoreManager::stopRestore()
{
    {
        // restoreDevice() sets step 3 under the same lock. Either the flag is set first and seen
        // there, or step 3 is already set and the caller gets false; a stop cannot be accepted and
        // then ignored.
        QMutexLocker locker(&m_stopLock);
        if (m_restoreStep.load() == 3)
            return false;
        m_isStop = true;
    }
    log(QStringLiteral(">>> message restore: stop in step %1").arg(m_restoreStep.load()));
    // The passcode window belongs to the GUI thread, while a stop may come from another one.
    Dispatch::toMain(this, [this] { closePasswordWindow(); });
    // Only the backup is interrupted. In steps 1 and 2 the flag alone does the work: a running
    // merge ends first, then modifyManifest sees the flag and reports the stop.
    if (m_restoreStep.load() == 0)
        IOSBackupManager::shareManager()->stopBackUp();
    return true;
}

// ------------------------------------------------------------ step 0 reports

void RestoreManager::backupBegan(const QString &backupFolder)
{
    {
        // Locked because the merge worker reads the path through restorePath().
        QMutexLocker locker(&m_pathLock);
        m_restorePath = backupFolder;
    }
    report([this](RestoreManagerDelegate *d) { d->RestoreManagerBegin(this); });
    stopUpdateProgress();
    m_progressNum = 0;
    // In the first restore of the process m_maxAnalyCount is still 0, so this call only sets the
    // limit to 360 and reports nothing. In later restores it counts the first tick at once.
    updateProgress();
    if (m_device && PasswordShow::needShowPasswordWindow(m_device->iOSVersion())
        && !m_screenLockWindowController16_1) {
        auto *window = new ScreenLockWindowController(this);
        window->setShowAgain(false);
        m_screenLockWindowController16_1 = window;
        // Blocks here until the window is closed, by the user or by closePasswordWindow when the
        // device's reports or a stop call it.
        const int code = window->runModal();
        if (code == -1)
            log(QStringLiteral(">>> passcode window closed by the user; the backup goes on"));
        // If closePasswordWindow got here first, the member is already empty and the window
        // already due for deletion, so it is not touched again.
        if (m_screenLockWindowController16_1 == window) {
            m_screenLockWindowController16_1 = nullptr;
            window->deleteLater();
        }
    }
    // No tick while the passcode window was open.
    if (m_restoreStep.load() == 0 && !m_isStop.load())
        m_progressTimer->start();
}

// An estimate for the wait before the backup reports real progress, one tick a second. The first
// 180 ticks cover 0 to 15 and the next 180 cover 15 to 20: tick 90 gives 7.5, tick 180 gives 15,
// tick 270 gives 17.5. At tick 360 it reaches 20, where backupReadyCompleted takes over, and
// further ticks report nothing.
void RestoreManager::updateProgress()
{
    if (m_progressNum >= m_maxAnalyCount) {
        m_maxAnalyCount = 360;
        return;
    }
    const int n = ++m_progressNum;
    const double value = n < 180 ? n * 15.0 / 180.0 : 15.0 + (n - 180) * 5.0 / 180.0;
    progress(float(value));
}

void RestoreManager::stopUpdateProgress()
{
    m_progressTimer->stop();
}

void RestoreManager::closePasswordWindow()
{
    if (ScreenLockWindowController *window = m_screenLockWindowController16_1) {
        // Cleared before the modal loop is ended, so backupBegan, resuming after runModal, sees
        // that the window has been dealt with.
        m_screenLockWindowController16_1 = nullptr;
        window->endModal(0);
        window->deleteLater();
    }
}

void RestoreManager::backupReadyCompleted()
{
    stopUpdateProgress();
    progress(20);
}

void RestoreManager::backupProgress(float percent)
{
    stopUpdateProgress();
    // The backup fills the 50 points after 20: half done gives 45, done gives 70.
    progress(20 + percent / 2);
}

void RestoreManager::backupEnded(int result, const QString &path, int error)
{
    log(QStringLiteral(">>> message restore: backup ended %1 error %2 %3").arg(result).arg(error).arg(path));
    stopUpdateProgress();
    closePasswordWindow();
    // 0 goes on to the merge, 1 and 3 are failures, and any other result is told as a stop. All
    // are reported as step 0.
    if (result == 0) {
        progress(70);
        // The merge is long and blocking, so it leaves the GUI thread; its reports come back
        // through report().
        Dispatch::async([this] { mergeData(); });
    } else if (result == 1 || result == 3) {
        report([this, error](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, error, 0); });
    } else {
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerStop(this, 0); });
    }
}

// ------------------------------------------------------------ step 1, merge

void RestoreManager::mergeData()
{
    // The backup ended well just as the stop came: nothing further is done.
    if (m_isStop.load()) {
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerStop(this, 0); });
        return;
    }
    log(QStringLiteral(">>> message restore step 1: merge"));
    m_restoreStep = 1;
    InitRestoreData(GlobalFunction::logsPath().toUtf8().constData(),
        QCoreApplication::applicationDirPath().toUtf8().constData());
    // A folder of this run's own: the temporary root is shared by every
    // instance, and another restore must not empty it mid-merge. It goes
    // once the merged files are in the restore backup.
    const QString work
        = StandardPaths::makePrivateFolder(GlobalFunction::getTempDir(), QStringLiteral("Merge-"));
    if (work.isEmpty()) {
        log(QStringLiteral("[error] message merge: no work folder"));
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, -1, 1); });
        return;
    }
    const auto removeWork = qScopeGuard([work] { GlobalFunction::removePath(work); });

    // The struct holds bare pointers into these byte arrays, so they must stay alive and unchanged
    // until RestoreSms has returned.
    const QByteArray source = m_backUpPath.toUtf8();
    const QByteArray target = restorePath().toUtf8();
    const QByteArray workPath = work.toUtf8();
    const QByteArray content = m_content.toUtf8();
    RestoreSmsData data {};
    data.reserved0 = 0;
    data.sourceBackup = source.constData();
    data.restoreBackup = target.constData();
    data.workFolder = workPath.constData();
    data.content = content.constData();
    // The length counts UTF-8 bytes, not characters: "é" counts as 2.
    data.contentLength = int32_t(content.size());
    const int32_t code = RestoreSms(&data);
    QVariantMap result;
    bool hasResult = false;
    // The answer is copied into Qt values here because its buffer goes with FreeRestoreData below.
    // That call comes before the returns for failure, so each outcome releases the data.
    if (code == 0 && data.result && data.resultLength > 0) {
        result = GlobalFunction::decodeJosnString(QString::fromUtf8(data.result, data.resultLength)).toMap();
        hasResult = true;
    }
    FreeRestoreData(&data);
    if (code != 0) {
        log(QStringLiteral("[error] message merge failed: %1").arg(code));
        report([this, code](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, code, 1); });
        return;
    }
    if (!hasResult) {
        // Nothing would ever end the restore: told as a failure of the merge.
        log(QStringLiteral("[error] message merge answered no result"));
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, -1, 1); });
        return;
    }
    // Called while removeWork is still in scope: the work folder stays until the edit is over and
    // restoreDevice() has returned.
    modifyManifest(convertToEditorItems(result));
}

QList<BackupEditorItemPtr> RestoreManager::convertToEditorItems(const QVariantMap &result)
{
    QList<BackupEditorItemPtr> items;
    const QVariantList list = result.value(QStringLiteral("update_item")).toList();
    for (const QVariant &value : list) {
        const QVariantMap entry = value.toMap();
        const QString path = entry.value(QStringLiteral("device_path")).toString();
        qint32 type = 0;
        // The order of the tests matters. The three database files get 4 even when their entry
        // says type 1, and a type 1 entry is kept even with an empty path. After that, an empty
        // path and "Library" itself are skipped, "Library/SMS" gets 2 and the rest 3, for example
        // "Library/SMS/Attachments/ab".
        if (path == QLatin1String("Library/SMS/sms.db") || path == QLatin1String("Library/SMS/sms.db-shm")
            || path == QLatin1String("Library/SMS/sms.db-wal"))
            type = 4;
        else if (entry.value(QStringLiteral("type")).toInt() == 1)
            type = 0;
        else if (path.isEmpty() || path == QLatin1String("Library"))
            continue;
        else
            type = path == QLatin1String("Library/SMS") ? 2 : 3;
        auto item = BackupEditorItem::init();
        item->setHomeDomain(entry.value(QStringLiteral("domain")).toString());
        item->setDevicePathName(path);
        item->setLocalPath(entry.value(QStringLiteral("local_path")).toString());
        item->setEditorType(type);
        items.append(item);
    }
    return items;
}

// ------------------------------------------------------------ step 2, edit

void RestoreManager::modifyManifest(const QList<BackupEditorItemPtr> &items)
{
    // Stopped while merging: nothing further is done, and that is told.
    if (m_isStop.load()) {
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerStop(this, 1); });
        return;
    }
    log(QStringLiteral(">>> message restore step 2: %1 changed files").arg(items.size()));
    m_restoreStep = 2;
    if (IOSBackupManager::shareManager()->editorSMSItems(items, restorePath()) != 0) {
        // Restoring the unedited backup would report success without the messages.
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, -1, 2); });
        return;
    }
    // Blocks the worker until the GUI thread has started the restore or reported a stop. m_reports
    // is used on that thread, as in step 0.
    Dispatch::toMainBlocking([this] { restoreDevice(); });
}

// ------------------------------------------------------------ step 3, restore

void RestoreManager::restoreDevice()
{
    {
        // One step with stopRestore: a stop asked before this point is
        // honoured and told; after it, the device restore runs to its end.
        QMutexLocker locker(&m_stopLock);
        if (m_isStop.load()) {
            // Released before reporting: on this thread the delegate is called at once, and if it
            // called stopRestore with the lock held, it would wait for ever.
            locker.unlock();
            report([this](RestoreManagerDelegate *d) { d->RestoreManagerStop(this, 2); });
            return;
        }
        m_restoreStep = 3;
    }
    log(QStringLiteral(">>> message restore step 3: restore %1").arg(restorePath()));
    IOSBackupManager *backup = IOSBackupManager::shareManager();
    m_reports->listenTo(backup);
    backup->restoreDevice(m_device, restorePath(), 1);
}

void RestoreManager::restoreProgress(float percent)
{
    // The last 30 points: half of the device restore gives 85.
    progress(70 + 0.3f * percent);
}

void RestoreManager::restoreEnded(int result, int error)
{
    log(QStringLiteral(">>> message restore: restore ended %1 error %2").arg(result).arg(error));
    stopUpdateProgress();
    // Read once here, so the delegate gets the step at which the restore ended even if the value
    // changes later.
    const qint32 step = m_restoreStep.load();
    // Unlike in backupEnded, only 2 means stopped here; any result other than 0 and 2 is a
    // failure.
    if (result == 0)
        report([this](RestoreManagerDelegate *d) { d->RestoreManagerFinished(this); });
    else if (result == 2)
        report([this, step](RestoreManagerDelegate *d) { d->RestoreManagerStop(this, step); });
    else
        report([this, error, step](RestoreManagerDelegate *d) { d->RestoreManagerFaild(this, error, step); });
}
