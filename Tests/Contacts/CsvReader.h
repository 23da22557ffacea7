#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A strict RFC 4180 reader for the export tests: records end with CRLF (the
// last one may end the file without it); a field is either plain (no double
// quote, CR or LF) or enclosed in double quotes, inside which a double quote
// is doubled and CR, LF and commas stand as they are; after a closing quote
// comes a comma, CRLF or the end. The bytes must be UTF-8 without BOM.
namespace CsvReader {

struct Table
{
    QList<QStringList> records;
    QString error; // empty when the text read cleanly
    bool ok() const { return error.isEmpty(); }
};

Table parse(const QByteArray &bytes);
Table parseFile(const QString &path);

} // namespace CsvReader
