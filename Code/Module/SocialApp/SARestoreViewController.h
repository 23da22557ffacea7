#pragma once

#include "SocialAppDelegates.h"
#include "private/SAPageParts.h"

#include "Results/FindMyiPhoneTipWin.h"

#include "QKLibrary/ProgressManager.h"
#include "Handsetlink/IOSBackupManager.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>
#include <QStackedWidget>

#include <memory>

class DeviceReports;
class MessageWindowController;
class QComboBox;

// The restore page of the chat-app module: says what will happen, asks its
// questions when "Restore Now" is clicked, has the device restore the backup
// folder (a decrypted copy for an encrypted backup) into the chosen app,
// shows progress and ends on a result view. Every ending shows the result
// view, also a stopped restore and one that could not start.
class SARestoreViewController : public ViewController, public ProgressManagerDelegate
{
    Q_OBJECT
public:
    template <typename T>
    explicit SARestoreViewController(T *delegate, QObject *parent = nullptr)
        : SARestoreViewController(parent)
    {
        m_delegate.set(delegate);
    }
    ~SARestoreViewController() override;

    IOSDevicePtr currentDevice() const { return m_currentDevice; }
    void setCurrentDevice(const IOSDevicePtr &device);
    BackupFileEntityPtr currentBackupFileEntity() const { return m_currentBackupFileEntity; }
    void setCurrentBackupFileEntity(const BackupFileEntityPtr &entity) { m_currentBackupFileEntity = entity; }
    quint64 beforeRestoreViewType() const { return m_beforeRestoreViewType; }
    void setBeforeRestoreViewType(quint64 type) { m_beforeRestoreViewType = type; }
    // 0 start view, 1 checks, 2 restoring, 3 result.
    quint64 restoreViewType() const { return m_restoreViewType; }
    bool isRestoring() const { return m_restoreViewType == 2; }
    bool restoreSuccess() const { return m_restoreSuccess; }
    void deviceDidDisconnected(const IOSDevicePtr &device);
    // The usable devices changed (one came, or leaving went): the start view
    // offers the choice of the target while more than one is connected.
    void refreshTargets(const IOSDevicePtr &leaving = {});

    QStackedWidget *mainBox() const { return m_mainBox; }
    QWidget *startView() const { return m_startView; }
    QLabel *startViewTitleLabel() const { return m_startViewTitleLabel; }
    QLabel *startViewTipsLabel() const { return m_startViewTipsLabel; }
    QKColorButton *restoreButton() const { return m_restoreButton; }
    QComboBox *targetBox() const { return m_targetBox; }
    QWidget *targetRow() const { return m_targetRow; }
    const SAPageParts::ProgressView &restoring() const { return m_restoring; }
    const SAPageParts::ResultView &result() const { return m_result; }
    FindMyiPhoneTipWin *findMyiPhoneWinCtr() const { return m_findMyiPhoneWinCtr; }

    void clickStartRestoreAction();
    void clickRetryAction();
    void clickCancelAction();

    // ProgressManagerDelegate
    void progressManagerProgressDidChanged(ProgressManager *manager, double progress) override;

Q_SIGNALS:
    void resultShown();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    explicit SARestoreViewController(QObject *parent);
    SocialAppItemPtr app() const;
    void displayViewWithType(quint64 type);
    // The texts that name the device and the app.
    void showDeviceTexts();
    void targetChosen(int index);
    void startRestore(const IOSDevicePtr &device);
    void restore(const IOSDevicePtr &device);
    void restoreEnded(int result);
    // The device's restore reports (GUI thread).
    void restoreReportedEnd(int result, int error);
    // Tells the user once that the device left.
    void announceDeparture();
    // Waits for the end report after the device left; 30 s without one, and without the device layer at work,
    // is a failure.
    void awaitEndAfterDeparture(quint64 generation);
    void showRestoreResultView();
    qint64 runMessage(
        const QString &message, qint64 icon, const QString &right, const QString &left = QString());
    void refuse(const QString &label, const QString &message);

    WeakDelegate<SARestoreViewDelegate> m_delegate;
    DeviceReports *m_reports = nullptr;
    // The restore target, chosen by the user among the connected devices.
    IOSDevicePtr m_currentDevice;
    // The UDID of the device the restore was made for.
    QString m_restoreUDID;
    BackupFileEntityPtr m_currentBackupFileEntity;
    quint64 m_beforeRestoreViewType = SocialAppViewTypeBackupList;
    quint64 m_restoreViewType = 0;
    bool m_restoreSuccess = false;
    bool m_deviceDisconnected = false;
    bool m_endReported = false;
    bool m_departureAnnounced = false;
    int m_resultCode = 0;
    QString m_failureNotice;
    quint64 m_resultGeneration = 0;
    std::unique_ptr<ProgressManager> m_progressManager;
    QPointer<MessageWindowController> m_messageWindowController;
    QPointer<FindMyiPhoneTipWin> m_findMyiPhoneWinCtr;

    QPointer<QStackedWidget> m_mainBox;
    QWidget *m_startView = nullptr;
    QLabel *m_startViewTitleLabel = nullptr;
    QLabel *m_startViewTipsLabel = nullptr;
    QLabel *m_startViewNoticeLabel = nullptr;
    QKColorButton *m_restoreButton = nullptr;
    QWidget *m_targetRow = nullptr;
    QComboBox *m_targetBox = nullptr;
    SAPageParts::ProgressView m_restoring;
    SAPageParts::ResultView m_result;
};
