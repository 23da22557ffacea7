/*
 * Serves the simulated device over a Unix socket or a TCP port on the loopback address. A listen
 * call opens the socket and starts one accept thread, which gives each client a channel and a
 * thread running a MuxSession. The sessions work with one context that holds the backend, the
 * registry and the stop flag. stop ends the accept thread first and the client threads after it,
 * so no new client can appear while the old ones are being closed.
 */
#include "LoopbackDeviceServer.h"

#include "private/LoopbackChannel.h"
#include "private/LoopbackContext.h"
#include "private/LoopbackRegistry.h"
#include "private/MuxSession.h"

#include "Handsetlink/SimulatedDeviceBackend.h"

#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <list>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// One client connection. The channel is shared so that stop can close it while the thread still
// uses it; done tells that the thread can be joined without a long wait.
struct Worker
{
    std::thread thread;
    std::shared_ptr<LoopbackChannel> channel;
    std::shared_ptr<std::atomic<bool>> done;
};

} // namespace

struct LoopbackDeviceServer::Private
{
    SimulatedDeviceBackend *backend = nullptr;
    std::unique_ptr<LoopbackRegistry> registry;
    LoopbackContext context;
    // -1 while not listening; both listen calls and stop go by it.
    int listenFd = -1;
    QString address;
    QString unixPath;
    std::thread acceptThread;
    std::mutex workersLock;
    // Guarded by workersLock.
    std::list<Worker> workers;

    bool startAccepting(int fd, const QString &addressText);
    void acceptLoop();
    void reapLocked();
};

LoopbackDeviceServer::LoopbackDeviceServer(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    // A host that hangs up while the device writes must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    d->backend = new SimulatedDeviceBackend(this);
    d->registry = std::make_unique<LoopbackRegistry>(d->backend);
    d->backend->setListener(d->registry.get());
    d->context.backend = d->backend;
    d->context.registry = d->registry.get();
}

LoopbackDeviceServer::~LoopbackDeviceServer()
{
    // The sessions use the registry and the backend, so they must have ended before either goes.
    stop();
    // The registry is destroyed with d, before QObject deletes its child backend, which must not
    // keep a pointer to it.
    d->backend->setListener(nullptr);
}

SimulatedDeviceBackend *LoopbackDeviceServer::backend() const
{
    return d->backend;
}

QString LoopbackDeviceServer::address() const
{
    return d->address;
}

void LoopbackDeviceServer::setIdleTimeout(int msecs)
{
    d->context.idleTimeoutMs = msecs;
}

bool LoopbackDeviceServer::listenUnix(const QString &path, QString *error)
{
    const QByteArray encoded = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    sockaddr_un addr {};
    // The path needs room for its closing zero byte, which the zeroed addr supplies: with a
    // sun_path of 108 bytes, 107 is the longest that passes.
    if (d->listenFd >= 0 || encoded.size() >= qsizetype(sizeof addr.sun_path)) {
        if (error)
            *error = QStringLiteral("the socket path is too long or the server already listens");
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, encoded.constData(), size_t(encoded.size()));
    const QFileInfo existing(path);
    // Only a socket left behind is replaced, never another kind of file.
    if (existing.exists() || existing.isSymLink()) {
        struct stat st
        {
        };
        // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
        // socket.
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            if (error)
                *error = QStringLiteral("%1 exists and is not a socket").arg(path);
            return false;
        }
        ::unlink(encoded.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(fd, 64) != 0) {
        if (error)
            *error = QStringLiteral("cannot listen on %1: %2")
                         .arg(path, QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    d->unixPath = QString::fromLocal8Bit(encoded);
    return d->startAccepting(fd, QStringLiteral("UNIX:") + d->unixPath);
}

bool LoopbackDeviceServer::listenTcp(quint16 port, QString *error)
{
    const int fd = d->listenFd >= 0 ? -1 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    const int yes = 1;
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // getsockname reads back the bound port: for port 0 the system picks one, and the address then
    // shows the real number.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                         .arg(port)
                         .arg(QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    return d->startAccepting(fd, QStringLiteral("127.0.0.1:%1").arg(ntohs(addr.sin_port)));
}

// Takes ownership of fd, which stop closes. The members are set before the thread starts because
// it reads them without a lock. Clearing the flag lets the server listen again after a stop.
bool LoopbackDeviceServer::Private::startAccepting(int fd, const QString &addressText)
{
    listenFd = fd;
    address = addressText;
    context.stopping.store(false);
    acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// The caller holds workersLock. Finished threads must be joined before erasing, since destroying a
// joinable std::thread ends the process.
void LoopbackDeviceServer::Private::reapLocked()
{
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

void LoopbackDeviceServer::Private::acceptLoop()
{
    while (!context.stopping.load()) {
        pollfd pfd {listenFd, POLLIN, 0};
        // The 200 ms limit bounds how long stop waits for this thread when no client comes.
        if (::poll(&pfd, 1, 200) <= 0)
            continue;
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        auto channel = std::make_shared<LoopbackChannel>(client);
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> locker(workersLock);
        // Finished workers are collected only when a new client arrives or in stop.
        reapLocked();
        Worker worker;
        worker.channel = channel;
        worker.done = done;
        worker.thread = std::thread([this, channel, done] {
            MuxSession(context, channel).run();
            channel->close();
            // Set last, so that a join after seeing it returns almost at once.
            done->store(true);
        });
        workers.push_back(std::move(worker));
    }
}

void LoopbackDeviceServer::stop()
{
    if (d->listenFd < 0)
        return;
    d->context.stopping.store(true);
    // Joined before the descriptor is closed; otherwise the loop could poll a number the system
    // has already given to another file.
    if (d->acceptThread.joinable())
        d->acceptThread.join();
    ::close(d->listenFd);
    d->listenFd = -1;
    if (!d->unixPath.isEmpty())
        ::unlink(QFile::encodeName(d->unixPath).constData());
    d->registry->closeAll();
    std::list<Worker> workers;
    {
        std::lock_guard<std::mutex> locker(d->workersLock);
        // Taken out under the lock but joined outside it.
        workers.swap(d->workers);
    }
    // All channels are closed before the first join, so the sessions wind down side by side
    // instead of one after another.
    for (Worker &worker : workers)
        worker.channel->close();
    for (Worker &worker : workers)
        worker.thread.join();
}
