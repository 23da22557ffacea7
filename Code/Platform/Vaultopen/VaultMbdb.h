#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One record of "Manifest.mbdb", the file list of backups made by iOS 9 and
// earlier. All numbers are big-endian; texts are a 16-bit length and bytes,
// length 0xFFFF meaning none.
struct VaultMbdbRecord
{
    QString domain;
    QString path;
    QString linkTarget;
    QByteArray dataHash;
    QByteArray encryptionKey; // 4-byte little-endian class, then the wrapped key
    quint16 mode = 0100644;
    quint64 inode = 0;
    quint32 userID = 501;
    quint32 groupID = 501;
    quint32 lastModified = 0;
    quint32 lastAccessed = 0;
    quint32 created = 0;
    quint64 size = 0;
    quint8 protectionClass = 0;
    QList<QPair<QByteArray, QByteArray>> properties;

    // SHA-1 of "domain-path" in lower-case hex: the file's name in the backup.
    QString fileID() const;
    bool isRegularFile() const { return (mode & 0xF000) == 0x8000; }
};

class VaultMbdb
{
public:
    // False with a reason when the data is no complete manifest of this kind.
    static bool parse(const QByteArray &data, QList<VaultMbdbRecord> *records, QString *error = nullptr);
    static QByteArray serialize(const QList<VaultMbdbRecord> &records);
};
