#pragma once

#include <QByteArray>
#include <QString>

// One file's record as Manifest.db stores it in its "file" column: an
// NSKeyedArchiver property list whose root object is an MBFile.
class VaultFileRecord
{
public:
    QString relativePath;
    QString target; // link target of a symbolic link
    qint64 size = 0;
    quint32 mode = 0100644;
    quint64 inodeNumber = 0;
    quint32 userID = 501;
    quint32 groupID = 501;
    qint64 lastModified = 0; // seconds since 1970
    qint64 lastStatusChange = 0;
    qint64 birth = 0;
    quint32 protectionClass = 0;
    quint32 flags = 0;
    QByteArray encryptionKey; // 4-byte little-endian class, then the wrapped key

    // False with a reason when the data is not a keyed archive of a file record.
    static bool fromArchive(const QByteArray &archive, VaultFileRecord *record, QString *error = nullptr);
    // A binary keyed archive of this record, shaped as iOS writes it.
    QByteArray toArchive() const;
    // The archive with its EncryptionKey and ProtectionClass replaced; every
    // other value is kept as it was. Empty with a reason on failure.
    static QByteArray withEncryptionKey(const QByteArray &archive, const QByteArray &encryptionKey,
        quint32 protectionClass, QString *error = nullptr);
};
