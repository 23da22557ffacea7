#include "DataDisplayViewController.h"

#include "AlertManager.h"
#include "AppDataTypeEntity.h"
#include "BackupData.h"
#include "ColorManager.h"
#include "Dispatch.h"
#include "FontManager.h"
#include "GlobalFunction.h"
#include "IOSBackupManager.h"
#include "IOSDataManager.h"
#include "IOSDeviceManager.h"
#include "ImageStore.h"
#include "LeftDataViewController.h"
#include "Localizable.h"
#include "MessageWindowController.h"
#include "QKColorButton.h"
#include "RightDetailViewController.h"
#include "VXButton.h"
#include "VXGALogManager.h"
#include "VXLog.h"
#include "VXProgress.h"
#include "iCloudLoginManager.h"

#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

constexpr qint64 kLackOfSpaceBytes = 104857600; // 100 MiB
constexpr double kHeldProgress = 1023.0 / 1024.0;
constexpr qint64 kGiB = qint64(1) << 30;

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

QString loc(const char *key)
{
    return NSLocalizedString(QString::fromUtf8(key));
}

QString describe(const QObject *object)
{
    return QStringLiteral("DataDisplayViewController(0x%1)").arg(quintptr(object), 0, 16);
}

// The sentence with each phrase set in bold at its first occurrence, as
// escaped rich text.
QString boldPhrases(const QString &sentence, const QStringList &phrases)
{
    QString html = sentence.toHtmlEscaped();
    for (const QString &phrase : phrases) {
        const QString escaped = phrase.toHtmlEscaped();
        const qsizetype at = html.indexOf(escaped);
        if (escaped.isEmpty() || at < 0)
            continue;
        html.replace(at, escaped.size(), QStringLiteral("<b>") + escaped + QStringLiteral("</b>"));
    }
    return html;
}

void fillBackground(QWidget *widget, const QColor &color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(QWidget *parent, const QString &name, float size, qint64 trait, const QString &color)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(FontManager::fontWithSize(size, trait));
    label->setStyleSheet(QStringLiteral("color: %1").arg(color));
    return label;
}

} // namespace

DataDisplayViewController::DataDisplayViewController(QObject *parent)
    : ViewController(parent)
{
    m_leftDataViewController = new LeftDataViewController(this);
    m_rightDetailViewController = new RightDetailViewController(this);
    // Deleted later on the GUI thread, whichever holder lets it go last.
    m_progressManager = std::shared_ptr<ProgressManager>(new ProgressManager, [](ProgressManager *m) {
        m->setDelegate(nullptr);
        m->stop();
        m->deleteLater();
    });
    m_leftDataViewController->setDelegate(this);
    m_rightDetailViewController->setDelegate(this);
    m_progressManager->setDelegate(this);
    log(QStringLiteral(">>> %1 init").arg(describe(this)));
}

