#pragma once

#include "DeviceLinkChannel.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// A client of the device's file service (AFC) over a started service's
// connection: 40-byte packet headers ("CFA6LPAA", the whole length, the
// header's length, the packet number, the operation), then the header's
// data, then the payload. Every answer is bounded: its lengths must agree
// and stay below what the request can call for, it is read until whole
// (answers may arrive in pieces) and no byte for limits().idleMs, or the
// whole answer beyond limits().messageMs, ends it.
class AfcClient
{
public:
    enum class Result {
        Ok,
        Refused, // the device answered with an error code (deviceError())
        TimedOut,
        Closed,
        Stopped,
        TooLarge, // an answer beyond what the request can call for
        Malformed,
    };

    // stop: asked between waits; true ends the exchange (null: never).
    AfcClient(DeviceLinkTransport &transport, std::function<bool()> stop = {});

    void setLimits(const DeviceLinkLimits &limits) { m_channel.setLimits(limits); }

    // The facts of a path ("st_ifmt", "st_size", ...).
    Result fileInfo(const QString &path, QHash<QByteArray, QByteArray> *info);
    // The names in a folder as the device lists them ("." and ".." too).
    Result readDirectory(const QString &path, QList<QByteArray> *names);
    Result openForReading(const QString &path, quint64 *handle);
    // At most length bytes from the handle's position; none at its end.
    Result read(quint64 handle, qint64 length, QByteArray *data);
    Result close(quint64 handle);

    // The device's error code of the last Refused answer.
    quint64 deviceError() const { return m_deviceError; }
    // What went wrong last, for the log.
    QString lastError() const { return m_lastError; }

    // The most a listing or a file's facts may hold.
    static constexpr qint64 kMaxListingBytes = 8 * 1024 * 1024;

private:
    Result request(quint64 operation, const QByteArray &data, quint64 answerOperation, qint64 maxAnswer,
        QByteArray *answer);
    Result receive(quint64 *operation, qint64 maxAnswer, QByteArray *answer);
    Result fail(Result result, const QString &error);
    Result failed(DeviceLinkStatus status);

    DeviceLinkChannel m_channel;
    quint64 m_packet = 0;
    quint64 m_deviceError = 0;
    QString m_lastError;
};
