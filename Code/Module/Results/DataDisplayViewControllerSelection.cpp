// The results screen: check states between the data-type list and the right
// pane, and Recover to Mac with its outcome.
#include "DataDisplayViewController.h"

#include "AppDataTypeEntity.h"
#include "DataRecoveryWindowController.h"
#include "LeftDataViewController.h"
#include "RightDetailViewController.h"
#include "private/DataDisplayHelpers.h"

#include "AppUI/MessageWindowController.h"
#include "AppShared/UsageEvent.h"
#include "Controls/QKColorButton.h"
#include "DataManager/DataSourceEvents.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSDataOperation.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "AppKit/Workspace.h"
#include "Foundation/DiskSpace.h"

#include <QFileInfo>

using namespace DataDisplayHelpers;

// ------------------------------------------------- list and right pane

void DataDisplayViewController::tableViewSelectionDidChanged(AppDataTypeEntity *entity)
{
    // Stored before anything else because clickRecoverToDeviceAction and the check-state handlers
    // read the current row from here. It may be null, and the lines below allow for that.
    m_currentDataTypeEntity = entity;
    // The right pane is set up on the first selection, ahead of showDataWithModel, which is called
    // on it.
    if (!m_hasSetupRightView)
        setRightContentView();
    IOSDataManager *manager = currentDataManager();
    IOSBaseModel *model = manager && entity ? manager->modelForType(entity->type()) : nullptr;
    if (model)
        m_rightDetailViewController->showDataWithModel(model, entity);
    // The model has already been handed to the right pane at this point; only the button updates
    // need a loaded view.
    if (!isViewLoaded())
        return;
    bool restorable;
    // Social app data is judged by its model, other sources by a bit test on the row's type. The
    // contact and SMS bits are the two types clickRecoverToDeviceAction can dispatch, so the
    // button is hidden for rows it would ignore.
    if (dataDisplaySource() == DataDisplaySourceSocialApp)
        restorable = model && model->isSocialMessage();
    else
        restorable = entity && (entity->type() & (IOSDataTypeContact | IOSDataTypeSMS)) != 0;
    m_recoverToDeviceButton->setVisible(restorable);
    updateButtonState(!isParsing());
}

void DataDisplayViewController::tableViewCheckBoxDidChanged(qint64 state, AppDataTypeEntity *entity)
{
    IOSDataManager *manager = currentDataManager();
    if (IOSBaseModel *model = manager && entity ? manager->modelForType(entity->type()) : nullptr)
        _updateModel(model, state);
    // Rows are compared by typeFlag rather than by pointer. The right pane is refreshed only when
    // the ticked row is the one it shows; for other rows the model alone changes.
    if (entity && m_currentDataTypeEntity && entity->typeFlag == m_currentDataTypeEntity->typeFlag)
        m_rightDetailViewController->updateSelectionState(m_currentDataTypeEntity.data());
}

void DataDisplayViewController::selectAllCheckBoxDidChanged(qint64 state)
{
    if (IOSDataManager *manager = currentDataManager()) {
        // Goes through the models of the manager rather than the rows of the list, then refreshes
        // the right pane once at the end instead of after each model.
        for (IOSBaseModel *model : manager->dataModels())
            _updateModel(model, state);
    }
    m_rightDetailViewController->updateSelectionState(m_currentDataTypeEntity.data());
}

// Pushes a row's check state down to whatever its model holds: groups and their items for
// attachment, app and photo types, or items with their nested entries for the rest. Both check box
// handlers rely on it, so a new kind of nested item must be added here to follow its row.
void DataDisplayViewController::_updateModel(IOSBaseModel *model, qint64 state)
{
    const int flag = int(state);
    const IOSDataType type = model->type();
    if (model->isAttachmentType() || model->isAppType() || type == IOSDataTypePhoto
        || type == IOSDataTypePhotoVideo) {
        for (const GroupItemPtr &group : model->groupItems()) {
            group->setState(state);
            for (const IOSBaseItemPtr &item : group->items())
                item->setSelected(flag);
        }
        // Items outside the groups (a search narrowed the photo runs, a file
        // missing from every group) follow the row too.
        for (const IOSBaseItemPtr &item : model->items())
            item->setSelected(flag);
        // Models of this kind stop here; the account and session handling below is for the
        // remaining types.
        return;
    }
    for (const IOSBaseItemPtr &item : model->items()) {
        item->setSelected(flag);
        // An account nests up to two more levels: its entries, and the list each entry keeps under
        // "contents". Each level carries its own selected flag, so marking the account alone would
        // leave the deeper ones as they were.
        if (const auto account = item_cast<IOSAccountItem>(item)) {
            for (const IOSBaseItemPtr &entry : account->items()) {
                entry->setSelected(flag);
                for (const IOSBaseItemPtr &content :
                    IOSBaseModel::itemListValue(entry, QStringLiteral("contents")))
                    content->setSelected(flag);
            }
            // Contacts sit in a list separate from the account's items. Only the WeChat contact
            // type marks them, so ticking another account-based type leaves contact selections
            // alone.
            if (type == IOSDataTypeWeChatContact) {
                for (const IOSBaseItemPtr &contact : account->contacts())
                    contact->setSelected(flag);
            }
        } else if (const auto session = item_cast<IOSBaseSessionItem>(item)) {
            // Messages have flags of their own, and the restore to a device takes a session's
            // chosen messages, so marking just the session would not be enough.
            for (const IOSBaseItemPtr &content : session->contents())
                content->setSelected(flag);
        }
    }
}