DataDisplayViewController::~DataDisplayViewController()
{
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
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DataDisplayView"));
    fillBackground(root, QColor(246, 247, 251));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The strip with the progress and Stop.
    m_topScaningView = new QWidget(root);
    m_topScaningView->setObjectName(QStringLiteral("topScaningView"));
    m_topScaningView->setFixedHeight(64);
    auto *top = new QHBoxLayout(m_topScaningView);
    top->setContentsMargins(20, 8, 20, 8);
    top->setSpacing(14);
    auto *progressColumn = new QVBoxLayout;
    progressColumn->setSpacing(6);
    auto *progressLine = new QHBoxLayout;
    m_scanningTipsLabel = makeLabel(m_topScaningView, QStringLiteral("scanningTipsLabel"), 13, 2, QStringLiteral("#212223"));
    m_scanningProgressLabel = makeLabel(m_topScaningView, QStringLiteral("scanningProgressLabel"), 13, 2, QStringLiteral("#212223"));
    m_scanningRemainingTimeLabel =
        makeLabel(m_topScaningView, QStringLiteral("scanningRemainingTimeLabel"), 12, 0, QStringLiteral("#909191"));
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
    layout->addWidget(m_topScaningView);

    // The list on the left, the scanning view or the right pane on the right.
    auto *middle = new QWidget(root);
    auto *middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(1);
    m_leftBox = new QWidget(middle);
    m_leftBox->setObjectName(QStringLiteral("leftBox"));
    m_leftBox->setFixedWidth(230);
    auto *leftLayout = new QVBoxLayout(m_leftBox);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_rightBox = new QStackedWidget(middle);
    m_rightBox->setObjectName(QStringLiteral("rightBox"));
    middleLayout->addWidget(m_leftBox);
    middleLayout->addWidget(m_rightBox, 1);
    layout->addWidget(middle, 1);

    m_middleScaningView = new QWidget;
    m_middleScaningView->setObjectName(QStringLiteral("middleScaningView"));
    fillBackground(m_middleScaningView, Qt::white);
    auto *scan = new QVBoxLayout(m_middleScaningView);
    scan->setContentsMargins(40, 40, 40, 40);
    scan->setSpacing(0);
    scan->addStretch(1);
    m_scaningImageView = new QLabel(m_middleScaningView);
    m_scaningImageView->setAlignment(Qt::AlignCenter);
    m_scaningTipsLabel1 = makeLabel(m_middleScaningView, QStringLiteral("scaningTipsLabel1"), 16, 2, QStringLiteral("#212223"));
    m_scaningTipsLabel1->setAlignment(Qt::AlignCenter);
    m_scaningTipsLabel2 = makeLabel(m_middleScaningView, QStringLiteral("scaningTipsLabel2"), 13, 0, QStringLiteral("#999999"));
    m_scaningTipsLabel2->setAlignment(Qt::AlignCenter);
    m_scaningTipsLabel2->setWordWrap(true);
    scan->addWidget(m_scaningImageView);
    scan->addSpacing(22);
    scan->addWidget(m_scaningTipsLabel1);
    scan->addSpacing(12);
    scan->addWidget(m_scaningTipsLabel2);
    scan->addStretch(2);
    m_rightBox->addWidget(m_middleScaningView);

    // Home, Back, the tip and the recover buttons.
    m_bottomControlView = new QWidget(root);
    m_bottomControlView->setObjectName(QStringLiteral("bottomControlView"));
    m_bottomControlView->setFixedHeight(64);
    auto *bottom = new QHBoxLayout(m_bottomControlView);
    bottom->setContentsMargins(20, 12, 20, 12);
    bottom->setSpacing(12);
    m_homeButton = new VXButton(m_bottomControlView);
    m_homeButton->setObjectName(QStringLiteral("homeButton"));
    m_homeButton->setFixedSize(32, 32);
    m_homeButton->setToolTip(loc("Home"));
    m_backButton = new QKColorButton(m_bottomControlView);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_otherTipsView = new QWidget(m_bottomControlView);
    m_otherTipsView->setObjectName(QStringLiteral("otherTipsView"));
    m_otherTipsView->setStyleSheet(QStringLiteral("#otherTipsView { background: #6c7a89; border-radius: 4px; }"));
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
    bottom->addStretch(0);
    bottom->addWidget(m_recoverToDeviceButton);
    bottom->addWidget(m_recoverToComputerButton);
    layout->addWidget(m_bottomControlView);

    connect(m_homeButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickHomeAction);
    connect(m_backButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickBackAction);
    connect(m_stopScanButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickStopScanAction);
    connect(m_closeButton, &QAbstractButton::clicked, this, &DataDisplayViewController::clickHideOtherTipsAction);
    root->installEventFilter(this);
    return root;
}

void DataDisplayViewController::viewDidLoad()
{
    const DataDisplaySource source = dataDisplaySource();
    m_scaningImageView->setPixmap(ImageStore::pixmap(QStringLiteral("scanning"), QSize(96, 96),
                                                     m_scaningImageView->devicePixelRatioF()));
    setLeftContentView();
    showMiddleScaningView();

    m_scanningTipsLabel->setText(loc("Scanning data, please wait..."));
    m_scanningProgressLabel->setStyleSheet(QStringLiteral("color: %1").arg(ColorManager::themeColor().name()));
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
            + loc("The larger the iTunes backup data, the longer it will take to analyze, please wait patiently!");
    else if (source == DataDisplaySourceSocialApp)
        tips = loc("The more data in your device, the more time it will take to analyze, please wait patiently!");
    else if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup)
        tips = loc("It will take some time to analyze and download iCloud data.") + QLatin1Char('\n')
            + loc("The larger the iCloud backup data, the longer it will take to analyze, please wait patiently!");
    else
        tips = loc("It takes some time to analyze and display the deleted data.");
    m_scaningTipsLabel2->setText(tips);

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
    m_homeButton->setButtonStateImageWithNormal(homeN, ImageStore::pixmap(QStringLiteral("home_hp"), homeSize, dpr),
                                                homeN, ImageStore::pixmap(QStringLiteral("home_d"), homeSize, dpr));
    const QPixmap stop = ImageStore::pixmap(QStringLiteral("stop"), QSize(24, 24), dpr);
    m_stopScanButton->setButtonStateImageWithNormal(stop, stop, stop, stop);
    const QPixmap close = ImageStore::pixmap(QStringLiteral("window_close_n"), QSize(16, 16), dpr);
    m_closeButton->setButtonStateImageWithNormal(close, ImageStore::pixmap(QStringLiteral("window_close_hp"), QSize(16, 16), dpr),
                                                 close, close);

    updateButtonState(false);
    m_otherTipsView->hide();
    m_otherTipsLabel->setStyleSheet(QStringLiteral("color: #ffffff"));
    updateProgress(0, false);
}

