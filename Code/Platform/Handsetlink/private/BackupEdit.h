#pragma once

#include <QList>
#include <QString>

// Changes to an unencrypted backup folder: files replaced or added under
// their hashed names, with their Manifest.db records (size and dates) to
// match, and folder records ensured. Nothing else in the folder changes.
namespace BackupEdit {

struct Change
{
    QString domain;
    QString relativePath;
    QString localPath; // the new content; empty for a folder record
    bool folder = false;
};

// All or nothing as far as the file system allows: new contents and the new
// Manifest.db are written beside the old ones first, then renamed over them.
bool apply(const QString &backupFolder, const QList<Change> &changes, QString *error);

} // namespace BackupEdit
