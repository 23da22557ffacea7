// The backup keybag of Manifest.plist and its ManifestKey: parsed, and when
// the bag asks for few rounds, unlocked and used to unwrap the key that
// follows it in the input.
#include "FuzzSupport.h"

#include "Vaultopen/VaultKeyBag.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    VaultKeyBag::BuildOptions options;
    options.passwordIterations = 2;
    options.iterations = 2;
    VaultKeyBag unlocked;
    const QByteArray bag = VaultKeyBag::build("pw", 2, options, &unlocked);
    unsigned char key[VaultKeyBag::KeySize] = {1, 2, 3};
    const QByteArray wrapped = unlocked.wrapKey(4, key);
    const char cls[4] = {4, 0, 0, 0};
    // Seed layout: 2-byte bag length, the bag, then ManifestKey.
    QByteArray seed;
    seed.append(char(bag.size() >> 8)).append(char(bag.size())).append(bag).append(cls, 4).append(wrapped);
    FuzzSupport::writeSeeds(argc, argv, {seed});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t bagSize = qMin<size_t>((size_t(data[0]) << 8) | data[1], size - 2);
    const QByteArray bag = FuzzSupport::bytes(data + 2, bagSize);
    const QByteArray manifestKey = FuzzSupport::bytes(data + 2 + bagSize, size - 2 - bagSize);
    VaultKeyBag keyBag;
    if (!keyBag.parse(bag))
        return 0;
    // Real bags ask for millions of rounds: only cheap ones are unlocked here.
    if (keyBag.iterations() > 16 || keyBag.passwordIterations() > 16)
        return 0;
    if (keyBag.unlock("pw", 2) != VaultKeyBag::UnlockResult::Ok || manifestKey.size() < 4)
        return 0;
    const auto *raw = reinterpret_cast<const unsigned char *>(manifestKey.constData());
    unsigned char out[VaultKeyBag::KeySize + 16];
    keyBag.unwrapKey(quint32(raw[0]) | (quint32(raw[1]) << 8), raw + 4, size_t(manifestKey.size() - 4), out);
    return 0;
}
