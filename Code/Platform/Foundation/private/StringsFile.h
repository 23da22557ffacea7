#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Reader of string tables in the "key" = "value"; syntax: /* */ and //
// comments, \" \\ \n \t \r \UXXXX escapes, UTF-8 or UTF-16 (with a byte-order
// mark). Entries are returned in file order; on a syntax error the entries
// before it are kept and error is set.
class StringsFile
{
public:
    static QList<QPair<QString, QString>> parse(const QByteArray &data, QString *error = nullptr);
    static QString decode(const QByteArray &data);
};
