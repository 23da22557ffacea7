#pragma once

#include "IOSBaseModel.h"
#include "IOSDataOperation.h"

#include <QMutex>
#include <QString>

// The iCloud Drive files of an iCloud scan: files of the computer's own
// iCloud Drive folder, files downloaded from the account and files of a
// saved download. Items are appended while downloads finish. Groups by kind
// (largest first), searches by folder and name, exports the selected files
// into kind folders and copies every file into a saved download.
class IOSiCloudDiskModel : public IOSBaseModel, public IOSDataOperation
{
    Q_OBJECT
public:
    explicit IOSiCloudDiskModel(IOSDataType type = IOSDataTypeiCloudDisk, QObject *parent = nullptr);

    // The groups holding a selected item, each with its selected items set.
    GroupItemList selectedGroups() const;
    qint64 totalSize() const override;
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;
    // Copies every file below path/"iCloud Disk"/<kind>/{iCloud|Local}.
    void backupWithPath(const QString &path);
    // One file of a saved download: its kind folder, whether it came from
    // the account, and where it is now.
    struct BackupFile
    {
        QString kind;
        bool fromAccount = false;
        QString source;
        QString name;
    };
    // What backupWithPath copies, read from the model (GUI thread)...
    QList<BackupFile> backupFiles() const;
    // ...and the copying itself, on any thread.
    // Answers the names of the files that could not be copied.
    static QStringList copyBackupFiles(const QList<BackupFile> &files, const QString &path);

    // Name of the download folder below the temporary root ("iCloudDisk-" and a UUID).
    QString uniqueDirectoryName() const;
    void setUniqueDirectoryName(const QString &name);

    // The folder name of a group type (1 to 6), empty for any other.
    static QString folderNameForGroupType(quint64 type);
    // The group type (1 to 6) of an item kind; 6 for an unknown kind.
    static quint64 groupTypeForKind(int kind);

protected:
    GroupItemList buildGroupItems() const override;

private:
    mutable QMutex m_nameLock;
    QString m_uniqueDirectoryName;
};
