/*
 * Keeps the installed client in one atomic, unowned pointer; replacing it deletes nothing.
 */
#include "iCloudLoginManager.h"

#include <atomic>

namespace {
std::atomic<iCloudLoginManager *> g_shared{nullptr};
}

iCloudLoginManager *iCloudLoginManager::shared()
{
    return g_shared.load();
}

void iCloudLoginManager::setShared(iCloudLoginManager *manager)
{
    g_shared.store(manager);
}
