#include "RestoreSMSToDeviceWinCtr.h"

#include "Dispatch.h"
#include "GlobalFunction.h"
#include "MessageWindowController.h"
#include "VXGALogManager.h"
#include "VXLog.h"

#include "private/RestoreSheetView.h"

RestoreSMSToDeviceWinCtr::RestoreSMSToDeviceWinCtr(QObject *parent)
    : WindowController(parent)
{
}

QDialog *RestoreSMSToDeviceWinCtr::loadWindow()
{
    RestoreSheetView::Parts parts;
    QDialog *dialog = RestoreSheetView::build(QStringLiteral("RestoreSMSToDeviceWinCtr"), &parts);
    m_bgView = parts.bgView;
    m_lblTitle = parts.lblTitle;
    m_progress = parts.progress;
    m_cancelBtn = parts.cancelBtn;
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &RestoreSMSToDeviceWinCtr::cancelRestore);
    return dialog;
}

void RestoreSMSToDeviceWinCtr::windowDidLoad()
{
    updateProgress(0);
    m_lblTitle->setFocus();
}

void RestoreSMSToDeviceWinCtr::startRestore(const QVariantList &conversations, const IOSDevicePtr &device,
                                            const QString &backupPath)
{
    if (conversations.isEmpty())
        return;
    window();
    m_isFinished = false;
    VXAsyncGALog(QStringLiteral("RecoveryRate"), QStringLiteral("StartRecoveryDevice"));
    RestoreManager *manager = RestoreManager::shareManager();
    manager->setDelegate(this);
    const QVariantMap root{{QStringLiteral("SMS_content"), conversations}};
    manager->restoreDevice(device, 0, 0, GlobalFunction::encodeToJosnString(root), backupPath);
}

void RestoreSMSToDeviceWinCtr::updateProgress(float percent)
{
    if (m_isFinished.load() || !m_lblTitle)
        return;
    m_lblTitle->setText(RestoreSheetView::percentLine(NSLocalizedString(QStringLiteral("%@ %.1f%%")), QStringLiteral("%.1f%%"),
                                                      NSLocalizedString(QStringLiteral("Restoring messages…")),
                                                      QString::number(percent, 'f', 1) + u'%'));
    m_progress->setProgressValue(percent);
    m_shown = percent;
}

void RestoreSMSToDeviceWinCtr::RestoreManagerBegin(RestoreManager *)
{
    Dispatch::toMain(this, [this] {
        if (!m_isFinished.load() && m_progress) {
            m_progress->setProgressValue(0);
            m_shown = 0;
        }
    });
}

void RestoreSMSToDeviceWinCtr::RestoreManagerProgess(RestoreManager *, float percent)
{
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
    VXAsyncGALog(QStringLiteral("RecoveryRate"), QStringLiteral("RecoveryDeviceSuccess"));
}

void RestoreSMSToDeviceWinCtr::RestoreManagerFaild(RestoreManager *, qint32 error, qint32 restoreStep)
{
    VXLog::shared()->writeData(QStringLiteral("RestoreManagerFaild error %1 step: %2").arg(error).arg(restoreStep));
    Dispatch::toMain(this, [this] { setFailed(); });
}

void RestoreSMSToDeviceWinCtr::RestoreManagerStop(RestoreManager *, qint32 restoreStep)
{
    VXLog::shared()->writeData(QStringLiteral("RestoreManagerStop  step: %1").arg(restoreStep));
    // A stopped restore is counted as stopped, not as a success.
    VXAsyncGALog(QStringLiteral("RecoveryRate"), QStringLiteral("RecoveryDeviceStop"));
    Dispatch::toMain(this, [this] { setFailed(); });
}

void RestoreSMSToDeviceWinCtr::setFinished()
{
    m_isFinished = true;
    if (!m_lblTitle)
        return;
    m_lblTitle->setText(RestoreSheetView::plainLine(NSLocalizedString(QStringLiteral("Restore messages successfully. Your device will restart!"))));
    m_progress->setProgressValue(100);
    m_progress->hide();
    m_cancelBtn->setText(NSLocalizedString(QStringLiteral("OK")));
}

void RestoreSMSToDeviceWinCtr::setFailed()
{
    m_isFinished = true;
    if (!m_lblTitle)
        return;
    m_progress->hide();
    m_lblTitle->setText(RestoreSheetView::plainLine(NSLocalizedString(QStringLiteral("Failed to restore messages to device."))));
    m_cancelBtn->setText(NSLocalizedString(QStringLiteral("OK")));
}

void RestoreSMSToDeviceWinCtr::cancelRestore()
{
    if (!m_isFinished.load()) {
        const qint64 answer = MessageWindowController::showMessage(NSLocalizedString(QStringLiteral("Are you sure you want to cancel?")),
                                                                   QString(), 0, NSLocalizedString(QStringLiteral("No")),
                                                                   NSLocalizedString(QStringLiteral("Yes")));
        if (answer != 0)
            return;
        RestoreManager::shareManager()->stopRestore();
    }
    endSheet(0);
    close();
}