bool DataDisplayViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && isViewLoaded() && watched == view())
        viewDidAppear();
    return ViewController::eventFilter(watched, event);
}

int DataDisplayViewController::getButtonWidth(const QString &title)
{
    int width = 16;
    if (!title.isEmpty())
        width += QFontMetrics(FontManager::fontWithSize(14, 0)).horizontalAdvance(title);
    return std::max(width, 120);
}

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
    if (left->parentWidget() != m_leftBox)
        m_leftBox->layout()->addWidget(left);
}

void DataDisplayViewController::setRightContentView()
{
    QWidget *right = m_rightDetailViewController->view();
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
    auto *owner = m_delegate.get();
    return owner ? owner->dataDisplaySource() : DataDisplaySourceNone;
}

IOSDataManager *DataDisplayViewController::currentDataManager() const
{
    if (m_dataParser) {
        if (IOSDataManager *manager = m_dataParser->dataManager())
            return manager;
    }
    return m_ownDataManager.data();
}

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
    return manager && manager == currentDataManager();
}

void DataDisplayViewController::dropOwnDataManager()
{
    if (!m_ownDataManager)
        return;
    IOSDataManager *old = m_ownDataManager;
    m_ownDataManager.clear();
    old->setDelegate(nullptr, nullptr);
    if (old->isParsing())
        old->stopParse();
    old->deleteLater();
}

QString DataDisplayViewController::backupPath() const
{
    return m_dataParser ? m_dataParser->backupPath() : m_backupPath;
}

void DataDisplayViewController::setBackupPath(const QString &path)
{
    m_backupPath = path;
}

bool DataDisplayViewController::isParsing() const
{
    IOSDataManager *manager = currentDataManager();
    return (manager && manager->isParsing()) || (m_backupData && m_backupData->isWorking());
}

bool DataDisplayViewController::isLackOfSpace() const
{
    return GlobalFunction::isSpaceEnough(kLackOfSpaceBytes, QString()) > 0;
}

void DataDisplayViewController::resetBackupAndParseState()
{
    const quint64 generation = m_generation->fetch_add(1) + 1;
    m_backupErrorCode = 0;
    m_parseErrorCode = 0;
    m_hasSetupRightView = false;
    m_hasBackupFinished = false;
    m_viewDidAppeared = false;
    m_canceled = false;
    m_pendingParseFinished = false;
    m_finishHandled = false;
    m_total = 0;
    m_currentDataTypeEntity.clear();
    m_startTime = QDateTime::currentDateTime();
    m_progressManager->stop();
    // A new scan on this screen starts from an empty orchestrator, so only
    // its own items are shown.
    if (!m_dataParser)
        dropOwnDataManager();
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
            Dispatch::toMain(this, [this, generation] {
                if (m_generation->load() == generation)
                    viewDidAppear();
            });
        }
    }
}

IOSDataType DataDisplayViewController::convertBackupCategoryToIOSDataType(BackupCategory category)
{
    return ::convertBackupCategoryToIOSDataType(category, dataDisplaySource());
}

void DataDisplayViewController::initDisplayDataTypeForCategory(BackupCategory category)
{
    const IOSDataType converted = convertBackupCategoryToIOSDataType(category);
    m_selectedDataType = adjustIOSDataTypeForSource(converted, dataDisplaySource(), m_selectedDataType);
    m_leftDataViewController->setupDataTypeWithSelectedType(m_selectedDataType);
    m_leftDataViewController->reloadData();
    dataManager()->setSelectedDataType(m_selectedDataType);
    if (m_dataParser) {
        if (IOSDataManager *manager = m_dataParser->dataManager())
            manager->setSelectedDataType(m_selectedDataType);
    }
}

