// Keyed archives (NSKeyedArchiver data) as Manifest.db's "file" column and
// chat databases hold them.
#include "FuzzSupport.h"
#include "RecordSeed.h"

#include "Vaultopen/VaultFileRecord.h"
#include "Foundation/PropertyList.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::writeSeeds(argc, argv, {recordSeed()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PropertyList::unarchiveKeyed(FuzzSupport::bytes(data, size));
    return 0;
}
