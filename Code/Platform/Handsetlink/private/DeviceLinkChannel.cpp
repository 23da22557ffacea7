/*
 * Frames property lists for the device-link protocol: each message is a 4-byte big-endian length
 * followed by a binary plist. Incoming bytes pass through read(), which applies the stop request,
 * the idle limit and an optional deadline; outgoing ones pass through sendRaw(). versionExchange()
 * is the opening handshake, and the other send methods build the named lists that follow it.
 * Failures are recorded by fail(), so a status other than Ok comes with a text in m_lastError.
 */
#include "DeviceLinkChannel.h"

#include "Foundation/PropertyList.h"

#include <QElapsedTimer>
#include <QtEndian>

DeviceLinkChannel::DeviceLinkChannel(DeviceLinkTransport &transport, std::function<bool()> stop)
    : m_transport(transport)
    , m_stop(std::move(stop))
{ }

// Lets callers record the text and return the status in one statement. A later success does not
// clear the text, so it only means something after a failure.
DeviceLinkStatus DeviceLinkChannel::fail(DeviceLinkStatus status, const QString &error)
{
    m_lastError = error;
    return status;
}

// Fills exactly length bytes or fails; on failure, data may be partly written and those bytes are
// gone from the stream. Two clocks run: idle restarts whenever bytes arrive, total never does. A
// negative deadlineMs switches the total limit off.
DeviceLinkStatus DeviceLinkChannel::read(char *data, qint64 length, int firstWaitMs, qint64 deadlineMs)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer idle;
    idle.start();
    int idleLimit = firstWaitMs;
    qint64 got = 0;
    while (got < length) {
        if (isStopRequested())
            return fail(DeviceLinkStatus::Stopped, QStringLiteral("stopped"));
        // Checked on every turn: a device that sends a byte now and then
        // must not stretch a message without end.
        if (deadlineMs >= 0 && total.elapsed() >= deadlineMs)
            return fail(DeviceLinkStatus::TimedOut,
                QStringLiteral("a message took longer than %1 ms").arg(deadlineMs));
        // At least 1 ms, so the transport is never handed a zero or negative wait when the limit
        // has just passed.
        const qint64 left = qMax<qint64>(1, idleLimit - idle.elapsed());
        // Short slices let the loop notice a stop request: with a 200 ms slice and 500 ms left, it
        // waits 200, 200, then 100. A transport that loses data on a timeout gets the whole
        // remaining time in one wait, because a slice running out would break the stream; a stop
        // is then seen only once that wait returns.
        const int wait = int(m_transport.losesDataOnTimeout() ? left : qMin<qint64>(m_limits.sliceMs, left));
        const qint64 n = m_transport.receive(data + got, length - got, wait);
        if (n < 0)
            return fail(DeviceLinkStatus::Closed, QStringLiteral("the device closed the connection"));
        if (n > 0) {
            got += n;
            idle.restart();
            // firstWaitMs covers only the wait for the first bytes; from then on the device is
            // sending, and the normal idle limit applies.
            idleLimit = m_limits.idleMs;
            continue;
        }
        if (idle.elapsed() >= idleLimit)
            return fail(DeviceLinkStatus::TimedOut,
                QStringLiteral("the device sent nothing for %1 ms").arg(idleLimit));
    }
    return DeviceLinkStatus::Ok;
}

DeviceLinkStatus DeviceLinkChannel::receiveExact(char *data, qint64 length, qint64 deadlineMs)
{
    return read(data, length, m_limits.idleMs, deadlineMs);
}

// Reads a bare big-endian number outside message framing: bytes 00 00 01 00 give 256. On failure,
// value is left as it was.
DeviceLinkStatus DeviceLinkChannel::receiveUInt32(quint32 *value)
{
    uchar bytes[4];
    const DeviceLinkStatus status = receiveExact(reinterpret_cast<char *>(bytes), 4);
    if (status == DeviceLinkStatus::Ok)
        *value = qFromBigEndian<quint32>(bytes);
    return status;
}

DeviceLinkStatus DeviceLinkChannel::sendRaw(const QByteArray &data)
{
    if (!m_transport.send(data.constData(), data.size()))
        return fail(DeviceLinkStatus::Closed, QStringLiteral("could not send to the device"));
    return DeviceLinkStatus::Ok;
}

DeviceLinkStatus DeviceLinkChannel::sendMessage(const QVariant &message)
{
    QString error;
    const QByteArray body = PropertyList::toData(message, PropertyList::Format::Binary, &error);
    if (body.isEmpty())
        return fail(DeviceLinkStatus::Malformed, QStringLiteral("message not encoded: %1").arg(error));
    // The length counts the body without these 4 bytes: a 300-byte body is preceded by 00 00 01
    // 2C.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame += body;
    return sendRaw(frame);
}

