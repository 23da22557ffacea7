/*
 * Moves framed property lists over one connected socket, in plain text or TLS. A message passes
 * from readPlist through readExact, which alternates waitReadable and readSome; the way out runs
 * from writePlist to writeAll. A non-null m_ssl switches both directions to TLS, so startTls and
 * stopTls must run between messages, on the thread that reads and writes. Only the atomic m_closed
 * is meant to be touched from another thread, and the wait and write loops check it.
 */
#include "LoopbackChannel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <QElapsedTimer>
#include <QtEndian>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A read that has begun waits this long for the rest of a TLS record.
constexpr int kRecordTimeoutSeconds = 30;
// Waits are cut into slices so that close() from another thread is seen.
constexpr int kSliceMs = 200;

} // namespace

LoopbackChannel::LoopbackChannel(int fd)
    : m_fd(fd)
{
    // These limits apply inside recv, send and the TLS calls, where the poll slices of
    // waitReadable have no effect.
    timeval tv {};
    tv.tv_sec = kRecordTimeoutSeconds;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

LoopbackChannel::~LoopbackChannel()
{
    // SSL_set_fd does not hand the descriptor over to OpenSSL, so it still has to be closed here
    // after the session is freed.
    if (m_ssl)
        SSL_free(m_ssl);
    ::close(m_fd);
}

void LoopbackChannel::close()
{
    // shutdown makes a blocked read or write in another thread return, while the descriptor stays
    // open until the destructor. Closing it here could let its number be reused under that thread.
    if (!m_closed.exchange(true))
        ::shutdown(m_fd, SHUT_RDWR);
}

bool LoopbackChannel::waitReadable(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_closed.load()) {
        // Bytes OpenSSL has already decrypted no longer show up in poll; without this check the
        // wait could time out with data at hand.
        if (m_ssl && SSL_pending(m_ssl) > 0)
            return true;
        // A timeout of 500 ms polls for about 200, 200 and 100 ms; a timeout of 0 polls once
        // without waiting.
        const int left = timeoutMs < 0 ? kSliceMs : int(qMax<qint64>(0, timeoutMs - timer.elapsed()));
        pollfd pfd {m_fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, qMin(left, kSliceMs));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
        if (timeoutMs >= 0 && timer.elapsed() >= timeoutMs)
            return false;
    }
    return false;
}

qint64 LoopbackChannel::readSome(char *data, qint64 size)
{
    const int chunk = int(qMin<qint64>(size, 1 << 20));
    if (m_ssl) {
        const int n = SSL_read(m_ssl, data, chunk);
        return n > 0 ? n : -1;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, size_t(chunk), 0);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 ? qint64(n) : -1;
    }
}

bool LoopbackChannel::readExact(char *data, qint64 size, int timeoutMs)
{
    qint64 done = 0;
    while (done < size) {
        // The timeout starts anew for each piece, so a slow sender can stretch the whole read well
        // beyond timeoutMs.
        if (!waitReadable(timeoutMs))
            return false;
        const qint64 n = readSome(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool LoopbackChannel::writeAll(const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size && !m_closed.load()) {
        const int chunk = int(qMin<qint64>(size - done, 1 << 20));
        if (m_ssl) {
            const int n = SSL_write(m_ssl, data + done, chunk);
            if (n <= 0)
                return false;
            done += n;
            continue;
        }
        const ssize_t n = ::send(m_fd, data + done, size_t(chunk), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return done == size;
}

bool LoopbackChannel::peerClosed()
{
    if (m_closed.load())
        return true;
    pollfd pfd {m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, 0) <= 0)
        return false;
    if (pfd.revents & (POLLHUP | POLLERR))
        return true;
    char byte = 0;
    // Peeking leaves the byte for the next real read; only a result of 0 means the peer ended its
    // stream.
    const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0;
}

bool LoopbackChannel::readPlist(QVariant *value, int timeoutMs, qint64 maxBytes)
{
    char header[4];
    if (!readExact(header, 4, timeoutMs))
        return false;
    const quint32 length = qFromBigEndian<quint32>(header);
    // The body of a refused frame stays unread and would be taken for the next header, so the
    // connection cannot go on.
    if (length == 0 || qint64(length) > maxBytes) {
        close();
        return false;
    }
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (!readExact(body.data(), length, timeoutMs))
        return false;
    *value = PropertyList::fromData(body);
    return value->isValid();
}

bool LoopbackChannel::writePlist(const QVariant &value, PropertyList::Format format)
{
    const QByteArray body = PropertyList::toData(value, format);
    if (body.isEmpty())
        return false;
    char header[4];
    qToBigEndian<quint32>(quint32(body.size()), header);
    return writeAll(header, 4) && writeAll(body);
}

bool LoopbackChannel::startTls(SSL_CTX *context, int timeoutMs)
{
    if (m_ssl || !waitReadable(timeoutMs))
        return false;
    m_ssl = SSL_new(context);
    if (!m_ssl)
        return false;
    SSL_set_fd(m_ssl, m_fd);
    // A failed handshake drops the session again, so isTls() stays false, and empties this
    // thread's OpenSSL error queue so that old entries don't colour later calls.
    if (SSL_accept(m_ssl) != 1) {
        ERR_clear_error();
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return false;
    }
    return true;
}

void LoopbackChannel::stopTls()
{
    if (!m_ssl)
        return;
    // The host sends its close-notify and waits for ours before it speaks
    // plain text again.
    if (SSL_shutdown(m_ssl) == 0 && waitReadable(kRecordTimeoutSeconds * 1000))
        SSL_shutdown(m_ssl);
    ERR_clear_error();
    SSL_free(m_ssl);
    m_ssl = nullptr;
}
