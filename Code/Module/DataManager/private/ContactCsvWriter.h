#pragma once

#include "../IOSDataOperation.h"

#include "Sifterkit/IOSContactItem.h"

#include <QString>

// The CSV writer of the contact export: one file "<Contacts>.csv" in
// "<export>/<Contacts>/CSV" with a header row and one row per contact, in the
// column layout address-book programs import.
class ContactCsvWriter
{
public:
    ContactCsvWriter() = delete;

    // Writes the file; 0 nothing written, 1 part (cancelled), 2 all.
    static qint64 write(const QString &path, const IOSItemList &contacts,
        const IOSDataOperation::ProgressHandler &progressHandler);

    // A field of a row: text that a spreadsheet would read as a formula (a
    // leading "=", "+", "-", "@", "|", tab or carriage return) gets a leading
    // apostrophe, unless it is plainly a number or a phone number; quoted when
    // it holds a comma, a quote or a line break, or when always is set.
    static QString field(const QString &value, bool always = false);
    // "MM-dd-yyyy HH:mm:ss" as "MM/dd/yyyy"; empty when it does not read.
    static QString csvDate(const QString &date);
};
