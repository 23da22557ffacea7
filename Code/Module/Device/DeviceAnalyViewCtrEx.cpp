/*
 * Takes a scan from the Scan click to one of four BackupData flows and then turns that flow's
 * reports into progress, messages and calls to the module. scanBtnClicked checks the choice, the
 * temporary password and the computer's disk, a worker asks the device for its free space, and
 * checkDeviceSpace goes on to startBackup, which picks and starts the flow. m_backupData names the
 * current flow, and results or ends reported by another one are ignored.
 * m_pendingTemporaryPassword is held between the click and startBackup and is wiped on each way
 * out. m_progressManager drives the bar from startProgress to stopProgress.
 */
#include "DeviceAnalyViewCtrEx.h"

#include "BackupBelow13.h"
#include "BackupCFSEncrypted.h"
#include "BackupCFSNoEncrypted.h"
#include "BackupNoCFS.h"

#include "Results/DataSelectViewController.h"
#include "DeviceScreens/BackupPasswordOffer.h"
#include "DeviceScreens/BackupPasswordWindows.h"
#include "DeviceScreens/EncryptBackupWindowController.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Handsetlink/IOSBackupManager.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {
// 0x20, 0x40 and 0x8000000: call history, FaceTime and Safari history in categoryNames. From iOS
// 13 on a device puts these into encrypted backups only, so they decide which flow runs and
// whether a password is needed.
constexpr quint32 CFSBits = 0x8000060;

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

QString coloured(const QString &text)
{
    // The result goes into a rich-text label, so the text is escaped; a plain "<" in it would be
    // read as markup.
    return QStringLiteral("<span style=\"color:%1\">%2</span>")
        .arg(ColorManager::themeColor().name(), text.toHtmlEscaped());
}
} // namespace

DeviceAnalyViewCtrEx::DeviceAnalyViewCtrEx(QObject *parent)
    : ViewController(parent)
{
    m_progressManager = new ProgressManager(this);
    // The manager's ticks come back through progressManagerProgressDidChanged and move the bar.
    m_progressManager->setDelegate(this);
    m_passwordOffer = new BackupPasswordOffer(this);
}

SetBackupPasswordWinCtr *DeviceAnalyViewCtrEx::setBackupPasswordWinCtr() const
{
    return m_passwordOffer->setPasswordWinCtr();
}

EnterEncryptPasswordWinCtr *DeviceAnalyViewCtrEx::removeTemporaryPasswordWinCtr() const
{
    return m_passwordOffer->removalWinCtr();
}

DeviceAnalyViewCtrEx::~DeviceAnalyViewCtrEx()
{
    // The page can be closed between the click and the device's answer, with a password still
    // pending.
    wipePendingPassword();
    // The manager is a child object and outlives this destructor's body, so it is stopped here,
    // before a tick could reach a page that is half gone.
    if (m_progressManager)
        m_progressManager->stop();
    // The button area lives in the module's bottom bar.
    delete m_rightView.data();
}

void DeviceAnalyViewCtrEx::setDevice(const IOSDevicePtr &device)
{
    // deviceDisConnect sets the flag. Setting the same object again does not clear it, so scanning
    // after an unplug takes a new device object.
    if (device != m_device)
        m_deviceGone = false;
    m_device = device;
}

QWidget *DeviceAnalyViewCtrEx::rightBottomView()
{
    // The button area is made in loadView; without this call it would be null for a page not shown
    // yet.
    view();
    return m_rightView;
}

