#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <QMutex>
#include <QString>

// The photos (or, for the video bit, the videos) of the photo library that a
// scan found. Shown in groups (deleted first, then runs by title), counted
// through the groups, searched by name and state inside the groups, ordered
// newest first, and exported as plain files: from the scanned folder, or for
// a device scan straight from the device that was scanned.
class IOSPhotoModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSPhotoModel(IOSDataType type = IOSDataTypePhoto, QObject *parent = nullptr);

    qint64 count() const override;
    qint64 deletedCount() const override;
    qint64 filteredCount() const override;
    qint64 filteredDeletedCount() const override;
    // Bytes of the selected items.
    qint64 totalSize() const override;

    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Newest first; items without a date after all dated ones.
    IOSItemList sortItems(const IOSItemList &items) const override;

    // Copies the selected items into <path>/<localized "Photos" or "Photo
    // Video">. Progress is reported in bytes against totalSize. Nothing
    // selected: nothing happens and completionHandler is not called.
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

    // The identify of the device the items were scanned from. A device export
    // reads only from that device; when it is not connected (or no identify is
    // known and not exactly one device is connected), the local copies are used.
    QString deviceIdentify() const;
    void setDeviceIdentify(const QString &identify);

    // The folder name of the export (localized).
    QString exportFolderName() const;

private:
    qint64 exportFromFiles(const IOSItemList &items, const QString &folder, const ProgressHandler &progress);
    qint64 exportFromDevice(const IOSItemList &items, const QString &folder, const ProgressHandler &progress);

    mutable QMutex m_deviceLock;
    QString m_deviceIdentify;
};
