/*
 * Answers HTTP requests on a local port with one body, held in memory or read from a file, and
 * misbehaves on request. Each accepted socket collects its request until the header is complete;
 * the request's position in the list of those seen then picks the behaviour. The answer's header
 * is written at once, and the body follows in chunks whenever the socket reports bytes written.
 * All of this runs on signals, so the thread that owns the server has to run an event loop.
 * Behaviours should be set before the request they are meant for.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

// An HTTP/1.1 file server on 127.0.0.1 that answers byte ranges, streaming
// the body as the socket drains. Behaviours that downloaders must survive are
// switched on per test: ignoring ranges, a fixed status, a wrong
// Content-Range, a short body, cutting or stalling at a file offset.
class RangeFileServer : public QTcpServer
{
public:
    struct Behaviour
    {
        int status = 0;               // non-zero: answer this status with a small page
        bool ignoreRanges = false;    // always 200 with the whole file
        qint64 wrongRangeStart = -1;  // >= 0: answer 206 claiming this first byte
        qint64 cutAt = -1;            // close the connection at this file offset
        qint64 stallAt = -1;          // stop sending at this file offset, keep the connection
        qint64 shortBy = 0;           // announce the whole range, send and declare this much less
    };

    explicit RangeFileServer(const QByteArray &content)
        : m_content(content)
    {
        init();
    }
    // Serves a file (for large bodies).
    explicit RangeFileServer(const QString &path)
        : m_file(std::make_shared<QFile>(path))
    {
        m_file->open(QIODevice::ReadOnly);
        init();
    }

    // Behaviours are used one per request, in order; the last one stays.
    void setBehaviours(const QList<Behaviour> &behaviours) { m_behaviours = behaviours; }
    // Forgets the requests seen, so the behaviours start from the first again.
    void resetRequests() { m_ranges.clear(); }
    // The port is known once the constructor has started listening. The path serves just the
    // client, as requests are answered without looking at it.
    QByteArray url(const QByteArray &path = "/fw/iPhone10,3_16.4.1_Restore.ipsw") const
    {
        return "http://127.0.0.1:" + QByteArray::number(serverPort()) + path;
    }
    // Holds one entry per request in order of arrival, and an empty one for a request without a
    // Range header.
    const QList<QByteArray> &rangeHeaders() const { return m_ranges; }
    int requestCount() const { return int(m_ranges.size()); }

private:
    struct Stream
    {
        qint64 position = 0;
        qint64 end = 0; // exclusive
        // False for a stalled answer: the stream is dropped at its end but the connection stays
        // open.
        bool closeAtEnd = true;
    };

    void init()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
                connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system choose a free port, so servers can run side by side.
        listen(QHostAddress::LocalHost, 0);
    }

    qint64 size() const { return m_file ? m_file->size() : m_content.size(); }

    QByteArray bytes(qint64 from, qint64 count)
    {
        if (!m_file)
            return m_content.mid(from, count);
        // The one open file is shared by all connections, so the position has to be set before
        // each read.
        m_file->seek(from);
        return m_file->read(count);
    }

    void readRequest(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        // The header can arrive in several pieces; what has come so far stays in the buffer until
        // the blank line is there.
        if (headerEnd < 0)
            return;
        const QByteArray head = buffer.left(headerEnd);
        buffer.clear();
        QByteArray range;
        for (const QByteArray &line : head.split('\n')) {
            // "range:" has six characters. Trimming also removes the carriage return that
            // splitting at the line feed leaves behind.
            if (line.toLower().startsWith("range:"))
                range = line.mid(6).trimmed();
        }
        m_ranges.append(range);
        // The request is already in the list, so the first one has index 0. With two behaviours,
        // requests 1, 2 and 3 use the indexes 0, 1 and 1.
        const Behaviour behaviour = m_behaviours.isEmpty()
            ? Behaviour{}
            : m_behaviours.at(qMin<qsizetype>(m_ranges.size() - 1, m_behaviours.size() - 1));

        if (behaviour.status) {
            const QByteArray page = "<html>error " + QByteArray::number(behaviour.status) + "</html>";
            socket->write("HTTP/1.1 " + QByteArray::number(behaviour.status) + " Error\r\nContent-Type: text/html\r\n"
                          "Connection: close\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            socket->disconnectFromHost();
            return;
        }
        qint64 first = 0;
        // Matches just the open-ended form "bytes=N-". Anything else, such as "bytes=0-99", gets
        // the whole file with status 200.
        static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-$"));
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(range));
        const bool ranged = match.hasMatch() && !behaviour.ignoreRanges;
        if (ranged)
            first = match.captured(1).toLongLong();
        if (ranged && first >= size() && size() > 0) {
            socket->write("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + QByteArray::number(size())
                          + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const qint64 length = size() - first;
        QByteArray header;
        if (ranged) {
            // The false start changes the header alone; the body still begins at the byte asked
            // for.
            const qint64 claimed = behaviour.wrongRangeStart >= 0 ? behaviour.wrongRangeStart : first;
            header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(claimed) + '-'
                + QByteArray::number(claimed + length - 1) + '/' + QByteArray::number(size()) + "\r\n";
        } else {
            header = "HTTP/1.1 200 OK\r\n";
        }
        header += "Content-Type: application/octet-stream\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(length - behaviour.shortBy) + "\r\n\r\n";
        socket->write(header);
        Stream stream;
        stream.position = first;
        // With 1000 bytes, a start at 200 and shortBy 100, Content-Range says 200-999/1000,
        // Content-Length is 700, and the bytes 200 to 899 are sent.
        stream.end = size() - behaviour.shortBy;
        // Content-Length is left as it was, so the client can tell that the body was cut.
        if (behaviour.cutAt >= 0)
            stream.end = qMin(stream.end, behaviour.cutAt);
        if (behaviour.stallAt >= 0) {
            stream.end = qMin(stream.end, behaviour.stallAt);
            stream.closeAtEnd = false;
        }
        // The stream has to be stored before pump() runs, because pump() looks it up by socket.
        m_streams.insert(socket, stream);
        pump(socket);
    }

    void pump(QTcpSocket *socket)
    {
        auto it = m_streams.find(socket);
        if (it == m_streams.end())
            return;
        // Stops filling at 1 MiB of unsent data, which keeps large files out of memory; the next
        // bytesWritten signal resumes here.
        while (socket->bytesToWrite() < (1 << 20) && it->position < it->end) {
            const QByteArray chunk = bytes(it->position, qMin<qint64>(256 * 1024, it->end - it->position));
            if (chunk.isEmpty())
                break;
            socket->write(chunk);
            it->position += chunk.size();
        }
        if (it->position >= it->end) {
            // The flag is copied first because erasing makes the iterator invalid. Erasing before
            // the disconnect keeps later signals from sending or closing again.
            const bool close = it->closeAtEnd;
            m_streams.erase(it);
            if (close)
                socket->disconnectFromHost();
        }
    }

    QByteArray m_content;
    std::shared_ptr<QFile> m_file;
    QList<Behaviour> m_behaviours;
    QList<QByteArray> m_ranges;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, Stream> m_streams;
};
