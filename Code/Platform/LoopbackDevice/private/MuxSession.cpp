/*
 * Serves one multiplexer client: run reads a 16-byte little-endian header and its payload, parses
 * the payload as a property list and picks the answer by MessageType. Most requests are answered
 * at once from the registry and the loop goes on. Listen and Connect take over the channel for the
 * rest of its life, so run returns after them. Answers go through reply, which frames a property
 * list under the request's tag, or through result, which wraps a bare number. A failed read or
 * write ends the session without a further answer.
 */
#include "MuxSession.h"

#include "DeviceServices.h"
#include "LoopbackChannel.h"
#include "LoopbackContext.h"
#include "LoopbackRegistry.h"

#include "Foundation/PropertyList.h"

#include <QtEndian>

namespace {

// The multiplexer's packet: a little-endian header, then the payload.
struct MuxHeader
{
    // Counts the header as well: a packet with 300 payload bytes says 316, one without payload
    // says 16.
    quint32 length = 0;
    quint32 version = 0;
    quint32 message = 0;
    // Copied from a request into its answer so that the client can pair the two; events pushed by
    // listen carry 0.
    quint32 tag = 0;
};

constexpr quint32 kMessagePlist = 8;
constexpr quint32 kPlistVersion = 1;
constexpr quint32 kResultOk = 0;
constexpr quint32 kResultBadCommand = 1;
constexpr quint32 kResultBadDevice = 2;
constexpr quint32 kResultConnectionRefused = 3;
// Requests of this protocol are small; a pair record is a few kilobytes.
constexpr qint64 kMaxRequestBytes = 1 << 20;

// Shared by ListDevices and listen, so an attached device looks the same in the list and in the
// event stream.
QVariantMap eventMessage(const MuxEvent &event)
{
    switch (event.type) {
    case MuxEvent::Attached:
        return {{QStringLiteral("MessageType"), QStringLiteral("Attached")},
            {QStringLiteral("DeviceID"), event.deviceId}, {QStringLiteral("Properties"), event.properties}};
    case MuxEvent::Detached:
        return {{QStringLiteral("MessageType"), QStringLiteral("Detached")},
            {QStringLiteral("DeviceID"), event.deviceId}};
    case MuxEvent::Paired:
        return {{QStringLiteral("MessageType"), QStringLiteral("Paired")},
            {QStringLiteral("DeviceID"), event.deviceId}};
    }
    return {};
}

} // namespace

MuxSession::MuxSession(LoopbackContext &context, std::shared_ptr<LoopbackChannel> channel)
    : m_context(context)
    , m_channel(std::move(channel))
{ }

// False means that the stream may be cut in the middle of a packet, so the channel can carry no
// further packets and callers have to leave.
bool MuxSession::reply(quint32 tag, const QVariantMap &message)
{
    const QByteArray payload = PropertyList::toData(message, PropertyList::Format::Xml);
    char header[16];
    qToLittleEndian<quint32>(quint32(16 + payload.size()), header);
    qToLittleEndian<quint32>(kPlistVersion, header + 4);
    qToLittleEndian<quint32>(kMessagePlist, header + 8);
    qToLittleEndian<quint32>(tag, header + 12);
    return m_channel->writeAll(header, 16) && m_channel->writeAll(payload);
}

bool MuxSession::result(quint32 tag, quint32 number)
{
    return reply(
        tag, {{QStringLiteral("MessageType"), QStringLiteral("Result")}, {QStringLiteral("Number"), number}});
}

