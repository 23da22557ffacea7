#pragma once

#include <QString>
#include <QVariantMap>

// The iCloud client as the results screen uses it. The iCloud module installs
// its client with setShared(); without one, shared() answers nullptr and the
// screen skips every iCloud step.
class iCloudLoginManager
{
public:
    virtual ~iCloudLoginManager() = default;
    static iCloudLoginManager *shared();
    // The installed client must outlive every results screen; nullptr removes it.
    static void setShared(iCloudLoginManager *manager);

    // Sets the stop flag the download reads. Any thread.
    virtual void stop() = 0;
    // Working folder of the signed-in account's download.
    virtual QString tempBackupPath() const = 0;
    // Copies the working folder into a new saved folder; answers its path.
    virtual QString saveBackup() = 0;
    // "totalStorageInBytes", "usedStorageInBytes", "backups", "docs",
    // "mails", "photos"; empty before a query.
    virtual QVariantMap storageInfoDict() const = 0;
};
