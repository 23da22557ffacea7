#pragma once

#include "BackupDataDelegate.h"

#include "DataManager/BackupDataControl.h"
#include "DataManager/BackupPasswordPrompts.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "Foundation/WeakDelegate.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>

class BackupDecryptManager;
class DataParser;
class ProgressManager;

// One scan of one device from iOS 13: carries out every single step (export,
// the three kinds of backup, setting and removing a backup password, the
// decryption of the call-history backup, the backup-password questions), feeds
// what each produces to its parser object and reports to its owner. The flow
// subclasses choose the order: they install one completion handler per kind
// of step and chain the steps in startBackup.
//
// Step codes: 0 done; -1 failed, stopped or cancelled; -2 no password given or
// refused; -3 nothing to do; -4 the device went away. A failed or stopped step
// never completes with 0.
//
// Threads: steps are started on the GUI thread; every completion handler and
// delegate report runs there. Only the files of a running backup go to the
// parser object on the device framework's thread.
//
// The flow opens no window: it asks its password questions through the
// BackupPasswordPrompts its owner sets; without one every question is
// answered -1 (cancelled).
class BackupData : public QObject,
                   public BackupDataControl,
                   public IOSBackupManagerDelegate,
                   public IOSDeviceFileManagerDelegate
{
    Q_OBJECT
public:
    enum BackupStep : quint64 {
        BackupStepIdle = 0,
        BackupStepExport = 1,
        BackupStepNoPhoto = 2,
        BackupStepCFS = 3,
        BackupStepDecryptCFS = 4,
        BackupStepDecryptCFSWithUserPassword = 5,
        BackupStepOthers = 6,
        BackupStepAddPassword = 7,
        BackupStepRemovePassword = 8,
        BackupStepAskPassword = 9,
        BackupStepFinished = 10,
    };
    using CompletionHandler = std::function<void(qint64 code)>;

    BackupData(const IOSDevicePtr &device, QObject *delegateObject, BackupDataDelegate *delegate,
        QObject *parent = nullptr);
    ~BackupData() override;

    // Set by the scan screen.
    void setSelectedCategory(qint32 category) { m_selectedCategory = category; }
    qint32 selectedCategory() const { return m_selectedCategory; }
    // The screen's windows for the password questions (held weakly).
    template <typename T> void setPasswordPrompts(T *prompts) { m_prompts.set(prompts); }
    void setProgressManager(ProgressManager *manager);
    ProgressManager *progressManager() const;

    // Runs the flow; each flow overrides it.
    virtual void startBackup() { }
    // Makes the flow's parser object; here only a log line.
    virtual void prepareDataParse();

    // BackupDataControl
    bool isWorking() const override;
    bool isBackuping() const override;
    void stopBackup() override;
    DataParser *dataParser() const override;
    void setDataParser(DataParser *parser);

    void deviceDisConnect();
    bool hasShowDataDisplay() const { return m_hasShowDataDisplay.load(); }
    bool isBackupStoped() const { return m_isBackupStoped.load(); }
    bool deviceDisconnected() const { return m_deviceDisconnected.load(); }
    IOSDevicePtr device() const { return m_device.lock(); }
    quint64 backupStep() const { return m_backupStep.load(); }
    void setBackupStep(quint64 step) { m_backupStep.store(step); }
    QString backupPath() const;
    QString backupPathCFS() const;
    QString decryptedPathCFS() const { return m_decryptedPathCFS; }
    bool decryptionSkippedDamagedFiles() const override { return m_decryptSkippedDamagedFiles; }
    // Why the last step failed, for the owner's message; empty when none.
    QString lastErrorMessage() const { return m_lastErrorMessage; }
    // The device's error of the last failed backup (23 device full, 33 disk full); 0 when none.
    int lastBackupError() const override { return m_lastBackupError; }

    // The scan's temporary backup password (memory only; never logged).
    QString temporaryBackupPassword() const { return m_temporaryPassword; }
    // The scan screen shows the password in its confirmation before the flow
    // exists and hands that one over; the text given is wiped.
    void setTemporaryBackupPassword(QString &password);
    // The user's own backup password was taken off the device by step 9; he
    // is offered to set it again when the flow ends.
    bool userPasswordRemoved() const { return m_userPasswordRemoved; }
    // The flow reached its end (step 10); the owner was told once.
    bool flowEnded() const { return m_flowEnded; }
    // Whether the temporary password may be on the device now.
    bool temporaryPasswordOnDevice() const { return m_temporaryPasswordOnDevice; }
    // Every way out of a flow: takes the temporary password off the device
    // when it may be there (0 when it is not, or once removed). When that
    // fails or the device is gone, the owner is told and the device keeps its
    // "removal pending" marker; the code is then the removal's (-4 device gone).
    void removeTemporaryPassword(CompletionHandler completion);

    // Steps.
    void exportPhotoVoiceMemos();
    void backupDataNoPhoto();
    void backupCFSData();
    void backupOthersData();
    void decryptCFSData();
    void showDecryptCFSDataAlert();
    void addPassword(const QString &password);
    void removePassword(const QString &password);
    void showRemovePasswordAlert();
    void showDataDisplay(qint64 delaySeconds);
    void pauseProgress();
    void resumeProgress();
    bool onlyHasExport() const;

    // Category sets and the export kind (0: nothing to export).
    int exportKind() const;
    quint32 noPhotoCategory() const;
    quint32 cfsCategory() const;
    quint32 othersCategory() const;

    void setStartExportTime(const QDateTime &time) { m_startExportTime = time; }
    void setEndExportTime(const QDateTime &time);
    void setStartBackupTime(const QDateTime &time) { m_startBackupTime = time; }
    void setEndBackupTime(const QDateTime &time);

    void setExportCompletionHandler(CompletionHandler h) { m_exportCompletionHandler = std::move(h); }
    void setBackupCompletionHandler(CompletionHandler h) { m_backupCompletionHandler = std::move(h); }
    void setBackupCFSCompletionHandler(CompletionHandler h) { m_backupCFSCompletionHandler = std::move(h); }
    void setBackupOthersCompletionHandler(CompletionHandler h)
    {
        m_backupOthersCompletionHandler = std::move(h);
    }
    void setDecryptCFSCompletionHandler(CompletionHandler h) { m_decryptCFSCompletionHandler = std::move(h); }
    void setAddPasswordCompletionHandler(CompletionHandler h)
    {
        m_addPasswordCompletionHandler = std::move(h);
    }
    void setRemovePasswordCompletionHandler(CompletionHandler h)
    {
        m_removePasswordCompletionHandler = std::move(h);
    }

    // The decryption of the call-history backup with the temporary password.
    BackupDecryptManager *backupDecryptManager() const;

    // IOSBackupManagerDelegate
    void backupManagerReadyBegined(IOSBackupManager *) override;
    void backupManagerBackupBegin(IOSBackupManager *, const QString &backupFolder) override;
    void backupManagerDidCompleteOneFile(
        IOSBackupManager *, const QString &deviceFileName, const QString &localFileName) override;
    void backupManagerPasscodeShowed(IOSBackupManager *) override;
    void backupManagerResultPathError(
        IOSBackupManager *, int result, const QString &path, int error) override;
    // IOSDeviceFileManagerDelegate
    void IOSDeviceFileManagerExportDidBegin(IOSDeviceFileManager *) override;
    void IOSDeviceFileManagerExportDidEnd(IOSDeviceFileManager *) override;
    void IOSDeviceFileManagerExportDidStop(IOSDeviceFileManager *) override;
    void IOSDeviceFileManagerExportDidFailedError(IOSDeviceFileManager *, int error) override;

protected:
    void log(const QString &text) const;
    BackupDataDelegate *delegate() const { return m_delegate.get(); }
    // A step's code after a stop or the device's departure.
    qint64 endCode(bool failed) const;
    // Step 10, and the owner's backupDataFlowDidEnd once.
    void finishFlow();
    // A step failed without a stop or the device's departure.
    bool stepFailed(qint64 code) const
    {
        return code == -1 && !m_isBackupStoped.load() && !m_deviceDisconnected.load();
    }
    // Removes this scan's export and backup folders (nothing shown uses them).
    void removeScanFolders();
    void gaBackupFiles();

private:
    void complete(const CompletionHandler &handler, qint64 code);
    void startBackupStep(quint64 step, quint32 category, const CompletionHandler &handler);
    bool prepareBackupFolder(const QString &parent, const QString &udid);
    void exportEnded(qint64 code);
    void backupEnded(quint64 step, int result, const QString &path, int error);
    void closePasswordWindow();
    // Asks the screen's prompts; without them the answer is -1.
    void askPrompts(
        const std::function<void(BackupPasswordPrompts *, CompletionHandler)> &ask, CompletionHandler done);
    void temporaryPasswordAdded(qint64 code);
    void temporaryPasswordLeft();
    void removeUserPasswordTyped(const IOSDevicePtr &device);
    bool fail(const QString &message, const CompletionHandler &handler);

    std::weak_ptr<IOSDevice> m_device;
    WeakDelegate<BackupDataDelegate> m_delegate;
    QPointer<QObject> m_progressManager;
    QPointer<BackupDecryptManager> m_backupDecryptManager;
    WeakDelegate<BackupPasswordPrompts> m_prompts;
    QPointer<DataParser> m_dataParser;

    std::atomic<bool> m_hasShowDataDisplay {false};
    std::atomic<bool> m_isBackupStoped {false};
    std::atomic<bool> m_deviceDisconnected {false};
    // The passcode window of a backup may be up (read on the framework's thread).
    std::atomic<bool> m_passcodeWindowUp {false};
    std::atomic<quint64> m_backupStep {BackupStepIdle};
    qint32 m_selectedCategory = 0;

    mutable QMutex m_pathLock;
    QString m_backupPath;
    QString m_backupPathCFS;
    QString m_decryptedPathCFS;
    bool m_decryptSkippedDamagedFiles = false;
    QString m_lastErrorMessage;
    QString m_temporaryPassword;
    // The user's own password typed for the decryption, until step 9 used it.
    QString m_userPassword;
    bool m_temporaryPasswordOnDevice = false;
    bool m_temporaryPasswordLeftReported = false;
    bool m_userPasswordRemoved = false;
    bool m_flowEnded = false;
    int m_lastBackupError = 0;

    CompletionHandler m_exportCompletionHandler;
    CompletionHandler m_backupCompletionHandler;
    CompletionHandler m_backupCFSCompletionHandler;
    CompletionHandler m_backupOthersCompletionHandler;
    CompletionHandler m_decryptCFSCompletionHandler;
    CompletionHandler m_addPasswordCompletionHandler;
    CompletionHandler m_removePasswordCompletionHandler;

    QDateTime m_startExportTime;
    QDateTime m_startBackupTime;
};
