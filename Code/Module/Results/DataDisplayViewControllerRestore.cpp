// The results screen's Recover to Device: the checks before a restore and the
// hand-over to the contact or message restore sheets.

#include "DataDisplayViewController.h"

#include "AppDataTypeEntity.h"
#include "FindMyiPhoneTipWin.h"
#include "RestoreContactToDeviceWinCtr.h"
#include "RestoreSMSToDeviceWinCtr.h"

#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "AppUI/AlertManager.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"
#include "DataManager/DataSourceEvents.h"
#include "DataManager/IOSDataManager.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Foundation/Localizable.h"

#include <QPointer>

#include <algorithm>

namespace {

// The test in recoverSMSContinue refuses a value equal to this limit: 99999999 free bytes are
// turned down, 100000000 pass.
constexpr qint64 kDeviceFreeBytesNeeded = 99999999; // more than this must be free on the device
constexpr qint64 kMacFreeBytesNeeded = 2000000000;

void tell(const char *message)
{
    MessageWindowController::showMessage(loc(message), QString(), 1, NSLocalizedString(QStringLiteral("OK")));
}

// Gives the label for the DataType usage event. A source without a recover action of its own
// borrows the device source's label, so that its name being empty does not leave the event
// unlabelled.
QString sourceName(DataDisplaySource source)
{
    const QString name = DataSourceEvents::recoverAction(source);
    return name.isEmpty() ? DataSourceEvents::recoverAction(DataDisplaySourceDevice) : name;
}

bool isICloud(DataDisplaySource source)
{
    return source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup;
}

// The first device of the framework, checked as a restore needs it; null
// (after telling the user) when it cannot take a restore.
IOSDevicePtr checkedDevice()
{
    const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
    // Only the first device in the list is considered, even when several are connected. An empty
    // list becomes null and shares the "please connect" message with a device in state None.
    const IOSDevicePtr device = devices.isEmpty() ? nullptr : devices.constFirst();
    if (!device || device->deviceState() == DeviceStateNone) {
        tell("Please connect the device you want to restore.");
        return nullptr;
    }
    // This comes before the state switch, so a device in DFU or recovery mode that also needs an
    // iTunes update gets the iTunes alert first.
    if (GlobalFunction::isNeedUpdateITunes(device)) {
        AlertManager::runAlert(device, AlertTypeNeedITunes);
        return nullptr;
    }
    switch (device->deviceState()) {
    case DeviceStateNormal:
        return device;
    case DeviceStateDFU:
        AlertManager::runAlert(device, AlertTypeExitDFU);
        return nullptr;
    case DeviceStateRecovery:
        AlertManager::runAlert(device, AlertTypeExitRecovery);
        return nullptr;
    // None was handled above, so whatever is left besides normal, DFU and recovery is answered
    // with the unlock-and-trust alert.
    default:
        AlertManager::runAlert(device, AlertTypeUnlockAndTrust);
        return nullptr;
    }
}

// A missing manager and a missing model both give an empty list, so callers treat them like an
// empty selection and need no null checks of their own.
IOSItemList selectedOf(IOSDataManager *manager, IOSDataType type)
{
    IOSBaseModel *model = manager ? manager->modelForType(type) : nullptr;
    return model ? model->selectedItems() : IOSItemList();
}

} // namespace

RestoreContactToDeviceWinCtr *DataDisplayViewController::restoreContactWinCtr() const
{
    return m_restoreContactWinCtr;
}

RestoreSMSToDeviceWinCtr *DataDisplayViewController::restoreSMSWinCtr() const
{
    return m_restoreSMSWinCtr;
}

FindMyiPhoneTipWin *DataDisplayViewController::findMyiPhoneWinCtr() const
{
    return m_findMyiPhoneWinCtr;
}

EnterEncryptPasswordWinCtr *DataDisplayViewController::passwordCtr() const
{
    return m_passwordCtr;
}

