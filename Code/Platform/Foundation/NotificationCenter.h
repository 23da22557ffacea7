#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

struct Notification
{
    QString name;
    // Only for comparing: by the time a queued delivery runs, the sender may
    // be gone.
    QObject *sender = nullptr;
    QVariantMap userInfo;
};

// The one process-wide notification centre. An observer's handler runs on the
// observer's thread: at once when posted there, queued otherwise. Observers are
// forgotten when they are destroyed. Every member may be called from any thread.
// A queued delivery is skipped when the observer was removed or destroyed
// before it runs.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter *defaultCenter();

    using Handler = std::function<void(const Notification &)>;
    // sender: only notifications from that sender reach the handler (nullptr: any).
    void addObserver(QObject *observer, const QString &name, Handler handler, QObject *sender = nullptr);
    // name empty: every registration of the observer.
    void removeObserver(QObject *observer, const QString &name = QString());
    void postNotification(const QString &name, QObject *sender = nullptr, const QVariantMap &userInfo = {});

private:
    NotificationCenter() = default;
    bool isRegistered(quint64 id);
    void forget(QObject *observer);
    struct Entry
    {
        quint64 id = 0;
        QPointer<QObject> observer;
        QString name;
        QPointer<QObject> sender;
        bool anySender = true;
        Handler handler;
    };
    QMutex m_mutex;
    QList<Entry> m_entries;
    QSet<QObject *> m_watched;
    quint64 m_nextId = 1;
};

// "SelectAllNotification": posted by the Select All menu item.
inline const char *const SelectAllNotification = "SelectAllNotification";
