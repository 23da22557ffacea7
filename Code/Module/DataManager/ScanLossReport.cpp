#include "ScanLossReport.h"

#include "Sifterkit/IOSDataParser.h"
#include "Sifterkit/IOSDataParserLoss.h"
#include "Foundation/Localizable.h"
#include "Foundation/MainBundle.h"
#include "Foundation/PropertyList.h"

#include <QHash>
#include <QMutex>

#include <algorithm>

namespace {

// "1 photo is" / "%1 photos are": a count of the type's items in its words,
// with the verb that follows it.
QString counted(quint32 count, IOSDataType type, const char *one, const char *many)
{
    const bool photos = type == IOSDataTypePhoto || type == IOSDataTypeAppPhoto;
    const bool videos = type == IOSDataTypePhotoVideo || type == IOSDataTypeAppVideo;
    const char *unit = photos ? (count == 1 ? "1 photo" : "%1 photos")
        : videos              ? (count == 1 ? "1 video" : "%1 videos")
                              : (count == 1 ? "1 item" : "%1 items");
    return loc(count == 1 ? one : many).arg(loc(unit).arg(count));
}

// The report of a decryption that skipped damaged files: not a parser code.
constexpr quint32 kDecryptionSkipped = 0x10000;

} // namespace

QString ScanLossReport::typeName(IOSDataType type)
{
    if (type == 0)
        return loc("Backup");
    // The names of the data-type list, by type bit, read once.
    static QMutex mutex;
    static QHash<int, QString> names;
    QMutexLocker lock(&mutex);
    if (names.isEmpty()) {
        const QVariantMap groups = PropertyList::readFile(
            MainBundle::pathForResource(QStringLiteral("AppData"), QStringLiteral("plist")))
                                       .toMap();
        for (const QVariant &group : groups) {
            for (const QVariant &value : group.toList()) {
                const QVariantMap row = value.toMap();
                names.insert(row.value(QStringLiteral("Type")).toInt(),
                    NSLocalizedString(row.value(QStringLiteral("Name")).toString()));
            }
        }
    }
    const QString name = names.value(IOSDataTypeBitNumber(type));
    return name.isEmpty() ? IOSDataTypeName(type) : name;
}

QString ScanLossReport::reason(quint32 code, quint32 count, IOSDataType type)
{
    switch (code) {
    case kDecryptionSkipped:
        return loc("some of its files were damaged and could not be decrypted; they were skipped");
    case IOSDataParserErrorDatabaseEmpty:
        return loc("its data file in the backup is empty");
    case IOSDataParserErrorDatabaseLost:
        return loc("its data file is missing from the backup");
    case IOSDataParserErrorDatabaseTruncated:
        return loc("its data file is cut short; the newest items may be missing");
    case IOSDataParserErrorLogLost:
        return loc("part of its data file is missing from the backup; the newest changes are lost");
    case IOSDataParserErrorFileRefused:
        return loc("a file of the backup could not be read");
    case IOSDataParserErrorFileLost:
        return count > 0 ? counted(count, type, "%1 is missing from the backup and cannot be exported",
                   "%1 are missing from the backup and cannot be exported")
                         : loc("files are missing from the backup and cannot be exported");
    case IOSDataParserErrorRecordDamaged:
        return count > 0
            ? counted(count, type, "%1 has a damaged entry in the backup's list of files and cannot be read",
                "%1 have damaged entries in the backup's list of files and cannot be read")
            : loc("entries of the backup's list of files are damaged and cannot be read");
    case IOSDataParserErrorManifestDamaged:
        return loc("its list of files is damaged; data of any type may be missing");
    case IOSDataParserErrorManifestEmpty:
        return loc("its list of files is empty although it holds files; nothing could be found");
    default:
        return type ? loc("its data file is damaged; what could be read is shown")
                    : loc("a file of the backup is damaged");
    }
}

void ScanLossReport::add(quint64 error)
{
    if (isDataLossError(error) && !m_reports.contains(error))
        m_reports.append(error);
}

void ScanLossReport::addDecryptionSkipped()
{
    if (!m_reports.contains(kDecryptionSkipped))
        m_reports.append(kDecryptionSkipped);
}

QStringList ScanLossReport::lines() const
{
    // The backup's own reports first, then each type in the order reported.
    QList<IOSDataType> types;
    for (quint64 error : m_reports) {
        const IOSDataType type = IOSDataParser::errorDataType(error);
        if (!types.contains(type))
            types.append(type);
    }
    std::stable_partition(types.begin(), types.end(), [](IOSDataType type) { return type == 0; });
    QStringList lines;
    for (IOSDataType type : std::as_const(types)) {
        QStringList reasons;
        for (quint64 error : m_reports) {
            if (IOSDataParser::errorDataType(error) != type)
                continue;
            const QString text = reason(quint32(error), IOSDataParser::errorCount(error), type);
            if (!reasons.contains(text))
                reasons.append(text);
        }
        lines.append(typeName(type) + QStringLiteral(": ") + reasons.join(QStringLiteral("; ")));
    }
    return lines;
}

QString ScanLossReport::summary() const
{
    if (m_reports.isEmpty())
        return {};
    return loc("Some data could not be read completely. What could be read is shown.")
        + QStringLiteral("\n\n") + lines().join(QLatin1Char('\n'));
}
