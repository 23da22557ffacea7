/*
 * Makes and destroys the client behind the iCloudMgr interface, a LocalStoreMgr on the folder
 * named in the user defaults, or on a default folder under application support.
 */
#include "iCloudMgr.h"

#include "private/LocalStoreMgr.h"

#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

iCloudMgr *iCloud_manager_creater()
{
    return new LocalStoreMgr(iCloudAccountStorePath());
}

void iCloud_manager_diposer(iCloudMgr *&manager)
{
    delete manager;
    manager = nullptr;
}

QString iCloudAccountStorePath()
{
    const QString set = UserDefaults::standard().stringForKey(QString::fromLatin1(kiCloudAccountStoreKey));
    if (!set.isEmpty())
        return set;
    return StandardPaths::applicationSupport() + QStringLiteral("/Kovamir/iCloudStore");
}
