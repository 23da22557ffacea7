#pragma once

#include "BackupData.h"

// A scan without call history, FaceTime and Safari history: the export, then
// one backup of the rest. When the device's backups carry a password and more
// than exported media is chosen, the user is first asked for that password and
// it is taken off the device.
class BackupNoCFS : public BackupData
{
    Q_OBJECT
public:
    using BackupData::BackupData;

    void startBackup() override;
    void prepareDataParse() override;
    // Ends the flow with result and error (the flow uses 2 and 0).
    virtual void backupDataDidFinishedResult(qint32 result, qint32 errorCode);

    bool removePwdFailed() const { return m_removePwdFailed; }

    void backupManagerReadyBegined(IOSBackupManager *manager) override;
    void backupManagerReadyCompleted(IOSBackupManager *manager) override;

private:
    void removePasswordEnded(qint64 code);
    void exportEnded(qint64 code);
    void backupEnded(qint64 code);
    void endAfterFailure(bool reportFailure);

    bool m_removePwdFailed = false;
};
