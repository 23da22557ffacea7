// The firmware page's download: start, stop, Try Again, the downloader's
// reports, the one-second progress ticks, network loss, and the page's
// answers to Back, Home, closing and a departed device.

#include "FMDownloadViewController.h"

#include "RepairSystemBaseView.h"
#include "RepairSystemViewController.h"

#include "AppUI/MessageWindowController.h"
#include "AppUI/QKShakeWindowController.h"
#include "AppShared/MainWindowCtrProtocol.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include "QKRestoreKit/QKDownloadObj.h"
#include "QKRestoreKit/QKRestoreManager.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(QStringLiteral("[firmware page] ") + text);
}

// True from the moment the retry box is about to open until the download restarts or the user
// gives up. It can outlive the box: after Try Again with the network still down it stays true, and
// that is what lets reachabilityChanged restart the download later.
bool g_isPop = false;
// Byte count at the previous progress tick. Ticks are one second apart, so the current length
// minus this value is the speed in bytes per second.
qint64 g_tempLength = 0;
// Restarts at once while the network is said to be there, before the user is
// asked: a server that drops every connection must not be hammered.
constexpr int MaxQuickRestarts = 3;
// The modal session of the retry box ended from outside (the network came back).
constexpr int RetryBoxEnded = -1000;

// The setter and downloadAction share this one function object. It is empty until a test sets it,
// so callers check it before calling.
std::function<void(QKDownloadObj *)> &downloaderSetup()
{
    static std::function<void(QKDownloadObj *)> setup;
    return setup;
}

// Closes the modal window whose dialog has that name, ending its run with code.
void closeModalWindowOfClass(const QString &name, int code)
{
    // Looks only at the active modal widget. If that is another window, or none is open, nothing
    // happens, so callers need not know whether their box is still up.
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        dialog && dialog->objectName() == name)
        dialog->done(code);
}

} // namespace

bool FMDownloadViewController::isPop()
{
    return g_isPop;
}

void FMDownloadViewController::setDownloaderSetupForTesting(std::function<void(QKDownloadObj *)> setup)
{
    downloaderSetup() = std::move(setup);
}

// Starts a fresh download with a new downloader, unlike ReDownloadAction, which restarts the
// existing one. The address, the checksum and the text of the path field are read here, so later
// changes to them don't reach a running download.
void FMDownloadViewController::downloadAction()
{
    sendEvent(QStringLiteral("ClickDownload001"));
    const QString folder = defaultSaveFolder();
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    sendEvent(QStringLiteral("BeginDownloadFirmware"));
    setDisplayView(downloadView);
    Helper::shared()->startNetworkNotifier();
    calculateDownloadSpeed();
    if (m_downloadObj) {
        // The delegate goes first, so that cancelling the old downloader can't report back to the
        // page. Deletion waits for the event loop, because one of the old object's own calls may
        // still be on the stack.
        m_downloadObj->setDelegate(static_cast<QObject *>(nullptr), nullptr);
        m_downloadObj->cancelDownload();
        m_downloadObj->deleteLater();
    }
    m_downloadObj = new QKDownloadObj(m_firmwareURL, FVPathInfo->text(), this);
    m_downloadObj->setDelegate(this);
    // A file already there counts as complete only when its checksum matches.
    m_downloadObj->setExpectedSHA1(m_expectedSHA1);
    // Runs after the delegate and checksum are set but before the start, so a test can still
    // change anything the transfer will use.
    if (downloaderSetup())
        downloaderSetup()(m_downloadObj);
    m_quickRestarts = 0;
    m_downloadObj->startDownload();
}

// Keeps the same downloader object, so the transfer can go on from what it already has. Without
// one there is nothing to resume, and the full start runs instead.
void FMDownloadViewController::ReDownloadAction()
{
    if (!m_downloadObj) {
        downloadAction();
        return;
    }
    setModuleButtonsEnabled(false);
    setDisplayView(downloadView);
    m_quickRestarts = 0;
    // The label may still hold the retry count or the verifying note from the previous attempt.
    downingText->setText(loc("It'll take some time, please wait patiently."));
    m_downloadObj->startDownload();
    calculateDownloadSpeed();
}

