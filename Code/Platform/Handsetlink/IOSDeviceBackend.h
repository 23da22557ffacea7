#pragma once

#include "DeviceApp.h"
#include "IOSDevice.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

// What a backend tells the device manager. Calls may come from any thread;
// the manager never blocks on its delegate inside them.
class IOSDeviceBackendListener
{
public:
    virtual ~IOSDeviceBackendListener() = default;
    virtual void backendDeviceConnected(const IOSDevicePtr &device) = 0;
    // The backend has already set the device's state to 0.
    virtual void backendDeviceDisconnected(const IOSDevicePtr &device) = 0;
    virtual void backendDeviceStateChanged(const IOSDevicePtr &device) = 0;
    // The host service the backend reaches devices through came or went.
    virtual void backendHostServiceChanged() { }
};

// What a running operation tells its manager; the manager queues each
// report for its delegate. Called on the operation's worker thread.
class DeviceOperationReporter
{
public:
    virtual ~DeviceOperationReporter() = default;
    // The operation's stop flag (null: it cannot be stopped); read between
    // steps and by the clock's waits.
    virtual const std::atomic<bool> *stopFlag() const { return nullptr; }
    bool isStopRequested() const
    {
        const std::atomic<bool> *flag = stopFlag();
        return flag && flag->load();
    }
    virtual void readyBegined() { }
    virtual void readyCompleted() { }
    // The backup's or restore's own folder is known / the restore begins.
    virtual void began(const QString & /*folder*/) { }
    virtual void passcodeShowed() { }
    // A file is about to be written, then has been written.
    virtual void fileStarting(const QString & /*deviceFileName*/, const QString & /*localFileName*/) { }
    virtual void fileCompleted(const QString & /*deviceFileName*/, const QString & /*localFileName*/) { }
    virtual void progress(float /*percent 0..100*/) { }
};

// What a running contact restore tells its manager, contact by contact.
class ContactRestoreReporter
{
public:
    virtual ~ContactRestoreReporter() = default;
    virtual const std::atomic<bool> *stopFlag() const { return nullptr; }
    bool isStopRequested() const
    {
        const std::atomic<bool> *flag = stopFlag();
        return flag && flag->load();
    }
    // index counts from 1; error is 0 for a contact written.
    virtual void contactRestored(bool /*ok*/, qint32 /*error*/, qint64 /*index*/, qint64 /*total*/) { }
};

// How a contact restore ended: result 0 done, 2 stopped (nothing written),
// 1 failed (nothing written); succeeded counts the contacts on the device.
struct ContactRestoreResult
{
    int result = 0;
    qint64 succeeded = 0;
};

class IOSContactItem;

// How an operation ended. result: 0 done, 2 stopped, other failed; error:
// 23 the device's storage is full, 33 the computer's disk is full, else a
// code of the operation.
struct DeviceOperationResult
{
    int result = 0;
    int error = 0;
    QString path;
};

// Results of a backup password change.
enum DeviceBackupPasswordResult {
    BackupPasswordDone = 0,
    BackupPasswordDoneLate = -1, // also done
    BackupPasswordPromptTimedOut = -2, // the passcode prompt was not answered
    BackupPasswordNoDevice = -5, // no device or it went away
    BackupPasswordRefused = -31, // wrong password, or refused on the device
    BackupPasswordPromptIgnored = -35, // the passcode prompt was dismissed
};

// The one interface between the managers and whatever finds and talks to
// devices. The simulated backend implements it; a real one can be added
// beside it.
class IOSDeviceBackend
{
public:
    virtual ~IOSDeviceBackend() = default;

    virtual void setListener(IOSDeviceBackendListener *listener) = 0;
    // Device events start (a backend that watches something starts watching).
    virtual void start() { }

    virtual void refreshInfo(IOSDevice &device) = 0;
    virtual bool isDeviceTrusted(IOSDevice &device) = 0;
    // Whether the device's owner answered "Don't Trust" (it then waits for
    // the device to be plugged in again).
    virtual bool isTrustDenied(const IOSDevice & /*device*/) const { return false; }
    // 0 accepted.
    virtual int enterRecoveryMode(IOSDevice &device) = 0;
    virtual int exitRecoveryMode(IOSDevice &device) = 0;

    // Copies one file of the device to localFilePath. 0 copied, -1 no such
    // device or it is gone, -2 no such file, -3 refused path, -4 write failed.
    virtual int copyDeviceFile(IOSDevice &device, const QString &devicePath, const QString &localFilePath)
        = 0;

    // The operations below run on a worker thread of their manager and
    // report through reporter as they go.
    // Backs the chosen categories up below parentFolder (isMove: into a new
    // folder of its own rather than the device's usual one).
    virtual DeviceOperationResult backupDevice(IOSDevice &device, const QString &parentFolder,
        quint32 categories, bool isMove, DeviceOperationReporter &reporter)
        = 0;
    // Restores the part of a backup folder that restoreType names (1-6).
    virtual DeviceOperationResult restoreDevice(
        IOSDevice &device, const QString &backupFolder, int restoreType, DeviceOperationReporter &reporter)
        = 0;
    // Exports the camera roll (kind 1), the recordings (2) or both (3) below
    // localFolder. The result's error is a DeviceFileExportResult on failure.
    virtual DeviceOperationResult exportMedia(
        IOSDevice &device, int kind, const QString &localFolder, DeviceOperationReporter &reporter)
        = 0;

    // Writes the contacts into the device's address book, all or none.
    virtual ContactRestoreResult restoreContacts(IOSDevice &device,
        const QList<std::shared_ptr<IOSContactItem>> &contacts, ContactRestoreReporter &reporter)
        = 0;

    // Non-zero when on.
    virtual int isBackupEncrypted(IOSDevice &device) = 0;
    virtual int isFindMyIphone(IOSDevice &device) = 0;
    // Adds or removes the backup password; a DeviceBackupPasswordResult.
    // Synchronous: the device may ask for its passcode meanwhile.
    virtual int changeBackupPassword(IOSDevice &device, bool add, const QString &password) = 0;

    virtual std::shared_ptr<DeviceApp> appWithIdentifier(
        IOSDevice &device, const QString &identifier, bool loadAppSize)
        = 0;

    // A host service the backend needs to reach devices (for a USB backend,
    // the multiplexing daemon's socket); empty when it needs none.
    virtual QString hostServiceSocket() const = 0;
    // What keeps the backend from reaching devices, for the screens; empty
    // when nothing does.
    virtual QString hostServiceProblem() const { return QString(); }
};

// Codes of the single-file export.
enum DeviceFileExportResult {
    DeviceFileExportCopied = 0,
    DeviceFileExportNoDevice = -1,
    DeviceFileExportNoSuchFile = -2,
    DeviceFileExportRefusedPath = -3,
    DeviceFileExportWriteFailed = -4,
};
