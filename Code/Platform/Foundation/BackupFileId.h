#pragma once

#include <QString>

// How a backup names and places its files: a file is stored under the SHA-1
// of "domain-relativePath" (40 lower-case hex digits), inside a folder named
// after the first two digits of that name (iOS 10 and later) or directly in
// the backup folder (older backups).
class BackupFileId
{
public:
    // The stored name of a backup file.
    static QString of(const QString &domain, const QString &relativePath);
    // "xx/ID": where a file lies in a backup folder of iOS 10 and later.
    static QString nestedPath(const QString &fileID);
    // Where the backup keeps a file (nested, else flat), empty when it holds
    // no file of that name.
    static QString storedFile(const QString &backupFolder, const QString &fileID);
};
