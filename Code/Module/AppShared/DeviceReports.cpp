/*
 * Stands between the device managers and their receivers. A manager calls one of the delegate
 * overrides on whatever thread it works on; the override drops the manager pointer and passes the
 * matching signal with its values to post, which queues the emission on this object's thread.
 * listenTo sets up that path for one manager, and the destructor takes it down for all three. The
 * overrides hold no state and make no decisions.
 */
#include "DeviceReports.h"

#include <QMetaObject>

DeviceReports::DeviceReports(QObject *receiver)
    : QObject(receiver)
{ }

// Releasing happens in the destructor's body, while the delegate bases and the signals still
// exist. All three managers are released whether or not listenTo was called for them.
DeviceReports::~DeviceReports()
{
    // A report being handed over on a worker thread returns before this object
    // goes; reports posted but not yet emitted are dropped with it.
    IOSBackupManager::shareManager()->releaseDelegate(this);
    IOSDeviceFileManager::shareManager()->releaseDelegate(this);
    IOSDeviceContactManager::shareManager()->releaseDelegate(this);
}

void DeviceReports::listenTo(IOSBackupManager *manager)
{
    // The same object is passed twice, as the QObject and as the delegate. With several base
    // classes the two pointers can have different addresses, so each needs its own conversion. The
    // delegate bases are private, which is why the conversion must be made inside this class.
    manager->setDelegate(static_cast<QObject *>(this), static_cast<IOSBackupManagerDelegate *>(this));
}

void DeviceReports::listenTo(IOSDeviceFileManager *manager)
{
    manager->setDelegate(static_cast<QObject *>(this), static_cast<IOSDeviceFileManagerDelegate *>(this));
}

void DeviceReports::listenTo(IOSDeviceContactManager *manager)
{
    manager->setDelegate(static_cast<QObject *>(this), static_cast<IOSDeviceContactManagerDelegate *>(this));
}

// The arguments are taken and captured by value, because the manager's strings may be gone by the
// time the lambda runs. With this as the context object, Qt discards the queued call once the
// object is destroyed. The template is defined here, so it can be used only in this source file.
template <typename Signal, typename... Args> void DeviceReports::post(Signal signal, Args... args)
{
    // Queued even on the GUI thread, so a receiver never runs inside the
    // manager's call and always sees reports in the order they were made.
    QMetaObject::invokeMethod(
        this, [this, signal, args...] { (this->*signal)(args...); }, Qt::QueuedConnection);
}

// Like the overrides below, this runs on the manager's calling thread, so it must do no more than
// post.
void DeviceReports::backupManagerReadyBegined(IOSBackupManager *)
{
    post(&DeviceReports::backupReadyBegan);
}

void DeviceReports::backupManagerReadyCompleted(IOSBackupManager *)
{
    post(&DeviceReports::backupReadyCompleted);
}

void DeviceReports::backupManagerBackupBegin(IOSBackupManager *, const QString &backupFolder)
{
    post(&DeviceReports::backupBegan, backupFolder);
}

void DeviceReports::backupManagerBackupProgress(IOSBackupManager *, float percent)
{
    // Progress reports are not merged: each one becomes its own queued event, so slots connected
    // to the signal should stay quick.
    post(&DeviceReports::backupProgress, percent);
}

void DeviceReports::backupManagerDidCompleteOneFile(
    IOSBackupManager *, const QString &deviceFileName, const QString &localFileName)
{
    // Posted once for each file reported; both names are copied into the event.
    post(&DeviceReports::backupFileCompleted, deviceFileName, localFileName);
}

void DeviceReports::backupManagerPasscodeShowed(IOSBackupManager *)
{
    post(&DeviceReports::backupPasscodeShown);
}

void DeviceReports::backupManagerResultPathError(
    IOSBackupManager *, int result, const QString &path, int error)
{
    // The result and error codes pass through unread; telling done from stopped or failed is left
    // to the receiver.
    post(&DeviceReports::backupEnded, result, path, error);
}

void DeviceReports::backupManagerRetoreReadyBegined(IOSBackupManager *)
{
    post(&DeviceReports::restoreReadyBegan);
}

void DeviceReports::backupManagerRetoreReadyCompleted(IOSBackupManager *)
{
    post(&DeviceReports::restoreReadyCompleted);
}

void DeviceReports::backupManagerRetoreBegined(IOSBackupManager *)
{
    post(&DeviceReports::restoreBegan);
}

void DeviceReports::backupManagerRestoreProgress(IOSBackupManager *, float percent)
{
    post(&DeviceReports::restoreProgress, percent);
}

void DeviceReports::backupManagerResotreResultError(IOSBackupManager *, int result, int error)
{
    post(&DeviceReports::restoreEnded, result, error);
}

void DeviceReports::IOSDeviceFileManagerExportDidBegin(IOSDeviceFileManager *)
{
    post(&DeviceReports::exportBegan);
}

void DeviceReports::IOSDeviceFileManagerExportPercent(IOSDeviceFileManager *, float percent)
{
    post(&DeviceReports::exportProgress, percent);
}

void DeviceReports::IOSDeviceFileManagerExportDidEnd(IOSDeviceFileManager *)
{
    post(&DeviceReports::exportEnded);
}

void DeviceReports::IOSDeviceFileManagerExportDidStop(IOSDeviceFileManager *)
{
    post(&DeviceReports::exportStopped);
}

void DeviceReports::IOSDeviceFileManagerExportDidFailedError(IOSDeviceFileManager *, int error)
{
    post(&DeviceReports::exportFailed, error);
}

void DeviceReports::IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *, qint64 total)
{
    post(&DeviceReports::contactRestoreBegan, total);
}

void DeviceReports::IOSDeviceContactManagerRestoreDidCompleted(
    IOSDeviceContactManager *, qint64 succeeded, qint64 total)
{
    // Per-contact reports posted earlier from the same thread are delivered before this one, so a
    // receiver has seen them when the totals arrive.
    post(&DeviceReports::contactRestoreCompleted, succeeded, total);
}

void DeviceReports::IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *)
{
    post(&DeviceReports::contactRestoreStopped);
}

void DeviceReports::IOSDeviceContactManagerRestoreingSuccessed(
    IOSDeviceContactManager *, qint64 index, qint64 total)
{
    post(&DeviceReports::contactRestored, index, total);
}

void DeviceReports::IOSDeviceContactManagerRestoreingFailed(
    IOSDeviceContactManager *, qint32 error, qint64 index, qint64 total)
{
    post(&DeviceReports::contactRestoreFailed, error, index, total);
}