// Dispatches on the source first and the data type second. Social app data goes to the delegate;
// otherwise the current row decides between the contact and the message path, and other types do
// nothing.
void DataDisplayViewController::clickRecoverToDeviceAction()
{
    GAClickRecoverTo(QStringLiteral("Device"));
    const DataDisplaySource source = dataDisplaySource();
    if (source == DataDisplaySourceDevice || source == DataDisplaySourceITunes)
        UsageEvent::send(DataSourceEvents::category(source), DataSourceEvents::clickAction(source));

    if (source == DataDisplaySourceSocialApp) {
        if (DataDisplayViewDelegate *owner = delegate())
            owner->restoreSocialAppToDevice();
        return;
    }
    // Type 0 stands in when no row is current and matches neither branch below, so the click
    // starts no restore.
    const qint64 type = m_currentDataTypeEntity ? m_currentDataTypeEntity->type() : 0;
    if (type == IOSDataTypeContact) {
        recoverContactToDevice();
        // These events follow the call whatever its outcome, so they also count clicks that
        // stopped at an empty selection or an unsuitable device.
        UsageEvent::send(UsageCategory::RecoverProportion, QStringLiteral("Contact"),
            QStringLiteral("RecoverToDevice002"));
        UsageEvent::send(UsageCategory::DataType, sourceName(source), QStringLiteral("Contact"));
    } else if (type == IOSDataTypeSMS) {
        recoverMessageToDevice();
        UsageEvent::send(
            UsageCategory::RecoverProportion, QStringLiteral("Message"), QStringLiteral("RecoverToDevice"));
        UsageEvent::send(UsageCategory::DataType, sourceName(source), QStringLiteral("Messages"));
    }
}

void DataDisplayViewController::recoverContactToDevice()
{
    const DataDisplaySource source = dataDisplaySource();
    // The selection is read once, and this same list is later handed to startRestore.
    const IOSItemList selected = selectedOf(currentDataManager(), IOSDataTypeContact);
    if (selected.isEmpty()) {
        if (isICloud(source))
            UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("iCloudClickRecover"),
                QStringLiteral("Null"));
        tell("Please select the data you want to recover.");
        return;
    }
    // Sent before the device check, so it counts the click itself; iCloudStartRecoveryDevice below
    // is sent only once a usable device was found.
    if (isICloud(source))
        UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("iCloudClickRecover"),
            QStringLiteral("Contact"));
    const IOSDevicePtr device = checkedDevice();
    if (!device)
        return;

    // The previous window is released before the member is overwritten, as its pointer would be
    // lost afterwards. deleteLater postpones the destruction to the event loop, so code of that
    // window still running can finish.
    if (m_restoreContactWinCtr)
        m_restoreContactWinCtr->deleteLater();
    if (isICloud(source))
        UsageEvent::send(UsageCategory::RecoveryRateiCloud, QStringLiteral("iCloudStartRecoveryDevice"));
    m_restoreContactWinCtr = new RestoreContactToDeviceWinCtr(this);
    // The callback captures just the source, by value, and so does not depend on this controller
    // still existing. A code of -1 is not counted as a success; other codes are, for iCloud
    // sources only.
    m_restoreContactWinCtr->startRestore(selected, device, [source](qint64 code) {
        if (code != -1 && isICloud(source))
            UsageEvent::send(
                UsageCategory::RecoveryRateiCloud, QStringLiteral("iCloudRecoveryDeviceSuccess"));
    });
    m_restoreContactWinCtr->beginSheet(view()->window(), [](int) {});
}

// First half of the message path: selection, device, then the Find My iPhone state. The storage
// and encryption checks follow in recoverSMSContinue, reached directly or through the prompt.
void DataDisplayViewController::recoverMessageToDevice()
{
    // Only emptiness matters here; the sessions to restore are read again when the restore really
    // starts.
    if (selectedOf(currentDataManager(), IOSDataTypeSMS).isEmpty()) {
        tell("Please select the data you want to recover.");
        return;
    }
    const IOSDevicePtr device = checkedDevice();
    if (!device)
        return;
    // Only 0 skips the prompt. Any other value, not just 1, makes the user go through the Find My
    // iPhone window first.
    if (IOSBackupManager::shareManager()->isFindMyIphone(device) == 0) {
        recoverSMSContinue(device);
        return;
    }
    if (m_findMyiPhoneWinCtr)
        m_findMyiPhoneWinCtr->deleteLater();
    m_findMyiPhoneWinCtr = new FindMyiPhoneTipWin(this);
    m_findMyiPhoneWinCtr->setDevice(device);
    QPointer<FindMyiPhoneTipWin> prompt = m_findMyiPhoneWinCtr;
    // The sheet's own argument is ignored and the window's returnCode decides: 1 continues,
    // anything else ends the restore silently. The QPointer turns null if the window has been
    // destroyed by then, which also ends it.
    m_findMyiPhoneWinCtr->beginSheet(view()->window(), [this, prompt, device](int) {
        if (prompt && prompt->returnCode() == 1)
            recoverSMSContinue(device);
    });
}

