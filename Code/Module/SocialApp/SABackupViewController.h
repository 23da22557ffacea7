#pragma once

#include "SocialAppDelegates.h"
#include "private/SAPageParts.h"

#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"

#include "QKLibrary/ProgressManager.h"
#include "Handsetlink/DeviceApp.h"
#include "Handsetlink/IOSBackupManager.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QDateTime>
#include <QPointer>
#include <QStackedWidget>

#include <memory>

class BackupPasswordOffer;
class DeviceReports;
class MessageWindowController;
class ScreenLockWindowController;

// The backup page of the chat-app module: looks the chosen app up on the
// device, checks the device and this computer, has the device back the app's
// data up into the app's folder below the documents backup folder, shows
// progress and ends on a result view. A backup counts as done only when the
// device reports result 0 without an error; every other ending removes the
// unfinished folder. When the device's own backup password had to be removed
// for the backup, the page offers to set it again at the end.
class SABackupViewController : public ViewController, public ProgressManagerDelegate
{
    Q_OBJECT
public:
    template <typename T>
    explicit SABackupViewController(T *delegate, QObject *parent = nullptr)
        : SABackupViewController(parent)
    {
        m_delegate.set(delegate);
    }
    ~SABackupViewController() override;

    IOSDevicePtr currentDevice() const { return m_currentDevice; }
    void setCurrentDevice(const IOSDevicePtr &device);
    bool isBackuping() const { return m_isBackuping; }
    // Stops the device's backup and removes what it wrote.
    void stopBackup();
    void deviceDidDisconnected(const IOSDevicePtr &device);
    void displayViewWithType(quint64 type);

    bool backupSuccess() const { return m_backupSuccess; }
    qint32 errorCode() const { return m_errorCode; }
    QString backupPath() const { return m_backupPath; }
    DeviceAppPtr currentApp() const { return m_currentApp; }
    bool isResultShown() const { return m_mainBox && m_mainBox->currentWidget() == m_result.view; }
    bool passwordRemoved() const { return m_passwordRemoved; }

    // Outlets.
    QStackedWidget *mainBox() const { return m_mainBox; }
    const SAPageParts::ProgressView &backingUp() const { return m_backingUp; }
    const SAPageParts::ResultView &result() const { return m_result; }
    EnterEncryptPasswordWinCtr *passwordCtr() const { return m_passwordCtr; }

    // ProgressManagerDelegate
    void progressManagerProgressDidChanged(ProgressManager *manager, double progress) override;

    void clickLookOrTryAction();

Q_SIGNALS:
    // The result view is on screen.
    void resultShown();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    explicit SABackupViewController(QObject *parent);
    struct Run;
    struct Checks;

    SocialAppItemPtr app() const;
    void showBackingUpView();
    void startBackup();
    void prepareForBackup(const Checks &checks);
    void refuse(const QString &label, const QString &message);
    void askPassword();
    void backup();
    // The device's backup reports (GUI thread).
    void connectReports();
    void backupReadyBegan();
    void backupFolderReported(const QString &backupFolder);
    void backupReportedEnd(int result, const QString &path, int error);
    void showPasscodeWindow();
    void closePasscodeWindow();
    void backupEnded(int result, int error);
    void showBackupResultView();
    // Removes the unfinished backup in the background, once the device layer
    // has ended when waitForDevice is set.
    void removeBadBackupFile(bool waitForDevice);
    qint64 runMessage(
        const QString &message, qint64 icon, const QString &right, const QString &left = QString());
    // The device's backup password was removed for the backup: offers to set it again.
    void offerPasswordBack();

    WeakDelegate<SABackupViewDelegate> m_delegate;
    // The device the chat-app backup runs on; it does not move to another device midway.
    IOSDevicePtr m_currentDevice;
    DeviceAppPtr m_currentApp;
    std::unique_ptr<ProgressManager> m_progressManager;
    std::shared_ptr<Run> m_run;
    DeviceReports *m_reports = nullptr;
    bool m_isBackuping = false;
    bool m_deviceDisconnected = false;
    bool m_backupSuccess = false;
    bool m_endReported = false;
    bool m_backupStarted = false;
    bool m_stopped = false;
    bool m_passwordRemoved = false;
    bool m_passwordOffered = false;
    qint32 m_errorCode = 0;
    qint32 m_resultCode = 0;
    quint64 m_resultGeneration = 0;
    QString m_backupPath;
    QDateTime m_startBackupTime;
    QPointer<MessageWindowController> m_messageWindowController;
    QPointer<EnterEncryptPasswordWinCtr> m_passwordCtr;
    // The device road's offer of what is left changed on a device's backup password.
    BackupPasswordOffer *m_passwordOffer = nullptr;
    QPointer<ScreenLockWindowController> m_screenLockWindowController16_1;

    QPointer<QStackedWidget> m_mainBox;
    SAPageParts::ProgressView m_backingUp;
    SAPageParts::ResultView m_result;
};
