// The scan page below iOS 13: the device's reports, the progress timer,
// Stop, the device's departure and the questions after a scan.
#include "DeviceAnalyViewCtr.h"

#include "Results/DataSelectViewController.h"
#include "DeviceScreens/BackupPasswordOffer.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/PasswordShow.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "DeviceScreens/SetBackupPasswordWinCtr.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/DeviceReports.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/Workspace.h"
#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QLabel>
#include <QUrl>

#include <cmath>

namespace {

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// Rounds the time since start to whole minutes, halves upward: 89 seconds give 1, 90 give 2, and
// 20 seconds are sent as 0. Nothing is sent when start was not set, or when the computer's clock
// shows no time passed or went backwards.
void sendMinutes(const QString &action, const QDateTime &start)
{
    if (!start.isValid())
        return;
    const qint64 seconds = start.secsTo(QDateTime::currentDateTime());
    if (seconds > 0)
        UsageEvent::send(
            UsageCategory::RecoverFormDevice, action, QString::number(int(std::lround(seconds / 60.0))));
}

// Measuring the folder can take a while, so it runs through Dispatch::async and the caller goes on
// at once. The lambda captures nothing of the page, so the page may be deleted meanwhile.
void gaBackupFiles()
{
    Dispatch::async([] {
        const qint64 size = GlobalFunction::fileSizeAtPath(GlobalFunction::getBackupDir());
        // Integer division drops the fraction: 1,999,999,999 bytes are sent as 1, anything below
        // 1,000,000,000 as 0.
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupSpace"),
            QString::number(int(size / 1000000000)));
    });
}
} // namespace

// ------------------------------------------------------------------ Progress

void DeviceAnalyViewCtr::startProgressTimer()
{
    // The choice of data types is locked while the scan runs, so it cannot change under it.
    if (m_selectedViewCtr)
        m_selectedViewCtr->setupAllButtonEnable(false);
    m_lblTip->show();
    m_progressView->show();
    m_progressView->setBackgroundColor(ColorManager::progressBackgroundColor());
    m_progressView->setProgressColor(ColorManager::themeColor());
    m_progressView->setCornerRadius(4);
    m_progressView->setMinValue(0);
    m_progressView->setMaxValue(100);
    m_progressView->startAnimation();
    const QString tip = NSLocalizedString(QStringLiteral("Analysing your device, please wait…"));
    m_lblTip->setText(
        NSLocalizedString(QStringLiteral("%1 %2"))
            .arg(tip.toHtmlEscaped(),
                QStringLiteral("<span style=\"color:%1\">0%</span>").arg(ColorManager::themeColor().name())));
    // The counter and the running flag must be set before the first updateProgress, which returns
    // at once without the flag and would then schedule no further tick.
    m_progressNum = 0;
    m_timerRunning = true;
    // A tick still waiting from an earlier run carries the old number and drops out. Otherwise two
    // chains of ticks would advance the same counter and the bar would run twice as fast.
    ++m_timerGeneration;
    updateProgress();
}

// Draws one step and schedules the next a second later. The percentage is derived from the number
// of ticks through progressForTick, not from what the backup reports.
void DeviceAnalyViewCtr::updateProgress()
{
    if (!m_timerRunning)
        return;
    const int n = m_progressNum;
    // Ticks 0 to 1409 move the bar, about 23 and a half minutes at one a second. After that the
    // label and bar stand still, while the timer goes on until stopProgressTimer.
    if (n <= 1409) {
        float p = progressForTick(n);
        // Elapsed time alone must not show a finished scan, so a value of 100 or more is shown as
        // 99.9.
        if (p >= 100)
            p = 99.9f;
        const QString tip = NSLocalizedString(QStringLiteral("Analysing your device, please wait…"));
        const QString number
            = QStringLiteral("<span style=\"color:%1\">%2</span>")
                  .arg(ColorManager::themeColor().name(), QString::asprintf("%.1f%%", double(p)));
        m_lblTip->setText(NSLocalizedString(QStringLiteral("%1 %2")).arg(tip.toHtmlEscaped(), number));
        m_progressNum = n + 1;
        m_progressView->setProgressValue(p);
    }
    // Taken by value when the tick is scheduled. Scheduled with 5 and stopped before it fires, the
    // tick finds 6 and ends without scheduling another.
    const quint64 generation = m_timerGeneration;
    QPointer<DeviceAnalyViewCtr> self(this);
    Clock::current(Clock::DeviceScreens)->after(1000, this, [self, generation] {
        if (self && self->m_timerGeneration == generation)
            self->updateProgress();
    });
}

