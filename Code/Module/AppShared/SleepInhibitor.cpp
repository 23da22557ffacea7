/*
 * Holds off desktop idling with asynchronous D-Bus calls. inhibit() asks the screen saver service
 * first, and tryLogind() takes over when the session bus is absent or that call fails. A
 * successful answer goes through finish(), which records the method that release() has to undo.
 * While m_pending is set, release() only leaves a note that finish() acts on.
 */
#include "SleepInhibitor.h"

#include "QKBaseLib/VXLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kApplicationName = QStringLiteral("Kovamir");

void logLine(const QString &text)
{
    VXLog::shared()->writeData(text);
}

} // namespace

SleepInhibitor *SleepInhibitor::shared()
{
    // Created once and never deleted; a logind descriptor still held at exit is closed with the
    // process.
    static SleepInhibitor *instance
        = new SleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    return instance;
}

SleepInhibitor::SleepInhibitor(const QDBusConnection &session, const QDBusConnection &system, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_system(system)
{ }

void SleepInhibitor::inhibit(const QString &reason)
{
    // m_pending covers the time before an answer, when m_method is still None. Without it a second
    // call could obtain a second cookie and overwrite the first.
    if (m_method != None || m_pending)
        return;
    m_reason = reason;
    // A release noted during a request that then failed leaves this flag set; it would otherwise
    // undo the next inhibition at once.
    m_releaseWhenAnswered = false;
    if (!m_session.isConnected()) {
        tryLogind();
        return;
    }
    m_pending = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("Inhibit"));
    call << kApplicationName << reason;
    // A service that has not answered within 5000 ms counts as an error, which leads on to logind.
    auto *watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            // The release note is kept across the fallback, so a release() made during the first
            // call still takes effect after logind answers.
            tryLogind();
            return;
        }
        m_cookie = reply.value();
        finish(ScreenSaver);
    });
}

void SleepInhibitor::tryLogind()
{
    if (!m_system.isConnected()) {
        // Must be cleared on failure too, or every later inhibit() would return early.
        m_pending = false;
        logLine(QStringLiteral("Prevent System Sleep: no desktop bus, going on without it"));
        Q_EMIT inhibitFinished(false);
        return;
    }
    m_pending = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kLogindService, kLogindPath, kLogindInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << kApplicationName << m_reason << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !reply.value().isValid()) {
            m_pending = false;
            logLine(QStringLiteral(
                "Prevent System Sleep: no idle inhibitor on the desktop bus (%1), going on without it")
                        .arg(reply.error().message()));
            Q_EMIT inhibitFinished(false);
            return;
        }
        // logind keeps the inhibition for as long as this descriptor is open, so it has to be
        // stored.
        m_logindLock = reply.value();
        finish(Logind);
    });
}

void SleepInhibitor::finish(Method method)
{
    // Both fields are set before the signal, so a slot that calls release() has it carried out at
    // once; the noted release below then finds None and does nothing.
    m_pending = false;
    m_method = method;
    logLine(QStringLiteral("Prevent System Sleep! (%1)")
                .arg(method == ScreenSaver ? QStringLiteral("screen saver") : QStringLiteral("logind")));
    Q_EMIT inhibitFinished(true);
    if (m_releaseWhenAnswered)
        release();
}

void SleepInhibitor::release()
{
    // No cookie or descriptor has arrived yet, so there is nothing to give back.
    if (m_pending) {
        m_releaseWhenAnswered = true;
        return;
    }
    if (m_method == ScreenSaver) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("UnInhibit"));
        call << m_cookie;
        m_session.send(call);
    } else if (m_method == Logind) {
        // Closing the descriptor ends logind's inhibition.
        m_logindLock = QDBusUnixFileDescriptor();
    }
    if (m_method != None)
        logLine(QStringLiteral("System sleep allowed again"));
    m_method = None;
    m_cookie = 0;
}
