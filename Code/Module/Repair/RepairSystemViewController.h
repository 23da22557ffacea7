#pragma once

#include "RecoveryModelGuideWindow.h"
#include "RepairSystemBaseController.h"
#include "RepairTrustScreen.h"

#include "AppShared/ModuleViewController.h"

#include <QPointer>
#include <QStringList>

class KUILinkTextField;
class QKColorButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class RecoveryGuideScrolCtrl;
class RepairSystemBaseView;
class RepairSystemPresenter;
class VXButton;

// The system-repair module (module type 4). Shows one screen at a time in its
// content box: the standard and deep intros, the iTunes reminder, the
// firmware import, the mode guide, the firmware page, the trust screen and
// the repair run. Start Repair decides what follows (device present,
// trusted, the same device, iOS downgrade, the computer's checks); the
// firmware version is looked up on the thread pool while the screen shows
// that it is working.
class RepairSystemViewController : public ModuleViewController
{
    Q_OBJECT
public:
    enum RepairScreenType : qint64 {
        StandardScreen = 0,
        DeepRepairScreen = 1,
        ITunesRemindScreen = 2,
        SelectFirmwareScreen = 4,
        GuideScreen = 5,
        FirmwareScreen = 6,
        UntrustScreen = 7,
        FixScreen = 8,
    };

    explicit RepairSystemViewController(QObject *parent = nullptr);
    ~RepairSystemViewController() override;

    // ModuleProtocol
    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override;
    void connectDevice(const IOSDevicePtr &device) override;
    void disConnectDevice(const IOSDevicePtr &device) override;
    void deviceStatusChanged(const IOSDevicePtr &device) override;
    void setCurrentDevice(const IOSDevicePtr &) override { }

    // Screens.
    void setType(qint64 type);
    qint64 type() const { return m_type; }
    qint64 lastType() const { return m_lastType; }
    bool isDeepRepair() const { return m_isDeepRepair; }
    void setIsDeepRepair(bool deep) { m_isDeepRepair = deep; }
    IOSDevicePtr device() const { return m_device; }
    QString firmwarePath() const { return m_firmwarePath; }
    // A downloaded package; the one chosen on the import screen is imported.
    void setFirmwarePath(const QString &path)
    {
        m_firmwarePath = path;
        m_firmwareImported = false;
    }
    // Whether the firmware was imported by the user: it is checked against
    // its own build manifest, not against the catalogue's checksum.
    bool isFirmwareImported() const { return m_firmwareImported; }
    qint64 CurrentDeviceState() const;
    bool isUntrust() const;
    void changeActiveDevice();

    // Button actions.
    void backBtnClicked();
    void repairBtnClicked();
    void homeButtonClicked();
    void selectFirmwareAction();

    // The firmware version look-up of Start Repair runs.
    bool isLookingUpFirmware() const { return m_lookupGeneration != 0; }

    // Outlets.
    QKColorButton *backBtn() const { return m_backBtn; }
    QKColorButton *repairBtn() const { return m_repairBtn; }
    VXButton *homeBtn() const { return m_homeBtn; }
    QWidget *currentView() const { return m_currentView; }
    RepairSystemBaseController *baseCtrl() const { return m_baseCtrl; }
    RepairTrustScreen *untrustViewCtrl() const { return m_untrustViewCtrl; }
    RecoveryModelGuideWindow *guideWindow() const { return m_guideWindow; }
    QLabel *busyLabel() const { return m_busyLabel; }
    RepairSystemBaseView *standardView() const { return m_standardView; }
    RepairSystemBaseView *deepRepairView() const { return m_deepRepairView; }
    RepairSystemBaseView *iTunesRemindView() const { return m_iTunesRemindView; }
    RepairSystemBaseView *selectFirmwareView() const { return m_selectFirmwareView; }

    // The texts of the screens, filled by the presenter.
    QLabel *SVTitle_1 = nullptr;
    QLabel *SVTitle_2 = nullptr;
    QLabel *SVNote = nullptr;
    KUILinkTextField *intoDeepText = nullptr;
    QLabel *DPVTitle_1 = nullptr;
    QLabel *DPVTitle_2 = nullptr;
    QLabel *DPVWarning = nullptr;
    QLabel *DVPWarnTip = nullptr;
    KUILinkTextField *intoStandardText = nullptr;
    QLabel *iTunesRemindText_1 = nullptr;
    QLabel *iTunesRemindText_2 = nullptr;
    QLabel *SFTitle = nullptr;
    QLabel *SFInfo = nullptr;
    QLabel *SFPath = nullptr;
    QLineEdit *SFPathInfo = nullptr;
    QKColorButton *selectFirmwareBtn = nullptr;

    // The trust screen for screen 7; by default the stand-in screen. The
    // device module's trust screen is installed here once it exists.
    static void setTrustScreenFactory(RepairTrustScreen::Factory factory);
    // Tests: the file the import panel answers (empty: the panel is shown).
    static void setFirmwareFileForTesting(const QString &path);

Q_SIGNALS:
    void typeChanged(qint64 type);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    RepairSystemBaseView *makeStandardView();
    RepairSystemBaseView *makeDeepRepairView();
    RepairSystemBaseView *makeITunesRemindView();
    RepairSystemBaseView *makeSelectFirmwareView();
    void setDisplayView(QWidget *view);
    void showSubScreen(RepairSystemBaseController *controller);
    void showTrustScreen();
    void showDownloadedFirmwarePage();
    void showIntro();
    void sendEvent(const QString &action, const QString &label);
    void sendEvent(const QString &action);
    // Start Repair on screens 4, 6 and 7.
    void startRepairChecks();
    void lookupFinished(const QString &version);
    void manifestRead(bool readable, const QStringList &productTypes, const QString &version);
    void runChecks(const QString &version, const QString &productType);
    void showRepairBusy(bool busy);
    void endGuideSheet();

    QPointer<QWidget> m_currentView;
    QPointer<RepairSystemBaseController> m_baseCtrl;
    bool m_isDeepRepair = false;
    QKColorButton *m_backBtn = nullptr;
    QKColorButton *m_repairBtn = nullptr;
    VXButton *m_homeBtn = nullptr;
    QLabel *m_busyLabel = nullptr;
    QLabel *m_busySpinner = nullptr;
    QStackedWidget *m_contentBox = nullptr;
    RepairSystemBaseView *m_standardView = nullptr;
    RepairSystemBaseView *m_deepRepairView = nullptr;
    RepairSystemBaseView *m_iTunesRemindView = nullptr;
    RepairSystemBaseView *m_selectFirmwareView = nullptr;
    QPointer<RepairSystemBaseController> m_subScreen;
    QPointer<RepairTrustScreen> m_untrustViewCtrl;
    QPointer<RecoveryModelGuideWindow> m_guideWindow;
    // The device being repaired: kept while it leaves and returns in another mode, unlike CurrentDevice.
    IOSDevicePtr m_device;
    qint64 m_type = -1;
    qint64 m_lastType = -1;
    QString m_firmwarePath;
    bool m_firmwareImported = false;
    RepairSystemPresenter *m_presenter = nullptr;
    quint64 m_lookupGeneration = 0;
    quint64 m_lookupCounter = 0;
};