bool FMDownloadViewController::confirmStop()
{
    // The question follows the download: one that ends while it is up takes it away.
    QPointer<FMDownloadViewController> self(this);
    // Only the answer 0 counts as consent; with any other result the callers leave the download
    // alone. The condition turns false as soon as showFailed or downloadVerified switches the
    // view, or when the page is destroyed, which is why it holds a guarded pointer.
    return MessageWindowController::showMessageWhile(
               loc("The program is running. Are you sure you want to cancel?"), QString(),
               MessageIconQuestion, loc("No"), loc("Yes"),
               [self] { return self && self->m_currentView == self->downloadView; })
        == 0;
}

void FMDownloadViewController::stopDownload()
{
    sendEvent(QStringLiteral("DownloadFirmwareSituation"), QStringLiteral("StopDownloadFirmware"));
    if (!confirmStop())
        return;
    // The question ran its own event loop, so the downloader is tested after the answer and not
    // before.
    if (m_downloadObj)
        m_downloadObj->cancelDownload();
    showFailed(FailStopped);
}

// Common end of a stopped, damaged or failed download: the ticks end, the text is chosen by
// reason, and the module buttons disabled at the start come back. The downloader is kept, so that
// Try Again can reuse it.
void FMDownloadViewController::showFailed(FailReason reason)
{
    stopCalculateDownloadSpeed();
    switch (reason) {
    case FailStopped:
        downFailTitle->setText(loc("Download Stopped"));
        downFailed->setText(
            loc("You stopped the download of the firmware package. Click \"Try Again\" to go on "
                "from where it stopped."));
        break;
    case FailDamaged:
        downFailTitle->setText(loc("The Downloaded Firmware Package is Damaged"));
        downFailed->setText(loc("The firmware package does not match the checksum the firmware catalogue "
                                "gives for it: the download is damaged. Click \"Try Again\" to download it "
                                "again."));
        break;
    case FailNetwork:
        downFailTitle->setText(loc("Failed to Download Firmware Package!"));
        downFailed->setText(loc("Failed to download firmware package! Please check your Internet connection "
                                "and try again."));
        break;
    }
    setDisplayView(downloadFailView);
    setModuleButtonsEnabled(true);
}

// ---------------------------------------------------------------------------
// Progress ticks

void FMDownloadViewController::calculateDownloadSpeed()
{
    // Each start takes a new generation number, which makes ticks still pending from an earlier
    // start harmless. With generation 4 waiting, a second start makes it 5; the old tick then
    // arrives with 4 and returns, so only one chain of ticks goes on.
    m_timerRunning = true;
    speedTick(++m_timerGeneration);
}

void FMDownloadViewController::speedTick(quint64 generation)
{
    if (!m_timerRunning || generation != m_timerGeneration)
        return;
    showDownloadSpeedInfo();
    // Each tick arms the next one, so the chain ends by itself once a tick returns early.
    Clock::current(Clock::Repair)->after(1000, this, [this, generation] { speedTick(generation); });
}

void FMDownloadViewController::stopCalculateDownloadSpeed()
{
    m_timerRunning = false;
    // Clearing the flag alone would not do: a stop followed by a start within one second sets it
    // again, and the old pending tick would run beside the new chain.
    ++m_timerGeneration;
}

void FMDownloadViewController::showDownloadSpeedInfo()
{
    const qint64 current = m_downloadObj ? m_downloadObj->currentLength() : 0;
    const qint64 total = m_downloadObj ? m_downloadObj->totalLength() : 0;
    // Also keeps the percentage below from dividing by zero.
    if (total == 0) {
        // Between a lost connection and the next answer the sizes are not
        // known again yet: the last figures stay, and nothing moves.
        speedText->setText(QStringLiteral("%1/s").arg(QKDownloadObj::fileSizeText(0)));
        // Zeros are written only when no figures have been shown yet; otherwise a reconnect would
        // make the bar jump back to the start.
        if (sizeText->text().isEmpty()) {
            sizeText->setText(QStringLiteral("%1/%2").arg(
                QKDownloadObj::fileSizeText(current), QKDownloadObj::fileSizeText(0)));
            progress->setProgressValue(0);
            percent->setText(QString::asprintf("%0.2f%%", 0.0));
        }
        g_tempLength = current;
        return;
    }
    sizeText->setText(QStringLiteral("%1/%2").arg(
        QKDownloadObj::fileSizeText(current), QKDownloadObj::fileSizeText(total)));
    // From 5,242,880 to 7,340,032 bytes in one tick gives 2,097,152 bytes per second. The lower
    // bound of 0 covers a length that went down, as when a new download begins after a longer one.
    const qint64 speed = qMax<qint64>(0, current - g_tempLength);
    speedText->setText(QStringLiteral("%1/s").arg(QKDownloadObj::fileSizeText(speed)));
    g_tempLength = current;
    // 250 of 1000 bytes gives 25, shown as "25.00%". The label reads the value back from the bar,
    // so the two agree.
    progress->setProgressValue(double(current) / double(total) * 100.0);
    percent->setText(QString::asprintf("%0.2f%%", progress->progressValue()));
}