// The opposite direction to tableViewCheckBoxDidChanged: the right pane reports its combined state
// and only the list row is updated, without touching the model.
void DataDisplayViewController::rightDetailViewSelectionDidChanged(qint64 state)
{
    // An unchanged state returns early, which avoids redrawing the row and keeps the two panes
    // from answering each other endlessly.
    if (!m_currentDataTypeEntity || m_currentDataTypeEntity->checkState == state)
        return;
    m_currentDataTypeEntity->checkState = state;
    m_leftDataViewController->updateSelectionState(
        m_leftDataViewController->indexForEntity(m_currentDataTypeEntity));
}

// ------------------------------------------------------ Recover to Mac

QWidget *DataDisplayViewController::mainWindow()
{
    return isViewLoaded() ? view()->window() : nullptr;
}

void DataDisplayViewController::clickRecoverToComputerAction()
{
    dataRecoverCollection();
    if (m_leftDataViewController->hasNoDataSelected()) {
        MessageWindowController::showMessage(
            loc("Please select the data you want to recover."), QString(), 1, loc("OK"));
        return;
    }
    // Events and the start time come after the selection check, so a click with nothing chosen is
    // not counted as a started recovery.
    GAClickRecoverTo(QStringLiteral("PC"));
    const DataDisplaySource source = dataDisplaySource();
    if (source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup)
        UsageEvent::send(UsageCategory::RecoveryRateiCloud, QStringLiteral("iCloudStartRecoveryPC"));
    else
        UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("StartRecoveryPC"));
    // Read again in recoverToComputerDidEnd to work out the duration.
    m_startTime = QDateTime::currentDateTime();

    if (m_dataRecoveryWindowController)
        m_dataRecoveryWindowController->deleteLater();
    m_dataRecoveryWindowController = new DataRecoveryWindowController(this);
    m_dataRecoveryWindowController->setDelegate(this);
    m_dataRecoveryWindowController->setBackupPath(backupPath());
    // The export may report back after this controller has been destroyed; the QPointer is null by
    // then and the result is dropped.
    QPointer<DataDisplayViewController> self(this);
    // All models are passed on, not just the ticked ones.
    m_dataRecoveryWindowController->recoverToComputer(dataManager()->dataModels(),
        [self](bool cancelled, bool photosFailed, qint64 result, const QString &path) {
            if (self)
                self->recoverToComputerDidEnd(cancelled, photosFailed, result, path);
        });
}

namespace {

// Why a type was not exported whole, in the user's words: the folder, the
// disk, or the type's chosen items whose files are not in the backup.
QString incompleteReason(const IOSBaseModel *model, const QString &folder)
{
    // The causes are tried from the broadest to the narrowest: an unwritable folder or a full disk
    // affects any type, so missing files are counted only when neither applies.
    if (!QFileInfo(folder).isWritable())
        return loc("the export folder could not be written to");
    const qint64 room = DiskSpace::freeBytes(folder);
    // Less than 1 MiB counts as full: 1048575 free bytes do, 1048576 do not. A negative figure is
    // not taken as a full disk, and the check moves on.
    if (room >= 0 && room < (qint64(1) << 20))
        return loc("the disk is full");
    qint64 missing = 0;
    // Without a model the list is empty, the count stays 0 and the general reason at the end is
    // returned.
    for (const IOSBaseItemPtr &item : model ? model->items() : IOSItemList()) {
        if (item->isSelected() == 0)
            continue;
        const QVariant local = item->valueForKey(QStringLiteral("localPath"));
        // An item without a "localPath" value is not counted, while one whose path is empty or
        // names no existing file is. Three chosen items, one without the value, one with an empty
        // path and one with an existing file, give 1 and the singular text.
        if (local.isValid() && (local.toString().isEmpty() || !QFileInfo::exists(local.toString())))
            ++missing;
    }
    if (missing == 1)
        return loc("1 file is missing from the backup");
    if (missing > 1)
        return loc("%1 files are missing from the backup").arg(missing);
    return loc("some items could not be written");
}

// Shows an export's outcome; only "Open Folder" opens the folder (OK and
// Escape just close the box).
void showExportResult(const QString &message, qint64 icon, const QString &folder)
{
    if (MessageWindowController::showMessage(message, QString(), icon, loc("Open Folder"), loc("OK")) == 1)
        Workspace::openFile(folder);
}

} // namespace