void DataDisplayViewController::startBackupAndParse(const IOSDevicePtr &device, const QString &backupPath,
                                                    BackupCategory category, bool isFinished)
{
    log(QStringLiteral(">>> iOS Version: %1").arg(device ? device->iOSVersion() : QString()));
    resetBackupAndParseState();
    setBackupPath(backupPath);
    initDisplayDataTypeForCategory(category);
    if (isFinished && !backupPath.isEmpty() && QDir(backupPath).exists()) {
        dataManager()->setDeviceBackup(true);
        dataManager()->startParseFullBackupWithPath(backupPath);
    } else {
        dataManager()->startBackupAndParse(device, backupPath, category);
    }
}

void DataDisplayViewController::setupDataParser(BackupCategory category)
{
    resetBackupAndParseState();
    initDisplayDataTypeForCategory(category);
}

void DataDisplayViewController::startParseWithBackupPath(const QString &path)
{
    startParseWithBackupPath(path, BackupCategoryAll);
}

void DataDisplayViewController::startParseWithBackupPath(const QString &path, BackupCategory category)
{
    if (path.isEmpty())
        return;
    resetBackupAndParseState();
    setBackupPath(path);
    initDisplayDataTypeForCategory(category);
    if (isLackOfSpace()) {
        handlePreParseLackOfSpace();
        return;
    }
    IOSDataManager *manager = dataManager();
    manager->setDeviceBackup(false);
    manager->startParseWithBackupPath(path);
    if (dataDisplaySource() != DataDisplaySourceDevice)
        startProgress();
}

void DataDisplayViewController::startParseAppWithBackupPath(const QString &path, BackupCategory category)
{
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
    m_startTime = QDateTime::currentDateTime();
    resetBackupAndParseState();
    initDisplayDataTypeForCategory(category);
    IOSDataManager *manager = dataManager();
    manager->setDeviceBackup(false);
    manager->setSelectedVBackupType(category);
    manager->startParseriCloudDataWithType(category);
    VXAsyncGALog(QStringLiteral("RecoverFromiCloud"), QStringLiteral("DownloadiCloud"));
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
    if (IOSDataManager *manager = currentDataManager())
        manager->parseDeviceFile(devicePath, localFileName);
}

void DataDisplayViewController::deviceCamerollThubExport(const QString &path)
{
    Dispatch::onMain(this, [this, path] { dataManager()->startParsePhotoWithBackupPath(path); });
}

void DataDisplayViewController::deviceVoiceMemosExport(const QString &path)
{
    Dispatch::onMain(this, [this, path] { dataManager()->startParseVoiceMemoWithBackupPath(path); });
}

void DataDisplayViewController::deviceBackupProgress(float)
{
}

void DataDisplayViewController::handleBackupFinished()
{
    m_hasBackupFinished = true;
    if (IOSDataManager *manager = currentDataManager())
        manager->parseDeviceFileFinished();
}

void DataDisplayViewController::updateAttachmentCounts()
{
    IOSDataManager *manager = currentDataManager();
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
    Dispatch::onMain(this, [this, result] {
        m_backupErrorCode = result;
        updateAttachmentCounts();
    });
}

// -------------------------------------------------------------- progress

qint64 DataDisplayViewController::deviceTypeBaseTime(IOSDataType types)
{
    qint64 base = 0;
    if (types & IOSDataTypePhoto)
        base += 180;
    if (types & IOSDataTypeVoiceMemo)
        base += 120;
    for (IOSDataType app : {IOSDataTypeAppPhoto, IOSDataTypeAppVideo, IOSDataTypeAppAudio, IOSDataTypeAppDocument}) {
        if (types & app)
            base += 60;
    }
    return base;
}

qint64 DataDisplayViewController::estimatedTimeForSize(qint64 base, qint64 bytes)
{
    const double gib = double(bytes) / double(kGiB);
    double estimate;
    if (bytes > 60 * kGiB)
        estimate = base + 60.0 * gib / 3;
    else if (bytes > 30 * kGiB)
        estimate = base + 60.0 * gib / 4;
    else if (bytes > 20 * kGiB)
        estimate = base + 60.0 * gib / 5;
    else if (bytes > 10 * kGiB)
        estimate = base + 300;
    else if (bytes > 5 * kGiB)
        estimate = base + 240;
    else if (bytes > 3 * kGiB)
        estimate = base + 180;
    else if (bytes > 2 * kGiB)
        estimate = base + 120;
    else
        estimate = base + 60;
    return qint64(estimate);
}

