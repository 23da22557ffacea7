#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

struct sqlite3;

// One database of a fixture backup, built from real schemas. Rows go in with
// exec(); after beginWalOnly() every further row stays in the write-ahead log
// only (the backup gets the database file and its -wal, never checkpointed).
class FixtureDatabase
{
public:
    FixtureDatabase(const QString &stagingPath, bool wal);
    ~FixtureDatabase();
    FixtureDatabase(const FixtureDatabase &) = delete;
    FixtureDatabase &operator=(const FixtureDatabase &) = delete;

    // Runs one statement with ?1.. bound to params (QString, qint64, double,
    // QByteArray, invalid QVariant for NULL). Fails the test run loudly
    // (qFatal) on an SQL error: a fixture that cannot be built is a bug.
    void exec(const QString &sql, const QVariantList &params = {});
    // Runs a script of several statements (schemas).
    void execScript(const QString &sql);
    qint64 lastInsertId() const;
    void begin();
    void commit();
    // From here on rows are only in the -wal file.
    void beginWalOnly();
    bool isWal() const { return m_wal; }
    QString stagingPath() const { return m_path; }
    sqlite3 *handle() const { return m_db; }
    // Copies the database (and its -wal) to the given paths; the connection
    // stays open so the log is not folded into the file.
    void copyTo(const QString &target, const QString &walTarget) const;

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
    bool m_wal = false;
};

// Builds an unencrypted backup folder as iTunes and Finder write them:
// Info.plist, Manifest.plist, Manifest.db (or Manifest.mbdb for iOS 9 and
// earlier) and every file under the SHA-1 of "domain-relativePath".
class BackupFixture
{
public:
    enum class Manifest { Db, Mbdb };

    explicit BackupFixture(const QString &folder, const QString &productVersion = QStringLiteral("17.0"));
    ~BackupFixture();

    QString folder() const { return m_folder; }
    void setProductVersion(const QString &version) { m_productVersion = version; }
    void setManifest(Manifest manifest) { m_manifest = manifest; }
    void setEncrypted(bool on) { m_encrypted = on; }

    // A file of the backup; the date goes into the manifest record.
    void addFile(const QString &domain, const QString &relativePath, const QByteArray &content,
        const QDateTime &modified = QDateTime());
    // A manifest row whose file the backup does not hold.
    void addMissingFile(const QString &domain, const QString &relativePath);
    // A manifest row with any file ID (for rows that must not be followed).
    void addRawManifestRow(
        const QString &fileID, const QString &domain, const QString &relativePath, int flags);
    // A database of the backup built from the named schemas (FixtureSchemas),
    // created on first use. wal: the database is in WAL mode and ships with its -wal.
    FixtureDatabase &database(
        const QString &domain, const QString &relativePath, const QStringList &schemas, bool wal = false);

    // Writes everything. Call once, after the last row.
    void write();

    static QString fileId(const QString &domain, const QString &relativePath);
    // Where a file of the backup is stored.
    QString storedPath(const QString &domain, const QString &relativePath) const;
    // The small backup damage tests start from: one contact ("Ann") in
    // AddressBook.sqlitedb and one conversation ("+1") of count plain
    // messages in sms.db. Call before write().
    void addContactAndMessages(int count);
    // Zeroes one leaf page in the middle of a table of a database file, as a
    // damaged disk would; false when the table has fewer than three leaves.
    static bool zeroLeafPage(const QString &path, const char *table);
    // SHA-256 of every file under a folder, by relative path (a scan must
    // leave them unchanged).
    static QMap<QString, QByteArray> hashTree(const QString &folder);

    // Seconds since 2001 and its nanosecond form, as the databases store dates.
    static double seconds2001(const QDateTime &date);
    static qint64 nanoseconds2001(const QDateTime &date);
    // An NSAttributedString archive as sms.db stores message text.
    static QByteArray attributedBody(const QString &text);
    // A note body as NoteStore.sqlite stores it (gzip of the protobuf), with
    // attachment identifiers placed at U+FFFC characters of the text.
    static QByteArray noteBody(const QString &text, const QStringList &attachmentIds = {});

private:
    struct File
    {
        QString domain;
        QString relativePath;
        QString fileID;
        int flags = 1;
        qint64 size = 0;
        qint64 modified = 0;
    };
    struct Db
    {
        QString domain;
        QString relativePath;
        std::shared_ptr<FixtureDatabase> db;
    };
    void storeFile(
        const QString &domain, const QString &relativePath, const QByteArray &content, qint64 modified);
    void writeManifestDb();
    void writeManifestMbdb();
    void writePlists();

    QString m_folder;
    QString m_staging;
    QString m_productVersion;
    Manifest m_manifest = Manifest::Db;
    bool m_encrypted = false;
    bool m_written = false;
    QList<File> m_files;
    QList<Db> m_databases;
};
