#pragma once

#include <QtGlobal>

class BackupData;
class DataParser;
class DeviceAnalyViewCtrEx;

// What the scan screen from iOS 13 tells the device module, on the GUI thread.
class DeviceAnalyViewDelegate
{
public:
    virtual ~DeviceAnalyViewDelegate() = default;
    // A scan has started.
    virtual void backupDataDidStarted(DeviceAnalyViewCtrEx *) { }
    // A backup of the flow ended, or the flow ended (result 2).
    virtual void backupDataDidFinished(DeviceAnalyViewCtrEx *, qint32 /*result*/) { }
    // The flow's parser object exists: the module makes the results screen
    // and hands it the flow and its parser object.
    virtual void backupDataPrepareForBackupData(DeviceAnalyViewCtrEx *, BackupData *) { }
    // Show the results screen now.
    virtual void backupDataShowDataDisplay(DeviceAnalyViewCtrEx *, DataParser *) { }
};
