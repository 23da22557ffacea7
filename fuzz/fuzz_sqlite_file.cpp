// The parser's own reader of the SQLite file format and its record carver,
// with the input as a database file and, past a marker, its write-ahead log.
#include "Sifterkit/private/RecordCarver.h"
#include "Sifterkit/private/SqliteFile.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf(QByteArrayLiteral("\x37\x7f\x06\x82"));
    const QByteArray main = split > 0 ? input.left(split) : input;
    const QByteArray wal = split > 0 ? input.mid(split) : QByteArray();
    SqliteFile file;
    if (!file.open(SqliteFile::bytesSource(main), wal.isEmpty() ? nullptr : SqliteFile::bytesSource(wal)))
        return 0;
    CarveTable table;
    table.name = QStringLiteral("t");
    table.root = 2;
    table.columns = {{QStringLiteral("id"), 'i', false, true}, {QStringLiteral("a"), 't', false, false},
        {QStringLiteral("b"), 'i', false, false}, {QStringLiteral("c"), 'b', false, false}};
    RecordCarver carver(file, {table}, {});
    carver.carve();
    return 0;
}
