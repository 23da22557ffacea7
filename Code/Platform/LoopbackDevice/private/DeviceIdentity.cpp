/*
 * Creates a device's 2048-bit RSA key with OpenSSL and builds TLS server contexts around it.
 * serverContext joins the key with the certificate from a pair record and attaches the record's
 * root and host certificates to the context, where verifyPeer finds them during the handshake. The
 * key lives as long as the DeviceIdentity, while a context holds its own reference to it.
 */
#include "DeviceIdentity.h"

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace {

X509 *readCertificate(const QByteArray &pem)
{
    // The caller owns the returned certificate and must release it with X509_free; empty or
    // unreadable PEM gives null.
    if (pem.isEmpty())
        return nullptr;
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509 *cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return cert;
}

QByteArray derOf(X509 *cert)
{
    // A null output pointer makes i2d_X509 allocate the buffer, which is why it is released with
    // OPENSSL_free after the copy.
    unsigned char *out = nullptr;
    const int length = i2d_X509(cert, &out);
    if (length <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char *>(out), length);
    OPENSSL_free(out);
    return der;
}

// The certificates a paired host may present: the pair record's root and
// host certificates (DER).
struct TrustedPeer
{
    QList<QByteArray> certificates;
};

// The chain is made by the host itself and proves nothing; what counts is
// that the host presents a certificate of its pair record, so a host with
// another host's id fails the handshake.
int verifyPeer(int, X509_STORE_CTX *store)
{
    // Depth 0 is the host's own certificate. Returning 1 for the higher depths lets the check go
    // on to it.
    if (X509_STORE_CTX_get_error_depth(store) != 0)
        return 1;
    auto *ssl = static_cast<SSL *>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto *peer
        = ssl ? static_cast<const TrustedPeer *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    X509 *cert = X509_STORE_CTX_get_current_cert(store);
    return peer && cert && peer->certificates.contains(derOf(cert)) ? 1 : 0;
}

} // namespace

DeviceIdentity::DeviceIdentity()
    : m_key(EVP_RSA_gen(2048))
{ }

DeviceIdentity::~DeviceIdentity()
{
    EVP_PKEY_free(m_key);
}

QByteArray DeviceIdentity::publicKeyPem() const
{
    if (!m_key)
        return {};
    // "type-specific" selects the RSA key's own PKCS#1 structure; "SubjectPublicKeyInfo" would
    // produce a "PUBLIC KEY" block instead.
    OSSL_ENCODER_CTX *encoder
        = OSSL_ENCODER_CTX_new_for_pkey(m_key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr);
    unsigned char *data = nullptr;
    size_t length = 0;
    QByteArray pem;
    if (encoder && OSSL_ENCODER_to_data(encoder, &data, &length) == 1)
        pem = QByteArray(reinterpret_cast<const char *>(data), qsizetype(length));
    OPENSSL_free(data);
    OSSL_ENCODER_CTX_free(encoder);
    return pem;
}

std::shared_ptr<SSL_CTX> DeviceIdentity::serverContext(const QVariantMap &pairRecord) const
{
    X509 *cert = readCertificate(pairRecord.value(QStringLiteral("DeviceCertificate")).toByteArray());
    if (!cert || !m_key)
        return {};
    auto *peer = new TrustedPeer;
    // A missing or unreadable certificate is skipped. If both are, the list stays empty and
    // verifyPeer rejects the host.
    for (const char *key : {"RootCertificate", "HostCertificate"}) {
        if (X509 *known = readCertificate(pairRecord.value(QLatin1String(key)).toByteArray())) {
            peer->certificates.append(derOf(known));
            X509_free(known);
        }
    }
    // The deleter ties peer's lifetime to the context. It runs even if SSL_CTX_new returned null,
    // so peer is freed on that path too.
    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), [peer](SSL_CTX *ctx) {
        SSL_CTX_free(ctx);
        delete peer;
    });
    bool ok = context != nullptr;
    if (ok) {
        // Hosts sign these certificates with SHA-1, as devices expect.
        SSL_CTX_set_security_level(context.get(), 0);
        SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
        ok = SSL_CTX_use_certificate(context.get(), cert) == 1
            && SSL_CTX_use_PrivateKey(context.get(), m_key) == 1
            && SSL_CTX_check_private_key(context.get()) == 1;
        SSL_CTX_set_app_data(context.get(), peer);
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, verifyPeer);
    }
    X509_free(cert);
    // Clears this thread's OpenSSL error queue, so that errors left here do not confuse a later
    // SSL_get_error.
    ERR_clear_error();
    return ok ? context : std::shared_ptr<SSL_CTX>();
}
