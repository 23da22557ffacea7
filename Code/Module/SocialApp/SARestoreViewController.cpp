/*
 * Drives the restore of an app backup to a device, from the start view through the checks and the
 * running restore to the result view. A click leads through startRestore(), whose checks and
 * questions can each end the attempt, to restore(), which hands the folder to IOSBackupManager.
 * Progress and end come back through DeviceReports, with a ProgressManager between the reported
 * percentage and the progress bar. m_restoreViewType tells the handlers which stage the page is
 * in, and m_resultGeneration makes timers of an earlier stage void. Message boxes run nested event
 * loops, so the page can change or be destroyed while one is open; code that goes on after a box
 * has to check for that.
 */
#include "SARestoreViewController.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/DeviceReports.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Handsetlink/BackupIntegrity.h"
#include "Handsetlink/DeviceAppManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/LabelFactory.h"
#include "AppKit/Workspace.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace SAPageParts;

namespace {

void log(const QString &line)
{
    VXLog::shared()->writeData(line);
}

void sendRestoreSituation(const QString &label)
{
    sendEvent(QStringLiteral("RestoreSituation"), label);
}

// One trailing ".0" goes before versions are compared: "2.23.10.0" reads as "2.23.10".
QString trimmedVersion(const QString &version)
{
    return version.endsWith(QLatin1String(".0")) ? version.left(version.size() - 2) : version;
}

} // namespace

SARestoreViewController::SARestoreViewController(QObject *parent)
    : ViewController(parent)
    , m_reports(new DeviceReports(this))
{
    // Reports carry percent and the manager takes a fraction: 45 becomes 0.45. The manager does
    // not exist before the first restore starts, hence the test.
    connect(m_reports, &DeviceReports::restoreProgress, this, [this](float percent) {
        if (m_progressManager)
            m_progressManager->update(percent / 100.0);
    });
    connect(m_reports, &DeviceReports::restoreEnded, this, &SARestoreViewController::restoreReportedEnd);
}

SARestoreViewController::~SARestoreViewController()
{
    // The manager has this object as its delegate, so it is stopped while the object is still
    // whole.
    if (m_progressManager)
        m_progressManager->stop();
}

void SARestoreViewController::setCurrentDevice(const IOSDevicePtr &device)
{
    m_currentDevice = device;
}

SocialAppItemPtr SARestoreViewController::app() const
{
    // Null without a delegate, so callers test the result before they use it.
    return m_delegate ? m_delegate->currentSocialApp() : nullptr;
}

void SARestoreViewController::displayViewWithType(quint64 type)
{
    if (m_delegate)
        m_delegate->displayViewWithType(type);
}

// Blocks in a modal loop and returns the code the box ended with. As the callers read it, the left
// button gives 0 and a lone right button gives 1. deviceDidDisconnected() ends an open box with
// 501, which matches neither, so a question cut short does not count as consent. The box is
// remembered in m_messageWindowController for that purpose.
qint64 SARestoreViewController::runMessage(
    const QString &message, qint64 icon, const QString &right, const QString &left)
{
    MessageWindowController *box = left.isEmpty()
        ? MessageWindowController::messageBoxWithMessage(message, QString(), icon, right)
        : MessageWindowController::messageBoxWithMessage(message, QString(), icon, right, left);
    box->setParent(this);
    m_messageWindowController = box;
    const qint64 code = box->runModal();
    box->deleteLater();
    return code;
}

