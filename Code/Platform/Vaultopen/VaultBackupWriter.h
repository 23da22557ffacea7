#pragma once

#include "VaultEncryptor.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Writes an encrypted backup one file at a time, as a device does while a
// backup runs: begin() makes the keybag, each file is encrypted with a fresh
// key kept in its Manifest.db record, and the finished Manifest.db is
// encrypted with ManifestKey. The caller writes Manifest.plist with
// keyBag() as "BackupKeyBag" and manifestKey() as "ManifestKey".
class VaultBackupWriter
{
public:
    VaultBackupWriter();
    ~VaultBackupWriter();
    VaultBackupWriter(const VaultBackupWriter &) = delete;
    VaultBackupWriter &operator=(const VaultBackupWriter &) = delete;

    bool begin(const QByteArray &password, const VaultEncryptor::Options &options, QString *error = nullptr);
    // Encrypts source into target (a new file, never through a link) and
    // answers the record archive carrying the file's wrapped key; empty with
    // a reason on failure.
    QByteArray encryptFile(const QString &source, const QString &target, const QByteArray &recordArchive,
        QString *error = nullptr);
    // The same for a file without a record archive (Manifest.mbdb): answers
    // the stored key (class, then the wrapped key) and the class used.
    QByteArray encryptFileOfClass(const QString &source, const QString &target, quint32 protectionClass,
        quint32 *usedClass, QString *error = nullptr);
    // Encrypts a finished, unencrypted Manifest.db into target.
    bool encryptManifestDb(const QString &plainManifestDb, const QString &target, QString *error = nullptr);

    QByteArray keyBag() const { return m_keyBag; }
    QByteArray manifestKey() const { return m_manifestKey; }

private:
    struct Private;
    std::unique_ptr<Private> d;
    QByteArray m_keyBag;
    QByteArray m_manifestKey;
};
