/*
 * Answers a host's property-list requests on a device's lockdown connection, one after another.
 * run reads a message, dispatches on its Request name and leaves when a handler returns false. The
 * usual path is Pair, which stores the host's record in the registry, then StartSession, which
 * looks that record up and switches the channel to TLS, and then StartService, which opens a port
 * for another connection. The handlers share m_sessionId: while it is empty there is no session,
 * and several requests are refused or restricted.
 */
#include "LockdownSession.h"

#include "DeviceIdentity.h"
#include "LoopbackChannel.h"
#include "LoopbackContext.h"
#include "LoopbackRegistry.h"

#include "Handsetlink/SimulatedDeviceBackend.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUuid>

namespace {

// Services this device offers.
const char *const kServices[] = {
    "com.apple.afc",
    "com.apple.mobilebackup2",
    "com.apple.mobile.notification_proxy",
    "com.apple.mobile.installation_proxy",
    "com.apple.mobile.diagnostics_relay",
};

// What a host may read before it has a session.
const char *const kOpenKeys[] = {
    "ActivationState",
    "BuildVersion",
    "DeviceClass",
    "DeviceName",
    "DevicePublicKey",
    "ProductName",
    "ProductType",
    "ProductVersion",
    "SerialNumber",
    "UniqueDeviceID",
    "WiFiAddress",
};

// Takes the class from the start of the product type: "iPad8,1" gives "iPad". A type with no known
// prefix counts as an iPhone.
QString deviceClass(const QString &productType)
{
    for (const char *prefix : {"iPhone", "iPad", "iPod"}) {
        if (productType.startsWith(QLatin1String(prefix)))
            return QLatin1String(prefix);
    }
    return QStringLiteral("iPhone");
}

// A stable, made-up Wi-Fi address for the device.
QString wifiAddress(const QString &udid)
{
    const QByteArray hash = QCryptographicHash::hash(udid.toUtf8(), QCryptographicHash::Sha1);
    QStringList parts;
    // The mask 0xfc clears the two lowest bits of the first byte, which mark multicast and locally
    // administered addresses: 0xb7 becomes 0xb4. The other five bytes are used as they are.
    for (int i = 0; i < 6; ++i)
        parts.append(
            QStringLiteral("%1").arg(quint8(hash.at(i)) & (i == 0 ? 0xfc : 0xff), 2, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char(':'));
}

bool isKnownService(const QString &service)
{
    for (const char *known : kServices) {
        if (service == QLatin1String(known))
            return true;
    }
    return false;
}

} // namespace

// m_udid is read from m_device, so the class must declare m_device first. An id without a device
// leaves m_device null, and run then returns without reading anything.
LockdownSession::LockdownSession(
    LoopbackContext &context, std::shared_ptr<LoopbackChannel> channel, quint32 deviceId)
    : m_context(context)
    , m_channel(std::move(channel))
    , m_deviceId(deviceId)
    , m_device(context.registry->deviceForId(deviceId))
    , m_udid(m_device ? m_device->UDID() : QString())
{ }

// Builds the complete map of one domain at each call, so a reply shows the device's present state.
// The empty domain holds the general values; an unknown domain gives an empty map.
QVariantMap LockdownSession::domainValues(LoopbackContext &context, IOSDevice &device, const QString &domain)
{
    SimulatedDeviceBackend &backend = *context.backend;
    const IOSDeviceInfo info = device.info();
    const QJsonObject json = backend.deviceJson(device);
    if (domain == QLatin1String("com.apple.mobile.backup"))
        return {{QStringLiteral("WillEncrypt"), backend.isBackupEncrypted(device) != 0}};
    if (domain == QLatin1String("com.apple.disk_usage")) {
        // The whole capacity is reported as data space and none as system space, so the totals
        // still agree.
        return {{QStringLiteral("TotalDiskCapacity"), info.capacity},
            {QStringLiteral("TotalDataCapacity"), info.capacity},
            {QStringLiteral("TotalDataAvailable"), info.freeCapacity},
            {QStringLiteral("AmountDataAvailable"), info.freeCapacity},
            {QStringLiteral("TotalSystemCapacity"), 0}, {QStringLiteral("TotalSystemAvailable"), 0}};
    }
    if (domain == QLatin1String("com.apple.fmip"))
        return {{QStringLiteral("IsAssociated"), backend.isFindMyIphone(device) != 0}};
    if (!domain.isEmpty())
        return {};
    QVariantMap values {
        {QStringLiteral("ActivationState"), QStringLiteral("Activated")},
        {QStringLiteral("BuildVersion"), json.value(QLatin1String("buildVersion")).toString()},
        {QStringLiteral("CPUArchitecture"), QStringLiteral("arm64")},
        {QStringLiteral("DeviceClass"), deviceClass(info.deviceType)},
        {QStringLiteral("DeviceName"), info.deviceName},
        {QStringLiteral("PasswordProtected"), info.deviceState == DeviceStateLocked},
        {QStringLiteral("ProductName"), QStringLiteral("iPhone OS")},
        {QStringLiteral("ProductType"), info.deviceType},
        {QStringLiteral("ProductVersion"), info.iOSVersion},
        {QStringLiteral("SerialNumber"), info.serialNumber},
        {QStringLiteral("UniqueDeviceID"), info.UDID},
        {QStringLiteral("WiFiAddress"), wifiAddress(info.UDID)},
    };
    bool numeric = false;
    // Base 0 lets the prefix decide: "0x1A" and "26" both give 26, and a leading 0 means octal.
    // Missing or malformed text leaves numeric false, and the key is then left out.
    const quint64 ecid = json.value(QLatin1String("ecid")).toString().toULongLong(&numeric, 0);
    if (numeric)
        values.insert(QStringLiteral("UniqueChipID"), ecid);
    const std::shared_ptr<DeviceIdentity> identity = context.registry->identity(info.UDID);
    values.insert(QStringLiteral("DevicePublicKey"), identity->publicKeyPem());
    return values;
}

// Takes the message by value because the request's name is added to it; each reply repeats the
// name it answers.
bool LockdownSession::send(const QString &request, QVariantMap message)
{
    message.insert(QStringLiteral("Request"), request);
    return m_channel->writePlist(message, PropertyList::Format::Xml);
}

// The result only tells whether the reply was written, so a refused request does not end the
// connection.
bool LockdownSession::sendError(const QString &request, const char *error)
{
    return send(request, {{QStringLiteral("Error"), QLatin1String(error)}});
}

void LockdownSession::run()
{
    if (!m_device)
        return;
    while (!m_context.stopping.load()) {
        QVariant message;
        // An idle host is held to idleTimeoutMs and a message to maxMessageBytes. When the read
        // fails, the connection ends without a reply.
        if (!m_channel->readPlist(&message, m_context.idleTimeoutMs, m_context.maxMessageBytes))
            return;
        // A message that is not a dictionary becomes an empty map, so its name is empty and the
        // answer is InvalidRequest.
        const QVariantMap request = message.toMap();
        const QString name = request.value(QStringLiteral("Request")).toString();
        bool ok = true;
        // Each branch sets ok to whether the connection may go on. SetValue and RemoveValue need a
        // session and are acknowledged without changing a value.
        if (name == QLatin1String("QueryType"))
            ok = send(name, {{QStringLiteral("Type"), QStringLiteral("com.apple.mobile.lockdown")}});
        else if (name == QLatin1String("GetValue"))
            ok = getValue(request);
        else if (name == QLatin1String("SetValue") || name == QLatin1String("RemoveValue"))
            ok = m_sessionId.isEmpty() ? sendError(name, "SessionInactive") : send(name, {});
        else if (name == QLatin1String("Pair"))
            ok = pair(request);
        else if (name == QLatin1String("ValidatePair"))
            ok = validatePair(request);
        else if (name == QLatin1String("Unpair")) {
            // Removes what pair stored under this host id, the record that startSession and
            // validatePair look up.
            m_context.registry->removeTrustedHost(m_udid,
                request.value(QStringLiteral("PairRecord"))
                    .toMap()
                    .value(QStringLiteral("HostID"))
                    .toString());
            ok = send(name, {});
        } else if (name == QLatin1String("StartSession"))
            ok = startSession(request);
        else if (name == QLatin1String("StopSession"))
            ok = stopSession();
        else if (name == QLatin1String("StartService"))
            ok = startService(request);
        else if (name == QLatin1String("EnterRecovery"))
            ok = enterRecovery();
        else if (name == QLatin1String("Goodbye")) {
            // The result is ignored, since the connection ends here either way.
            send(name, {});
            return;
        } else
            ok = sendError(name, "InvalidRequest");
        if (!ok)
            return;
    }
}

bool LockdownSession::getValue(const QVariantMap &request)
{
    const QString domain = request.value(QStringLiteral("Domain")).toString();
    const QString key = request.value(QStringLiteral("Key")).toString();
    const QString name = QStringLiteral("GetValue");
    // Without a session only listed keys of the general domain are readable. An empty key, which
    // asks for the whole domain, is not in the list and is refused too.
    if (m_sessionId.isEmpty()) {
        bool listed = false;
        for (const char *allowed : kOpenKeys)
            listed = listed || key == QLatin1String(allowed);
        if (!domain.isEmpty() || !listed)
            return sendError(name, "GetProhibited");
    }
    const QVariantMap values = domainValues(m_context, *m_device, domain);
    QVariantMap reply;
    if (!domain.isEmpty())
        reply.insert(QStringLiteral("Domain"), domain);
    // Without a key the whole map is the value; for an unknown domain that is an empty map and not
    // an error.
    if (key.isEmpty()) {
        reply.insert(QStringLiteral("Value"), values);
        return send(name, reply);
    }
    reply.insert(QStringLiteral("Key"), key);
    // This reply is built by hand because it keeps Domain and Key beside the error, which
    // sendError would leave out.
    if (!values.contains(key)) {
        reply.insert(QStringLiteral("Error"), QStringLiteral("MissingValue"));
        return send(name, reply);
    }
    reply.insert(QStringLiteral("Value"), values.value(key));
    return send(name, reply);
}

bool LockdownSession::pair(const QVariantMap &request)
{
    const QString name = QStringLiteral("Pair");
    const QVariantMap record = request.value(QStringLiteral("PairRecord")).toMap();
    const QString hostId = record.value(QStringLiteral("HostID")).toString();
    if (hostId.isEmpty())
        return sendError(name, "MissingHostID");
    // The context is built only as a test and dropped at once: it is null unless the record's
    // DeviceCertificate can be read and belongs to this device's key. startSession builds its own
    // later.
    if (!m_context.registry->identity(m_udid)->serverContext(record))
        return sendError(name, "InvalidPairRecord");
    SimulatedDeviceBackend &backend = *m_context.backend;
    const QJsonObject script = backend.deviceJson(*m_device).value(QLatin1String("script")).toObject();
    // The trust states of the device: locked, the user's answer, the dialog.
    if (m_device->deviceState() == DeviceStateLocked)
        return sendError(name, "PasswordProtected");
    // A scripted denial is tested before the trust state, so it wins even for a device the backend
    // already trusts.
    if (script.value(QLatin1String("pairAnswer")).toString() == QLatin1String("deny"))
        return sendError(name, "UserDeniedPairing");
    // Nothing has been stored at this point, so the host must send Pair again once the dialog is
    // answered.
    if (!backend.isDeviceTrusted(*m_device))
        return sendError(name, "PairingDialogResponsePending");
    // Reached only after all the checks above, because a stored record is enough for startSession
    // to accept the host.
    m_context.registry->addTrustedHost(m_udid, hostId, record);
    QByteArray escrow(32, Qt::Uninitialized);
    // Eight 32-bit numbers fill exactly the 32 bytes, so none of the uninitialized buffer is sent.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(escrow.data()), 8);
    return send(name, {{QStringLiteral("EscrowBag"), escrow}});
}

bool LockdownSession::validatePair(const QVariantMap &request)
{
    const QString hostId
        = request.value(QStringLiteral("PairRecord")).toMap().value(QStringLiteral("HostID")).toString();
    // An empty record is how an unknown host id shows.
    if (m_context.registry->trustedHost(m_udid, hostId).isEmpty())
        return sendError(QStringLiteral("ValidatePair"), "InvalidHostID");
    return send(QStringLiteral("ValidatePair"), {});
}

bool LockdownSession::startSession(const QVariantMap &request)
{
    const QString name = QStringLiteral("StartSession");
    const QString hostId = request.value(QStringLiteral("HostID")).toString();
    const QVariantMap record = m_context.registry->trustedHost(m_udid, hostId);
    // The host id is checked before the session state, so an unknown host gets InvalidHostID even
    // while a session is active.
    if (record.isEmpty())
        return sendError(name, "InvalidHostID");
    if (!m_sessionId.isEmpty())
        return sendError(name, "SessionActive");
    // The context is kept in a member because startTls gets only a raw pointer, and verifyPeer
    // reads a certificate list that is freed with the last shared pointer. Letting it go during
    // the handshake would leave that list dangling.
    m_tls = m_context.registry->identity(m_udid)->serverContext(record);
    if (!m_tls)
        return sendError(name, "InvalidPairRecord");
    m_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The reply must leave before TLS starts: EnableSessionSSL in it tells the host to begin the
    // handshake. If the write fails, the handshake is not tried.
    if (!send(name, {{QStringLiteral("SessionID"), m_sessionId}, {QStringLiteral("EnableSessionSSL"), true}}))
        return false;
    // Only the host that paired may hold the session (checked in the handshake).
    return m_channel->startTls(m_tls.get(), m_context.idleTimeoutMs);
}

bool LockdownSession::stopSession()
{
    if (m_sessionId.isEmpty())
        return sendError(QStringLiteral("StopSession"), "SessionInactive");
    // The order is the reverse of startSession: the reply still goes out inside TLS, and only then
    // is the channel returned to plain messages. The session id is cleared even if the write
    // failed.
    const bool sent = send(QStringLiteral("StopSession"), {});
    m_channel->stopTls();
    m_sessionId.clear();
    return sent;
}

bool LockdownSession::startService(const QVariantMap &request)
{
    const QString name = QStringLiteral("StartService");
    const QString service = request.value(QStringLiteral("Service")).toString();
    if (m_sessionId.isEmpty())
        return sendError(name, "SessionInactive");
    // Refuses unknown names before a port is opened for them; runDeviceService would serve nothing
    // there.
    if (!isKnownService(service))
        return sendError(name, "InvalidService");
    // A locked device refuses only the backup service; the other known services still start.
    if (m_device->deviceState() == DeviceStateLocked && service == QLatin1String("com.apple.mobilebackup2"))
        return sendError(name, "PasswordProtected");
    // Port 0 means that none was opened. The host reaches the service through a new connection to
    // the returned port, and EnableServiceSSL tells it to speak without TLS there.
    const quint16 port = m_context.registry->openServicePort(m_deviceId, service);
    if (port == 0)
        return sendError(name, "ServiceLimit");
    return send(name,
        {{QStringLiteral("Service"), service}, {QStringLiteral("Port"), port},
            {QStringLiteral("EnableServiceSSL"), false}});
}

bool LockdownSession::enterRecovery()
{
    const QString name = QStringLiteral("EnterRecovery");
    // As on real devices, no session is needed. The device answers, then restarts into recovery mode and
    // leaves the multiplexer's list; a device whose script refuses stays.
    const QJsonObject script
        = m_context.backend->deviceJson(*m_device).value(QLatin1String("script")).toObject();
    // A script without this entry reads as 0, which lets the request succeed.
    if (script.value(QLatin1String("enterRecoveryResult")).toInt(0) != 0)
        return sendError(name, "InvalidRequest");
    // The answer has to go out before the mode changes, as the device then leaves the list. The
    // false below makes run end the connection, though nothing failed.
    send(name, {});
    m_context.backend->enterRecoveryMode(*m_device);
    return false;
}
