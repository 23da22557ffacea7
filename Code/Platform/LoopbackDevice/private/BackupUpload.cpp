/*
 * Collects the files that a simulated backup finishes and passes them to the host in batches
 * through BackupService. fileCompleted queues local paths and calls flush once a count, size or
 * age limit is reached; flush requests the host folders, uploads the batch and deletes the local
 * copies. After a successful backup, finish sends what is left and then the manifests. Failed
 * steps go through fail, which sets m_stop: stopFlag offers that flag to the backend, and send and
 * flush test it before they start anything new.
 */
#include "BackupUpload.h"

#include "BackupService.h"
#include "LoopbackChannel.h"
#include "LoopbackContext.h"
#include "LoopbackRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A batch goes out when it holds this many files or bytes.
constexpr int kBatchFiles = 64;
constexpr qint64 kBatchBytes = 8 << 20;
// ... or when its first file has waited this long (a slow device streams).
constexpr qint64 kBatchMs = 200;

} // namespace

BackupUpload::BackupUpload(BackupService &service)
    : m_service(service)
{
    m_sinceFlush.start();
}

void BackupUpload::began(const QString &folder)
{
    m_folder = folder;
}

void BackupUpload::passcodeShowed()
{
    m_service.context().registry->postNotification(
        m_service.deviceId(), QStringLiteral("com.apple.LocalAuthentication.ui.presented"));
}

QString BackupUpload::remoteName(const QString &localFile) const
{
    // With m_folder "/s/U" and target "U", the local file "/s/U/3d/3dab" becomes "U/3d/3dab".
    return m_service.target() + u'/' + QDir(m_folder).relativeFilePath(localFile);
}

void BackupUpload::progress(float percent)
{
    m_progress = percent;
}

bool BackupUpload::fail()
{
    // A refusal means the connection still works, so only a failure without one counts as a lost
    // host.
    m_hostGone = !m_service.hostRefused();
    m_stop.store(true);
    return false;
}

bool BackupUpload::send(const QList<QPair<QString, QString>> &files)
{
    if (m_stop.load() || m_service.channel().isClosed() || m_service.context().stopping.load()
        || !m_service.uploadFiles(files, m_progress))
        return fail();
    return true;
}

void BackupUpload::fileCompleted(const QString &, const QString &localFileName)
{
    m_pending.append(localFileName);
    m_pendingBytes += QFileInfo(localFileName).size();
    // The age is tested only when a file completes, so a queued file can wait longer than kBatchMs
    // if the next one is slow.
    if (m_pending.size() >= kBatchFiles || m_pendingBytes >= kBatchBytes
        || m_sinceFlush.elapsed() >= kBatchMs)
        flush();
}

bool BackupUpload::flush()
{
    if (m_stop.load())
        return false;
    QList<QPair<QString, QString>> files;
    // The backup is "uploading" on the host from its first file on (a
    // backup that ended before it began has none).
    const QString status = m_folder + QStringLiteral("/Status.plist");
    // Status.plist bypasses m_pending, whose files are deleted below, because finish uploads it
    // again.
    if (!m_statusSent && !m_folder.isEmpty() && QFileInfo::exists(status)) {
        files.append({status, m_service.target() + QStringLiteral("/Status.plist")});
        m_statusSent = true;
    }
    if (files.isEmpty() && m_pending.isEmpty())
        return true;
    for (const QString &local : std::as_const(m_pending)) {
        const QString remote = remoteName(local);
        // Drops the last part of the path: "U/3d/3dab" gives "U/3d". Each folder is requested once
        // and then remembered.
        const QString directory = remote.section(u'/', 0, -2);
        if (!m_directories.contains(directory)) {
            if (!m_service.createDirectory(directory))
                return fail();
            m_directories.insert(directory);
        }
        files.append({local, remote});
    }
    const bool sent = send(files);
    // The copies go even after a failed send, since m_stop is then set and nothing is retried.
    for (const QString &local : std::as_const(m_pending))
        QFile::remove(local);
    m_pending.clear();
    m_pendingBytes = 0;
    m_sinceFlush.restart();
    return sent;
}

bool BackupUpload::finish()
{
    if (!flush())
        return false;
    const QString target = m_service.target();
    if (!send({{m_folder + QStringLiteral("/Manifest.db"), target + QStringLiteral("/Manifest.db.tmp")},
            {m_folder + QStringLiteral("/Manifest.plist"), target + QStringLiteral("/Manifest.plist.tmp")},
            {m_folder + QStringLiteral("/Status.plist"), target + QStringLiteral("/Status.plist")}}))
        return false;
    // The manifests were uploaded under .tmp names; one move message gives both their final names.
    QVariantMap moves;
    for (const char *name : {"/Manifest.db", "/Manifest.plist"})
        moves.insert(
            target + QLatin1String(name) + QStringLiteral(".tmp"), QString(target + QLatin1String(name)));
    if (!m_service.sendMessage({QStringLiteral("DLMessageMoveItems"), moves, QVariantMap(), 100.0})
        || !m_service.readStatus())
        return fail();
    return true;
}
