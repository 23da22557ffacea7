#include "SimulatedBackup.h"

#include "Foundation/FileTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SimulatedBackup {

// Removes what stands at path without following a link.
bool removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return !info.exists();
}

// A folder of its own below parent for a backup that is kept beside earlier ones.
QString newBackupFolder(const QString &parent, const QString &udid)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString folder = QDir(parent).filePath(udid + u'-' + stamp);
    for (int n = 1; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = QDir(parent).filePath(QStringLiteral("%1-%2-%3").arg(udid, stamp).arg(n));
    return folder;
}

// The device's backup/ folder, made the device's own before anything is
// written into it: a link (the sample set-up links a backup that the
// application also lists) is replaced by a copy of what it leads to, so a
// restore never writes into a folder the device does not own.
bool ownBackupFolder(const QString &deviceFolder, QString *error)
{
    const QString backup = QDir(deviceFolder).filePath(QStringLiteral("backup"));
    const QFileInfo info(backup);
    if (!info.isSymLink())
        return true;
    const QString source = info.canonicalFilePath();
    const QString staging = backup + QStringLiteral(".own");
    removeEntry(staging);
    if (source.isEmpty() || !FileTree::copy(source, staging)) {
        removeEntry(staging);
        *error = QStringLiteral("could not copy the linked backup %1").arg(source);
        return false;
    }
    // Removes the link itself, never what it leads to.
    if (!QFile::remove(backup) || !QDir().rename(staging, backup)) {
        removeEntry(staging);
        *error = QStringLiteral("could not replace the link %1 by its copy").arg(backup);
        return false;
    }
    return true;
}

} // namespace SimulatedBackup
