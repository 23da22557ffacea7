#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <cstddef>
#include <map>

// The keybag of an encrypted iOS backup ("BackupKeyBag" in Manifest.plist):
// a list of tag/length/value blocks. Attributes of the bag come first; each
// "UUID" after the bag's own starts the entry of one protection class.
//
// unlock() derives the key from the password (PBKDF2-HMAC-SHA256 with DPSL and
// DPIC when present, then PBKDF2-HMAC-SHA1 with SALT and ITER) and unwraps the
// class keys (RFC 3394); a failed integrity check there means a wrong password.
// Unwrapped keys are cleared when the bag is destroyed.
class VaultKeyBag
{
public:
    // Above what iOS uses; a bag asking for more is refused rather than
    // keeping a processor busy for hours.
    static constexpr quint32 MaxIterations = 50000000;
    static constexpr int KeySize = 32;
    static constexpr int WrappedKeySize = 40;
    // Class key entry flags: wrapped with the device key / with the password key.
    static constexpr quint32 WrapDevice = 1;
    static constexpr quint32 WrapPasscode = 2;

    struct ClassKey
    {
        QByteArray uuid;
        quint32 protectionClass = 0;
        quint32 wrap = 0;
        quint32 keyType = 0;
        QByteArray wrappedKey;
    };

    enum class UnlockResult { Ok, WrongPassword, Invalid, Stopped };

    VaultKeyBag() = default;
    ~VaultKeyBag();
    VaultKeyBag(const VaultKeyBag &) = delete;
    VaultKeyBag &operator=(const VaultKeyBag &) = delete;

    // Reads the blocks; false with a reason for a damaged or unusable bag
    // (including iteration counts above MaxIterations).
    bool parse(const QByteArray &data, QString *error = nullptr);

    quint32 version() const { return m_version; }
    quint32 type() const { return m_type; }
    QByteArray uuid() const { return m_uuid; }
    QByteArray salt() const { return m_salt; }
    quint32 iterations() const { return m_iterations; }
    QByteArray passwordSalt() const { return m_dpsl; }
    quint32 passwordIterations() const { return m_dpic; }
    // Whether the password goes through PBKDF2-HMAC-SHA256 first (iOS 10.2 and later).
    bool hasDoubleProtection() const { return !m_dpsl.isEmpty(); }
    const QList<ClassKey> &classKeys() const { return m_classKeys; }

    // The password is length bytes taken as they are (NUL included). The
    // derivation looks at stop every few thousand rounds and answers Stopped
    // once it is set.
    UnlockResult unlock(const char *password, size_t length, QString *error = nullptr,
        const std::atomic<bool> *stop = nullptr);
    bool isUnlocked() const { return !m_keys.empty(); }
    bool hasClassKey(quint32 protectionClass) const { return m_keys.count(protectionClass) != 0; }

    // Unwraps a key wrapped with the key of the given class into out (KeySize
    // bytes). False when the class is unknown or the integrity check fails.
    bool unwrapKey(
        quint32 protectionClass, const unsigned char *wrapped, size_t length, unsigned char *out) const;
    // Wraps a KeySize-byte key with the key of the given class (writer side).
    QByteArray wrapKey(quint32 protectionClass, const unsigned char *key) const;

    // Derives the password key the way unlock() does; out receives KeySize bytes.
    static bool deriveKey(const char *password, size_t length, const QByteArray &dpsl, quint32 dpic,
        const QByteArray &salt, quint32 iter, unsigned char *out, const std::atomic<bool> *stop = nullptr);

    // RFC 3394 with a 256-bit key-encryption key (OpenSSL's AES-256 wrap).
    static bool aesUnwrap(const unsigned char *kek, const unsigned char *in, size_t inLength,
        unsigned char *out, size_t *outLength);
    static bool aesWrap(const unsigned char *kek, const unsigned char *in, size_t inLength,
        unsigned char *out, size_t *outLength);

    struct BuildOptions
    {
        quint32 passwordIterations = 10000000; // DPIC
        quint32 iterations = 10000; // ITER
        bool doubleProtection = true; // false: a bag as written before iOS 10.2
        QList<quint32> classes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    };
    // Makes a new backup bag with random class keys wrapped with the key derived
    // from the password; the bag is left unlocked so keys can be wrapped with it.
    static QByteArray build(const char *password, size_t length, const BuildOptions &options,
        VaultKeyBag *unlocked, QString *error = nullptr);

private:
    quint32 m_version = 0;
    quint32 m_type = 0;
    QByteArray m_uuid;
    QByteArray m_salt;
    quint32 m_iterations = 0;
    QByteArray m_dpsl;
    quint32 m_dpic = 0;
    QList<ClassKey> m_classKeys;
    std::map<quint32, std::array<unsigned char, KeySize>> m_keys;

    void clearKeys();
};
