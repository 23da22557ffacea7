#pragma once

#include <QString>

// Checks the part of a backup that a restore would put on a device, before
// the device is touched: Manifest.db is readable, every file it lists for the
// restored category is there with the size it records, and every database
// among them opens and passes SQLite's own check. A damaged backup would
// otherwise replace the app's data on the device with a truncated or garbage
// copy.
class BackupIntegrity
{
public:
    // Error code of a restore refused because its backup is damaged.
    static constexpr int DamagedBackupError = 1001;

    // True when the files of restoreType's category in backupFolder are whole;
    // otherwise false with the first problem found (a file's path and why).
    static bool checkForRestore(const QString &backupFolder, int restoreType, QString *problem);
    // How many files of restoreType's category the backup's manifest lists;
    // -1 when Manifest.db cannot be read.
    static int fileCount(const QString &backupFolder, int restoreType);
};
