/*
 * Finds the firmware for the connected device and shows it with a save path, using four stacked
 * pages for firmware, download, failure and success. viewDidLoad() starts the first look-up
 * through updateConnectedDeviceInfo(), which resets texts and buttons and asks the catalogue on a
 * pool thread. The answer returns to the main thread in lookupFinished(), which either unlocks
 * downloading or shows the reason for the failure. The address in m_firmwareURL is shared state:
 * the save path takes its file name from it and the copy link hands it out.
 */
#include "FMDownloadViewController.h"

#include "RSDeviceArray.h"
#include "RepairLinkField.h"
#include "RepairSystemBaseView.h"
#include "RepairSystemViewController.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include "QKRestoreKit/QKDownloadObj.h"
#include "QKRestoreKit/QKRestoreManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Returns a reference to one static function object, so the setter assigns through it and
// selectSavePathAction() reads it. While it is empty the real folder dialog is used.
std::function<QString()> &saveFolderChooser()
{
    static std::function<QString()> chooser;
    return chooser;
}

// The text is escaped, so a device named "A&B" shows as typed and cannot break the rich text
// around it. Callers must therefore pass plain text. Both values go into one arg() call, so a "%2"
// inside a text is not replaced again.
QString coloured(const QString &text, const QColor &colour)
{
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), text.toHtmlEscaped());
}

// A picture on the left of a page and its texts on the right.
QVBoxLayout *pageLayout(RepairSystemBaseView *view, const QString &image)
{
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(60, 36, 60, 10);
    row->setSpacing(40);
    auto *picture = new QLabel(view);
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // The pixmap is made for the label's pixel ratio, which keeps it sharp on high-density
    // screens.
    picture->setPixmap(ImageStore::pixmap(image, QSize(120, 120), picture->devicePixelRatioF()));
    row->addWidget(picture);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    row->addLayout(texts, 1);
    return texts;
}

// Why no firmware could be offered: no catalogue set up, one that cannot be
// read, or one that does not list the device.
QString lookupFailureText(int answer)
{
    // The first two answers point the user to a local package, because trying again would not help
    // there. Everything else is treated as a connection problem.
    switch (answer) {
    case QKRestoreManager::CatalogNotConfigured:
        return loc("No firmware catalogue is set up, so no firmware can be downloaded here. Click \"Select\" "
                   "below to use a firmware package you already have.");
    case QKRestoreManager::CatalogNotListed:
        return loc("The firmware catalogue lists no firmware for this device. Click \"Select\" below to use "
                   "a firmware package you already have.");
    default:
        return loc("Failed to obtain the firmware download address. Please check your Internet connection "
                   "and try again.");
    }
}

} // namespace

FMDownloadViewController::FMDownloadViewController(QObject *parent)
    : RepairSystemBaseController(parent)
{ }

FMDownloadViewController::~FMDownloadViewController()
{
    // The delegate is detached before the cancel, so the download cannot call back into a
    // controller that is already being destroyed.
    if (m_downloadObj) {
        m_downloadObj->setDelegate(static_cast<QObject *>(nullptr), nullptr);
        m_downloadObj->cancelDownload();
    }
    VXLog::shared()->writeData(
        QStringLiteral("%1").arg(QLatin1String("-[FMDownloadViewController dealloc]")));
}

// The chooser applies to all instances and stays until it is replaced; setting an empty function
// brings the folder dialog back.
void FMDownloadViewController::setSaveFolderChooserForTesting(std::function<QString()> chooser)
{
    saveFolderChooser() = std::move(chooser);
}

// Ends with a slash, like the folder selectSavePathAction() stores.
QString FMDownloadViewController::defaultSaveFolder()
{
    return StandardPaths::documents() + QStringLiteral("/Brennavost/Kovamir/");
}

void FMDownloadViewController::sendEvent(const QString &action, const QString &label)
{
    UsageEvent::send(UsageCategory::SystemRepair, action, label);
}

