/*
 * Searches, counts and exports app files that are held in groups, giving each exported group a
 * subfolder of its own. The selection, its size and the export all start from groupItems(), while
 * filteredCount() reads the filtered groups. A search writes its matches into the groups and
 * publishes the group list before it calls completion.
 */
#include "IOSAppFileModel.h"

#include "ExportFile.h"
#include "ExportPath.h"
#include "private/FileCopy.h"

#include "Sifterkit/IOSAppFileItem.h"
#include "Foundation/Localizable.h"

#include <QDir>

IOSAppFileModel::IOSAppFileModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

// The answer is a lookup key, not the final name: exportToLocal() localizes it and turns it into a
// safe file name. Types other than audio, video and document share the photo key.
QString IOSAppFileModel::folderKeyForType(IOSDataType type)
{
    switch (type) {
    case IOSDataTypeAppAudio:
        return QStringLiteral("App Audios");
    case IOSDataTypeAppVideo:
        return QStringLiteral("App Videos");
    case IOSDataTypeAppDocument:
        return QStringLiteral("App Documents");
    case IOSDataTypeAppPhoto:
    default:
        return QStringLiteral("App Photos");
    }
}

qint64 IOSAppFileModel::filteredCount() const
{
    return GroupItem::itemCount(filteredGroupItems());
}

QList<IOSAppFileModel::GroupSelection> IOSAppFileModel::selectedGroups() const
{
    return IOSAttachmentModel::selectionsOf(groupItems());
}

IOSItemList IOSAppFileModel::selectedItems() const
{
    return FileCopy::itemsOf(selectedGroups());
}

qint64 IOSAppFileModel::totalSize() const
{
    return FileCopy::sizeOf(selectedItems());
}

bool IOSAppFileModel::_appFileItem(const IOSBaseItemPtr &item, const QString &text) const
{
    // Passes before the cast, so a search by folder alone keeps every item of the group.
    if (text.isEmpty())
        return true;
    const auto file = item_cast<IOSAppFileItem>(item);
    if (!file)
        return false;
    return matchText(file->name(), text) || matchText(file->strSize(), text)
        || matchText(file->extension(), text);
}

void IOSAppFileModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const GroupItemList groups = groupItems();
    const QString folder = condition.folderName();
    const QString text = condition.text();
    // A folder name takes precedence, and the text then narrows the files inside the first group
    // whose name contains it. Text alone is matched against group names instead, and with neither
    // the groups are published as they are.
    if (!folder.isEmpty()) {
        for (const GroupItemPtr &group : groups) {
            if (!group->name().contains(folder))
                continue;
            IOSItemList found;
            for (const IOSBaseItemPtr &item : group->items()) {
                if (_appFileItem(item, text))
                    found.append(item);
            }
            // Only the filtered list is replaced; items() stays whole, so a later search of this
            // group starts from all its files again.
            group->setFilteredItems(found);
            break;
        }
        setFilteredGroupItems(groups);
    } else if (!text.isEmpty()) {
        filterGroupsByName(groups, text, false);
    } else {
        setFilteredGroupItems(groups);
    }
    if (completion)
        completion();
}

void IOSAppFileModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const QList<GroupSelection> groups = selectedGroups();
    // Answered before any folder is made, so an empty selection leaves nothing on disk.
    if (groups.isEmpty()) {
        if (completionHandler)
            completionHandler(ExportNothing);
        return;
    }

    const QString key = folderKeyForType(type());
    ExportPath root(path + QLatin1Char('/') + ExportPath::safeFileName(NSLocalizedString(key), key));
    root.ensureFolder();

    // The callback supplies one subfolder name per group. It captures root by reference so that
    // all groups reserve their names in the same object.
    const qint64 result = FileCopy::copyGroups<IOSAppFileItem>(
        groups,
        [&root](const GroupItemPtr &group) {
            // The domain comes from the scanned data: one safe component, and
            // a folder of its own even when two domains clean to the same name.
            const QString subfolder
                = root.reserve(ExportPath::safeFileName(group->name(), QStringLiteral("app")),
                    ExportPath::Naming::NumberedSuffix);
            // The name is reserved first and the folder made second; a failure of either gives the
            // same empty answer.
            return subfolder.isEmpty() || !ExportFile::makeFolder(root.folder(), subfolder) ? QString()
                                                                                            : subfolder;
        },
        progressHandler, false);
    // Attempts and successes are counted over the same items, every selected
    // one: a file copied from its thumbnail is a success, a file found neither
    // at its path nor as a thumbnail is a failure.
    if (completionHandler)
        completionHandler(result);
}
