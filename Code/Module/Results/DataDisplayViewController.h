#pragma once

#include "DataDisplayViewDelegate.h"
#include "DataRecoveryWindowController.h"
#include "LeftDataViewDelegate.h"
#include "RightDataViewDelegate.h"

#include "DataManager/BackupCategory.h"
#include "DataManager/DataParser.h"
#include "DataManager/IOSDataManagerDelegate.h"
#include "DataManager/ScanLossReport.h"

#include "QKLibrary/ProgressManager.h"
#include "Handsetlink/IOSDevice.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QDateTime>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class AppDataTypeEntity;
class EnterEncryptPasswordWinCtr;
class FindMyiPhoneTipWin;
class RestoreContactToDeviceWinCtr;
class RestoreSMSToDeviceWinCtr;
class BackupDataControl;
class IOSBaseModel;
class IOSDataManager;
class LeftDataViewController;
class QKColorButton;
class QLabel;
class QStackedWidget;
class RightDetailViewController;
class SlicedSteps;
class VXButton;
class VXProgress;

// The one results screen of every source: starts the scan its owner asks for,
// shows the progress while it runs, the data types with their counts on the
// left and the chosen type on the right, and ends every scan with one finish
// sequence. GUI thread, except the device-backup callbacks noted below.
class DataDisplayViewController : public ViewController,
                                  public LeftDataViewDelegate,
                                  public RightDataViewDelegate,
                                  public IOSDataManagerDelegate,
                                  public ProgressManagerDelegate,
                                  public DataParserDelegate,
                                  public DataRecoveryWindowDelegate
{
    Q_OBJECT
public:
    // The bounds of the type list's width: it grows from the smaller to show
    // its names whole, never past the larger.
    static constexpr int LeftBoxMinWidth = 230;
    static constexpr int LeftBoxMaxWidth = 360;

    explicit DataDisplayViewController(QObject *parent = nullptr);
    // With its owner (held weakly) and a parent.
    template <typename T>
    DataDisplayViewController(T *owner, QObject *parent)
        : DataDisplayViewController(parent)
    {
        setDelegate(owner);
    }
    ~DataDisplayViewController() override;

    // Puts a new results screen of owner in place of the one slot holds: the
    // old screen's view leaves box and both go; the new screen's view joins
    // box (the caller shows it) and slot holds the new screen.
    template <typename T>
    static DataDisplayViewController *replaceScreen(
        QPointer<DataDisplayViewController> &slot, QStackedWidget *box, T *owner)
    {
        removeScreen(slot, box);
        return addScreen(slot, box, new DataDisplayViewController(owner, owner));
    }
    // Takes the screen slot holds (if any) out of box and lets it go.
    static void removeScreen(QPointer<DataDisplayViewController> &slot, QStackedWidget *box);

    template <typename T> void setDelegate(T *owner) { m_delegate.set(owner); }
    void setDelegate(QObject *object, DataDisplayViewDelegate *owner) { m_delegate.set(object, owner); }
    DataDisplayViewDelegate *delegate() const { return m_delegate.get(); }

    LeftDataViewController *leftDataViewController() const { return m_leftDataViewController; }
    RightDetailViewController *rightDetailViewController() const { return m_rightDetailViewController; }
    ProgressManager *progressManager() const { return m_progressManager.get(); }
    // The orchestrator in use: the parser object's when one is set, else the
    // screen's own (made on first use). Its data source is set on every call.
    IOSDataManager *dataManager();
    DataParser *dataParser() const { return m_dataParser; }
    void setDataParser(DataParser *parser) { m_dataParser = parser; }
    BackupDataControl *backupData() const { return m_backupData; }
    void setBackupData(BackupDataControl *backupData) { m_backupData = backupData; }
    QString backupPath() const;
    void setBackupPath(const QString &path);
    IOSDataType selectedDataType() const { return m_selectedDataType; }
    AppDataTypeEntity *currentDataTypeEntity() const { return m_currentDataTypeEntity.data(); }
    quint64 total() const { return m_total; }
    qint32 backupErrorCode() const { return m_backupErrorCode; }
    void setBackupErrorCode(qint32 code) { m_backupErrorCode = code; }
    qint32 parseErrorCode() const { return m_parseErrorCode; }
    void setParseErrorCode(qint32 code) { m_parseErrorCode = code; }
    bool hasSetupRightView() const { return m_hasSetupRightView; }
    bool hasBackupFinished() const { return m_hasBackupFinished; }
    bool viewDidAppeared() const { return m_viewDidAppeared; }
    // The scan runs, or its end is still being handed to the views.
    bool isParsing() const;
    // What the scan could not read whole, by type; empty when nothing was lost.
    QString lossSummary() const;
    std::function<void(qint64)> jumpVcBlock() const { return m_jumpVcBlock; }
    void setJumpVcBlock(std::function<void(qint64)> block) { m_jumpVcBlock = std::move(block); }
    QDateTime startTime() const { return m_startTime; }
    QDateTime endTime() const { return m_endTime; }

    // Scan starts, one per owner (see the owners' order of calls).
    void startBackupAndParse(
        const IOSDevicePtr &device, const QString &backupPath, BackupCategory category, bool isFinished);
    void setupDataParser(BackupCategory category);
    void startParseWithBackupPath(const QString &path);
    void startParseWithBackupPath(const QString &path, BackupCategory category);
    void startParseiCloudWithSelectedCategory(BackupCategory category);
    void startParseiCloudWithBackupPath(const QString &path, BackupCategory category);
    void startParseAppWithBackupPath(const QString &path, BackupCategory category);

    // Device-backup callbacks of the road below iOS 13; they may come on the
    // device framework's thread.
    void deviceBackup(const QString &devicePath, const QString &localFileName);
    void deviceCamerollThubExport(const QString &path);
    void deviceVoiceMemosExport(const QString &path);
    void deviceBackupProgress(float progress);
    void deviceDidBackupFinished();
    void deviceDidBackupError(qint32 errorCode);
    void deviceDidBackupStop();
    void deviceBackupFinished(qint32 result);

    // Categories to data types.
    IOSDataType convertBackupCategoryToIOSDataType(BackupCategory category);
    void initDisplayDataTypeForCategory(BackupCategory category);

    // Progress.
    void startProgress();
    void updateProgress(double progress, bool isFinished);
    // The estimate from the data's size in bytes, after the per-type base.
    static qint64 estimatedTimeForSize(qint64 base, qint64 bytes);
    // The per-type part of a device scan's estimate.
    static qint64 deviceTypeBaseTime(IOSDataType types);

    // Buttons, views and the finish.
    void clickHomeAction();
    void clickBackAction();
    void clickStopScanAction();
    void clickHideOtherTipsAction();
    void stopParse();
    void handleParseFinished();
    void handlePreParseLackOfSpace();
    void retryParseriCloudData();
    void updateButtonState(bool enabled);
    void showTopScaningView(bool show);
    void setLeftContentView();
    void setRightContentView();
    void showMiddleScaningView();
    static int getButtonWidth(const QString &title);

    void viewDidAppear() override;

    // Recover to Device (DataDisplayViewControllerRestore.cpp).
    void clickRecoverToDeviceAction();
    void recoverContactToDevice();
    void recoverMessageToDevice();
    void recoverSMSContinue(const IOSDevicePtr &device);
    // The message restore content of chosen conversations (their selectedContents).
    static QVariantList messageRestoreContent(const IOSItemList &sessions);
    RestoreContactToDeviceWinCtr *restoreContactWinCtr() const;
    RestoreSMSToDeviceWinCtr *restoreSMSWinCtr() const;
    FindMyiPhoneTipWin *findMyiPhoneWinCtr() const;
    EnterEncryptPasswordWinCtr *passwordCtr() const;

    // LeftDataViewDelegate
    void selectAllCheckBoxDidChanged(qint64 state) override;
    void tableViewSelectionDidChanged(AppDataTypeEntity *entity) override;
    void tableViewCheckBoxDidChanged(qint64 state, AppDataTypeEntity *entity) override;
    quint64 dataDisplaySource() override;
    // RightDataViewDelegate
    void rightDetailViewSelectionDidChanged(qint64 state) override;
    bool isParsingData() override;
    bool hasNoData() override { return m_total == 0; }
    // IOSDataManagerDelegate
    void dataManagerProgressDidChanged(IOSDataManager *manager, float progress) override;
    void dataManagerDidFetchedData(
        IOSDataManager *manager, const IOSItemList &items, IOSDataType type) override;
    void dataManagerDidParseFinished(IOSDataManager *manager, quint64 code) override;
    void dataManagerDidParseError(IOSDataManager *manager, quint64 error) override;
    void dataManagerQueryStorageInfoEnd(IOSDataManager *manager) override;
    void dataManagerAndNotEnoughSpaceDownload(IOSDataManager *manager, qint64 bytes) override;
    void dataManagerDealQueryInfoFaild(IOSDataManager *manager) override;
    void dataManagerTipNoNetwork(IOSDataManager *manager) override;
    void dataManagerFilesNotDownloaded(IOSDataManager *manager, const iCloudMissingFiles &missing) override;
    // Keeps the fresh iCloud download shown as a saved download (its result
    // files and its iCloud Drive files); answers the saved folder, empty when
    // nothing was saved. Waits for the copy without taking user input.
    // notCopied receives the iCloud Drive files that could not be copied.
    QString saveiCloudDownload(QStringList *notCopied = nullptr);
    // A fresh iCloud download that ended with something to keep: not
    // running, not failed as a whole.
    bool hasiCloudDownloadToKeep() const;
    // ProgressManagerDelegate
    void progressManagerProgressDidChanged(ProgressManager *manager, double progress) override;
    void progressManagerRemainingTimeDidChanged(ProgressManager *manager, double seconds) override;
    // Recover to Mac (DataDisplayViewControllerSelection.cpp): the export of
    // every checked item into a new folder, and its outcome.
    void clickRecoverToComputerAction();
    void recoverToComputerDidEnd(bool cancelled, bool photosFailed, qint64 result, const QString &path);
    DataRecoveryWindowController *dataRecoveryWindowController() const
    {
        return m_dataRecoveryWindowController;
    }
    // DataRecoveryWindowDelegate
    QWidget *mainWindow() override;
    // Usage reports (DataDisplayViewControllerUsage.cpp).
    void dataRecoverCollection();
    void collectionGAWhileParserFinesherWithModel(IOSBaseModel *model);
    void GAClickRecoverTo(const QString &destination);
    // DataParserDelegate
    void dataParserProgressDidChanged(DataParser *parser, float progress) override;
    void dataParserDidFetchedData(DataParser *parser, const IOSItemList &items, IOSDataType type) override;
    void dataParserDidParseFinished(DataParser *parser, quint64 code) override;

    // Outlets, for the owners' layout and for tests.
    VXProgress *progressBar() const { return m_progressBar; }
    QLabel *scanningProgressLabel() const { return m_scanningProgressLabel; }
    QLabel *scanningRemainingTimeLabel() const { return m_scanningRemainingTimeLabel; }
    QLabel *scanningTipsLabel() const { return m_scanningTipsLabel; }
    QLabel *scaningTipsLabel1() const { return m_scaningTipsLabel1; }
    QLabel *scaningTipsLabel2() const { return m_scaningTipsLabel2; }
    QWidget *topScaningView() const { return m_topScaningView; }
    QWidget *middleScaningView() const { return m_middleScaningView; }
    QWidget *otherTipsView() const { return m_otherTipsView; }
    QLabel *otherTipsLabel() const { return m_otherTipsLabel; }
    VXButton *homeButton() const { return m_homeButton; }
    VXButton *stopScanButton() const { return m_stopScanButton; }
    QKColorButton *backButton() const { return m_backButton; }
    QKColorButton *recoverToDeviceButton() const { return m_recoverToDeviceButton; }
    QKColorButton *recoverToComputerButton() const { return m_recoverToComputerButton; }
    QStackedWidget *rightBox() const { return m_rightBox; }
    QWidget *leftBox() const { return m_leftBox; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static DataDisplayViewController *addScreen(
        QPointer<DataDisplayViewController> &slot, QStackedWidget *box, DataDisplayViewController *screen);
    QWidget *makeTopScaningView(QWidget *root);
    QWidget *makeContentArea(QWidget *root);
    QWidget *makeMiddleScaningView();
    QWidget *makeBottomControlView(QWidget *root);
    void connectControls();
    // The type list as wide as its names need, within bounds that leave the
    // right pane its room.
    void fitLeftBox();
    void resetBackupAndParseState();
    bool isLackOfSpace() const;
    // The orchestrator in use without creating one.
    IOSDataManager *currentDataManager() const;
    bool isCurrent(IOSDataManager *manager) const;
    // The scan itself (the device backup or the orchestrator) is running.
    bool isScanRunning() const;
    // The scan's end: the counts, usage reports and finish. Sliced, it runs
    // a step per turn of the event loop (one type's count, one type's report,
    // each view's final reload), so a long scan's end never holds the window;
    // otherwise (the view appears after the end) it runs at once.
    void handleScanEnded(IOSDataManager *manager, bool sliced);
    // The finish (handleParseFinished) as those steps.
    QList<std::function<void()>> finishSteps();
    // The reports of an iCloud download's end.
    void sendScanEndReports();
    void handleBackupFinished();
    void updateAttachmentCounts();
    void handleBackupAndParseError();
    void handleShowOtherRecoverMethod();
    void sendFinishReport();
    void dropOwnDataManager();
    void showMessage(const QString &message);
    // Sets the check state of every item (and group) of a model.
    void _updateModel(IOSBaseModel *model, qint64 state);

    WeakDelegate<DataDisplayViewDelegate> m_delegate;
    // The restore windows, each replaced by a new one for every restore.
    QPointer<RestoreContactToDeviceWinCtr> m_restoreContactWinCtr;
    QPointer<RestoreSMSToDeviceWinCtr> m_restoreSMSWinCtr;
    QPointer<FindMyiPhoneTipWin> m_findMyiPhoneWinCtr;
    QPointer<EnterEncryptPasswordWinCtr> m_passwordCtr;
    LeftDataViewController *m_leftDataViewController = nullptr;
    RightDetailViewController *m_rightDetailViewController = nullptr;
    // Shared with the estimate's background work, which may outlive a run.
    std::shared_ptr<ProgressManager> m_progressManager;
    QPointer<IOSDataManager> m_ownDataManager;
    DataParser *m_dataParser = nullptr;
    BackupDataControl *m_backupData = nullptr;
    QString m_backupPath;
    IOSDataType m_selectedDataType = 0;
    QPointer<AppDataTypeEntity> m_currentDataTypeEntity;
    quint64 m_total = 0;
    qint32 m_backupErrorCode = 0;
    qint32 m_parseErrorCode = 0;
    // The end code of an iCloud download (3: it failed as a whole), -1 before its end.
    qint64 m_iCloudEndCode = -1;
    // Reports of data lost or unreadable in this scan, in arrival order.
    ScanLossReport m_lossReports; // what the scan could not read
    bool m_hasSetupRightView = false;
    bool m_hasBackupFinished = false;
    // A device backup feeds this scan (the road below iOS 13): the scan runs
    // until it ends, whatever the passes over the exported media report.
    bool m_awaitingDeviceBackup = false;
    // The device road's last parse fraction; with the flow's backups done it
    // makes the work fed to the progress.
    double m_parseFraction = 0;
    void feedDeviceWork();
    // Feeds it every half second while the scan of that generation runs.
    void pollDeviceWork(quint64 generation);
    bool m_viewDidAppeared = false;
    bool m_canceled = false;
    // An end of the scan that came before the view appeared, run on appearance.
    bool m_pendingParseFinished = false;
    // The finish sequence has run (or runs, step by step) for this start.
    bool m_finishHandled = false;
    // The steps of the scan's end still to run.
    SlicedSteps *m_endSteps = nullptr;
    // Counts the starts; delayed work of an earlier start is dropped.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    std::function<void(qint64)> m_jumpVcBlock;
    QDateTime m_startTime;
    QDateTime m_endTime;
    // The driver of the last Recover to Mac, replaced at each click.
    QPointer<DataRecoveryWindowController> m_dataRecoveryWindowController;

    QWidget *m_leftBox = nullptr;
    QStackedWidget *m_rightBox = nullptr;
    QWidget *m_middleScaningView = nullptr;
    QWidget *m_topScaningView = nullptr;
    QWidget *m_bottomControlView = nullptr;
    QLabel *m_scaningImageView = nullptr;
    QLabel *m_scaningTipsLabel1 = nullptr;
    QLabel *m_scaningTipsLabel2 = nullptr;
    QLabel *m_scanningTipsLabel = nullptr;
    QLabel *m_scanningProgressLabel = nullptr;
    QLabel *m_scanningRemainingTimeLabel = nullptr;
    VXProgress *m_progressBar = nullptr;
    VXButton *m_homeButton = nullptr;
    VXButton *m_stopScanButton = nullptr;
    QKColorButton *m_backButton = nullptr;
    QKColorButton *m_recoverToDeviceButton = nullptr;
    QKColorButton *m_recoverToComputerButton = nullptr;
    VXButton *m_closeButton = nullptr;
    QWidget *m_otherTipsView = nullptr;
    QLabel *m_otherTipsLabel = nullptr;
};