void DataDisplayViewController::startProgress()
{
    const DataDisplaySource source = dataDisplaySource();
    const IOSDataType types = m_selectedDataType;
    m_progressManager->setEstimatedTime(source == DataDisplaySourceDevice ? 1200 + deviceTypeBaseTime(types) : 600);

    // The refinement reads only copies taken here; the manager's setters are
    // safe from any thread and it stays alive while this work holds it.
    const QString path = backupPath();
    const qint32 vBackupType = currentDataManager() ? currentDataManager()->selectedVBackupType() : 0;
    std::shared_ptr<ProgressManager> manager = m_progressManager;
    std::shared_ptr<std::atomic<quint64>> generation = m_generation;
    const quint64 started = generation->load();
    Dispatch::async([manager, generation, started, source, types, path, vBackupType] {
        qint64 estimate = -1;
        if (source == DataDisplaySourceDevice) {
            const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
            IOSDevicePtr device = devices.isEmpty() ? nullptr : devices.first();
            if (device)
                device->refreshInfo();
            qint64 used = device ? device->usedCapacity() : 0;
            for (int tries = 0; used <= 0 && tries < 3; ++tries) {
                QThread::sleep(1);
                used = device ? device->usedCapacity() : 0;
            }
            estimate = estimatedTimeForSize(deviceTypeBaseTime(types), std::max<qint64>(used, 0));
        } else if (source == DataDisplaySourceICloud) {
            const QVariantMap info = iCloudLoginManager::shared()->storageInfoDict();
            if (info.isEmpty())
                return;
            const qint64 total = info.value(QStringLiteral("totalStorageInBytes")).toLongLong();
            const qint64 backups = info.value(QStringLiteral("backups")).toLongLong();
            const qint64 photos = info.value(QStringLiteral("photos")).toLongLong();
            const qint64 m = (vBackupType & 0x708) ? total - (backups + photos) : 0;
            const qint64 p = (vBackupType & 6) ? photos : 0;
            if (m + p <= 0 || generation->load() != started)
                return;
            manager->setLevel(-2);
            manager->setEstimatedTime((m + p) / 512000);
            return;
        } else {
            estimate = estimatedTimeForSize(0, GlobalFunction::fileSizeAtPath(path));
        }
        if (generation->load() == started)
            manager->setEstimatedTime(estimate);
    });
    m_progressManager->start();
    m_progressBar->startAnimation();
}

void DataDisplayViewController::updateProgress(double progress, bool isFinished)
{
    if (isFinished) {
        m_progressBar->setProgressValue(1.0);
        m_scanningProgressLabel->setText(QStringLiteral("100%"));
        m_progressBar->stopAnimation();
        return;
    }
    progress = std::clamp(progress, 0.0, kHeldProgress);
    m_progressBar->setProgressValue(progress);
    m_scanningProgressLabel->setText(QString::asprintf("%.1f%%", progress * 100));
}

void DataDisplayViewController::progressManagerProgressDidChanged(ProgressManager *, double progress)
{
    if (m_finishHandled)
        return;
    updateProgress(progress, false);
}

void DataDisplayViewController::progressManagerRemainingTimeDidChanged(ProgressManager *, double seconds)
{
    if (m_finishHandled)
        return;
    m_scanningRemainingTimeLabel->setText(QStringLiteral("%1 %2").arg(
        loc("Remaining time:"), GlobalFunction::formattedDurationTime(qint64(seconds))));
}

void DataDisplayViewController::dataManagerProgressDidChanged(IOSDataManager *manager, float progress)
{
    if (!isCurrent(manager) || !m_viewDidAppeared)
        return;
    double fraction = progress;
    if (fraction > 0.9)
        fraction -= 0.1;
    if (dataDisplaySource() == DataDisplaySourceDevice && m_backupData)
        fraction /= 2;
    m_progressManager->update(fraction);
}

void DataDisplayViewController::dataManagerQueryStorageInfoEnd(IOSDataManager *manager)
{
    if (isCurrent(manager))
        startProgress();
}

// --------------------------------------------------------------- reports

void DataDisplayViewController::dataManagerDidFetchedData(IOSDataManager *manager, const IOSItemList &items,
                                                          IOSDataType type)
{
    if (!isCurrent(manager))
        return;
    IOSBaseModel *model = manager->modelForType(type);
    if (!model)
        return;
    const qint64 count = model->isAttachmentType() ? qint64(items.size()) : model->count();
    m_leftDataViewController->updateDataCount(count, type);
    m_total = m_leftDataViewController->total();
    if (!m_viewDidAppeared || !m_currentDataTypeEntity || m_currentDataTypeEntity->type() != type)
        return;
    if (model->isAppType() || model->isAttachmentType() || model->isOneByOneParseDataType())
        m_rightDetailViewController->reloadData();
}

