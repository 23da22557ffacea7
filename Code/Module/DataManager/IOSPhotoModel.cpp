#include "IOSPhotoModel.h"

#include "ExportPath.h"
#include "IOSDeviceFileManager.h"
#include "IOSDeviceManager.h"
#include "IOSPhotoItem.h"
#include "Localizable.h"
#include "VXLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>

namespace {

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

qint64 resultFor(qint64 written, qint64 total)
{
    if (written > 0 && written == total)
        return IOSDataOperation::ExportAll;
    return written > 0 ? IOSDataOperation::ExportPart : IOSDataOperation::ExportNothing;
}

// The file name an item is exported under: its name made safe, with a final
// ".pic" shown as ".png".
QString exportName(const IOSPhotoItem &item, const QString &source)
{
    const QString name = item.name().isEmpty() ? QFileInfo(source).fileName() : item.name();
    return ExportPath::replacePicExtension(ExportPath::safeFileName(name, QStringLiteral("photo")));
}

} // namespace

IOSPhotoModel::IOSPhotoModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{
}

qint64 IOSPhotoModel::count() const
{
    return GroupItem::itemCount(groupItems());
}

qint64 IOSPhotoModel::deletedCount() const
{
    qint64 n = 0;
    for (const GroupItemPtr &group : groupItems()) {
        for (const IOSBaseItemPtr &item : group->items())
            n += item->isDeleted() != 0 ? 1 : 0;
    }
    return n;
}

qint64 IOSPhotoModel::filteredCount() const
{
    return GroupItem::itemCount(filteredGroupItems());
}

qint64 IOSPhotoModel::filteredDeletedCount() const
{
    qint64 n = 0;
    for (const GroupItemPtr &group : filteredGroupItems()) {
        for (const IOSBaseItemPtr &item : group->items())
            n += item->isDeleted() != 0 ? 1 : 0;
    }
    return n;
}

qint64 IOSPhotoModel::totalSize() const
{
    qint64 total = 0;
    for (const IOSBaseItemPtr &item : selectedItems()) {
        if (const auto photo = item_cast<IOSPhotoItem>(item))
            total += photo->size();
    }
    return total;
}

void IOSPhotoModel::searchWithCondition(const SearchCondition &condition, const std::function<void()> &completion)
{
    GroupItemList result;
    for (const GroupItemPtr &group : groupItems()) {
        IOSItemList matches;
        for (const IOSBaseItemPtr &item : group->items()) {
            const auto photo = item_cast<IOSPhotoItem>(item);
            if (photo && matchExistingType(condition.existingType(), item) && matchText(photo->name(), condition.text()))
                matches.append(item);
        }
        if (matches.isEmpty())
            continue;
        group->setFilteredItems(matches);
        result.append(group);
    }
    setFilteredGroupItems(result);
    if (completion)
        completion();
}

IOSItemList IOSPhotoModel::sortItems(const IOSItemList &items) const
{
    // Dated before undated; among dated ones the later first.
    return sortByDateDescending(items, [](const IOSBaseItemPtr &item) {
        const auto photo = item_cast<IOSPhotoItem>(item);
        return photo ? photo->date() : QDateTime();
    });
}

QString IOSPhotoModel::deviceIdentify() const
{
    QMutexLocker lock(&m_deviceLock);
    return m_deviceIdentify;
}

void IOSPhotoModel::setDeviceIdentify(const QString &identify)
{
    QMutexLocker lock(&m_deviceLock);
    m_deviceIdentify = identify;
}

QString IOSPhotoModel::exportFolderName() const
{
    return NSLocalizedString(type() == IOSDataTypePhotoVideo ? QStringLiteral("Photo Video") : QStringLiteral("Photos"));
}

void IOSPhotoModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
                                  const CompletionHandler &completionHandler)
{
    const IOSItemList selected = selectedItems();
    if (selected.isEmpty())
        return;
    const QString folder = path + QLatin1Char('/') + ExportPath::safeFileName(exportFolderName(), QStringLiteral("Photos"));
    const qint64 result = dataSource() == DataDisplaySourceDevice ? exportFromDevice(selected, folder, progressHandler)
                                                                   : exportFromFiles(selected, folder, progressHandler);
    if (completionHandler)
        completionHandler(result);
}

qint64 IOSPhotoModel::exportFromFiles(const IOSItemList &items, const QString &folder, const ProgressHandler &progress)
{
    ExportPath target(folder);
    target.ensureFolder();
    const qint64 total = totalSize();
    qint64 written = 0;
    for (const IOSBaseItemPtr &item : items) {
        const auto photo = item_cast<IOSPhotoItem>(item);
        if (photo) {
            const QString source = isFile(photo->localPath()) ? photo->localPath() : photo->thumbPath();
            if (isFile(source)
                && !target.copyFile(source, exportName(*photo, source), ExportPath::Naming::NumberedSuffix).isEmpty())
                ++written;
        }
        if (progress && progress(photo ? photo->size() : 0, total))
            break;
    }
    return resultFor(written, items.size());
}

qint64 IOSPhotoModel::exportFromDevice(const IOSItemList &items, const QString &folder, const ProgressHandler &progress)
{
    // Only the scanned device may serve the files: another connected phone
    // could hold a different file under the same path.
    IOSDevicePtr device;
    const QString identify = deviceIdentify();
    if (!identify.isEmpty()) {
        device = IOSDeviceManager::shareManager()->deviceWithIdentify(identify);
    } else {
        QList<IOSDevicePtr> usable;
        for (const IOSDevicePtr &d : IOSDeviceManager::shareManager()->devices()) {
            if (d && d->deviceState() != DeviceStateNone)
                usable.append(d);
        }
        if (usable.size() == 1)
            device = usable.first();
    }
    if (device && device->deviceState() == DeviceStateNone)
        device.reset();

    ExportPath target(folder);
    target.ensureFolder();
    const qint64 total = totalSize();
    qint64 written = 0;
    auto copyThumb = [&](const IOSPhotoItem &photo) {
        if (isFile(photo.thumbPath())) {
            if (!target.copyFile(photo.thumbPath(), exportName(photo, photo.thumbPath()), ExportPath::Naming::NumberedSuffix)
                     .isEmpty())
                ++written;
        } else {
            VXLog::shared()->writeData(QStringLiteral("thumb is not exist:%1").arg(photo.thumbPath()));
            VXLog::shared()->writeData(QStringLiteral("photo could not be exported:%1").arg(photo.name()));
        }
    };
    for (const IOSBaseItemPtr &item : items) {
        const auto photo = item_cast<IOSPhotoItem>(item);
        if (photo && !photo->devicePath().isEmpty()) {
            if (isFile(photo->localPath())) {
                if (!target.copyFile(photo->localPath(), exportName(*photo, photo->localPath()),
                                     ExportPath::Naming::NumberedSuffix)
                         .isEmpty())
                    ++written;
            } else if (!device) {
                copyThumb(*photo);
            } else {
                const QString file = target.reserve(exportName(*photo, photo->devicePath()), ExportPath::Naming::NumberedSuffix);
                const int code = file.isEmpty() ? -4
                                                : IOSDeviceFileManager::shareManager()->exportDeviceDevicePathLocalFilePath(
                                                      device, photo->devicePath(), file);
                if (code == 0) {
                    ++written;
                } else {
                    VXLog::shared()->writeData(
                        QStringLiteral("export device file failed:%1 code:%2").arg(photo->devicePath()).arg(code));
                    if (!file.isEmpty()) {
                        QFile::remove(file);
                        target.release(file);
                    }
                    copyThumb(*photo);
                }
            }
        }
        if (progress && progress(photo ? photo->size() : 0, total))
            break;
    }
    return resultFor(written, items.size());
}
