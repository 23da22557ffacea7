#pragma once

#include "BackupData.h"

// A scan with call history, FaceTime or Safari history on a device whose
// backups carry no password: the export; the backup of the remaining
// categories; the temporary backup password is set; the encrypted
// call-history backup is made; the temporary password is removed; that backup
// is decrypted with it in the background and parsed. Every way out takes the
// temporary password off the device first.
class BackupCFSNoEncrypted : public BackupData
{
    Q_OBJECT
public:
    using BackupData::BackupData;

    void startBackup() override;
    void prepareDataParse() override;
    // Ends the flow: the results screen is asked for, then the owner told.
    virtual void backupDataDidFinishedResult(qint32 result, qint32 errorCode);

    void backupManagerReadyBegined(IOSBackupManager *manager) override;
    void backupManagerReadyCompleted(IOSBackupManager *manager) override;

private:
    void exportEnded(qint64 code);
    void othersEnded(qint64 code);
    void passwordAdded(qint64 code);
    void cfsEnded(qint64 code);
    void passwordRemoved(qint64 code);
    void decryptEnded(qint64 code);
    // Ends the flow once the temporary password is off the device (or could
    // not be taken off); after a failure the user is told and nothing is shown.
    void endFlow(bool failed, bool reportFailure);
};
