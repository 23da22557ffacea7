/*
 * Opens a device over usbmux, talks to its lockdown service through libimobiledevice and turns the
 * answers into Qt types. open() comes first, since it sets the device handle and lockdown client
 * that value() and startService() work with. startService() hands back a ServiceTransport, which
 * owns its service connection and moves raw bytes for a device-link channel. Plist nodes reach
 * QVariant through their binary form, which PropertyList parses.
 */
#include "DeviceConnection.h"

#include "Foundation/PropertyList.h"

#include <plist/plist.h>

namespace {
const char *const kLabel = "kovamir";
}

DeviceConnection::~DeviceConnection()
{
    // The lockdown client was created on the device handle, so it has to be freed first.
    if (m_lockdown)
        lockdownd_client_free(m_lockdown);
    if (m_device)
        idevice_free(m_device);
}

// When only lockdown fails, m_device stays set and the destructor frees it; m_lockdown is then
// null, which value() checks for.
lockdownd_error_t DeviceConnection::open(const QString &udid, bool paired)
{
    const QByteArray id = udid.toUtf8();
    if (idevice_new_with_options(&m_device, id.constData(), IDEVICE_LOOKUP_USBMUX) != IDEVICE_E_SUCCESS) {
        m_device = nullptr;
        return LOCKDOWN_E_MUX_ERROR;
    }
    // The handshake pairs if needed and starts a session; the plain client does neither, so it
    // raises no trust question on the device.
    const lockdownd_error_t result = paired
        ? lockdownd_client_new_with_handshake(m_device, &m_lockdown, kLabel)
        : lockdownd_client_new(m_device, &m_lockdown, kLabel);
    if (result != LOCKDOWN_E_SUCCESS)
        m_lockdown = nullptr;
    return result;
}

QVariant DeviceConnection::toVariant(plist_t node)
{
    if (!node)
        return QVariant();
    char *data = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &data, &length);
    if (!data)
        return QVariant();
    // QByteArray copies the bytes, so libplist's buffer can be freed right after parsing.
    const QVariant value = PropertyList::fromData(QByteArray(data, qsizetype(length)));
    plist_to_bin_free(data);
    return value;
}

QVariant DeviceConnection::value(const char *domain, const char *key) const
{
    if (!m_lockdown)
        return QVariant();
    plist_t node = nullptr;
    if (lockdownd_get_value(m_lockdown, domain, key, &node) != LOCKDOWN_E_SUCCESS || !node)
        return QVariant();
    // A single value is wrapped, so that strings and numbers convert alike.
    plist_t holder = plist_new_array();
    // The array takes ownership of node: freeing holder frees both, and a separate free of node
    // would be a double free.
    plist_array_append_item(holder, node);
    const QVariant wrapped = toVariant(holder);
    plist_free(holder);
    return wrapped.toList().value(0);
}

// error carries the lockdown result alone. A null return together with LOCKDOWN_E_SUCCESS means
// the service had no usable port, or that connecting to it or switching to TLS failed.
std::unique_ptr<DeviceLinkTransport> DeviceConnection::startService(
    const char *name, bool withEscrowBag, lockdownd_error_t *error)
{
    lockdownd_service_descriptor_t service = nullptr;
    const lockdownd_error_t result = withEscrowBag
        ? lockdownd_start_service_with_escrow_bag(m_lockdown, name, &service)
        : lockdownd_start_service(m_lockdown, name, &service);
    if (error)
        *error = result;
    if (result != LOCKDOWN_E_SUCCESS || !service || service->port == 0) {
        if (service)
            lockdownd_service_descriptor_free(service);
        return nullptr;
    }
    service_client_t client = nullptr;
    // Kept in a local because the descriptor is freed before TLS is switched on.
    const bool tls = service->ssl_enabled != 0;
    const service_error_t made = service_client_new(m_device, service, &client);
    lockdownd_service_descriptor_free(service);
    if (made != SERVICE_E_SUCCESS || !client)
        return nullptr;
    if (tls && service_enable_ssl(client) != SERVICE_E_SUCCESS) {
        service_client_free(client);
        return nullptr;
    }
    return std::make_unique<ServiceTransport>(client, tls);
}

QString DeviceConnection::lockdownErrorText(lockdownd_error_t error)
{
    switch (error) {
    case LOCKDOWN_E_SUCCESS:
        return QStringLiteral("ok");
    case LOCKDOWN_E_PASSWORD_PROTECTED:
        return QStringLiteral("the device is locked with its passcode");
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
        return QStringLiteral("the device asks whether to trust this computer");
    case LOCKDOWN_E_USER_DENIED_PAIRING:
        return QStringLiteral("the device's owner chose not to trust this computer");
    case LOCKDOWN_E_INVALID_HOST_ID:
        return QStringLiteral("the device no longer knows this computer");
    case LOCKDOWN_E_MUX_ERROR:
        return QStringLiteral("the device could not be reached");
    default:
        return QStringLiteral("lockdown error %1").arg(int(error));
    }
}

ServiceTransport::ServiceTransport(service_client_t client, bool tls)
    : m_client(client)
    , m_tls(tls)
{ }

ServiceTransport::~ServiceTransport()
{
    service_client_free(m_client);
}

bool ServiceTransport::send(const char *data, qint64 length)
{
    qint64 sent = 0;
    while (sent < length) {
        uint32_t count = 0;
        // Sends at most 1 MiB at a time: 2,500,000 bytes go out as 1,048,576, 1,048,576 and
        // 402,848, or in more steps when the service takes less than offered.
        const uint32_t piece = uint32_t(qMin<qint64>(length - sent, 1 << 20));
        // A send that succeeds with no bytes counts as failure, otherwise the loop could spin
        // without progress.
        if (service_send(m_client, data + sent, piece, &count) != SERVICE_E_SUCCESS || count == 0)
            return false;
        sent += count;
    }
    return true;
}

qint64 ServiceTransport::receive(char *data, qint64 length, int waitMs)
{
    uint32_t count = 0;
    // May return fewer bytes than asked for; the caller loops until it has enough.
    const uint32_t piece = uint32_t(qMin<qint64>(length, 1 << 20));
    const service_error_t result
        = service_receive_with_timeout(m_client, data, piece, &count, unsigned(qMax(1, waitMs)));
    if (result == SERVICE_E_SUCCESS)
        return count;
    if (result == SERVICE_E_TIMEOUT)
        return m_tls ? -1 : 0; // a TLS read that timed out has lost its bytes
    return -1;
}
