/*
 * Turns a backup password into the class keys of a keybag, and writes new bags of the same shape.
 * parse() fills the attributes and class entries; unlock() runs deriveKey() over the stored salts
 * and counts and opens the passcode-wrapped entries with aesUnwrap(). The opened keys sit in
 * m_keys by protection class, and unwrapKey() and wrapKey() work from there, so they fail until
 * unlock() has succeeded or build() has filled the object. Both parse() and unlock() wipe m_keys
 * first, so a failed call leaves no keys of an earlier one.
 */
#include "VaultKeyBag.h"

#include "private/SecureBytes.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Deleters for unique_ptr, so that the early returns in pbkdf2() release the OpenSSL objects.
struct MacFree
{
    void operator()(EVP_MAC *m) const { EVP_MAC_free(m); }
};
struct MacCtxFree
{
    void operator()(EVP_MAC_CTX *c) const { EVP_MAC_CTX_free(c); }
};

// Rounds between two looks at the stop flag: a few milliseconds of work.
constexpr quint32 kRoundsPerCheck = 4096;

// PBKDF2-HMAC (RFC 8018) done the way OpenSSL's own does it, one keyed HMAC
// reset per round, but asking the stop flag between steps: a keybag may ask
// for tens of millions of rounds, and a stop must not wait for them.
bool pbkdf2(const unsigned char *password, size_t length, const unsigned char *salt, size_t saltLength,
    quint32 rounds, const char *digest, unsigned char *out, size_t outLength, const std::atomic<bool> *stop)
{
    // Used as the key pointer when length is 0: a null key tells EVP_MAC_init to keep the current
    // key, and a fresh context has none.
    static const unsigned char empty = 0;
    std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    if (!mac)
        return false;
    std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
    if (!ctx)
        return false;
    OSSL_PARAM params[]
        = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char *>(digest), 0),
            OSSL_PARAM_construct_end()};
    // The key is set once here. The later calls with a null key restart the MAC with the same key,
    // which spares the key setup in each round.
    if (EVP_MAC_init(ctx.get(), length ? password : &empty, length, params) != 1)
        return false;
    // 32 for SHA256 and 20 for SHA1. The check keeps the loops below inside u and t, which are
    // EVP_MAX_MD_SIZE long.
    const size_t hashLength = EVP_MAC_CTX_get_mac_size(ctx.get());
    if (hashLength == 0 || hashLength > EVP_MAX_MD_SIZE)
        return false;
    // u is the latest HMAC output of the chain; t is the XOR of the outputs so far and becomes the
    // output block.
    unsigned char u[EVP_MAX_MD_SIZE];
    unsigned char t[EVP_MAX_MD_SIZE];
    bool ok = true;
    // Each block yields hashLength bytes. For a 32-byte key SHA1 needs two blocks, 20 bytes and
    // then 12, so the full round count runs twice; SHA256 needs one.
    for (quint32 block = 1; ok && outLength > 0; ++block) {
        // The block number follows the salt, big-endian and counted from 1; any other form would
        // derive a different key.
        const unsigned char index[4]
            = {uchar(block >> 24), uchar(block >> 16), uchar(block >> 8), uchar(block)};
        size_t n = 0;
        // This is the first round, over salt and index. The loop below starts at 1 and adds rounds
        // - 1 more, so a count of 1 skips it.
        ok = EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) == 1
            && EVP_MAC_update(ctx.get(), salt, saltLength) == 1
            && EVP_MAC_update(ctx.get(), index, sizeof index) == 1
            && EVP_MAC_final(ctx.get(), u, &n, sizeof u) == 1;
        std::memcpy(t, u, hashLength);
        for (quint32 round = 1; ok && round < rounds; ++round) {
            // Counts up to 4096 end before the first look. A stop comes back as plain false, and
            // out then holds a half-made value, so callers must check the result before using it.
            if (stop && round % kRoundsPerCheck == 0 && stop->load(std::memory_order_relaxed)) {
                ok = false;
                break;
            }
            ok = EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) == 1
                && EVP_MAC_update(ctx.get(), u, hashLength) == 1
                && EVP_MAC_final(ctx.get(), u, &n, sizeof u) == 1;
            for (size_t i = 0; i < hashLength; ++i)
                t[i] ^= u[i];
        }
        const size_t take = std::min(outLength, hashLength);
        std::memcpy(out, t, take);
        out += take;
        outLength -= take;
    }
    // The key can be worked out from these buffers. OPENSSL_cleanse is used because a compiler may
    // drop a plain memset just before the return.
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    return ok;
}

