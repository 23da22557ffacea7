#pragma once

#include "IOSDevice.h"

#include "Foundation/WeakDelegate.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class DeviceOperationQueue;
class IOSDeviceFileManager;

// Reports of an export of the camera roll or recordings, on a worker thread
// of the manager; the export never waits for the receiver. All optional.
class IOSDeviceFileManagerDelegate
{
public:
    virtual ~IOSDeviceFileManagerDelegate() = default;
    virtual void IOSDeviceFileManagerExportDidBegin(IOSDeviceFileManager *) { }
    virtual void IOSDeviceFileManagerExportPercent(IOSDeviceFileManager *, float /*percent 0..100*/) { }
    virtual void IOSDeviceFileManagerExportDidEnd(IOSDeviceFileManager *) { }
    virtual void IOSDeviceFileManagerExportDidStop(IOSDeviceFileManager *) { }
    // error: -1 no device or it went away, -3 refused (kind or folder), -4 a
    // file could not be written, or the device's own code.
    virtual void IOSDeviceFileManagerExportDidFailedError(IOSDeviceFileManager *, int /*error*/) { }
};

// Copies files from a device.
class IOSDeviceFileManager : public QObject
{
    Q_OBJECT
public:
    static IOSDeviceFileManager *shareManager();
    ~IOSDeviceFileManager() override;

    template <typename T> void setDelegate(T *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(delegate);
    }
    // The same for an object that implements the interface privately.
    void setDelegate(QObject *object, IOSDeviceFileManagerDelegate *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(object, delegate);
    }
    // A delegate's destructor calls this first (GUI thread): a report being
    // handed to it returns before it goes on, and no later report reaches it.
    void releaseDelegate(QObject *delegate);

    // Returns at once. Kind 1 the camera roll into localFolder/PhotoData, 2
    // the recordings into localFolder/Recordings, 3 both. Reports begin,
    // percent, then exactly one of end, stop or failure.
    void exportDevice(const IOSDevicePtr &device, int category, const QString &localFolder);
    // Stops a running export (it then reports its stop). Any thread.
    void stopExport();
    bool waitForDone(int msecs = -1);

    // Copies one file of the device (a path inside the device's media, with
    // or without a leading "/") into localFolder under its own name (a
    // numbered name when that is taken). Synchronous, any thread. 0 copied;
    // -1 no device or it went away, -2 no such file, -3 refused path (".."
    // or leading outside the device's media), -4 the copy could not be written.
    int exportDevice(const IOSDevicePtr &device, const QString &devicePath, const QString &localFolder);
    // The same, written exactly to localFilePath (replacing a file there).
    int exportDeviceDevicePathLocalFilePath(
        const IOSDevicePtr &device, const QString &devicePath, const QString &localFilePath);

private:
    IOSDeviceFileManager();

    mutable QMutex m_delegateLock;
    WeakDelegate<IOSDeviceFileManagerDelegate> m_delegate;
    std::unique_ptr<DeviceOperationQueue> m_queue;
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_stopRequested {false};
};
