#pragma once

#include "DeviceLinkChannel.h"

#include <QString>
#include <QVariant>

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <libimobiledevice/service.h>
#include <memory>

// One device reached through the multiplexing daemon and its lockdown
// service: the device handle, the lockdown client and the services it
// starts. Closed when it goes.
class DeviceConnection
{
public:
    DeviceConnection() = default;
    ~DeviceConnection();
    DeviceConnection(const DeviceConnection &) = delete;
    DeviceConnection &operator=(const DeviceConnection &) = delete;

    // Finds the device by UDID and opens lockdown, paired and in a session
    // when paired is true (this asks the device to trust the computer when
    // it does not yet). The lockdown result; IDEVICE errors read as MUX errors.
    lockdownd_error_t open(const QString &udid, bool paired);

    idevice_t device() const { return m_device; }
    lockdownd_client_t lockdown() const { return m_lockdown; }

    // A value of the device (domain and key may be null: everything); an
    // invalid QVariant when it does not answer.
    QVariant value(const char *domain, const char *key) const;

    // Starts a service; null when the device refuses. withEscrowBag: the
    // backup service, which wants the pair record's escrow bag.
    std::unique_ptr<DeviceLinkTransport> startService(
        const char *name, bool withEscrowBag, lockdownd_error_t *error = nullptr);

    // A libplist node as a QVariant.
    static QVariant toVariant(plist_t node);
    static QString lockdownErrorText(lockdownd_error_t error);

private:
    idevice_t m_device = nullptr;
    lockdownd_client_t m_lockdown = nullptr;
};

// A started service's connection as a transport.
class ServiceTransport : public DeviceLinkTransport
{
public:
    ServiceTransport(service_client_t client, bool tls);
    ~ServiceTransport() override;
    bool send(const char *data, qint64 length) override;
    qint64 receive(char *data, qint64 length, int waitMs) override;
    bool losesDataOnTimeout() const override { return m_tls; }

private:
    service_client_t m_client;
    bool m_tls;
};
