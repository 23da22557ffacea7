/*
 * Runs the results screen of a scan: it builds the widgets, starts a parse from a device, a local
 * backup or iCloud, and switches the right side between the scanning view and the detail pane. A
 * start resets the state and raises the generation, then hands the chosen types to the left list
 * and the data manager, and then starts that manager. The manager comes from the data parser if
 * that has one, otherwise from one made here on demand. Device callbacks that change the screen's
 * state move to the main thread first.
 */
#include "DataDisplayViewController.h"

#include "AppDataTypeEntity.h"
#include "LeftDataViewController.h"
#include "RightDetailViewController.h"
#include "private/DataDisplayHelpers.h"
#include "private/SlicedSteps.h"

#include "ResultViews/PreviewPlayFunction.h"
#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/FontManager.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/BackupDataControl.h"
#include "DataManager/IOSDataManager.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "AppKit/TabOrderView.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

using namespace DataDisplayHelpers;

DataDisplayViewController::DataDisplayViewController(QObject *parent)
    : ViewController(parent)
{
    m_leftDataViewController = new LeftDataViewController(this);
    m_rightDetailViewController = new RightDetailViewController(this);
    m_endSteps = new SlicedSteps(this);
    // Deleted later on the GUI thread, whichever holder lets it go last.
    m_progressManager = std::shared_ptr<ProgressManager>(new ProgressManager, [](ProgressManager *m) {
        // The delegate is taken off before stop(), so nothing reported while stopping can reach a
        // screen that may already be gone; a shared holder can outlive it.
        m->setDelegate(nullptr);
        m->stop();
        m->deleteLater();
    });
    m_leftDataViewController->setDelegate(this);
    // This signal can arrive before the view is built, which is why fitLeftBox() checks m_leftBox.
    connect(m_leftDataViewController, &LeftDataViewController::widthNeededChanged, this,
        &DataDisplayViewController::fitLeftBox);
    m_rightDetailViewController->setDelegate(this);
    m_progressManager->setDelegate(this);
    log(QStringLiteral(">>> %1 init").arg(describe(this)));
}

// Takes a screen out of its stack and deletes it. The slot is emptied first, so code that runs
// during the removal no longer finds the old screen. removeWidget() does not delete the view, so
// it needs its own deleteLater(). Both deletions are deferred, which lets the call come from one
// of the old screen's own handlers. An empty slot is a no-op, and a null box just skips the
// removal from the stack.
void DataDisplayViewController::removeScreen(QPointer<DataDisplayViewController> &slot, QStackedWidget *box)
{
    DataDisplayViewController *old = slot;
    if (!old)
        return;
    slot = nullptr;
    if (old->isViewLoaded()) {
        QWidget *view = old->view();
        if (box)
            box->removeWidget(view);
        view->deleteLater();
    }
    old->deleteLater();
}

// Overwrites the slot without removing what it held, so removeScreen() has to run first if a
// screen is still there. Unlike there, box must not be null. The new page is added but not made
// the current one.
DataDisplayViewController *DataDisplayViewController::addScreen(
    QPointer<DataDisplayViewController> &slot, QStackedWidget *box, DataDisplayViewController *screen)
{
    slot = screen;
    box->addWidget(screen->view());
    return screen;
}

DataDisplayViewController::~DataDisplayViewController()
{
    // The end of a scan still being handed to the views goes with the screen.
    m_endSteps->clear();
    // Workers that read the models (an export, a search) end before the
    // models can go with the data manager.
    if (m_dataRecoveryWindowController)
        m_dataRecoveryWindowController->stopAndWait();
    if (m_rightDetailViewController)
        m_rightDetailViewController->stopSearches();
    // Raising the generation makes queued work that remembers an older number recognise itself as
    // outdated. The delegates are then cleared before each stop, so that stopping does not call
    // back into a half-destroyed screen. A manager that belongs to the data parser is left alone
    // here.
    m_generation->fetch_add(1);
    m_progressManager->setDelegate(nullptr);
    m_progressManager->stop();
    if (m_ownDataManager) {
        m_ownDataManager->setDelegate(nullptr, nullptr);
        m_ownDataManager->stopParse();
    }
    log(QStringLiteral(">>> %1 dealloc").arg(describe(this)));
}

// ---------------------------------------------------------------- the view