// ---------------------------------------------------------------------------
// The downloader's reports

void FMDownloadViewController::QKDownloadObjectStart(QKDownloadObj *downloader)
{
    // Every report compares the sender with the current downloader, so a replaced one can't change
    // the page. The buttons stay disabled until the download ends, fails or is left through Back
    // or Home.
    if (downloader == m_downloadObj)
        setModuleButtonsEnabled(false);
}

void FMDownloadViewController::QKDownloadObjectCurrentLengthTotalLength(
    QKDownloadObj *downloader, qint64, qint64)
{
    if (downloader != m_downloadObj)
        return;
    // The counter is tested before it is cleared: a value other than 0 means the label shows a
    // retry note that must go. Otherwise the label is not touched on each report.
    if (m_quickRestarts != 0)
        downingText->setText(loc("It'll take some time, please wait patiently."));
    m_quickRestarts = 0; // bytes arrive: the connection works
}

void FMDownloadViewController::QKDownloadObjectDownloadCompletion(
    QKDownloadObj *downloader, const QString &path)
{
    if (downloader != m_downloadObj)
        return;
    // The ticks end here, but the download view stays up while the file is hashed. Back, Home and
    // closing therefore still ask their question during the check.
    stopCalculateDownloadSpeed();
    if (m_expectedSHA1.isEmpty()) {
        // Without a checksum the package is checked by its build manifest
        // when the repair starts.
        downloadVerified(path);
        return;
    }
    // The whole file is hashed on the pool; the page says what it is doing.
    downingText->setText(loc("Verifying the firmware package, please wait…"));
    QPointer<FMDownloadViewController> self(this);
    QPointer<QKDownloadObj> which(downloader);
    // Copied so that the pool thread doesn't read the page's member. The guarded pointers are
    // looked at only back on the main thread.
    const QString expected = m_expectedSHA1;
    Dispatch::async([self, which, path, expected] {
        // The comparison is case-sensitive, so both checksums must use the same letter case.
        const bool matches = QKRestoreManager::getFirmwareSHA1From(path) == expected;
        Dispatch::toMain(nullptr, [self, which, path, matches] {
            // Hashing takes time, and meanwhile the user may have stopped, gone back or started
            // another download. A result that no longer belongs to the current downloader on the
            // download view is dropped.
            if (!self || !which || which != self->m_downloadObj || self->m_currentView != self->downloadView)
                return;
            if (matches) {
                self->downloadVerified(path);
                return;
            }
            log(QStringLiteral("the downloaded package does not match its checksum"));
            self->sendEvent(QStringLiteral("DownloadFirmwareSituation"), QStringLiteral("ChecksumMismatch"));
            self->showFailed(FailDamaged);
        });
    });
}

// Reached directly when there is no checksum, otherwise after a match. It shows the succeeded view
// and gives the module the path its Start Repair needs.
void FMDownloadViewController::downloadVerified(const QString &path)
{
    sendEvent(QStringLiteral("DownloadFirmwareSucess"));
    setModuleButtonsEnabled(true);
    RepairSystemViewController *module = mainController();
    const IOSDevicePtr device = module ? module->device() : IOSDevicePtr();
    firmwareInfo->setText(loc("The firmware information"));
    // The device may have gone during the download; a null device or an empty model gives
    // "Unknown".
    const QString model = device && !device->deviceModel().isEmpty() ? device->deviceModel() : loc("Unknown");
    firmwareModel->setText(loc("Model: %@").replace(QLatin1String("%@"), model));
    setDisplayView(downloadSucceedView);
    if (module) {
        module->repairBtn()->setText(loc("Start Repair"));
        module->repairBtn()->setVisible(true);
        module->repairBtn()->setEnabled(true);
        module->setFirmwarePath(path);
    }
}

