/*
 * Runs the repair module as a set of numbered screens. Button clicks and device events end in
 * setType, which records the old and new screen, resets the buttons and any firmware look-up, and
 * hands a view to setDisplayView. Four pages are built once and kept, while the guide, firmware,
 * trust and repair screens are created afresh on each entry and deleted when replaced. m_baseCtrl
 * is the sub-screen that answers Back and Home, and m_subScreen tracks the same controller until
 * it is deleted. m_device is swapped for the newest object of the same device whenever one is
 * reported.
 */
#include "RepairSystemViewController.h"

#include "FMDownloadViewController.h"
#include "FixSystemViewController.h"
#include "RSDeviceArray.h"
#include "RecoveryGuideScrolCtrl.h"
#include "RecoveryModelGuideWindow.h"
#include "RepairLinkField.h"
#include "RepairSystemBaseView.h"
#include "RepairSystemPresenter.h"
#include "RepairTrustStandInScreen.h"

#include "AppShared/CurrentDevice.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "AppShared/UsageEvent.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

RepairTrustScreen::Factory &trustScreenFactory()
{
    static RepairTrustScreen::Factory factory;
    return factory;
}

QString &firmwareFileForTesting()
{
    static QString path;
    return path;
}

// An intro page: the repair picture on the left, the texts on the right.
QVBoxLayout *introLayout(RepairSystemBaseView *view)
{
    // Giving the row its view as parent installs it as that view's layout, so the nested text
    // column returned here is owned by the view too. Callers add their widgets to that column from
    // top to bottom.
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(60, 40, 60, 10);
    row->setSpacing(40);
    auto *image = new QLabel(view);
    image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    image->setPixmap(
        ImageStore::pixmap(QStringLiteral("iOS system_n"), QSize(140, 140), image->devicePixelRatioF()));
    row->addWidget(image);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(12);
    row->addLayout(texts, 1);
    return texts;
}

} // namespace

// The presenter is a child of the controller and is deleted with it. No widget exists yet; they
// are made in loadView.
RepairSystemViewController::RepairSystemViewController(QObject *parent)
    : ModuleViewController(parent)
    , m_presenter(new RepairSystemPresenter(this))
{ }

RepairSystemViewController::~RepairSystemViewController()
{
    VXLog::shared()->writeData(QStringLiteral("-[RepairSystemViewController dealloc]"));
}

void RepairSystemViewController::setTrustScreenFactory(RepairTrustScreen::Factory factory)
{
    trustScreenFactory() = std::move(factory);
}

void RepairSystemViewController::setFirmwareFileForTesting(const QString &path)
{
    firmwareFileForTesting() = path;
}

void RepairSystemViewController::sendEvent(const QString &action, const QString &label)
{
    UsageEvent::send(UsageCategory::SystemRepair, action, label);
}

void RepairSystemViewController::sendEvent(const QString &action)
{
    UsageEvent::send(UsageCategory::SystemRepair, action);
}

// ---------------------------------------------------------------------------
// Views

