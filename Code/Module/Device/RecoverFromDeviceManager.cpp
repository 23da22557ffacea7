/*
 * Leads the user from connecting a device through the scan to its results. Arrivals and state
 * changes go to setupConnectView, which shows the scan page for iOS 13 and later, the one for
 * older systems, or the connect page; a running scan or open results can hold that back.
 * m_viewStep records the current step and decides how an arrival, a departure or a request to
 * close the window is handled. Two stacks are nested: m_displayBox switches between the connect
 * and scan pages, and m_mainBox switches between that whole area and the results screen.
 */
#include "RecoverFromDeviceManager.h"

#include "BackupData.h"
#include "DeviceAnalyViewCtr.h"
#include "DeviceAnalyViewCtrEx.h"

#include "Results/DataDisplayViewController.h"
#include "DeviceScreens/BackupPasswordOffer.h"
#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "AppShared/UsageEvent.h"
#include "Controls/VXButton.h"
#include "DataManager/DataParser.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}
} // namespace

RecoverFromDeviceManager::RecoverFromDeviceManager(QObject *parent)
    : ModuleViewController(parent)
{ }

// The scan pages are children of this object and would be deleted after this body, when the base
// class clears its children; the explicit delete fixes the order.
RecoverFromDeviceManager::~RecoverFromDeviceManager()
{
    // The results screen reads the scan page's flow: it goes first.
    delete m_displayDataCtr.data();
}

QWidget *RecoverFromDeviceManager::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("RecoverFromDeviceManager"));
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    // Holds the connect and scan area as one page; showResults adds the results screen as another,
    // so results cover the bottom bar too.
    m_mainBox = new QStackedWidget(root);
    m_mainBox->setObjectName(QStringLiteral("mainBox"));
    rootLayout->addWidget(m_mainBox);

    m_anaylyAndConnectView = new QWidget;
    m_anaylyAndConnectView->setObjectName(QStringLiteral("anaylyAndConnectView"));
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // grey set below would not show.
    m_anaylyAndConnectView->setAutoFillBackground(true);
    QPalette palette = m_anaylyAndConnectView->palette();
    palette.setColor(QPalette::Window, QColor(0xF9, 0xF9, 0xF9));
    m_anaylyAndConnectView->setPalette(palette);
    auto *pageLayout = new QVBoxLayout(m_anaylyAndConnectView);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    m_displayBox = new QStackedWidget(m_anaylyAndConnectView);
    m_displayBox->setObjectName(QStringLiteral("displayBox"));
    pageLayout->addWidget(m_displayBox, 1);

    m_buttomView = new QWidget(m_anaylyAndConnectView);
    m_buttomView->setObjectName(QStringLiteral("buttomView"));
    // The margins of 10 and 14 leave 40 of the 64 pixels, enough for the 32 pixel home button.
    m_buttomView->setFixedHeight(64);
    auto *bar = new QHBoxLayout(m_buttomView);
    bar->setContentsMargins(20, 10, 24, 14);
    bar->setSpacing(12);
    m_homeBtn = new VXButton(m_buttomView);
    m_homeBtn->setObjectName(QStringLiteral("homeButton"));
    m_homeBtn->setFixedSize(32, 32);
    m_bottomLeftBox = new QWidget(m_buttomView);
    m_bottomLeftBox->setObjectName(QStringLiteral("bottomLeftBox"));
    auto *left = new QHBoxLayout(m_bottomLeftBox);
    left->setContentsMargins(0, 0, 0, 0);
    // Filled by setRightBox with the button area of the scan page on show, and empty on the
    // connect page.
    m_bottomRightBox = new QWidget(m_buttomView);
    m_bottomRightBox->setObjectName(QStringLiteral("bottomRightBox"));
    auto *right = new QHBoxLayout(m_bottomRightBox);
    right->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(m_homeBtn);
    bar->addWidget(m_bottomLeftBox);
    bar->addStretch(1);
    bar->addWidget(m_bottomRightBox);
    pageLayout->addWidget(m_buttomView);
    m_mainBox->addWidget(m_anaylyAndConnectView);
    connect(m_homeBtn, &QAbstractButton::clicked, this, &RecoverFromDeviceManager::homeBtnClicked);
    return root;
}

