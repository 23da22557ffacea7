// Manifest.mbdb (iOS 9 and earlier), read by the decryption and by the
// parser's backup index.
#include "FuzzSupport.h"

#include "Sifterkit/private/BackupIndex.h"
#include "Vaultopen/VaultMbdb.h"

#include <QTemporaryDir>

namespace {
// Made once at start-up and kept for the whole process; each input overwrites the same
// Manifest.mbdb in it.
QTemporaryDir *g_folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    g_folder = new QTemporaryDir;
    QList<VaultMbdbRecord> records;
    VaultMbdbRecord file;
    file.domain = QStringLiteral("HomeDomain");
    file.path = QStringLiteral("Library/SMS/sms.db");
    // Octal 100644, a regular file; the 0x41ed of the second record is octal 040755, a directory.
    file.mode = 0x81a4;
    file.size = 4096;
    file.encryptionKey = QByteArray(44, '\x02');
    records << file;
    // The copy keeps the domain and the size of 4096; only path, mode and key change.
    VaultMbdbRecord folder = file;
    folder.path = QStringLiteral("Library/SMS");
    folder.mode = 0x41ed;
    folder.encryptionKey.clear();
    records << folder;
    FuzzSupport::writeSeeds(argc, argv, {VaultMbdb::serialize(records)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    QList<VaultMbdbRecord> records;
    // The result is not checked, so input refused here still goes on to BackupIndex below.
    VaultMbdb::parse(bytes, &records);
    QFile file(g_folder->filePath(QStringLiteral("Manifest.mbdb")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
        // Closing flushes QFile's buffer; openBackup gets only folder paths and could otherwise
        // miss bytes not yet on disk.
        file.close();
        BackupIndex index;
        QString error;
        if (index.openBackup(g_folder->path(), g_folder->filePath(QStringLiteral("work")), &error)) {
            for (const BackupIndex::Entry &entry : index.entries())
                index.localPath(entry);
        }
    }
    return 0;
}
