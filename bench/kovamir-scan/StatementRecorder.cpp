/*
 * Records the SQL a program runs through SQLite and later runs it again on copies of the
 * databases, to time the SQLite work by itself. The __wrap_ functions take the place of the SQLite
 * calls at link time, note what they see while recording is on, and pass each call to its __real_
 * counterpart. What they note goes into lists shared by all threads and guarded by one lock.
 * Replay must wait until stop() has returned the Recording, since its own SQLite calls go through
 * the wrappers too.
 */
#include "StatementRecorder.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <thread>
#include <vector>

extern "C" {
// These names are resolved by the linker's --wrap option, which has to be given for each of the
// five functions.
int __real_sqlite3_open_v2(const char *, sqlite3 **, int, const char *);
int __real_sqlite3_step(sqlite3_stmt *);
int __real_sqlite3_reset(sqlite3_stmt *);
int __real_sqlite3_finalize(sqlite3_stmt *);
int __real_sqlite3_exec(sqlite3 *, const char *, int (*)(void *, int, char **, char **), void *, char **);
}

namespace {

// Atomic so that the wrappers can test it without taking the lock, which keeps them cheap while
// nothing is recorded.
std::atomic<bool> recording {false};
QMutex lock;
QString folder;
QList<RecordedDatabase> databases;
// Maps an open handle to its position in databases.
QHash<sqlite3 *, int> openIndex;
// Statements already noted in their current run; reset and finalize take them out again.
QSet<sqlite3_stmt *> stepped;
QSet<quintptr> threads;

quintptr threadId()
{
    return quintptr(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

// Under lock: the copy of a database just opened, with its log and journal.
void addDatabase(sqlite3 *db)
{
    RecordedDatabase entry;
    entry.thread = threadId();
    // A database in memory has no file name. Its copy then stays empty, and replay opens an empty
    // memory database for it.
    const char *name = sqlite3_db_filename(db, "main");
    const QString path = name ? QFile::decodeName(name) : QString();
    if (!path.isEmpty()) {
        entry.copy = QDir(folder).filePath(QStringLiteral("%1.db").arg(databases.size()));
        // A database read in place with its log names the log (stored under
        // a name of its own) in its URI; others have theirs beside them.
        const char *log = sqlite3_uri_parameter(name, "wal_file");
        // The copies keep SQLite's naming, as in 3.db, 3.db-wal and 3.db-journal, so that SQLite
        // finds the log beside the copy wherever it came from. Only files really copied count
        // towards bytes.
        for (const char *suffix : {"", "-wal", "-journal"}) {
            const bool named = log && *log && QLatin1String(suffix) == QLatin1String("-wal");
            const QString from = named ? QFile::decodeName(log) : path + QLatin1String(suffix);
            if (QFile::exists(from) && QFile::copy(from, entry.copy + QLatin1String(suffix)))
                entry.bytes += QFileInfo(from).size();
        }
    }
    // Must come before the append, while size() is still the new entry's index. Closing isn't
    // tracked, so a new database at a reused handle address simply replaces the old mapping.
    openIndex.insert(db, int(databases.size()));
    databases.append(entry);
}

// Under lock: a statement run on a recorded database.
void addStatement(sqlite3 *db, QByteArray sql)
{
    // Picks up a handle opened before recording began, at its first statement.
    if (!openIndex.contains(db))
        addDatabase(db);
    databases[openIndex.value(db)].statements.append(std::move(sql));
    threads.insert(threadId());
}

// Runs one statement to its end, reading every column as a reader would.
void runStatement(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    // A statement that can't be prepared on the copy is skipped; finalizing a null statement does
    // nothing.
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return;
    }
    // Volatile, so the compiler can't drop the additions as unused.
    volatile size_t bytes = 0;
    // Stops at the end of the rows and equally at an error, such as a write to the read-only copy.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_BLOB:
                sqlite3_column_blob(stmt, c);
                bytes = bytes + size_t(sqlite3_column_bytes(stmt, c));
                break;
            case SQLITE_TEXT:
                sqlite3_column_text(stmt, c);
                bytes = bytes + size_t(sqlite3_column_bytes(stmt, c));
                break;
            case SQLITE_INTEGER:
                bytes = bytes + size_t(sqlite3_column_int64(stmt, c) & 1);
                break;
            default:
                sqlite3_column_double(stmt, c);
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
}

// Runs the statements in recorded order on one connection. That connection stays on one thread,
// which is what permits SQLITE_OPEN_NOMUTEX.
void replayOne(const RecordedDatabase &database)
{
    sqlite3 *db = nullptr;
    const QByteArray name
        = database.copy.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(database.copy);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
        == SQLITE_OK) {
        for (const QByteArray &sql : database.statements)
            runStatement(db, sql);
    }
    // Also needed after a failed open, which can still leave a handle to release.
    sqlite3_close_v2(db);
}

} // namespace

