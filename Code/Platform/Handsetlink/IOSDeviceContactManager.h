#pragma once

#include "IOSDevice.h"

#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

class IOSContactItem;
class IOSDeviceContactManager;
class DeviceOperationQueue;

// Reports of a contact restore, on a worker thread of the manager; the
// manager never waits for the receiver.
class IOSDeviceContactManagerDelegate
{
public:
    virtual ~IOSDeviceContactManagerDelegate() = default;
    virtual void IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *manager, qint64 total) = 0;
    virtual void IOSDeviceContactManagerRestoreDidCompleted(
        IOSDeviceContactManager *manager, qint64 succeeded, qint64 total)
        = 0;
    virtual void IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *manager) = 0;
    // index counts from 1.
    virtual void IOSDeviceContactManagerRestoreingSuccessed(
        IOSDeviceContactManager *manager, qint64 index, qint64 total)
        = 0;
    virtual void IOSDeviceContactManagerRestoreingFailed(
        IOSDeviceContactManager *manager, qint32 error, qint64 index, qint64 total)
        = 0;
};

// Writes contacts into a connected device's address book. One restore at a
// time; its reports go, in order, to the delegate set when it started:
// RestoreDidBegin, one RestoreingSuccessed or RestoreingFailed per contact,
// then RestoreDidStop (after stopRestore, nothing written) or
// RestoreDidCompleted (succeeded 0 when nothing could be written).
class IOSDeviceContactManager : public QObject
{
    Q_OBJECT
public:
    static IOSDeviceContactManager *shareManager();
    ~IOSDeviceContactManager() override;

    template <typename T> void setDelegate(T *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(delegate);
    }
    // The same for an object that implements the interface privately.
    void setDelegate(QObject *object, IOSDeviceContactManagerDelegate *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(object, delegate);
    }
    IOSDeviceContactManagerDelegate *delegate() const;
    // A delegate's destructor calls this first (GUI thread): a report being
    // handed to it returns before it goes on, and no later report reaches it.
    void releaseDelegate(QObject *delegate);

    // Returns at once.
    void restoreDevice(const IOSDevicePtr &device, const QList<std::shared_ptr<IOSContactItem>> &contacts);
    // Stops a running restore; any thread.
    void stopRestore();
    bool isRestoring() const { return m_running.load(); }
    // Tests and quit: waits until every started restore has sent its end report.
    bool waitForDone(int msecs = -1);

private:
    IOSDeviceContactManager();
    mutable QMutex m_delegateLock;
    WeakDelegate<IOSDeviceContactManagerDelegate> m_delegate;
    std::unique_ptr<DeviceOperationQueue> m_queue;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stopRequested {false};
};
