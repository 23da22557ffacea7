#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QVariantMap>

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;
class LoopbackChannel;
struct LoopbackContext;

// The device's lockdownd on one connection: facts (QueryType, GetValue),
// pairing with the trust states device.json scripts, a TLS session over the
// pair record's certificates, services started on virtual ports, and
// recovery mode.
class LockdownSession
{
public:
    LockdownSession(LoopbackContext &context, std::shared_ptr<LoopbackChannel> channel, quint32 deviceId);
    void run();

    // Every value of a domain ("" = the device's own), as GetValue answers.
    static QVariantMap domainValues(LoopbackContext &context, IOSDevice &device, const QString &domain);

private:
    bool send(const QString &request, QVariantMap message);
    bool sendError(const QString &request, const char *error);
    bool getValue(const QVariantMap &request);
    bool pair(const QVariantMap &request);
    bool validatePair(const QVariantMap &request);
    bool startSession(const QVariantMap &request);
    bool stopSession();
    bool startService(const QVariantMap &request);
    bool enterRecovery();

    LoopbackContext &m_context;
    std::shared_ptr<LoopbackChannel> m_channel;
    quint32 m_deviceId;
    IOSDevicePtr m_device;
    QString m_udid;
    QString m_sessionId;
    std::shared_ptr<SSL_CTX> m_tls;
};
