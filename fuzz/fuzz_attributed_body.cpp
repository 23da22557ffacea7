// The text decoder of sms.db's attributedBody (a typedstream archive).
#include "BackupFixture.h"
#include "FuzzSupport.h"

#include "Sifterkit/private/ParseUtil.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // A length of 300 does not fit in one byte, so the second seed starts mutation from a wider
    // length field than "hello" does.
    FuzzSupport::writeSeeds(argc, argv,
        {BackupFixture::attributedBody(QStringLiteral("hello")),
            BackupFixture::attributedBody(QString(300, QLatin1Char('x')))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ParseUtil::attributedBodyText(FuzzSupport::bytes(data, size));
    return 0;
}