// ---------------------------------------------------------------------------
// Views

QWidget *FMDownloadViewController::loadView()
{
    auto *root = new RepairSystemBaseView;
    root->setObjectName(QStringLiteral("FMDownloadView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    contentBox = new QStackedWidget(root);
    contentBox->setObjectName(QStringLiteral("contentBox"));
    layout->addWidget(contentBox);
    firmwareView = makeFirmwareView();
    downloadView = makeDownloadView();
    downloadFailView = makeFailView();
    downloadSucceedView = makeSucceedView();
    // The pages are made without a parent and pass to the stacked widget as they are added. The
    // casts give the list a single element type, which the loop needs in order to compile. The
    // first page added is the one shown at first.
    for (QWidget *page : {static_cast<QWidget *>(firmwareView), static_cast<QWidget *>(downloadView),
             static_cast<QWidget *>(downloadFailView), static_cast<QWidget *>(downloadSucceedView)})
        contentBox->addWidget(page);
    return root;
}

RepairSystemBaseView *FMDownloadViewController::makeFirmwareView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("firmwareView"));
    QVBoxLayout *texts = pageLayout(view, QStringLiteral("iOS system_n"));
    // Rich text, because the device's name is coloured inside the sentence; whatever is set here
    // must be escaped.
    FVConnectText
        = LabelFactory::make(view, "FVConnectText", LabelStyle().format(Qt::RichText).wordWrap(true));
    FVTitle = LabelFactory::make(view, "FVTitle", LabelStyle().wordWrap(true));
    FVFirmwareInfo = LabelFactory::make(view, "FVFirmwareInfo", LabelStyle().wordWrap(true));
    FVFirmwareModel = LabelFactory::make(view, "FVFirmwareModel", LabelStyle().wordWrap(true));
    FVFirmwareVersion
        = LabelFactory::make(view, "FVFirmwareVersion", LabelStyle().format(Qt::RichText).wordWrap(true));
    actionImage = new QToolButton(view);
    actionImage->setObjectName(QStringLiteral("actionImage"));
    actionImage->setAutoRaise(true);
    actionImage->setIconSize(QSize(18, 18));
    actionImage->setIcon(QIcon(ImageStore::pixmap(QStringLiteral("refresh_n"), QSize(18, 18), 2)));
    actionImage->setToolTip(loc("Try Again"));
    auto *versionRow = new QHBoxLayout;
    versionRow->addWidget(FVFirmwareVersion, 1);
    versionRow->addWidget(actionImage, 0, Qt::AlignTop);
    FVSavePaht = LabelFactory::make(view, "FVSavePaht", LabelStyle().wordWrap(true));
    // Turns off the wrapping set just above, so the caption stays on one line and the path entry
    // takes the remaining width.
    FVSavePaht->setWordWrap(false);
    FVPathInfo = new QLineEdit(view);
    FVPathInfo->setObjectName(QStringLiteral("FVPathInfo"));
    // The path can only be changed through the folder choice, which keeps the file name tied to
    // the firmware address.
    FVPathInfo->setReadOnly(true);
    FVPathInfo->setMinimumHeight(30);
    selectPathBtn = new QKColorButton(view);
    selectPathBtn->setObjectName(QStringLiteral("selectPathBtn"));
    GlobalFunction::setBorderColorBtn(selectPathBtn);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(10);
    pathRow->addWidget(FVSavePaht);
    pathRow->addWidget(FVPathInfo, 1);
    pathRow->addWidget(selectPathBtn);
    downloadBtn = new QKColorButton(view);
    downloadBtn->setObjectName(QStringLiteral("downloadBtn"));
    downloadBtn->setMinimumSize(140, 36);
    // Both link fields stay empty here; updateConnectedDeviceInfo() draws their texts and sets
    // what a click does.
    FVSelected = new RepairLinkField(view);
    FVSelected->setObjectName(QStringLiteral("FVSelected"));
    FVCopy = new RepairLinkField(view);
    FVCopy->setObjectName(QStringLiteral("FVCopy"));
    texts->addWidget(FVConnectText);
    texts->addWidget(FVTitle);
    texts->addSpacing(6);
    texts->addWidget(FVFirmwareInfo);
    texts->addWidget(FVFirmwareModel);
    texts->addLayout(versionRow);
    texts->addLayout(pathRow);
    texts->addWidget(downloadBtn, 0, Qt::AlignLeft);
    texts->addSpacing(6);
    texts->addWidget(FVSelected);
    texts->addWidget(FVCopy);
    texts->addStretch(1);
    connect(downloadBtn, &QAbstractButton::clicked, this, &FMDownloadViewController::downloadAction);
    connect(selectPathBtn, &QAbstractButton::clicked, this, &FMDownloadViewController::selectSavePathAction);
    return view;
}

