#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

// One SQLite database connection, closed with the object. A backup's file
// with no log or journal beside it is opened in place, immutable (open with
// OpenMode::Immutable), which writes nothing beside it; one with only a
// write-ahead log is read in place with its log (openInPlaceWithLog), again
// writing nothing; one with a rollback journal is read through a copy in a
// working folder (openCopy): the file is copied with its -wal and -journal
// files and the copy is opened read-only. Files of our own are opened in
// place (open).
class SqliteDatabase
{
public:
    enum class OpenMode {
        ReadOnly,
        // Read-only, and nothing (no journal, no lock) is written beside it.
        Immutable,
        ReadWrite,
        // Read-write, made when missing.
        Create,
    };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    // Copies source with its write-ahead log and rollback journal to
    // workFolder/copyName and opens the copy. The side files are given (a
    // backup stores them under names of their own) or else looked for beside
    // source. False with an error text when the file is missing, cannot be
    // copied or is not a database.
    bool openCopy(const QString &source, const QString &workFolder, const QString &copyName, QString *error,
        const QString &walPath = QString(), const QString &journalPath = QString());
    // Opens a file in place, read-only (the parser's own copies and tests);
    // false when it is not a readable database.
    bool openReadOnly(const QString &path, QString *error);
    // Opens a backup's file in place, immutable (nothing is written beside
    // it), and reads it once: false, as openReadOnly, when it is not a
    // readable database.
    bool openInPlace(const QString &path, QString *error);
    // Opens a backup's file in place together with its write-ahead log,
    // which the backup stores under a name of its own, so rows only in the
    // log are read; nothing is written beside either (no lock, no journal,
    // no shared-memory file: the log's index is kept in memory). Reads it
    // once: false, as openReadOnly, when it is not a readable database.
    bool openInPlaceWithLog(const QString &path, const QString &walPath, QString *error);
    // Opens a file in place as asked, without reading it first.
    bool open(const QString &path, OpenMode mode, QString *error = nullptr);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Whether the database file at path is shorter than its own header says
    // (its size not a whole number of pages, or fewer pages than the header
    // counts): a file cut short, whose last pages SQLite would read as empty
    // without a word. False for a file that is not a database.
    static bool isCutShort(const QString &path);
    sqlite3 *handle() const { return m_db; }

    bool hasTable(const QString &table) const;
    // Column names of a table, as declared; empty when there is no such table.
    QSet<QString> columns(const QString &table) const;
    bool hasColumn(const QString &table, const QString &column) const;
    // "table.column" when the table has the column, else the fallback (an
    // SQL literal), so one query serves every version of a schema.
    QString columnOr(
        const QString &table, const QString &column, const QString &fallback = QStringLiteral("NULL")) const;
    // The first of the given columns the table has, qualified; else fallback.
    QString firstColumnOf(const QString &table, const QStringList &candidates,
        const QString &fallback = QStringLiteral("NULL")) const;
    qint64 count(const QString &sql) const;
    // Runs statements that answer no rows (transactions, pragmas).
    bool exec(const char *sql, QString *error = nullptr);
    qint64 lastInsertRowId() const;
    QString lastError() const;
    // The file the connection reads (for openCopy, the copy); empty when closed.
    QString fileName() const;
    // The log read with it by openInPlaceWithLog; empty otherwise.
    QString logFileName() const { return m_logPath; }
    // Asked every few thousand steps of a running statement of the open
    // connection; answering true stops the statement (it fails).
    void setInterruptCheck(std::function<bool()> stop);
    // Called once, the first time a query finds the database damaged part
    // way (the rows read before are kept), so a partial read never passes
    // for a whole one.
    void setFailureHandler(std::function<void(const QString &)> handler) { m_onFailure = std::move(handler); }
    bool hadFailure() const { return m_failureReported; }

private:
    // Reads the open file once (a file that is not a database is only noticed
    // then); closes it and says why when it cannot be read.
    bool checkReadable(const QString &path, QString *error);
    // Opens the connection (name and flags as sqlite3_open_v2 takes them);
    // false, saying why for path, when SQLite cannot.
    bool openHandle(const QByteArray &name, int flags, const char *vfs, const QString &path, QString *error);

    friend class SqliteQuery;
    void noteFailure(const QString &error) const;
    std::function<void(const QString &)> m_onFailure;
    std::function<bool()> m_interruptCheck;
    mutable bool m_failureReported = false;
    sqlite3 *m_db = nullptr;
    mutable QHash<QString, QSet<QString>> m_columns;
    QStringList m_copies;
    QString m_logPath;
};

// One prepared statement. step() answers true while there is a row; after it
// answers false, failed() tells a corrupt or unreadable database from the end.
class SqliteQuery
{
public:
    SqliteQuery(const SqliteDatabase &db, const QString &sql);
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery &) = delete;
    SqliteQuery &operator=(const SqliteQuery &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    bool step();
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    // Binds answer false (the reason in error()) when SQLite refuses.
    bool bind(int index, qint64 value);
    bool bind(int index, const QString &value);
    // Text given as UTF-8 bytes (copied by SQLite).
    bool bindUtf8(int index, QByteArrayView text);
    bool bindReal(int index, double value);
    bool bindBlob(int index, const QByteArray &value);
    bool bindNull(int index);
    // NULL for an empty variant, text for a string, a real for a double, else
    // an integer.
    bool bindValue(int index, const QVariant &value);
    void reset();

    bool isNull(int column) const;
    bool isBlob(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;
    QString text(int column) const;
    // The UTF-8 bytes of a text column, valid until the next step; empty for NULL.
    QByteArrayView utf8(int column) const;
    QByteArray blob(int column) const;
    // The column in the class SQLite stores it in: an invalid variant for
    // NULL, qint64, double, QString or QByteArray.
    QVariant value(int column) const;

private:
    bool bound(int rc);
    const SqliteDatabase *m_owner = nullptr;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
    QString m_error;
};
