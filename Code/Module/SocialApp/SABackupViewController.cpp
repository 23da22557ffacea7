// The backup page's views, its result and the departure of the device.

#include "SABackupViewController.h"

#include "private/SABackupRun.h"

#include "Backups/BackupFileManager.h"
#include "DeviceScreens/BackupPasswordOffer.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/DeviceReports.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "Handsetlink/BackupIntegrity.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Clock.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>
#include <QLabel>

using namespace SAPageParts;

// The public template constructor delegates here and sets m_delegate only afterwards, so nothing
// in this body may rely on the delegate. m_run is shared rather than owned alone, because the
// background removal of an unfinished backup keeps its own reference and can outlive the page.
SABackupViewController::SABackupViewController(QObject *parent)
    : ViewController(parent)
    , m_progressManager(std::make_unique<ProgressManager>())
    , m_run(std::make_shared<Run>())
{
    m_progressManager->setShowRemainingTime(false);
    m_progressManager->setDelegate(this);
    m_passwordOffer = new BackupPasswordOffer(this);
    connectReports();
}

SABackupViewController::~SABackupViewController()
{
    // Only a backup that was handed to the device and has not reported its end is stopped. A page
    // still in its checks or at the password sheet has m_backupStarted false and nothing on disk
    // to remove.
    m_progressManager->stop();
    // A page that goes while its backup runs takes the backup with it.
    if (m_isBackuping && m_backupStarted && !m_endReported)
        stopBackup();
}

SocialAppItemPtr SABackupViewController::app() const
{
    // Null when there is no delegate or the delegate has no current app, so callers test the item
    // before they use it.
    return m_delegate ? m_delegate->currentSocialApp() : nullptr;
}

void SABackupViewController::displayViewWithType(quint64 type)
{
    if (m_delegate)
        m_delegate->displayViewWithType(type);
}

QWidget *SABackupViewController::loadView()
{
    // Both views live in one stack, and isResultShown() compares the stack's current widget with
    // the result view. The widgets must exist before viewDidLoad(), which fills in their texts.
    m_mainBox = new QStackedWidget;
    m_mainBox->setObjectName(QStringLiteral("SABackupViewController"));
    m_backingUp = makeProgressView("backupingView", false);
    m_result = makeResultView("backupResultView");
    m_mainBox->addWidget(m_backingUp.view);
    m_mainBox->addWidget(m_result.view);
    return m_mainBox;
}

// Loading the view is what starts the backup, so the device and the delegate have to be set
// before. showBackingUpView() comes ahead of startBackup() because it sets m_isBackuping, and the
// delayed step after the checks goes on only while that flag is true.
void SABackupViewController::viewDidLoad()
{
    const QString device = deviceText(m_currentDevice);
    const SocialAppItemPtr item = app();
    const QString appText = item ? item->name() : QString();
    // With the device or the app name missing, the title keeps what makeProgressView() gave it
    // instead of showing a sentence with a gap.
    if (!device.isEmpty() && !appText.isEmpty())
        m_backingUp.titleLabel->setText(
            highlightedTitle(loc("%@ is connected. Backing up %@ data now…"), {device, appText}, device));
    m_backingUp.tipsLabel->setText(
        locFormat("The more %@ data in your device, the more time it will take to backup, please be patient!",
            {appText}));
    m_backingUp.noticeLabel->setText(loc("Please do NOT disconnect your device during backup."));
    setLink(m_result.link, loc("To view backup list"), loc("To view backup list"),
        [this] { displayViewWithType(SocialAppViewTypeBackupList); });
    connect(m_result.button, &QAbstractButton::clicked, this, &SABackupViewController::clickLookOrTryAction);
    showBackingUpView();
    startBackup();
}

void SABackupViewController::showBackingUpView()
{
    m_isBackuping = true;
    m_mainBox->setCurrentWidget(m_backingUp.view);
    if (const SocialAppItemPtr item = app())
        sendEvent(QStringLiteral("BeginBackup"), QStringLiteral("Backup") + item->eventName());
    // The label is held weakly since the animation is added 300 ms later, when the view may
    // already be gone.
    QPointer<QLabel> spinner = m_backingUp.animationImageView;
    Clock::current(Clock::DeviceScreens)->after(300, this, [spinner] {
        if (spinner)
            GlobalFunction::addAnimation(spinner);
    });
}