QWidget *RepairSystemViewController::loadView()
{
    auto *root = new RepairSystemBaseView;
    root->setObjectName(QStringLiteral("RepairSystemView"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_contentBox = new QStackedWidget(root);
    m_contentBox->setObjectName(QStringLiteral("contentBox"));
    layout->addWidget(m_contentBox, 1);
    // The pages have to be built before the connections at the end of this method, because
    // selectFirmwareBtn is null until makeSelectFirmwareView has run.
    m_standardView = makeStandardView();
    m_deepRepairView = makeDeepRepairView();
    m_iTunesRemindView = makeITunesRemindView();
    m_selectFirmwareView = makeSelectFirmwareView();
    for (QWidget *page : {static_cast<QWidget *>(m_standardView), static_cast<QWidget *>(m_deepRepairView),
             static_cast<QWidget *>(m_iTunesRemindView), static_cast<QWidget *>(m_selectFirmwareView)})
        m_contentBox->addWidget(page);

    auto *bottom = new QWidget(root);
    bottom->setObjectName(QStringLiteral("bottomView"));
    bottom->setFixedHeight(64);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(30, 12, 30, 16);
    row->setSpacing(12);
    m_homeBtn = new VXButton(bottom);
    m_homeBtn->setObjectName(QStringLiteral("homeButton"));
    m_homeBtn->setFixedSize(32, 32);
    m_homeBtn->setFocusPolicy(Qt::StrongFocus);
    m_homeBtn->setToolTip(NSLocalizedString(QStringLiteral("Home")));
    m_busySpinner = new QLabel(bottom);
    m_busySpinner->setObjectName(QStringLiteral("busySpinner"));
    m_busySpinner->setFixedSize(24, 24);
    m_busySpinner->hide();
    m_busyLabel = LabelFactory::make(bottom, "busyLabel", LabelStyle().wordWrap(true));
    // Turned off again after the label style switched it on, so that the busy text stays on one
    // line in the bottom bar, whose height is fixed.
    m_busyLabel->setWordWrap(false);
    m_busyLabel->hide();
    m_backBtn = new QKColorButton(bottom);
    m_backBtn->setObjectName(QStringLiteral("backBtn"));
    GlobalFunction::setBorderColorBtn(m_backBtn);
    m_repairBtn = new QKColorButton(bottom);
    m_repairBtn->setObjectName(QStringLiteral("repairBtn"));
    row->addWidget(m_homeBtn);
    row->addSpacing(8);
    row->addWidget(m_busySpinner);
    row->addWidget(m_busyLabel);
    row->addStretch(1);
    row->addWidget(m_backBtn);
    row->addWidget(m_repairBtn);
    layout->addWidget(bottom);

    connect(m_homeBtn, &QAbstractButton::clicked, this, &RepairSystemViewController::homeButtonClicked);
    connect(m_backBtn, &QAbstractButton::clicked, this, &RepairSystemViewController::backBtnClicked);
    connect(m_repairBtn, &QAbstractButton::clicked, this, &RepairSystemViewController::repairBtnClicked);
    connect(selectFirmwareBtn, &QAbstractButton::clicked, this,
        &RepairSystemViewController::selectFirmwareAction);
    return root;
}

RepairSystemBaseView *RepairSystemViewController::makeStandardView()
{
    // Created without a parent; loadView adds the page to the stacked widget, which takes
    // ownership.
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("standardView"));
    QVBoxLayout *texts = introLayout(view);
    SVTitle_1 = LabelFactory::make(view, "SVTitle_1", LabelStyle().wordWrap(true));
    SVTitle_2 = LabelFactory::make(view, "SVTitle_2", LabelStyle().wordWrap(true));
    SVNote = LabelFactory::make(view, "SVNote", LabelStyle().wordWrap(true));
    // The presenter fills this label with the HTML from noteText, so the format is fixed instead
    // of being left to Qt's detection.
    SVNote->setTextFormat(Qt::RichText);
    intoDeepText = new RepairLinkField(view);
    intoDeepText->setObjectName(QStringLiteral("intoDeepText"));
    intoDeepText->setFocusPolicy(Qt::StrongFocus);
    texts->addWidget(SVTitle_1);
    texts->addWidget(SVTitle_2);
    texts->addSpacing(8);
    texts->addWidget(SVNote);
    texts->addSpacing(8);
    // Left alignment keeps the link at its own width. Without it the field would stretch over the
    // whole text column.
    texts->addWidget(intoDeepText, 0, Qt::AlignLeft);
    texts->addStretch(1);
    return view;
}

RepairSystemBaseView *RepairSystemViewController::makeDeepRepairView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("deepRepairView"));
    QVBoxLayout *texts = introLayout(view);
    DPVTitle_1 = LabelFactory::make(view, "DPVTitle_1", LabelStyle().wordWrap(true));
    DPVTitle_2 = LabelFactory::make(view, "DPVTitle_2", LabelStyle().wordWrap(true));
    DPVWarning = LabelFactory::make(view, "DPVWarning", LabelStyle().wordWrap(true));
    DPVWarning->setStyleSheet(QStringLiteral("color: #e64340;"));
    DVPWarnTip = LabelFactory::make(view, "DVPWarnTip", LabelStyle().wordWrap(true));
    DVPWarnTip->setTextFormat(Qt::RichText);
    intoStandardText = new RepairLinkField(view);
    intoStandardText->setObjectName(QStringLiteral("intoStandardText"));
    intoStandardText->setFocusPolicy(Qt::StrongFocus);
    texts->addWidget(DPVTitle_1);
    texts->addWidget(DPVTitle_2);
    texts->addSpacing(8);
    texts->addWidget(DPVWarning);
    texts->addWidget(DVPWarnTip);
    texts->addSpacing(8);
    texts->addWidget(intoStandardText, 0, Qt::AlignLeft);
    texts->addStretch(1);
    return view;
}

