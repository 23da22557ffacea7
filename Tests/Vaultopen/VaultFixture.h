#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct sqlite3;

// Small unencrypted backups built from scratch, and edits of encrypted ones,
// for the decryption tests.
namespace VaultFixture {

struct File
{
    QString domain;
    QString relativePath;
    QByteArray content;
    quint32 protectionClass = 3;
};

QString fileID(const QString &domain, const QString &relativePath);

// Info.plist, Status.plist, Manifest.plist (IsEncrypted false), Manifest.db
// with the iOS schema (a folder row per domain, a row per file) and each file
// under the first two hex digits of its name.
bool writeBackup(const QString &dir, const QList<File> &files, QString *error);
// The same content as an iOS 9 backup: Manifest.mbdb and files in the folder itself.
bool writeMbdbBackup(const QString &dir, const QList<File> &files, QString *error);

// Decrypts Manifest.db of an encrypted backup with the password, lets edit
// change it, and encrypts it back in place.
bool editEncryptedManifest(
    const QString &dir, const QByteArray &password, const std::function<bool(sqlite3 *)> &edit);
// Replaces the 32-bit value of a tag of the keybag in Manifest.plist.
bool patchKeyBagNumber(const QString &dir, const char *tag, quint32 value);
// Cuts the keybag in Manifest.plist to its first `length` bytes.
bool truncateKeyBag(const QString &dir, int length);

// Rows of Manifest.db as "fileID|domain|relativePath|flags|record fields", sorted.
QStringList manifestRows(const QString &dbPath);

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &data);

} // namespace VaultFixture
