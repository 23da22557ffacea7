#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Property lists to and from QVariant, with libplist.
//
// Mapping: dict <-> QVariantMap, array <-> QVariantList, string <-> QString,
// data <-> QByteArray, date <-> QDateTime (UTC), integer <-> qint64 (values above
// INT64_MAX <-> quint64), real <-> double, boolean <-> bool,
// UID (keyed archives) <-> PlistUid (in XML, a dictionary holding only
// "CF$UID" and an integer). Nothing else is converted between these kinds.
// All members are thread-safe. Input is checked before parsing: hostile
// nesting, broken references and keys holding NUL are refused with an error.
struct PlistUid
{
    quint64 value = 0;
    bool operator==(const PlistUid &o) const { return value == o.value; }
};
Q_DECLARE_METATYPE(PlistUid)

class PropertyList
{
public:
    enum class Format { Xml, Binary };

    // An invalid QVariant and an error text when the data is not a property list.
    static QVariant fromData(const QByteArray &data, QString *error = nullptr, Format *format = nullptr);
    // Reads only a regular file of at most SafeFile::MaxWholeRead bytes.
    static QVariant readFile(const QString &path, QString *error = nullptr, Format *format = nullptr);
    // The check every untrusted property list passes before it reaches
    // libplist: size, nesting depth, binary references and NUL in keys.
    static bool isSafeToParse(const QByteArray &data, QString *error = nullptr);
    static QByteArray toData(const QVariant &value, Format format, QString *error = nullptr);
    // Writes through a temporary file and a rename, so a reader never sees half a file.
    static bool writeFile(
        const QString &path, const QVariant &value, Format format, QString *error = nullptr);

    // NSKeyedArchiver data (as in Manifest.db's "file" column) resolved into
    // plain values: the root object with every UID reference replaced by the
    // object it names and "$class" kept as the class name text.
    static QVariant unarchiveKeyed(const QByteArray &data, QString *error = nullptr);
};