RepairSystemBaseView *RepairSystemViewController::makeITunesRemindView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("iTunesRemindView"));
    QVBoxLayout *texts = introLayout(view);
    iTunesRemindText_1 = LabelFactory::make(view, "iTunesRemindText_1", LabelStyle().wordWrap(true));
    iTunesRemindText_2 = LabelFactory::make(view, "iTunesRemindText_2", LabelStyle().wordWrap(true));
    texts->addWidget(iTunesRemindText_1);
    texts->addWidget(iTunesRemindText_2);
    texts->addStretch(1);
    return view;
}

RepairSystemBaseView *RepairSystemViewController::makeSelectFirmwareView()
{
    auto *view = new RepairSystemBaseView;
    view->setObjectName(QStringLiteral("selectFirmwareView"));
    QVBoxLayout *texts = introLayout(view);
    SFTitle = LabelFactory::make(view, "SFTitle", LabelStyle().wordWrap(true));
    SFInfo = LabelFactory::make(view, "SFInfo", LabelStyle().wordWrap(true));
    SFPath = LabelFactory::make(view, "SFPath", LabelStyle().wordWrap(true));
    SFPath->setWordWrap(false);
    SFPathInfo = new QLineEdit(view);
    SFPathInfo->setObjectName(QStringLiteral("SFPathInfo"));
    // The user cannot type a path, so the field holds what selectFirmwareAction accepted. setType
    // relies on this when it reads the path back from here.
    SFPathInfo->setReadOnly(true);
    SFPathInfo->setMinimumHeight(30);
    selectFirmwareBtn = new QKColorButton(view);
    selectFirmwareBtn->setObjectName(QStringLiteral("selectFirmwareBtn"));
    GlobalFunction::setBorderColorBtn(selectFirmwareBtn);
    auto *pathRow = new QHBoxLayout;
    pathRow->setSpacing(10);
    pathRow->addWidget(SFPath);
    pathRow->addWidget(SFPathInfo, 1);
    pathRow->addWidget(selectFirmwareBtn);
    texts->addWidget(SFTitle);
    texts->addWidget(SFInfo);
    texts->addSpacing(12);
    texts->addLayout(pathRow);
    texts->addStretch(1);
    return view;
}

// Runs once the widgets exist. The device is fetched before the presenter is called, because the
// import text contains its name and model, and the first screen is shown last.
void RepairSystemViewController::viewDidLoad()
{
    RSDeviceArray::create();
    const QSize homeSize(32, 32);
    const qreal dpr = m_homeBtn->devicePixelRatioF();
    const QPixmap hover = ImageStore::pixmap(QStringLiteral("home_hp"), homeSize, dpr);
    m_homeBtn->setButtonStateImageWithNormal(ImageStore::pixmap(QStringLiteral("home_n"), homeSize, dpr),
        hover, hover, ImageStore::pixmap(QStringLiteral("home_d"), homeSize, dpr));
    m_device = mainWindowCurrentDevice();
    m_presenter->initLocalString();
    setType(StandardScreen);
}

// Brings a view to the front and disposes of the one it replaces. The four fixed pages survive;
// any other replaced view is taken out and deleted.
void RepairSystemViewController::setDisplayView(QWidget *view)
{
    QWidget *old = m_currentView;
    // Leaving the trust screen must end its polling, or trust granted later would still start a
    // repair from another screen.
    if (old && m_untrustViewCtrl && old == m_untrustViewCtrl->view())
        m_untrustViewCtrl->stopListenDeviceTrust();
    if (m_contentBox->indexOf(view) < 0)
        m_contentBox->addWidget(view);
    m_contentBox->setCurrentWidget(view);
    m_currentView = view;
    // This applies when a fixed page or the trust screen replaces a sub-screen. When one
    // sub-screen follows another, m_subScreen already names the new one, so the test fails and
    // showSubScreen deletes the old controller itself. Deletion is deferred because the call may
    // come from a method of that very controller.
    if (m_subScreen && m_subScreen->isViewLoaded() && old == m_subScreen->view() && old != view) {
        m_subScreen->deleteLater();
        m_subScreen = nullptr;
    }
    // A sub-screen's view goes with its controller; the fixed screens stay.
    if (old && old != view && old != m_standardView && old != m_deepRepairView && old != m_iTunesRemindView
        && old != m_selectFirmwareView) {
        // removeWidget only takes the page out of the stack and does not delete it, so the
        // deletion is requested separately.
        m_contentBox->removeWidget(old);
        old->deleteLater();
    }
}