QWidget *DeviceAnalyViewCtrEx::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceAnalyViewCtrEx"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(0xF9, 0xF9, 0xF9));
    root->setPalette(palette);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_displayBox = new QFrame(root);
    m_displayBox->setObjectName(QStringLiteral("displayBox"));
    auto *boxLayout = new QVBoxLayout(m_displayBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_displayBox, 1);

    // The button area, which the module puts into its bottom bar: the
    // progress text and bar beside the Scan button.
    m_rightView = new QWidget;
    m_rightView->setObjectName(QStringLiteral("rightView"));
    auto *rightLayout = new QHBoxLayout(m_rightView);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(16);
    m_progView = new QWidget(m_rightView);
    m_progView->setObjectName(QStringLiteral("progView"));
    auto *progLayout = new QVBoxLayout(m_progView);
    progLayout->setContentsMargins(0, 0, 0, 0);
    progLayout->setSpacing(4);
    m_lblTip = new QLabel(m_progView);
    m_lblTip->setObjectName(QStringLiteral("lblTip"));
    // coloured() delivers the percentage as a span, which a plain-text label would show literally.
    m_lblTip->setTextFormat(Qt::RichText);
    m_progressView = new VXProgress(m_progView);
    m_progressView->setObjectName(QStringLiteral("progressView"));
    m_progressView->setFixedSize(320, 8);
    progLayout->addWidget(m_lblTip);
    progLayout->addWidget(m_progressView);
    rightLayout->addWidget(m_progView);
    m_rightBtn = new QKColorButton(m_rightView);
    m_rightBtn->setObjectName(QStringLiteral("rightBtn"));
    m_rightBtn->setFixedHeight(36);
    rightLayout->addWidget(m_rightBtn);
    connect(m_rightBtn, &QAbstractButton::clicked, this, &DeviceAnalyViewCtrEx::scanBtnClicked);
    return root;
}

void DeviceAnalyViewCtrEx::viewDidLoad()
{
    m_lblTip->hide();
    m_progressView->hide();
    auto *choice = new DataSelectViewController(this);
    m_selectedViewCtr = choice;
    choice->setDevice(m_device);
    m_displayBox->layout()->addWidget(choice->view());

    int width = 130;
    const QString language = NSLocalizedString(QStringLiteral("Language"));
    if (language == QLatin1String("es") || language == QLatin1String("ru"))
        width += 25;
    m_rightBtn->setText(NSLocalizedString(QStringLiteral("Scan")));
    m_rightBtn->setMinimumWidth(width);
    GlobalFunction::setDefaultColorBtn(m_rightBtn);

    GlobalFunction::setRecv_DeviceConnect3Label_3(QStringLiteral("EnterSelectDataType"));
    GlobalFunction::asyncSendRecv_DeviceConnectGA();
}

void DeviceAnalyViewCtrEx::setInitState()
{
    // The page may be reset before it was ever shown; the widgets used below exist only once the
    // view is loaded.
    view();
    if (DataSelectViewController *choice = m_selectedViewCtr) {
        choice->setDevice(m_device);
        choice->setupAllButtonEnable(true);
        choice->updateDeviceName();
    }
    m_progressView->setProgressValue(0);
    m_progressView->hide();
    m_lblTip->hide();
    m_rightBtn->setEnabled(true);
    // Comes last, so the page is already back in its idle state when a question appears.
    offerPendingRemoval();
}

bool DeviceAnalyViewCtrEx::isBackuping() const
{
    // False before the first scan, when there is no flow yet.
    return m_backupData && m_backupData->isBackuping();
}

// ---------------------------------------------------------------------- Scan

QString DeviceAnalyViewCtrEx::categoryNames(quint32 c)
{
    // 1 stands for the whole choice and is not one of the bits below, so without this test it
    // would give an empty text.
    if (c == 1)
        return QStringLiteral("All");
    static const QList<QPair<quint32, const char *>> names = {{0x2, "Photo"}, {0x4, "PhotoVideo"},
        {0x8, "Contact"}, {0x10, "Message & Attachments"}, {0x20, "CallHistory"}, {0x40, "FaceTime"},
        {0x80, "Voicemail"}, {0x100, "Note & Attachments"}, {0x200, "Reminders & Attachment"},
        {0x400, "Calendars & Attachments"}, {0x800, "VoiceMemo"}, {0x1000, "Safari Bookmarks"},
        {0x8000000, "Safari History"}, {0x2000, "AppPhoto"}, {0x4000, "AppVideo"}, {0x8000, "AppAudio"},
        {0x10000, "AppDocument"}, {0x20000, "WhatsApp & Attachments"}, {0x40000, "Viber & Attachments"},
        {0x80000, "Kik & Attachments"}, {0x100000, "Line & Attachments"}, {0x400000, "WeChat & Attachments"},
        {0x2000, "Others"}};
    // The names follow the table's order, not the order of the bits. 0x18 gives "Contact/Message #
    // Attachments", since "&" is replaced after joining.
    QStringList parts;
    for (const auto &[bit, name] : names) {
        if (c & bit)
            parts << QString::fromLatin1(name);
    }
    return parts.join(QLatin1Char('/')).replace(QLatin1Char('&'), QLatin1Char('#'));
}