void RecoverFromDeviceManager::viewDidLoad()
{
    // Records in what condition the device was on entering the module: none at all, state 1, or
    // recognised in another state.
    const IOSDevicePtr current = device();
    if (!current)
        GlobalFunction::setRecv_DeviceConnect2Label(QStringLiteral("BeforeEnterDeviceNoRecognize"));
    else if (current->deviceState() == 1)
        GlobalFunction::setRecv_DeviceConnect2Label(QStringLiteral("BeforeEnterDeviceConnect"));
    else
        GlobalFunction::setRecv_DeviceConnect2Label(QStringLiteral("BeforeEnterDeviceRecognize"));
    const QSize homeSize(32, 32);
    const qreal dpr = m_homeBtn->devicePixelRatioF();
    const QPixmap homeN = ImageStore::pixmap(QStringLiteral("home_n"), homeSize, dpr);
    m_homeBtn->setButtonStateImageWithNormal(
        homeN, homeN, homeN, ImageStore::pixmap(QStringLiteral("home_d"), homeSize, dpr));
    m_homeBtn->setToolTip(NSLocalizedString(QStringLiteral("Back Home")));
    m_homeBtn->setAccessibleName(NSLocalizedString(QStringLiteral("Back Home")));
    m_mainBox->setCurrentWidget(m_anaylyAndConnectView);
    setupConnectView(device());
}

// Null until loadView has made the stack, so callers can ask before the view exists.
QWidget *RecoverFromDeviceManager::displayedView() const
{
    return m_displayBox ? m_displayBox->currentWidget() : nullptr;
}

// A page is added to the stack the first time and just raised after that. Null leaves the current
// page in place.
void RecoverFromDeviceManager::setDisplay(QWidget *page)
{
    if (!page)
        return;
    if (m_displayBox->indexOf(page) < 0)
        m_displayBox->addWidget(page);
    m_displayBox->setCurrentWidget(page);
}

// Empties the right side of the bar and puts view there; null leaves it empty. A view that is
// already there is not hidden or detached in between, so setting the same one again is harmless.
void RecoverFromDeviceManager::setRightBox(QWidget *view)
{
    QLayout *layout = m_bottomRightBox->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != view) {
            w->hide();
            // The button area belongs to its scan page, which deletes it.
            w->setParent(nullptr);
        }
        // The layout item is owned by the code that took it out; deleting it does not delete the
        // widget.
        delete item;
    }
    if (view) {
        layout->addWidget(view);
        view->show();
    }
}

// Also counts the parsing of results, which scanRunning does not, but ignores a flow that is still
// finishing after its backup. The cleanup after a departure uses it to avoid deleting the folder
// of a new scan.
bool RecoverFromDeviceManager::isScanRunning() const
{
    return (m_deviceAnalyViewCtrEx && m_deviceAnalyViewCtrEx->isBackuping())
        || (m_deviceAnalyViewCtr && m_deviceAnalyViewCtr->isAnalying())
        || (m_displayDataCtr && m_displayDataCtr->isParsing());
}

bool RecoverFromDeviceManager::isScanPageShown() const
{
    QWidget *shown = displayedView();
    return shown
        && ((m_deviceAnalyViewCtr && shown == m_deviceAnalyViewCtr->view())
            || (m_deviceAnalyViewCtrEx && shown == m_deviceAnalyViewCtrEx->view()));
}

// The step follows from the page on show, but not while the results cover this area: a device
// event then may change the page behind them and ViewStepResults stays.
void RecoverFromDeviceManager::updateViewStep()
{
    if (m_mainBox->currentWidget() == m_anaylyAndConnectView)
        m_viewStep = isScanPageShown() ? ViewStepScan : ViewStepConnect;
}

