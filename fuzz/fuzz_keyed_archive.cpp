// Keyed archives (NSKeyedArchiver data) as Manifest.db's "file" column and
// chat databases hold them.
#include "FuzzSupport.h"
#include "PropertyList.h"
#include "VaultFileRecord.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    VaultFileRecord record;
    record.relativePath = QStringLiteral("Library/SMS/sms.db");
    record.size = 12345;
    record.encryptionKey = QByteArray(44, '\x03');
    FuzzSupport::writeSeeds(argc, argv, {record.toArchive()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PropertyList::unarchiveKeyed(FuzzSupport::bytes(data, size));
    return 0;
}
