/*
 * Counts, searches, sorts and exports photo or video items that are held in groups. A search
 * stores the matches inside their group and publishes only the groups that have one. An export
 * takes the selected items, picks the file or the device route by the data source, and falls back
 * to thumbnails where an original is missing. Both routes keep their counts in a Written value,
 * which resultFor turns into all, part or nothing before a cancel is worked in. The device
 * identify should be set before a device export, since it decides which phone is read.
 */
#include "IOSPhotoModel.h"

#include "ExportPath.h"

#include "Handsetlink/IOSDeviceFileManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>

#include <algorithm>

namespace {

// An empty path, a missing path and a folder all count as no file, so callers can pass a path
// field without checking it first.
bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// What an export run wrote: originals, and thumbnails standing in for
// originals that were not there.
struct Written
{
    qint64 originals = 0;
    qint64 thumbnails = 0;
};

// All only when every item's original was written; a thumbnail is a part.
qint64 resultFor(const Written &written, qint64 total)
{
    // Three selected items with three originals give ExportAll; two originals and one thumbnail
    // fail this test and give ExportPart. The test for more than zero keeps an empty list from
    // passing as complete, since 0 would equal 0.
    if (written.originals > 0 && written.originals == total)
        return IOSDataOperation::ExportAll;
    return written.originals + written.thumbnails > 0 ? IOSDataOperation::ExportPart
                                                      : IOSDataOperation::ExportNothing;
}

// The file name an item is exported under: its name made safe, with a final
// ".pic" shown as ".png".
QString exportName(const IOSPhotoItem &item, const QString &source)
{
    // The source path only supplies a name when the item has none.
    const QString name = item.name().isEmpty() ? QFileInfo(source).fileName() : item.name();
    return ExportPath::replacePicExtension(ExportPath::safeFileName(name, QStringLiteral("photo")));
}

// The name a thumbnail is exported under: the item's name without its
// extension, marked "_thumbnail", with the extension of the thumbnail's own
// format ("IMG_0001.HEIC" with a JPEG thumbnail gives
// "IMG_0001_thumbnail.jpg"); without one when the format is not known.
QString thumbnailName(const IOSPhotoItem &item)
{
    const QString name = exportName(item, item.thumbPath());
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not start an extension, so a name like ".heic" is kept whole
    // instead of leaving an empty stem.
    const QString stem = dot > 0 ? name.left(dot) : name;
    // The format comes from the image data, not from the file name, so a thumbnail stored with a
    // wrong extension or none still gets the right one.
    QString suffix = QString::fromLatin1(QImageReader::imageFormat(item.thumbPath())).toLower();
    if (suffix == QLatin1String("jpeg"))
        suffix = QStringLiteral("jpg");
    // When Qt does not recognise the data, the extension of the thumbnail's own path is the next
    // best source.
    if (suffix.isEmpty())
        suffix = QFileInfo(item.thumbPath()).suffix().toLower();
    const QString marked = stem + QStringLiteral("_thumbnail");
    return ExportPath::safeFileName(suffix.isEmpty() ? marked : marked + QLatin1Char('.') + suffix);
}

// Copies the thumbnail of an item whose original is missing; counts it.
void copyThumbnail(ExportPath &target, const IOSPhotoItem &photo, Written &written)
{
    if (isFile(photo.thumbPath())) {
        // An empty return means that nothing was copied, so only a finished copy is counted.
        if (!target.copyFile(photo.thumbPath(), thumbnailName(photo), ExportPath::Naming::NumberedSuffix)
                 .isEmpty())
            ++written.thumbnails;
    } else {
        VXLog::shared()->writeData(QStringLiteral("thumb is not exist:%1").arg(photo.thumbPath()));
        VXLog::shared()->writeData(QStringLiteral("photo could not be exported:%1").arg(photo.name()));
    }
}

} // namespace

IOSPhotoModel::IOSPhotoModel(IOSDataType type, QObject *parent)
    : IOSBaseModel(type, parent)
{ }

qint64 IOSPhotoModel::count() const
{
    return GroupItem::itemCount(groupItems());
}

qint64 IOSPhotoModel::deletedCount() const
{
    // Any state other than 0 counts as deleted here.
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
    // An entry that is not an IOSPhotoItem adds nothing, just as the export loops report 0 bytes
    // for it, so the reported sizes add up to this total.
    qint64 total = 0;
    for (const IOSBaseItemPtr &item : selectedItems()) {
        if (const auto photo = item_cast<IOSPhotoItem>(item))
            total += photo->size();
    }
    return total;
}

void IOSPhotoModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    GroupItemList result;
    for (const GroupItemPtr &group : groupItems()) {
        IOSItemList matches;
        for (const IOSBaseItemPtr &item : group->items()) {
            const auto photo = item_cast<IOSPhotoItem>(item);
            if (photo && matchExistingType(condition.existingType(), item)
                && matchText(photo->name(), condition.text()))
                matches.append(item);
        }
        // A group without a match keeps the filtered items it had before, so filtered items should
        // be read only through the filtered groups.
        if (matches.isEmpty())
            continue;
        group->setFilteredItems(matches);
        result.append(group);
    }
    // The result is stored before completion runs, so the callback already sees the new groups.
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
    // The string is copied while the lock is held, so a setter on another thread cannot change it
    // halfway.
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
    return NSLocalizedString(
        type() == IOSDataTypePhotoVideo ? QStringLiteral("Photo Video") : QStringLiteral("Photos"));
}

void IOSPhotoModel::exportToLocal(const QString &path, quint64, const ProgressHandler &progressHandler,
    const CompletionHandler &completionHandler)
{
    const IOSItemList selected = selectedItems();
    if (selected.isEmpty())
        return;
    const QString folder
        = path + QLatin1Char('/') + ExportPath::safeFileName(exportFolderName(), QStringLiteral("Photos"));
    // Either route runs to its end inside this call, so the completion handler comes after the
    // last progress report.
    const qint64 result = dataSource() == DataDisplaySourceDevice
        ? exportFromDevice(selected, folder, progressHandler)
        : exportFromFiles(selected, folder, progressHandler);
    if (completionHandler)
        completionHandler(result);
}

qint64 IOSPhotoModel::exportFromFiles(
    const IOSItemList &items, const QString &folder, const ProgressHandler &progress)
{
    ExportPath target(folder);
    target.ensureFolder();
    const qint64 total = totalSize();
    Written written;
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : items) {
        const auto photo = item_cast<IOSPhotoItem>(item);
        // The thumbnail is used only when the local file is absent; an original that fails to copy
        // adds to neither count.
        if (photo && isFile(photo->localPath())) {
            if (!target
                     .copyFile(photo->localPath(), exportName(*photo, photo->localPath()),
                         ExportPath::Naming::NumberedSuffix)
                     .isEmpty())
                ++written.originals;
        } else if (photo) {
            copyThumbnail(target, *photo, written);
        }
        // The handler gets the size of this item, not a running sum: items of 10 and 20 bytes
        // report 10 and then 20, both against 30. A true return stops the loop, after the current
        // item has been written and counted.
        if (progress && progress(photo ? photo->size() : 0, total)) {
            cancelled = true;
            break;
        }
    }
    // The size includes entries that are not photos. They write nothing, so with one of them in
    // the list the result cannot be ExportAll.
    return IOSDataOperation::resultAfterCancel(resultFor(written, items.size()), cancelled);
}

qint64 IOSPhotoModel::exportFromDevice(
    const IOSItemList &items, const QString &folder, const ProgressHandler &progress)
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
        // With two usable devices nothing tells which one was scanned, so none is chosen.
        if (usable.size() == 1)
            device = usable.first();
    }
    // Dropping a device in this state leaves one sign for the loop below: a null device means that
    // nothing can be read from a phone.
    if (device && device->deviceState() == DeviceStateNone)
        device.reset();

    ExportPath target(folder);
    target.ensureFolder();
    const qint64 total = totalSize();
    Written written;
    bool cancelled = false;
    for (const IOSBaseItemPtr &item : items) {
        const auto photo = item_cast<IOSPhotoItem>(item);
        if (photo && !photo->devicePath().isEmpty()) {
            // A local copy is preferred even when the device is there, which spares the transfer.
            if (isFile(photo->localPath())) {
                if (!target
                         .copyFile(photo->localPath(), exportName(*photo, photo->localPath()),
                             ExportPath::Naming::NumberedSuffix)
                         .isEmpty())
                    ++written.originals;
            } else if (!device) {
                copyThumbnail(target, *photo, written);
            } else {
                // The name is reserved first because the transfer is given the final path to write
                // to. If no name can be had, the code is set to a failure without asking the
                // device, so both cases share the branch below.
                const QString file = target.reserve(
                    exportName(*photo, photo->devicePath()), ExportPath::Naming::NumberedSuffix);
                const int code = file.isEmpty()
                    ? -4
                    : IOSDeviceFileManager::shareManager()->exportDeviceDevicePathLocalFilePath(
                        device, photo->devicePath(), file);
                if (code == 0) {
                    ++written.originals;
                } else {
                    VXLog::shared()->writeData(QStringLiteral("export device file failed:%1 code:%2")
                                                   .arg(photo->devicePath())
                                                   .arg(code));
                    // A failed transfer may leave a partial file. It is removed before its name is
                    // given back, and only then is the thumbnail tried.
                    if (!file.isEmpty()) {
                        QFile::remove(file);
                        target.release(file);
                    }
                    copyThumbnail(target, *photo, written);
                }
            }
        }
        if (progress && progress(photo ? photo->size() : 0, total)) {
            cancelled = true;
            break;
        }
    }
    return IOSDataOperation::resultAfterCancel(resultFor(written, items.size()), cancelled);
}