void RecoverFromDeviceManager::setupConnectView(const IOSDevicePtr &device)
{
    // The boxes used below are created in loadView, so the view has to exist first.
    view();
    if (!m_connectManager)
        m_connectManager = new DeviceConnectViewManager(this);
    // A scan page needs a device in state 1 and an iTunes that needs no update. Null, another
    // state or an old iTunes leads to the connect page.
    if (device && device->deviceState() == 1 && !GlobalFunction::isNeedUpdateITunes(device)) {
        m_connectManager->connectDevice(device);
        QWidget *page = nullptr;
        QWidget *right = nullptr;
        if (GlobalFunction::isIOS13(device)) {
            // The page is kept for later calls, and made anew after disConnectDevice dropped it.
            if (!m_deviceAnalyViewCtrEx)
                m_deviceAnalyViewCtrEx = new DeviceAnalyViewCtrEx(this);
            m_deviceAnalyViewCtrEx->setDevice(device);
            m_deviceAnalyViewCtrEx->setDelegate(this);
            page = m_deviceAnalyViewCtrEx->view();
            right = m_deviceAnalyViewCtrEx->rightBottomView();
            // The reset comes after the device, delegate and view are in place.
            m_deviceAnalyViewCtrEx->setInitState();
        } else {
            if (!m_deviceAnalyViewCtr)
                m_deviceAnalyViewCtr = new DeviceAnalyViewCtr(this);
            m_deviceAnalyViewCtr->setDevice(device);
            m_deviceAnalyViewCtr->setDelegate(this);
            page = m_deviceAnalyViewCtr->view();
            right = m_deviceAnalyViewCtr->rightBottomView();
            m_deviceAnalyViewCtr->setInitState();
        }
        setDisplay(page);
        setRightBox(right);
        // A page just reset has no scan to report as interrupted if the device leaves now.
        if (m_viewStep != ViewStepResults)
            m_scanStarted = false;
        // These are the connect page's buttons. Hiding the direct children is enough: what lies
        // inside them disappears and returns with them.
        for (QWidget *w : m_bottomLeftBox->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->hide();
    } else {
        m_connectManager->setLeftButtonBoxView(m_bottomLeftBox);
        m_connectManager->connectDevice(device);
        m_connectManager->setDelegate(this);
        setDisplay(m_connectManager->view());
        // While results are open the connect page is prepared behind them, and the step must not
        // change.
        if (m_viewStep != ViewStepResults)
            m_viewStep = ViewStepConnect;
        setRightBox(nullptr);
    }
    // Must come last, since it judges by the page that setDisplay has just put on top.
    updateViewStep();
}

// ------------------------------------------------------------ Device events

namespace {

// A box about a device that left applies until another device takes its place.
std::function<bool()> stillAbout(QPointer<RecoverFromDeviceManager> module, const IOSDevicePtr &gone)
{
    // With phone A gone, this holds while no device is current or the same object A is back, and
    // turns false once phone B is current. It also turns false when the module is deleted, so the
    // box does not outlive it.
    return [module, gone] { return module && (!module->device() || module->device() == gone); };
}

} // namespace

void RecoverFromDeviceManager::connectDevice(const IOSDevicePtr &device)
{
    // The main window tells a device's arrival only when it became the current
    // device, the one this module works with.
    if (!device)
        return;
    if (m_viewStep == ViewStepConnect || m_viewStep == ViewStepScan) {
        setupConnectView(device);
    } else if (m_viewStep == ViewStepResults && device->deviceState() == 1) {
        // Results on screen may come from an earlier device, so the user is asked before they are
        // given up. Answer 0 leaves them for the new device; another answer keeps them and
        // prepares the new device's page behind them.
        if (AlertManager::runAlert(device, 10) == 0) {
            // Parsing is stopped before backToPreviousPage removes the screen that runs it.
            if (m_displayDataCtr && m_displayDataCtr->isParsing())
                m_displayDataCtr->stopParse();
            setupConnectView(device);
            backToPreviousPage();
        } else {
            setupConnectView(device);
        }
    }
}

void RecoverFromDeviceManager::disConnectDevice(const IOSDevicePtr &device)
{
    log(QStringLiteral("disConnectDevice"));
    // Another device leaving does not touch this module's scan or results.
    if (!device || device != CurrentDevice::shared()->device())
        return;
    if (m_displayDataCtr && m_displayDataCtr->isParsing())
        m_displayDataCtr->stopParse();
    const bool iOS13 = GlobalFunction::isIOS13(device);
    if (m_viewStep == ViewStepScan) {
        // The unshown results screen of the scan goes first: it reads the
        // scan page's flow.
        DataDisplayViewController::removeScreen(m_displayDataCtr, m_mainBox);
        bool tell = false;
        if (iOS13 && m_deviceAnalyViewCtrEx) {
            DeviceAnalyViewCtrEx *scan = m_deviceAnalyViewCtrEx;
            scan->deviceDisConnect();
            if (scan->isBackuping())
                scan->stopBackup();
            // Once stopped, the page may already report no backup; m_scanStarted still tells that
            // a scan had begun.
            tell = scan->isBackuping() || m_scanStarted;
            // The member is emptied at once, so later events do not reach the old page and the
            // next device gets a new one. The deletion waits for the event loop, because a
            // function of the page may still be on the stack behind an open window.
            m_deviceAnalyViewCtrEx = nullptr;
            scan->deleteLater();
        } else if (!iOS13 && m_deviceAnalyViewCtr) {
            DeviceAnalyViewCtr *scan = m_deviceAnalyViewCtr;
            // Told before stopBackup, so that the password offer which stopBackup schedules finds
            // the device gone and does not start.
            scan->deviceDisConnect();
            if (scan->isAnalying())
                scan->stopBackup();
            // Also when the device's departure ended the backup first.
            tell = scan->isAnalying() || m_scanStarted;
            m_deviceAnalyViewCtr = nullptr;
            scan->deleteLater();
        }
        if (tell) {
            // Nothing of the interrupted scan stays on this computer: the
            // folder goes now, and once the stopped work has ended (it may
            // still write), unless a new scan began meanwhile.
            GlobalFunction::removeDeviceBackup();
            QPointer<RecoverFromDeviceManager> self(this);
            // The waits can block for long, so they stay off the GUI thread. The check for a new
            // scan returns to the main thread, where the pages are used.
            Dispatch::async([self] {
                IOSBackupManager::shareManager()->waitForDone(60000);
                IOSDeviceFileManager::shareManager()->waitForDone(60000);
                Dispatch::onMain(self, [self] {
                    if (self && !self->isScanRunning())
                        GlobalFunction::removeDeviceBackup();
                });
            });
            // The short delay lets this function finish first, so the box appears over the connect
            // page and not over a page being taken down.
            Clock::current(Clock::DeviceScreens)->after(100, this, [self, device] {
                if (self)
                    AlertManager::runAlertWhile(device, 7, stillAbout(self, device));
            });
        }
    } else if (m_viewStep == ViewStepResults) {
        // The page is told but kept, unlike in the scan step, because the open results still read
        // its flow.
        if (iOS13 && m_deviceAnalyViewCtrEx)
            m_deviceAnalyViewCtrEx->deviceDisConnect();
        QPointer<RecoverFromDeviceManager> self(this);
        Clock::current(Clock::DeviceScreens)->after(1000, this, [self, device] {
            if (!self)
                return;
            // Asked when the box is about to open, a second later, so the text fits the state of
            // the parsing at that moment.
            const bool parsing = self->m_displayDataCtr && self->m_displayDataCtr->isParsing();
            AlertManager::runAlertWhile(device, parsing ? 8 : 9, stillAbout(self, device));
        });
    }
    // Cleared after the scan branch has read it to decide on the box.
    m_scanStarted = false;
    if (m_connectManager)
        m_connectManager->disConnectDevice(device);
    else
        setupConnectView(device);
    setDisplay(m_connectManager->view());
    setRightBox(nullptr);
    m_homeBtn->setEnabled(true);
}

void RecoverFromDeviceManager::deviceStatusChanged(const IOSDevicePtr &device)
{
    // A lock or unlock of the device being scanned leaves the scan and its
    // page as they are: the scan goes on, or its own end reports a failure.
    if (device && device == CurrentDevice::shared()->device() && device->deviceState() != DeviceStateNone
        && m_viewStep == ViewStepScan && scanRunning()) {
        log(QStringLiteral(">>> the scanned device changed its state to %1; the scan goes on")
                .arg(device->deviceState()));
        return;
    }
    // Reached too when the scanned device falls to DeviceStateNone: that is no mere lock or
    // unlock, and the connect page takes over.
    setupConnectView(device);
}

IOSDevicePtr RecoverFromDeviceManager::device() const
{
    // The module keeps no device of its own, so two calls can give different devices, for instance
    // before and after a box that waits for an answer.
    return CurrentDevice::shared()->device();
}

void RecoverFromDeviceManager::setCurrentDevice(const IOSDevicePtr &device)
{
    setupConnectView(device);
}

// ---------------------------------------------------------- Close and leave

bool RecoverFromDeviceManager::isShouldCloseWindow()
{
    // True lets the window close. In the connect step nothing can be lost, so there is no
    // question.
    switch (m_viewStep) {
    case ViewStepConnect:
        GlobalFunction::setRecv_DeviceConnect3Label_3(QStringLiteral("ClickCloseProgram"));
        GlobalFunction::asyncSendRecv_DeviceConnectGA();
        return true;
    case ViewStepScan: {
        // The question follows the scan: one that ends (or moves on to its
        // results) while it is up takes it away, and the window stays.
        QPointer<RecoverFromDeviceManager> self(this);
        // Used three times: to decide whether to ask, to keep the question up, and to check after
        // the answer whether there is still something to stop.
        const auto working
            = [self] { return self && self->m_viewStep == ViewStepScan && self->scanRunning(); };
        if (!working())
            return true;
        if (askQuitWhileScanning(working) != 0)
            return false;
        // Events were handled while the question was up, so the module may be gone or the scan
        // over.
        if (self && working())
            stopBackup();
        if (self)
            settleBeforeQuit();
        return true;
    }
    case ViewStepResults:
        if (m_displayDataCtr && m_displayDataCtr->isParsing()) {
            QPointer<RecoverFromDeviceManager> self(this);
            QPointer<DataDisplayViewController> screen = m_displayDataCtr;
            if (askQuitWhileScanning([screen] { return screen && screen->isParsing(); }) != 0)
                return false;
            UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ScanDeviceProgress"),
                QStringLiteral("ScanCloseSteup"));
            if (screen && screen->isParsing())
                screen->stopParse();
            // Parsing and the backup flow are separate work; stopping the parser does not stop a
            // flow that is still on its way.
            if (self && scanRunning())
                stopBackup();
            settleBeforeQuit();
            return true;
        }
        // The parsing is over, so the question is about leaving finished results.
        if (AlertManager::runAlert(nullptr, AlertTypeQuitScan) != 0)
            return false;
        settleBeforeQuit();
        return true;
    default:
        return true;
    }
}

