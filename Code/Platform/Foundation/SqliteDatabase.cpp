/*
 * Wraps one SQLite connection and the statements run on it. The ways of opening differ in file
 * name, flags and VFS but all end in openHandle, which either sets m_db or leaves it null; those
 * meant for files from elsewhere then read once through checkReadable. A SqliteQuery borrows the
 * connection and keeps a plain pointer to its database, so the database must outlive it, and
 * damage met while stepping travels back through noteFailure. The column lookups share a cache
 * that lasts as long as the connection and help callers write SQL to fit the schema found.
 */
#include "SqliteDatabase.h"

#include "SafeFile.h"
#include "private/ReadOnlyLogVfs.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

SqliteDatabase::~SqliteDatabase()
{
    close();
}

// Returns the object to its unopened state, and may be called when nothing is open. The connection
// goes before the files it reads are removed. Both callbacks stay set, so a failure handler given
// before an opening still applies after it.
void SqliteDatabase::close()
{
    if (m_db) {
        // The v2 form accepts statements not yet finalized: SQLite frees the connection once the
        // last of them is gone.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    for (const QString &copy : std::as_const(m_copies))
        QFile::remove(copy);
    m_copies.clear();
    m_columns.clear();
    m_logPath.clear();
    m_failureReported = false;
}

bool SqliteDatabase::openCopy(const QString &source, const QString &workFolder, const QString &copyName,
    QString *error, const QString &walPath, const QString &journalPath)
{
    // Removes the copies of an earlier opening first, as the new ones may take the same names.
    close();
    if (workFolder.isEmpty() || !QDir().mkpath(workFolder)) {
        if (error)
            *error = QStringLiteral("no working folder for %1").arg(source);
        return false;
    }
    const QString target = workFolder + QLatin1Char('/') + copyName;
    // A stale shared-memory index of an earlier copy must not be used.
    QFile::remove(target + QStringLiteral("-shm"));
    // SQLite finds these two by name and would apply a leftover one to the new copy, even when the
    // source has none.
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-journal"));
    // Copies are made 0600 from the start; a pipe, device or a file larger
    // than the room left is refused.
    if (!SafeFile::copy(source, target, error))
        return false;
    // Listed before the side files are copied, so that close() removes the main copy if one of
    // them fails. The -shm file is not made here, but SQLite may create it when it reads a log.
    m_copies << target << target + QStringLiteral("-shm");
    for (const char *suffix : {"-wal", "-journal"}) {
        const QString given = QLatin1String(suffix) == QLatin1String("-wal") ? walPath : journalPath;
        // Whatever name the side file has at its source, its copy is named after the target, where
        // SQLite looks for it. With no path given, a source /b/db is tried with /b/db-wal and
        // /b/db-journal, and one that does not exist is passed over.
        const QString side = given.isEmpty() ? source + QLatin1String(suffix) : given;
        if (QFileInfo::exists(side)) {
            if (!SafeFile::copy(side, target + QLatin1String(suffix), error)) {
                close();
                return false;
            }
            m_copies << target + QLatin1String(suffix);
        }
    }
    // If this fails, the copies stay listed and go with the next close() or the destructor.
    return openReadOnly(target, error);
}

bool SqliteDatabase::openReadOnly(const QString &path, QString *error)
{
    // Closes only the handle. Calling close() here would delete the copies openCopy has just made.
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_columns.clear();
    if (!openHandle(
            QFile::encodeName(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr, path, error))
        return false;
    // A locked file is tried again for up to two seconds before a statement fails as busy.
    sqlite3_busy_timeout(m_db, 2000);
    return checkReadable(path, error);
}

bool SqliteDatabase::openInPlace(const QString &path, QString *error)
{
    return open(path, OpenMode::Immutable, error) && checkReadable(path, error);
}

bool SqliteDatabase::openInPlaceWithLog(const QString &path, const QString &walPath, QString *error)
{
    close();
    // Without the layer the opening is refused, because a plain one would leave out the rows that
    // are only in the log.
    const char *layer = ReadOnlyLogVfs::name();
    if (!layer) {
        if (error)
            *error = QStringLiteral("cannot open %1: no read-only log layer").arg(path);
        return false;
    }
    // Both paths are percent-encoded so that no character in them can end the path or begin
    // another parameter: a log at /b/c&d is passed as %2Fb%2Fc%26d.
    const QByteArray name = QUrl::fromLocalFile(path).toEncoded() + '?' + ReadOnlyLogVfs::kLogParameter + '='
        + QUrl::toPercentEncoding(walPath);
    if (!openHandle(name, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, layer, path, error))
        return false;
    // Set before the check because checkReadable clears it again on failure.
    m_logPath = walPath;
    if (!checkReadable(path, error))
        return false;
    // The log's index is built now: a second connection of it (a check)
    // starts from a copy rather than reading the log again.
    ReadOnlyLogVfs::shareIndex(m_db);
    return true;
}

bool SqliteDatabase::isCutShort(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(100);
    const qint64 size = file.size();
    // The literal's own NUL counts, so all 16 bytes of the signature are compared.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    // Header numbers are big-endian. Going through quint8 keeps a byte above 127 from being
    // extended as a negative number.
    const auto u32 = [&header](int at) {
        return (quint32(quint8(header[at])) << 24) | (quint32(quint8(header[at + 1])) << 16)
            | (quint32(quint8(header[at + 2])) << 8) | quint32(quint8(header[at + 3]));
    };
    // The page size is stored in two bytes, which cannot hold 65536, so the value 1 stands for it.
    const quint32 field = (quint32(quint8(header[16])) << 8) | quint8(header[17]);
    const qint64 pageSize = field == 1 ? 65536 : qint64(field);
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 1000 & 999 is
    // not. Anything else is no page size, and the file is not judged.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return false;
    // With pages of 4096, a file of 10000 bytes ends 1808 bytes into its third page.
    if (size % pageSize != 0)
        return true;
    // The page count of the header holds only when the change counter and
    // the version it is valid for agree (older writers leave it stale).
    const quint32 pages = u32(28);
    // Five pages of 4096 need 20480 bytes, so a file of 16384 is cut short, while a longer one is
    // not. The product is taken in 64 bits because it can pass the 32-bit range.
    return pages > 0 && u32(24) == u32(92) && size < qint64(pages) * pageSize;
}

bool SqliteDatabase::checkReadable(const QString &path, QString *error)
{
    // A file that is not a database is only noticed when it is first read.
    sqlite3_stmt *stmt = nullptr;
    // count(*) answers one row even for a database without tables, so anything but a row means the
    // file could not be read.
    int check = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    if (check == SQLITE_OK)
        check = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (check != SQLITE_ROW) {
        // The message belongs to the connection, so it is taken before the close.
        if (error)
            *error = QStringLiteral("not a readable database %1: %2")
                         .arg(path, QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_logPath.clear();
        return false;
    }
    return true;
}

bool SqliteDatabase::open(const QString &path, OpenMode mode, QString *error)
{
    close();
    QByteArray name = QFile::encodeName(path);
    // A connection is used by one thread at a time, as openReadOnly's: SQLite
    // need not lock around each call (a reader asks for every column of
    // every row).
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    // The immutable parameter works only in a URI name, hence the extra flag. SQLite then takes no
    // locks and does not look for changes, so the file must not change while it is open.
    if (mode == OpenMode::Immutable) {
        name = QUrl::fromLocalFile(path).toEncoded() + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    } else if (mode == OpenMode::ReadWrite) {
        // Replaces the flags instead of adding to them, so the writing modes do not carry
        // SQLITE_OPEN_NOMUTEX.
        flags = SQLITE_OPEN_READWRITE;
    } else if (mode == OpenMode::Create) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    }
    return openHandle(name, flags, nullptr, path, error);
}

// name is what SQLite opens and may be a URI; path serves only the error text. Precondition: m_db
// holds no open connection, since it is overwritten.
bool SqliteDatabase::openHandle(
    const QByteArray &name, int flags, const char *vfs, const QString &path, QString *error)
{
    if (sqlite3_open_v2(name.constData(), &m_db, flags, vfs) == SQLITE_OK)
        return true;
    // A failed open usually still yields a handle, which carries the message and has to be closed.
    // It is null when SQLite had no memory for one.
    if (error)
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(path, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString());
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    return false;
}

// Names are kept in upper case, as hasColumn looks them up, so case does not matter. The answer is
// cached, even the empty one for an unknown table, until the connection is closed or replaced; a
// schema changed in between is not seen.
QSet<QString> SqliteDatabase::columns(const QString &table) const
{
    if (!m_db)
        return {};
    auto it = m_columns.constFind(table);
    if (it != m_columns.constEnd())
        return *it;
    QSet<QString> names;
    // The table name goes in as a bound value, never into the SQL text.
    SqliteQuery query(*this, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    query.bind(1, table);
    while (query.step())
        names.insert(query.text(0).toUpper());
    m_columns.insert(table, names);
    return names;
}

bool SqliteDatabase::hasTable(const QString &table) const
{
    // A table has at least one column, so an empty set means there is no such table. A view has
    // columns too and also answers true.
    return !columns(table).isEmpty();
}

bool SqliteDatabase::hasColumn(const QString &table, const QString &column) const
{
    return columns(table).contains(column.toUpper());
}

// For table message and column text this gives message.text, or the fallback when the column is
// absent. The names are not quoted, so they must be valid SQL identifiers as they stand.
QString SqliteDatabase::columnOr(const QString &table, const QString &column, const QString &fallback) const
{
    return hasColumn(table, column) ? table + QLatin1Char('.') + column : fallback;
}

QString SqliteDatabase::firstColumnOf(
    const QString &table, const QStringList &candidates, const QString &fallback) const
{
    // The order of the candidates decides when the table has several of them.
    for (const QString &column : candidates) {
        if (hasColumn(table, column))
            return table + QLatin1Char('.') + column;
    }
    return fallback;
}

// A query that fails also answers 0, so the result alone does not tell failure from an empty
// count.
qint64 SqliteDatabase::count(const QString &sql) const
{
    SqliteQuery query(*this, sql);
    return query.step() ? query.int64(0) : 0;
}

bool SqliteDatabase::exec(const char *sql, QString *error)
{
    if (!m_db) {
        if (error)
            *error = QStringLiteral("database not open");
        return false;
    }
    char *message = nullptr;
    const bool ok = sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok && error)
        *error = message ? QString::fromUtf8(message) : lastError();
    // SQLite allocated the message, so SQLite must free it; null is accepted.
    sqlite3_free(message);
    return ok;
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

QString SqliteDatabase::lastError() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

QString SqliteDatabase::fileName() const
{
    const char *name = m_db ? sqlite3_db_filename(m_db, "main") : nullptr;
    return name ? QFile::decodeName(name) : QString();
}

// The check is registered with the connection open now. After another opening it must be set again
// to take effect.
void SqliteDatabase::setInterruptCheck(std::function<bool()> stop)
{
    m_interruptCheck = std::move(stop);
    if (!m_db)
        return;
    if (!m_interruptCheck) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return;
    }
    // Asked about every 10000 virtual machine steps. SQLite keeps the plain this pointer, which
    // stays valid because the class cannot be copied. Answering 1 makes the running step() fail as
    // interrupted, which is not reported as damage.
    sqlite3_progress_handler(
        m_db, 10000,
        [](void *self) { return static_cast<SqliteDatabase *>(self)->m_interruptCheck() ? 1 : 0; }, this);
}

void SqliteDatabase::noteFailure(const QString &error) const
{
    if (m_failureReported)
        return;
    // Set before the handler runs, so a handler that queries the same damaged database is not
    // called again from within itself. Only close() clears it.
    m_failureReported = true;
    if (m_onFailure)
        m_onFailure(error);
}

SqliteQuery::SqliteQuery(const SqliteDatabase &db, const QString &sql)
    : m_owner(&db)
    , m_db(db.handle())
{
    // A null m_stmt marks an unusable query from here on: step() and the binds answer false and
    // leave the error text set here.
    if (!m_db) {
        m_failed = true;
        m_error = QStringLiteral("database not open");
        return;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_failed = true;
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteQuery::~SqliteQuery()
{
    sqlite3_finalize(m_stmt);
}

bool SqliteQuery::step()
{
    if (!m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    // Every code other than a row or the end marks the query failed, a busy or interrupted
    // statement included, but only those that point to a damaged or unreadable file go to the
    // owner.
    if (rc != SQLITE_DONE) {
        m_failed = true;
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        // Damage found while reading: the rows so far are kept, the owner told.
        if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB || rc == SQLITE_IOERR || rc == SQLITE_FORMAT)
            m_owner->noteFailure(m_error);
    }
    return false;
}

// Keeps the reason for a refused bind but leaves m_failed alone, so failed() speaks only of
// preparing and stepping.
bool SqliteQuery::bound(int rc)
{
    if (rc == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

bool SqliteQuery::bind(int index, qint64 value)
{
    return m_stmt && bound(sqlite3_bind_int64(m_stmt, index, value));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is gone when this
// returns. A null QString is bound as empty text, not as NULL.
bool SqliteQuery::bind(int index, const QString &value)
{
    const QByteArray text = value.toUtf8();
    return m_stmt
        && bound(sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
}

bool SqliteQuery::bindUtf8(int index, QByteArrayView text)
{
    // SQLite binds NULL for a null pointer, so a view without data is given an empty string to
    // remain text.
    return m_stmt
        && bound(sqlite3_bind_text(
            m_stmt, index, text.data() ? text.data() : "", int(text.size()), SQLITE_TRANSIENT));
}

bool SqliteQuery::bindReal(int index, double value)
{
    return m_stmt && bound(sqlite3_bind_double(m_stmt, index, value));
}

bool SqliteQuery::bindBlob(int index, const QByteArray &value)
{
    return m_stmt
        && bound(sqlite3_bind_blob(m_stmt, index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
}

bool SqliteQuery::bindNull(int index)
{
    return m_stmt && bound(sqlite3_bind_null(m_stmt, index));
}

bool SqliteQuery::bindValue(int index, const QVariant &value)
{
    // Tested first, since the conversions below would turn an empty variant into a 0.
    if (!value.isValid() || value.isNull())
        return bindNull(index);
    if (value.typeId() == QMetaType::QString)
        return bind(index, value.toString());
    if (value.typeId() == QMetaType::Double)
        return bindReal(index, value.toDouble());
    // Whatever is neither text nor a double is converted to an integer, so true is bound as 1.
    // Bytes go through bindBlob instead.
    return bind(index, value.toLongLong());
}

void SqliteQuery::reset()
{
    if (m_stmt) {
        // Resetting alone keeps the bound values. Clearing them makes a parameter left out in the
        // next run NULL rather than the one before. An earlier failure and its text remain.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

bool SqliteQuery::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool SqliteQuery::isBlob(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_BLOB;
}

qint64 SqliteQuery::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double SqliteQuery::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString SqliteQuery::text(int column) const
{
    // The text is fetched before its length, because fetching may convert the value and the length
    // must be that of the result. Using the length keeps text with a NUL inside whole.
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!data)
        return QString();
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
}

// Nothing is copied: the bytes belong to the statement, so the view also ends with reset(), with
// the query itself, or when the column is read as another type.
QByteArrayView SqliteQuery::utf8(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return data ? QByteArrayView(data, sqlite3_column_bytes(m_stmt, column)) : QByteArrayView();
}

QVariant SqliteQuery::value(int column) const
{
    // The type is asked before the value is read, since reading may convert it.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_stmt, column);
    case SQLITE_TEXT:
        return text(column);
    case SQLITE_BLOB:
        return blob(column);
    default:
        return QVariant();
    }
}

// SQLite answers a null pointer for a blob of length zero as well as for NULL, so both come back
// empty here; isNull tells them apart. Other bytes are copied and outlast the row.
QByteArray SqliteQuery::blob(int column) const
{
    const void *data = sqlite3_column_blob(m_stmt, column);
    if (!data)
        return QByteArray();
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, column));
}
