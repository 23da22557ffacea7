/*
 * Keeps a mutex-guarded list of handler registrations and delivers each posted notification to
 * those whose name and sender match. Posting first copies the matching entries under the lock,
 * then runs or queues the handlers without it. The entry's id is checked again just before a
 * handler runs, so removals made in between take effect.
 */
#include "NotificationCenter.h"

#include <QThread>

NotificationCenter *NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may unregister while the process exits.
    static NotificationCenter *center = new NotificationCenter;
    return center;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, Handler handler, QObject *sender)
{
    if (!observer || !handler)
        return;
    bool watch = false;
    {
        QMutexLocker lock(&m_mutex);
        Entry e;
        e.id = m_nextId++;
        e.observer = observer;
        e.name = name;
        e.sender = sender;
        // Stored apart from the pointer because a QPointer turns null when its sender dies;
        // without this flag such an entry would start matching every sender.
        e.anySender = sender == nullptr;
        e.handler = std::move(handler);
        m_entries.append(std::move(e));
        // One destroyed connection per observer is enough, however many names it registers.
        // removeObserver leaves m_watched alone, as that connection stays in place.
        if (!m_watched.contains(observer)) {
            m_watched.insert(observer);
            watch = true;
        }
    }
    if (watch) {
        // Direct connection without context: runs while the observer is being
        // destroyed, on whichever thread destroys it.
        connect(observer, &QObject::destroyed, [this, observer] { forget(observer); });
    }
}

void NotificationCenter::forget(QObject *observer)
{
    QMutexLocker lock(&m_mutex);
    m_watched.remove(observer);
    // Entries whose observer is already null go too, since a QPointer is cleared before destroyed
    // is emitted.
    m_entries.removeIf(
        [observer](const Entry &e) { return e.observer.isNull() || e.observer.data() == observer; });
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name)
{
    if (!observer)
        return;
    QMutexLocker lock(&m_mutex);
    m_entries.removeIf([&](const Entry &e) {
        return e.observer.isNull() || (e.observer.data() == observer && (name.isEmpty() || e.name == name));
    });
}

bool NotificationCenter::isRegistered(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    for (const Entry &e : std::as_const(m_entries)) {
        if (e.id == id)
            return !e.observer.isNull();
    }
    return false;
}

void NotificationCenter::postNotification(const QString &name, QObject *sender, const QVariantMap &userInfo)
{
    struct Target
    {
        quint64 id;
        QPointer<QObject> observer;
        Handler handler;
    };
    // QMutex is not recursive and handlers may add, remove or post themselves, so they work from
    // this copy after the lock is released.
    QList<Target> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : std::as_const(m_entries)) {
            if (e.name != name || e.observer.isNull())
                continue;
            if (!e.anySender && (e.sender.isNull() || e.sender.data() != sender))
                continue;
            targets.append({e.id, e.observer, e.handler});
        }
    }
    const Notification note {name, sender, userInfo};
    for (const Target &t : std::as_const(targets)) {
        QObject *observer = t.observer.data();
        if (!observer)
            continue;
        if (observer->thread() == QThread::currentThread()) {
            // An earlier handler of this post may have removed this one.
            if (isRegistered(t.id))
                t.handler(note);
            continue;
        }
        const quint64 id = t.id;
        Handler handler = t.handler;
        QMetaObject::invokeMethod(
            observer,
            [this, id, handler, note] {
                if (isRegistered(id))
                    handler(note);
            },
            Qt::QueuedConnection);
    }
}