// Can be called repeatedly, as the end of the analysis, the end of the backup, the failure box and
// the device's departure do. The flag blocks a direct updateProgress and the new generation
// cancels the waiting tick; the last percentage stays on the bar.
void DeviceAnalyViewCtr::stopProgressTimer()
{
    m_timerRunning = false;
    ++m_timerGeneration;
    if (m_progressView)
        m_progressView->stopAnimation();
}

// -------------------------------------------------------------------- Export

void DeviceAnalyViewCtr::connectReports()
{
    // Call this once for a page: a second call would leave the first object connected beside the
    // new one. The connections have the page as their context and end with it.
    m_reports = new DeviceReports(this);
    connect(m_reports, &DeviceReports::exportBegan, this, [this] {
        log(QStringLiteral(">>> export began"));
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BeginExportPhoto"));
        m_startExportTime = QDateTime::currentDateTime();
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnaylyViewCtrDidExportBegin();
    });
    connect(m_reports, &DeviceReports::exportEnded, this, &DeviceAnalyViewCtr::exportEnded);
    // A failed export does not end the scan: it goes through exportEnded like a successful one, so
    // the backup can still follow.
    connect(m_reports, &DeviceReports::exportFailed, this, [this](int error) {
        m_isAnalying = false;
        log(QStringLiteral(">>> export failed: %1").arg(error));
        exportEnded();
    });
    // Unlike a failure, a stop does not go on to exportEnded, so no backup starts from here.
    connect(m_reports, &DeviceReports::exportStopped, this, [this] {
        log(QStringLiteral(">>> export stopped"));
        m_isAnalying = false;
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnalyViewCtrDidExportStop();
    });

    connect(m_reports, &DeviceReports::backupReadyBegan, this, [] {
        log(QStringLiteral(">>> backup ready began"));
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("StartAnalysisDevice"));
    });
    connect(m_reports, &DeviceReports::backupReadyCompleted, this, [this] {
        log(QStringLiteral(">>> backup ready completed"));
        // backupEnded reads this flag later to tell a failure during the analysis from one after
        // it.
        m_isAnalyFinished = true;
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnaylyViewCtrDidAnalyFinished();
        stopProgressTimer();
    });
    connect(m_reports, &DeviceReports::backupBegan, this, &DeviceAnalyViewCtr::backupBegan);
    connect(m_reports, &DeviceReports::backupPasscodeShown, this, [this] {
        log(QStringLiteral(">>> the device shows its passcode prompt"));
        if (ScreenLockWindowController *window = m_screenLockWindowController16_1) {
            // The member is emptied before the window is ended, so backupEnded or stopBackup
            // cannot end it a second time. backupBegan, waiting in runModal, deletes the window.
            m_screenLockWindowController16_1 = nullptr;
            window->endWithCode(0);
        }
    });
    connect(m_reports, &DeviceReports::backupProgress, this, [this](float percent) {
        if (DeviceAnalyViewCtrDelegate *d = delegate())
            d->deviceAnalyViewCtrBackupProgress(percent);
    });
    connect(m_reports, &DeviceReports::backupFileCompleted, this,
        [this](const QString &deviceFileName, const QString &localFileName) {
            if (DeviceAnalyViewCtrDelegate *d = delegate())
                d->deviceAnaylyViewCtrDidBackup(deviceFileName, localFileName);
        });
    connect(m_reports, &DeviceReports::backupEnded, this, [this](int result, const QString &path, int error) {
        log(QStringLiteral("backupManager result path %1 error %2").arg(path).arg(error));
        backupEnded(result, error);
    });
}