// Returns 0 for Quit, the last button. Callers take other values, including a question taken away,
// as a wish to stay.
qint64 RecoverFromDeviceManager::askQuitWhileScanning(const std::function<bool()> &working)
{
    // Asked while the scan runs; a scan that ends meanwhile takes the question away.
    return MessageWindowController::showMessageWhile(
        NSLocalizedString(
            QStringLiteral("A scan is running. Quit anyway? The scan stops and its results are not "
                           "kept; your device's backup password is put back as it was first.")),
        QString(), MessageIconQuestion, NSLocalizedString(QStringLiteral("No")),
        NSLocalizedString(QStringLiteral("Quit")), working);
}

bool RecoverFromDeviceManager::scanRunning() const
{
    if (m_deviceAnalyViewCtrEx && m_deviceAnalyViewCtrEx->isBackuping())
        return true;
    // The backup can be over while its flow still has steps to do on the device. Such a flow
    // counts as running until it has ended or its device is disconnected.
    if (const BackupData *flow = m_deviceAnalyViewCtrEx ? m_deviceAnalyViewCtrEx->backupData() : nullptr;
        flow && !flow->flowEnded() && !flow->deviceDisconnected())
        return true;
    return m_deviceAnalyViewCtr && m_deviceAnalyViewCtr->isAnalying();
}