QWidget *DataDisplayViewController::loadView()
{
    // The order of the calls matters: makeContentArea() creates m_rightBox, which takes the
    // scanning view as its first page, and setRegions() and connectControls() use widgets that all
    // the make functions must have created. The event filter on the root is what reports the
    // view's appearance.
    auto *root = new TabOrderView;
    root->setObjectName(QStringLiteral("DataDisplayView"));
    fillBackground(root, QColor(246, 247, 251));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeTopScaningView(root));
    layout->addWidget(makeContentArea(root), 1);
    m_rightBox->addWidget(makeMiddleScaningView());
    layout->addWidget(makeBottomControlView(root));
    // Tab: Stop, the type list, the right pane (filters, search, items), the
    // bottom buttons.
    root->setRegions({m_topScaningView, m_leftBox, m_rightBox, m_bottomControlView});
    connectControls();
    root->installEventFilter(this);
    return root;
}

// The strip with the progress and Stop.
QWidget *DataDisplayViewController::makeTopScaningView(QWidget *root)
{
    m_topScaningView = new QWidget(root);
    auto *top = makeStrip(m_topScaningView, QStringLiteral("topScaningView"), QMargins(20, 8, 20, 8), 14);
    auto *progressColumn = new QVBoxLayout;
    progressColumn->setSpacing(6);
    auto *progressLine = new QHBoxLayout;
    m_scanningTipsLabel = LabelFactory::make(m_topScaningView, QStringLiteral("scanningTipsLabel"),
        LabelStyle().font(FontManager::fontWithSize(13, 2)).styleSheetColor(QStringLiteral("#212223")));
    m_scanningProgressLabel = LabelFactory::make(m_topScaningView, QStringLiteral("scanningProgressLabel"),
        LabelStyle().font(FontManager::fontWithSize(13, 2)).styleSheetColor(QStringLiteral("#212223")));
    m_scanningRemainingTimeLabel
        = LabelFactory::make(m_topScaningView, QStringLiteral("scanningRemainingTimeLabel"),
            LabelStyle().font(FontManager::fontWithSize(12, 0)).styleSheetColor(QStringLiteral("#909191")));
    m_scanningRemainingTimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressLine->addWidget(m_scanningTipsLabel);
    progressLine->addWidget(m_scanningProgressLabel);
    progressLine->addStretch(1);
    progressLine->addWidget(m_scanningRemainingTimeLabel);
    m_progressBar = new VXProgress(m_topScaningView);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setFixedHeight(8);
    progressColumn->addLayout(progressLine);
    progressColumn->addWidget(m_progressBar);
    top->addLayout(progressColumn, 1);
    m_stopScanButton = new VXButton(m_topScaningView);
    m_stopScanButton->setObjectName(QStringLiteral("stopScanButton"));
    m_stopScanButton->setFixedSize(24, 24);
    m_stopScanButton->setToolTip(loc("Stop"));
    top->addWidget(m_stopScanButton);

    return m_topScaningView;
}

// The list on the left, the scanning view or the right pane on the right.
QWidget *DataDisplayViewController::makeContentArea(QWidget *root)
{
    auto *middle = new QWidget(root);
    auto *middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(1);
    m_leftBox = new QWidget(middle);
    m_leftBox->setObjectName(QStringLiteral("leftBox"));
    // Sets the starting width; later changes come in through widthNeededChanged.
    fitLeftBox();
    auto *leftLayout = new QVBoxLayout(m_leftBox);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_rightBox = new QStackedWidget(middle);
    m_rightBox->setObjectName(QStringLiteral("rightBox"));
    middleLayout->addWidget(m_leftBox);
    middleLayout->addWidget(m_rightBox, 1);

    return middle;
}

void DataDisplayViewController::fitLeftBox()
{
    // A width below LeftBoxMinWidth becomes that minimum and one above LeftBoxMaxWidth that
    // maximum, so long type names cannot squeeze out the right side.
    if (m_leftBox)
        m_leftBox->setFixedWidth(
            std::clamp(m_leftDataViewController->widthNeeded(), LeftBoxMinWidth, LeftBoxMaxWidth));
}

