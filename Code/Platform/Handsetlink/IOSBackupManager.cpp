#include "IOSBackupManager.h"

#include "BackupIntegrity.h"
#include "DeviceOperationQueue.h"
#include "IOSDeviceBackend.h"
#include "private/BackupEdit.h"

#include "QKBaseLib/VXLog.h"

#include <QCoreApplication>

// Passes a running operation's steps to the delegate that started it, each
// queued in order on the report thread.
class IOSBackupManager::Reporter : public DeviceOperationReporter
{
public:
    Reporter(IOSBackupManager *manager, const WeakDelegate<IOSBackupManagerDelegate> &delegate, bool restore)
        : m_manager(manager)
        , m_delegate(delegate)
        , m_restore(restore)
    { }

    void post(Report report) const { m_manager->m_queue->reportTo(m_delegate, std::move(report)); }

    const std::atomic<bool> *stopFlag() const override { return &m_manager->m_stopRequested; }
    void readyBegined() override
    {
        post(m_restore
                ? Report(
                    [m = m_manager](IOSBackupManagerDelegate *d) { d->backupManagerRetoreReadyBegined(m); })
                : Report([m = m_manager](IOSBackupManagerDelegate *d) { d->backupManagerReadyBegined(m); }));
    }
    void readyCompleted() override
    {
        post(m_restore ? Report(
                 [m = m_manager](IOSBackupManagerDelegate *d) { d->backupManagerRetoreReadyCompleted(m); })
                       : Report([m = m_manager](
                                    IOSBackupManagerDelegate *d) { d->backupManagerReadyCompleted(m); }));
    }
    void began(const QString &folder) override
    {
        post(m_restore
                ? Report([m = m_manager](IOSBackupManagerDelegate *d) { d->backupManagerRetoreBegined(m); })
                : Report([m = m_manager, folder](
                             IOSBackupManagerDelegate *d) { d->backupManagerBackupBegin(m, folder); }));
    }
    void passcodeShowed() override
    {
        post([m = m_manager](IOSBackupManagerDelegate *d) { d->backupManagerPasscodeShowed(m); });
    }
    void fileStarting(const QString &deviceFileName, const QString &localFileName) override
    {
        if (m_restore)
            return; // a restore reports its progress only
        // Told, not asked: the backup goes on without waiting for the answer.
        post([m = m_manager, deviceFileName, localFileName](IOSBackupManagerDelegate *d) {
            d->backupManagerBackupDeviceFileNameLocalFileNameShouldBackupFile(
                m, deviceFileName, localFileName);
        });
    }
    void fileCompleted(const QString &deviceFileName, const QString &localFileName) override
    {
        if (m_restore)
            return;
        post([m = m_manager, deviceFileName, localFileName](IOSBackupManagerDelegate *d) {
            d->backupManagerDidCompleteOneFile(m, deviceFileName, localFileName);
        });
    }
    void progress(float percent) override
    {
        post(m_restore ? Report([m = m_manager, percent](IOSBackupManagerDelegate *d) {
            d->backupManagerRestoreProgress(m, percent);
        })
                       : Report([m = m_manager, percent](IOSBackupManagerDelegate *d) {
                             d->backupManagerBackupProgress(m, percent);
                         }));
    }

private:
    IOSBackupManager *m_manager;
    WeakDelegate<IOSBackupManagerDelegate> m_delegate;
    bool m_restore;
};

