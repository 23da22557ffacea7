#pragma once

#include "DeviceAnalyViewCtr.h"
#include "DeviceAnalyViewCtrDelegate.h"
#include "DeviceAnalyViewCtrEx.h"
#include "DeviceAnalyViewDelegate.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/DataDisplayViewDelegate.h"
#include "DeviceScreens/DeviceConnectViewManager.h"
#include "AppShared/ModuleViewController.h"
#include "Controls/VXButton.h"

#include <QPointer>
#include <QStackedWidget>

#include <functional>

// Recover from a connected device: the spine of the device road. Shows the
// connection screen a device needs, the scan page for its iOS version (below
// 13 or from 13 on) or the results screen; is the delegate of both scan
// pages and of the results screen, hands each scan to the results screen,
// asks before quitting and tells the user when the device goes away. GUI thread.
class RecoverFromDeviceManager : public ModuleViewController,
                                 public DataDisplayViewDelegate,
                                 public DeviceAnalyViewCtrDelegate,
                                 public DeviceAnalyViewDelegate,
                                 public DeviceConnectViewManagerDelegate
{
    Q_OBJECT
public:
    // The page in front: connection screens, scan page, results.
    enum ViewStep : qint32 { ViewStepConnect = 0, ViewStepScan = 1, ViewStepResults = 2 };

    explicit RecoverFromDeviceManager(QObject *parent = nullptr);
    ~RecoverFromDeviceManager() override;

    // ModuleProtocol
    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override;
    void connectDevice(const IOSDevicePtr &device) override;
    void disConnectDevice(const IOSDevicePtr &device) override;
    void deviceStatusChanged(const IOSDevicePtr &device) override;
    void setCurrentDevice(const IOSDevicePtr &device) override;

    void setupConnectView(const IOSDevicePtr &device);
    void homeBtnClicked();
    void changeModuleFrom(qint32 fromModuleType, qint32 toModuleType);

    qint32 viewStep() const { return m_viewStep; }
    // The device the module works with: the current device (CurrentDevice).
    IOSDevicePtr device() const;
    DeviceConnectViewManager *connectManager() const { return m_connectManager; }
    DeviceAnalyViewCtr *deviceAnalyViewCtr() const { return m_deviceAnalyViewCtr; }
    DeviceAnalyViewCtrEx *deviceAnalyViewCtrEx() const { return m_deviceAnalyViewCtrEx; }
    DataDisplayViewController *displayDataCtr() const { return m_displayDataCtr; }
    VXButton *homeBtn() const { return m_homeBtn; }
    // The page now in front of the display box (a connection screen or a scan page).
    QWidget *displayedView() const;

    // DataDisplayViewDelegate
    void backToPreviousPage() override;
    void backToHomePage() override;
    DataDisplaySource dataDisplaySource() override { return DataDisplaySourceDevice; }
    void stopBackup() override;

    // DeviceAnalyViewCtrDelegate (below iOS 13)
    void deviceAnaylyViewCtrDidAnalyFinished() override;
    void deviceAnaylyViewCtrDidAnalyBackupBegin() override;
    void deviceAnaylyViewCtrDidBackupBegin(const QString &path) override;
    void deviceAnaylyViewCtrDidBackup(const QString &deviceFileName, const QString &localFileName) override;
    void deviceAnaylyViewCtrDidBackupError(qint32 errorCode) override;
    void deviceAnalyViewCtrBackupProgress(float progress) override;
    void deviceAnalyViewCtrDidBackupFinished() override;
    void deviceAnalyViewCtrDidBackupStop() override;
    void deviceAnaylyViewCtrDidExportBegin() override;
    void deviceAnalyViewCtrDidExportFinished() override;
    void deviceAnalyViewCtrDidExportStop() override;

    // DeviceAnalyViewDelegate (from iOS 13)
    void backupDataDidStarted(DeviceAnalyViewCtrEx *) override;
    void backupDataDidFinished(DeviceAnalyViewCtrEx *, qint32 result) override;
    void backupDataPrepareForBackupData(DeviceAnalyViewCtrEx *, BackupData *backupData) override;
    void backupDataShowDataDisplay(DeviceAnalyViewCtrEx *, DataParser *) override;

    // DeviceConnectViewManagerDelegate
    void deviceConnectViewManagerToSystemRepair() override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    // The scan page's backup or export is running (the results may be in front).
    bool scanRunning() const;
    // The quit question while a scan runs: 0 quit.
    static qint64 askQuitWhileScanning(const std::function<bool()> &working);
    // At quit: lets the flow put the device's backup password back (bounded),
    // offers what is left while the device is there and says what remains.
    void settleBeforeQuit();
    void setupDataDisplay();
    void exportPhotoAndVoiceMemos();
    void showResults();
    void showConnectPage();
    void setDisplay(QWidget *page);
    void setRightBox(QWidget *view);
    void updateViewStep();
    bool isScanPageShown() const;
    bool isScanRunning() const;

    qint32 m_viewStep = ViewStepConnect;
    // A scan began on the scan page and its results were not shown yet.
    bool m_scanStarted = false;
    QPointer<DeviceConnectViewManager> m_connectManager;
    QPointer<DeviceAnalyViewCtr> m_deviceAnalyViewCtr;
    QPointer<DeviceAnalyViewCtrEx> m_deviceAnalyViewCtrEx;
    QPointer<DataDisplayViewController> m_displayDataCtr;
    QPointer<QStackedWidget> m_mainBox;
    QPointer<QWidget> m_anaylyAndConnectView;
    QPointer<QStackedWidget> m_displayBox;
    QPointer<QWidget> m_buttomView;
    QPointer<QWidget> m_bottomLeftBox;
    QPointer<QWidget> m_bottomRightBox;
    QPointer<VXButton> m_homeBtn;
};
