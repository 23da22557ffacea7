/*
 * Turns CSV bytes into records of fields and stops at the first departure from the strict format.
 * The bytes are checked and decoded as a whole, then a single index walks the text: each round of
 * the main loop reads one field and then decides by the character after it whether the record goes
 * on, ends or is malformed. parseFile() only adds the reading of the file, and its failure to open
 * is reported through the same error text.
 */
#include "CsvReader.h"

#include <QFile>
#include <QStringDecoder>

namespace CsvReader {

Table parse(const QByteArray &bytes)
{
    Table table;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        table.error = QStringLiteral("byte-order mark");
        return table;
    }
    // Stateless makes a multi-byte sequence cut off at the end an error, instead of keeping it for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        table.error = QStringLiteral("not UTF-8");
        return table;
    }
    const qsizetype n = text.size();
    qsizetype i = 0;
    QStringList record;
    // Record numbers in messages start at 1 and count the header: with two records finished the
    // text says "record 3". Those finished records stay in the table, so callers have to look at
    // ok() first.
    auto fail = [&](const QString &why) {
        table.error = QStringLiteral("record %1: %2").arg(table.records.size() + 1).arg(why);
        return table;
    };
    while (i < n) {
        QString field;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            for (;;) {
                if (i >= n)
                    return fail(QStringLiteral("unterminated quoted field"));
                const QChar c = text.at(i++);
                if (c != QLatin1Char('"')) {
                    field += c;
                } else if (i < n && text.at(i) == QLatin1Char('"')) {
                    // A doubled quote stands for one, so "a""b" in quotes reads as a"b; a single
                    // quote ends the field.
                    field += c;
                    ++i;
                } else {
                    break;
                }
            }
        } else {
            while (i < n && text.at(i) != QLatin1Char(',') && text.at(i) != QLatin1Char('\r')) {
                const QChar c = text.at(i);
                if (c == QLatin1Char('"'))
                    return fail(QStringLiteral("double quote in a plain field"));
                if (c == QLatin1Char('\n'))
                    return fail(QStringLiteral("line feed outside quotes without CR"));
                field += c;
                ++i;
            }
        }
        record << field;
        if (i >= n)
            break;
        if (text.at(i) == QLatin1Char(',')) {
            // A comma at the very end still opens one more, empty field: "a," has two fields. The
            // loop would end before reading it, so it is added here.
            ++i;
            if (i >= n)
                record << QString();
            continue;
        }
        if (text.at(i) == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            i += 2;
            table.records << record;
            record.clear();
            continue;
        }
        return fail(QStringLiteral("unexpected character after a field"));
    }
    // Takes in a last record without CRLF. After a final CRLF the record is empty, so no extra
    // record appears.
    if (!record.isEmpty())
        table.records << record;
    return table;
}

Table parseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Table table;
        table.error = QStringLiteral("cannot open ") + path;
        return table;
    }
    return parse(file.readAll());
}

} // namespace CsvReader
