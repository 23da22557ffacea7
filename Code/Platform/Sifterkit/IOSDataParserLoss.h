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

// Whether a report means data of the backup was lost or could not be read
// (a scan with one completes with errors); the rest say a type is simply
// not in the backup or not understood.
constexpr bool isDataLossError(quint64 code)
{
    return code == IOSDataParserErrorDatabaseCorrupt || code == IOSDataParserErrorFileRefused
        || code == IOSDataParserErrorDatabaseEmpty || code == IOSDataParserErrorDatabaseLost
        || code == IOSDataParserErrorDatabaseTruncated;
}
