#pragma once

#include "RepairSystemBaseController.h"

#include "QKRestoreKit/QKDownloadDelegate.h"
#include "QKRestoreKit/QKDownloadObj.h"

#include <QPointer>

#include <functional>

class KUILinkTextField;
class QKColorButton;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class RepairSystemBaseView;
class VXProgress;

// The firmware page (screen 6 of the repair module): shows the connected
// device, looks up the matching firmware's address, version and checksum on
// the thread pool, lets the user pick the save folder, downloads the package
// with the resumable downloader (progress, size and speed every second; stop,
// Try Again, restart after network loss) and hands the finished file to the
// module, whose Start Repair then leads to the repair run. "Select" leads to
// the manual import of a package, "Copy" opens the address in the browser.
class FMDownloadViewController : public RepairSystemBaseController, public QKDownloadDelegate
{
    Q_OBJECT
public:
    explicit FMDownloadViewController(QObject *parent = nullptr);
    ~FMDownloadViewController() override;

    void backButtonAction() override;
    void homeButtonAction() override;
    void deviceDisconnectedAction() override;
    bool whetherCloseApp() override;
    // 1 the download view, 2 the downloaded view, else the firmware view.
    void showViewWithViewType(qint64 type);

    // Actions.
    void downloadAction();
    void stopDownload();
    void ReDownloadAction();
    void selectSavePathAction();
    void refreshBtnClicked();

    // QKDownloadDelegate
    void QKDownloadObjectStart(QKDownloadObj *downloader) override;
    void QKDownloadObjectDownloadCompletion(QKDownloadObj *downloader, const QString &path) override;
    void QKDownloadObjectWithNetWorkState(QKDownloadObj *downloader, qint64 state) override;
    void QKDownloadObjectWithCreateFileEvent(QKDownloadObj *downloader, qint64 event) override;
    void QKDownloadObjectInsufficientDiskSpace(QKDownloadObj *downloader, const QString &text) override;
    void QKDownloadObjectCurrentLengthTotalLength(
        QKDownloadObj *downloader, qint64 current, qint64 total) override;

    QString firmwareURL() const { return m_firmwareURL; }
    QKDownloadObj *downloadObj() const { return m_downloadObj; }
    QWidget *currentView() const { return m_currentView; }
    bool isLookingUp() const { return m_lookupGeneration != 0; }
    static bool isPop();
    // The default save folder, "Brennavost/Kovamir/" in the user's documents
    // folder (as this desktop names it), ending in "/".
    static QString defaultSaveFolder();
    static constexpr const char *SavePathKey = "Kovamir_FirmwareSavePath";

    // Tests: called with every new downloader before it starts (free space,
    // time-outs); the folder the save-folder chooser answers (empty: cancel).
    static void setDownloaderSetupForTesting(std::function<void(QKDownloadObj *)> setup);
    static void setSaveFolderChooserForTesting(std::function<QString()> chooser);

    // Outlets.
    QStackedWidget *contentBox = nullptr;
    RepairSystemBaseView *firmwareView = nullptr;
    RepairSystemBaseView *downloadView = nullptr;
    RepairSystemBaseView *downloadFailView = nullptr;
    RepairSystemBaseView *downloadSucceedView = nullptr;
    QLabel *FVConnectText = nullptr;
    QLabel *FVTitle = nullptr;
    QLabel *FVFirmwareInfo = nullptr;
    QLabel *FVFirmwareModel = nullptr;
    QLabel *FVFirmwareVersion = nullptr;
    QLabel *FVSavePaht = nullptr;
    QLineEdit *FVPathInfo = nullptr;
    KUILinkTextField *FVSelected = nullptr;
    KUILinkTextField *FVCopy = nullptr;
    QKColorButton *downloadBtn = nullptr;
    QKColorButton *selectPathBtn = nullptr;
    QToolButton *actionImage = nullptr;
    QLabel *downloadingTitle = nullptr;
    QLabel *downingText = nullptr;
    VXProgress *progress = nullptr;
    QLabel *percent = nullptr;
    QLabel *sizeText = nullptr;
    QLabel *speedText = nullptr;
    QKColorButton *stopBtn = nullptr;
    QLabel *downloadTitle = nullptr;
    QLabel *downFailed = nullptr;
    QLabel *downFailTitle = nullptr;
    QKColorButton *tryBtn = nullptr;
    QLabel *downSuccTitle = nullptr;
    QLabel *firmwareInfo = nullptr;
    QLabel *firmwareModel = nullptr;
    QLabel *firmwareVersion = nullptr;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    RepairSystemBaseView *makeFirmwareView();
    RepairSystemBaseView *makeDownloadView();
    RepairSystemBaseView *makeFailView();
    RepairSystemBaseView *makeSucceedView();
    void updateConnectedDeviceInfo();
    void lookupFinished(
        quint64 generation, int answer, const QString &url, const QString &version, const QString &sha1);
    void setDisplayView(QWidget *view);
    void buttonRefreshNeedAnination(bool on);
    void calculateDownloadSpeed();
    void showDownloadSpeedInfo();
    void stopCalculateDownloadSpeed();
    void speedTick(quint64 generation);
    void reachabilityChanged(bool reachable);
    void showNetWorkUnreachabilityWindow();
    void showDeviceDisConnectWindow();
    void setModuleButtonsEnabled(bool enabled);
    enum FailReason { FailNetwork, FailStopped, FailDamaged };
    void showFailed(FailReason reason);
    void downloadVerified(const QString &path);
    void copyFirmwareAddress();
    bool confirmStop();
    void sendEvent(const QString &action, const QString &label = QString());
    QString savePathFor(const QString &folder) const;

    QPointer<QWidget> m_currentView;
    QPointer<QKDownloadObj> m_downloadObj;
    QString m_firmwareURL;
    QString m_expectedSHA1;
    QString m_version;
    quint64 m_lookupGeneration = 0;
    quint64 m_lookupCounter = 0;
    bool m_timerRunning = false;
    quint64 m_timerGeneration = 0;
    int m_quickRestarts = 0; // restarts at once with no byte since
};