// Makes controller the sub-screen in front; the one before it goes.
void RepairSystemViewController::showSubScreen(RepairSystemBaseController *controller)
{
    // Remembered before m_subScreen is overwritten, as setDisplayView will no longer recognise the
    // old controller.
    RepairSystemBaseController *previous = m_subScreen;
    // Set before view() is asked for, so the main controller is already in place if that call has
    // to build the view.
    controller->setMainController(this);
    m_baseCtrl = controller;
    m_subScreen = controller;
    setDisplayView(controller->view());
    if (previous && previous != controller)
        previous->deleteLater();
}

// The trust screen is not a RepairSystemBaseController and is kept in m_untrustViewCtrl.
// m_baseCtrl stays null while it shows, so Back and Home are handled by this class.
void RepairSystemViewController::showTrustScreen()
{
    RepairTrustScreen *previous = m_untrustViewCtrl;
    RepairTrustScreen *screen = trustScreenFactory() ? trustScreenFactory()(m_device) : nullptr;
    if (!screen)
        screen = new RepairTrustStandInScreen(m_device);
    screen->setParent(this);
    const QString version = m_device ? m_device->iOSVersion() : QString();
    // Version 11.0 itself counts as two-step, and so does an unknown version, whether there is no
    // device or its version is empty.
    screen->setIsTwoStep(
        version.isEmpty() || GlobalFunction::compareVersion(version, QStringLiteral("11.0")) >= 0);
    m_untrustViewCtrl = screen;
    setDisplayView(screen->view());
    if (previous && previous != screen)
        previous->deleteLater();
    // setDisplayView has already cleared a sub-screen whose view was in front; this removes one
    // whose view was not.
    if (m_subScreen) {
        m_subScreen->deleteLater();
        m_subScreen = nullptr;
    }
    QPointer<RepairSystemViewController> self(this);
    // The condition runs on the thread pool: it asks the device object taken
    // here (the device layer keeps one object per connection), never the
    // module's members, which the GUI thread may replace meanwhile.
    const IOSDevicePtr device = m_device;
    // The first function reports whether the device is still untrusted, the second runs when the
    // wait is over. It goes through repairBtnClicked, so the repair carries on as if the user had
    // pressed the button again.
    screen->startListenDeviceState([device] { return device && !device->isDeviceTrusted(); },
        [self] {
            if (!self)
                return;
            VXLog::shared()->writeData(QStringLiteral("[repair] the device trusts this computer now"));
            self->repairBtnClicked();
        });
}

