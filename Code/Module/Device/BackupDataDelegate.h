#pragma once

#include <QString>
#include <QtGlobal>

class BackupData;
class DataParser;

// What the backup pipeline tells its owner, on the GUI thread. All optional.
class BackupDataDelegate
{
public:
    virtual ~BackupDataDelegate() = default;
    // After every backup the framework ended (its raw result and error: 0
    // done, 2 stopped, other failed; error 23 device full, 33 Mac disk full),
    // and when a flow ends (2, 0).
    virtual void backupDataDidFinished(BackupData *, qint32 /*result*/, qint32 /*errorCode*/) { }
    // The parser object exists.
    virtual void backupDataPrepareForDataParse(BackupData *, DataParser *) { }
    // Show the results screen now (at most once per pipeline).
    virtual void backupDataShowDataDisplay(BackupData *, DataParser *) { }
    // The temporary backup password could not be taken off the device (the
    // removal failed or the device went away): the user must be told; the
    // device's "removal pending" marker is set.
    virtual void backupDataTemporaryPasswordLeft(BackupData *, const QString & /*udid*/) { }
    // The flow reached its end (step 10), whatever the way; once per pipeline.
    virtual void backupDataFlowDidEnd(BackupData *) { }
};
