#include "RestoreContactToDeviceWinCtr.h"

#include "AppUI/MessageWindowController.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Sifterkit/IOSContactItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QLabel>

RestoreContactToDeviceWinCtr::RestoreContactToDeviceWinCtr(QObject *parent)
    : RestoreSheetWinCtr(QStringLiteral("RestoreContactToDeviceWinCtr"), parent)
{ }

void RestoreContactToDeviceWinCtr::windowDidLoad()
{
    updateProgress(0);
}

void RestoreContactToDeviceWinCtr::startRestore(
    const IOSItemList &contacts, const IOSDevicePtr &device, std::function<void(qint64)> finishedHandler)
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
        if (lblTitle())
            showProgressLine(NSLocalizedString(QStringLiteral("Restoring contacts…")), percent);
    });
}

void RestoreContactToDeviceWinCtr::setFinishedWithDict(const QVariantMap &dict)
{
    const qint64 restored = dict.value(QStringLiteral("SuccessedCount")).toLongLong();
    const qint64 total = dict.value(QStringLiteral("TotalCount")).toLongLong();
    qint64 code = 1;
    window();
    if (restored == 0) {
        showLine(NSLocalizedString(QStringLiteral("Failed to restore contacts to device.")));
        code = -1;
    } else if (restored == total) {
        showFigureLine(QStringLiteral("%@ %d%%"), QStringLiteral("%d%%"),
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
        showLine(text);
    }
    progress()->setProgressValue(100);
    cancelBtn()->setText(NSLocalizedString(QStringLiteral("OK")));
    if (m_finishedHandler)
        m_finishedHandler(code);
}

bool RestoreContactToDeviceWinCtr::stopRunningRestore()
{
    // A stopped restore calls no handler.
    m_finishedHandler = nullptr;
    IOSDeviceContactManager::shareManager()->stopRestore();
    return true;
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *, qint64)
{
    VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidBegin"));
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreDidCompleted(
    IOSDeviceContactManager *, qint64 succeeded, qint64 total)
{
    VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidEnd"));
    m_isFinished = true;
    const QVariantMap dict {
        {QStringLiteral("SuccessedCount"), succeeded}, {QStringLiteral("TotalCount"), total}};
    Dispatch::toMain(this, [this, dict] { setFinishedWithDict(dict); });
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *)
{
    VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidStop"));
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreingSuccessed(
    IOSDeviceContactManager *, qint64 index, qint64 total)
{
    updateProgress(total > 0 ? float(double(index) / double(total) * 100.0) : 100.f);
}

void RestoreContactToDeviceWinCtr::IOSDeviceContactManagerRestoreingFailed(
    IOSDeviceContactManager *, qint32, qint64 index, qint64 total)
{
    updateProgress(total > 0 ? float(double(index) / double(total) * 100.0) : 100.f);
}