// Needs four readable bytes: 00 00 27 10 gives 10000. The bytes are read as unsigned because a
// signed char of 0x80 or more would spread its sign into the higher bits.
quint32 readBigEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

void appendBigEndian32(QByteArray &out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void appendBlock(QByteArray &out, const char *tag, const QByteArray &value)
{
    out.append(tag, 4);
    appendBigEndian32(out, quint32(value.size()));
    out.append(value);
}

// An integer is a block of length 4, the only length parse() reads as a number. ITER with 10000
// becomes the tag, 00 00 00 04, then 00 00 27 10.
void appendInt(QByteArray &out, const char *tag, quint32 v)
{
    QByteArray value;
    appendBigEndian32(value, v);
    appendBlock(out, tag, value);
}

// Empty on failure, which callers can test with isEmpty() as long as n is above 0.
QByteArray randomBytes(int n)
{
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(b.data()), n) != 1)
        return {};
    return b;
}

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// Returns false so that a bool function can report and leave in one statement; error may be null.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

VaultKeyBag::~VaultKeyBag()
{
    clearKeys();
}

// The arrays are overwritten before the map frees them, since clear() alone would leave key bytes
// in released memory.
void VaultKeyBag::clearKeys()
{
    for (auto &entry : m_keys)
        OPENSSL_cleanse(entry.second.data(), entry.second.size());
    m_keys.clear();
}

// Walks the blocks, then checks the whole. Unknown tags and integer tags with a length other than
// 4 are skipped; apart from UUID, a repeated tag keeps its last value. After a false return the
// fields may be partly filled.
bool VaultKeyBag::parse(const QByteArray &data, QString *error)
{
    clearKeys();
    m_classKeys.clear();
    m_uuid.clear();
    m_salt.clear();
    m_dpsl.clear();
    m_version = m_type = m_iterations = m_dpic = 0;

    // The entry being filled, or null while the bag's own attributes are read. Appending can move
    // the list's elements, so it is set again after each append.
    ClassKey *current = nullptr;
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 8)
            return setError(error, QStringLiteral("The backup keybag is truncated."));
        const QByteArray tag = data.mid(pos, 4);
        const quint32 length = readBigEndian32(data.constData() + pos + 4);
        pos += 8;
        // Compared in 64 bits with what is left, so a length up to 0xFFFFFFFF can neither wrap nor
        // turn negative. Past this check value has its full length, which the number read below
        // relies on.
        if (length > quint64(data.size() - pos))
            return setError(error, QStringLiteral("The backup keybag is truncated."));
        const QByteArray value = data.mid(pos, length);
        pos += length;

        const bool isInt = length == 4;
        const quint32 number = isInt ? readBigEndian32(value.constData()) : 0;
        if (tag == "UUID") {
            // The first UUID names the bag, a later one opens a class entry: in UUID, SALT, UUID,
            // CLAS the CLAS belongs to the second UUID.
            if (m_uuid.isEmpty() && !current) {
                m_uuid = value;
            } else {
                m_classKeys.append(ClassKey {});
                current = &m_classKeys.last();
                current->uuid = value;
            }
        } else if (current) {
            // Once an entry is open, tags such as SALT and ITER are no longer taken, so an entry
            // cannot change the derivation parameters. WRAP is stored only here, though it may
            // also stand among the bag's attributes.
            if (tag == "CLAS" && isInt)
                current->protectionClass = number;
            else if (tag == "WRAP" && isInt)
                current->wrap = number;
            else if (tag == "KTYP" && isInt)
                current->keyType = number;
            else if (tag == "WPKY")
                current->wrappedKey = value;
        } else if (tag == "VERS" && isInt) {
            m_version = number;
        } else if (tag == "TYPE" && isInt) {
            m_type = number;
        } else if (tag == "SALT") {
            m_salt = value;
        } else if (tag == "ITER" && isInt) {
            m_iterations = number;
        } else if (tag == "DPSL") {
            m_dpsl = value;
        } else if (tag == "DPIC" && isInt) {
            m_dpic = number;
        }
    }

    if (m_salt.isEmpty() || m_iterations == 0)
        return setError(error, QStringLiteral("The backup keybag has no key derivation parameters."));
    if (m_iterations > MaxIterations || m_dpic > MaxIterations)
        return setError(error,
            QStringLiteral("The backup keybag asks for an implausible number of key derivation rounds."));
    // DPSL decides whether the first derivation runs, and that one needs a count. A DPIC within
    // the limit but without DPSL is accepted and has no effect.
    if (!m_dpsl.isEmpty() && m_dpic == 0)
        return setError(error, QStringLiteral("The backup keybag has no password iteration count."));
    if (m_classKeys.isEmpty())
        return setError(error, QStringLiteral("The backup keybag holds no class keys."));
    return true;
}

