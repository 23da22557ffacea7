// The file records of Manifest.db (MBFile keyed archives) as the decryption
// reads them, and their rewrite with a new key.
#include "FuzzSupport.h"
#include "RecordSeed.h"

#include "Vaultopen/VaultFileRecord.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::writeSeeds(argc, argv, {recordSeed()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray archive = FuzzSupport::bytes(data, size);
    VaultFileRecord record;
    if (VaultFileRecord::fromArchive(archive, &record))
        VaultFileRecord::withEncryptionKey(archive, QByteArray(44, '\x01'), 3);
    return 0;
}