void RecoverFromDeviceManager::settleBeforeQuit()
{
    QPointer<RecoverFromDeviceManager> self(this);
    // The flow's way out takes the temporary password off the device.
    const auto flowRunning = [self] {
        if (!self)
            return false;
        if (DeviceAnalyViewCtrEx *page = self->m_deviceAnalyViewCtrEx) {
            if (page->isBackuping())
                return true;
            BackupData *flow = page->backupData();
            return flow && !flow->flowEnded() && !flow->deviceDisconnected();
        }
        return self->m_deviceAnalyViewCtr && self->m_deviceAnalyViewCtr->isAnalying();
    };
    // The window is passed on when the view has one, otherwise null.
    BackupPasswordOffer::settleBeforeQuit(device(), view() ? view()->window() : nullptr, flowRunning);
}

void RecoverFromDeviceManager::homeBtnClicked()
{
    if (m_viewStep == ViewStepConnect) {
        GlobalFunction::setRecv_DeviceConnect3Label_3(QStringLiteral("ClickBackHome"));
        GlobalFunction::asyncSendRecv_DeviceConnectGA();
    }
    goHome();
    GlobalFunction::removeDeviceBackup();
}

void RecoverFromDeviceManager::backToPreviousPage()
{
    // The results still cover m_mainBox here, so this call prepares the page behind them and its
    // updateViewStep changes nothing. That is why the step is worked out again after the switch
    // below.
    setupConnectView(device());
    m_mainBox->setCurrentWidget(m_anaylyAndConnectView);
    // A starting value; updateViewStep turns it into ViewStepScan when a scan page is on show.
    m_viewStep = ViewStepConnect;
    updateViewStep();
    DataDisplayViewController::removeScreen(m_displayDataCtr, m_mainBox);
    // The folder goes after the results screen is removed.
    GlobalFunction::removeDeviceBackup();
    m_homeBtn->setEnabled(true);
}

