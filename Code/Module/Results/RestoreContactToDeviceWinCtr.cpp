/*
 * Takes a contact restore from the item list to its finish code. startRestore keeps the contacts
 * of the list and hands them to the shared contact manager, whose reports come back through
 * m_reports. Each contact handled moves the bar by way of contactDone, and the completion report
 * goes to setFinishedWithDict, which picks the closing text and calls the stored handler. A stop
 * drops that handler first, so a late completion can change only what the sheet shows.
 */
#include "RestoreContactToDeviceWinCtr.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/DeviceReports.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Sifterkit/IOSContactItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QLabel>

RestoreContactToDeviceWinCtr::RestoreContactToDeviceWinCtr(QObject *parent)
    : RestoreSheetWinCtr(QStringLiteral("RestoreContactToDeviceWinCtr"), parent)
    , m_reports(new DeviceReports(this))
{
    connect(m_reports, &DeviceReports::contactRestoreBegan, this,
        [] { VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidBegin")); });
    connect(m_reports, &DeviceReports::contactRestoreStopped, this,
        [] { VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidStop")); });
    connect(m_reports, &DeviceReports::contactRestored, this, &RestoreContactToDeviceWinCtr::contactDone);
    // A failed contact moves the bar like a restored one. Its error code is dropped here; failures
    // show only in the final counts.
    connect(m_reports, &DeviceReports::contactRestoreFailed, this,
        [this](qint32, qint64 index, qint64 total) { contactDone(index, total); });
    connect(m_reports, &DeviceReports::contactRestoreCompleted, this, [this](qint64 succeeded, qint64 total) {
        VXLog::shared()->writeData(QStringLiteral("IOSDeviceContactManagerRestoreDidEnd"));
        // Set before the outcome is shown, so the finish handler called from there already finds
        // the sheet finished.
        m_isFinished = true;
        setFinishedWithDict(
            {{QStringLiteral("SuccessedCount"), succeeded}, {QStringLiteral("TotalCount"), total}});
    });
}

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
    // Items of another kind give a null cast and are left out.
    for (const IOSBaseItemPtr &item : contacts) {
        if (auto contact = item_cast<IOSContactItem>(item))
            list.append(contact);
    }
    IOSDeviceContactManager *manager = IOSDeviceContactManager::shareManager();
    // Listening comes before the start, so the first reports are not missed.
    m_reports->listenTo(manager);
    manager->restoreDevice(device, list);
}

void RestoreContactToDeviceWinCtr::updateProgress(float percent)
{
    // The label is tested inside the posted call, on the GUI thread, so a report that finds no
    // label is dropped.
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
    // Zero is tested before equality: 0 of 0 counts as a failure (-1), not as a full success.
    if (restored == 0) {
        showLine(NSLocalizedString(QStringLiteral("Failed to restore contacts to device.")));
        code = -1;
    } else if (restored == total) {
        showFigureLine(QStringLiteral("%@ %d%%"), QStringLiteral("%d%%"),
            NSLocalizedString(QStringLiteral("Restoring contacts successfully.")), QStringLiteral("100%"));
        code = 0;
    } else {
        // The placeholders are filled in order. With 7 of 10 restored the first %d becomes 7; the
        // second search then finds the other one, which becomes 3, the contacts not restored.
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

void RestoreContactToDeviceWinCtr::contactDone(qint64 index, qint64 total)
{
    // Contact 3 of 8 gives 37.5. A total of zero gives 100 instead of a division by zero.
    updateProgress(total > 0 ? float(double(index) / double(total) * 100.0) : 100.f);
}
