#pragma once

class DataParser;

// What the results screen reads of the device pipeline's backup object
// (device road from iOS 13); the device module's BackupData implements it.
class BackupDataControl
{
public:
    virtual ~BackupDataControl() = default;
    // Yes while any pipeline step runs.
    virtual bool isWorking() const = 0;
    // Yes while a backup or export step runs.
    virtual bool isBackuping() const = 0;
    virtual void stopBackup() = 0;
    virtual DataParser *dataParser() const = 0;
    // Yes when the backup's decryption, done without a window, skipped
    // damaged files (the results then say so with what could not be read).
    virtual bool decryptionSkippedDamagedFiles() const { return false; }
    // The device's error of the last failed backup (23 device full, 33 disk full); 0 when none.
    virtual int lastBackupError() const { return 0; }
    // The share of the flow's backups done so far, 0 to 1, from what the
    // device reported of each (any thread).
    virtual double backupShare() const { return 0.0; }
};
