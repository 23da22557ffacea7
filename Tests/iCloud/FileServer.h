/*
 * Serves byte arrays registered by path over loopback HTTP, and can break off or slow down a
 * response. One thread accepts connections and starts a further thread for each, which parses
 * requests and answers them from the shared file table. m_lock guards that table and the list of
 * threads, while the quit flag and the request counter are atomic. No thread runs an event loop;
 * idle waits last at most 50 ms, so the quit flag is soon noticed.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <future>
#include <list>
#include <thread>

// An HTTP/1.1 file server on 127.0.0.1 with its own threads, so callers may
// download from it synchronously on any thread. Keeps connections open
// between requests. A file can be cut after some bytes of its body (the
// connection is closed) or sent slowly.
class FileServer
{
public:
    struct File
    {
        QByteArray body;
        qint64 cutAfter = -1;  // close the connection after this many body bytes
        int chunkDelayMs = 0;  // pause between 64 KiB chunks
    };

    FileServer()
    {
        std::promise<quint16> port;
        auto ready = port.get_future();
        // The acceptor is built inside the thread that waits on it, because Qt sockets belong to
        // one thread. Port 0 lets the system pick a free port, and the constructor blocks until it
        // is known.
        m_acceptor = std::thread([this, &port] {
            Acceptor server(this);
            server.listen(QHostAddress::LocalHost, 0);
            port.set_value(server.serverPort());
            while (!m_quit.load())
                server.waitForNewConnection(50);
        });
        m_port = ready.get();
    }

    ~FileServer()
    {
        m_quit.store(true);
        // With the acceptor joined first, no thread can be appended to m_connections while the
        // loop below walks it.
        m_acceptor.join();
        QMutexLocker lock(&m_lock);
        for (std::thread &t : m_connections)
            t.join();
    }

    void setFile(const QByteArray &path, const File &file)
    {
        QMutexLocker lock(&m_lock);
        m_files.insert(path, file);
    }
    QString url(const QByteArray &path) const
    {
        // The path follows the port directly, so it must begin with a slash. It must also be
        // spelled as the request line carries it, since serve() compares raw bytes.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
    }
    quint16 port() const { return m_port; }
    int requestCount() const { return m_requests.load(); }

private:
    class Acceptor : public QTcpServer
    {
    public:
        explicit Acceptor(FileServer *owner) : m_owner(owner) {}

    protected:
        void incomingConnection(qintptr fd) override
        {
            QMutexLocker lock(&m_owner->m_lock);
            m_owner->m_connections.emplace_back([owner = m_owner, fd] { owner->serve(fd); });
        }

    private:
        FileServer *m_owner;
    };

    void serve(qintptr fd)
    {
        QTcpSocket socket;
        socket.setSocketDescriptor(fd);
        QByteArray buffer;
        while (!m_quit.load() && socket.state() == QAbstractSocket::ConnectedState) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (socket.waitForReadyRead(50))
                    buffer += socket.readAll();
                continue;
            }
            const QByteArray head = buffer.left(end);
            // Bytes after the blank line stay in the buffer, so a second request from the same
            // read is parsed next.
            buffer.remove(0, end + 4);
            const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
            const QByteArray path = line.value(1);
            // Counted before the lookup, so requests answered with 404 are included.
            ++m_requests;
            File file;
            bool found = false;
            {
                // Copied out under the lock, so setFile() can replace the entry while this
                // response is still being sent.
                QMutexLocker lock(&m_lock);
                found = m_files.contains(path);
                if (found)
                    file = m_files.value(path);
            }
            if (!found) {
                socket.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                socket.waitForBytesWritten(1000);
                continue;
            }
            // Content-Length gives the full size even when the body will be cut, which is how a
            // client can tell that bytes are missing.
            socket.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                         + QByteArray::number(file.body.size()) + "\r\n\r\n");
            qint64 sent = 0;
            // With a body of 150000 bytes and cutAfter 100000, the loop sends 65536 and then 34464
            // bytes before the connection is aborted.
            const qint64 limit = file.cutAfter >= 0 ? qMin<qint64>(file.cutAfter, file.body.size()) : file.body.size();
            while (sent < limit && !m_quit.load() && socket.state() == QAbstractSocket::ConnectedState) {
                const qint64 chunk = qMin<qint64>(65536, limit - sent);
                socket.write(file.body.constData() + sent, chunk);
                sent += chunk;
                // abort() discards unsent data, so each chunk is drained first; the wait gives up
                // after 50 ms without progress.
                while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(50)) {
                }
                if (file.chunkDelayMs > 0)
                    QThread::msleep(ulong(file.chunkDelayMs));
            }
            if (file.cutAfter >= 0) {
                socket.abort();
                return;
            }
        }
    }

    std::thread m_acceptor;
    std::atomic<bool> m_quit{false};
    std::atomic<int> m_requests{0};
    quint16 m_port = 0;
    QMutex m_lock;
    QHash<QByteArray, File> m_files;
    std::list<std::thread> m_connections;
};
