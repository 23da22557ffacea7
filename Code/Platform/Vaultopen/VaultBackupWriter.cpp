/*
 * Encrypts files one by one for an encrypted backup and hands back the stored key that belongs in
 * each file's manifest entry. A successful begin has to come first, because it builds the keybag
 * that the other calls draw on; without it they fail with a message. Each file then gets a random
 * key, which a class key of the bag wraps and which encrypts the content. The unwrapped key stays
 * in a local buffer for one call, and only its wrapped form is returned or kept.
 */
#include "VaultBackupWriter.h"

#include "VaultFileRecord.h"
#include "VaultKeyBag.h"
#include "private/SecureBytes.h"
#include "private/VaultCipher.h"

#include <openssl/rand.h>

namespace {

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Lowest byte first whatever the machine's byte order: class 3 becomes 03 00 00 00.
QByteArray littleEndian32(quint32 v)
{
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return QByteArray(bytes, 4);
}

} // namespace

struct VaultBackupWriter::Private
{
    VaultKeyBag bag;
    VaultEncryptor::Options options;

    // A fresh key of the class: its stored form (class, then the wrapped key), the key itself in key.
    QByteArray newFileKey(quint32 cls, SecureBytes *key) const
    {
        *key = SecureBytes(VaultKeyBag::KeySize);
        // A result other than 1 means no usable random bytes, so nothing is wrapped and the empty
        // answer makes the caller stop.
        if (RAND_bytes(key->data(), VaultKeyBag::KeySize) != 1)
            return {};
        const QByteArray wrapped = bag.wrapKey(cls, key->data());
        return wrapped.isEmpty() ? QByteArray() : littleEndian32(cls) + wrapped;
    }

    static bool encrypt(
        const QString &source, const QString &target, const unsigned char *key, QString *error)
    {
        const int fd = VaultCipher::createOutput(target);
        if (fd < 0)
            return setError(error, QStringLiteral("Could not write %1.").arg(target));
        const VaultCipher::Status status = VaultCipher::encryptFile(source, fd, key, {});
        // The close stands first in the condition so that the descriptor is also closed after a
        // failed encryption; a failed close counts as a failure too.
        if (!VaultCipher::closeOutput(fd) || status != VaultCipher::Status::Ok)
            return setError(error,
                QStringLiteral("Could not encrypt %1: %2.").arg(source, VaultCipher::describe(status)));
        return true;
    }
};

VaultBackupWriter::VaultBackupWriter() = default;
VaultBackupWriter::~VaultBackupWriter() = default;

bool VaultBackupWriter::begin(
    const QByteArray &password, const VaultEncryptor::Options &options, QString *error)
{
    d = std::make_unique<Private>();
    d->options = options;
    VaultKeyBag::BuildOptions bagOptions;
    bagOptions.passwordIterations = options.passwordIterations;
    bagOptions.iterations = options.iterations;
    bagOptions.doubleProtection = options.doubleProtection;
    m_keyBag = VaultKeyBag::build(password.constData(), size_t(password.size()), bagOptions, &d->bag, error);
    m_manifestKey.clear();
    if (m_keyBag.isEmpty()) {
        d.reset();
        return false;
    }
    // Both classes are checked once here, so encryptFileOfClass can fall back on the default class
    // without testing it again.
    if (!d->bag.hasClassKey(options.defaultProtectionClass)
        || !d->bag.hasClassKey(options.manifestKeyClass)) {
        d.reset();
        return setError(error, QStringLiteral("The chosen protection classes are not in the keybag."));
    }
    return true;
}

QByteArray VaultBackupWriter::encryptFileOfClass(
    const QString &source, const QString &target, quint32 protectionClass, quint32 *usedClass, QString *error)
{
    if (!d) {
        setError(error, QStringLiteral("The writer was not begun."));
        return {};
    }
    // A class the bag has no key for is replaced by the default. The stored key is wrapped with
    // the class chosen here, so a caller must record the value from usedClass, not the one it
    // passed in.
    const quint32 cls
        = d->bag.hasClassKey(protectionClass) ? protectionClass : d->options.defaultProtectionClass;
    SecureBytes key;
    const QByteArray stored = d->newFileKey(cls, &key);
    if (stored.isEmpty()) {
        setError(error, QStringLiteral("Could not make a file key."));
        return {};
    }
    if (!Private::encrypt(source, target, key.data(), error))
        return {};
    if (usedClass)
        *usedClass = cls;
    return stored;
}

QByteArray VaultBackupWriter::encryptFile(
    const QString &source, const QString &target, const QByteArray &recordArchive, QString *error)
{
    VaultFileRecord record;
    // Parsing comes before encrypting, so an unreadable archive fails before a target is created.
    if (!VaultFileRecord::fromArchive(recordArchive, &record, error))
        return {};
    quint32 cls = 0;
    const QByteArray stored = encryptFileOfClass(source, target, record.protectionClass, &cls, error);
    return stored.isEmpty() ? QByteArray()
                            : VaultFileRecord::withEncryptionKey(recordArchive, stored, cls, error);
}

bool VaultBackupWriter::encryptManifestDb(
    const QString &plainManifestDb, const QString &target, QString *error)
{
    if (!d)
        return setError(error, QStringLiteral("The writer was not begun."));
    if (!d->options.encryptManifestDb)
        return setError(error, QStringLiteral("This writer keeps Manifest.db in the clear."));
    SecureBytes key;
    const QByteArray stored = d->newFileKey(d->options.manifestKeyClass, &key);
    if (stored.isEmpty())
        return setError(error, QStringLiteral("Could not make the key of Manifest.db."));
    if (!Private::encrypt(plainManifestDb, target, key.data(), error))
        return false;
    // Kept only once the file is encrypted: a failure above leaves manifestKey() as it was, which
    // is empty after a fresh begin.
    m_manifestKey = stored;
    return true;
}
