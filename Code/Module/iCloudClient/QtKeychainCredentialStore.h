#pragma once

#include "CredentialStore.h"

// The desktop's keychain through QtKeychain (on Linux desktops its Secret
// Service back end). The plain-file fallback of QtKeychain stays off: without
// a keychain service nothing is kept and the answer is Unavailable.
class QtKeychainCredentialStore : public CredentialStore
{
public:
    static const char *const kServiceName; // the keychain items' service

    void readPassword(const QString &appleId, QObject *context, Completion completion) override;
    void writePassword(
        const QString &appleId, const QString &password, QObject *context, Completion completion) override;
    void deletePassword(const QString &appleId, QObject *context, Completion completion) override;
};