void MuxSession::run()
{
    LoopbackRegistry &registry = *m_context.registry;
    while (!m_done && !m_context.stopping.load()) {
        char raw[16];
        // The idle timeout is not used here: it applies only once a header has announced a
        // payload.
        if (!m_channel->readExact(raw, 16, -1))
            return;
        MuxHeader header;
        header.length = qFromLittleEndian<quint32>(raw);
        header.version = qFromLittleEndian<quint32>(raw + 4);
        header.message = qFromLittleEndian<quint32>(raw + 8);
        header.tag = qFromLittleEndian<quint32>(raw + 12);
        // Bounds the allocation below: 16 gives an empty payload, 16 + 1048576 is the largest
        // length accepted. With any other length the start of the next packet is unknown, so the
        // session ends unanswered.
        if (header.length < 16 || header.length - 16 > kMaxRequestBytes)
            return;
        QByteArray payload(qsizetype(header.length - 16), Qt::Uninitialized);
        if (!m_channel->readExact(payload.data(), payload.size(), m_context.idleTimeoutMs))
            return;
        // Only the plist protocol is spoken; the older binary one is refused.
        if (header.message != kMessagePlist || header.version != kPlistVersion) {
            // The payload has been consumed already, so the stream stands at the next header and
            // the session can go on after the refusal.
            if (!result(header.tag, kResultBadCommand))
                return;
            continue;
        }
        // A payload whose top level is no dictionary becomes an empty map, hence an empty type,
        // and ends in the last branch as a bad command.
        const QVariantMap request = PropertyList::fromData(payload).toMap();
        const QString type = request.value(QStringLiteral("MessageType")).toString();
        const QString recordId = request.value(QStringLiteral("PairRecordID")).toString();
        bool sent = true;
        if (type == QLatin1String("ListDevices")) {
            QVariantList list;
            const QList<MuxEvent> devices = registry.attachedDevices();
            for (const MuxEvent &device : devices)
                list.append(eventMessage(device));
            sent = reply(header.tag, {{QStringLiteral("DeviceList"), list}});
        } else if (type == QLatin1String("Listen")) {
            // From here the connection is a one-way event stream; no further request is read from
            // it.
            listen(header.tag);
            return;
        } else if (type == QLatin1String("Connect")) {
            connectToDevice(header.tag, request);
            return;
        } else if (type == QLatin1String("ReadBUID")) {
            sent = reply(header.tag, {{QStringLiteral("BUID"), registry.systemBuid()}});
        } else if (type == QLatin1String("ReadPairRecord")) {
            const QByteArray record = registry.pairRecord(recordId);
            sent = record.isEmpty() ? result(header.tag, kResultBadDevice)
                                    : reply(header.tag, {{QStringLiteral("PairRecordData"), record}});
        } else if (type == QLatin1String("SavePairRecord")) {
            const QByteArray data = request.value(QStringLiteral("PairRecordData")).toByteArray();
            // Empty data is refused because ReadPairRecord takes an empty record for a missing
            // one.
            if (recordId.isEmpty() || data.isEmpty()) {
                sent = result(header.tag, kResultBadCommand);
            } else {
                registry.savePairRecord(recordId, data, request.value(QStringLiteral("DeviceID")).toUInt());
                sent = result(header.tag, kResultOk);
            }
        } else if (type == QLatin1String("DeletePairRecord")) {
            registry.deletePairRecord(recordId);
            sent = result(header.tag, kResultOk);
        } else if (type == QLatin1String("ListListeners")) {
            sent = reply(header.tag, {{QStringLiteral("ListenerList"), QVariantList()}});
        } else {
            sent = result(header.tag, kResultBadCommand);
        }
        if (!sent)
            return;
    }
}

void MuxSession::listen(quint32 tag)
{
    LoopbackRegistry &registry = *m_context.registry;
    qint64 next = 0;
    // The snapshot and the position to continue from come from one call; asking for them
    // separately could lose or repeat an event that falls in between.
    const QList<MuxEvent> present = registry.attachedDevices(&next);
    // The answer carries the request's tag and has to precede the first event.
    if (!result(tag, kResultOk))
        return;
    for (const MuxEvent &event : present) {
        if (!reply(0, eventMessage(event)))
            return;
    }
    while (!m_context.stopping.load() && !m_channel->peerClosed()) {
        const QList<MuxEvent> events = registry.eventsSince(&next, 200);
        for (const MuxEvent &event : events) {
            if (!reply(0, eventMessage(event)))
                return;
        }
    }
}

void MuxSession::connectToDevice(quint32 tag, const QVariantMap &request)
{
    LoopbackRegistry &registry = *m_context.registry;
    const quint32 deviceId = request.value(QStringLiteral("DeviceID")).toUInt();
    // The port arrives in network byte order inside the integer.
    const quint16 port
        = qFromBigEndian<quint16>(quint16(request.value(QStringLiteral("PortNumber")).toUInt()));
    if (!registry.deviceForId(deviceId)) {
        result(tag, kResultBadDevice);
        return;
    }
    // On a little-endian host a PortNumber of 20480 (0x5000) has become port 80 (0x0050) by now.
    // The lockdown port needs no lookup; for other ports an empty name means that the connection
    // is refused.
    const QString service = port == LoopbackRegistry::LockdownPort
        ? QStringLiteral("com.apple.mobile.lockdown")
        : registry.takeServicePort(deviceId, port);
    if (service.isEmpty()) {
        result(tag, kResultConnectionRefused);
        return;
    }
    // Registered before the client hears of success, so the registry knows the channel by the time
    // the client starts to use it.
    registry.addChannel(deviceId, m_channel);
    if (!result(tag, kResultOk))
        return;
    // After the OK the channel carries the service's own bytes, no longer multiplexer packets.
    runDeviceService(m_context, m_channel, deviceId, service);
}