// What the right side shows while the scan runs.
QWidget *DataDisplayViewController::makeMiddleScaningView()
{
    m_middleScaningView = new QWidget;
    m_middleScaningView->setObjectName(QStringLiteral("middleScaningView"));
    fillBackground(m_middleScaningView, Qt::white);
    auto *scan = new QVBoxLayout(m_middleScaningView);
    scan->setContentsMargins(40, 40, 40, 40);
    scan->setSpacing(0);
    // Together with the stretch of 2 at the end this puts the block above the middle: of 300 spare
    // pixels, 100 go above it and 200 below.
    scan->addStretch(1);
    m_scaningImageView = new QLabel(m_middleScaningView);
    m_scaningImageView->setAlignment(Qt::AlignCenter);
    m_scaningTipsLabel1 = LabelFactory::make(m_middleScaningView, QStringLiteral("scaningTipsLabel1"),
        LabelStyle().font(FontManager::fontWithSize(16, 2)).styleSheetColor(QStringLiteral("#212223")));
    m_scaningTipsLabel1->setAlignment(Qt::AlignCenter);
    m_scaningTipsLabel2 = LabelFactory::make(m_middleScaningView, QStringLiteral("scaningTipsLabel2"),
        LabelStyle().font(FontManager::fontWithSize(13, 0)).styleSheetColor(QStringLiteral("#999999")));
    m_scaningTipsLabel2->setAlignment(Qt::AlignCenter);
    m_scaningTipsLabel2->setWordWrap(true);
    scan->addWidget(m_scaningImageView);
    scan->addSpacing(22);
    scan->addWidget(m_scaningTipsLabel1);
    scan->addSpacing(12);
    scan->addWidget(m_scaningTipsLabel2);
    scan->addStretch(2);
    return m_middleScaningView;
}

// Home, Back, the tip and the recover buttons.
QWidget *DataDisplayViewController::makeBottomControlView(QWidget *root)
{
    m_bottomControlView = new QWidget(root);
    auto *bottom
        = makeStrip(m_bottomControlView, QStringLiteral("bottomControlView"), QMargins(20, 12, 20, 12), 12);
    m_homeButton = new VXButton(m_bottomControlView);
    m_homeButton->setObjectName(QStringLiteral("homeButton"));
    m_homeButton->setFixedSize(32, 32);
    m_homeButton->setToolTip(loc("Home"));
    m_backButton = new QKColorButton(m_bottomControlView);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_otherTipsView = new QWidget(m_bottomControlView);
    m_otherTipsView->setObjectName(QStringLiteral("otherTipsView"));
    m_otherTipsView->setStyleSheet(
        QStringLiteral("#otherTipsView { background: #6c7a89; border-radius: 4px; }"));
    auto *tips = new QHBoxLayout(m_otherTipsView);
    tips->setContentsMargins(10, 4, 6, 4);
    m_otherTipsLabel = new QLabel(m_otherTipsView);
    m_otherTipsLabel->setObjectName(QStringLiteral("otherTipsLabel"));
    m_otherTipsLabel->setWordWrap(true);
    m_otherTipsLabel->setFont(FontManager::fontWithSize(12, 0));
    m_closeButton = new VXButton(m_otherTipsView);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(16, 16);
    tips->addWidget(m_otherTipsLabel, 1);
    tips->addWidget(m_closeButton);
    m_recoverToDeviceButton = new QKColorButton(m_bottomControlView);
    m_recoverToDeviceButton->setObjectName(QStringLiteral("recoverToDeviceButton"));
    m_recoverToComputerButton = new QKColorButton(m_bottomControlView);
    m_recoverToComputerButton->setObjectName(QStringLiteral("recoverToComputerButton"));
    bottom->addWidget(m_homeButton);
    bottom->addWidget(m_backButton);
    bottom->addWidget(m_otherTipsView, 1);
    // While the tip is shown, its stretch of 1 takes the free width. When the tip is hidden, this
    // spacer takes it instead and keeps the recover buttons at the right end.
    bottom->addStretch(0);
    bottom->addWidget(m_recoverToDeviceButton);
    bottom->addWidget(m_recoverToComputerButton);

    return m_bottomControlView;
}