// -------------------------------------------------------------------- Export

void DeviceAnalyViewCtr::exportEnded()
{
    // Both events go out before the checks below, so they are also sent when the device has left
    // or the export was stopped.
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ExportPhotoFinish"));
    sendMinutes(QStringLiteral("ExportPhotoTime"), m_startExportTime);
    // m_isTransferFinished lets one export lead to one backup. stopBackup sets it too, so an
    // export that ends after Stop does not start a backup.
    if (!m_device || m_device->deviceState() == 0 || m_deviceGone || m_isTransferFinished)
        return;
    log(QStringLiteral(">>> export ended"));
    m_isTransferFinished = true;
    if (DeviceAnalyViewCtrDelegate *d = delegate())
        d->deviceAnalyViewCtrDidExportFinished();
    backUP();
}

// -------------------------------------------------------------------- Backup

void DeviceAnalyViewCtr::backupBegan(const QString &backupFolder)
{
    log(QStringLiteral(">>> backup began: %1").arg(backupFolder));
    m_backupPath = backupFolder;
    if (DeviceAnalyViewCtrDelegate *d = delegate())
        d->deviceAnaylyViewCtrDidBackupBegin(backupFolder);
    const QString version = m_device ? m_device->iOSVersion() : QString();
    log(QStringLiteral(">>> iOSVersion %1").arg(version));
    if (PasswordShow::needShowPasswordWindow(version) && !m_screenLockWindowController16_1) {
        auto *window = new ScreenLockWindowController(this);
        window->setShowAgain(false);
        // Stored before runModal, which blocks here: the reports that arrive meanwhile, and
        // stopBackup, find the window through this member and end it.
        m_screenLockWindowController16_1 = window;
        // The user closing the window is just logged; the backup goes on.
        if (window->runModal() == -1)
            log(QStringLiteral(">>> passcode window closed by the user"));
        window->deleteLater();
    }
}

// Settles the timer, the passcode window and the flags before the delegate is told. Result 2 is a
// stop, 0 a success, and other values are failures described by error.
void DeviceAnalyViewCtr::backupEnded(int result, int error)
{
    sendMinutes(QStringLiteral("UnderiOS13BackupTime"), m_startBackupTime);
    stopProgressTimer();
    if (ScreenLockWindowController *window = m_screenLockWindowController16_1) {
        m_screenLockWindowController16_1 = nullptr;
        window->endWithCode(0);
    }
    m_isBackUpFinished = true;
    m_isAnalying = false;
    DeviceAnalyViewCtrDelegate *d = delegate();
    if (result == 2) {
        if (d)
            d->deviceAnalyViewCtrDidBackupStop();
        gaBackupFiles();
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupComplete"));
    } else if (result == 0) {
        if (d)
            d->deviceAnalyViewCtrDidBackupFinished();
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BackupComplete"));
        gaBackupFiles();
    } else {
        if (d)
            d->deviceAnaylyViewCtrDidBackupError(error);
        m_isBackupError = true;
        // Errors 23 and 33 reach the delegate and the usage events like other errors, but bring up
        // no failure box.
        if (error != 23 && error != 33) {
            UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("ScanDeviceProgress"),
                QStringLiteral("BackupErrorCode"));
            QPointer<DeviceAnalyViewCtr> self(this);
            // The box waits for an answer, so it is opened after this report has returned. Its 200
            // ms come before the 400 ms of offerPasswordMarks, which gives the order failure box,
            // then password question.
            Clock::current(Clock::DeviceScreens)->after(200, this, [self] {
                if (self)
                    self->runEorrorBackUp();
            });
        }
        if (!m_isAnalyFinished)
            UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("AnalyzingDevice"),
                QStringLiteral("AnalyzeDeviceFail"));
        UsageEvent::send(
            UsageCategory::RecoverFormDevice, QStringLiteral("BackupCode"), QString::number(error));
    }
    offerPasswordMarks();
}

