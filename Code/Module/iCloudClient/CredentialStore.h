#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Where a kept sign-in password lives: one item per Apple ID. The desktop's
// keychain in the application (QtKeychainCredentialStore), a store in memory
// in tests. Calls return at once; the answer comes later on the GUI thread,
// delivered with context as receiver (dropped when context is gone). A
// password is never logged, and never written anywhere but the keychain.
class CredentialStore
{
public:
    enum class Status {
        Ok, // done (read: password holds the kept password)
        NotFound, // nothing kept for this Apple ID
        Unavailable, // no keychain service on this desktop
        Failed, // the service refused or failed; message says why
    };
    struct Answer
    {
        Status status = Status::Failed;
        QString password; // read only
        QString message; // a sentence for the log or the user; never the password
    };
    using Completion = std::function<void(const Answer &)>;

    virtual ~CredentialStore() = default;
    virtual void readPassword(const QString &appleId, QObject *context, Completion completion) = 0;
    virtual void writePassword(
        const QString &appleId, const QString &password, QObject *context, Completion completion)
        = 0;
    virtual void deletePassword(const QString &appleId, QObject *context, Completion completion) = 0;

    // The store the screens use: the keychain unless a test installed another.
    static std::shared_ptr<CredentialStore> shared();
    static void setSharedForTesting(std::shared_ptr<CredentialStore> store);
};
