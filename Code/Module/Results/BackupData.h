#pragma once

class DataParser;

// The device pipeline's backup object (device road from iOS 13), as the
// results screen reads it. Implemented by the device module.
class BackupData
{
public:
    virtual ~BackupData() = default;
    // YES while any pipeline step runs.
    virtual bool isWorking() const = 0;
    // YES while a backup or export step runs.
    virtual bool isBackuping() const = 0;
    virtual void stopBackup() = 0;
    virtual DataParser *dataParser() const = 0;
};