void DataDisplayViewController::connectControls()
{
    connect(m_homeButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickHomeAction);
    connect(m_backButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickBackAction);
    connect(
        m_stopScanButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickStopScanAction);
    connect(
        m_closeButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickHideOtherTipsAction);
    connect(m_recoverToDeviceButton, &QAbstractButton::clicked, this,
        &DataDisplayViewController::clickRecoverToDeviceAction);
    connect(m_recoverToComputerButton, &QAbstractButton::clicked, this,
        &DataDisplayViewController::clickRecoverToComputerAction);
}

// Fills the widgets made by loadView() with texts, images and colours that depend on the source,
// then puts the screen in its scanning state: scanning view in front, bottom buttons off, tip
// hidden, progress at 0.
void DataDisplayViewController::viewDidLoad()
{
    const DataDisplaySource source = dataDisplaySource();
    m_scaningImageView->setPixmap(ImageStore::pixmap(
        QStringLiteral("scanning"), QSize(96, 96), m_scaningImageView->devicePixelRatioF()));
    setLeftContentView();
    showMiddleScaningView();

    m_scanningTipsLabel->setText(loc("Scanning data, please wait..."));
    m_scanningProgressLabel->setStyleSheet(
        QStringLiteral("color: %1").arg(ColorManager::themeColor().name()));
    // Two labels differ by one letter: m_scanningTipsLabel is the caption in the top strip,
    // m_scaningTipsLabel1 the larger line in the middle view. The iCloud download replaces the
    // caption set above; sources without a line of their own hide the middle one.
    if (source == DataDisplaySourceDevice) {
        m_scaningTipsLabel1->setText(loc("Do not disconnect your device!"));
    } else if (source == DataDisplaySourceICloud) {
        m_scanningTipsLabel->setText(loc("Downloading data, please wait …"));
        m_scaningTipsLabel1->setText(loc("Please wait patiently!"));
    } else if (source == DataDisplaySourceICloudBackup) {
        m_scaningTipsLabel1->setText(loc("Please wait patiently!"));
    } else {
        m_scaningTipsLabel1->hide();
    }
    m_progressBar->setBackgroundColor(ColorManager::progressBackgroundColor());
    m_progressBar->setProgressColor(ColorManager::themeColor());
    m_progressBar->setCornerRadius(4);
    m_scanningRemainingTimeLabel->setText(loc("Calculating the remaining time…"));

    QString tips;
    if (source == DataDisplaySourceITunes)
        tips = loc("It will take some time to analyze the iTunes backup data.") + QLatin1Char('\n')
            + loc("The larger the iTunes backup data, the longer it will take to analyze, please wait "
                  "patiently!");
    else if (source == DataDisplaySourceSocialApp)
        tips = loc(
            "The more data in your device, the more time it will take to analyze, please wait patiently!");
    else if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup)
        tips = loc("It will take some time to analyze and download iCloud data.") + QLatin1Char('\n')
            + loc("The larger the iCloud backup data, the longer it will take to analyze, please wait "
                  "patiently!");
    else
        tips = loc("It takes some time to analyze and display the deleted data.");
    m_scaningTipsLabel2->setText(tips);

    // Hidden, but still given its text, width and colours below, so showing it later needs no
    // further setup.
    m_recoverToDeviceButton->hide();
    m_backButton->setText(loc("Back"));
    m_recoverToDeviceButton->setText(loc("Recover to Device"));
    m_recoverToComputerButton->setText(loc("Recover to Mac"));
    m_backButton->setFixedSize(getButtonWidth(m_backButton->text()), 36);
    m_recoverToDeviceButton->setFixedSize(getButtonWidth(m_recoverToDeviceButton->text()), 36);
    m_recoverToComputerButton->setFixedSize(getButtonWidth(m_recoverToComputerButton->text()), 36);
    GlobalFunction::setBorderColorBtn(m_backButton);
    GlobalFunction::setDefaultColorBtn(m_recoverToDeviceButton);
    GlobalFunction::setDefaultColorBtn(m_recoverToComputerButton);

    const QSize homeSize(32, 32);
    const qreal dpr = m_homeButton->devicePixelRatioF();
    const QPixmap homeN = ImageStore::pixmap(QStringLiteral("home_n"), homeSize, dpr);
    m_homeButton->setButtonStateImageWithNormal(homeN,
        ImageStore::pixmap(QStringLiteral("home_hp"), homeSize, dpr), homeN,
        ImageStore::pixmap(QStringLiteral("home_d"), homeSize, dpr));
    const QPixmap stop = ImageStore::pixmap(QStringLiteral("stop"), QSize(24, 24), dpr);
    m_stopScanButton->setButtonStateImageWithNormal(stop, stop, stop, stop);
    const QPixmap close = ImageStore::pixmap(QStringLiteral("window_close_n"), QSize(16, 16), dpr);
    m_closeButton->setButtonStateImageWithNormal(
        close, ImageStore::pixmap(QStringLiteral("window_close_hp"), QSize(16, 16), dpr), close, close);

    updateButtonState(false);
    m_otherTipsView->hide();
    m_otherTipsLabel->setStyleSheet(QStringLiteral("color: #ffffff"));
    updateProgress(0, false);
}