RepairSystemBaseView *FMDownloadViewController::makeDownloadView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("downloadView"));
    QVBoxLayout *texts = pageLayout(view, QStringLiteral("iOS system_n"));
    downloadingTitle = LabelFactory::make(view, "downloadingTitle", LabelStyle().wordWrap(true));
    downingText = LabelFactory::make(view, "downingText", LabelStyle().wordWrap(true));
    progress = new VXProgress(view);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setFixedHeight(8);
    percent = LabelFactory::make(view, "percent", LabelStyle().wordWrap(true));
    percent->setWordWrap(false);
    // A fixed least width keeps the bar from changing its length as the number gains digits.
    percent->setMinimumWidth(64);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(12);
    barRow->addWidget(progress, 1, Qt::AlignVCenter);
    barRow->addWidget(percent);
    sizeText = LabelFactory::make(view, "sizeText", LabelStyle().wordWrap(true));
    sizeText->setWordWrap(false);
    speedText = LabelFactory::make(view, "speedText", LabelStyle().wordWrap(true));
    speedText->setWordWrap(false);
    speedText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *infoRow = new QHBoxLayout;
    infoRow->addWidget(sizeText);
    infoRow->addStretch(1);
    infoRow->addWidget(speedText);
    // 76 is the percent label's 64 plus the bar row's spacing of 12, so the speed text ends flush
    // with the right end of the bar above it.
    infoRow->addSpacing(76);
    stopBtn = new QKColorButton(view);
    stopBtn->setObjectName(QStringLiteral("stopBtn"));
    stopBtn->setMinimumSize(120, 36);
    GlobalFunction::setBorderColorBtn(stopBtn);
    texts->addWidget(downloadingTitle);
    texts->addWidget(downingText);
    texts->addSpacing(16);
    texts->addLayout(barRow);
    texts->addLayout(infoRow);
    texts->addSpacing(16);
    texts->addWidget(stopBtn, 0, Qt::AlignLeft);
    texts->addStretch(1);
    connect(stopBtn, &QAbstractButton::clicked, this, &FMDownloadViewController::stopDownload);
    return view;
}

RepairSystemBaseView *FMDownloadViewController::makeFailView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("downloadFailView"));
    QVBoxLayout *texts = pageLayout(view, QStringLiteral("icon_error"));
    downFailTitle = LabelFactory::make(view, "downFailTitle", LabelStyle().wordWrap(true));
    downFailed = LabelFactory::make(view, "downFailed", LabelStyle().wordWrap(true));
    downloadTitle = LabelFactory::make(view, "downloadTitle", LabelStyle().wordWrap(true));
    downloadTitle->hide(); // the shorter advice; the failure text says it already
    tryBtn = new QKColorButton(view);
    tryBtn->setObjectName(QStringLiteral("tryBtn"));
    tryBtn->setMinimumSize(140, 36);
    texts->addWidget(downFailTitle);
    texts->addWidget(downFailed);
    texts->addWidget(downloadTitle);
    texts->addSpacing(16);
    texts->addWidget(tryBtn, 0, Qt::AlignLeft);
    texts->addStretch(1);
    // A retry starts from ReDownloadAction(), not from the look-up, since the address is already
    // known on this page.
    connect(tryBtn, &QAbstractButton::clicked, this, &FMDownloadViewController::ReDownloadAction);
    return view;
}

