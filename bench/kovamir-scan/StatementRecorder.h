#pragma once

// What a scan asks of SQLite, recorded so that a plain C reader can run the
// very same work: every database the scan opens (copied as it was when
// opened, with its write-ahead log and journal) and every statement it runs
// on it, in order, with its bound values written out. The bench links with
// the linker's --wrap for the SQLite calls below; outside a recording the
// wrappers only pass the calls on.

#include <QByteArray>
#include <QList>
#include <QString>

struct RecordedDatabase
{
    QString copy; // the copy of the database; empty for a database in memory
    qint64 bytes = 0; // the database, its log and journal as opened
    QList<QByteArray> statements;
    quintptr thread = 0; // the thread that opened it
};

struct Recording
{
    QList<RecordedDatabase> databases;
    int threads = 0; // threads that ran statements
};

namespace StatementRecorder {
// Starts recording; copies go into folder (which must exist).
void start(const QString &folder);
Recording stop();
} // namespace StatementRecorder

// The recorded work run through the SQLite C API, every column of every row
// read: databases one after another, or each on a thread of its own, at most
// threads at once. Seconds.
double replaySerial(const Recording &recording);
double replayParallel(const Recording &recording, int threads);
