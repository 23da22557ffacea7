#pragma once

#include "IOSDevice.h"
#include "WeakDelegate.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>

class IOSBackupManager;

// Reports of a device backup or restore, on the manager's worker threads; the
// manager never waits for the receiver. All optional.
class IOSBackupManagerDelegate
{
public:
    virtual ~IOSBackupManagerDelegate() = default;
    virtual void backupManagerReadyBegined(IOSBackupManager *) {}
    virtual void backupManagerReadyCompleted(IOSBackupManager *) {}
    virtual void backupManagerBackupBegin(IOSBackupManager *, const QString & /*backupFolder*/) {}
    virtual void backupManagerBackupProgress(IOSBackupManager *, float /*percent 0..100*/) {}
    // Answers whether the file is to be backed up.
    virtual bool backupManagerBackupDeviceFileNameLocalFileNameShouldBackupFile(IOSBackupManager *, const QString & /*deviceFileName*/,
                                                                               const QString & /*localFileName*/)
    {
        return true;
    }
    virtual void backupManagerDidCompleteOneFile(IOSBackupManager *, const QString & /*deviceFileName*/, const QString & /*localFileName*/) {}
    virtual void backupManagerPasscodeShowed(IOSBackupManager *) {}
    // result 0 done, 2 stopped, other failed; error 23 device storage full,
    // 33 Mac disk full.
    virtual void backupManagerResultPathError(IOSBackupManager *, int /*result*/, const QString & /*path*/, int /*error*/) {}
    virtual void backupManagerRetoreReadyBegined(IOSBackupManager *) {}
    virtual void backupManagerRetoreReadyCompleted(IOSBackupManager *) {}
    virtual void backupManagerRetoreBegined(IOSBackupManager *) {}
    virtual void backupManagerRestoreProgress(IOSBackupManager *, float /*percent 0..100*/) {}
    // result 0 done, 2 stopped, other failed.
    virtual void backupManagerResotreResultError(IOSBackupManager *, int /*result*/, int /*error*/) {}
};

// Device backups and restores. Only stopping is in place yet; the backup and
// restore operations join it here.
class IOSBackupManager : public QObject
{
    Q_OBJECT
public:
    static IOSBackupManager *shareManager();

    template<typename T>
    void setDelegate(T *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(delegate);
    }
    IOSBackupManagerDelegate *delegate() const;

    // Stops a running backup (its end then reports result 2); does nothing
    // when none runs. Any thread.
    void stopBackUp();
    bool isBackingUp() const { return m_running.load(); }

protected:
    IOSBackupManager() = default;
    // Set by a backup while it runs; the backup reads stopRequested between files.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};

private:
    mutable QMutex m_delegateLock;
    WeakDelegate<IOSBackupManagerDelegate> m_delegate;
};