void RepairSystemViewController::setType(qint64 type)
{
    // Makes sure the view is loaded, since the buttons and pages used below are null before
    // loadView.
    view();
    // One step of history is kept. Going from 0 to 6 to 7 leaves 6 here, which backBtnClicked
    // uses; setting the same type twice makes both values equal.
    m_lastType = m_type;
    m_type = type;
    m_repairBtn->setEnabled(true);
    // Cleared before the switch so that a fixed page or the trust screen never forwards Back or
    // Home to the sub-screen it replaced. showSubScreen sets it again where one is shown.
    m_baseCtrl = nullptr;
    // Zero means that no look-up is running, so changing screens also abandons one in progress.
    m_lookupGeneration = 0;
    showRepairBusy(false);
    const auto buttons = [this](bool back, bool repair) {
        m_backBtn->setVisible(back);
        m_repairBtn->setVisible(repair);
    };
    switch (type) {
    case StandardScreen:
    case DeepRepairScreen:
        buttons(false, true);
        m_repairBtn->setText(NSLocalizedString(QStringLiteral("Start Repair")));
        // Changed here on the intro screens alone, so the choice of mode lasts through the later
        // screens and showIntro can return to the right intro.
        m_isDeepRepair = type == DeepRepairScreen;
        setDisplayView(type == DeepRepairScreen ? m_deepRepairView : m_standardView);
        break;
    case ITunesRemindScreen:
        buttons(true, false);
        setDisplayView(m_iTunesRemindView);
        sendEvent(QStringLiteral("BeforeRepair"), QStringLiteral("EnterUpgradeiTunesPage"));
        break;
    case SelectFirmwareScreen:
        buttons(true, true);
        // Run again because the device may have changed since the texts were first filled in.
        m_presenter->initLocalString();
        // A file picked on an earlier visit is still in the field and becomes the current firmware
        // again, replacing a downloaded path. With an empty field the path is emptied, the
        // firmware counts as not imported and Start Repair is disabled.
        m_firmwarePath = SFPathInfo->text();
        m_firmwareImported = !m_firmwarePath.isEmpty();
        m_repairBtn->setEnabled(!SFPathInfo->text().isEmpty());
        setDisplayView(m_selectFirmwareView);
        break;
    case GuideScreen:
        buttons(true, false);
        showSubScreen(new RecoveryGuideScrolCtrl(this));
        sendEvent(QStringLiteral("BeforeRepair"), QStringLiteral("EnterModePage"));
        break;
    case FirmwareScreen:
        buttons(true, false);
        showSubScreen(new FMDownloadViewController(this));
        sendEvent(QStringLiteral("CheckFirmwarePage"), QString());
        break;
    case UntrustScreen:
        buttons(true, false);
        sendEvent(QStringLiteral("Untrust"), QString());
        showTrustScreen();
        break;
    case FixScreen:
        buttons(true, false);
        showSubScreen(new FixSystemViewController(this));
        break;
    // A value outside the enum, such as 3, is still stored and signalled, but the page and the
    // visibility of the buttons stay as they were.
    default:
        break;
    }
    // Emitted last, so receivers find the new screen and buttons already in place.
    Q_EMIT typeChanged(type);
}

void RepairSystemViewController::showIntro()
{
    setType(m_isDeepRepair ? DeepRepairScreen : StandardScreen);
}

// Rebuilds the firmware page in its downloaded state. The order matters: setType creates a new
// page and hides Start Repair, so the page view and the button can be set only afterwards.
void RepairSystemViewController::showDownloadedFirmwarePage()
{
    setType(FirmwareScreen);
    if (auto *page = qobject_cast<FMDownloadViewController *>(m_baseCtrl))
        page->showViewWithViewType(2);
    m_repairBtn->setVisible(true);
    m_repairBtn->setEnabled(true);
}

bool RepairSystemViewController::isShouldCloseWindow()
{
    // With no sub-screen in front nothing objects to closing.
    return m_baseCtrl ? m_baseCtrl->whetherCloseApp() : true;
}

// Returns 0 for a missing device as well, so callers can treat it like a device in state 0.
qint64 RepairSystemViewController::CurrentDeviceState() const
{
    return m_device ? m_device->deviceState() : 0;
}

bool RepairSystemViewController::isUntrust() const
{
    const IOSDevicePtr device = m_device;
    return device && !device->isDeviceTrusted();
}

