#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

// The byte stream of one device service connection.
class DeviceLinkTransport
{
public:
    virtual ~DeviceLinkTransport() = default;
    // Sends every byte; false when the connection failed.
    virtual bool send(const char *data, qint64 length) = 0;
    // Reads up to length bytes, waiting at most waitMs for the first: the
    // count read, 0 when nothing came in time, -1 when the connection is gone.
    virtual qint64 receive(char *data, qint64 length, int waitMs) = 0;
    // True when a read that times out part-way loses what it had read (a TLS
    // connection): such a transport is read in one wait of the full limit.
    virtual bool losesDataOnTimeout() const { return false; }
};

// Limits every read from a device keeps, so that a broken or hostile device
// can neither hold the work up for ever nor make it allocate without bound.
struct DeviceLinkLimits
{
    qint64 maxMessageBytes = 8 * 1024 * 1024; // one property list message
    int firstByteMs = 300000; // wait for the next message to begin
    int idleMs = 30000; // no byte for this long inside a message or a file
    int messageMs = 120000; // one message from its first byte to its last
    int sliceMs = 200; // how often a wait looks at the stop flag
};

enum class DeviceLinkStatus {
    Ok,
    TimedOut,
    Closed, // the connection is gone (unplugged)
    Stopped, // the stop flag was raised
    TooLarge, // a message or a name beyond its limit
    Malformed, // not the expected message
};

// Property-list messages (a 4-byte big-endian length, then a binary or XML
// list) and the device-link framing on top of a transport. Every receive is
// bounded in size and in time and gives up when the stop flag turns true.
class DeviceLinkChannel
{
public:
    // stop: asked between waits; true ends the exchange (null: never).
    DeviceLinkChannel(DeviceLinkTransport &transport, std::function<bool()> stop = {});

    void setLimits(const DeviceLinkLimits &limits) { m_limits = limits; }
    const DeviceLinkLimits &limits() const { return m_limits; }

    DeviceLinkStatus sendMessage(const QVariant &message);
    // waitMs: how long the first byte may take (< 0: limits().firstByteMs).
    DeviceLinkStatus receiveMessage(QVariant *message, int waitMs = -1);
    DeviceLinkStatus sendRaw(const QByteArray &data);
    // Exactly length bytes; no byte for limits().idleMs ends it, and so
    // does the whole taking longer than deadlineMs (< 0: no such limit).
    DeviceLinkStatus receiveExact(char *data, qint64 length, qint64 deadlineMs = -1);
    DeviceLinkStatus receiveUInt32(quint32 *value);

    // The device-link greeting: the device's version offer, our answer, its
    // "ready". Fails on a major version above what we speak.
    DeviceLinkStatus versionExchange(quint64 major, quint64 minor);
    // ["DLMessageProcessMessage", body].
    DeviceLinkStatus sendProcessMessage(const QVariantMap &body);
    // ["DLMessageStatusResponse", code, text, payload].
    DeviceLinkStatus sendStatus(qint64 code, const QString &text, const QVariant &payload);
    // ["DLMessageDisconnect", reason].
    void sendDisconnect(const QString &reason);

    // The name of a device-link message ("DLMessage..."), empty when it is none.
    static QString messageName(const QVariant &message);

    // What went wrong last, for the log (never a password).
    QString lastError() const { return m_lastError; }
    bool isStopRequested() const { return m_stop && m_stop(); }

private:
    DeviceLinkStatus fail(DeviceLinkStatus status, const QString &error);
    DeviceLinkStatus read(char *data, qint64 length, int firstWaitMs, qint64 deadlineMs);

    DeviceLinkTransport &m_transport;
    std::function<bool()> m_stop;
    DeviceLinkLimits m_limits;
    QString m_lastError;
};