void DataDisplayViewController::dataManagerDidParseFinished(IOSDataManager *manager, quint64 code)
{
    if (!isCurrent(manager))
        return;
    // A scan that could read nothing ends with the parse-error message.
    if (code == IOSDataParserResultFailed)
        m_parseErrorCode = qint32(code);
    if (!m_viewDidAppeared) {
        m_pendingParseFinished = true;
        return;
    }
    handleScanEnded(manager);
}

void DataDisplayViewController::handleScanEnded(IOSDataManager *manager)
{
    const DataDisplaySource source = dataDisplaySource();
    if (manager) {
        for (IOSBaseModel *model : manager->dataModels()) {
            if (model->isOneByOneParseDataType() || model->isSocialMessage())
                m_leftDataViewController->updateDataCount(model->count(), model->type());
        }
    }
    log(QStringLiteral(">>> LINE:%1, %2").arg(__LINE__).arg(QLatin1String(Q_FUNC_INFO)));
    if (!m_canceled)
        handleParseFinished();
    if (source == DataDisplaySourceICloud)
        VXAsyncGALog(QStringLiteral("RecoverFromiCloud"), QStringLiteral("DownloadiCloudFinsh"), QStringLiteral("Finsh"));
    else if (source == DataDisplaySourceICloudBackup)
        AsyncCoreFuncReport(QString(), QStringLiteral("iCloud"), 0, QStringLiteral("ScanRecord"),
                            QStringLiteral("ResultLoad"), {QStringLiteral("Success"), QStringLiteral("null")});
    if ((source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup) && !m_canceled) {
        const QString folder =
            source == DataDisplaySourceICloud ? iCloudLoginManager::shared()->tempBackupPath() : backupPath();
        Dispatch::async([folder] {
            const QString size = QLocale::system().formattedDataSize(GlobalFunction::fileSizeAtPath(folder));
            VXAsyncGALog(QStringLiteral("RecoverFromiCloud"), QStringLiteral("iCloudDataSize"), size);
        });
    }
}

void DataDisplayViewController::viewDidAppear()
{
    if (m_viewDidAppeared)
        return;
    m_viewDidAppeared = true;
    m_leftDataViewController->viewDidAppear();
    if (dataDisplaySource() == DataDisplaySourceDevice) {
        if (isParsing())
            startProgress();
        else
            handleParseFinished();
    }
    // An end that came before the view appeared is handled now, on every
    // source; otherwise the screen would stay in its scanning state.
    if (m_pendingParseFinished) {
        m_pendingParseFinished = false;
        handleScanEnded(currentDataManager());
    }
}

void DataDisplayViewController::handleParseFinished()
{
    if (m_finishHandled)
        return;
    m_finishHandled = true;
    view();
    m_progressManager->stop();
    updateProgress(1.0, true);
    showTopScaningView(false);
    setRightContentView();
    m_leftDataViewController->parseDataDidFinished();
    m_rightDetailViewController->parseDataDidFinished();
    handleShowOtherRecoverMethod();
    m_total = m_leftDataViewController->total();
    updateButtonState(true);
    const quint64 generation = m_generation->load();
    Dispatch::after(500, this, [this, generation] {
        if (m_generation->load() == generation)
            handleBackupAndParseError();
    });
    sendFinishReport();
    if (IOSDataManager *manager = currentDataManager(); manager && manager->dataSource() == DataDisplaySourceICloud) {
        QPointer<IOSDataManager> target = manager;
        Dispatch::async([target] {
            const QString path = iCloudLoginManager::shared()->saveBackup();
            // The copy of the cloud-drive files goes through the orchestrator
            // on its own thread, while it still exists.
            Dispatch::toMain(nullptr, [target, path] {
                if (target && !path.isEmpty())
                    target->backupiCloudDataToPath(path);
                VXLog::shared()->writeData(QStringLiteral("[info] 备份结束: path:%1").arg(path));
            });
        });
    }
    if (auto *owner = m_delegate.get())
        owner->parsingEnd();
}

