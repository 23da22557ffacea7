#pragma once

#include "BackupFileEntity.h"

#include "QKLibrary/VXTableColumn.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class DispatchQueue;

// Finds backup folders on this computer, turns each into a BackupFileEntity
// and keeps them as the ordered list of a table: the backups in the backup
// folders of this platform and those the user added, the application's own
// chat-app backups of one app, the decrypted copies, and saved iCloud
// downloads added one by one. Measures sizes in the background (two at a
// time), sorts for a table and deletes a backup by moving it to the Trash.
//
// Backup folders on Linux (see docs/itunes.md): "MobileSync/Backup" in the
// user's data folder (XDG_DATA_HOME), the iTunes backup folders of a Wine
// prefix, and the folders the user added (setting "iTunesBackupFolders"); an
// added folder may be a backup itself or hold backups.
//
// refresh() may run on any thread while the GUI thread reads the list: the
// new list is built apart and put in place under a lock.
class BackupFileManager
{
public:
    BackupFileManager();
    ~BackupFileManager();
    BackupFileManager(const BackupFileManager &) = delete;
    BackupFileManager &operator=(const BackupFileManager &) = delete;

    // The key of the folders the user added, kept in the user defaults.
    static QString userFoldersKey() { return QStringLiteral("iTunesBackupFolders"); }
    // The backup folders of this platform, existing or not.
    static QStringList systemBackupFolders();
    static QStringList userBackupFolders();
    // Adds a folder (cleaned, once); false when it was there already.
    static bool addUserBackupFolder(const QString &path);
    static void removeUserBackupFolder(const QString &path);

    // No when a backup folder exists but cannot be listed by this process;
    // the failed test is logged. A missing folder holds no backups and is no
    // refusal.
    static bool hasPermission();
    // The folders that exist but cannot be read.
    static QStringList unreadableBackupFolders();

    bool supportSnapshot() const { return m_supportSnapshot; }
    void setSupportSnapshot(bool on) { m_supportSnapshot = on; }
    QString backupAppName() const;
    void setBackupAppName(const QString &name);
    SocialAppType backupAppType() const { return m_backupAppType; }
    void setBackupAppType(SocialAppType type) { m_backupAppType = type; }

    QList<BackupFileEntityPtr> entities() const;
    void setEntities(const QList<BackupFileEntityPtr> &entities);
    QList<BackupFileEntityPtr> decryptedEntities() const;
    void setDecryptedEntities(const QList<BackupFileEntityPtr> &entities);

    void refresh();
    BackupFileEntityPtr createEntityWithPath(const QString &path) const;
    BackupFileEntityPtr createiCloudEntityWithPath(const QString &path) const;
    void addEntityWithPath(const QString &path);

    qint64 count() const;
    BackupFileEntityPtr entityAtIndex(qint64 index) const;
    qint64 indexOfEntity(const BackupFileEntityPtr &entity) const;
    // Empty for an empty range or one outside the list.
    QList<BackupFileEntityPtr> entitiesForRange(qint64 location, qint64 length) const;
    // Moves the backup's folder to the Trash on a worker; its record leaves
    // the list only once the folder has gone. done(removed, reason) then runs
    // on the GUI thread with context as receiver: false with the reason for
    // the user when the folder could not be moved (its record stays), or
    // with an empty reason when there is no such row. The manager must
    // outlive the move.
    void removeEntityAtIndex(qint64 index, QObject *context = nullptr,
        std::function<void(bool removed, const QString &reason)> done = {});
    void sortUsingDescriptors(const QList<VXSortDescriptor> &descriptors);

    // Measures a record's size on the size queue. completion(false) at once
    // when the size is known or this list measures it already;
    // completion(true) after the size was stored: on the size queue, or on
    // the measuring thread when someone else (the decryption's space check)
    // was measuring the record.
    void loadBackupSize(const BackupFileEntityPtr &entity, std::function<void(bool)> completion);

    // block once per entry of folder (names not beginning with "."), with
    // its record or null.
    void findBackupFileWithPath(
        const QString &folder, const std::function<void(const BackupFileEntityPtr &)> &block) const;
    QList<BackupFileEntityPtr> findBackupFileWithPath(const QString &folder, bool iTunesBackup) const;
    void findDecryptedBackupFile();

private:
    bool validateEntity(const BackupFileEntityPtr &entity) const;
    QList<BackupFileEntityPtr> scanDecrypted() const;
    // The records of a backup folder root: itself when it is a backup, else
    // its entries.
    QList<BackupFileEntityPtr> recordsOfRoot(const QString &folder) const;

    bool m_supportSnapshot = true;
    SocialAppType m_backupAppType = 0;
    mutable QMutex m_lock; // guards the lists and the app name
    QString m_backupAppName;
    QList<BackupFileEntityPtr> m_entities;
    QList<BackupFileEntityPtr> m_decryptedEntities;

    std::unique_ptr<DispatchQueue> m_loadSizeQueue;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Records whose size this list measures or waits for (identity only);
    // shared with waits that may end after the list.
    struct SizeWatch
    {
        QMutex lock;
        QSet<const void *> records;
    };
    std::shared_ptr<SizeWatch> m_sizeWatch = std::make_shared<SizeWatch>();
};
