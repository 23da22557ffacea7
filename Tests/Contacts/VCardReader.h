#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// A strict reader of vCard 3.0 files (RFC 2425/2426) for the export tests.
//
// Lines end with LF (a CR anywhere is an error); a line that starts with a
// space or tab continues the previous one (unfolding happens before anything
// else); no physical line may exceed 75 octets; the bytes must be UTF-8.
// Every content line must read as [group "."] name *(";" param) ":" value,
// names of letters, digits and "-", parameters name=value[,value] with
// values either plain (no ";", ":", ",", DQUOTE or controls) or quoted.
// A value may hold no control character but tab, and a backslash only in
// "\\", "\,", "\;", "\n" or "\N". A card starts with BEGIN:VCARD and
// VERSION:3.0, ends with END:VCARD, and holds N and FN.
namespace VCardReader {

struct Property
{
    QString group; // "item1", or empty
    QString name; // upper case
    QMap<QString, QStringList> params; // upper-case names, values as written (unquoted)
    QString rawValue; // after unfolding, still escaped

    // The whole value unescaped (a text value).
    QString text() const;
    // Components split on unescaped ";", each split on unescaped ",", unescaped.
    QList<QStringList> components() const;
    // Components split on unescaped ";" only, unescaped.
    QStringList fields() const;
};

struct Card
{
    QList<Property> properties;
    QStringList errors;
    bool ok() const { return errors.isEmpty(); }

    QList<Property> all(const QString &name) const;
    // The only property of that name; a null property (empty name) when none.
    Property one(const QString &name) const;
    // The properties of one item group, e.g. "item3".
    QList<Property> group(const QString &group) const;
    // The X-ABLabel of an item group, or empty with a flag when there is none.
    QString label(const QString &group, bool *found = nullptr) const;
};

Card parse(const QByteArray &bytes);
Card parseFile(const QString &path);

// Unescapes one text value; answers false for a malformed escape.
bool unescape(const QString &value, QString *out);

} // namespace VCardReader