void DataDisplayViewController::recoverSMSContinue(const IOSDevicePtr &device)
{
    // Refreshed before the capacity is read, because time may have passed in the Find My iPhone
    // prompt since the device was checked.
    device->refreshInfo();
    if (device->freeCapacity() <= kDeviceFreeBytesNeeded) {
        tell("Insufficient storage space! Please clean up and try again.");
        return;
    }
    // Here 0 means there is enough room; a non-zero result stops the restore.
    if (GlobalFunction::isSpaceEnough(kMacFreeBytesNeeded, QString()) != 0) {
        tell("Insufficient disk space! Please release space and try again.");
        return;
    }
    // Held as a lambda because it runs either at once or after the password sheet. The device is
    // captured by value, since the reference parameter may no longer be valid when that sheet
    // closes.
    auto start = [this, device] {
        const IOSItemList sessions = selectedOf(currentDataManager(), IOSDataTypeSMS);
        const QVariantList content = messageRestoreContent(sessions);
        // Counts the attachments the window will report as not restored. A message flagged as an
        // attachment counts at least once, even with an empty list: messages with 3 files, with
        // the flag but no files, and with plain text give 3 + 1 + 0 = 4.
        qint64 attachments = 0;
        for (const IOSBaseItemPtr &item : sessions) {
            const auto session = item_cast<IOSBaseSessionItem>(item);
            for (const IOSBaseItemPtr &message : session ? session->selectedContents() : IOSItemList()) {
                const auto single = item_cast<IOSBaseSingleItem>(message);
                if (single && single->isAttachment())
                    attachments += std::max<qint64>(1, single->attachments().size());
            }
        }
        if (m_restoreContactWinCtr)
            m_restoreContactWinCtr->deleteLater();
        if (m_restoreSMSWinCtr)
            m_restoreSMSWinCtr->deleteLater();
        m_restoreSMSWinCtr = new RestoreSMSToDeviceWinCtr(this);
        m_restoreSMSWinCtr->setAttachmentsNotRestored(attachments);
        m_restoreSMSWinCtr->startRestore(content, device, backupPath());
        m_restoreSMSWinCtr->beginSheet(view()->window(), [](int) {});
    };
    // Only 0 starts without a password; any other value opens the password sheet first.
    if (IOSBackupManager::shareManager()->isDeviceBackupEncrypted(device) == 0) {
        start();
        return;
    }
    if (m_passwordCtr)
        m_passwordCtr->deleteLater();
    m_passwordCtr = new EnterEncryptPasswordWinCtr(this);
    m_passwordCtr->setDevice(device);
    // Code 0 means go on here, unlike the Find My iPhone prompt, where 1 does. Any other code
    // drops the restore without a message.
    m_passwordCtr->beginSheet(view()->window(), [start](int code) {
        if (code == 0)
            start();
    });
}

QVariantList DataDisplayViewController::messageRestoreContent(const IOSItemList &sessions)
{
    // One dictionary per conversation: its record with "content" the records
    // of its chosen messages, in order.
    QVariantList content;
    for (const IOSBaseItemPtr &item : sessions) {
        const auto session = item_cast<IOSBaseSessionItem>(item);
        if (!session)
            continue;
        // This is a copy, so inserting "content" below leaves the session's own record unchanged.
        // A "content" entry already in the record is replaced in the copy.
        QVariantMap conversation = session->rawData();
        QVariantList messages;
        for (const IOSBaseItemPtr &message : session->selectedContents()) {
            if (const auto single = item_cast<IOSBaseSingleItem>(message))
                messages.append(single->rawData());
        }
        // A session with no chosen messages still gets a dictionary, with an empty "content" list.
        conversation.insert(QStringLiteral("content"), messages);
        content.append(conversation);
    }
    return content;
}
