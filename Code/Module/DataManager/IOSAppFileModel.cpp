#include "IOSAppFileModel.h"

#include "ExportPath.h"
#include "IOSAppFileItem.h"
#include "Localizable.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

IOSAppFileModel::IOSAppFileModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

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
    qint64 n = 0;
    for (const GroupItemPtr &group : filteredGroupItems())
        n += group->items().size();
    return n;
}

QList<IOSAppFileModel::GroupSelection> IOSAppFileModel::selectedGroups() const
{
    return IOSAttachmentModel::selectionsOf(groupItems());
}

IOSItemList IOSAppFileModel::selectedItems() const
{
    IOSItemList all;
    for (const GroupSelection &selection : selectedGroups())
        all.append(selection.second);
    return all;
}

qint64 IOSAppFileModel::totalSize() const
{
    qint64 total = 0;
    for (const IOSBaseItemPtr &item : selectedItems())
        total += intValue(item, QStringLiteral("size"));
    return total;
}

bool IOSAppFileModel::_appFileItem(const IOSBaseItemPtr &item, const QString &text) const
{
    if (text.isEmpty())
        return true;
    const auto file = item_cast<IOSAppFileItem>(item);
    if (!file)
        return false;
    return matchText(file->name(), text) || matchText(file->strSize(), text) || matchText(file->extension(), text);
}

void IOSAppFileModel::searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion)
{
    const GroupItemList groups = groupItems();
    const QString folder = condition.folderName();
    const QString text = condition.text();
    if (!folder.isEmpty()) {
        for (const GroupItemPtr &group : groups) {
            if (!group->name().contains(folder))
                continue;
            IOSItemList found;
            for (const IOSBaseItemPtr &item : group->items()) {
                if (_appFileItem(item, text))
                    found.append(item);
            }
            group->setFilteredItems(found);
            break;
        }
        setFilteredGroupItems(groups);
    } else if (!text.isEmpty()) {
        const QString needle = text.toUpper();
        GroupItemList found;
        for (const GroupItemPtr &group : groups) {
            if (group->name().toUpper().contains(needle))
                found.append(group);
        }
        setFilteredGroupItems(found);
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
    if (groups.isEmpty()) {
        if (completionHandler)
            completionHandler(ExportNothing);
        return;
    }

    const QString key = folderKeyForType(type());
    ExportPath root(path + QLatin1Char('/') + ExportPath::safeFileName(NSLocalizedString(key), key));
    root.ensureFolder();

    qint64 total = 0;
    qint64 selected = 0;
    for (const GroupSelection &selection : groups) {
        selected += selection.second.size();
        for (const IOSBaseItemPtr &item : selection.second)
            total += intValue(item, QStringLiteral("size"));
    }

    // Attempts and successes are counted over the same items, every selected
    // one: a file copied from its thumbnail is a success, a file found neither
    // at its path nor as a thumbnail is a failure.
    qint64 copied = 0;
    bool cancelled = false;
    for (const GroupSelection &selection : groups) {
        // The domain comes from the scanned data: one safe component, and a
        // folder of its own even when two domains clean to the same name.
        const QString subfolder = root.reserve(ExportPath::safeFileName(selection.first->name(), QStringLiteral("app")),
                                               ExportPath::Naming::NumberedSuffix);
        if (subfolder.isEmpty() || !QDir().mkpath(subfolder))
            continue;
        ExportPath target(subfolder);
        for (const IOSBaseItemPtr &item : selection.second) {
            const auto file = item_cast<IOSAppFileItem>(item);
            if (!file)
                continue;
            const QString source = isFile(file->localPath()) ? file->localPath() : file->thumbPath();
            if (source.isEmpty())
                continue;
            if (isFile(source)) {
                // Without a name: the device path's file name, as a backup
                // stores files under hashed names without an extension.
                QString name = file->name();
                if (name.isEmpty())
                    name = QFileInfo(file->devicePath().isEmpty() ? source : file->devicePath()).fileName();
                if (name.isEmpty())
                    name = QFileInfo(source).fileName();
                if (!target.copyFile(source, ExportPath::replacePicExtension(ExportPath::safeFileName(name)),
                                     ExportPath::Naming::NumberedSuffix)
                         .isEmpty())
                    ++copied;
            }
            if (progressHandler && progressHandler(file->size(), total)) {
                cancelled = true;
                break;
            }
        }
        if (cancelled)
            break;
    }

    if (!completionHandler)
        return;
    if (copied == selected)
        completionHandler(ExportAll);
    else
        completionHandler(copied > 0 ? ExportPart : ExportNothing);
}