void DataDisplayViewController::sendFinishReport()
{
    m_endTime = QDateTime::currentDateTime();
    const DataDisplaySource source = dataDisplaySource();
    const QString duration = QString::number(m_startTime.isValid() ? m_startTime.secsTo(m_endTime) : 0);
    const QString state = m_canceled ? QStringLiteral("Stopped") : QStringLiteral("Finish");
    QString module;
    if (source == DataDisplaySourceDevice) {
        VXAsyncGALog(QStringLiteral("RecoverFormDevice"), QStringLiteral("ScanDeviceComplete"));
        module = QStringLiteral("Device");
    } else if (source == DataDisplaySourceITunes) {
        VXAsyncGALog(QStringLiteral("RecoverFromiTunes"), QStringLiteral("iTunesBackupScanComplete"));
        module = QStringLiteral("iTunes");
    } else if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup) {
        module = QStringLiteral("iCloud");
    }
    if (!module.isEmpty())
        AsyncCoreFuncReport(QStringLiteral("null"), module, 0, QStringLiteral("iCloud"), QStringLiteral("TriggerScanEnd"),
                            {duration, state, QString::number(m_total), QStringLiteral("Success"), QStringLiteral("null")});
}

void DataDisplayViewController::showMessage(const QString &message)
{
    MessageWindowController::showMessage(message, QString(), 1, loc("OK"));
}

void DataDisplayViewController::handleBackupAndParseError()
{
    if (dataDisplaySource() == DataDisplaySourceDevice && m_backupErrorCode == 33) {
        VXAsyncGALog(QStringLiteral("RecoverFormDevice"), QStringLiteral("ScanDeviceProgress"),
                     QStringLiteral("NoEnoughPCSpace"));
        showMessage(loc("Insufficient disk space! No more data can be scanned."));
        return;
    }
    if (dataDisplaySource() == DataDisplaySourceDevice && m_backupErrorCode == 23) {
        showMessage(loc("There is not enough space in the device to scan more data!"));
        return;
    }
    if (m_parseErrorCode != 0)
        showMessage(loc("There was an error during scanning and it was unable to scan more data."));
}

void DataDisplayViewController::handlePreParseLackOfSpace()
{
    m_finishHandled = true;
    showTopScaningView(false);
    handleShowOtherRecoverMethod();
    updateButtonState(true);
    setRightContentView();
    m_leftDataViewController->parseDataDidFinished();
    m_rightDetailViewController->parseDataDidFinished();
    showMessage(loc("Insufficient disk space! No more data can be scanned."));
}

void DataDisplayViewController::handleShowOtherRecoverMethod()
{
    const DataDisplaySource source = dataDisplaySource();
    if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup
        || source == DataDisplaySourceSocialApp) {
        m_otherTipsView->hide();
        return;
    }
    QString sentence;
    QStringList bold;
    if (source == DataDisplaySourceDevice) {
        sentence = loc("If you don't find the data you want, please use \"Recover Data from iTunes Backup\" or "
                      "\"Recover Data from iCloud Backup\".");
        bold = {loc("Recover Data from Backup"), loc("Recover Data from iCloud")};
    } else {
        sentence = loc("If you don't find the data you want, please use \"Recover Data from iOS Devices\" or "
                      "\"Recover Data from iCloud Backup\".");
        bold = {loc("Recover Data from iOS Devices"), loc("Recover Data from iCloud")};
    }
    m_otherTipsLabel->setTextFormat(Qt::RichText);
    m_otherTipsLabel->setText(boldPhrases(sentence, bold));
    m_otherTipsView->show();
}

// -------------------------------------------------------- stop and buttons

void DataDisplayViewController::clickStopScanAction()
{
    const qint64 answer = AlertManager::runAlert(nullptr, AlertTypeCancelRunning);
    if (answer != 0) {
        if (!isParsing())
            handleParseFinished();
        return;
    }
    m_canceled = true;
    log(QStringLiteral("手动停止"));
    stopParse();
    showTopScaningView(false);
    switch (dataDisplaySource()) {
    case DataDisplaySourceDevice:
        VXAsyncGALog(QStringLiteral("RecoverFormDevice"), QStringLiteral("ScanDeviceProgress"), QStringLiteral("ScanClickStop"));
        break;
    case DataDisplaySourceITunes:
        VXAsyncGALog(QStringLiteral("RecoverFromiTunes"), QStringLiteral("ScaniTunesProgress"),
                     QStringLiteral("ScanClickStop001"));
        break;
    case DataDisplaySourceICloud:
        VXAsyncGALog(QStringLiteral("RecoverFromiCloud"), QStringLiteral("DownloadiCloudFinsh"), QStringLiteral("Stop"));
        break;
    default:
        break;
    }
}

void DataDisplayViewController::stopParse()
{
    // Each stop only raises a flag, so they run here: the orchestrator's
    // later reports are then dropped for certain, and nothing reaches an
    // object the screen may have let go meanwhile.
    if (!m_hasBackupFinished)
        IOSBackupManager::shareManager()->stopBackUp();
    if (m_backupData && m_backupData->isBackuping())
        m_backupData->stopBackup();
    if (IOSDataManager *manager = currentDataManager())
        manager->stopParse();
    iCloudLoginManager::shared()->stop();
    handleParseFinished();
}

