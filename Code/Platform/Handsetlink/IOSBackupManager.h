#pragma once

#include "BackupEditorItem.h"
#include "IOSDevice.h"

#include "Foundation/WeakDelegate.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class IOSBackupManager;

// Reports of a device backup or restore, on the manager's worker threads; the
// manager never waits for the receiver. All optional.
class IOSBackupManagerDelegate
{
public:
    virtual ~IOSBackupManagerDelegate() = default;
    virtual void backupManagerReadyBegined(IOSBackupManager *) { }
    virtual void backupManagerReadyCompleted(IOSBackupManager *) { }
    virtual void backupManagerBackupBegin(IOSBackupManager *, const QString & /*backupFolder*/) { }
    virtual void backupManagerBackupProgress(IOSBackupManager *, float /*percent 0..100*/) { }
    // Answers whether the file is to be backed up.
    virtual bool backupManagerBackupDeviceFileNameLocalFileNameShouldBackupFile(
        IOSBackupManager *, const QString & /*deviceFileName*/, const QString & /*localFileName*/)
    {
        return true;
    }
    virtual void backupManagerDidCompleteOneFile(
        IOSBackupManager *, const QString & /*deviceFileName*/, const QString & /*localFileName*/)
    { }
    virtual void backupManagerPasscodeShowed(IOSBackupManager *) { }
    // result 0 done, 2 stopped, other failed; error 23 device storage full,
    // 33 Mac disk full.
    virtual void backupManagerResultPathError(
        IOSBackupManager *, int /*result*/, const QString & /*path*/, int /*error*/)
    { }
    virtual void backupManagerRetoreReadyBegined(IOSBackupManager *) { }
    virtual void backupManagerRetoreReadyCompleted(IOSBackupManager *) { }
    virtual void backupManagerRetoreBegined(IOSBackupManager *) { }
    virtual void backupManagerRestoreProgress(IOSBackupManager *, float /*percent 0..100*/) { }
    // result 0 done, 2 stopped, other failed.
    virtual void backupManagerResotreResultError(IOSBackupManager *, int /*result*/, int /*error*/) { }
};

class DeviceOperationQueue;

// Device backups, restores and backup passwords. One backup or restore runs
// at a time; its reports go, in order, to the delegate that was set when it
// started, on a worker thread of the manager, and never hold up the work.
class IOSBackupManager : public QObject
{
    Q_OBJECT
public:
    static IOSBackupManager *shareManager();
    ~IOSBackupManager() override;

    // Returns at once. Backs the chosen BackupCategory set (0x1 or 0x1000000:
    // everything) up into parentFolder/<UDID>, which is replaced; with isMove
    // into a new folder of its own below parentFolder, beside earlier ones.
    // The folder is reported by backupManagerBackupBegin; exactly one
    // backupManagerResultPathError ends every call. isIncrement is not used.
    void backupDevice(const IOSDevicePtr &device, const QString &parentFolder, bool isIncrement,
        quint32 backupCategory, bool isMove);
    // Returns at once. Puts the part of backupFolder that restoreType names
    // (1 messages, 2 WhatsApp, 3 Viber, 4 Kik, 5 LINE, 6 WeChat) back on the
    // device; one backupManagerResotreResultError ends it. The device restarts afterwards.
    void restoreDevice(const IOSDevicePtr &device, const QString &backupFolder, int restoreType);

    // Synchronous, any thread: puts the edited files into the (unencrypted)
    // backup folder and its Manifest.db. 0 done; -1 failed, the backup as it was.
    int editorSMSItems(const QList<BackupEditorItemPtr> &items, const QString &backupDir);

    // Non-zero when on. Any thread.
    int isDeviceBackupEncrypted(const IOSDevicePtr &device);
    int isFindMyIphone(const IOSDevicePtr &device);
    // Synchronous (the device may ask for its passcode meanwhile): 0 or -1
    // done, -35 or -2 the passcode prompt was not answered, -31 refused,
    // -5 no device. The password is never logged.
    int addDeviceBackupPassword(const IOSDevicePtr &device, const QString &password);
    int removeDeviceBackupPassword(const IOSDevicePtr &device, const QString &password);

    template <typename T> void setDelegate(T *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(delegate);
    }
    // The same for an object that implements the interface privately.
    void setDelegate(QObject *object, IOSBackupManagerDelegate *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(object, delegate);
    }
    IOSBackupManagerDelegate *delegate() const;
    // A delegate's destructor calls this first (GUI thread): a report being
    // handed to it returns before it goes on, and no later report reaches it.
    void releaseDelegate(QObject *delegate);

    // Stops a running backup or restore (its end then reports result 2);
    // does nothing when none runs. Any thread.
    void stopBackUp();
    bool isBackingUp() const { return m_running.load(); }
    // Tests and quit: waits until every started operation has sent its end report.
    bool waitForDone(int msecs = -1);

protected:
    IOSBackupManager();
    // Set by a backup while it runs; the backup reads stopRequested between files.
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stopRequested {false};

private:
    class Reporter;
    using Report = std::function<void(IOSBackupManagerDelegate *)>;
    int changePassword(const IOSDevicePtr &device, bool add, const QString &password);

    mutable QMutex m_delegateLock;
    WeakDelegate<IOSBackupManagerDelegate> m_delegate;
    std::unique_ptr<DeviceOperationQueue> m_queue;
};