void DeviceAnalyViewCtr::runEorrorBackUp()
{
    // A device that has left gets no failure box, and the page is not reset here.
    if (!m_device || m_device->deviceState() == 0 || m_deviceGone)
        return;
    const qint64 answer = MessageWindowController::showMessage(
        NSLocalizedString(QStringLiteral("Scan failed, please reconnect your device and try again. If it "
                                         "still can't scan after reconnection, please give us Feedback.")),
        QString(), 1, NSLocalizedString(QStringLiteral("OK")), NSLocalizedString(QStringLiteral("Feedback")));
    // 0 stands for the last button, Feedback. The page is reset below whichever button was chosen.
    if (answer == 0)
        Workspace::openURL(QUrl(URLManager::contactUSURL()));
    stopProgressTimer();
    setInitState();
}

void DeviceAnalyViewCtr::offerPasswordMarks()
{
    // Cleared even when no marker is pending; the lasting record is the marker kept for the
    // device's UDID.
    m_userPasswordRemoved = false;
    if (!m_device || !BackupPasswordMarker::anyPending(m_device->UDID()))
        return;
    QPointer<DeviceAnalyViewCtr> self(this);
    // After the failure box, when there is one.
    Clock::current(Clock::DeviceScreens)->after(400, this, [self] {
        // Checked again because the device may have left during the 400 ms.
        if (!self || !self->m_device || self->m_deviceGone)
            return;
        self->m_passwordOffer->start(self->m_device, self->view());
    });
}

// ------------------------------------------------------- Stop and departure

void DeviceAnalyViewCtr::stopBackup()
{
    // The flags tell which stages still need a stop. During the backup the transfer flag is
    // already set, so just the backup is stopped; during the export neither is set and both
    // managers are told. Setting the flag before stopExport keeps a late export report from
    // starting the backup.
    if (!m_isTransferFinished) {
        m_isTransferFinished = true;
        IOSDeviceFileManager::shareManager()->stopExport();
    }
    if (!m_isBackUpFinished) {
        m_isBackUpFinished = true;
        IOSBackupManager::shareManager()->stopBackUp();
    }
    QPointer<DeviceAnalyViewCtr> self(this);
    // Ending the window lets runModal in backupBegan return. The page may be gone by the time this
    // runs, hence the check of self.
    Dispatch::toMain(this, [self] {
        if (self && self->m_screenLockWindowController16_1) {
            ScreenLockWindowController *window = self->m_screenLockWindowController16_1;
            self->m_screenLockWindowController16_1 = nullptr;
            window->endWithCode(0);
        }
    });
    m_rightBtn->setEnabled(true);
    // A stop in the export never reaches the backup's end: the user's own
    // password is offered back from here too.
    offerPasswordMarks();
}

void DeviceAnalyViewCtr::deviceDisConnect()
{
    // Set first, because closing a window lets the code waiting behind it continue, and that code
    // must already see the device as gone. A failure box or password offer still waiting on its
    // timer is dropped by the same flag. The backup is not stopped here: the caller does that with
    // stopBackup.
    m_deviceGone = true;
    if (EnterEncryptPasswordWinCtr *window = m_passwordCtr) {
        m_passwordCtr = nullptr;
        window->closeWithCode(-4);
    }
    if (MessageWindowController *box = m_messageCtr) {
        m_messageCtr = nullptr;
        box->endModal(-1);
    }
    m_passwordOffer->deviceGone();
    stopProgressTimer();
    m_rightBtn->setEnabled(true);
}