qint64 DeviceAnalyViewCtrEx::neededSpace(quint32 c)
{
    // 0xE006 covers 0x2, 0x4, 0x2000, 0x4000 and 0x8000, the photos, videos and app media that
    // take the most room; 0x10000 adds app documents. So 0x18 asks for 100000000 and 0x1A for
    // 200000000. One large type is enough for the higher figure; the figures are not added up.
    return (c == 1 || (c & 0xE006) || (c & 0x10000)) ? 200000000 : 100000000;
}

qint64 DeviceAnalyViewCtrEx::runMessage(const QString &text, const QString &leftButton)
{
    MessageWindowController *box = leftButton.isEmpty()
        ? MessageWindowController::messageBoxWithMessage(
            text, QString(), 1, NSLocalizedString(QStringLiteral("OK")))
        : MessageWindowController::messageBoxWithMessage(
            text, QString(), 1, NSLocalizedString(QStringLiteral("OK")), leftButton);
    box->setParent(this);
    // Lets deviceDisConnect find the open box and end it with -1 while runModal is still waiting.
    // That call also clears the pointer, hence the comparison afterwards.
    m_messageCtr = box;
    const qint64 code = box->runModal();
    if (m_messageCtr == box)
        m_messageCtr = nullptr;
    box->deleteLater();
    return code;
}

void DeviceAnalyViewCtrEx::scanBtnClicked()
{
    // Stays disabled while windows are open and the device is being asked, so two scans cannot
    // overlap. The ways out below enable it again.
    m_rightBtn->setEnabled(false);
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartScanDevice001"));
    log(QStringLiteral("scanBtnClicked"));
    const IOSDevicePtr device = m_device;
    const quint32 c = m_selectedViewCtr ? quint32(m_selectedViewCtr->backupCategory()) : 0;
    if (c == 0) {
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("AnalyzingDevice"),
            QStringLiteral("SelectFileType"));
        runMessage(NSLocalizedString(QStringLiteral("Please select at least one data type.")));
        m_rightBtn->setEnabled(true);
        return;
    }
    const QString names = categoryNames(c);
    if (!names.isEmpty())
        UsageEvent::send(UsageCategory::DataType, QStringLiteral("DataTypeFromDeviceSelect"), names);
    if (!device || m_deviceGone) {
        m_rightBtn->setEnabled(true);
        return;
    }
    // Drops what an earlier attempt may have left, so the flow cannot be given a password the user
    // was not shown this time.
    wipePendingPassword();
    // A temporary password is needed when the choice includes data that calls for an encrypted
    // backup and the device does not encrypt yet. With encryption already on, the user's own
    // password counts and none is made up. The iOS version is not asked here.
    if ((c == 1 || (c & CFSBits)) && IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device) == 0) {
        m_pendingTemporaryPassword = TemporaryBackupPassword::generate();
        auto *confirmation = EncryptBackupWindowController::instance(m_pendingTemporaryPassword, this);
        // Kept so that deviceDisConnect can close the window while runModal waits.
        m_encryptBackupWindowController = confirmation;
        const int answer = confirmation->runModal();
        if (m_encryptBackupWindowController == confirmation)
            m_encryptBackupWindowController = nullptr;
        confirmation->deleteLater();
        // Any answer but 0 means the user did not agree; nothing has been changed on the device at
        // this point.
        if (answer != 0) {
            wipePendingPassword();
            m_rightBtn->setEnabled(true);
            return;
        }
    }
    // A result above 0 means too little space. The password the user has just confirmed is dropped
    // too, and the next click makes a new one.
    if (GlobalFunction::isSpaceEnough(neededSpace(c), QStringLiteral("/")) > 0) {
        runMessage(NSLocalizedString(
            QStringLiteral("Insufficient disk space! Please release space and try again.")));
        wipePendingPassword();
        m_rightBtn->setEnabled(true);
        return;
    }
    // The device answers over its link: asked off the GUI thread.
    QPointer<DeviceAnalyViewCtrEx> self(this);
    // The lambda keeps its own pointer to the device, so checkDeviceSpace can tell whether the
    // answer still belongs to the page's device.
    Dispatch::async([self, device] {
        device->refreshInfo();
        const qint64 free = device->freeCapacity();
        Dispatch::onMain(self, [self, device, free] {
            if (self)
                self->checkDeviceSpace(device, free);
        });
    });
}

