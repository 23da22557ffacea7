#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSContactItem.h"

#include <QDateTime>
#include <QString>

// The vCard 3.0 writer of the contact export: one card file per contact in
// "<export>/<Contacts>/VCF", named after the display name.
class ContactVCardWriter
{
public:
    ContactVCardWriter() = delete;

    // Writes the cards; 0 nothing written, 1 part (a cancel, or a card that
    // could not be written), 2 all.
    static qint64 write(const QString &path, const IOSItemList &contacts,
        const IOSDataOperation::ProgressHandler &progressHandler);

    // The text of one card: lines separated by LF, folded at 75 octets,
    // values escaped, no property with an empty value; revision in UTC.
    static QString cardText(const IOSContactItem &contact, const QDateTime &revision);
    // One text value escaped for a vCard line (backslash, comma, semicolon,
    // line breaks).
    static QString escape(const QString &text);
    // Unfolded lines cut into lines of at most 75 UTF-8 octets, never inside a
    // character; continuation lines start with one space.
    static QString fold(const QString &line);
    // "MM-dd-yyyy HH:mm:ss" as "yyyy-MM-dd"; empty when it does not read.
    static QString cardDate(const QString &date);
};
