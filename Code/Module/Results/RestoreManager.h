#pragma once

#include "Handsetlink/BackupEditorItem.h"
#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDevice.h"
#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>

class QTimer;
class RestoreManager;
class DeviceReports;
class ScreenLockWindowController;

// What the message-restore sheet hears of a restore, on the GUI thread (the
// restore's workers post every report there).
class RestoreManagerDelegate
{
public:
    virtual ~RestoreManagerDelegate() = default;
    virtual void RestoreManagerBegin(RestoreManager *) { }
    virtual void RestoreManagerProgess(RestoreManager *, float /*percent 0..100*/) { }
    virtual void RestoreManagerFaild(RestoreManager *, qint32 /*error*/, qint32 /*restoreStep*/) { }
    virtual void RestoreManagerFinished(RestoreManager *) { }
    virtual void RestoreManagerStop(RestoreManager *, qint32 /*restoreStep*/) { }
};

// Writes chosen messages back to a device through a backup: (0) a fresh
// backup of the device's messages, (1) the merge of the messages into its
// sms.db (libmergebase), (2) the backup's manifest brought in line with the
// changed files, (3) the restore of that backup to the device, which then
// restarts. One process-wide instance living on the GUI thread.
class RestoreManager : public QObject
{
    Q_OBJECT
public:
    static RestoreManager *shareManager();

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    RestoreManagerDelegate *delegate() const { return m_delegate.get(); }

    // category 0 = messages (the only one acted on); type is kept only.
    void restoreDevice(const IOSDevicePtr &device, qint32 category, qint32 type, const QString &content,
        const QString &backupPath);
    // Stops the restore before the device is written to (the backup, the
    // merge, the edit); false once the device restore has begun, which goes
    // on to its end.
    bool stopRestore();

    // The steps, each its own operation.
    void restoreDeviceSMS(const IOSDevicePtr &device, qint32 type, const QString &content);
    void mergeData();
    static QList<BackupEditorItemPtr> convertToEditorItems(const QVariantMap &result);
    void modifyManifest(const QList<BackupEditorItemPtr> &items);
    void restoreDevice();
    void updateProgress();
    void stopUpdateProgress();
    void closePasswordWindow();

    qint32 restoreStep() const { return m_restoreStep.load(); }
    bool isStop() const { return m_isStop.load(); }
    QString restorePath() const;
    QString backUpPath() const { return m_backUpPath; }
    qint32 progressNum() const { return m_progressNum; }
    qint32 maxAnalyCount() const { return m_maxAnalyCount; }
    ScreenLockWindowController *passcodeWindow() const;

private:
    RestoreManager();
    // The device's backup and restore reports (GUI thread).
    void backupBegan(const QString &backupFolder);
    void backupReadyCompleted();
    void backupProgress(float percent);
    void backupEnded(int result, const QString &path, int error);
    void restoreProgress(float percent);
    void restoreEnded(int result, int error);
    void report(const std::function<void(RestoreManagerDelegate *)> &call);
    void progress(float percent);

    WeakDelegate<RestoreManagerDelegate> m_delegate;
    DeviceReports *m_reports = nullptr;
    qint32 m_category = 0;
    qint32 m_type = 0;
    QString m_content;
    // The device this restore writes to, fixed when the restore starts.
    IOSDevicePtr m_device;
    QString m_backUpPath;
    mutable QMutex m_pathLock;
    QString m_restorePath;
    std::atomic<qint32> m_restoreStep {0};
    std::atomic<bool> m_isStop {false};
    QMutex m_stopLock; // a stop and the start of the device restore, one at a time
    QTimer *m_progressTimer = nullptr;
    qint32 m_progressNum = 0;
    qint32 m_maxAnalyCount = 0;
    QPointer<ScreenLockWindowController> m_screenLockWindowController16_1;
};