// With dpsl the password first becomes a 32-byte key through SHA256, and that key is the password
// of the SHA1 run; without dpsl the password goes straight into the SHA1 run.
bool VaultKeyBag::deriveKey(const char *password, size_t length, const QByteArray &dpsl, quint32 dpic,
    const QByteArray &salt, quint32 iter, unsigned char *out, const std::atomic<bool> *stop)
{
    // Repeats the limits of parse(), because this is a public static function and may get values
    // that no parse() has seen.
    if (iter == 0 || iter > MaxIterations || dpic > MaxIterations || salt.isEmpty())
        return false;
    // Declared outside the branch because input may point into it until the second run has ended.
    SecureBytes first;
    const unsigned char *input = reinterpret_cast<const unsigned char *>(password);
    size_t inputLength = length;
    if (!dpsl.isEmpty()) {
        if (dpic == 0)
            return false;
        first = SecureBytes(KeySize);
        if (!pbkdf2(reinterpret_cast<const unsigned char *>(password), length,
                reinterpret_cast<const unsigned char *>(dpsl.constData()), size_t(dpsl.size()), dpic,
                "SHA256", first.data(), KeySize, stop))
            return false;
        input = first.data();
        inputLength = first.size();
    }
    return pbkdf2(input, inputLength, reinterpret_cast<const unsigned char *>(salt.constData()),
        size_t(salt.size()), iter, "SHA1", out, KeySize, stop);
}

// The input carries an 8-byte check value, so 40 bytes give 32. False covers a wrong key, altered
// data and OpenSSL errors alike, and outLength is set only on success.
bool VaultKeyBag::aesUnwrap(
    const unsigned char *kek, const unsigned char *in, size_t inLength, unsigned char *out, size_t *outLength)
{
    if (inLength < 24 || inLength % 8 != 0)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    // OpenSSL refuses the wrap ciphers through this interface unless the flag is set before the
    // cipher is chosen.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_wrap(), nullptr, kek, nullptr) != 1)
        return false;
    int written = 0;
    // The unwrap writes at most inLength - 8 bytes; out must hold that many.
    if (EVP_DecryptUpdate(ctx.get(), out, &written, in, int(inLength)) != 1 || written <= 0)
        return false;
    int tail = 0;
    if (EVP_DecryptFinal_ex(ctx.get(), out + written, &tail) != 1)
        return false;
    *outLength = size_t(written + tail);
    return true;
}

// The reverse of aesUnwrap(): out must hold inLength + 8 bytes, so a 32-byte key needs 40.
bool VaultKeyBag::aesWrap(
    const unsigned char *kek, const unsigned char *in, size_t inLength, unsigned char *out, size_t *outLength)
{
    if (inLength < 16 || inLength % 8 != 0)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_wrap(), nullptr, kek, nullptr) != 1)
        return false;
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), out, &written, in, int(inLength)) != 1)
        return false;
    int tail = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), out + written, &tail) != 1)
        return false;
    *outLength = size_t(written + tail);
    return true;
}