RepairSystemBaseView *FMDownloadViewController::makeSucceedView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("downloadSucceedView"));
    QVBoxLayout *texts = pageLayout(view, QStringLiteral("ok"));
    downSuccTitle = LabelFactory::make(view, "downSuccTitle", LabelStyle().wordWrap(true));
    firmwareInfo = LabelFactory::make(view, "firmwareInfo", LabelStyle().wordWrap(true));
    firmwareModel = LabelFactory::make(view, "firmwareModel", LabelStyle().wordWrap(true));
    firmwareVersion = LabelFactory::make(view, "firmwareVersion", LabelStyle().wordWrap(true));
    texts->addWidget(downSuccTitle);
    texts->addSpacing(8);
    texts->addWidget(firmwareInfo);
    texts->addWidget(firmwareModel);
    texts->addWidget(firmwareVersion);
    texts->addStretch(1);
    return view;
}

void FMDownloadViewController::viewDidLoad()
{
    GlobalFunction::setDefaultColorBtn(downloadBtn);
    GlobalFunction::setDefaultColorBtn(tryBtn);
    // The firmware page is chosen before the look-up starts, so its waiting text is what the user
    // sees first.
    setDisplayView(firmwareView);
    updateConnectedDeviceInfo();
    // The network signal comes from a shared object that outlives this controller; passing this as
    // the receiver lets Qt drop the connection when the controller is deleted.
    connect(Helper::shared(), &Helper::networkChanged, this, &FMDownloadViewController::reachabilityChanged);
    connect(actionImage, &QAbstractButton::clicked, this, &FMDownloadViewController::refreshBtnClicked);
    progress->setCornerRadius(4);
    // The bar works in percent, from 0 to 100.
    progress->setMinValue(0);
    progress->setMaxValue(100);
    progress->setProgressColor(ColorManager::themeColor());
    progress->setBackgroundColor(ColorManager::progressBackgroundColor());
    tryBtn->setText(loc("Try Again"));
    stopBtn->setText(loc("Stop"));
    selectPathBtn->setText(loc("Change"));
}

// Switches the page and remembers it in m_currentView. Use this where later code asks for the
// current page; showViewWithViewType() changes only what is displayed.
void FMDownloadViewController::setDisplayView(QWidget *view)
{
    contentBox->setCurrentWidget(view);
    m_currentView = view;
}

void FMDownloadViewController::showViewWithViewType(qint64 type)
{
    // Called for its effect: it makes sure the view is loaded, as contentBox and the pages are
    // null before loadView() has run.
    view();
    // Type 1 is the download page and 2 the success page; any other value falls back to the
    // firmware page.
    contentBox->setCurrentWidget(type == 1 ? static_cast<QWidget *>(downloadView)
            : type == 2                    ? static_cast<QWidget *>(downloadSucceedView)
                                           : static_cast<QWidget *>(firmwareView));
}

void FMDownloadViewController::setModuleButtonsEnabled(bool enabled)
{
    // Without a module controller there are no buttons to switch, and the call does nothing.
    if (RepairSystemViewController *module = mainController()) {
        module->homeBtn()->setEnabled(enabled);
        module->backBtn()->setEnabled(enabled);
    }
}

// ---------------------------------------------------------------------------
// Look-up

void FMDownloadViewController::buttonRefreshNeedAnination(bool on)
{
    // The button is disabled together with the change of icon, so it cannot start a second look-up
    // while one runs. Each call with true needs a later one with false, which lookupFinished()
    // makes.
    if (on) {
        actionImage->setIcon(QIcon(ImageStore::pixmap(QStringLiteral("loading52"), QSize(18, 18), 2)));
        actionImage->setEnabled(false);
    } else {
        actionImage->setIcon(QIcon(ImageStore::pixmap(QStringLiteral("refresh_n"), QSize(18, 18), 2)));
        actionImage->setEnabled(true);
    }
}

