#pragma once

#include "../ExportPath.h"
#include "../GroupItem.h"
#include "../IOSBaseModel.h"
#include "../IOSDataOperation.h"

#include "Sifterkit/IOSBaseItem.h"
#include "QKBaseLib/VXLog.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

// The copy loop shared by the grouped file models (app files, attachments):
// each selected item's file, or its thumbnail when the file is gone, is copied
// under its own name into a folder per group.
namespace FileCopy {

using GroupSelection = std::pair<GroupItemPtr, IOSItemList>;

// The export result: every selected item copied, some, or none. A run the
// user cancelled is never a whole one.
inline qint64 result(qint64 copied, qint64 selected, bool cancelled = false)
{
    if (copied == selected && !cancelled)
        return IOSDataOperation::ExportAll;
    return copied > 0 ? IOSDataOperation::ExportPart : IOSDataOperation::ExportNothing;
}

// The selected items of the groups, group by group.
inline IOSItemList itemsOf(const QList<GroupSelection> &groups)
{
    IOSItemList all;
    for (const GroupSelection &selection : groups)
        all.append(selection.second);
    return all;
}

// Bytes of the items (their "size").
inline qint64 sizeOf(const IOSItemList &items)
{
    qint64 total = 0;
    for (const IOSBaseItemPtr &item : items)
        total += IOSBaseModel::intValue(item, QStringLiteral("size"));
    return total;
}

inline bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Copies the selected files of each group into the folder folderFor answers
// for it (an empty answer skips the group). An item with neither file nor
// thumbnail path is passed over without progress; a file not found at its
// path is a failure. Answers the export result over every selected item.
// With logMisses, both are written to the log.
template <typename FileItem>
qint64 copyGroups(const QList<GroupSelection> &groups,
    const std::function<QString(const GroupItemPtr &)> &folderFor,
    const IOSDataOperation::ProgressHandler &progressHandler, bool logMisses)
{
    const IOSItemList selected = itemsOf(groups);
    const qint64 total = sizeOf(selected);
    qint64 copied = 0;
    for (const GroupSelection &selection : groups) {
        const QString folder = folderFor(selection.first);
        if (folder.isEmpty())
            continue;
        ExportPath target(folder);
        for (const IOSBaseItemPtr &item : selection.second) {
            const auto file = item_cast<FileItem>(item);
            if (!file)
                continue;
            const QString source = isFile(file->localPath()) ? file->localPath() : file->thumbPath();
            if (source.isEmpty()) {
                if (logMisses)
                    VXLog::shared()->writeData(QStringLiteral("%1 file length is zero").arg(file->name()));
                continue;
            }
            if (isFile(source)) {
                // Without a name: the device path's file name, as a backup
                // stores files under hashed names without an extension.
                QString name = file->name();
                if (name.isEmpty())
                    name = QFileInfo(file->devicePath().isEmpty() ? source : file->devicePath()).fileName();
                if (name.isEmpty())
                    name = QFileInfo(source).fileName();
                if (!target
                         .copyFile(source, ExportPath::replacePicExtension(ExportPath::safeFileName(name)),
                             ExportPath::Naming::NumberedSuffix)
                         .isEmpty())
                    ++copied;
            } else if (logMisses) {
                VXLog::shared()->writeData(QStringLiteral("file not exist:%1").arg(source));
            }
            if (progressHandler && progressHandler(file->size(), total))
                return result(copied, selected.size(), true);
        }
    }
    return result(copied, selected.size());
}

// One file of a flat export: where it is, the name it gets in the folder and
// the amount its progress call reports. An empty source means no file.
struct ItemFile
{
    QString source;
    QString name;
    qint64 amount = 0;
};

// Copies the file of each item into target, numbered when its name is taken.
// An item without a source is logged and passed over without progress; a
// source that is not a file is logged and counts as not copied. Stops when
// the progress handler answers true, and then sets cancelled. Answers how
// many files were copied.
inline qint64 copyEach(const IOSItemList &items, ExportPath &target,
    const std::function<ItemFile(const IOSBaseItemPtr &)> &fileOf, qint64 total,
    const IOSDataOperation::ProgressHandler &progressHandler, bool *cancelled = nullptr)
{
    qint64 copied = 0;
    for (const IOSBaseItemPtr &item : items) {
        const ItemFile file = fileOf(item);
        if (file.source.isEmpty()) {
            VXLog::shared()->writeData(QStringLiteral("file length is zero"));
            continue;
        }
        if (QFileInfo(file.source).isFile()) {
            if (!target.copyFile(file.source, file.name, ExportPath::Naming::NumberedSuffix).isEmpty())
                ++copied;
        } else {
            VXLog::shared()->writeData(QStringLiteral("file not exist:%1").arg(file.source));
        }
        if (progressHandler && progressHandler(file.amount, total)) {
            if (cancelled)
                *cancelled = true;
            break;
        }
    }
    return copied;
}

} // namespace FileCopy
