/*
 * Names a backup file by hashing its domain and path, then looks for that name first in its
 * two-digit subfolder and next directly in the backup folder.
 */
#include "BackupFileId.h"

#include <QCryptographicHash>
#include <QFileInfo>

QString BackupFileId::of(const QString &domain, const QString &relativePath)
{
    const QByteArray key = (domain + QLatin1Char('-') + relativePath).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

QString BackupFileId::nestedPath(const QString &fileID)
{
    return fileID.left(2) + QLatin1Char('/') + fileID;
}

QString BackupFileId::storedFile(const QString &backupFolder, const QString &fileID)
{
    const QString nested = backupFolder + QLatin1Char('/') + nestedPath(fileID);
    // A plain file is required, so a folder that happens to bear the name is not returned.
    if (QFileInfo(nested).isFile())
        return nested;
    const QString flat = backupFolder + QLatin1Char('/') + fileID;
    return QFileInfo(flat).isFile() ? flat : QString();
}
