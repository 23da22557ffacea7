/*
 * Groups iCloud Drive files by kind, filters them by folder and name, and copies them out in two
 * ways. The export takes the selected files of selectedGroups() into one folder per kind and
 * reports bytes. The backup takes every file, first listing plain copies of the needed values in
 * backupFiles() and then copying from that list alone in copyBackupFiles(), which touches no model
 * state. Both go through exportName() for the target name and let ExportPath number names that are
 * taken.
 */
#include "IOSiCloudDiskModel.h"

#include "ExportPath.h"
#include "private/FileCopy.h"

#include "iCloudClient/LocaliCloudDataParser.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/FileTree.h"
#include "Foundation/Localizable.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <map>

namespace {

struct Kind
{
    quint64 groupType;
    const QString *groupName;
    const char *folder;
};

// Ordered by group type, starting at 1, because folderNameForGroupType reads entry type - 1 and
// buildGroupItems fills its lists in the same order. The group names are held by address, so the
// table does not depend on those strings being constructed before it.
const Kind kKinds[] = {
    {1, &PhotosFolder, "Photo"},
    {2, &VideosFolder, "Video"},
    {3, &AudiosFolder, "Audio"},
    {4, &DocumentsFolder, "Document"},
    {5, &ArchivesFolder, "Archive"},
    {6, &OthersFolder, "Other"},
};

void log(const QString &text)
{
    VXLog::shared()->writeData(text);
}

// The name an exported file gets: its own name, with the extension of its
// local file (or of the item) added when the name has none.
QString exportName(const IOSiCloudDiskItemPtr &item)
{
    QString name = item->name();
    if (name.isEmpty())
        name = QFileInfo(item->path()).fileName();
    // Adds an extension only when the name has none: "report" with extension "pdf" becomes
    // "report.pdf", while "report.txt" is left alone. With no extension known anywhere the name
    // stays bare.
    if (QFileInfo(name).suffix().isEmpty()) {
        QString extension = item->extension();
        if (extension.isEmpty())
            extension = QFileInfo(item->path()).suffix();
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
    }
    return ExportPath::safeFileName(name);
}

} // namespace

IOSiCloudDiskModel::IOSiCloudDiskModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

QString IOSiCloudDiskModel::uniqueDirectoryName() const
{
    // The lock is held until the returned copy is made, so a set on another thread cannot change
    // the string meanwhile.
    QMutexLocker lock(&m_nameLock);
    return m_uniqueDirectoryName;
}

void IOSiCloudDiskModel::setUniqueDirectoryName(const QString &name)
{
    QMutexLocker lock(&m_nameLock);
    m_uniqueDirectoryName = name;
}

quint64 IOSiCloudDiskModel::groupTypeForKind(int kind)
{
    // Kinds count from 0 and group types from 1: kind 2 gives type 3, the "Audio" folder. A kind
    // outside 0 to 5 gives 6, "Other", so the result minus one is a valid index into a list of
    // six.
    return kind >= 0 && kind <= 5 ? quint64(kind + 1) : 6;
}

QString IOSiCloudDiskModel::folderNameForGroupType(quint64 type)
{
    return type >= 1 && type <= 6 ? QString::fromLatin1(kKinds[type - 1].folder) : QString();
}

GroupItemList IOSiCloudDiskModel::buildGroupItems() const
{
    IOSItemList byKind[6];
    for (const IOSBaseItemPtr &item : items()) {
        const auto file = item_cast<IOSiCloudDiskItem>(item);
        if (file)
            byKind[groupTypeForKind(file->type()) - 1].append(item);
    }
    GroupItemList groups;
    for (int k = 0; k < 6; ++k) {
        // A kind without files gets no group, so a group's place in the list does not tell its
        // type.
        if (byKind[k].isEmpty())
            continue;
        sortBySizeDescending(byKind[k]);
        groups.append(GroupItem::groupItemWithName(*kKinds[k].groupName, kKinds[k].groupType, byKind[k]));
    }
    return groups;
}

GroupItemList IOSiCloudDiskModel::selectedGroups() const
{
    GroupItemList selected;
    for (const GroupItemPtr &group : groupItems()) {
        IOSItemList chosen;
        for (const IOSBaseItemPtr &item : group->items()) {
            if (item->isSelected() == 1)
                chosen.append(item);
        }
        if (chosen.isEmpty())
            continue;
        // Written into the shared group object although this method is const. A group that is
        // skipped above keeps its earlier selectedItems, so read the selection only from the
        // groups returned here.
        group->setSelectedItems(chosen);
        selected.append(group);
    }
    return selected;
}

qint64 IOSiCloudDiskModel::totalSize() const
{
    qint64 total = 0;
    for (const GroupItemPtr &group : selectedGroups()) {
        // The selection of a group is optional; one that was never set counts as an empty list.
        for (const IOSBaseItemPtr &item : group->selectedItems().value_or(IOSItemList()))
            total += intValue(item, QStringLiteral("size"));
    }
    return total;
}

void IOSiCloudDiskModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const GroupItemList groups = groupItems();
    // A folder name narrows the search to the first group of that name and leaves the filtered
    // items of the other groups as they were. Without a folder the text is applied to all groups,
    // and with neither the full group list is shown.
    if (!condition.folderName().isEmpty()) {
        for (const GroupItemPtr &group : groups) {
            if (group->name() != condition.folderName())
                continue;
            IOSItemList matches;
            const QString needle = condition.text().toLower();
            for (const IOSBaseItemPtr &item : group->items()) {
                const QString name = stringValue(item, QStringLiteral("name"));
                // In a folder search a file without a name is left out even when the text is
                // empty.
                if (!name.isEmpty() && (condition.text().isEmpty() || name.toLower().contains(needle)))
                    matches.append(item);
            }
            group->setFilteredItems(matches);
            break;
        }
    } else if (!condition.text().isEmpty()) {
        filterGroupsByName(groups, condition.text(), true);
    } else {
        setFilteredGroupItems(groups);
    }
    if (completion)
        completion();
}

void IOSiCloudDiskModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const QString root = path + QLatin1Char('/')
        + ExportPath::safeFileName(NSLocalizedString(QStringLiteral("iCloud Disk")));
    const GroupItemList groups = selectedGroups();
    const qint64 total = totalSize();
    qint64 selected = 0;
    // Counted over all groups before copying starts, so files never reached after a cancel still
    // count as selected in the result.
    for (const GroupItemPtr &group : groups)
        selected += group->selectedItems().value_or(IOSItemList()).size();
    qint64 copied = 0;
    bool cancelled = false;
    for (const GroupItemPtr &group : groups) {
        // The break in the inner loop leaves only the current group; this one stops the remaining
        // groups.
        if (cancelled)
            break;
        const QString kind = folderNameForGroupType(group->type());
        ExportPath target(kind.isEmpty() ? root : root + QLatin1Char('/') + kind);
        if (!target.ensureFolder()) {
            log(QStringLiteral("Failed to create directory at path %1 with error: %2")
                    .arg(target.folder(), QStringLiteral("mkdir failed")));
            continue;
        }
        for (const IOSBaseItemPtr &item : group->selectedItems().value_or(IOSItemList())) {
            const auto file = item_cast<IOSiCloudDiskItem>(item);
            if (!file)
                continue;
            if (!target.copyFile(file->path(), exportName(file), ExportPath::Naming::NumberedSuffix)
                     .isEmpty())
                ++copied;
            else
                log(QStringLiteral("Failed to copy file from %1 to %2 with error: %3")
                        .arg(file->path(), target.folder(), QStringLiteral("copy failed")));
            // The size is reported after a failed copy too, so progress keeps moving towards the
            // total. A true answer from the handler means cancel, and the file just copied still
            // counts.
            if (progressHandler && progressHandler(file->size(), total)) {
                cancelled = true;
                break;
            }
        }
    }
    if (completionHandler)
        completionHandler(FileCopy::result(copied, selected, cancelled));
}

void IOSiCloudDiskModel::backupWithPath(const QString &path)
{
    // Drops the list of failed names; a caller that needs it runs the two steps itself.
    copyBackupFiles(backupFiles(), path);
}

QList<IOSiCloudDiskModel::BackupFile> IOSiCloudDiskModel::backupFiles() const
{
    QList<BackupFile> files;
    for (const GroupItemPtr &group : groupItems()) {
        const QString kind = folderNameForGroupType(group->type());
        for (const IOSBaseItemPtr &item : group->items()) {
            if (const auto file = item_cast<IOSiCloudDiskItem>(item))
                files.append(BackupFile {kind, file->isiCloudDisk(), file->path(), exportName(file)});
        }
    }
    return files;
}

QStringList IOSiCloudDiskModel::copyBackupFiles(const QList<BackupFile> &files, const QString &path)
{
    QStringList failed;
    // The saved-download scan reads this fixed, untranslated name.
    const QString root = path + QLatin1Char('/') + LocaliCloudDataParser::savedDriveFolderName();
    std::map<QString, ExportPath> targets; // one per folder, so names stay unique within it
    for (const BackupFile &file : files) {
        const QString kindFolder = file.kind.isEmpty() ? root : root + QLatin1Char('/') + file.kind;
        // Account and local files get separate folders, for example "Photo/iCloud" and
        // "Photo/Local", so the origin of a file can be told from its place.
        const QString folder
            = kindFolder + (file.fromAccount ? QStringLiteral("/iCloud") : QStringLiteral("/Local"));
        // Creates the ExportPath at the first file of a folder and finds the same one again for
        // later files. References into a std::map stay valid while other entries are added.
        ExportPath &target = targets.try_emplace(folder, folder).first->second;
        if (!target.ensureFolder()) {
            log(QStringLiteral("Failed to create directory at path %1 with error: %2")
                    .arg(target.folder(), QStringLiteral("mkdir failed")));
            failed.append(file.name);
            continue;
        }
        if (target.copyFile(file.source, file.name, ExportPath::Naming::NumberedSuffix).isEmpty()) {
            log(QStringLiteral("Failed to copy file from %1 to %2 with error: %3")
                    .arg(file.source, target.folder(), QStringLiteral("copy failed")));
            failed.append(file.name);
        }
    }
    // Like the rest of a saved download, this user's only.
    FileTree::restrictToOwner(root);
    return failed;
}