bool DataDisplayViewController::eventFilter(QObject *watched, QEvent *event)
{
    // isViewLoaded() is tested before view() so that the comparison is made only once a view
    // exists. Qt sends Show each time the view is shown, so viewDidAppear() can be entered more
    // than once. The event is passed on and not consumed.
    if (event->type() == QEvent::Show && isViewLoaded() && watched == view())
        viewDidAppear();
    return ViewController::eventFilter(watched, event);
}

int DataDisplayViewController::getButtonWidth(const QString &title)
{
    // The text's width plus 16 pixels, but at least 120: a text of 90 pixels gives 106 and so 120,
    // one of 130 gives 146. An empty title gives 120.
    int width = 16;
    if (!title.isEmpty())
        width += QFontMetrics(FontManager::fontWithSize(14, 0)).horizontalAdvance(title);
    return std::max(width, 120);
}

// Covers the four buttons of the bottom strip. Stop is left out on purpose of the state: it stays
// usable while these are off during a scan.
void DataDisplayViewController::updateButtonState(bool enabled)
{
    m_homeButton->setEnabled(enabled);
    m_backButton->setEnabled(enabled);
    m_recoverToDeviceButton->setEnabled(enabled);
    m_recoverToComputerButton->setEnabled(enabled);
}

void DataDisplayViewController::showTopScaningView(bool show)
{
    m_topScaningView->setVisible(show);
}

void DataDisplayViewController::setLeftContentView()
{
    QWidget *left = m_leftDataViewController->view();
    // The parent check makes repeated calls harmless: the list is added to the layout once.
    if (left->parentWidget() != m_leftBox)
        m_leftBox->layout()->addWidget(left);
}

void DataDisplayViewController::setRightContentView()
{
    QWidget *right = m_rightDetailViewController->view();
    // The detail view becomes a page at the first call and is just brought to the front by later
    // ones. m_hasSetupRightView stays set until the next reset.
    if (m_rightBox->indexOf(right) < 0)
        m_rightBox->addWidget(right);
    m_rightBox->setCurrentWidget(right);
    m_hasSetupRightView = true;
}

void DataDisplayViewController::showMiddleScaningView()
{
    m_rightBox->setCurrentWidget(m_middleScaningView);
}

void DataDisplayViewController::clickHideOtherTipsAction()
{
    m_otherTipsView->hide();
}

// ------------------------------------------------------------ the sources

quint64 DataDisplayViewController::dataDisplaySource()
{
    // The owner is asked anew at each call; without a delegate the source is
    // DataDisplaySourceNone.
    auto *owner = m_delegate.get();
    return owner ? owner->dataDisplaySource() : DataDisplaySourceNone;
}

// The lookup without side effects: the parser's manager wins, then the screen's own, and the
// result is nullptr when there is neither. Callers have to check it. Use dataManager() where a
// manager must exist.
IOSDataManager *DataDisplayViewController::currentDataManager() const
{
    if (m_dataParser) {
        if (IOSDataManager *manager = m_dataParser->dataManager())
            return manager;
    }
    return m_ownDataManager.data();
}

// Never returns nullptr: if the parser has no manager, the screen's own one is created at first
// use, with this screen as parent and delegate. The source is written again at each call, so the
// manager follows what the owner currently reports.
IOSDataManager *DataDisplayViewController::dataManager()
{
    IOSDataManager *manager = m_dataParser ? m_dataParser->dataManager() : nullptr;
    if (!manager) {
        if (!m_ownDataManager) {
            m_ownDataManager = new IOSDataManager(this);
            m_ownDataManager->setDelegate(this);
        }
        manager = m_ownDataManager;
    }
    manager->setDataSource(dataDisplaySource());
    return manager;
}

