#pragma once

#include "CredentialStore.h"

#include <QHash>
#include <QMutex>

// A credential store in memory, for tests: the same answers as the keychain,
// delivered on the next turn of the event loop. setAvailable(false) answers
// every call as a desktop without a keychain service does.
class MemoryCredentialStore : public CredentialStore
{
public:
    void readPassword(const QString &appleId, QObject *context, Completion completion) override;
    void writePassword(
        const QString &appleId, const QString &password, QObject *context, Completion completion) override;
    void deletePassword(const QString &appleId, QObject *context, Completion completion) override;

    void setAvailable(bool available);
    bool contains(const QString &appleId) const;
    QString passwordFor(const QString &appleId) const;

private:
    void answer(QObject *context, Completion completion, Answer result);

    mutable QMutex m_lock;
    QHash<QString, QString> m_items;
    bool m_available = true;
};
