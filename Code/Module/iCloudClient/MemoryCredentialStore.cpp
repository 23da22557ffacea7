/*
 * Keeps passwords in a hash keyed by Apple ID and answers each request through a completion. The
 * read, write and delete calls settle their result under the lock, let the lock go, and only then
 * pass the result to answer(), which queues it on the context's event loop. The hash and the
 * availability flag share that one lock, so a change of the flag falls wholly before or after a
 * request.
 */
#include "MemoryCredentialStore.h"

#include <QPointer>
#include <QTimer>

// The completion does not run inside the caller's own call, so the caller can finish its setup
// first. A null context gets no answer, because the guard is then null too.
void MemoryCredentialStore::answer(QObject *context, Completion completion, Answer result)
{
    if (!completion)
        return;
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [guard, completion = std::move(completion), result] {
        if (guard)
            completion(result);
    });
}

void MemoryCredentialStore::readPassword(const QString &appleId, QObject *context, Completion completion)
{
    Answer result;
    {
        QMutexLocker lock(&m_lock);
        if (!m_available) {
            result.status = Status::Unavailable;
            result.message = QStringLiteral("No keychain service is available.");
        } else if (m_items.contains(appleId)) {
            result.status = Status::Ok;
            result.password = m_items.value(appleId);
        } else {
            result.status = Status::NotFound;
        }
    }
    answer(context, std::move(completion), result);
}

void MemoryCredentialStore::writePassword(
    const QString &appleId, const QString &password, QObject *context, Completion completion)
{
    Answer result;
    {
        QMutexLocker lock(&m_lock);
        if (m_available) {
            m_items.insert(appleId, password);
            result.status = Status::Ok;
        } else {
            result.status = Status::Unavailable;
            result.message = QStringLiteral("No keychain service is available.");
        }
    }
    answer(context, std::move(completion), result);
}

void MemoryCredentialStore::deletePassword(const QString &appleId, QObject *context, Completion completion)
{
    Answer result;
    {
        QMutexLocker lock(&m_lock);
        if (!m_available) {
            result.status = Status::Unavailable;
            result.message = QStringLiteral("No keychain service is available.");
        } else {
            // remove() tells whether an entry was there, so deleting the same Apple ID twice
            // answers Ok and then NotFound.
            result.status = m_items.remove(appleId) ? Status::Ok : Status::NotFound;
        }
    }
    answer(context, std::move(completion), result);
}

// Only the flag changes; stored passwords stay and can be read again once the store is available.
void MemoryCredentialStore::setAvailable(bool available)
{
    QMutexLocker lock(&m_lock);
    m_available = available;
}

bool MemoryCredentialStore::contains(const QString &appleId) const
{
    QMutexLocker lock(&m_lock);
    return m_items.contains(appleId);
}

// Ignores the availability flag. An unknown Apple ID gives an empty string, just as a stored empty
// password does; contains() tells the two apart.
QString MemoryCredentialStore::passwordFor(const QString &appleId) const
{
    QMutexLocker lock(&m_lock);
    return m_items.value(appleId);
}