bool DataDisplayViewController::isCurrent(IOSDataManager *manager) const
{
    // Lets a caller tell the manager in use from one that has been replaced; nullptr is never
    // current.
    return manager && manager == currentDataManager();
}

void DataDisplayViewController::dropOwnDataManager()
{
    if (!m_ownDataManager)
        return;
    // The member is cleared before anything else, so currentDataManager() no longer returns the
    // old manager while it shuts down. Its delegate goes before stopParse(), so that the end of
    // the old parse is not taken for the end of the new scan. deleteLater() leaves the object
    // valid for calls still on the stack.
    IOSDataManager *old = m_ownDataManager;
    m_ownDataManager.clear();
    old->setDelegate(nullptr, nullptr);
    if (old->isParsing())
        old->stopParse();
    old->deleteLater();
}

QString DataDisplayViewController::backupPath() const
{
    // With a data parser set, its path wins and the one stored by setBackupPath() is not used.
    return m_dataParser ? m_dataParser->backupPath() : m_backupPath;
}

void DataDisplayViewController::setBackupPath(const QString &path)
{
    m_backupPath = path;
}

bool DataDisplayViewController::isScanRunning() const
{
    // m_awaitingDeviceBackup covers the time in a device scan when the backup has not ended and
    // the manager may have nothing to parse yet. Without it the scan would seem over between two
    // files.
    IOSDataManager *manager = currentDataManager();
    return (manager && manager->isParsing()) || (m_backupData && m_backupData->isWorking())
        || m_awaitingDeviceBackup;
}

bool DataDisplayViewController::isParsing() const
{
    // The screen shows the scan until its end has reached every view.
    return isScanRunning() || !m_endSteps->isEmpty();
}

// Differs from isParsing() in the last phase: once m_finishHandled is set while end steps remain,
// isParsing() is still true but this is false.
bool DataDisplayViewController::isParsingData()
{
    // The views take in the end in its last steps: from the first of them on
    // they show what was found, as after a scan.
    return isScanRunning() || (!m_endSteps->isEmpty() && !m_finishHandled);
}

bool DataDisplayViewController::isLackOfSpace() const
{
    return GlobalFunction::isSpaceEnough(kLackOfSpaceBytes, QString()) > 0;
}

// Brings the screen back to the state before a scan; the start methods call it before they set
// anything of their own, since it would wipe a device or flag set earlier. The selected types are
// kept, as the next start adjusts them.
void DataDisplayViewController::resetBackupAndParseState()
{
    m_iCloudEndCode = -1;
    // fetch_add() returns the old value, so the + 1 gives the number now stored: from 4 the
    // counter goes to 5 and generation is 5. Work queued under 4 no longer matches.
    const quint64 generation = m_generation->fetch_add(1) + 1;
    // What an earlier scan's end had left to show is not shown any more.
    m_endSteps->clear();
    m_backupErrorCode = 0;
    m_parseErrorCode = 0;
    m_lossReports.clear();
    m_hasSetupRightView = false;
    m_hasBackupFinished = false;
    m_awaitingDeviceBackup = false;
    m_viewDidAppeared = false;
    m_canceled = false;
    m_pendingParseFinished = false;
    m_finishHandled = false;
    m_total = 0;
    m_currentDataTypeEntity.clear();
    // Preview copies come only from the device a device scan reads.
    CurrentDevice::shared()->setScannedDevice(nullptr);
    m_startTime = QDateTime::currentDateTime();
    m_progressManager->stop();
    // A new scan on this screen starts from an empty orchestrator, so only
    // its own items are shown.
    if (!m_dataParser)
        dropOwnDataManager();
    // Before the view is loaded there are no widgets to touch; viewDidLoad() then sets the same
    // starting state.
    if (isViewLoaded()) {
        showTopScaningView(true);
        showMiddleScaningView();
        updateButtonState(false);
        m_otherTipsView->hide();
        updateProgress(0, false);
        m_scanningRemainingTimeLabel->setText(loc("Calculating the remaining time…"));
        m_rightDetailViewController->showDataWithModel(nullptr, nullptr);
        // Shown already (the owner showed it before starting): the appearance
        // that counts for this start comes in the next turn.
        if (view()->isVisible()) {
            // If another start comes before this turn runs, the numbers differ and the call is
            // dropped, so the appearance is counted for the newest start.
            Dispatch::toMain(this, [this, generation] {
                if (m_generation->load() == generation)
                    viewDidAppear();
            });
        }
    }
}

