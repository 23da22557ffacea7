#pragma once

#include "BackupData.h"

// A scan with call history, FaceTime or Safari history on a device whose
// backups carry the user's own password: the export; the encrypted
// call-history backup; the user decrypts it with his password; that password
// is taken off the device; once the call-history data are parsed, the
// remaining categories are backed up.
class BackupCFSEncrypted : public BackupData
{
    Q_OBJECT
public:
    using BackupData::BackupData;

    void startBackup() override;
    void prepareDataParse() override;
    // Ends the flow: the results screen is asked for, then the owner told.
    virtual void backupDataDidFinishedResult(qint32 result, qint32 errorCode);
    // Asks the user for his password (it is not kept) and takes it off the device.
    void removePasswordOnMain();
    // Waits for the end of the call-history pass, then backs up the rest.
    void continueBackupOthers();

    void backupManagerReadyBegined(IOSBackupManager *manager) override;
    void backupManagerReadyCompleted(IOSBackupManager *manager) override;

private:
    void exportEnded(qint64 code);
    void cfsEnded(qint64 code);
    void decryptEnded(qint64 code);
    void passwordRemoved(qint64 code);
    void othersEnded(qint64 code);
    void endFlow(bool failed, bool reportFailure);
};
