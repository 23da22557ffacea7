/*
 * Guards a folder with a lock file and pairs it with a local socket whose name is derived from the
 * same folder. claim() either takes the lock and starts a server that turns incoming messages into
 * activationRequested(), or finds the lock held, tries to send that message and answers false. The
 * lock decides which start wins; the socket only carries the request.
 */
#include "SingleInstance.h"

#include "QKBaseLib/VXLog.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace {

const QByteArray kActivate = "activate\n";

} // namespace

SingleInstance::SingleInstance(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(QFileInfo(folder).absoluteFilePath())
{
    // A short name (socket paths are limited), unique per folder and user.
    const QByteArray key
        = QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_serverName = QStringLiteral("Kovamir-") + QString::fromLatin1(key);
}

SingleInstance::~SingleInstance()
{
    // The members are destroyed after this body, so the server stops listening before the lock is
    // released.
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/instance.lock"));
    m_lock->setStaleLockTime(0); // only a lock whose process is gone is stale
    if (m_lock->tryLock(0)) {
        // On Unix a crashed run leaves its socket file behind, and listen() would then fail. This
        // must wait until the lock is held, or it would cut off a running instance.
        QLocalServer::removeServer(m_serverName);
        auto *server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        // A failed listen() does not cost the claim: the lock still keeps later starts out.
        if (!server->listen(m_serverName))
            VXLog::shared()->writeData(
                QStringLiteral("Single instance: not listening (%1)").arg(server->errorString()));
        connect(server, &QLocalServer::newConnection, this, [this, server] {
            while (QLocalSocket *socket = server->nextPendingConnection()) {
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains(kActivate.trimmed()))
                        Q_EMIT activationRequested();
                    socket->disconnectFromServer();
                });
            }
        });
        m_server = server;
        return true;
    }
    // Another instance holds the lock: ask it to come forward. It may still
    // be starting, so try for a moment.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            break;
        }
        QThread::msleep(100);
    }
    m_lock.reset();
    return false;
}