IOSDataType DataDisplayViewController::convertBackupCategoryToIOSDataType(BackupCategory category)
{
    // The leading :: is needed, as this member hides the free function of the same name that also
    // takes the source.
    return ::convertBackupCategoryToIOSDataType(category, dataDisplaySource());
}

void DataDisplayViewController::initDisplayDataTypeForCategory(BackupCategory category)
{
    const IOSDataType converted = convertBackupCategoryToIOSDataType(category);
    // The previous selection goes into the adjustment, so the result can depend on the last start
    // as well as on the category. The list and the manager then get the same value, which keeps
    // the types shown and the types parsed in step.
    m_selectedDataType = adjustIOSDataTypeForSource(converted, dataDisplaySource(), m_selectedDataType);
    m_leftDataViewController->setupDataTypeWithSelectedType(m_selectedDataType);
    m_leftDataViewController->reloadData();
    dataManager()->setSelectedDataType(m_selectedDataType);
    if (m_dataParser) {
        if (IOSDataManager *manager = m_dataParser->dataManager())
            manager->setSelectedDataType(m_selectedDataType);
    }
}

// Has two ways in: a finished backup whose folder exists is parsed at once, anything else makes
// the manager run a backup first and parse the files as they come. The scanned device is set after
// the reset because the reset sets it to nullptr.
void DataDisplayViewController::startBackupAndParse(
    const IOSDevicePtr &device, const QString &backupPath, BackupCategory category, bool isFinished)
{
    log(QStringLiteral(">>> iOS Version: %1").arg(device ? device->iOSVersion() : QString()));
    resetBackupAndParseState();
    CurrentDevice::shared()->setScannedDevice(device);
    setBackupPath(backupPath);
    initDisplayDataTypeForCategory(category);
    // The empty test cannot be left to exists(): QDir takes an empty path as the current
    // directory, which would pass.
    if (isFinished && !backupPath.isEmpty() && QDir(backupPath).exists()) {
        dataManager()->setDeviceBackup(true);
        dataManager()->startParseFullBackupWithPath(backupPath);
    } else {
        // Set before the start, so that an end reported during the call clears it for good and is
        // not overwritten afterwards.
        m_awaitingDeviceBackup = true;
        dataManager()->startBackupAndParse(device, backupPath, category);
    }
}

void DataDisplayViewController::setupDataParser(BackupCategory category)
{
    // Prepares the screen and the type selection but starts no parse.
    resetBackupAndParseState();
    initDisplayDataTypeForCategory(category);
}

void DataDisplayViewController::startParseWithBackupPath(const QString &path)
{
    startParseWithBackupPath(path, BackupCategoryAll);
}

void DataDisplayViewController::startParseWithBackupPath(const QString &path, BackupCategory category)
{
    // Checked before the reset, so an empty path leaves a running scan and its results untouched.
    if (path.isEmpty())
        return;
    resetBackupAndParseState();
    setBackupPath(path);
    initDisplayDataTypeForCategory(category);
    // The check comes after the reset and the type setup, so the lack of space is handled on a
    // fresh screen, and the manager has not been started yet.
    if (isLackOfSpace()) {
        handlePreParseLackOfSpace();
        return;
    }
    IOSDataManager *manager = dataManager();
    manager->setDeviceBackup(false);
    manager->startParseWithBackupPath(path);
    // For a device source the progress is not started from here.
    if (dataDisplaySource() != DataDisplaySourceDevice)
        startProgress();
}

void DataDisplayViewController::startParseAppWithBackupPath(const QString &path, BackupCategory category)
{
    // Follows the same order as the start for a plain backup path, but starts the progress
    // whatever the source is.
    resetBackupAndParseState();
    setBackupPath(path);
    initDisplayDataTypeForCategory(category);
    if (isLackOfSpace()) {
        handlePreParseLackOfSpace();
        return;
    }
    dataManager()->startParseAppWithBackupPath(path);
    startProgress();
}

