/*
 * Serves canned HTTP answers from a route table and records what it was asked. Bytes of each
 * connection gather in a buffer of their own until head and body are complete; then the request is
 * stored, its route looked up and the answer written. All of this runs on signals of the creating
 * thread, so a test has to keep that thread's event loop turning while it waits for an answer.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP/1.1 server on 127.0.0.1 for tests: each path answers a fixed
// status and body, or never answers at all.
class TinyHttpServer : public QTcpServer
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        bool silent = false; // accept, read, never answer
    };

    TinyHttpServer()
    {
        // One newConnection signal may stand for several waiting connections, so the loop takes
        // them until none is left.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, so test programs running side by side do not
        // collide; url() reads the port back.
        listen(QHostAddress::LocalHost, 0);
    }

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray headers;
        QByteArray body;
    };

    void setRoute(const QByteArray &path, const Route &route) { m_routes.insert(path, route); }
    QByteArray url(const QByteArray &path) const { return "http://127.0.0.1:" + QByteArray::number(serverPort()) + path; }
    // An address on 127.0.0.1 where nothing listens.
    static QByteArray unusedAddress(const QByteArray &path)
    {
        // Binding a port and closing it again yields a number that was free a moment ago.
        TinyHttpServer server;
        const QByteArray address = server.url(path);
        server.close();
        return address;
    }
    int requestCount() const { return int(m_received.size()); }
    const QList<Request> &requests() const { return m_received; }

private:
    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer.left(headerEnd);
        qsizetype bodyLength = 0;
        // Splitting at the line feed leaves the carriage return on each line, which trimmed()
        // removes; 15 is the length of "content-length:".
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                bodyLength = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + bodyLength)
            return; // the body is still coming
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.path = requestLine.size() > 1 ? requestLine.at(1) : QByteArray("/");
        request.headers = head;
        request.body = buffer.mid(headerEnd + 4, bodyLength);
        buffer.clear();
        m_received.append(request);

        const Route route = m_routes.value(request.path, Route{404, "not found", false});
        // The request is already recorded here, so a silent route still counts in requestCount().
        if (route.silent)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + (route.status == 200 ? " OK" : " Error") + "\r\n";
        response += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " + QByteArray::number(route.body.size()) + "\r\n\r\n";
        response += route.body;
        // disconnectFromHost() sends the pending bytes before it closes, so the answer is not cut
        // off.
        socket->write(response);
        socket->disconnectFromHost();
    }

    QHash<QByteArray, Route> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<Request> m_received;
};