// Takes the first listed device whose state is not 0. If there is none, m_device keeps its old
// value.
void RepairSystemViewController::changeActiveDevice()
{
    for (const IOSDevicePtr &device : IOSDeviceManager::shareManager()->devices()) {
        if (device && device->deviceState() != 0) {
            m_device = device;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Buttons

void RepairSystemViewController::backBtnClicked()
{
    // The device may have gone while the screen was open, so another connected one is chosen
    // before moving on.
    if (CurrentDeviceState() == 0)
        changeActiveDevice();
    if (m_baseCtrl) {
        m_baseCtrl->backButtonAction();
        return;
    }
    // The import screen returns to the firmware page. From the trust screen (7) reached from the
    // firmware page (6), a plain setType would build a fresh page with Start Repair hidden, so the
    // downloaded state is restored instead. In other cases the previous screen returns: the
    // reminder (2) opened from the deep intro (1) goes back to 1.
    if (m_type == SelectFirmwareScreen)
        setType(FirmwareScreen);
    else if (m_type == UntrustScreen && m_lastType == FirmwareScreen)
        showDownloadedFirmwarePage();
    else
        setType(m_lastType);
}

void RepairSystemViewController::homeButtonClicked()
{
    // A look-up still running is dropped: its answer must not pop up later.
    m_lookupGeneration = 0;
    showRepairBusy(false);
    if (m_baseCtrl) {
        m_baseCtrl->homeButtonAction();
        return;
    }
    // Stops the wait for trust, which could otherwise start a repair after the user has gone home.
    if (m_type == UntrustScreen && m_untrustViewCtrl)
        m_untrustViewCtrl->stopListenDeviceTrust();
    if (MainWindowCtrProtocol *main = mainWindowCtr())
        main->backHome();
}

void RepairSystemViewController::selectFirmwareAction()
{
    sendEvent(QStringLiteral("SelectOtherFirmwareSituation"), QStringLiteral("ImportFirmware"));
    QString path = firmwareFileForTesting();
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(view(),
            NSLocalizedString(QStringLiteral("Import the Firmware Package Manually")), QDir::homePath(),
            NSLocalizedString(QStringLiteral("Firmware (*.ipsw)")));
    const QFileInfo file(path);
    // A cancelled panel gives an empty path. Anything that is not an existing file ending in ipsw,
    // in upper or lower case, is dropped too, and an earlier choice stays in place.
    if (path.isEmpty() || !file.isFile()
        || file.suffix().compare(QLatin1String("ipsw"), Qt::CaseInsensitive) != 0)
        return;
    SFPathInfo->setText(file.absoluteFilePath());
    SFPathInfo->setToolTip(file.absoluteFilePath());
    // Path and flag are set directly because setFirmwarePath would mark the file as downloaded.
    m_firmwarePath = file.absoluteFilePath();
    m_firmwareImported = true;
    m_repairBtn->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Device events

void RepairSystemViewController::connectDevice(const IOSDevicePtr &device)
{
    if (!device)
        return;
    // The same device may come back as a new object, so the stored one is replaced before anything
    // else uses it. The firmware page then stays and has its message box closed, the guide gives
    // way to the intro, and other screens stay with their guide sheets closed.
    if (CurrentDevice::isSameDevice(m_device, device)) {
        m_device = device;
        if (m_type == FirmwareScreen) {
            // The firmware page's box about the departed device.
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                dialog && dialog->objectName() == QLatin1String("MessageWindowController"))
                dialog->done(-1);
            return;
        }
        if (m_type != GuideScreen) {
            endGuideSheet();
            return;
        }
        showIntro();
    } else if (m_device) {
        // A different device is ignored unless the guide is showing and the current device is in
        // state 0. The replacement is then picked by changeActiveDevice, which need not choose the
        // device that has just connected.
        if (m_type == GuideScreen && m_device->deviceState() == 0) {
            changeActiveDevice();
            showIntro();
        }
    } else {
        // With no device so far, the new one is adopted on any screen, but only the guide moves on
        // to the intro.
        m_device = device;
        if (m_type == GuideScreen)
            showIntro();
    }
}

void RepairSystemViewController::disConnectDevice(const IOSDevicePtr &device)
{
    // The loss of another device changes nothing. For the current one m_device is kept, so that
    // its return can be recognised in connectDevice.
    if (!CurrentDevice::isSameDevice(device, m_device))
        return;
    // A repair in progress keeps its screen when the device drops out.
    if (m_type == FixScreen)
        return;
    if (m_type == FirmwareScreen && m_baseCtrl)
        m_baseCtrl->deviceDisconnectedAction();
    // Trust cannot be granted by a device that is gone, so the guide takes over; setType also ends
    // the trust polling.
    if (m_type == UntrustScreen)
        setType(GuideScreen);
}

void RepairSystemViewController::deviceStatusChanged(const IOSDevicePtr &device)
{
    if (!device)
        return;
    VXLog::shared()->writeData(
        QStringLiteral("[repair] device state changed: %1").arg(device->deviceState()));
    // Takes over the reported object so that later state queries use it. The current screen does
    // not change.
    if (CurrentDevice::isSameDevice(device, m_device))
        m_device = device;
}

void RepairSystemViewController::endGuideSheet()
{
    // The guarded pointer is null when no guide window exists, so this is harmless when there is
    // nothing to close.
    if (m_guideWindow && m_guideWindow->isSheetOpen())
        m_guideWindow->endSheet(1);
    // The repair run's sheet, shown while the device was gone.
    if (auto *run = qobject_cast<FixSystemViewController *>(m_baseCtrl))
        run->endGuideSheet();
}