void DataDisplayViewController::startParseiCloudWithSelectedCategory(BackupCategory category)
{
    // This start has no local path to parse; the manager gets the category both as its selected
    // backup type and as the argument of the download. Progress is not started here, unlike in the
    // start from a path below.
    m_startTime = QDateTime::currentDateTime();
    resetBackupAndParseState();
    initDisplayDataTypeForCategory(category);
    IOSDataManager *manager = dataManager();
    manager->setDeviceBackup(false);
    manager->setSelectedVBackupType(category);
    manager->startParseriCloudDataWithType(category);
    UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("DownloadiCloud"));
}

void DataDisplayViewController::startParseiCloudWithBackupPath(const QString &path, BackupCategory category)
{
    resetBackupAndParseState();
    initDisplayDataTypeForCategory(category);
    setBackupPath(path);
    IOSDataManager *manager = dataManager();
    manager->setDeviceBackup(false);
    manager->startParseriCloudDataWithBackupPath(path);
    startProgress();
}

// ------------------------------------------------------ device callbacks

void DataDisplayViewController::deviceBackup(const QString &devicePath, const QString &localFileName)
{
    // Handed over directly in the calling thread, without the move to the main thread that the
    // callbacks below make. It uses the lookup that creates nothing, so a file that arrives when
    // there is no manager is dropped.
    if (IOSDataManager *manager = currentDataManager())
        manager->parseDeviceFile(devicePath, localFileName);
}

void DataDisplayViewController::deviceCamerollThubExport(const QString &path)
{
    // dataManager() may create the manager as a child of this screen, which has to happen in the
    // screen's own thread. The path is captured by value because the work can run after the caller
    // has returned.
    Dispatch::onMain(this, [this, path] { dataManager()->startParsePhotoWithBackupPath(path); });
}

void DataDisplayViewController::deviceVoiceMemosExport(const QString &path)
{
    Dispatch::onMain(this, [this, path] { dataManager()->startParseVoiceMemoWithBackupPath(path); });
}

void DataDisplayViewController::deviceBackupProgress(float)
{ }

// Shared by the finished, failed and stopped callbacks: in all three cases the manager is told
// that no more files will come, so what was received up to then still gets its closing pass. The
// waiting flag falls before that call; otherwise an end reported from within it would still find
// isScanRunning() true.
void DataDisplayViewController::handleBackupFinished()
{
    m_hasBackupFinished = true;
    // The pass over the backed-up files is queued after those over the
    // exported media, so its end is the scan's end.
    m_awaitingDeviceBackup = false;
    if (IOSDataManager *manager = currentDataManager())
        manager->parseDeviceFileFinished(backupPath());
}

void DataDisplayViewController::updateAttachmentCounts()
{
    IOSDataManager *manager = currentDataManager();
    // Only a device scan refreshes these counts here. Other types in the manager are skipped, so
    // their counts in the list stay as they are.
    if (!manager || dataDisplaySource() != DataDisplaySourceDevice)
        return;
    for (IOSBaseModel *model : manager->dataModels()) {
        if (model->isAttachmentType())
            m_leftDataViewController->updateDataCount(model->count(), model->type());
    }
}

void DataDisplayViewController::deviceDidBackupFinished()
{
    Dispatch::onMain(this, [this] {
        handleBackupFinished();
        updateAttachmentCounts();
    });
}

void DataDisplayViewController::deviceDidBackupError(qint32 errorCode)
{
    // A failed backup still goes through the normal end; the code is kept beside it in
    // m_backupErrorCode, which the next reset sets back to 0.
    Dispatch::onMain(this, [this, errorCode] {
        handleBackupFinished();
        m_backupErrorCode = errorCode;
    });
}

void DataDisplayViewController::deviceDidBackupStop()
{
    Dispatch::onMain(this, [this] { handleBackupFinished(); });
}

void DataDisplayViewController::deviceBackupFinished(qint32 result)
{
    // Records the result and refreshes the counts but does not end the waiting for the backup;
    // that is left to the three callbacks that call handleBackupFinished().
    Dispatch::onMain(this, [this, result] {
        m_backupErrorCode = result;
        updateAttachmentCounts();
    });
}

// -------------------------------------------------------------- progress
