#pragma once

#include "IOSDataParser.h"

// Error reports of a type lost whole, beside the codes of IOSDataParserError:
// each makes a scan one that completed with errors.

// The database file is empty or holds no table at all.
constexpr IOSDataParserError IOSDataParserErrorDatabaseEmpty = IOSDataParserError(8);
// The manifest lists the database, but its file is not in the backup.
constexpr IOSDataParserError IOSDataParserErrorDatabaseLost = IOSDataParserError(9);
// The database or its write-ahead log is shorter than the backup's manifest
// records: rows written last may be lost. What could be read is kept.
constexpr IOSDataParserError IOSDataParserErrorDatabaseTruncated = IOSDataParserError(10);
// The manifest lists a write-ahead log or journal of the database whose file
// is not in the backup: the changes it held are lost. The database is read.
constexpr IOSDataParserError IOSDataParserErrorLogLost = IOSDataParserError(11);
// Files of the type that the manifest lists are not in the backup (counted).
constexpr IOSDataParserError IOSDataParserErrorFileLost = IOSDataParserError(12);
// Records of the manifest for the type (or, for the backup, for no type the
// scan reads) are damaged: a malformed file ID, a path leaving its domain, an
// unknown kind, a path listed twice. Counted; nothing of them is read.
constexpr IOSDataParserError IOSDataParserErrorRecordDamaged = IOSDataParserError(13);
// The backup itself: SQLite finds Manifest.db damaged. What it lists is read.
constexpr IOSDataParserError IOSDataParserErrorManifestDamaged = IOSDataParserError(14);
// The backup itself: Manifest.db lists no file although the backup folder
// holds stored files, so nothing can be found.
constexpr IOSDataParserError IOSDataParserErrorManifestEmpty = IOSDataParserError(15);

// Whether a report means data of the backup was lost or could not be read
// (a scan with one completes with errors); the rest say a type is simply
// not in the backup or not understood. Takes a whole report or its code.
constexpr bool isDataLossError(quint64 report)
{
    const quint32 code = quint32(report);
    return code == IOSDataParserErrorDatabaseCorrupt || code == IOSDataParserErrorFileRefused
        || code == IOSDataParserErrorDatabaseEmpty || code == IOSDataParserErrorDatabaseLost
        || code == IOSDataParserErrorDatabaseTruncated || code == IOSDataParserErrorLogLost
        || code == IOSDataParserErrorFileLost || code == IOSDataParserErrorRecordDamaged
        || code == IOSDataParserErrorManifestDamaged || code == IOSDataParserErrorManifestEmpty;
}
