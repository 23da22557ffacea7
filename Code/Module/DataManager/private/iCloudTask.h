#pragma once

// The running iCloud task of an orchestrator and the kinds of a download,
// shared by the orchestrator's iCloud source files.
#include "../BackupCategory.h"
#include "../ExportPath.h"
#include "../IOSDataManager.h"

#include "iCloudClient/iCloudLoginManager.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <memory>

namespace iCloudKinds {

inline constexpr qint32 kContacts = BackupCategoryContact;
inline constexpr qint32 kNotes = BackupCategoryNote;
inline constexpr qint32 kReminders = BackupCategoryReminder;
inline constexpr qint32 kCalendar = BackupCategoryCalendar;
inline constexpr qint32 kPhotosAndVideos = BackupCategoryPhoto | BackupCategoryVideo;
// The kinds whose size the storage query counts apart from photos and backups.
inline constexpr qint32 kPimKinds = kContacts | kNotes | kReminders | kCalendar;
// The kinds whose attachments are downloaded with them.
inline constexpr qint32 kAttachmentKinds = kNotes | kReminders | kCalendar;
inline constexpr qint32 kDrive = BackupCategoryICloudDrive;
inline constexpr qint64 kSpaceMargin = 104857600; // 100 MiB
// Folders deeper than this below the Drive's root are not read.
inline constexpr int kDriveDepthLimit = 64;
} // namespace iCloudKinds

// The running iCloud task of a manager: whether it runs, and the iCloud
// Drive downloads still pending.
struct IOSDataManager::iCloudTask
{
    mutable QMutex lock;
    mutable QWaitCondition idle;
    int running = 0;
    QThreadPool drivePool;
    // Files that could not be downloaded, by kind.
    std::atomic<int> failedContactPictures {0};
    std::atomic<int> failedPhotos {0};
    std::atomic<int> failedAttachments {0};
    std::atomic<int> failedDriveFiles {0};
    // Steps of the download (the storage check, each chosen kind, the
    // attachments, photos, iCloud Drive): the progress is the share done.
    std::atomic<int> stepsDone {0};
    int steps = 1;

    void clearFailures()
    {
        {
            QMutexLocker locker(&lock);
            failedKinds.clear();
            failedNames.clear();
            fileReasons.clear();
        }
        failedContactPictures.store(0);
        failedPhotos.store(0);
        failedAttachments.store(0);
        failedDriveFiles.store(0);
    }
    iCloudMissingFiles missing() const
    {
        iCloudMissingFiles files;
        files.contactPictures = failedContactPictures.load();
        files.photos = failedPhotos.load();
        files.attachments = failedAttachments.load();
        files.driveFiles = failedDriveFiles.load();
        QMutexLocker locker(&lock);
        files.failedKinds = failedKinds;
        files.fileNames = failedNames;
        files.fileReasons = fileReasons;
        return files;
    }
    // A chosen kind that failed, once per kind and reason.
    void failKind(qint32 kind, const QString &reason)
    {
        QMutexLocker locker(&lock);
        const std::pair<qint32, QString> entry {kind, reason};
        if (!failedKinds.contains(entry))
            failedKinds.append(entry);
    }
    // A file that could not be downloaded, with the client's result for it.
    void failFile(const QString &name, int result = ICLOUD_OK)
    {
        QMutexLocker locker(&lock);
        if (!name.isEmpty() && failedNames.size() < kNamedFailures)
            failedNames.append(name);
        const QString reason = iCloudLoginManager::resultText(result);
        if (!reason.isEmpty() && !fileReasons.contains(reason))
            fileReasons.append(reason);
    }
    static constexpr int kNamedFailures = 20;
    QList<std::pair<qint32, QString>> failedKinds;
    QStringList failedNames;
    QStringList fileReasons;
    // Download folders and the names handed out in them (the task's thread).
    QHash<QString, std::shared_ptr<ExportPath>> folders;

    void enter()
    {
        QMutexLocker locker(&lock);
        ++running;
    }
    void leave()
    {
        QMutexLocker locker(&lock);
        if (--running == 0)
            idle.wakeAll();
    }
    // A free path for a server-given name inside folder, or empty.
    QString reserve(const QString &folder, const QString &name)
    {
        QMutexLocker locker(&lock);
        std::shared_ptr<ExportPath> &target = folders[folder];
        if (!target)
            target = std::make_shared<ExportPath>(folder);
        if (!target->ensureFolder())
            return QString();
        // The account's files are this user's only.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return target->reserve(ExportPath::safeFileName(name), ExportPath::Naming::NumberedSuffix);
    }
    void release(const QString &folder, const QString &path)
    {
        QMutexLocker locker(&lock);
        if (std::shared_ptr<ExportPath> target = folders.value(folder))
            target->release(path);
    }
};
