#pragma once

#include <QByteArray>
#include <QString>

// Writes the encrypted form of an unencrypted backup folder the way iOS does:
// a new keybag with random class keys wrapped with the key derived from the
// password, a random key per file wrapped with its class key and kept in the
// file's record, Manifest.db encrypted with ManifestKey, IsEncrypted true.
// Backups listed by Manifest.mbdb (iOS 9 and earlier) get their keys in the
// mbdb records instead. Used by tests and by the simulated device.
class VaultEncryptor
{
public:
    struct Options
    {
        // The counts iOS uses; tests pass small ones to stay fast.
        quint32 passwordIterations = 10000000; // DPIC
        quint32 iterations = 10000; // ITER
        // false: a keybag as written before iOS 10.2 (no DPSL/DPIC).
        bool doubleProtection = true;
        // Class used for records that name none.
        quint32 defaultProtectionClass = 3;
        quint32 manifestKeyClass = 4;
        // false: Manifest.db stays in the clear and there is no ManifestKey,
        // as in encrypted backups of iOS 10.0 and 10.1.
        bool encryptManifestDb = true;
    };

    // The destination is created; the source is only read.
    static bool encryptBackup(const QString &source, const QString &destination, const QByteArray &password,
        const Options &options, QString *error = nullptr);
    static bool encryptBackup(const QString &source, const QString &destination, const QByteArray &password,
        QString *error = nullptr)
    {
        return encryptBackup(source, destination, password, Options(), error);
    }
};
