#pragma once

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceContactManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"

#include <QObject>
#include <QString>

// The device layer's operation reports, turned into signals on the GUI thread.
//
// The backup, file and contact managers report on their own worker threads to
// the delegate that was set when an operation started. A receiver makes one of
// these its child, connects to the signals it wants and calls listenTo before
// it starts an operation; every report is posted to the GUI thread and emitted
// there, in the order it was made. When the receiver goes, the reports object
// goes with it and releases the managers first, so a report in flight never
// reaches a half-destroyed receiver and nothing arrives afterwards.
class DeviceReports : public QObject,
                      private IOSBackupManagerDelegate,
                      private IOSDeviceFileManagerDelegate,
                      private IOSDeviceContactManagerDelegate
{
    Q_OBJECT
public:
    // GUI thread; receiver becomes the parent.
    explicit DeviceReports(QObject *receiver);
    ~DeviceReports() override;

    // Makes this the manager's delegate: the reports of every operation
    // started from now on come here.
    void listenTo(IOSBackupManager *manager);
    void listenTo(IOSDeviceFileManager *manager);
    void listenTo(IOSDeviceContactManager *manager);

Q_SIGNALS:
    // Backups (IOSBackupManager).
    void backupReadyBegan();
    void backupReadyCompleted();
    void backupBegan(const QString &backupFolder);
    void backupProgress(float percent);
    void backupFileCompleted(const QString &deviceFileName, const QString &localFileName);
    void backupPasscodeShown();
    // result 0 done, 2 stopped, other failed; error 23 device storage full,
    // 33 computer disk full.
    void backupEnded(int result, const QString &path, int error);
    // Restores (IOSBackupManager).
    void restoreReadyBegan();
    void restoreReadyCompleted();
    void restoreBegan();
    void restoreProgress(float percent);
    // result 0 done, 2 stopped, other failed.
    void restoreEnded(int result, int error);

    // File exports (IOSDeviceFileManager).
    void exportBegan();
    void exportProgress(float percent);
    void exportEnded();
    void exportStopped();
    void exportFailed(int error);

    // Contact restores (IOSDeviceContactManager); index counts from 1.
    void contactRestoreBegan(qint64 total);
    void contactRestoreCompleted(qint64 succeeded, qint64 total);
    void contactRestoreStopped();
    void contactRestored(qint64 index, qint64 total);
    void contactRestoreFailed(qint32 error, qint64 index, qint64 total);

private:
    // Any thread: emits through the GUI thread's event loop.
    template <typename Signal, typename... Args> void post(Signal signal, Args... args);

    void backupManagerReadyBegined(IOSBackupManager *) override;
    void backupManagerReadyCompleted(IOSBackupManager *) override;
    void backupManagerBackupBegin(IOSBackupManager *, const QString &backupFolder) override;
    void backupManagerBackupProgress(IOSBackupManager *, float percent) override;
    void backupManagerDidCompleteOneFile(
        IOSBackupManager *, const QString &deviceFileName, const QString &localFileName) override;
    void backupManagerPasscodeShowed(IOSBackupManager *) override;
    void backupManagerResultPathError(
        IOSBackupManager *, int result, const QString &path, int error) override;
    void backupManagerRetoreReadyBegined(IOSBackupManager *) override;
    void backupManagerRetoreReadyCompleted(IOSBackupManager *) override;
    void backupManagerRetoreBegined(IOSBackupManager *) override;
    void backupManagerRestoreProgress(IOSBackupManager *, float percent) override;
    void backupManagerResotreResultError(IOSBackupManager *, int result, int error) override;

    void IOSDeviceFileManagerExportDidBegin(IOSDeviceFileManager *) override;
    void IOSDeviceFileManagerExportPercent(IOSDeviceFileManager *, float percent) override;
    void IOSDeviceFileManagerExportDidEnd(IOSDeviceFileManager *) override;
    void IOSDeviceFileManagerExportDidStop(IOSDeviceFileManager *) override;
    void IOSDeviceFileManagerExportDidFailedError(IOSDeviceFileManager *, int error) override;

    void IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *, qint64 total) override;
    void IOSDeviceContactManagerRestoreDidCompleted(
        IOSDeviceContactManager *, qint64 succeeded, qint64 total) override;
    void IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *) override;
    void IOSDeviceContactManagerRestoreingSuccessed(
        IOSDeviceContactManager *, qint64 index, qint64 total) override;
    void IOSDeviceContactManagerRestoreingFailed(
        IOSDeviceContactManager *, qint32 error, qint64 index, qint64 total) override;
};
