#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <memory>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct ssl_ctx_st SSL_CTX;

// The key pair a device holds, as real devices do: its public half goes to
// a host that pairs, which makes the device's certificate from it.
class DeviceIdentity
{
public:
    DeviceIdentity();
    ~DeviceIdentity();
    DeviceIdentity(const DeviceIdentity &) = delete;
    DeviceIdentity &operator=(const DeviceIdentity &) = delete;

    bool isValid() const { return m_key != nullptr; }
    // The public key as PKCS#1 PEM ("RSA PUBLIC KEY"), the form hosts read.
    QByteArray publicKeyPem() const;

    // A TLS server context for a session of a paired host: the pair record's
    // DeviceCertificate with this key; the handshake fails unless the host
    // presents the record's root or host certificate. Null when the
    // certificate does not belong to this key.
    std::shared_ptr<SSL_CTX> serverContext(const QVariantMap &pairRecord) const;

private:
    EVP_PKEY *m_key = nullptr;
};
