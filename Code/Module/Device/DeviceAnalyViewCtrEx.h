#pragma once

#include "BackupData.h"
#include "BackupDataDelegate.h"
#include "DeviceAnalyViewDelegate.h"

#include "Results/DataSelectViewController.h"
#include "DeviceScreens/EncryptBackupWindowController.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "AppUI/MessageWindowController.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "QKLibrary/ProgressManager.h"
#include "Handsetlink/IOSDevice.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPointer>

#include <functional>

class BackupPasswordOffer;

// The scan page of a device from iOS 13: embeds the data-type choice; on Scan
// it checks the choice, asks before the temporary backup password is needed,
// checks the free space of this computer and of the device, picks the backup
// flow and runs it with a progress bar until the results screen takes over.
// It tells the user when a backup failed, offers to set the user's own backup
// password again after a scan removed it, and to remove a temporary password
// an earlier scan could not take off. GUI thread; its timers run on the
// the screens' clock (Clock::DeviceScreens).
class DeviceAnalyViewCtrEx : public ViewController, public BackupDataDelegate, public ProgressManagerDelegate
{
    Q_OBJECT
public:
    explicit DeviceAnalyViewCtrEx(QObject *parent = nullptr);
    ~DeviceAnalyViewCtrEx() override;

    void setDevice(const IOSDevicePtr &device);
    IOSDevicePtr device() const { return m_device; }
    template <typename T> void setDelegate(T *owner) { m_delegate.set(owner); }
    void setDelegate(QObject *object, DeviceAnalyViewDelegate *owner) { m_delegate.set(object, owner); }
    // The button area the module puts into its bottom bar.
    QWidget *rightBottomView();

    void setInitState();
    bool isBackuping() const;
    void stopBackup();
    void deviceDisConnect();

    void scanBtnClicked();
    void startBackup();
    void startProgress();
    void updateProgress(double value, bool isFinished);
    void stopProgress();
    void runEorrorBackUp();

    // The chosen categories' names for the usage event ("" when none).
    static QString categoryNames(quint32 category);
    // Bytes this computer must have free for a scan of the categories.
    static qint64 neededSpace(quint32 category);

    BackupData *backupData() const { return m_backupData; }
    DataSelectViewController *selectedViewCtr() const { return m_selectedViewCtr; }
    ProgressManager *progressManager() const { return m_progressManager; }
    QKColorButton *rightBtn() const { return m_rightBtn; }
    QLabel *lblTip() const { return m_lblTip; }
    VXProgress *progressView() const { return m_progressView; }
    MessageWindowController *messageCtr() const { return m_messageCtr; }
    EncryptBackupWindowController *encryptBackupWindowController() const
    {
        return m_encryptBackupWindowController;
    }
    SetBackupPasswordWinCtr *setBackupPasswordWinCtr() const;
    EnterEncryptPasswordWinCtr *removeTemporaryPasswordWinCtr() const;

    // BackupDataDelegate
    void backupDataDidFinished(BackupData *flow, qint32 result, qint32 errorCode) override;
    void backupDataPrepareForDataParse(BackupData *flow, DataParser *parser) override;
    void backupDataShowDataDisplay(BackupData *flow, DataParser *parser) override;
    void backupDataTemporaryPasswordLeft(BackupData *flow, const QString &udid) override;
    void backupDataFlowDidEnd(BackupData *flow) override;
    // ProgressManagerDelegate
    void progressManagerProgressDidChanged(ProgressManager *manager, double progress) override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    using Prompt = std::function<void(std::function<void()> done)>;
    // Windows that ask something run one after another, never on top of each other.
    void enqueuePrompt(Prompt prompt);
    void runNextPrompt();
    // A one-button box with "OK", held in messageCtr while it runs.
    qint64 runMessage(const QString &text, const QString &leftButton = QString());
    void checkDeviceSpace(const IOSDevicePtr &device, qint64 freeBytes);
    void offerPendingRemoval();
    void offerPasswordMarks();
    void wipePendingPassword();

    // The device the scan reads; compared by object to reset the "device gone" state.
    IOSDevicePtr m_device;
    WeakDelegate<DeviceAnalyViewDelegate> m_delegate;
    QPointer<BackupData> m_backupData;
    QPointer<DataSelectViewController> m_selectedViewCtr;
    ProgressManager *m_progressManager = nullptr;
    QPointer<QWidget> m_rightView;
    QPointer<QFrame> m_displayBox;
    QPointer<QWidget> m_progView;
    QPointer<QKColorButton> m_rightBtn;
    QPointer<QLabel> m_lblTip;
    QPointer<VXProgress> m_progressView;
    QPointer<MessageWindowController> m_messageCtr;
    QPointer<EncryptBackupWindowController> m_encryptBackupWindowController;
    BackupPasswordOffer *m_passwordOffer = nullptr;
    // The temporary password shown in the confirmation, until the flow takes it.
    QString m_pendingTemporaryPassword;
    // The device object the pending removal was offered for (offered once a connection).
    const IOSDevice *m_removalOfferedFor = nullptr;
    QList<Prompt> m_prompts;
    bool m_promptRunning = false;
    bool m_deviceGone = false;
    // The running flow's failure was told (once a flow).
    bool m_failureReported = false;
};