void FMDownloadViewController::refreshBtnClicked()
{
    // Checked before the cache is cleared, so a running look-up is left undisturbed.
    if (isLookingUp())
        return;
    // A refresh asks the catalogue again, also right after a failed read.
    QKRestoreManager::clearCatalogCache();
    updateConnectedDeviceInfo();
}

// Resets the firmware page for the current device and starts a look-up. It returns at once: the
// version, the save path and the enabled buttons follow in lookupFinished(). It may be called
// again while a look-up is running; the newer one then wins.
void FMDownloadViewController::updateConnectedDeviceInfo()
{
    const QFont medium = GlobalFunction::getFontWithSize(16, 2);
    for (QLabel *label : {FVConnectText, FVTitle, FVFirmwareInfo, downloadTitle, downSuccTitle,
             downloadingTitle, downFailTitle})
        label->setFont(medium);
    RepairSystemViewController *module = mainController();
    // Module and device may both be missing. The names then read "Unknown", the UDID stays empty
    // and the state counts as 0, which selects the plain wording below.
    const IOSDevicePtr device = module ? module->device() : IOSDevicePtr();
    const QString unknown = loc("Unknown");
    auto orUnknown = [&unknown](const QString &value) { return value.isEmpty() ? unknown : value; };
    const QString model = orUnknown(device ? device->deviceModel() : QString());
    const QString productType = orUnknown(device ? device->deviceType() : QString());
    const QString name = orUnknown(device ? device->deviceName() : QString());
    const QString udid = device ? device->UDID() : QString();
    const qint64 state = device ? device->deviceState() : 0;
    const QColor theme = ColorManager::themeColor();
    QString connected;
    // The translated sentence is escaped before the placeholder is replaced, because the coloured
    // part is markup that escaping would turn into visible text. In the last case "%@ (%@)" is
    // replaced as one piece, so a translation has to keep these characters together for the name
    // to appear.
    if (state == 2)
        connected = loc("%@ is Connected Now (DFU Mode)")
                        .toHtmlEscaped()
                        .replace(QLatin1String("%@"), coloured(model, theme));
    else if (state == 3)
        connected = loc("%@ is Connected Now (Recovery Mode)")
                        .toHtmlEscaped()
                        .replace(QLatin1String("%@"), coloured(model, theme));
    else
        connected = loc("%@ (%@) is Connected Now")
                        .toHtmlEscaped()
                        .replace(QLatin1String("%@ (%@)"),
                            coloured(QStringLiteral("%1 (%2)").arg(name, model), theme));
    FVConnectText->setText(connected);
    FVTitle->setText(
        loc("Before repair, please confirm the model info and download the matching firmware package."));
    FVFirmwareInfo->setText(loc("The firmware information"));
    FVFirmwareModel->setText(loc("Model: %@").replace(QLatin1String("%@"), model));
    FVFirmwareVersion->setText(
        loc("Version:").toHtmlEscaped() + coloured(loc("Getting firmware version, please wait…"), theme));
    FVSavePaht->setText(loc("Save path:"));
    downloadBtn->setText(loc("Download"));
    downloadingTitle->setText(loc("Downloading the firmware package"));
    downingText->setText(loc("It'll take some time, please wait patiently."));
    downloadTitle->setText(loc("Please check your Internet connection and try again."));
    downFailed->setText(
        loc("Failed to download firmware package! Please check your Internet connection and try again."));
    downFailTitle->setText(loc("Failed to Download Firmware Package!"));
    downSuccTitle->setText(loc("Firmware Package has been Downloaded Successfully."));
    firmwareModel->setText(loc("Model: %@").replace(QLatin1String("%@"), model));
    // Download and path choice stay locked until a usable address arrives; lookupFinished()
    // unlocks them only then, so a failed look-up leaves them off.
    downloadBtn->setEnabled(false);
    selectPathBtn->setEnabled(false);
    buttonRefreshNeedAnination(true);

    const QString selectText = loc("If you have already downloaded the firmware on your computer, then click "
                                   "\"Select\" to add the firmware package to repair the device.");
    // Sentence and phrase are translated separately, so the translated phrase must occur in the
    // translated sentence, quotation marks included, to be found as the link.
    FVSelected->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(selectText), loc("\"Select\""), theme, theme, QFont(QFont().family(), 12), [this] {
            RepairSystemViewController *m = mainController();
            // The controller is fetched at the time of the click, as it may be gone by then.
            if (!m)
                return;
            m->setType(RepairSystemViewController::SelectFirmwareScreen);
            sendEvent(QStringLiteral("FirmwarePageSituation"), QStringLiteral("ClickSelect"));
        });
    const QString copyText = loc("Download firmware failed? Click \"Copy\" and download through browser.");
    FVCopy->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(copyText), loc("\"Copy\""), theme, theme, QFont(QFont().family(), 12),
        [this] { copyFirmwareAddress(); });

    // The catalogue may take up to its time-out: the pool asks it.
    const quint64 generation = ++m_lookupCounter;
    // Marks this look-up as the one that counts. If look-up 5 is still running when 6 starts, the
    // value is 6 and the answer of 5 is dropped when it arrives.
    m_lookupGeneration = generation;
    // The remembered address is used only if the last look-up left a usable one. Otherwise the
    // cached text is empty and the address comes from the catalogue, so a failed attempt is not
    // answered from memory.
    const QString cached = m_firmwareURL.isEmpty() ? QString() : RSDeviceArray::valueForKey(udid);
    // The controller can be deleted while the pool works. The pointer is only carried along there
    // and tested on the main thread, and all other values are copied into the task.
    QPointer<FMDownloadViewController> self(this);
    Dispatch::async([self, generation, productType, udid, cached] {
        QString url;
        QString version;
        QString sha1;
        // One look-up answers all three, so an unreachable catalogue costs one time-out.
        const int answer = QKRestoreManager::lookUpFirmware(productType, &url, &version, &sha1);
        // A remembered address replaces the catalogue's and is not stored again. Without a device
        // the UDID is empty, and nothing is stored under it.
        if (!cached.isEmpty())
            url = cached;
        else if (!QKDownloadObj::safeFileName(url).isEmpty() && !udid.isEmpty())
            RSDeviceArray::setValueForKey(url, udid); // only an address with a safe file name is kept
        VXLog::shared()->writeData(
            QStringLiteral(">>> Repair version: %1, Device Type: %2").arg(version, productType));
        // Widgets and members may only be touched on the main thread, so the results travel there
        // by value.
        Dispatch::toMain(nullptr, [self, generation, answer, url, version, sha1] {
            if (self)
                self->lookupFinished(generation, answer, url, version, sha1);
        });
    });
}

