#pragma once

#include "IOSDataParser.h"

// Error reports of a type lost whole, beside the codes of IOSDataParserError:
// each makes a scan one that completed with errors.

// The database file is empty or holds no table at all.
constexpr IOSDataParserError IOSDataParserErrorDatabaseEmpty = IOSDataParserError(8);
// The manifest lists the database, but its file is not in the backup.
constexpr IOSDataParserError IOSDataParserErrorDatabaseLost = IOSDataParserError(9);
