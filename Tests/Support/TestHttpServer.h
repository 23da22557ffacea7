#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>
#include <memory>

// An HTTP/1.1 server on 127.0.0.1 for tests and bench tools, on the thread
// that creates it or on a thread of its own. Each path answers a route; given
// a list of routes, a path uses them one per request, in order, and the last
// one stays. A route switches on the behaviours clients must survive: never
// answering, an error status, ignoring or misreporting a byte range, a short
// body, cutting or stalling at an offset, sending slowly. "Range: bytes=N-"
// is answered with 206 from N.
class TestHttpServer
{
public:
    struct Route
    {
        int status = 200; // other than 200: this status with the body, whole
        QByteArray body {};
        bool silent = false; // read the request, never answer
        QString file {}; // the body is this file's content (large bodies)
        bool ignoreRanges = false; // answer a range request with 200 and the whole body
        qint64 wrongRangeStart = -1; // >= 0: answer 206 claiming this first byte
        qint64 cutAt = -1; // close the connection at this offset of the body
        qint64 stallAt = -1; // stop sending at this offset, keep the connection
        qint64 shortBy = 0; // announce and send this much less than the body
        int chunkDelayMs = 0; // pause between chunks of 64 KiB
        QByteArray location {}; // with a 3xx status: the address sent on to
        bool endless = false; // no length announced; body repeats until the client goes
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray headers; // the request line and the header lines
        QByteArray body {};

        // A header's value (name in any case), empty when it is not there.
        QByteArray header(const QByteArray &name) const
        {
            const QByteArray prefix = name.toLower() + ':';
            for (const QByteArray &line : headers.split('\n')) {
                if (line.toLower().startsWith(prefix))
                    return line.mid(prefix.size()).trimmed();
            }
            return {};
        }
    };

    // Where the server does its work: on the thread that creates it (which
    // must then run its event loop while a client waits), or on a thread of
    // its own, for clients that block the creating thread.
    enum Threading { CallerThread, OwnThread };

    explicit TestHttpServer(Threading threading = CallerThread)
    {
        m_listener = new QTcpServer;
        if (threading == OwnThread) {
            m_thread = std::make_unique<QThread>();
            m_thread->start();
            m_listener->moveToThread(m_thread.get());
        }
        onServerThread([this] {
            QObject::connect(m_listener, &QTcpServer::newConnection, m_listener, [this] { accept(); });
            m_listener->listen(QHostAddress::LocalHost, 0);
            m_port = m_listener->serverPort();
        });
    }

    ~TestHttpServer()
    {
        onServerThread([this] {
            m_listener->close();
            m_connections.clear();
            qDeleteAll(m_listener->findChildren<QTcpSocket *>());
        });
        if (m_thread) {
            m_thread->quit();
            m_thread->wait();
        }
        delete m_listener;
    }

    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    void setRoute(const QByteArray &path, const Route &route) { setRoutes(path, {route}); }
    // The path's routes, one per request, starting again from the first.
    void setRoutes(const QByteArray &path, const QList<Route> &routes)
    {
        QMutexLocker lock(&m_lock);
        m_routes.insert(path, routes);
        m_next.remove(path);
    }
    // Off (the default): every answer ends with the connection closed.
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QByteArray url(const QByteArray &path) const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
    }
    // An address on 127.0.0.1 where nothing listens.
    static QByteArray unusedAddress(const QByteArray &path)
    {
        TestHttpServer server;
        return server.url(path);
    }

    int requestCount() const
    {
        QMutexLocker lock(&m_lock);
        return int(m_requests.size());
    }
    QList<Request> requests() const
    {
        QMutexLocker lock(&m_lock);
        return m_requests;
    }
    // The Range header of every request, empty where there was none.
    QList<QByteArray> rangeHeaders() const
    {
        QList<QByteArray> ranges;
        for (const Request &request : requests())
            ranges.append(request.header("range"));
        return ranges;
    }