void DataDisplayViewController::clickHomeAction()
{
    const DataDisplaySource source = dataDisplaySource();
    if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup) {
        if (m_jumpVcBlock)
            m_jumpVcBlock(1);
    } else if (MessageWindowController::showMessage(loc("Are you sure you want to return?"), QString(), 1, loc("No"),
                                                    loc("Yes"))
               != 0) {
        return;
    }
    if (auto *owner = m_delegate.get()) {
        owner->backToHomePage();
        dropOwnDataManager();
    }
}

void DataDisplayViewController::clickBackAction()
{
    const DataDisplaySource source = dataDisplaySource();
    if (source != DataDisplaySourceICloud && source != DataDisplaySourceICloudBackup
        && MessageWindowController::showMessage(loc("Are you sure you want to return?"), QString(), 1, loc("No"), loc("Yes"))
            != 0)
        return;
    if (auto *owner = m_delegate.get()) {
        owner->backToPreviousPage();
        dropOwnDataManager();
    }
}

void DataDisplayViewController::retryParseriCloudData()
{
    if (m_jumpVcBlock)
        m_jumpVcBlock(2);
}

// ----------------------------------------------------------- iCloud boxes

void DataDisplayViewController::dataManagerAndNotEnoughSpaceDownload(IOSDataManager *manager, qint64 bytes)
{
    if (!isCurrent(manager))
        return;
    showMessage(loc("Insufficient disk space! iCloud backup downloading needs about %@, please release the disk space "
                   "and try again.")
                    .replace(QStringLiteral("%@"), QLocale::system().formattedDataSize(bytes)));
}

void DataDisplayViewController::dataManagerDealQueryInfoFaild(IOSDataManager *manager)
{
    if (!isCurrent(manager))
        return;
    const qint64 answer = MessageWindowController::showMessage(
        loc("Data download failed!\nPlease try again or log in to your Apple ID again."), QString(), 1, loc("Retry"),
        loc("Re-login"));
    if (answer == 1)
        retryParseriCloudData();
    else if (answer == 0 && m_jumpVcBlock)
        m_jumpVcBlock(0);
}

void DataDisplayViewController::dataManagerTipNoNetwork(IOSDataManager *manager)
{
    if (isCurrent(manager))
        showMessage(loc("iCloud data download failed! Please check your network connection and try again."));
}

// ------------------------------------------------------- parser object

void DataDisplayViewController::dataParserProgressDidChanged(DataParser *parser, float progress)
{
    if (parser && parser == m_dataParser)
        dataManagerProgressDidChanged(parser->dataManager(), progress);
}

void DataDisplayViewController::dataParserDidFetchedData(DataParser *parser, const IOSItemList &items, IOSDataType type)
{
    if (parser && parser == m_dataParser)
        dataManagerDidFetchedData(parser->dataManager(), items, type);
}

void DataDisplayViewController::dataParserDidParseFinished(DataParser *parser, quint64 code)
{
    log(QStringLiteral(">>> 解析完成 %1, %2").arg(QLatin1String(Q_FUNC_INFO)).arg(code));
    if (parser && parser == m_dataParser)
        dataManagerDidParseFinished(parser->dataManager(), code);
}

// ------------------------------------------------- list and right pane

void DataDisplayViewController::selectAllCheckBoxDidChanged(qint64)
{
    m_rightDetailViewController->updateSelectionState(m_currentDataTypeEntity.data());
}

void DataDisplayViewController::tableViewSelectionDidChanged(AppDataTypeEntity *entity)
{
    m_currentDataTypeEntity = entity;
    IOSDataManager *manager = currentDataManager();
    IOSBaseModel *model = manager && entity ? manager->modelForType(entity->type()) : nullptr;
    m_rightDetailViewController->showDataWithModel(model, entity);
    if (!m_hasSetupRightView)
        setRightContentView();
}

void DataDisplayViewController::tableViewCheckBoxDidChanged(qint64, AppDataTypeEntity *entity)
{
    if (entity == m_currentDataTypeEntity)
        m_rightDetailViewController->updateSelectionState(entity);
}

void DataDisplayViewController::rightDetailViewSelectionDidChanged(qint64 state)
{
    if (!m_currentDataTypeEntity || m_currentDataTypeEntity->checkState == state)
        return;
    m_currentDataTypeEntity->checkState = state;
    m_leftDataViewController->updateSelectionState(0);
}
