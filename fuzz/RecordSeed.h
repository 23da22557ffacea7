#pragma once

#include "Vaultopen/VaultFileRecord.h"

// A file record of Manifest.db as iOS writes it (a keyed archive): the seed
// of the targets that read keyed archives.
inline QByteArray recordSeed()
{
    VaultFileRecord record;
    record.relativePath = QStringLiteral("Library/SMS/sms.db");
    record.size = 12345;
    record.encryptionKey = QByteArray(44, '\x03');
    return record.toArchive();
}
