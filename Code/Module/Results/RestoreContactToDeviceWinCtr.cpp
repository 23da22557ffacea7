#include "RestoreContactToDeviceWinCtr.h"

#include "Dispatch.h"
#include "IOSContactItem.h"
#include "MessageWindowController.h"
#include "VXLog.h"

#include "private/RestoreSheetView.h"

RestoreContactToDeviceWinCtr::RestoreContactToDeviceWinCtr(QObject *parent)
    : WindowController(parent)
{
}

QDialog *RestoreContactToDeviceWinCtr::loadWindow()
{
    RestoreSheetView::Parts parts;
    QDialog *dialog = RestoreSheetView::build(QStringLiteral("RestoreContactToDeviceWinCtr"), &parts);
    m_bgView = parts.bgView;
    m_lblTitle = parts.lblTitle;
    m_progress = parts.progress;
    m_cancelBtn = parts.cancelBtn;
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &RestoreContactToDeviceWinCtr::cancelRestore);
    return dialog;
}

void RestoreContactToDeviceWinCtr::windowDidLoad()
{
    updateProgress(0);
}

void RestoreContactToDeviceWinCtr::startRestore(const IOSItemList &contacts, const IOSDevicePtr &device,
                                                std::function<void(qint64)> finishedHandler)
{
    window();
    m_finishedHandler = std::move(finishedHandler);
    m_isFinished = false;
    QList<std::shared_ptr<IOSContactItem>> list;
    for (const IOSBaseItemPtr &item : contacts) {
        if (auto contact = item_cast<IOSContactItem>(item))
            list.append(contact);
    }
    IOSDeviceContactManager *manager = IOSDeviceContactManager::shareManager();
    manager->setDelegate(this);
    manager->restoreDevice(device, list);
}

void RestoreContactToDeviceWinCtr::updateProgress(float percent)
{
    Dispatch::onMain(this, [this, percent] {
        if (!m_lblTitle)
            return;
        m_lblTitle->setText(RestoreSheetView::percentLine(NSLocalizedString(QStringLiteral("%@ %.1f%%")), QStringLiteral("%.1f%%"),
                                                          NSLocalizedString(QStringLiteral("Restoring contacts…")),
                                                          QString::number(percent, 'f', 1) + u'%'));
        m_progress->setProgressValue(percent);
    });
}

void RestoreContactToDeviceWinCtr::setFinishedWithDict(const QVariantMap &dict)
{
    const qint64 restored = dict.value(QStringLiteral("SuccessedCount")).toLongLong();
    const qint64 total = dict.value(QStringLiteral("TotalCount")).toLongLong();
    qint64 code = 1;
    QString line;
    if (restored == 0) {
        line = RestoreSheetView::plainLine(NSLocalizedString(QStringLiteral("Failed to restore contacts to device.")));
        code = -1;
    } else if (restored == total) {
        line = RestoreSheetView::percentLine(NSLocalizedString(QStringLiteral("%@ %d%%")), QStringLiteral("%d%%"),
                                             NSLocalizedString(QStringLiteral("Restoring contacts successfully.")), QStringLiteral("100%"));
        code = 0;
    } else {
        QString text = NSLocalizedString(QStringLiteral("recvContactHalfSuccessAndHalfFaild"));
        const int first = int(text.indexOf(QLatin1String("%d")));
        if (first >= 0)
            text.replace(first, 2, QString::number(restored));
        const int second = int(text.indexOf(QLatin1String("%d")));
        if (second >= 0)
            text.replace(second, 2, QString::number(total - restored));
        line = RestoreSheetView::plainLine(text);
    }
    if (m_lblTitle) {
        m_lblTitle->setText(line);
        m_progress->setProgressValue(100);
        m_cancelBtn->setText(NSLocalizedString(QStringLiteral("OK")));
    }
    if (m_finishedHandler)
        m_finishedHandler(code);
}

void RestoreContactToDeviceWinCtr::cancelRestore()
{
    if (!m_isFinished.load()) {
        const qint64 answer = MessageWindowController::showMessage(NSLocalizedString(QStringLiteral("Are you sure you want to cancel?")),
                                                                   QString(), 0, NSLocalizedString(QStringLiteral("No")),
                                                                   NSLocalizedString(QStringLiteral("Yes")));
        if (answer != 0)
            return;
        // A stopped restore calls no handler.
        m_finishedHandler = nullptr;
        IOSDeviceContactManager::shareManager()->stopRestore();
    }
    endSheet(0);
    close();
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *, qint64)
{
    VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidBegin"));
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreDidCompleted(IOSDeviceContactManager *, qint64 succeeded, qint64 total)
{
    VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidEnd"));
    m_isFinished = true;
    const QVariantMap dict{{QStringLiteral("SuccessedCount"), succeeded}, {QStringLiteral("TotalCount"), total}};
    Dispatch::toMain(this, [this, dict] { setFinishedWithDict(dict); });
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *)
{
    VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidStop"));
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreingSuccessed(IOSDeviceContactManager *, qint64 index, qint64 total)
{
    updateProgress(total > 0 ? float(double(index) / double(total) * 100.0) : 100.f);
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreingFailed(IOSDeviceContactManager *, qint32, qint64 index, qint64 total)
{
    updateProgress(total > 0 ? float(double(index) / double(total) * 100.0) : 100.f);
}
