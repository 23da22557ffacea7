/*
 * Hands the chosen conversations to the shared RestoreManager as JSON and turns its reports into
 * what the sheet shows. startRestore registers this object as the delegate before it starts the
 * restore. The begin, progress, finish, failure and stop reports then post their sheet updates to
 * the main thread, where m_shown and the widgets are used. setFinished and setFailed set
 * m_isFinished, after which progress is ignored and the button simply closes the sheet.
 */
#include "RestoreSMSToDeviceWinCtr.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QLabel>

RestoreSMSToDeviceWinCtr::RestoreSMSToDeviceWinCtr(QObject *parent)
    : RestoreSheetWinCtr(QStringLiteral("RestoreSMSToDeviceWinCtr"), parent)
{ }

void RestoreSMSToDeviceWinCtr::windowDidLoad()
{
    updateProgress(0);
    lblTitle()->setFocus();
}

void RestoreSMSToDeviceWinCtr::startRestore(
    const QVariantList &conversations, const IOSDevicePtr &device, const QString &backupPath)
{
    if (conversations.isEmpty())
        return;
    window();
    // Cleared before the manager starts: while the flag is set, progress reports are ignored and
    // cancelRestore closes the sheet without asking.
    m_isFinished = false;
    UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("StartRecoveryDevice"));
    RestoreManager *manager = RestoreManager::shareManager();
    manager->setDelegate(this);
    const QVariantMap root {{QStringLiteral("SMS_content"), conversations}};
    manager->restoreDevice(device, 0, 0, GlobalFunction::encodeToJosnString(root), backupPath);
}

void RestoreSMSToDeviceWinCtr::updateProgress(float percent)
{
    // The label is null until loadWindow has built the sheet, and progress arriving after the end
    // must not overwrite the outcome line.
    if (m_isFinished.load() || !lblTitle())
        return;
    showProgressLine(NSLocalizedString(QStringLiteral("Restoring messages…")), percent);
    m_shown = percent;
}

void RestoreSMSToDeviceWinCtr::RestoreManagerBegin(RestoreManager *)
{
    Dispatch::toMain(this, [this] {
        if (!m_isFinished.load() && progress()) {
            progress()->setProgressValue(0);
            m_shown = 0;
        }
    });
}

void RestoreSMSToDeviceWinCtr::RestoreManagerProgess(RestoreManager *, float percent)
{
    // The comparison runs inside the posted block, so m_shown is read and written on one thread.
    // After 40.0 a report of 39.5 is dropped, while a repeated 40.0 passes.
    Dispatch::toMain(this, [this, percent] {
        // The bar never moves back within a run.
        if (m_shown > percent)
            return;
        updateProgress(percent);
    });
}

void RestoreSMSToDeviceWinCtr::RestoreManagerFinished(RestoreManager *)
{
    Dispatch::toMain(this, [this] { setFinished(); });
    UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("RecoveryDeviceSuccess"));
}

void RestoreSMSToDeviceWinCtr::RestoreManagerFaild(RestoreManager *, qint32 error, qint32 restoreStep)
{
    VXLog::shared()->writeData(
        QStringLiteral("RestoreManagerFaild error %1 step: %2").arg(error).arg(restoreStep));
    Dispatch::toMain(this, [this] { setFailed(); });
}

void RestoreSMSToDeviceWinCtr::RestoreManagerStop(RestoreManager *, qint32 restoreStep)
{
    VXLog::shared()->writeData(QStringLiteral("RestoreManagerStop  step: %1").arg(restoreStep));
    // A stopped restore is counted as stopped, not as a success.
    UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("RecoveryDeviceStop"));
    Dispatch::toMain(this, [this] { setFailed(); });
}

void RestoreSMSToDeviceWinCtr::setFinished()
{
    m_isFinished = true;
    if (!lblTitle())
        return;
    QString text
        = NSLocalizedString(QStringLiteral("Restore messages successfully. Your device will restart!"));
    // A count of 3 adds a second sentence about 3 attachments after a space; a count of 0 leaves
    // the success line alone.
    if (m_attachmentsNotRestored > 0) {
        // Only the messages themselves go back to the device.
        text += QLatin1Char(' ')
            + NSLocalizedString(
                QStringLiteral(
                    "%@ attachments were not restored; export them to your computer to keep them."))
                  .replace(QStringLiteral("%@"), QString::number(m_attachmentsNotRestored));
    }
    showLine(text);
    progress()->setProgressValue(100);
    progress()->hide();
    cancelBtn()->setText(NSLocalizedString(QStringLiteral("OK")));
}

void RestoreSMSToDeviceWinCtr::setFailed()
{
    // Set before the label check, so the run counts as over even when no sheet has been built to
    // show it.
    m_isFinished = true;
    if (!lblTitle())
        return;
    progress()->hide();
    showLine(NSLocalizedString(QStringLiteral("Failed to restore messages to device.")));
    cancelBtn()->setText(NSLocalizedString(QStringLiteral("OK")));
}

bool RestoreSMSToDeviceWinCtr::stopRunningRestore()
{
    // The result steers cancelRestore: true lets the sheet close, false keeps it open with an
    // explanation.
    return RestoreManager::shareManager()->stopRestore();
}