// Joins folder and firmware file name with one slash, whether or not the folder ends with one:
// "/tmp/fw" and "/tmp/fw/" give the same path. It reads m_firmwareURL, so that has to be set
// before the call.
QString FMDownloadViewController::savePathFor(const QString &folder) const
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QKDownloadObj::safeFileName(m_firmwareURL);
}

void FMDownloadViewController::lookupFinished(
    quint64 generation, int answer, const QString &url, const QString &version, const QString &sha1)
{
    // An outdated answer returns before anything is changed, which leaves the waiting icon on for
    // the newer look-up.
    if (generation != m_lookupGeneration)
        return;
    // 0 marks that no look-up is open; the counter is raised before it is used as a generation.
    m_lookupGeneration = 0;
    buttonRefreshNeedAnination(false);
    // The file name comes from the address: only a safe one is used.
    const bool usable = !version.isEmpty() && !url.isEmpty() && !QKDownloadObj::safeFileName(url).isEmpty();
    // Emptied on failure, so the copy link cannot hand out the address of an earlier look-up.
    m_firmwareURL = usable ? url : QString();
    m_expectedSHA1 = sha1;
    m_version = version;
    if (!usable) {
        if (!url.isEmpty() && QKDownloadObj::safeFileName(url).isEmpty())
            VXLog::shared()->writeData(
                QStringLiteral("[repair] firmware address without a usable file name"));
        FVFirmwareVersion->setText(loc("Version:").toHtmlEscaped() + QLatin1Char(' ')
            + coloured(lookupFailureText(answer), QColor(0xe6, 0x43, 0x40)));
        // The refresh button is brought back, since a success hides it; here it is the way to ask
        // again.
        actionImage->show();
        return;
    }
    const QString versionText = loc("Version:") + QLatin1Char(' ') + version;
    // This label is rich text and needs the escaped form, while firmwareVersion on the success
    // page gets the text as it is.
    FVFirmwareVersion->setText(versionText.toHtmlEscaped());
    firmwareVersion->setText(versionText);
    downloadBtn->setEnabled(true);
    selectPathBtn->setEnabled(true);
    actionImage->hide();
    UserDefaults &defaults = UserDefaults::standard();
    QString folder = defaults.stringForKey(QString::fromLatin1(SavePathKey));
    // On first use the default folder is written to the settings, so later reads find a value. The
    // folder itself is not created here.
    if (folder.isEmpty()) {
        folder = defaultSaveFolder();
        defaults.setObject(folder, QString::fromLatin1(SavePathKey));
    }
    // Works only after m_firmwareURL was set above, because the file name comes from it.
    FVPathInfo->setText(savePathFor(folder));
    FVPathInfo->setToolTip(FVPathInfo->text());
}

