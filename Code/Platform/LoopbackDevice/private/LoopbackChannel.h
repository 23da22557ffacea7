#pragma once

#include "Foundation/PropertyList.h"

#include <QByteArray>
#include <QVariant>

#include <atomic>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// One accepted connection of the loopback device: blocking reads with a
// deadline, writes of whole buffers, and TLS when a session asks for it.
// Another thread may call close() to end a connection (an unplugged device);
// every later read and write then fails.
class LoopbackChannel
{
public:
    // Takes ownership of fd.
    explicit LoopbackChannel(int fd);
    ~LoopbackChannel();
    LoopbackChannel(const LoopbackChannel &) = delete;
    LoopbackChannel &operator=(const LoopbackChannel &) = delete;

    // Reads exactly size bytes; false on end of stream, error, close() or
    // when nothing arrives for timeoutMs.
    bool readExact(char *data, qint64 size, int timeoutMs);
    bool writeAll(const char *data, qint64 size);
    bool writeAll(const QByteArray &data) { return writeAll(data.constData(), data.size()); }
    // True when the peer has closed its end (or the connection is gone).
    bool peerClosed();
    // Waits up to timeoutMs (-1: without end) until something can be read.
    bool waitReadable(int timeoutMs);

    // Frames of a 32-bit big-endian length and a property list (XML or
    // binary); a frame longer than maxBytes ends the connection.
    bool readPlist(QVariant *value, int timeoutMs, qint64 maxBytes);
    bool writePlist(const QVariant &value, PropertyList::Format format);

    // Server side of a TLS handshake; the context must outlive the session.
    bool startTls(SSL_CTX *context, int timeoutMs);
    // Both sides' close-notify, then plain text again on the same connection.
    void stopTls();
    bool isTls() const { return m_ssl != nullptr; }
    SSL *ssl() const { return m_ssl; }

    // Ends the connection from any thread.
    void close();
    bool isClosed() const { return m_closed.load(); }

private:
    qint64 readSome(char *data, qint64 size);

    int m_fd;
    SSL *m_ssl = nullptr;
    std::atomic<bool> m_closed {false};
};