DeviceLinkStatus DeviceLinkChannel::receiveMessage(QVariant *message, int waitMs)
{
    uchar header[4];
    // No total deadline here, since the device may work for a long time before it speaks; a
    // negative waitMs picks the firstByteMs limit. The body below does get one, messageMs.
    DeviceLinkStatus status
        = read(reinterpret_cast<char *>(header), 4, waitMs < 0 ? m_limits.firstByteMs : waitMs, -1);
    if (status != DeviceLinkStatus::Ok)
        return status;
    const quint32 length = qFromBigEndian<quint32>(header);
    // Checked before the buffer is allocated, as the length is whatever the device claims. The
    // body stays unread, so the stream is out of step after this failure.
    if (length == 0 || qint64(length) > m_limits.maxMessageBytes)
        return fail(DeviceLinkStatus::TooLarge,
            QStringLiteral("a message of %1 bytes (at most %2 are read)")
                .arg(length)
                .arg(m_limits.maxMessageBytes));
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    status = read(body.data(), length, m_limits.idleMs, m_limits.messageMs);
    if (status != DeviceLinkStatus::Ok)
        return status;
    QString error;
    *message = PropertyList::fromData(body, &error);
    if (!message->isValid())
        return fail(DeviceLinkStatus::Malformed, QStringLiteral("not a property list: %1").arg(error));
    return DeviceLinkStatus::Ok;
}

// An empty name stands for anything that is not a list starting with a string that begins with
// "DL", so callers can compare names without checking the shape first.
QString DeviceLinkChannel::messageName(const QVariant &message)
{
    if (message.typeId() != QMetaType::QVariantList)
        return QString();
    const QVariantList list = message.toList();
    if (list.isEmpty() || list.first().typeId() != QMetaType::QString)
        return QString();
    const QString name = list.first().toString();
    return name.startsWith(QLatin1String("DL")) ? name : QString();
}

// The device speaks first: it offers its version, the computer accepts, and the device reports
// ready. Any other order ends as Malformed.
DeviceLinkStatus DeviceLinkChannel::versionExchange(quint64 major, quint64 minor)
{
    QVariant offer;
    DeviceLinkStatus status = receiveMessage(&offer, m_limits.idleMs);
    if (status != DeviceLinkStatus::Ok)
        return status;
    const QVariantList list = offer.toList();
    if (messageName(offer) != QLatin1String("DLMessageVersionExchange") || list.size() < 3)
        return fail(DeviceLinkStatus::Malformed, QStringLiteral("no version offer from the device"));
    const quint64 theirMajor = list.at(1).toULongLong();
    const quint64 theirMinor = list.at(2).toULongLong();
    // Older or equal versions pass. If ours were 3.0, then 2.9 and 3.0 would be accepted, while
    // 3.1 and 4.0 would be refused.
    if (theirMajor > major || (theirMajor == major && theirMinor > minor))
        return fail(DeviceLinkStatus::Malformed,
            QStringLiteral("the device speaks version %1.%2, newer than ours")
                .arg(theirMajor)
                .arg(theirMinor));
    status = sendMessage(QVariantList {QStringLiteral("DLMessageVersionExchange"),
        QStringLiteral("DLVersionsOk"), QVariant::fromValue<qint64>(qint64(major))});
    if (status != DeviceLinkStatus::Ok)
        return status;
    QVariant ready;
    status = receiveMessage(&ready, m_limits.idleMs);
    if (status != DeviceLinkStatus::Ok)
        return status;
    if (messageName(ready) != QLatin1String("DLMessageDeviceReady"))
        return fail(DeviceLinkStatus::Malformed, QStringLiteral("the device did not say it is ready"));
    return DeviceLinkStatus::Ok;
}

DeviceLinkStatus DeviceLinkChannel::sendProcessMessage(const QVariantMap &body)
{
    return sendMessage(QVariantList {QStringLiteral("DLMessageProcessMessage"), body});
}

DeviceLinkStatus DeviceLinkChannel::sendStatus(qint64 code, const QString &text, const QVariant &payload)
{
    // Stands in for a missing text or payload so the list keeps its four entries: code 0 with
    // neither is sent as the name, 0 and this string twice. A valid but empty payload, such as an
    // empty map, is sent as it is.
    const QString empty = QStringLiteral("___EmptyParameterString___");
    return sendMessage(QVariantList {QStringLiteral("DLMessageStatusResponse"), QVariant::fromValue(code),
        text.isEmpty() ? empty : text, payload.isValid() ? payload : QVariant(empty)});
}

void DeviceLinkChannel::sendDisconnect(const QString &reason)
{
    // The send result is dropped because the conversation is over either way, though a failure
    // still replaces m_lastError.
    sendMessage(QVariantList {QStringLiteral("DLMessageDisconnect"),
        reason.isEmpty() ? QStringLiteral("___EmptyParameterString___") : reason});
}
