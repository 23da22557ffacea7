#pragma once

#include "DeviceAnalyViewCtrDelegate.h"

#include "Results/DataSelectViewController.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "AppUI/MessageWindowController.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/BackupCategory.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPointer>

class BackupPasswordOffer;
class DeviceReports;

// The scan page of a device below iOS 13: embeds the data-type choice; on
// Scan it checks the choice and the free space, asks for (and takes off) the
// device's own backup password when its backups carry one, exports photos,
// videos and voice memos directly and backs up the rest, and reports every
// step to the device module, which shows the results. A one-second timer on
// the screens' clock drives the progress while the backup prepares.
// Framework reports are handled on the GUI thread.
class DeviceAnalyViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit DeviceAnalyViewCtr(QObject *parent = nullptr);
    ~DeviceAnalyViewCtr() override;

    void setDevice(const IOSDevicePtr &device);
    IOSDevicePtr device() const { return m_device; }
    template <typename T> void setDelegate(T *owner) { m_delegate.set(owner); }
    void setDelegate(QObject *object, DeviceAnalyViewCtrDelegate *owner) { m_delegate.set(object, owner); }
    QWidget *rightBottomView();

    void setInitState();
    void stopBackup();
    void deviceDisConnect();
    void scanBtnClicked();

    bool isAnalying() const { return m_isAnalying; }
    bool isBackUpFinished() const { return m_isBackUpFinished; }
    bool isTransferFinished() const { return m_isTransferFinished; }
    bool isAnalyFinished() const { return m_isAnalyFinished; }
    bool isBackupError() const { return m_isBackupError; }
    BackupCategory seletedCategory() const { return m_seletedCategory; }
    BackupCategory backupCategory() const { return m_backupCategory; }
    BackupCategory transferCategory() const { return m_transferCategory; }
    QString backupPath() const { return m_backupPath; }
    int progressNum() const { return m_progressNum; }

    // No backup is needed for a choice made only of photos, videos and voice memos.
    static bool judgePhotoNeedRemovePawWithCategory(BackupCategory category);
    // Percent shown at progress tick n (four linear stages of 25 %).
    static float progressForTick(int n);

    DataSelectViewController *selectedViewCtr() const { return m_selectedViewCtr; }
    QKColorButton *rightBtn() const { return m_rightBtn; }
    QLabel *lblTip() const { return m_lblTip; }
    VXProgress *progressView() const { return m_progressView; }
    EnterEncryptPasswordWinCtr *passwordCtr() const { return m_passwordCtr; }
    MessageWindowController *messageCtr() const { return m_messageCtr; }
    SetBackupPasswordWinCtr *setBackupPasswordWinCtr() const;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void refuse(const QString &text);
    void checkDeviceSpace(const IOSDevicePtr &device, qint64 freeBytes, BackupCategory category);
    void askBackupPassword(BackupCategory category);
    void startWithCategory(BackupCategory category);
    void exportDevice();
    void backUP();
    void startProgressTimer();
    void updateProgress();
    void stopProgressTimer();
    // The device's reports (GUI thread).
    void connectReports();
    void backupBegan(const QString &backupFolder);
    void exportEnded();
    void backupEnded(int result, int error);
    void runEorrorBackUp();
    // Offers what the device's backup-password marks ask for.
    void offerPasswordMarks();
    DeviceAnalyViewCtrDelegate *delegate() const { return m_delegate.get(); }

    // The device the scan reads; compared by object to reset the "device gone" state.
    IOSDevicePtr m_device;
    WeakDelegate<DeviceAnalyViewCtrDelegate> m_delegate;
    BackupCategory m_seletedCategory = 0;
    BackupCategory m_backupCategory = 0;
    BackupCategory m_transferCategory = 0;
    bool m_isTransferFinished = false;
    bool m_isBackUpFinished = false;
    bool m_isAnalying = false;
    bool m_isAnalyFinished = false;
    bool m_isBackupError = false;
    bool m_userPasswordRemoved = false;
    bool m_deviceGone = false;
    QString m_backupPath;
    bool m_timerRunning = false;
    quint64 m_timerGeneration = 0;
    int m_progressNum = 0;
    QDateTime m_startExportTime;
    QDateTime m_startBackupTime;
    QPointer<DataSelectViewController> m_selectedViewCtr;
    QPointer<EnterEncryptPasswordWinCtr> m_passwordCtr;
    QPointer<MessageWindowController> m_messageCtr;
    QPointer<ScreenLockWindowController> m_screenLockWindowController16_1;
    BackupPasswordOffer *m_passwordOffer = nullptr;
    DeviceReports *m_reports = nullptr;
    // The device object the marks were offered for on showing the page (once a connection).
    const IOSDevice *m_offeredFor = nullptr;
    QPointer<QWidget> m_rightView;
    QPointer<QFrame> m_displayBox;
    QPointer<QKColorButton> m_rightBtn;
    QPointer<QLabel> m_lblTip;
    QPointer<VXProgress> m_progressView;
};
