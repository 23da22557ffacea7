/*
 * Counts, searches, selects and exports attachments through the groups that the base model builds
 * once from the item list, so every operation sees the same group objects. A search stores its
 * result either in the open group, as that group's filtered items, or in the model, as the
 * filtered groups. An export collects the checked items per group, makes one folder for the type
 * and one below it for each group, and hands the copying to FileCopy. It runs on the calling
 * thread from start to end.
 */
#include "IOSAttachmentModel.h"

#include "ExportPath.h"
#include "private/FileCopy.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Foundation/Localizable.h"

IOSAttachmentModel::IOSAttachmentModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

QString IOSAttachmentModel::folderKeyForType(IOSDataType type)
{
    // The switch compares whole values, so a type without its own case, or a value that combines
    // several types, takes the note key of the default branch. The answer is a key, and
    // exportToLocal() localizes it.
    switch (type) {
    case IOSDataTypeSMSAttachment:
        return QStringLiteral("Message Attachments");
    case IOSDataTypeWhatsAppAttachment:
        return QStringLiteral("WhatsApp Attachments");
    case IOSDataTypeKikAttachment:
        return QStringLiteral("Kik Attachments");
    case IOSDataTypeLineAttachment:
        return QStringLiteral("LINE Attachments");
    case IOSDataTypeViberAttachment:
        return QStringLiteral("Viber Attachments");
    case IOSDataTypeWeChatAttachment:
        return QStringLiteral("WeChat Attachments");
    case IOSDataTypeCalendarAttachment:
        return QStringLiteral("Calendar Attachments");
    case IOSDataTypeReminderAttachment:
        return QStringLiteral("Reminder Attachments");
    case IOSDataTypeNoteAttachment:
    default:
        return QStringLiteral("Note Attachments");
    }
}

qint64 IOSAttachmentModel::count() const
{
    // The groups hold exactly the items whose file or thumbnail exists; they
    // are built once, so the count does not stat every file on each call.
    return GroupItem::itemCount(groupItems());
}

QList<IOSAttachmentModel::GroupSelection> IOSAttachmentModel::selectionsOf(const GroupItemList &groups)
{
    QList<GroupSelection> result;
    for (const GroupItemPtr &group : groups) {
        IOSItemList chosen;
        for (const IOSBaseItemPtr &item : group->items()) {
            if (item->isSelected() != 0)
                chosen.append(item);
        }
        // Skipped before setSelectedItems(), so a group without a checked item keeps whatever
        // selection it stored earlier.
        if (chosen.isEmpty())
            continue;
        group->setSelectedItems(chosen);
        result.append({group, chosen});
    }
    return result;
}

QList<IOSAttachmentModel::GroupSelection> IOSAttachmentModel::selectedGroups() const
{
    return selectionsOf(groupItems());
}

IOSItemList IOSAttachmentModel::selectedItems() const
{
    return FileCopy::itemsOf(selectedGroups());
}

qint64 IOSAttachmentModel::totalSize() const
{
    return FileCopy::sizeOf(selectedItems());
}

bool IOSAttachmentModel::_attachmentItem(const IOSBaseItemPtr &item, const QString &text) const
{
    // Tested before the cast: without a search text an item passes whatever its class, while with
    // one it has to be an IOSAttachmentItem.
    if (text.isEmpty())
        return true;
    const auto attachment = item_cast<IOSAttachmentItem>(item);
    if (!attachment)
        return false;
    if (matchText(attachment->name(), text) || matchText(attachment->extension(), text))
        return true;
    // Kinds 1 and 7, which buildAttachmentGroups() puts among the photos, are not found by their
    // size text. Typing "2" finds a document whose size text contains a 2, but a photo only by
    // name or extension.
    const int kind = attachment->type();
    return kind != 1 && kind != 7 && matchText(attachment->strSize(), text);
}

void IOSAttachmentModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const GroupItemList groups = groupItems();
    const QString folder = condition.folderName();
    const QString text = condition.text();
    if (!folder.isEmpty()) {
        // The view names the open folder by the group's name (a key); its
        // localized form is accepted too.
        for (const GroupItemPtr &group : groups) {
            if (group->name() != folder && NSLocalizedString(group->name()) != folder)
                continue;
            // With an empty text each item matches, so the open folder gets its full list back.
            // The filter of the other groups stays as it was.
            IOSItemList found;
            for (const IOSBaseItemPtr &item : group->items()) {
                if (_attachmentItem(item, text))
                    found.append(item);
            }
            group->setFilteredItems(found);
            break;
        }
    } else if (!text.isEmpty()) {
        filterGroupsByName(groups, text, true);
    } else {
        // Neither folder nor text: the full list overwrites what an earlier group search left.
        setFilteredGroupItems(groups);
    }
    // Also reached when no group has the folder's name, so the caller hears back in that case too.
    if (completion)
        completion();
}

void IOSAttachmentModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const QString key = folderKeyForType(type());
    const QString folder = path + QLatin1Char('/') + ExportPath::safeFileName(NSLocalizedString(key), key);
    const qint64 result = _recvToComputer(selectedGroups(), folder, progressHandler);
    if (completionHandler)
        completionHandler(result);
}

qint64 IOSAttachmentModel::_recvToComputer(
    const QList<GroupSelection> &groups, const QString &folder, const ProgressHandler &progressHandler)
{
    // Returns before ensureFolder(), so an export without a selection creates no type folder.
    if (groups.isEmpty())
        return ExportNothing;
    ExportPath(folder).ensureFolder();
    // Every selected item counts: one that has no file any more (removed
    // since the scan) is a file not written, never a success.
    return FileCopy::copyGroups<IOSAttachmentItem>(
        groups,
        [&folder](const GroupItemPtr &group) {
            // The group name is a key and is localized before it becomes a folder name. The
            // callback holds folder by reference and must not be kept beyond this call.
            const QString groupName = NSLocalizedString(group->name());
            ExportPath target(
                folder + QLatin1Char('/') + ExportPath::safeFileName(groupName, QStringLiteral("Others")));
            target.ensureFolder();
            return target.folder();
        },
        progressHandler, true);
}
