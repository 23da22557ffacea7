/*
 * Holds one process-wide credential store behind a mutex: shared() builds the keychain store when
 * none is set, so installing null makes the next call build a new one.
 */
#include "CredentialStore.h"

#include "QtKeychainCredentialStore.h"

#include <QMutex>

namespace {
QMutex g_lock;
std::shared_ptr<CredentialStore> g_store;
} // namespace

std::shared_ptr<CredentialStore> CredentialStore::shared()
{
    QMutexLocker lock(&g_lock);
    if (!g_store)
        g_store = std::make_shared<QtKeychainCredentialStore>();
    return g_store;
}

void CredentialStore::setSharedForTesting(std::shared_ptr<CredentialStore> store)
{
    QMutexLocker lock(&g_lock);
    g_store = std::move(store);
}