// Needs a successful parse() first. Keys enter m_keys one by one, but a damaged entry or a failed
// unwrap clears them all, so a bag is never left half unlocked.
VaultKeyBag::UnlockResult VaultKeyBag::unlock(
    const char *password, size_t length, QString *error, const std::atomic<bool> *stop)
{
    clearKeys();
    if (m_classKeys.isEmpty()) {
        setError(error, QStringLiteral("The backup keybag has not been read."));
        return UnlockResult::Invalid;
    }
    SecureBytes key(KeySize);
    if (!deriveKey(password, length, m_dpsl, m_dpic, m_salt, m_iterations, key.data(), stop)) {
        // deriveKey() answers false for a stop and for an error alike, so the flag decides.
        // Stopped leaves the error text unset.
        if (stop && stop->load())
            return UnlockResult::Stopped;
        setError(error, QStringLiteral("The key could not be derived from the password."));
        return UnlockResult::Invalid;
    }
    for (const ClassKey &entry : std::as_const(m_classKeys)) {
        // Keys wrapped only with a device key cannot be opened from a backup.
        if (!(entry.wrap & WrapPasscode) || entry.protectionClass == 0)
            continue;
        // Checked before the unwrap, so that a damaged entry is not reported as a wrong password.
        if (entry.wrappedKey.size() != WrappedKeySize) {
            clearKeys();
            setError(error, QStringLiteral("The backup keybag holds a damaged class key."));
            return UnlockResult::Invalid;
        }
        std::array<unsigned char, KeySize + 16> plain {};
        size_t plainLength = 0;
        const bool ok
            = aesUnwrap(key.data(), reinterpret_cast<const unsigned char *>(entry.wrappedKey.constData()),
                size_t(entry.wrappedKey.size()), plain.data(), &plainLength);
        // A wrong password shows only by this failed check. The loop ends here because the same
        // derived key is used for the remaining entries.
        if (!ok || plainLength != KeySize) {
            OPENSSL_cleanse(plain.data(), plain.size());
            clearKeys();
            setError(error, QStringLiteral("Wrong password."));
            return UnlockResult::WrongPassword;
        }
        std::array<unsigned char, KeySize> classKey {};
        std::memcpy(classKey.data(), plain.data(), KeySize);
        OPENSSL_cleanse(plain.data(), plain.size());
        // When two entries name the same class, the later key stays.
        m_keys[entry.protectionClass] = classKey;
        OPENSSL_cleanse(classKey.data(), classKey.size());
    }
    // Reached when each entry was skipped as device-only or as class 0; the password has not been
    // put to the test then.
    if (m_keys.empty()) {
        setError(error, QStringLiteral("The backup keybag holds no key that the password opens."));
        return UnlockResult::Invalid;
    }
    return UnlockResult::Ok;
}

// out is written only when the check has passed, so the caller's buffer keeps its content on
// failure.
bool VaultKeyBag::unwrapKey(
    quint32 protectionClass, const unsigned char *wrapped, size_t length, unsigned char *out) const
{
    const auto it = m_keys.find(protectionClass);
    if (it == m_keys.end() || length != WrappedKeySize)
        return false;
    std::array<unsigned char, WrappedKeySize> plain {};
    size_t plainLength = 0;
    const bool ok
        = aesUnwrap(it->second.data(), wrapped, length, plain.data(), &plainLength) && plainLength == KeySize;
    if (ok)
        std::memcpy(out, plain.data(), KeySize);
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok;
}

// Empty when the class has no open key or the wrap fails; key must point at KeySize readable
// bytes.
QByteArray VaultKeyBag::wrapKey(quint32 protectionClass, const unsigned char *key) const
{
    const auto it = m_keys.find(protectionClass);
    if (it == m_keys.end())
        return {};
    QByteArray out(WrappedKeySize + 16, '\0');
    size_t length = 0;
    if (!aesWrap(it->second.data(), key, KeySize, reinterpret_cast<unsigned char *>(out.data()), &length))
        return {};
    out.truncate(qsizetype(length));
    return out;
}

