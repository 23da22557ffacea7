// Property lists, XML and binary, through the checked door every backup
// property list passes (PropertyList::fromData).
#include "FuzzSupport.h"

#include "Foundation/PropertyList.h"

#include <QDateTime>
#include <QVariantMap>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The nested list holds qint64(1) beside 2.5, so the seeds carry both an integer and a real
    // number.
    const QVariantMap sample {{QStringLiteral("Product Version"), QStringLiteral("17.0")},
        {QStringLiteral("IsEncrypted"), true},
        {QStringLiteral("Date"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
        {QStringLiteral("Data"), QByteArray("\x01\x02", 2)},
        {QStringLiteral("List"), QVariantList {qint64(1), 2.5, QStringLiteral("x")}}};
    // The same map is written in both formats, giving mutation a valid start for each.
    FuzzSupport::writeSeeds(argc, argv,
        {PropertyList::toData(sample, PropertyList::Format::Xml),
            PropertyList::toData(sample, PropertyList::Format::Binary)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No format is passed, so fromData has only the bytes to tell XML from binary.
    PropertyList::fromData(FuzzSupport::bytes(data, size));
    return 0;
}