// Blocks in a modal loop until a button ends the box or other code calls endModal() on it, as
// deviceDidDisconnected() does with 501, and returns that code. An empty left text gives a box
// with one button. Events still run meanwhile, so page state can differ after the call.
qint64 SABackupViewController::runMessage(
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

// ---------------------------------------------------------------------------
// The end

void SABackupViewController::backupEnded(int result, int error)
{
    // Set before anything else here: from now on late progress is ignored, a queued passcode
    // window does not open, and a removal need not wait for the device.
    m_endReported = true;
    m_resultCode = result;
    m_errorCode = error;
    // Done only when the device says so; an error code alone is not enough
    // to call a stopped or failed backup done.
    m_backupSuccess = result == 0 && error == 0 && !m_deviceDisconnected;
    closePasscodeWindow();
    GlobalFunction::removeAnimation(m_backingUp.animationImageView);
    // Full only for a backup that is whole; a failed one keeps where it got to.
    if (m_backupSuccess) {
        showProgress(m_backingUp, 1.0);
        m_backingUp.progressValueLabel->setText(QStringLiteral("100%"));
    }
    m_progressManager->stop();
    // The device has already reported its end, so the removal starts without waiting for it.
    if (!m_backupSuccess)
        removeBadBackupFile(false);
    // The result appears 2 s later, and the number tells whether it is still wanted. If this end
    // makes it 1 and the device leaves within those 2 s, deviceDidDisconnected() raises it to 2
    // and the timer does nothing, as that path shows the result itself.
    const quint64 generation = ++m_resultGeneration;
    Clock::current(Clock::DeviceScreens)->after(2000, this, [this, generation] {
        if (generation == m_resultGeneration)
            showBackupResultView();
    });
    // The time is valid only once backupReadyBegan() has run. The event carries whole minutes,
    // rounded: 90 s is sent as 2 and 20 s as 0.
    if (m_startBackupTime.isValid()) {
        const qint64 seconds = m_startBackupTime.secsTo(QDateTime::currentDateTime());
        if (seconds > 0) {
            const QString action = GlobalFunction::isIOS13(m_currentDevice)
                ? QStringLiteral("iOS13AppBackupTime")
                : QStringLiteral("UnderiOS13AppBackupTime");
            sendEvent(action, QString::number(qRound(seconds / 60.0)));
        }
    }
}

// Reached from the timer in backupEnded() and directly from deviceDidDisconnected(). It picks its
// texts from the flags and codes stored before the call, so those must be final by then.
void SABackupViewController::showBackupResultView()
{
    m_isBackuping = false;
    m_mainBox->setCurrentWidget(m_result.view);
    GlobalFunction::removeAnimation(m_backingUp.animationImageView);
    const SocialAppItemPtr item = app();
    const QString name = item ? item->eventName() : QString();
    const QString action
        = item && item->type() == 3 ? QStringLiteral("KiBackupSuccessk") : QStringLiteral("BackupSuccess");
    if (m_backupSuccess) {
        // A device without the app's data makes a backup without it: said,
        // so an empty view is not taken for lost data.
        const int files = item && !m_backupPath.isEmpty()
            ? BackupIntegrity::fileCount(m_backupPath, int(item->restoreType()))
            : -1;
        // The count is -1 when the app or the path is unknown, so only an exact 0 brings the
        // notice about an empty backup. That also means item is not null where its name is used.
        showResult(m_result, true, loc("Backup completed successfully!"),
            files == 0 ? locFormat("The device holds no %@ data, so this backup is empty. If you use %@ "
                                   "on this device, check that you are signed in to it, then back it up "
                                   "again.",
                {item->name(), item->name()})
                       : QString());
        setButtonTitle(m_result.button, loc("To view backup files"), 160);
        sendEvent(action, QStringLiteral("Backup%1Success").arg(name));
    } else {
        QString notice;
        // The two space errors are tested before the stop flag and the result code, so result 2
        // with error 33 names the full disk and not a stopped backup. Result 2 without such an
        // error reads as stopped, unless the device has left.
        if (m_errorCode == 33) {
            notice = loc(
                "The disk storage is insufficient for backup. Please free up more space and try again.");
            sendEvent(QStringLiteral("BackupSituation"), QStringLiteral("NoEnoughDiskSpace"));
        } else if (m_errorCode == 23) {
            notice = loc(
                "The device space is insufficient for backup. Please free up more space and try again.");
            sendEvent(QStringLiteral("BackupSituation"), QStringLiteral("NoEnoughDeviceSpace"));
        } else if (m_stopped || (m_resultCode == 2 && !m_deviceDisconnected)) {
            notice = loc("The backup was stopped. Nothing of it was kept.");
        } else {
            notice = loc("Backup failed. Please reconnect your device and try again!");
        }
        showResult(m_result, false, loc("Backup failed!"), notice);
        setButtonTitle(m_result.button, loc("Try again"));
        sendEvent(action, QStringLiteral("Backup%1Failed").arg(name));
    }
    Q_EMIT resultShown();
    // Put off to a later turn so that the slots of resultShown() finish first. m_passwordOffered
    // is set in offerPasswordBack() and not here, so when stopBackup() queues an offer as well,
    // the second one finds the flag set and returns.
    if (m_passwordRemoved && !m_passwordOffered) {
        QPointer<SABackupViewController> self = this;
        Clock::current(Clock::DeviceScreens)->after(0, this, [self] {
            if (self)
                self->offerPasswordBack();
        });
    }
}

void SABackupViewController::clickLookOrTryAction()
{
    if (!m_backupSuccess) {
        // Try again backs up again: the connect page goes straight on to a
        // new backup when the device is there, and waits for it otherwise.
        displayViewWithType(SocialAppViewTypeConnect);
        return;
    }
    // The folder can have been moved or deleted while the result was on screen, so it is looked at
    // again on each click. A missing folder, or one the manager makes no entity from, falls
    // through to the log line and the message.
    if (!m_backupPath.isEmpty() && QFileInfo(m_backupPath).isDir()) {
        BackupFileManager manager;
        if (const BackupFileEntityPtr entity = manager.createEntityWithPath(m_backupPath)) {
            if (const SocialAppItemPtr item = app())
                entity->setAppType(item->type());
            if (m_delegate)
                m_delegate->startParseWithEntity(entity);
            return;
        }
    }
    VXLog::shared()->writeData(QStringLiteral(">>> Backup file is not exist! %1").arg(m_backupPath));
    runMessage(loc("没有备份数据"), MessageIconExclamation, loc("OK"));
}

// ---------------------------------------------------------------------------
// Leaving

void SABackupViewController::deviceDidDisconnected(const IOSDevicePtr &)
{
    // Must be set before the password sheet is closed below: its handler sees the flag and
    // returns, where it would otherwise lead the user back to the entrance page. The delayed
    // checks and a queued passcode window test it too.
    m_deviceDisconnected = true;
    // A set-back window open on the device ends; the device keeps its mark.
    if (m_passwordOffer)
        m_passwordOffer->deviceGone();
    if (m_delegate)
        m_delegate->backupDidFinish();
    // The delegate has been told by now. With no backup running, the view on screen, such as an
    // earlier result, is left as it is.
    if (!m_isBackuping)
        return;
    // A backup the device already reported done is kept.
    if (!(m_endReported && m_backupSuccess))
        removeBadBackupFile(m_backupStarted && !m_endReported);
    // Open modal windows are ended before the disconnect message opens its own modal loop.
    if (m_messageWindowController)
        m_messageWindowController->endModal(501);
    if (m_passwordCtr)
        m_passwordCtr->closeWithCode(501);
    closePasscodeWindow();
    sendEvent(QStringLiteral("BackupSituation"), QStringLiteral("DeviceHasDisconnect"));
    // The page may be destroyed while the message is open, so members are touched again only after
    // this pointer is checked.
    QPointer<SABackupViewController> self = this;
    runMessage(loc("Device has disconnected! Please reconnect it and try again."), MessageIconExclamation,
        loc("OK"));
    if (!self)
        return;
    if (!(m_endReported && m_backupSuccess))
        m_backupSuccess = false;
    // Makes a result timer still pending from backupEnded() stale, since the result is shown right
    // here.
    ++m_resultGeneration;
    m_progressManager->stop();
    showBackupResultView();
}

// Shows no result view and leaves the next page to the caller. The device is told to stop before
// the removal is queued, because that removal waits for the device layer to end whenever a started
// backup has not reported yet.
void SABackupViewController::stopBackup()
{
    m_stopped = true;
    closePasscodeWindow();
    IOSBackupManager::shareManager()->stopBackUp();
    if (!(m_endReported && m_backupSuccess))
        removeBadBackupFile(m_backupStarted && !m_endReported);
    m_isBackuping = false;
    m_progressManager->stop();
    // The spinner label exists only once the view has been loaded, and a page can be stopped
    // before that.
    if (isViewLoaded())
        GlobalFunction::removeAnimation(m_backingUp.animationImageView);
    if (m_passwordRemoved && !m_passwordOffered) {
        QPointer<SABackupViewController> self = this;
        Clock::current(Clock::DeviceScreens)->after(0, this, [self] {
            if (self)
                self->offerPasswordBack();
        });
    }
}
