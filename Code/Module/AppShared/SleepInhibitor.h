#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

// Keeps the desktop from going idle (screen blank, sleep) during long work,
// through the desktop's D-Bus services: the freedesktop screen saver on the
// session bus, else logind's idle inhibitor on the system bus. Where neither
// exists it logs that and the work goes on. Calls never wait on the bus.
class SleepInhibitor : public QObject
{
    Q_OBJECT
public:
    enum Method { None, ScreenSaver, Logind };
    Q_ENUM(Method)

    static SleepInhibitor *shared();
    // Tests: other buses than the session and system buses.
    SleepInhibitor(const QDBusConnection &session, const QDBusConnection &system, QObject *parent = nullptr);

    // Asks for the inhibition (once; later calls while held do nothing).
    void inhibit(const QString &reason);
    // Gives it back.
    void release();
    Method method() const { return m_method; }
    bool isInhibited() const { return m_method != None; }

Q_SIGNALS:
    // Each answer to inhibit(): whether a desktop service now holds it.
    void inhibitFinished(bool held);

private:
    void tryLogind();
    void finish(Method method);

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_reason;
    Method m_method = None;
    bool m_pending = false;
    bool m_releaseWhenAnswered = false;
    uint m_cookie = 0;
    QDBusUnixFileDescriptor m_logindLock;
};
