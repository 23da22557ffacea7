#pragma once

// An SQLite file layer that reads a database together with its write-ahead
// log where both lie, each under a name of its own (a backup stores the log
// under its own hashed name, not beside the database as "<name>-wal"), and
// writes nothing anywhere: both files are opened read-only, locks are taken
// in this process only, the log's index (SQLite's "-shm" file) is kept in
// the connection's memory, and no file is ever made or removed. Rows that
// are only in the log are read as SQLite reads them.
//
// A database is opened through it with a URI naming the log:
// "file:<database>?wal_file=<log>" and the layer's name as the VFS.
//
// Building the index reads the whole log. Once a connection has built it,
// shareIndex hands a copy to the later connections of the same log (the
// same file, size and time) in this process while one of them is open, as
// the "-shm" file would: a check beside the reader does not read the log
// again.
struct sqlite3;

class ReadOnlyLogVfs
{
public:
    // The layer's name, registered with SQLite on first use; null when
    // SQLite refused it.
    static const char *name();
    // Offers the log index of db's main database, opened through the layer
    // and read once, to later connections of the same log.
    static void shareIndex(sqlite3 *db);
    // The URI parameter that names the log.
    static constexpr const char *kLogParameter = "wal_file";
};