// Builds the start, progress and result pages as one stack and leaves most texts to viewDidLoad().
// The target row starts hidden; refreshTargets() shows it when there is a choice to make.
QWidget *SARestoreViewController::loadView()
{
    m_mainBox = new QStackedWidget;
    m_mainBox->setObjectName(QStringLiteral("SARestoreViewController"));
    m_startView = new QWidget;
    m_startView->setObjectName(QStringLiteral("startView"));
    auto *layout = new QVBoxLayout(m_startView);
    layout->setContentsMargins(60, 30, 60, 30);
    layout->setSpacing(16);
    m_startViewTitleLabel = LabelFactory::make(
        m_startView, "startViewTitleLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    m_startViewTitleLabel->setTextFormat(Qt::RichText);
    m_startViewTitleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    m_startViewTipsLabel = LabelFactory::make(
        m_startView, "startViewTipsLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    m_startViewTipsLabel->setStyleSheet(QStringLiteral("color: #5c6370;"));
    m_startViewNoticeLabel = LabelFactory::make(
        m_startView, "startViewNoticeLabel", LabelStyle().wordWrap(true).alignment(Qt::AlignCenter));
    m_startViewNoticeLabel->setStyleSheet(QStringLiteral("color: #f5a623;"));
    m_restoreButton = button(m_startView, "restoreButton", true);
    // The target, chosen here while more than one device is connected.
    m_targetRow = new QWidget(m_startView);
    m_targetRow->setObjectName(QStringLiteral("targetRow"));
    auto *targetLayout = new QHBoxLayout(m_targetRow);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    auto *targetLabel = LabelFactory::make(m_targetRow, "targetLabel", LabelStyle());
    targetLabel->setText(loc("Restore to:"));
    m_targetBox = new QComboBox(m_targetRow);
    m_targetBox->setObjectName(QStringLiteral("targetBox"));
    m_targetBox->setMinimumWidth(320);
    targetLabel->setBuddy(m_targetBox);
    targetLayout->addStretch(1);
    targetLayout->addWidget(targetLabel);
    targetLayout->addWidget(m_targetBox);
    targetLayout->addStretch(1);
    m_targetRow->hide();
    layout->addStretch(1);
    layout->addWidget(imageLabel(m_startView, "startImageView", QStringLiteral("sa_working"), QSize(96, 96)),
        0, Qt::AlignHCenter);
    layout->addWidget(m_startViewTitleLabel);
    layout->addWidget(m_startViewTipsLabel);
    layout->addWidget(m_startViewNoticeLabel);
    layout->addWidget(m_targetRow);
    layout->addSpacing(10);
    layout->addWidget(m_restoreButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    m_restoring = makeProgressView("restoringView", true);
    m_result = makeResultView("restoreResultView");
    m_mainBox->addWidget(m_startView);
    m_mainBox->addWidget(m_restoring.view);
    m_mainBox->addWidget(m_result.view);
    return m_mainBox;
}

void SARestoreViewController::showDeviceTexts()
{
    // The app can be missing, in which case the titles are built with an empty name.
    const SocialAppItemPtr item = app();
    const QString appText = item ? item->name() : QString();
    const QString device = deviceText(m_currentDevice);
    m_startViewTitleLabel->setText(
        highlightedTitle(loc("%@ is connected. Click \"Restore Now\" to start restoring your %@ data."),
            {device, appText}, device));
    m_restoring.titleLabel->setText(
        highlightedTitle(loc("Restoring %@ data to %@…"), {appText, device}, device));
}

// Rebuilds the target list from the connected devices in state 1. A departing device is passed as
// leaving because the manager may still list it at that moment; it is matched by UDID. Does
// nothing before the view is loaded, since the combo box does not exist until then.
void SARestoreViewController::refreshTargets(const IOSDevicePtr &leaving)
{
    if (!isViewLoaded())
        return;
    QList<IOSDevicePtr> usable;
    for (const IOSDevicePtr &device : IOSDeviceManager::shareManager()->devices()) {
        if (device && device->deviceState() == 1 && !(leaving && device->UDID() == leaving->UDID()))
            usable << device;
    }
    const QString current = m_currentDevice ? m_currentDevice->UDID() : QString();
    // Clearing and refilling would otherwise send index changes out of the box for choices the
    // user did not make.
    const QSignalBlocker blocker(m_targetBox);
    m_targetBox->clear();
    for (const IOSDevicePtr &device : usable) {
        m_targetBox->addItem(deviceText(device), device->UDID());
        // The held device stays selected across a rebuild: with A and B listed and B held, B is
        // added as the second entry, count() is 2 and index 1 is selected.
        if (device->UDID() == current)
            m_targetBox->setCurrentIndex(m_targetBox->count() - 1);
    }
    // Without a held device the first usable one is the target.
    if (!m_currentDevice && !usable.isEmpty()) {
        setCurrentDevice(usable.constFirst());
        m_targetBox->setCurrentIndex(0);
    }
    // From stage 2 on the titles keep naming the device the restore was started for, whatever is
    // plugged in meanwhile.
    if (m_restoreViewType < 2)
        showDeviceTexts();
    m_targetRow->setVisible(usable.size() > 1);
}

// Takes over the device picked in the combo box. The entry holds just a UDID, so the device object
// is looked up again among those connected, and it must still be in state 1.
void SARestoreViewController::targetChosen(int index)
{
    const QString udid = m_targetBox->itemData(index).toString();
    // An index without an entry yields an empty UDID. Once a restore runs the target is fixed, and
    // picking the held device again changes nothing.
    if (udid.isEmpty() || m_restoreViewType >= 2 || (m_currentDevice && m_currentDevice->UDID() == udid))
        return;
    for (const IOSDevicePtr &device : IOSDeviceManager::shareManager()->devices()) {
        if (device && device->UDID() == udid && device->deviceState() == 1) {
            setCurrentDevice(device);
            showDeviceTexts();
            return;
        }
    }
    // Gone meanwhile: the list is made anew.
    refreshTargets();
}

void SARestoreViewController::viewDidLoad()
{
    const SocialAppItemPtr item = app();
    const QString appText = item ? item->name() : QString();
    showDeviceTexts();
    m_startViewTipsLabel->setText(
        locFormat("The whole backup is restored, not a selection: all %@ messages, chats, videos "
                  "and photos in it will be restored to the target device and "
                  "overwrite its original data.",
            {appText}));
    m_startViewNoticeLabel->setText(
        locFormat("Note: The original %@ data on target device will be overwritten.", {appText}));
    setButtonTitle(m_restoreButton, loc("Restore Now"), 160);
    m_restoring.tipsLabel->setText(locFormat(
        "The more %@ data in your device, the more time it will take to restore, please be patient...",
        {appText}));
    m_restoring.noticeLabel->setText(loc("Please do NOT disconnect the device during restore."));
    setButtonTitle(m_restoring.cancelButton, loc("Cancel"));
    connect(
        m_restoreButton, &QAbstractButton::clicked, this, &SARestoreViewController::clickStartRestoreAction);
    // activated is sent for a choice made by the user and not for setCurrentIndex(), so
    // refreshTargets() cannot trigger targetChosen().
    connect(m_targetBox, &QComboBox::activated, this, &SARestoreViewController::targetChosen);
    // The lambda calls refreshTargets() without a leaving device, so the manager's list is taken
    // as it stands.
    connect(IOSDeviceManager::shareManager(), &IOSDeviceManager::devicesChanged, this,
        [this] { refreshTargets(); });
    refreshTargets();
    connect(m_restoring.cancelButton, &QAbstractButton::clicked, this,
        &SARestoreViewController::clickCancelAction);
    connect(m_result.button, &QAbstractButton::clicked, this, &SARestoreViewController::clickRetryAction);
    sendEvent(QStringLiteral("FromPrevioustoRestorePage"));
    m_restoreViewType = 0;
    m_mainBox->setCurrentWidget(m_startView);
    m_restoreButton->setFocus();
}

// ---------------------------------------------------------------------------
// The checks

void SARestoreViewController::clickStartRestoreAction()
{
    sendEvent(QStringLiteral("ClickRestoreNow"));
    // The stage stays 1 when a check refuses or the user declines. The tests in this class treat 0
    // and 1 alike: the target can still be changed, and a departure leads back to the entrance.
    m_restoreViewType = 1;
    startRestore(m_currentDevice);
}

void SARestoreViewController::refuse(const QString &label, const QString &message)
{
    sendRestoreSituation(label);
    runMessage(message, MessageIconExclamation, loc("OK"));
}

// Runs the checks in order, each failure ending the attempt with a message, and asks the user only
// after the version checks have passed. Free space and Find My iPhone come last, just before
// restore(), because both can change while the questions are open.
void SARestoreViewController::startRestore(const IOSDevicePtr &device)
{
    // Cleared here so that the flag, when read after a question, tells of a departure during this
    // attempt and not of an earlier one.
    m_deviceDisconnected = false;
    const SocialAppItemPtr item = app();
    if (!item)
        return;
    const QString name = item->name();
    if (!device || device->deviceState() == 0) {
        runMessage(loc("Device has disconnected! Please reconnect it and try again."), MessageIconExclamation,
            loc("OK"));
        return;
    }
    // A negative result means the first version is the older one, so 10.0 itself passes.
    if (GlobalFunction::compareVersion(device->iOSVersion(), QStringLiteral("10.0")) < 0) {
        refuse(QStringLiteral("RestoreUnder10"),
            loc("You must update to iOS 10 or later in order to use this feature. "));
        return;
    }
    // What the device can refuse is checked before the user is asked anything.
    const DeviceAppPtr installed
        = DeviceAppManager::shareManager()->appWithIdentifier(item->identifier(), m_currentDevice, false);
    log(QStringLiteral(">>> AppInfo -> Name: %1, Identifier: %2, Version: %3")
            .arg(installed ? installed->appName : QString(), installed ? installed->identify : QString(),
                installed ? installed->version : QString()));
    if (!installed) {
        refuse(QStringLiteral("DeviceHasNoInstallApp"),
            locFormat("No %@ detected! Please install it first and try again.", {name}));
        return;
    }
    const QString backupVersion
        = m_currentBackupFileEntity ? m_currentBackupFileEntity->appVersion() : QString();
    if (GlobalFunction::compareVersion(trimmedVersion(installed->version), trimmedVersion(backupVersion))
        < 0) {
        refuse(QStringLiteral("AppVersionIsLow"),
            locFormat("The %@ version is too low in the target device, please update it first.", {name}));
        return;
    }
    // Each question runs a nested event loop in which this page can be destroyed or the device can
    // leave. gone() is therefore asked after each answer, and it tests the pointer before it reads
    // the member.
    QPointer<SARestoreViewController> self = this;
    auto gone = [self] { return !self || self->m_deviceDisconnected; };
    sendRestoreSituation(QStringLiteral("ContinueRestore1"));
    // "No" is the right button and "Yes" the left one, so consent is code 0. If the device leaves,
    // the box ends with 501 and the attempt stops here as well.
    if (runMessage(
            locFormat(
                "The %@ data in the target device will be overwritten. Are you sure you want to restore?",
                {name}),
            MessageIconQuestion, loc("No"), loc("Yes"))
            != 0
        || gone())
        return;
    // Apps of type 4 skip this question.
    if (item->type() != 4) {
        const qint64 answer = runMessage(locFormat("Please make sure you have logged into %@ in the target "
                                                   "device, otherwise the restored %@ data is empty.",
                                             {name, name}),
            MessageIconExclamation, loc("Yes, I want to continue."));
        // With a single button consent is 1, not 0 as above. Closing the box with another code
        // ends the attempt.
        if (answer != 1 || gone())
            return;
        sendRestoreSituation(QStringLiteral("ContinueRestore2"));
    }
    // The capacity is read anew, as the user may have freed or filled space while the questions
    // were open.
    device->refreshInfo();
    // 199999999 is refused and 200000000 is the first value that passes.
    if (device->freeCapacity() <= 199999999) {
        refuse(QStringLiteral("RestoreNoEnoughDeviceSpace"),
            locFormat("Insufficient storage space on the device: a restore needs more than 200 MB free "
                      "and the device has %@ free. Please clean up the device and try again.",
                {spaceText(double(device->freeCapacity()))}));
        return;
    }
    // Any answer other than 0 brings up the sheet. The restore then continues from the sheet's
    // callback and not from this function, which returns right after opening it.
    if (IOSBackupManager::shareManager()->isFindMyIphone(device) != 0) {
        sendRestoreSituation(QStringLiteral("CloseFindiPhone"));
        // A sheet left from an earlier attempt is removed before the pointer is reused.
        if (m_findMyiPhoneWinCtr)
            m_findMyiPhoneWinCtr->deleteLater();
        auto *sheet = new FindMyiPhoneTipWin(this);
        sheet->setDevice(device);
        m_findMyiPhoneWinCtr = sheet;
        // The callback keeps its own copy of the device pointer, since it runs after this function
        // has returned. Code 1 goes on to the restore and 501 leads to the entrance; with other
        // codes the start view simply stays.
        sheet->beginSheet(view()->window(), [self, device](int code) {
            // A sheet the departure of the device closed: that road goes on.
            if (!self || self->m_deviceDisconnected)
                return;
            if (code == 1)
                self->restore(device);
            else if (code == 501)
                self->displayViewWithType(SocialAppViewTypeEntrance);
        });
        return;
    }
    restore(device);
}

// ---------------------------------------------------------------------------
// The restore

void SARestoreViewController::restore(const IOSDevicePtr &device)
{
    // The state of an earlier attempt is cleared before the new one can report. Raising the
    // generation voids timers still pending: one started with generation 4 finds 5 and does
    // nothing.
    m_restoreViewType = 2;
    m_endReported = false;
    m_deviceDisconnected = false;
    m_departureAnnounced = false;
    ++m_resultGeneration;
    m_restoreSuccess = false;
    m_failureNotice.clear();
    // Kept apart from m_currentDevice so that clickRetryAction() can find the same device again
    // after it has restarted or the held device has changed.
    m_restoreUDID = device ? device->UDID() : QString();
    // Paired with restoreDidFinished() in showRestoreResultView(). The early exit below goes
    // through that method too, so the delegate is also told the end of a restore that could not
    // start.
    if (m_delegate)
        m_delegate->restoreDidStarted();
    m_mainBox->setCurrentWidget(m_restoring.view);
    showProgress(m_restoring, 0);
    // The animation starts from a timer after this function has returned, and the label may be
    // gone by then, hence the guarded pointer.
    QPointer<QLabel> spinner = m_restoring.animationImageView;
    Clock::current(Clock::DeviceScreens)->after(1, this, [spinner] {
        if (spinner)
            GlobalFunction::addAnimation(spinner, false);
    });
    const SocialAppItemPtr item = app();
    if (!item)
        log(QStringLiteral(">>> 还原错误: 获取不到当前app！"));
    static const char *const labels[] = {"", "WhatsApp", "Viber", "Kik", "LIN", "Wechat"};
    // The range test keeps the type within the six labels; entry 0 is a filler so that the type
    // can serve as the index.
    if (item && item->type() >= 1 && item->type() <= 5)
        sendEvent(QStringLiteral("BeginRestore"),
            QStringLiteral("BeginRestore") + QString::fromLatin1(labels[item->type()]));
    const BackupFileEntityPtr entity = m_currentBackupFileEntity;
    if (!item || !device || !entity || !QFileInfo(entity->path()).isDir()) {
        // Nothing can start: the page says so instead of waiting for an end
        // that never comes.
        log(QStringLiteral(">>> 还原错误: 没有备份文件！"));
        m_failureNotice = loc("The backup does not exist or was corrupt!");
        m_restoreSuccess = false;
        // Marks the attempt as ended, since no report will follow. The result view appears at
        // once, without the two-second delay of restoreEnded().
        m_endReported = true;
        showRestoreResultView();
        return;
    }
    // A retry gets a fresh manager, which replaces the one of the previous attempt. It reports to
    // progressManagerProgressDidChanged().
    m_progressManager = std::make_unique<ProgressManager>();
    m_progressManager->setShowRemainingTime(false);
    m_progressManager->setDelegate(this);
    m_progressManager->setEstimatedTime(300);
    m_progressManager->start();
    m_restoring.progressBar->startAnimation();
    // The decrypted copy is used when the backup is encrypted and such a copy has a path. In the
    // other cases, including an encrypted backup without a copy, the original folder is handed
    // over.
    const QString folder = entity->isEncrypted() && !entity->decryptedPath().isEmpty()
        ? entity->decryptedPath()
        : entity->path();
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    // Listening starts before the restore does, so that an early report, such as an immediate
    // failure, is not missed.
    m_reports->listenTo(manager);
    manager->restoreDevice(device, folder, int(item->restoreType()));
}

// The error code merely refines the failure text; whether the restore succeeded depends on result.
// The notice is set before restoreEnded() because the result view reads it later.
void SARestoreViewController::restoreReportedEnd(int result, int error)
{
    log(QStringLiteral(">>> %1, ERROR:%2").arg(result).arg(error));
    if (error == BackupIntegrity::DamagedBackupError)
        m_failureNotice = loc("This backup is damaged, so nothing was restored and the data on the device "
                              "was not changed. Please back the app up again and restore the new backup.");
    restoreEnded(result);
}

void SARestoreViewController::progressManagerProgressDidChanged(ProgressManager *, double progress)
{
    // Progress that arrives after the result view is up is dropped.
    if (isViewLoaded() && m_restoreViewType == 2)
        showProgress(m_restoring, progress);
}

// Takes in the end of a restore: 0 is success, 2 means stopped before it finished, and other
// values get the general failure text unless a notice is already set. The first report counts and
// later ones are dropped by the guard, though the progress manager is stopped either way.
void SARestoreViewController::restoreEnded(int result)
{
    if (m_progressManager)
        m_progressManager->stop();
    if (m_restoreViewType == 3 || m_endReported)
        return;
    m_endReported = true;
    m_resultCode = result;
    // The device's result decides: a device restarts after every finished
    // restore, often before its result arrives here.
    m_restoreSuccess = result == 0;
    if (result == 2)
        m_failureNotice = loc("The restore was stopped before it finished. Please try again.");
    // Only a failure is explained by the departure. A device that restarts after finishing has
    // left too, but its result 0 leads to the success view without a message.
    if (!m_restoreSuccess && m_deviceDisconnected) {
        QPointer<SARestoreViewController> self = this;
        announceDeparture();
        if (!self)
            return;
    }
    // The result appears two seconds after the report. The raised generation also voids a wait
    // begun by awaitEndAfterDeparture(), and a new restore() within the delay would in turn void
    // this timer.
    const quint64 generation = ++m_resultGeneration;
    Clock::current(Clock::DeviceScreens)->after(2000, this, [this, generation] {
        if (generation == m_resultGeneration)
            showRestoreResultView();
    });
}

// Looks once after 30 seconds and starts over while the manager is still at work: a device that
// leaves at 0 s with the manager busy at 30 s is looked at again at 60 s. The generation is passed
// on unchanged, so the chain stays tied to the restore it was started for.
void SARestoreViewController::awaitEndAfterDeparture(quint64 generation)
{
    QPointer<SARestoreViewController> self = this;
    Clock::current(Clock::DeviceScreens)->after(30000, this, [self, generation] {
        // The end was reported, the page has moved on or another attempt has begun: in these cases
        // the wait has no further purpose.
        if (!self || self->m_endReported || self->m_restoreViewType != 2
            || generation != self->m_resultGeneration)
            return;
        // Still at work: its end report is still to come.
        if (IOSBackupManager::shareManager()->isBackingUp()) {
            self->awaitEndAfterDeparture(generation);
            return;
        }
        // The message blocks, and the page can be destroyed while it is open; self is tested
        // before another member is touched.
        self->announceDeparture();
        if (!self)
            return;
        self->m_endReported = true;
        self->m_restoreSuccess = false;
        self->showRestoreResultView();
    });
}

void SARestoreViewController::announceDeparture()
{
    if (m_departureAnnounced)
        return;
    // Set before the message opens, because the box runs an event loop in which a second caller
    // can arrive; that caller then returns at once. restore() clears the flag for a new attempt.
    m_departureAnnounced = true;
    sendRestoreSituation(QStringLiteral("RestoreDeviceHasDisconnect"));
    runMessage(loc("Device has disconnected! Please reconnect it and try again."), MessageIconExclamation,
        loc("OK"));
}

// Ends a restore on screen, whether it succeeded, failed or could not start. m_restoreSuccess and
// m_failureNotice must be set beforehand, as the texts are chosen from them.
void SARestoreViewController::showRestoreResultView()
{
    // Set first, so that progress and departures arriving from here on are ignored.
    m_restoreViewType = 3;
    if (m_delegate)
        m_delegate->restoreDidFinished();
    GlobalFunction::removeAnimation(m_restoring.animationImageView);
    m_restoring.progressBar->stopAnimation();
    m_mainBox->setCurrentWidget(m_result.view);
    const SocialAppItemPtr item = app();
    const QString name = item ? item->eventName() : QString();
    if (m_restoreSuccess) {
        showResult(m_result, true, loc("Restore completed successfully!"), QString());
        // The one result button serves two purposes: clickRetryAction() tests the same
        // m_restoreSuccess to decide between sharing and trying again.
        setButtonTitle(m_result.button, loc("Share"));
        setLinkURL(m_result.link,
            loc("If the restore is complete but no data found after activating the app, please click here."),
            QUrl(URLManager::restoreSuccessURL()));
        sendEvent(QStringLiteral("RestoreSuccess"), QStringLiteral("Restore%1Success").arg(name));
    } else {
        // A specific notice, such as that of a damaged or stopped restore, takes the place of the
        // general text.
        const QString notice = m_failureNotice.isEmpty()
            ? loc("Restore failed! Please reconnect your device and try again!")
            : m_failureNotice;
        showResult(m_result, false, loc("Restore failed!"), notice);
        setButtonTitle(m_result.button, loc("Try again"));
        setLinkURL(
            m_result.link, loc("Always restore failed? Contact us>>"), QUrl(URLManager::contactUSURL()));
        sendEvent(QStringLiteral("RestoreFailed"), QStringLiteral("Restore%1Failed").arg(name));
    }
    m_result.button->setFocus();
    // Sent last, when the page shown, its texts and the focus are in place.
    Q_EMIT resultShown();
}

void SARestoreViewController::clickRetryAction()
{
    if (m_restoreSuccess) {
        Workspace::openURL(QUrl(URLManager::faceBookURL()));
        return;
    }
    // The device the restore was for, among those connected (also after it
    // restarted), restores again at once.
    IOSDevicePtr now;
    for (const IOSDevicePtr &device : IOSDeviceManager::shareManager()->devices()) {
        // Compared by UDID because a restarted device may be represented by another object. An
        // empty UDID, left by a restore without a device, matches nothing.
        if (device && device->deviceState() == 1 && !m_restoreUDID.isEmpty()
            && device->UDID() == m_restoreUDID) {
            now = device;
            break;
        }
    }
    if (now) {
        // A pointer comparison: the same device under a new object also replaces the held one.
        // restore() is then called directly, so the questions and checks of startRestore() are not
        // repeated.
        if (now != m_currentDevice)
            setCurrentDevice(now);
        restore(now);
        return;
    }
    QPointer<SARestoreViewController> self = this;
    runMessage(loc("Device has disconnected! Please reconnect it and try again."), MessageIconExclamation,
        loc("OK"));
    // Goes back to the page from which the restore page was opened, provided this object outlived
    // the message.
    if (self)
        displayViewWithType(m_beforeRestoreViewType);
}

void SARestoreViewController::clickCancelAction()
{
    // A restore the device has begun cannot be stopped without losing the
    // app's data: say so plainly instead of seeming to ask.
    runMessage(loc("A restore that has started cannot be stopped: stopping it midway would leave the app's "
                   "data on the device incomplete. Please wait for the restore to complete."),
        MessageIconExclamation, loc("OK"));
}

// The device passed in is not looked at: a call counts as the loss of the restore target, so the
// caller has to make it for that device alone. What follows depends on the stage: a finished
// restore ignores it, a running one waits for its report, and before that the page is left.
void SARestoreViewController::deviceDidDisconnected(const IOSDevicePtr &)
{
    // Set before the boxes are closed below, because startRestore() and the sheet's callback read
    // it as soon as they regain control.
    m_deviceDisconnected = true;
    if (m_restoreViewType == 3 || (m_restoreViewType == 2 && m_endReported))
        return;
    if (m_restoreViewType == 2) {
        // The device ends every restore it started with one report; a device
        // restarting after a finished one reports 0 just after it left. The
        // report decides; without one in 30 s the restore counts as failed.
        awaitEndAfterDeparture(m_resultGeneration);
        return;
    }
    // 501 is neither the 0 nor the 1 that startRestore() accepts, so an open question ends without
    // starting a restore.
    if (m_messageWindowController)
        m_messageWindowController->endModal(501);
    if (m_findMyiPhoneWinCtr && m_findMyiPhoneWinCtr->isSheetOpen())
        m_findMyiPhoneWinCtr->endSheet(501);
    QPointer<SARestoreViewController> self = this;
    announceDeparture();
    // Leaving the page is done here alone; the sheet's callback returns early on the flag, so the
    // entrance is not requested twice.
    if (self)
        displayViewWithType(SocialAppViewTypeEntrance);
}