void DeviceAnalyViewCtrEx::checkDeviceSpace(const IOSDevicePtr &device, qint64 freeBytes)
{
    // The device may have been unplugged or exchanged while it was being asked; the attempt then
    // ends without a message.
    if (device != m_device || m_deviceGone) {
        wipePendingPassword();
        m_rightBtn->setEnabled(true);
        return;
    }
    // At least 100000000 bytes have to be free; 99999999 or a negative value is refused.
    if (freeBytes <= 99999999) {
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("AnalyzingDevice"),
            QStringLiteral("NoEnoughDeviceSpace"));
        runMessage(NSLocalizedString(QStringLiteral(
            "Insufficient space on this device, please keep at least 100MB of free space and try again.")));
        wipePendingPassword();
        m_rightBtn->setEnabled(true);
        return;
    }
    // Counted here and not at the click, so refused attempts do not add to the number of scans.
    GlobalFunction::addScanDeiceID(device->UDID());
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ScanDeviceSituation"),
        QString::number(GlobalFunction::deviceScannedCount(device->UDID())));
    startBackup();
}

void DeviceAnalyViewCtrEx::startBackup()
{
    const quint32 c = m_selectedViewCtr ? quint32(m_selectedViewCtr->backupCategory()) : 0;
    const IOSDevicePtr device = m_device;
    BackupData *flow = nullptr;
    if (GlobalFunction::isIOS13(device)) {
        const bool encrypted = IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device) != 0;
        // 1 has none of the CFSBits and needs its own test, or a scan of everything would run
        // without the encrypted data. On iOS 13, 0x8 takes BackupNoCFS, while 0x28 and 1 take one
        // of the CFS flows, depending on whether the device already encrypts.
        if (!(c & CFSBits) && c != 1) {
            // An existing backup password does not change the flow here, only the event sent;
            // BackupNoCFS deals with the password itself.
            flow = new BackupNoCFS(device, this, this, this);
            UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupScenario"),
                encrypted ? QStringLiteral("iOS13NoSelectPassword")
                          : QStringLiteral("iOS13NoSelectNoPassword"));
        } else if (encrypted) {
            flow = new BackupCFSEncrypted(device, this, this, this);
            UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupScenario"),
                QStringLiteral("iOS13SelectPassword"));
        } else {
            flow = new BackupCFSNoEncrypted(device, this, this, this);
            UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupScenario"),
                QStringLiteral("iOS13SelectNoPassword"));
        }
    } else {
        flow = new BackupBelow13(device, this, this, this);
    }
    // The temporary password the user saw is the one the flow sets.
    if (!m_pendingTemporaryPassword.isEmpty())
        flow->setTemporaryBackupPassword(m_pendingTemporaryPassword);
    wipePendingPassword();
    // The last flow stays with the results screen that holds it; an earlier
    // one that ended goes with its records once the new flow has replaced
    // its results screen (a timer: after that screen's own deletion).
    const QPointer<BackupData> previous = m_backupData;
    // Set before the flow starts: backupDataDidFinished ignores a flow that is not the current
    // one, so a failure reported during the start would otherwise be lost.
    m_backupData = flow;
    m_failureReported = false;
    // The choice of everything is passed on as -1, which has all bits set, so the flow's bit tests
    // find each type.
    flow->setSelectedCategory(c == 1 ? -1 : qint32(c));
    // The flow asks its password questions in this screen's windows.
    auto *windows = new BackupPasswordWindows(flow);
    windows->setSheetWindow(view()->window());
    // Has to be in place before startBackup, because a flow may ask for the device's password as
    // its first step.
    flow->setPasswordPrompts(windows);
    flow->startBackup();
    // An earlier flow that has not ended is left alone, and the QPointer is null if it was deleted
    // in the meantime.
    if (previous && previous->flowEnded())
        QTimer::singleShot(0, previous, &QObject::deleteLater);
    if (DeviceAnalyViewDelegate *d = m_delegate.get())
        d->backupDataDidStarted(this);
    startProgress();
}