void RecoverFromDeviceManager::backToHomePage()
{
    goHome();
    GlobalFunction::removeDeviceBackup();
}

void RecoverFromDeviceManager::stopBackup()
{
    // Chooses the page that belongs to the current device's system, and does nothing when that
    // page does not exist.
    if (GlobalFunction::isIOS13(device())) {
        if (m_deviceAnalyViewCtrEx)
            m_deviceAnalyViewCtrEx->stopBackup();
    } else if (m_deviceAnalyViewCtr) {
        m_deviceAnalyViewCtr->stopBackup();
    }
}

void RecoverFromDeviceManager::deviceConnectViewManagerToSystemRepair()
{
    log(QStringLiteral(">>> the device module hands over to system repair"));
    if (MainWindowCtrProtocol *main = mainWindowCtr())
        main->changeModuleFrom(ModuleTypeDevice, ModuleTypeRepair);
}

// Passes the change on when there is a main window; the backup folder is removed either way.
void RecoverFromDeviceManager::changeModuleFrom(qint32 fromModuleType, qint32 toModuleType)
{
    if (MainWindowCtrProtocol *main = mainWindowCtr())
        main->changeModuleFrom(fromModuleType, toModuleType);
    GlobalFunction::removeDeviceBackup();
}

void RecoverFromDeviceManager::showResults()
{
    // Without a results screen the scan page stays and the step is unchanged.
    if (!m_displayDataCtr)
        return;
    QWidget *page = m_displayDataCtr->view();
    if (m_mainBox->indexOf(page) < 0)
        m_mainBox->addWidget(page);
    m_mainBox->setCurrentWidget(page);
    // From here a departure or a close request is treated as one during results. The scan page
    // stays alive behind this screen.
    m_viewStep = ViewStepResults;
    m_scanStarted = false;
}
