#pragma once

#include <QByteArray>
#include <QtGlobal>

// The few numbers the scan needs from a Manifest.db file record (the "file"
// column: a binary property list holding a keyed archive of the file's
// attributes), read straight from the bytes without decoding the whole
// archive. Every offset is checked against the data: a damaged record answers
// false and leaves the outputs as they were.
struct ManifestFileRecord
{
    qint64 size = -1; // bytes; -1 when the record has none
    qint64 modified = 0; // Unix seconds, 0 unknown
    qint64 created = 0;

    static bool read(const QByteArray &data, ManifestFileRecord *record);
};