void DeviceAnalyViewCtrEx::wipePendingPassword()
{
    TemporaryBackupPassword::wipe(m_pendingTemporaryPassword);
}

// ------------------------------------------------------------------ Progress

void DeviceAnalyViewCtrEx::startProgress()
{
    // The choice is locked while the scan runs; stopProgress unlocks it.
    if (m_selectedViewCtr)
        m_selectedViewCtr->setupAllButtonEnable(false);
    const QString tip = NSLocalizedString(QStringLiteral("Analysing your device, please wait…"));
    // Both texts go into one arg() call, which replaces the two places in a single pass. Chained
    // calls could take a percent sign and digit in the first text for a place to fill.
    m_lblTip->setText(
        NSLocalizedString(QStringLiteral("%1 %2")).arg(tip.toHtmlEscaped(), coloured(QStringLiteral("0%"))));
    m_lblTip->show();
    m_progressView->show();
    m_progressView->setBackgroundColor(ColorManager::progressBackgroundColor());
    m_progressView->setProgressColor(ColorManager::themeColor());
    m_progressView->setCornerRadius(4);
    m_progressView->setMinValue(0);
    // The bar runs from 0 to 1, the same fractions updateProgress receives; only the label's text
    // is scaled to percent.
    m_progressView->setMaxValue(1);
    m_progressView->setProgressValue(0);
    m_progressView->startAnimation();
    // Started last, when the bar's range and start value are set, since its reports write to the
    // bar.
    m_progressManager->start();
}

void DeviceAnalyViewCtrEx::progressManagerProgressDidChanged(ProgressManager *, double progress)
{
    updateProgress(progress, false);
}

// A value of 0.456 shows as 45.6%. When isFinished is set the value passed in does not matter: the
// bar is full and the label says 100%, without a decimal.
void DeviceAnalyViewCtrEx::updateProgress(double value, bool isFinished)
{
    QString percent = QString::asprintf("%.1f%%", 100 * value);
    if (isFinished) {
        percent = QStringLiteral("100%");
        value = 1;
    }
    m_progressView->setProgressValue(value);
    const QString tip = NSLocalizedString(QStringLiteral("Analysing your device, please wait…"));
    m_lblTip->setText(NSLocalizedString(QStringLiteral("%1 %2")).arg(tip.toHtmlEscaped(), coloured(percent)));
}

// Undoes startProgress and gives the Scan button back. It is the common end for a result, a stop,
// an unplug and a flow that ended with 2.
void DeviceAnalyViewCtrEx::stopProgress()
{
    m_progressView->stopAnimation();
    m_progressView->hide();
    m_lblTip->hide();
    m_rightBtn->setEnabled(true);
    if (m_selectedViewCtr)
        m_selectedViewCtr->setupAllButtonEnable(true);
    m_progressManager->stop();
}

// ------------------------------------------------------- Reports of the flow

void DeviceAnalyViewCtrEx::backupDataPrepareForDataParse(BackupData *flow, DataParser *)
{
    // The module is told about the flow first; then the flow gets the manager whose ticks move
    // this page's bar.
    if (DeviceAnalyViewDelegate *d = m_delegate.get())
        d->backupDataPrepareForBackupData(this, flow);
    flow->setProgressManager(m_progressManager);
}

void DeviceAnalyViewCtrEx::backupDataShowDataDisplay(BackupData *flow, DataParser *parser)
{
    // An earlier flow can live on with its results screen. Its late report must not end the
    // progress of the scan now running.
    if (flow != m_backupData)
        return;
    stopProgress();
    if (DeviceAnalyViewDelegate *d = m_delegate.get())
        d->backupDataShowDataDisplay(this, parser);
}