// State 1 ends in the fail view. Any other state first tries quick restarts, then falls back to
// the retry box; with the network down the box comes at once.
void FMDownloadViewController::QKDownloadObjectWithNetWorkState(QKDownloadObj *downloader, qint64 state)
{
    if (downloader != m_downloadObj)
        return;
    if (state == 1) {
        // A refused answer or another transfer error: the user sees it and
        // can try again; nothing waits silently.
        log(QStringLiteral("the transfer failed (state 1)"));
        showFailed(FailNetwork);
        return;
    }
    // Losses one to three in a row show "1 of 3" to "3 of 3" and restart. A fourth with no byte in
    // between opens the box, while any progress report sets the count back to 0.
    if (Helper::isConnectNetwork() && m_quickRestarts < MaxQuickRestarts) {
        ++m_quickRestarts;
        log(QStringLiteral("network state %1 with the network up: restarting").arg(state));
        downingText->setText(
            loc("The connection was lost, retrying (%1 of %2)…").arg(m_quickRestarts).arg(MaxQuickRestarts));
        m_downloadObj->startDownload();
        return;
    }
    // Not inside the downloader's report: the box runs its own loop.
    Dispatch::toMain(this, [this] { showNetWorkUnreachabilityWindow(); });
}

void FMDownloadViewController::QKDownloadObjectWithCreateFileEvent(QKDownloadObj *downloader, qint64 event)
{
    if (downloader != m_downloadObj)
        return;
    log(QStringLiteral("the file could not be prepared (event %1)").arg(event));
    showFailed(FailNetwork);
    // The box runs after the downloader's own cancel has ended its report.
    Dispatch::toMain(this, [] {
        MessageWindowController::showMessage(
            loc("This file path cannot save the firmware. Please change to the correct one."), QString(),
            MessageIconExclamation, loc("OK"));
    });
}

void FMDownloadViewController::QKDownloadObjectInsufficientDiskSpace(
    QKDownloadObj *downloader, const QString &text)
{
    if (downloader != m_downloadObj)
        return;
    // The box runs after the downloader's own cancel has ended its report.
    QPointer<FMDownloadViewController> self(this);
    Dispatch::toMain(this, [self, text] {
        if (!self)
            return;
        MessageWindowController::showMessage(loc("Sorry. Firmware downloading failed due to insufficient "
                                                 "hard disk. Please release enough space "
                                                 "(about %@) in your hard disk and then download again.")
                                                 .replace(QLatin1String("%@"), text),
            QString(), MessageIconExclamation, loc("OK"));
        // Tested a second time because the page may have been destroyed while the box was open.
        if (self)
            self->showFailed(FailNetwork);
    });
}

// ---------------------------------------------------------------------------
// Network

void FMDownloadViewController::showNetWorkUnreachabilityWindow()
{
    // Allows one retry box at a time, and none while a restart is already waiting for the network.
    if (g_isPop)
        return;
    // Set before the box opens, because reachabilityChanged can run inside the box's event loop
    // and acts only when this is true.
    g_isPop = true;
    const qint64 answer = QKShakeWindowController::showShakeWindow();
    if (answer == 0 || answer == -1) {
        g_isPop = false;
        showFailed(FailNetwork);
        return;
    }
    // Two results pass by without action. With RetryBoxEnded, reachabilityChanged has already
    // cleared the flag and restarted. With answer 1 and no network, the flag stays set and the
    // restart comes when the network returns.
    if (answer == 1 && Helper::isConnectNetwork() && m_downloadObj) {
        // Try Again with the network up: no change of the network would come
        // to restart it.
        g_isPop = false;
        m_quickRestarts = 0;
        m_downloadObj->startDownload();
    }
}

void FMDownloadViewController::reachabilityChanged(bool reachable)
{
    // A returning network matters only while a retry is pending; at other times a running download
    // must not be started again.
    if (!reachable || !g_isPop)
        return;
    g_isPop = false;
    closeModalWindowOfClass(QStringLiteral("QKShakeWindowController"), RetryBoxEnded);
    if (m_downloadObj) {
        m_quickRestarts = 0;
        m_downloadObj->startDownload();
    }
}