extern "C" {

// The real open goes first, since only a handle that was opened successfully can be recorded.
int __wrap_sqlite3_open_v2(const char *filename, sqlite3 **db, int flags, const char *vfs)
{
    const int rc = __real_sqlite3_open_v2(filename, db, flags, vfs);
    if (recording.load(std::memory_order_relaxed) && rc == SQLITE_OK && db && *db) {
        QMutexLocker locker(&lock);
        addDatabase(*db);
    }
    return rc;
}

int __wrap_sqlite3_step(sqlite3_stmt *stmt)
{
    if (recording.load(std::memory_order_relaxed) && stmt) {
        QMutexLocker locker(&lock);
        // SQLite is stepped once per row, but a run is noted once: a query with 100 rows takes 101
        // steps and adds one statement.
        if (!stepped.contains(stmt)) {
            stepped.insert(stmt);
            // Fills in the bound values, so replay needs no binding. It can return null, for
            // instance when memory runs out, and the text with its placeholders is used then.
            char *sql = sqlite3_expanded_sql(stmt);
            addStatement(sqlite3_db_handle(stmt), QByteArray(sql ? sql : sqlite3_sql(stmt)));
            sqlite3_free(sql);
        }
    }
    // Called after the locker's scope has ended, so threads don't wait for each other's queries.
    return __real_sqlite3_step(stmt);
}

// Forgetting the statement makes its next step count as a new run, recorded with the values bound
// by then.
int __wrap_sqlite3_reset(sqlite3_stmt *stmt)
{
    if (recording.load(std::memory_order_relaxed)) {
        QMutexLocker locker(&lock);
        stepped.remove(stmt);
    }
    return __real_sqlite3_reset(stmt);
}

// The pointer is removed before the real call frees it, because a later statement may get the same
// address and would otherwise be taken as already noted.
int __wrap_sqlite3_finalize(sqlite3_stmt *stmt)
{
    if (recording.load(std::memory_order_relaxed)) {
        QMutexLocker locker(&lock);
        stepped.remove(stmt);
    }
    return __real_sqlite3_finalize(stmt);
}

// Records before executing, so a database first seen here is copied before this SQL can change it.
int __wrap_sqlite3_exec(
    sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *arg, char **error)
{
    if (recording.load(std::memory_order_relaxed) && db && sql) {
        QMutexLocker locker(&lock);
        addStatement(db, QByteArray(sql));
    }
    return __real_sqlite3_exec(db, sql, callback, arg, error);
}

} // extern "C"

// The folder must exist and hold no copies from earlier runs: QFile::copy neither creates folders
// nor overwrites files. The flag is raised last, when the lists are empty.
void StatementRecorder::start(const QString &copies)
{
    QMutexLocker locker(&lock);
    folder = copies;
    databases.clear();
    openIndex.clear();
    stepped.clear();
    threads.clear();
    recording = true;
}

Recording StatementRecorder::stop()
{
    recording = false;
    QMutexLocker locker(&lock);
    Recording result;
    result.databases = databases;
    result.threads = int(threads.size());
    databases.clear();
    openIndex.clear();
    stepped.clear();
    return result;
}

// Returns seconds, including the time to open and close each copy.
double replaySerial(const Recording &recording)
{
    QElapsedTimer timer;
    timer.start();
    for (const RecordedDatabase &database : recording.databases)
        replayOne(database);
    return double(timer.nsecsElapsed()) / 1e9;
}

double replayParallel(const Recording &recording, int threadCount)
{
    QElapsedTimer timer;
    timer.start();
    std::atomic<int> next {0};
    std::vector<std::thread> workers;
    // No more workers than databases: 8 threads for 3 databases become 3. The lower bound of 1
    // covers an empty recording, whose single worker ends at once.
    const int count = qMax(1, qMin(threadCount, int(recording.databases.size())));
    for (int i = 0; i < count; ++i) {
        workers.emplace_back([&] {
            // The atomic counter gives each index to exactly one worker, so a database is replayed
            // whole by a single thread and a long one doesn't hold up the rest.
            for (int at = next++; at < recording.databases.size(); at = next++)
                replayOne(recording.databases.at(at));
        });
    }
    // Joined before the time is read, and before next, which the workers hold by reference, goes
    // out of scope.
    for (std::thread &worker : workers)
        worker.join();
    return double(timer.nsecsElapsed()) / 1e9;
}