// Writes the attributes first and then one entry per class, the order parse() depends on. keys
// collects the class keys on the side, so that unlocked gets them without a second derivation.
// unlocked may be null; an empty result means failure.
QByteArray VaultKeyBag::build(
    const char *password, size_t length, const BuildOptions &options, VaultKeyBag *unlocked, QString *error)
{
    if (options.iterations == 0 || options.iterations > MaxIterations
        || (options.doubleProtection
            && (options.passwordIterations == 0 || options.passwordIterations > MaxIterations))) {
        setError(error, QStringLiteral("Iteration counts out of range."));
        return {};
    }
    const QByteArray salt = randomBytes(20);
    const QByteArray dpsl = options.doubleProtection ? randomBytes(20) : QByteArray();
    const quint32 dpic = options.doubleProtection ? options.passwordIterations : 0;
    SecureBytes key(KeySize);
    // No stop flag is passed, so the call blocks until the derivation is done: with the default
    // options 10000000 rounds of SHA256, then 10000 for each of two SHA1 blocks.
    if (salt.isEmpty() || (options.doubleProtection && dpsl.isEmpty())
        || !deriveKey(password, length, dpsl, dpic, salt, options.iterations, key.data())) {
        setError(error, QStringLiteral("The key could not be derived from the password."));
        return {};
    }

    QByteArray bag;
    std::map<quint32, std::array<unsigned char, KeySize>> keys;
    appendInt(bag, "VERS", options.doubleProtection ? 4 : 3);
    appendInt(bag, "TYPE", 1); // backup keybag
    appendBlock(bag, "UUID", randomBytes(16));
    {
        // The integrity key of the bag; kept for fidelity, not used on reading.
        SecureBytes hmacKey(KeySize);
        RAND_bytes(hmacKey.data(), KeySize);
        QByteArray wrapped(WrappedKeySize + 16, '\0');
        size_t wrappedLength = 0;
        aesWrap(key.data(), hmacKey.data(), KeySize, reinterpret_cast<unsigned char *>(wrapped.data()),
            &wrappedLength);
        wrapped.truncate(qsizetype(wrappedLength));
        appendBlock(bag, "HMCK", wrapped);
    }
    appendInt(bag, "WRAP", 0);
    appendBlock(bag, "SALT", salt);
    appendInt(bag, "ITER", options.iterations);
    if (options.doubleProtection) {
        // parse() skips DPWT; it is the presence of DPSL that makes it treat the bag as doubly
        // protected.
        appendInt(bag, "DPWT", 1);
        appendInt(bag, "DPIC", dpic);
        appendBlock(bag, "DPSL", dpsl);
    }
    // These blocks must come after the attributes, as the first UUID written here ends the
    // attribute part for parse().
    for (quint32 cls : options.classes) {
        SecureBytes classKey(KeySize);
        if (RAND_bytes(classKey.data(), KeySize) != 1) {
            for (auto &entry : keys)
                OPENSSL_cleanse(entry.second.data(), entry.second.size());
            setError(error, QStringLiteral("No random bytes available."));
            return {};
        }
        QByteArray wrapped(WrappedKeySize + 16, '\0');
        size_t wrappedLength = 0;
        if (!aesWrap(key.data(), classKey.data(), KeySize, reinterpret_cast<unsigned char *>(wrapped.data()),
                &wrappedLength)) {
            for (auto &entry : keys)
                OPENSSL_cleanse(entry.second.data(), entry.second.size());
            setError(error, QStringLiteral("A class key could not be wrapped."));
            return {};
        }
        wrapped.truncate(qsizetype(wrappedLength));
        appendBlock(bag, "UUID", randomBytes(16));
        appendInt(bag, "CLAS", cls);
        appendInt(bag, "WRAP", WrapPasscode);
        appendInt(bag, "KTYP", 0);
        appendBlock(bag, "WPKY", wrapped);
        std::memcpy(keys[cls].data(), classKey.data(), KeySize);
    }
    // parse() empties m_keys, so the keys can only be set after it. The object gets its own
    // copies, and the local ones are wiped below.
    if (unlocked) {
        if (!unlocked->parse(bag, error)) {
            for (auto &entry : keys)
                OPENSSL_cleanse(entry.second.data(), entry.second.size());
            return {};
        }
        unlocked->m_keys = keys;
    }
    for (auto &entry : keys)
        OPENSSL_cleanse(entry.second.data(), entry.second.size());
    return bag;
}