// ---------------------------------------------------------------------------
// Back, Home, closing, a departed device

void FMDownloadViewController::backButtonAction()
{
    RepairSystemViewController *module = mainController();
    if (!module)
        return;
    const qint64 state = module->CurrentDeviceState();
    if (m_currentView == firmwareView) {
        module->setType(module->isDeepRepair() ? RepairSystemViewController::DeepRepairScreen
                                               : RepairSystemViewController::StandardScreen);
    } else if (m_currentView == downloadView) {
        if (!confirmStop())
            return;
        if (m_downloadObj)
            m_downloadObj->cancelDownload();
        setDisplayView(firmwareView);
        stopCalculateDownloadSpeed();
        setModuleButtonsEnabled(true);
    } else if (state != 0) {
        // downloadVerified made Start Repair visible; it must not stay on the firmware view.
        if (m_currentView == downloadSucceedView)
            module->repairBtn()->setVisible(false);
        setDisplayView(firmwareView);
        updateConnectedDeviceInfo();
    } else {
        module->setType(module->isDeepRepair() ? RepairSystemViewController::DeepRepairScreen
                                               : RepairSystemViewController::StandardScreen);
    }
}

void FMDownloadViewController::homeButtonAction()
{
    // Only a running download needs consent; a declined question keeps the user on the page.
    if (m_currentView == downloadView) {
        if (!confirmStop())
            return;
        if (m_downloadObj)
            m_downloadObj->cancelDownload();
        stopCalculateDownloadSpeed();
        setModuleButtonsEnabled(true);
    }
    if (RepairSystemViewController *module = mainController(); module && module->mainWindowCtr())
        module->mainWindowCtr()->backHome();
}

// Returns true when the app may close. It only asks and doesn't cancel the download itself.
bool FMDownloadViewController::whetherCloseApp()
{
    if (m_currentView != downloadView)
        return true;
    sendEvent(QStringLiteral("DownloadFirmwareSituation"), QStringLiteral("DownloadCloseSteup"));
    return confirmStop();
}

void FMDownloadViewController::deviceDisconnectedAction()
{
    RepairSystemViewController *module = mainController();
    if (!module)
        return;
    // Without a download the page has no use for a missing device and leaves at once. In the other
    // views the download or its result is kept, and the user only gets a message.
    if (m_currentView == firmwareView) {
        module->changeActiveDevice();
        module->setType(module->isDeepRepair() ? RepairSystemViewController::DeepRepairScreen
                                               : RepairSystemViewController::StandardScreen);
        return;
    }
    log(QStringLiteral("deviceDisconnectedAction"));
    QPointer<FMDownloadViewController> self(this);
    Dispatch::toMain(this, [self] {
        if (self)
            self->showDeviceDisConnectWindow();
    });
}

void FMDownloadViewController::showDeviceDisConnectWindow()
{
    // Takes away a message box that is already open, such as a stop question, before the new one
    // appears. The code -1 differs from the 0 that confirmStop takes as consent.
    closeModalWindowOfClass(QStringLiteral("MessageWindowController"), -1);
    RepairSystemViewController *module = mainController();
    const IOSDevicePtr device = module ? module->device() : IOSDevicePtr();
    // With no device the state counts as 0 and the model is empty, which leads to the shorter
    // text.
    const qint64 state = device ? device->deviceState() : 0;
    const QString model = device ? device->deviceModel() : QString();
    QString text;
    // These states name the model alone; the others add the device name, as in "My Phone (iPhone
    // 8)".
    if (state == 0 || state == 2 || state == 3)
        text = loc("The device \"%@\" has been disconnected. Please reconnect your device for repair.")
                   .replace(QLatin1String("%@"), model);
    else
        text = loc("The device \"%@ (%@)\" has been disconnected. Please reconnect your device for repair.")
                   .replace(
                       QLatin1String("%@ (%@)"), QStringLiteral("%1 (%2)").arg(device->deviceName(), model));
    log(QStringLiteral("showing the disconnect message"));
    MessageWindowController::showMessage(text, QString(), MessageIconQuestion, loc("OK"));
    log(QStringLiteral("the disconnect message was closed"));
}
