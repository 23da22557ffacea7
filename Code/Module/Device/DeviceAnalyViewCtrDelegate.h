#pragma once

#include <QString>
#include <QtGlobal>

// What the scan page of a device below iOS 13 tells the device module, on
// the GUI thread. The names are the ones other parts rely on.
class DeviceAnalyViewCtrDelegate
{
public:
    virtual ~DeviceAnalyViewCtrDelegate() = default;
    // The backup's preparation phase ended.
    virtual void deviceAnaylyViewCtrDidAnalyFinished() { }
    // The work begins (after the export, or with nothing to export the backup, was started).
    virtual void deviceAnaylyViewCtrDidAnalyBackupBegin() { }
    virtual void deviceAnaylyViewCtrDidBackupBegin(const QString & /*path*/) { }
    virtual void deviceAnaylyViewCtrDidBackup(
        const QString & /*deviceFileName*/, const QString & /*localFileName*/)
    { }
    virtual void deviceAnaylyViewCtrDidBackupError(qint32 /*errorCode*/) { }
    virtual void deviceAnalyViewCtrBackupProgress(float /*progress*/) { }
    // The backup finished, or no backup was needed.
    virtual void deviceAnalyViewCtrDidBackupFinished() { }
    virtual void deviceAnalyViewCtrDidBackupStop() { }
    virtual void deviceAnaylyViewCtrDidExportBegin() { }
    // The export ended (also when it failed), or nothing is to be exported.
    virtual void deviceAnalyViewCtrDidExportFinished() { }
    virtual void deviceAnalyViewCtrDidExportStop() { }
};