void FMDownloadViewController::copyFirmwareAddress()
{
    sendEvent(QStringLiteral("FirmwarePageSituation"), QStringLiteral("ClickCopy"));
    // The address of an earlier look-up stays in m_firmwareURL while a new one runs, so an empty
    // check alone would let the user copy an outdated address.
    if (m_firmwareURL.isEmpty() || isLookingUp()) {
        MessageWindowController::showMessage(loc("There is no firmware download address to copy yet: the "
                                                 "firmware for this device has not been found."),
            QString(), MessageIconExclamation, loc("OK"));
        return;
    }
    QGuiApplication::clipboard()->setText(m_firmwareURL);
    MessageWindowController::showMessage(
        loc("The firmware download address has been copied. Paste it into your browser's address bar to "
            "download the firmware package:\n%@")
            .replace(QLatin1String("%@"), m_firmwareURL),
        QString(), MessageIconSuccess, loc("OK"));
}

void FMDownloadViewController::selectSavePathAction()
{
    sendEvent(QStringLiteral("FirmwarePageSituation"), QStringLiteral("ChangeSavePath"));
    QString start = UserDefaults::standard().stringForKey(QString::fromLatin1(SavePathKey));
    // The stored folder may have been deleted or be on a drive that is no longer connected; the
    // dialog then starts at the default one.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = defaultSaveFolder();
    const QString folder = saveFolderChooser()
        ? saveFolderChooser()()
        : QFileDialog::getExistingDirectory(view(), loc("Save path:"), start, QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string. The shown path and the stored folder then both
    // stay as they were.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    FVPathInfo->setText(savePathFor(folder));
    FVPathInfo->setToolTip(FVPathInfo->text());
    // Only the folder is stored, without the file name, so it also serves the next firmware.
    // Cleaning the path and adding the slash stores "/tmp/fw" and "/tmp//fw/" alike as "/tmp/fw/".
    UserDefaults::standard().setObject(
        QString(QDir::cleanPath(folder) + QLatin1Char('/')), QString::fromLatin1(SavePathKey));
}