private:
    template <typename Work> void onServerThread(Work work)
    {
        if (m_thread)
            QMetaObject::invokeMethod(m_listener, work, Qt::BlockingQueuedConnection);
        else
            work();
    }

    // One client connection, used on the server's thread only.
    struct Connection
    {
        enum State { Idle, Sending, Stalled, Silent };
        QByteArray buffer;
        State state = Idle;
        Route route;
        std::shared_ptr<QFile> file;
        qint64 position = 0;
        qint64 end = 0; // exclusive
        bool closeAtEnd = true;
        bool stallAtEnd = false;
        bool delayed = false; // the next chunk waits for its pause
    };

    static QByteArray statusLine(int status)
    {
        const char *reason = status == 200 ? "OK"
            : status == 206                ? "Partial Content"
            : status == 302                ? "Found"
            : status == 404                ? "Not Found"
            : status == 416                ? "Range Not Satisfiable"
                                           : "Error";
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    }

    QByteArray connectionHeader() const
    {
        return m_keepAlive ? QByteArray() : QByteArray("Connection: close\r\n");
    }

    void accept()
    {
        while (QTcpSocket *socket = m_listener->nextPendingConnection()) {
            m_connections.insert(socket, Connection {});
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [this, socket] { readRequests(socket); });
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { pump(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Dropped only once the socket is gone, which is never in the
            // middle of an answer.
            QObject::connect(
                socket, &QObject::destroyed, m_listener, [this, socket] { m_connections.remove(socket); });
        }
    }

    void readRequests(QTcpSocket *socket)
    {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        Connection &c = *it;
        c.buffer += socket->readAll();
        while (c.state == Connection::Idle) {
            const qsizetype headerEnd = c.buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            request.headers = c.buffer.left(headerEnd);
            const qsizetype bodyLength = request.header("content-length").toLongLong();
            if (c.buffer.size() < headerEnd + 4 + bodyLength)
                return; // the body is still coming
            const QList<QByteArray> line = request.headers.left(request.headers.indexOf("\r\n")).split(' ');
            request.method = line.value(0);
            request.path = line.size() > 1 ? line.at(1) : QByteArray("/");
            request.body = c.buffer.mid(headerEnd + 4, bodyLength);
            c.buffer.remove(0, headerEnd + 4 + bodyLength);
            answer(socket, c, request);
        }
    }

    // Records the request and picks the route that answers it.
    bool routeFor(const Request &request, Route *route)
    {
        QMutexLocker lock(&m_lock);
        m_requests.append(request);
        const auto it = m_routes.constFind(request.path);
        if (it == m_routes.constEnd() || it->isEmpty())
            return false;
        int &next = m_next[request.path];
        *route = it->at(qMin<qsizetype>(next, it->size() - 1));
        ++next;
        return true;
    }

    void answerWhole(QTcpSocket *socket, const QByteArray &head, const QByteArray &body)
    {
        socket->write(head + "Content-Type: application/octet-stream\r\n" + connectionHeader()
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        if (!m_keepAlive)
            socket->disconnectFromHost();
    }

    void answer(QTcpSocket *socket, Connection &c, const Request &request)
    {
        Route route;
        if (!routeFor(request, &route))
            return answerWhole(socket, statusLine(404), "not found");
        if (route.silent) {
            c.state = Connection::Silent;
            return;
        }
        if (route.status != 200)
            return answerWhole(socket,
                statusLine(route.status)
                    + (route.location.isEmpty() ? QByteArray() : "Location: " + route.location + "\r\n"),
                route.body);
        const qint64 size = route.file.isEmpty() ? route.body.size() : QFileInfo(route.file).size();
        static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-$"));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(request.header("range")));
        const bool ranged = match.hasMatch() && !route.ignoreRanges;
        const qint64 first = ranged ? match.captured(1).toLongLong() : 0;
        if (ranged && first >= size && size > 0)
            return answerWhole(
                socket, statusLine(416) + "Content-Range: bytes */" + QByteArray::number(size) + "\r\n", {});
        const qint64 length = size - first;
        QByteArray head = statusLine(200);
        if (ranged) {
            const qint64 claimed = route.wrongRangeStart >= 0 ? route.wrongRangeStart : first;
            head = statusLine(206) + "Content-Range: bytes " + QByteArray::number(claimed) + '-'
                + QByteArray::number(claimed + length - 1) + '/' + QByteArray::number(size) + "\r\n";
        }
        if (route.endless) {
            socket->write(head + "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n");
            startBody(c, route, 0, std::numeric_limits<qint64>::max());
            pump(socket);
            return;
        }
        socket->write(head + "Content-Type: application/octet-stream\r\n" + connectionHeader()
            + "Content-Length: " + QByteArray::number(length - route.shortBy) + "\r\n\r\n");
        startBody(c, route, first, size);
        pump(socket);
    }

    void startBody(Connection &c, const Route &route, qint64 first, qint64 size)
    {
        c.state = Connection::Sending;
        c.route = route;
        c.position = first;
        c.end = size - route.shortBy;
        c.closeAtEnd = !m_keepAlive || route.cutAt >= 0;
        c.stallAtEnd = false;
        if (route.cutAt >= 0)
            c.end = qMin(c.end, route.cutAt);
        if (route.stallAt >= 0) {
            c.end = qMin(c.end, route.stallAt);
            c.stallAtEnd = true;
        }
        c.file.reset();
        if (!route.file.isEmpty()) {
            c.file = std::make_shared<QFile>(route.file);
            c.file->open(QIODevice::ReadOnly);
        }
    }

    QByteArray bodyBytes(Connection &c, qint64 count)
    {
        if (c.route.endless && !c.route.body.isEmpty())
            return c.route.body.mid(c.position % c.route.body.size(), count);
        if (!c.file)
            return c.route.body.mid(c.position, count);
        c.file->seek(c.position);
        return c.file->read(count);
    }

    // Sends the body as the socket drains: up to 1 MiB queued, or one chunk
    // after each pause when the route sends slowly.
    void pump(QTcpSocket *socket)
    {
        const auto it = m_connections.find(socket);
        if (it == m_connections.end() || it->state != Connection::Sending || it->delayed)
            return;
        Connection &c = *it;
        const int delay = c.route.chunkDelayMs;
        while (c.position < c.end && socket->bytesToWrite() < (delay > 0 ? 1 : (1 << 20))) {
            const QByteArray chunk = bodyBytes(c, qMin<qint64>(64 * 1024, c.end - c.position));
            if (chunk.isEmpty())
                break;
            socket->write(chunk);
            c.position += chunk.size();
            if (delay > 0 && c.position < c.end) {
                c.delayed = true;
                QTimer::singleShot(delay, socket, [this, socket] {
                    const auto at = m_connections.find(socket);
                    if (at == m_connections.end())
                        return;
                    at->delayed = false;
                    pump(socket);
                });
                break;
            }
        }
        if (c.position >= c.end)
            endBody(socket, c);
    }

    void endBody(QTcpSocket *socket, Connection &c)
    {
        c.file.reset();
        c.route.body.clear();
        if (c.stallAtEnd) {
            c.state = Connection::Stalled; // the rest never comes
            return;
        }
        c.state = Connection::Idle;
        if (c.closeAtEnd) {
            socket->disconnectFromHost();
            return;
        }
        if (!c.buffer.isEmpty())
            readRequests(socket);
    }

    std::unique_ptr<QThread> m_thread;
    QTcpServer *m_listener = nullptr;
    quint16 m_port = 0;
    std::atomic<bool> m_keepAlive {false};
    QHash<QTcpSocket *, Connection> m_connections;

    mutable QMutex m_lock;
    QHash<QByteArray, QList<Route>> m_routes;
    QHash<QByteArray, int> m_next;
    QList<Request> m_requests;
};