// Settles an export in a fixed order: cancelled, no folder, failed photos, and only then the
// result value. Each of the first three returns, so the result is looked at only for a finished
// export with an existing folder.
void DataDisplayViewController::recoverToComputerDidEnd(
    bool cancelled, bool photosFailed, qint64 result, const QString &path)
{
    // A cancelled run shows no message box and sends no usage event; its folder is opened
    // directly.
    if (cancelled) {
        Workspace::openFile(path);
        return;
    }
    m_endTime = QDateTime::currentDateTime();
    // Whole seconds as text: a run from 12:00:00 to 12:01:30 gives "90". Without a valid start
    // time it is "0".
    const QString duration = QString::number(m_startTime.isValid() ? m_startTime.secsTo(m_endTime) : 0);
    const DataDisplaySource source = dataDisplaySource();
    const bool iCloud = source == DataDisplaySourceICloud || source == DataDisplaySourceICloudBackup;
    const QString module = DataSourceEvents::module(source);
    // Sources with an empty module name send no core report. Capturing module by reference is fine
    // because the lambda is used only inside this call.
    const auto coreReport = [&module](const QStringList &labels) {
        if (!module.isEmpty())
            UsageEvent::reportCoreFunction(QStringLiteral("null"), module, 0, UsageCategory::iCloud,
                QStringLiteral("ResultRecover"), labels);
    };

    // Tested before the result, since the later branches show this path, inspect it for the
    // reasons and offer to open it.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        showMessage(loc("Recover failed!"));
        UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("RecoverPCFaile"));
        coreReport({duration, QStringLiteral("Fail"), QStringLiteral("文件不存在")});
        return;
    }
    if (photosFailed) {
        UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("RecoverPCFaile"));
        showExportResult(loc("Failed to export Photos, Photo Videos for the disconnected device."),
            MessageIconExclamation, path);
        return;
    }
    QString message;
    qint64 icon = MessageIconExclamation;
    if (result == IOSDataOperation::ExportAll) {
        // A success wears the success icon and says where the files are.
        message = loc("Recover successfully!") + QLatin1Char('\n') + loc("The files were saved in:")
            + QLatin1Char(' ') + path;
        icon = MessageIconSuccess;
        if (iCloud)
            UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("iCloudRecoverFinsh"),
                QStringLiteral("successfully"));
        else
            UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("RecoveryPCSuccess"));
    } else if (result != IOSDataOperation::ExportNothing) {
        // Which types were not written whole and why, so the user knows
        // what to check.
        QStringList lines;
        // If the recovery window is already gone the list is empty, and the user sees the general
        // sentence without per-type reasons.
        const QList<IOSDataType> incomplete = m_dataRecoveryWindowController
            ? m_dataRecoveryWindowController->incompleteTypes()
            : QList<IOSDataType>();
        for (IOSDataType type : incomplete) {
            const AppDataTypeEntity *entity = m_leftDataViewController->entityForType(type);
            const IOSBaseModel *model = dataManager() ? dataManager()->modelForType(type) : nullptr;
            // A type with no row in the list is shown by its number in hexadecimal, so a type of
            // 16 appears as "0x10".
            lines.append((entity ? entity->dataName : QStringLiteral("0x%1").arg(type, 0, 16))
                + QStringLiteral(": ") + incompleteReason(model, path));
        }
        // The total for the "%1 of %2" line, raised to the number of incomplete types when it is
        // smaller. With 5 models and 2 incomplete types the text says 2 of 5; with 1 model and 2
        // incomplete types it says 2 of 2, never 2 of 1.
        const qint64 exported
            = m_dataRecoveryWindowController ? m_dataRecoveryWindowController->recvModelsArr().size() : 0;
        message = loc("Some data was not recovered completely.");
        if (!lines.isEmpty())
            message += QLatin1Char('\n')
                + loc("%1 of %2 data types were not exported completely:")
                      .arg(lines.size())
                      .arg(std::max<qint64>(exported, lines.size()))
                + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        if (iCloud)
            UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("iCloudRecoverFinsh"),
                QStringLiteral("completely"));
        else
            UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("RecoveryPCSuccess"));
    } else {
        message = loc("Recover failed!");
        if (iCloud)
            UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("iCloudRecoverFinsh"),
                QStringLiteral("failed"));
        else
            UsageEvent::send(UsageCategory::RecoveryRate, QStringLiteral("RecoverPCFaile"));
    }
    // Only an export that wrote nothing is reported as Fail here; a partial one is reported as
    // Success, like a full one.
    if (result == IOSDataOperation::ExportNothing)
        coreReport({duration, QStringLiteral("Fail"), QStringLiteral("导出失败")});
    else
        coreReport({duration, QStringLiteral("Success"), QStringLiteral("null")});
    // Shown last because the call waits for the user's button, so the events above are sent before
    // the box is answered. A failed export also offers Open Folder, as the folder is known to
    // exist by now.
    showExportResult(message, icon, path);
}