IOSBackupManager *IOSBackupManager::shareManager()
{
    static IOSBackupManager *instance = [] {
        auto *manager = new IOSBackupManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

IOSBackupManager::IOSBackupManager()
    : m_queue(std::make_unique<DeviceOperationQueue>(QStringLiteral("com.handsetlink.backup")))
{ }

IOSBackupManager::~IOSBackupManager() = default;

IOSBackupManagerDelegate *IOSBackupManager::delegate() const
{
    QMutexLocker locker(&m_delegateLock);
    return m_delegate.get();
}

void IOSBackupManager::releaseDelegate(QObject *delegate)
{
    m_queue->release(delegate);
}

void IOSBackupManager::stopBackUp()
{
    if (!m_running.load())
        return;
    m_stopRequested.store(true);
    VXLog::shared()->writeData(QStringLiteral(">>> stopBackUp"));
}

bool IOSBackupManager::waitForDone(int msecs)
{
    return m_queue->waitForDone(msecs);
}

void IOSBackupManager::backupDevice(const IOSDevicePtr &device, const QString &parentFolder, bool isIncrement,
    quint32 backupCategory, bool isMove)
{
    Q_UNUSED(isIncrement);
    WeakDelegate<IOSBackupManagerDelegate> delegate;
    {
        QMutexLocker locker(&m_delegateLock);
        delegate = m_delegate;
    }
    auto reporter = std::make_shared<Reporter>(this, delegate, false);
    auto end = [reporter, this](const DeviceOperationResult &result) {
        reporter->post([m = this, result](IOSBackupManagerDelegate *d) {
            d->backupManagerResultPathError(m, result.result, result.path, result.error);
        });
    };
    if (m_running.exchange(true)) {
        VXLog::shared()->writeData(QStringLiteral("[warning] backupDevice while another operation runs"));
        end({1, 0, QString()});
        return;
    }
    m_stopRequested = false;
    VXLog::shared()->writeData(QStringLiteral(">>> backupDevice %1 category 0x%2 move %3")
                                   .arg(device ? device->UDID() : QString())
                                   .arg(backupCategory, 0, 16)
                                   .arg(isMove));
    m_queue->run([this, device, parentFolder, backupCategory, isMove, reporter, end] {
        DeviceOperationResult result {1, 0, QString()};
        if (device && device->backend() && device->deviceState() != DeviceStateNone)
            result
                = device->backend()->backupDevice(*device, parentFolder, backupCategory, isMove, *reporter);
        VXLog::shared()->writeData(QStringLiteral(">>> backup ended: result %1 error %2 %3")
                                       .arg(result.result)
                                       .arg(result.error)
                                       .arg(result.path));
        m_running = false;
        m_stopRequested = false;
        end(result);
    });
}

void IOSBackupManager::restoreDevice(const IOSDevicePtr &device, const QString &backupFolder, int restoreType)
{
    WeakDelegate<IOSBackupManagerDelegate> delegate;
    {
        QMutexLocker locker(&m_delegateLock);
        delegate = m_delegate;
    }
    auto reporter = std::make_shared<Reporter>(this, delegate, true);
    auto end = [reporter, this](const DeviceOperationResult &result) {
        reporter->post([m = this, result](IOSBackupManagerDelegate *d) {
            d->backupManagerResotreResultError(m, result.result, result.error);
        });
    };
    if (m_running.exchange(true)) {
        VXLog::shared()->writeData(QStringLiteral("[warning] restoreDevice while another operation runs"));
        end({1, 0, QString()});
        return;
    }
    m_stopRequested = false;
    VXLog::shared()->writeData(QStringLiteral(">>> restoreDevice %1 type %2")
                                   .arg(device ? device->UDID() : QString())
                                   .arg(restoreType));
    m_queue->run([this, device, backupFolder, restoreType, reporter, end] {
        DeviceOperationResult result {1, 0, QString()};
        // A damaged chat-app backup never reaches the device: the app's data
        // there stays as it is. (Message restores bring backups merged here.)
        QString problem;
        const bool chatApp = restoreType >= 2 && restoreType <= 6;
        if (chatApp && !BackupIntegrity::checkForRestore(backupFolder, restoreType, &problem)) {
            VXLog::shared()->writeData(
                QStringLiteral("[error] restore refused, the backup is damaged: ") + problem);
            result = {1, BackupIntegrity::DamagedBackupError, QString()};
        } else if (device && device->backend() && device->deviceState() != DeviceStateNone) {
            result = device->backend()->restoreDevice(*device, backupFolder, restoreType, *reporter);
        }
        VXLog::shared()->writeData(
            QStringLiteral(">>> restore ended: result %1 error %2").arg(result.result).arg(result.error));
        m_running = false;
        m_stopRequested = false;
        end(result);
    });
}

int IOSBackupManager::isDeviceBackupEncrypted(const IOSDevicePtr &device)
{
    return device && device->backend() ? device->backend()->isBackupEncrypted(*device) : 0;
}

int IOSBackupManager::isFindMyIphone(const IOSDevicePtr &device)
{
    return device && device->backend() ? device->backend()->isFindMyIphone(*device) : 0;
}

int IOSBackupManager::addDeviceBackupPassword(const IOSDevicePtr &device, const QString &password)
{
    return changePassword(device, true, password);
}

int IOSBackupManager::removeDeviceBackupPassword(const IOSDevicePtr &device, const QString &password)
{
    return changePassword(device, false, password);
}

int IOSBackupManager::changePassword(const IOSDevicePtr &device, bool add, const QString &password)
{
    const QString what
        = add ? QStringLiteral("addDeviceBackupPassword") : QStringLiteral("removeDeviceBackupPassword");
    if (!device || !device->backend() || device->deviceState() == DeviceStateNone) {
        VXLog::shared()->writeData(QStringLiteral(">>> %1: no device").arg(what));
        return BackupPasswordNoDevice;
    }
    const int result = device->backend()->changeBackupPassword(*device, add, password);
    // Never the password itself.
    VXLog::shared()->writeData(QStringLiteral(">>> %1 %2: %3").arg(what, device->UDID()).arg(result));
    return result;
}

int IOSBackupManager::editorSMSItems(const QList<BackupEditorItemPtr> &items, const QString &backupDir)
{
    QList<BackupEdit::Change> changes;
    for (const BackupEditorItemPtr &item : items) {
        if (!item)
            continue;
        BackupEdit::Change change;
        change.domain = item->homeDomain();
        change.relativePath = item->devicePathName();
        change.localPath = item->localPath();
        change.folder = item->editorType() == 2;
        changes.append(change);
    }
    QString error;
    if (!changes.isEmpty() && !BackupEdit::apply(backupDir, changes, &error)) {
        VXLog::shared()->writeData(QStringLiteral("[error] editorSMSItems: %1").arg(error));
        return -1;
    }
    VXLog::shared()->writeData(QStringLiteral(">>> editorSMSItems: %1 changed").arg(changes.size()));
    return 0;
}