// Sorts the end of a flow: 0 is success, and the progress stops when the results are shown; 2 or a
// stopped flow ends quietly; anything else is a failure and gets one message. The tests run from
// the particular to the general, a full disk, then a refused passcode, then other errors.
void DeviceAnalyViewCtrEx::backupDataDidFinished(BackupData *flow, qint32 result, qint32 errorCode)
{
    if (flow != m_backupData)
        return;
    // Told before the sorting below, so the module also hears of a second failure for which no
    // message is shown.
    if (DeviceAnalyViewDelegate *d = m_delegate.get())
        d->backupDataDidFinished(this, result);
    if (result == 0)
        return;
    if (result == 2 || flow->isBackupStoped()) {
        stopProgress();
        return;
    }
    // One failure, one message: the flow's own end after a failed backup is
    // not a second failure.
    if (std::exchange(m_failureReported, true))
        return;
    // Sent after the repeat test, so a failed scan is counted once.
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("AnalyzingDevice"),
        QStringLiteral("AnalyzeDeviceFail"));
    UsageEvent::send(
        UsageCategory::RecoverFormDevice, QStringLiteral("BackupCode"), QString::number(errorCode));
    // As the texts below show, 23 is a full device and 33 a full disk on the computer.
    if (errorCode == 23 || errorCode == 33) {
        // The results screen names a full disk; without it this page does.
        if (flow->hasShowDataDisplay())
            return;
        const QString text = errorCode == 23
            ? NSLocalizedString(QStringLiteral(
                "Insufficient space on this device, please keep at least 100MB of free space and try again."))
            : NSLocalizedString(
                QStringLiteral("Insufficient disk space! Please release space and try again."));
        // The message goes through the prompt queue, so it does not open over another one. done()
        // comes last, after the box is closed and the page reset.
        enqueuePrompt([this, text](std::function<void()> done) {
            runMessage(text);
            setInitState();
            done();
        });
        return;
    }
    // Has its own text because the user can put it right by entering the passcode; otherwise it
    // would end in the general error below.
    if (flow->lastBackupPasscodeRefused()) {
        enqueuePrompt([this](std::function<void()> done) {
            runMessage(NSLocalizedString(QStringLiteral(
                "The scan stopped because the device's passcode was not entered. Unlock your device, "
                "scan again and enter the passcode on the device when it asks.")));
            setInitState();
            done();
        });
        return;
    }
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ScanDeviceProgress"),
        QStringLiteral("BackupErrorCode"));
    QPointer<DeviceAnalyViewCtrEx> self(this);
    // The page can go away during the delay and again while the prompt waits its turn, so self is
    // tested at both points.
    Clock::current(Clock::DeviceScreens)->after(200, this, [self] {
        if (self)
            self->enqueuePrompt([self](std::function<void()> done) {
                if (self)
                    self->runEorrorBackUp();
                // Called even if the page is gone, so that the prompt is ended in either case.
                done();
            });
    });
}

// --------------------------------------------------------- Stop and unplug

void DeviceAnalyViewCtrEx::stopBackup()
{
    m_rightBtn->setEnabled(true);
    // There is no flow before the first scan. The page is reset below in either case, without
    // waiting for the flow to report its end.
    if (BackupData *flow = m_backupData)
        flow->stopBackup();
    stopProgress();
}

void DeviceAnalyViewCtrEx::deviceDisConnect()
{
    // Set before the windows are closed: the calls waiting in runModal go on afterwards, and a
    // device answer still on its way must find the flag in checkDeviceSpace.
    m_deviceGone = true;
    if (MessageWindowController *box = m_messageCtr) {
        // Cleared before the box is ended, so nothing that runs while it closes takes it for an
        // open message.
        m_messageCtr = nullptr;
        box->endModal(-1);
    }
    if (EncryptBackupWindowController *confirmation = m_encryptBackupWindowController) {
        m_encryptBackupWindowController = nullptr;
        confirmation->close();
    }
    m_passwordOffer->deviceGone();
    // Told after the page's own windows are closed, so that what the flow reports now does not
    // meet an old question.
    if (BackupData *flow = m_backupData)
        flow->deviceDisConnect();
    // The scan is over: the page waits for the device again.
    stopProgress();
}
