/*
 * Builds a synthetic phone backup on disk for tests to read. Plain files are written into the
 * backup folder as soon as they are added, while databases are filled in a staging folder and
 * copied over by write(). Each of these steps also appends a record to one shared list, which
 * write() then turns into either manifest format before it adds the plists. The manifest format
 * must be chosen before the first file is added, because it decides where files are stored. The
 * static helpers at the end encode dates and message or note blobs for test rows, hash a folder,
 * and damage a database page.
 */
#include "BackupFixture.h"

#include "FixtureSchemas.h"

#include "Foundation/PropertyList.h"

#include <sqlite3.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

// 31 years with 8 leap days are 11323 days, and 11323 * 86400 = 978307200.
constexpr qint64 kSeconds1970To2001 = 978307200;

void generateGuid(sqlite3_context *context, int, sqlite3_value **)
{
    // Gives upper-case text without braces.
    const QByteArray guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text at once, which it must do because guid dies on
    // return.
    sqlite3_result_text(context, guid.constData(), int(guid.size()), SQLITE_TRANSIENT);
}

void nullFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_null(context);
}

// Keeps only ASCII digits, then the last four of them: "+1 (555) 010-4477" becomes "15550104477"
// and yields "4477". With fewer than four digits it returns what there is, and NULL input stays
// NULL.
void lastFour(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    QByteArray digits;
    const QByteArray text(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits.append(c);
    }
    const QByteArray four = digits.right(4);
    sqlite3_result_text(context, four.constData(), int(four.size()), SQLITE_TRANSIENT);
}

// Protobuf base-128 encoding, low seven bits first, with the top bit set on every byte but the
// last. 300 gives 0xAC 0x02: the low bits 0x2C plus 0x80, then 300 >> 7 = 2.
void protoVarint(QByteArray &out, quint64 value)
{
    // The test comes after the body so that zero still produces one byte.
    do {
        quint8 byte = value & 0x7f;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.append(char(byte));
    } while (value);
}

// Writes a length-delimited field. The tag is the field number shifted by three plus wire type 2,
// so field 2 starts with 0x12. Nested messages go through here too, so they must be complete
// before the call, as their length comes first.
void protoBytes(QByteArray &out, int field, const QByteArray &bytes)
{
    protoVarint(out, quint64(field) << 3 | 2);
    protoVarint(out, quint64(bytes.size()));
    out.append(bytes);
}

// Wire type 0 adds nothing to the tag, so field 1 starts with 0x08.
void protoNumber(QByteArray &out, int field, quint64 value)
{
    protoVarint(out, quint64(field) << 3);
    protoVarint(out, value);
}

QByteArray gzip(const QByteArray &data)
{
    z_stream stream {};
    // 15 selects the largest window, and adding 16 makes zlib write a gzip header and trailer
    // instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() needs the initialised stream. Its worst-case size lets the single Z_FINISH
    // call below complete without a loop that grows the buffer.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Writes the low bytes of value, most significant first: 501 in 4 bytes is 00 00 01 F5. Higher
// bits that do not fit are dropped.
void appendBig(QByteArray &out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A string is a 16-bit length followed by its bytes. The length 0xFFFF marks an absent string,
// which differs from a present but empty one of length 0, so text must stay shorter than 0xFFFF
// bytes.
void appendMbdbString(QByteArray &out, const QByteArray &text, bool present = true)
{
    if (!present) {
        appendBig(out, 0xFFFF, 2);
        return;
    }
    appendBig(out, quint64(text.size()), 2);
    out.append(text);
}

} // namespace

FixtureDatabase::FixtureDatabase(const QString &stagingPath, bool wal)
    : m_path(stagingPath)
    , m_wal(wal)
{
    // A file left at this path would be opened with its old tables, and the schema scripts would
    // then collide with them.
    QFile::remove(stagingPath);
    if (sqlite3_open_v2(QFile::encodeName(stagingPath).constData(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        qFatal("fixture: cannot create %s", qPrintable(stagingPath));
    // Functions the phone's own schemas call in defaults and triggers.
    sqlite3_create_function(
        m_db, "ab_generate_guid", 0, SQLITE_UTF8, nullptr, generateGuid, nullptr, nullptr);
    // The argument count -1 accepts calls with any number of arguments.
    sqlite3_create_function(
        m_db, "ab_update_value_from_trigger", -1, SQLITE_UTF8, nullptr, nullFunction, nullptr, nullptr);
    sqlite3_create_function(m_db, "ABPhoneLastFour", 1, SQLITE_UTF8, nullptr, lastFour, nullptr, nullptr);
    // Fixtures are rebuilt for every test: no need to wait for the disk.
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    if (wal) {
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // By default SQLite folds the log into the database once it reaches 1000 pages. Turning
        // that off leaves checkpoints to beginWalOnly() and to the closing of the connection.
        exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    }
}

FixtureDatabase::~FixtureDatabase()
{
    // Closing the last connection to a WAL database normally checkpoints the log and deletes it,
    // so copyTo() has to run before this.
    sqlite3_close_v2(m_db);
}

// Only the first statement in sql is compiled and run; use execScript() for several. Parameters
// bind by position, so the first list entry becomes ?1.
void FixtureDatabase::exec(const QString &sql, const QVariantList &params)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        qFatal("fixture SQL error: %s in %s", sqlite3_errmsg(m_db), text.constData());
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &value = params.at(i);
        const int index = i + 1;
        switch (value.typeId()) {
        // An invalid QVariant has this type and stands for NULL.
        case QMetaType::UnknownType:
            sqlite3_bind_null(stmt, index);
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // The bytes are local to this case and gone before the statement runs, so SQLite has
            // to take its own copy. The same holds for the text case below.
            sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        // Booleans are stored as the integers 0 and 1.
        case QMetaType::Bool:
            sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        // QString and every type not listed above end up as UTF-8 text.
        default: {
            const QByteArray bytes = value.toString().toUtf8();
            sqlite3_bind_text(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
        qFatal("fixture SQL error: %s in %s", sqlite3_errmsg(m_db), text.constData());
    sqlite3_finalize(stmt);
}

// Adapts a dumped schema to plain SQLite, then runs it as one transaction. The script must not
// contain its own BEGIN or COMMIT, since SQLite does not nest transactions.
void FixtureDatabase::execScript(const QString &sql)
{
    QString script = sql;
    // The address book's search index uses the phone's own tokenizer.
    static const QRegularExpression tokenizer(QStringLiteral("tokenize=ab_cf_tokenizer[^,]*,"));
    // The option is cut together with its trailing comma so that the remaining argument list stays
    // valid. The search table then falls back to SQLite's default tokenizer.
    script.remove(tokenizer);
    // SQLite makes its own tables; a dump lists them too.
    static const QRegularExpression internal(QStringLiteral("CREATE TABLE sqlite_\\w+\\s*\\([^;]*\\);"));
    // Names starting with sqlite_ are reserved, so running such a statement would fail the whole
    // script.
    script.remove(internal);
    script = QStringLiteral("BEGIN;\n") + script + QStringLiteral("\nCOMMIT;");
    char *error = nullptr;
    if (sqlite3_exec(m_db, script.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("fixture schema error: %s", error);
}

// Refers to the latest insert on this connection, so read it before inserting anything else.
qint64 FixtureDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void FixtureDatabase::begin()
{
    exec(QStringLiteral("BEGIN"));
}

void FixtureDatabase::commit()
{
    exec(QStringLiteral("COMMIT"));
}

// Moves everything logged so far into the database file and cuts the log to zero bytes. As
// automatic checkpoints are off, later rows then stay in the log. Call it outside begin() and
// commit(), because SQLite cannot checkpoint while the same connection holds a write transaction.
void FixtureDatabase::beginWalOnly()
{
    if (!m_wal)
        qFatal("fixture: WAL-only rows need a database in WAL mode");
    int logFrames = 0, checkpointed = 0;
    sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &checkpointed);
}

// Copies the files as they are on disk, so any open transaction must be committed first.
void FixtureDatabase::copyTo(const QString &target, const QString &walTarget) const
{
    // QFile::copy() refuses to overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(m_path, target))
        qFatal("fixture: cannot copy %s", qPrintable(m_path));
    // An empty log is not copied, and write() then finds no -wal file to list in the manifest.
    if (m_wal && QFileInfo(m_path + QStringLiteral("-wal")).size() > 0) {
        QFile::remove(walTarget);
        if (!QFile::copy(m_path + QStringLiteral("-wal"), walTarget))
            qFatal("fixture: cannot copy the log of %s", qPrintable(m_path));
    }
}

BackupFixture::BackupFixture(const QString &folder, const QString &productVersion)
    : m_folder(QDir::cleanPath(folder))
    , m_productVersion(productVersion)
{
    QDir().mkpath(m_folder);
    // The staging folder sits beside the backup, not in it, so it never shows up as backup
    // content. This relies on cleanPath() having removed a trailing slash: "/tmp/b/" becomes
    // "/tmp/b" and then "/tmp/b.staging", where the raw path would give "/tmp/b/.staging".
    m_staging = m_folder + QStringLiteral(".staging");
    QDir(m_staging).removeRecursively();
    QDir().mkpath(m_staging);
}

BackupFixture::~BackupFixture()
{
    // Releases the connections before their files are deleted. References obtained from database()
    // are invalid from here on.
    m_databases.clear();
    QDir(m_staging).removeRecursively();
}

QString BackupFixture::fileId(const QString &domain, const QString &relativePath)
{
    return QString::fromLatin1(QCryptographicHash::hash(
        (domain + QLatin1Char('-') + relativePath).toUtf8(), QCryptographicHash::Sha1)
                                   .toHex());
}

// The mbdb layout keeps all files directly in the backup folder, while the newer one spreads them
// over subfolders named after the first two hex digits of the ID. Since storeFile() writes at
// once, changing the manifest format after adding a file would leave that file in the wrong place.
QString BackupFixture::storedPath(const QString &domain, const QString &relativePath) const
{
    const QString id = fileId(domain, relativePath);
    if (m_manifest == Manifest::Mbdb)
        return m_folder + QLatin1Char('/') + id;
    return m_folder + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id;
}

// Writes the content now but only queues its manifest record. Adding the same path twice replaces
// the stored content and queues a second record.
void BackupFixture::storeFile(
    const QString &domain, const QString &relativePath, const QByteArray &content, qint64 modified)
{
    const QString path = storedPath(domain, relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("fixture: cannot write %s", qPrintable(path));
    File entry;
    entry.domain = domain;
    entry.relativePath = relativePath;
    entry.fileID = fileId(domain, relativePath);
    entry.size = content.size();
    entry.modified = modified;
    m_files.append(entry);
}

void BackupFixture::addFile(
    const QString &domain, const QString &relativePath, const QByteArray &content, const QDateTime &modified)
{
    // Without a valid date a fixed time is used, so that repeated runs give the same record.
    storeFile(domain, relativePath, content, modified.isValid() ? modified.toSecsSinceEpoch() : 1700000000);
}

void BackupFixture::addMissingFile(const QString &domain, const QString &relativePath)
{
    File entry;
    entry.domain = domain;
    entry.relativePath = relativePath;
    entry.fileID = fileId(domain, relativePath);
    // The record claims a non-empty file although nothing is stored under its ID.
    entry.size = 100;
    entry.modified = 1700000000;
    m_files.append(entry);
}

// The ID is taken as given rather than derived from domain and path. Size and time stay 0, and
// flags of 2 make both manifest writers record a directory mode.
void BackupFixture::addRawManifestRow(
    const QString &fileID, const QString &domain, const QString &relativePath, int flags)
{
    File entry;
    entry.domain = domain;
    entry.relativePath = relativePath;
    entry.fileID = fileID;
    entry.flags = flags;
    m_files.append(entry);
}

// Domain and path together identify a database. If it already exists it is returned as it is, and
// schemas and wal are ignored. The reference stays valid while more databases are added, because
// the list holds only a shared pointer to the object.
FixtureDatabase &BackupFixture::database(
    const QString &domain, const QString &relativePath, const QStringList &schemas, bool wal)
{
    for (Db &db : m_databases) {
        if (db.domain == domain && db.relativePath == relativePath)
            return *db.db;
    }
    const QHash<QString, QString> all = FixtureSchemas::all();
    Db db;
    db.domain = domain;
    db.relativePath = relativePath;
    db.db
        = std::make_shared<FixtureDatabase>(m_staging + QLatin1Char('/') + fileId(domain, relativePath), wal);
    // Scripts run in the order given, so a schema that builds on another must come after it.
    for (const QString &schema : schemas) {
        if (!all.contains(schema))
            qFatal("fixture: no schema %s", qPrintable(schema));
        db.db->execScript(all.value(schema));
    }
    m_databases.append(std::move(db));
    return *m_databases.last().db;
}

// Databases are copied first because their final sizes go into the manifest, and the records added
// here must be in the list before the manifest is written. The staging connections stay open
// meanwhile, which keeps the logs intact.
void BackupFixture::write()
{
    if (m_written)
        qFatal("fixture: written twice");
    m_written = true;
    for (const Db &db : std::as_const(m_databases)) {
        const QString target = storedPath(db.domain, db.relativePath);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The log has its own path and therefore its own ID, which usually lands in a different
        // two-digit subfolder from its database.
        const QString walTarget = storedPath(db.domain, db.relativePath + QStringLiteral("-wal"));
        QDir().mkpath(QFileInfo(walTarget).absolutePath());
        db.db->copyTo(target, walTarget);
        File entry;
        entry.domain = db.domain;
        entry.relativePath = db.relativePath;
        entry.fileID = fileId(db.domain, db.relativePath);
        entry.size = QFileInfo(target).size();
        entry.modified = 1700000000;
        m_files.append(entry);
        if (QFileInfo::exists(walTarget)) {
            // Starts as a copy of the database's record, so domain, flags and time match; path, ID
            // and size are then replaced.
            File wal = entry;
            wal.relativePath += QStringLiteral("-wal");
            wal.fileID = fileId(db.domain, wal.relativePath);
            wal.size = QFileInfo(walTarget).size();
            m_files.append(wal);
        }
    }
    if (m_manifest == Manifest::Db)
        writeManifestDb();
    else
        writeManifestMbdb();
    writePlists();
}

// Writes one row per record. The file column holds a binary property list in the keyed archive
// layout, in which objects refer to each other by their index in $objects.
void BackupFixture::writeManifestDb()
{
    const QString path = m_folder + QStringLiteral("/Manifest.db");
    QFile::remove(path);
    // Opened without WAL so that Manifest.db is complete on its own once this object closes.
    FixtureDatabase manifest(path, false);
    manifest.execScript(FixtureSchemas::all().value(QStringLiteral("Manifest.db")));
    manifest.begin();
    qint64 inode = 1000;
    for (const File &file : std::as_const(m_files)) {
        QVariantMap record;
        record.insert(QStringLiteral("$class"), QVariant::fromValue(PlistUid {3}));
        record.insert(QStringLiteral("RelativePath"), QVariant::fromValue(PlistUid {2}));
        record.insert(QStringLiteral("Size"), file.size);
        record.insert(QStringLiteral("LastModified"), file.modified);
        record.insert(QStringLiteral("LastStatusChange"), file.modified);
        record.insert(QStringLiteral("Birth"), file.modified);
        // Octal Unix modes: a directory with 0755 for flags 2, otherwise a regular file with 0644.
        record.insert(QStringLiteral("Mode"), qint64(file.flags == 2 ? 040755 : 0100644));
        record.insert(QStringLiteral("InodeNumber"), inode++);
        record.insert(QStringLiteral("UserID"), qint64(501));
        record.insert(QStringLiteral("GroupID"), qint64(501));
        record.insert(QStringLiteral("ProtectionClass"), qint64(3));
        record.insert(QStringLiteral("Flags"), qint64(0));
        QVariantMap klass;
        klass.insert(QStringLiteral("$classname"), QStringLiteral("MBFile"));
        klass.insert(
            QStringLiteral("$classes"), QVariantList {QStringLiteral("MBFile"), QStringLiteral("NSObject")});
        QVariantMap archive;
        archive.insert(QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver"));
        archive.insert(QStringLiteral("$version"), qint64(100000));
        archive.insert(QStringLiteral("$top"),
            QVariantMap {{QStringLiteral("root"), QVariant::fromValue(PlistUid {1})}});
        // The order must match the indexes used above: 0 is the null marker, 1 the record that
        // $top points to, 2 the path, and 3 the class description.
        archive.insert(QStringLiteral("$objects"),
            QVariantList {QStringLiteral("$null"), record, file.relativePath, klass});
        const QByteArray blob = PropertyList::toData(archive, PropertyList::Format::Binary);
        manifest.exec(
            QStringLiteral(
                "INSERT INTO Files (fileID, domain, relativePath, flags, file) VALUES (?1, ?2, ?3, ?4, ?5)"),
            {file.fileID, file.domain, file.relativePath, file.flags, blob});
    }
    manifest.commit();
}

// Records follow each other without separators, so every field must keep its order and width.
// Domain "HomeDomain" and path "a.txt" take 12 + 7 bytes, the three absent strings 6 and the fixed
// fields 40, together 65. File IDs are not stored, so an ID given to addRawManifestRow() has no
// effect in this format.
void BackupFixture::writeManifestMbdb()
{
    // The explicit length keeps the final zero byte, at which a plain C string would end.
    QByteArray out("mbdb\x05\x00", 6);
    qint64 inode = 1000;
    for (const File &file : std::as_const(m_files)) {
        appendMbdbString(out, file.domain.toUtf8());
        appendMbdbString(out, file.relativePath.toUtf8());
        appendMbdbString(out, QByteArray(), false); // link target
        appendMbdbString(out, QByteArray(), false); // data hash
        appendMbdbString(out, QByteArray(), false); // encryption key
        // The same modes as in writeManifestDb(), in hexadecimal: 0x41ED is 040755 and 0x81A4 is
        // 0100644.
        appendBig(out, file.flags == 2 ? 0x41ED : 0x81A4, 2);
        appendBig(out, quint64(inode++), 8);
        appendBig(out, 501, 4);
        appendBig(out, 501, 4);
        // One timestamp fills all three time fields, each 32 bits wide.
        appendBig(out, quint64(file.modified), 4);
        appendBig(out, quint64(file.modified), 4);
        appendBig(out, quint64(file.modified), 4);
        appendBig(out, quint64(file.size), 8);
        out.append(char(3)); // protection class
        out.append(char(0)); // no properties
    }
    QFile mbdb(m_folder + QStringLiteral("/Manifest.mbdb"));
    if (!mbdb.open(QIODevice::WriteOnly) || mbdb.write(out) != out.size())
        qFatal("fixture: cannot write Manifest.mbdb");
}

void BackupFixture::writePlists()
{
    QVariantMap info;
    info.insert(QStringLiteral("Product Version"), m_productVersion);
    info.insert(QStringLiteral("Product Type"), QStringLiteral("iPhone14,2"));
    info.insert(QStringLiteral("Device Name"), QStringLiteral("Fixture iPhone"));
    info.insert(QStringLiteral("Display Name"), QStringLiteral("Fixture iPhone"));
    info.insert(QStringLiteral("Unique Identifier"), QStringLiteral("00008030-0000000000000000"));
    info.insert(QStringLiteral("Last Backup Date"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    PropertyList::writeFile(m_folder + QStringLiteral("/Info.plist"), info, PropertyList::Format::Xml);
    QVariantMap manifest;
    // Only this flag reflects setEncrypted(); the stored files and the manifest are written in the
    // same way whatever its value.
    manifest.insert(QStringLiteral("IsEncrypted"), m_encrypted);
    // The version has to agree with the manifest format that was written beside it.
    manifest.insert(QStringLiteral("Version"),
        m_manifest == Manifest::Db ? QStringLiteral("10.0") : QStringLiteral("9.1"));
    manifest.insert(
        QStringLiteral("Lockdown"), QVariantMap {{QStringLiteral("ProductVersion"), m_productVersion}});
    PropertyList::writeFile(
        m_folder + QStringLiteral("/Manifest.plist"), manifest, PropertyList::Format::Binary);
    QVariantMap status;
    status.insert(QStringLiteral("IsFullBackup"), false);
    status.insert(QStringLiteral("Version"), QStringLiteral("3.3"));
    status.insert(QStringLiteral("BackupState"), QStringLiteral("new"));
    PropertyList::writeFile(m_folder + QStringLiteral("/Status.plist"), status, PropertyList::Format::Binary);
}

// The sorted map lets two snapshots be compared directly, and any added, removed or changed file
// makes them differ. Empty folders leave no trace in it.
QMap<QString, QByteArray> BackupFixture::hashTree(const QString &folder)
{
    QMap<QString, QByteArray> hashes;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir root(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is still listed, with an empty hash.
        QByteArray hash;
        if (file.open(QIODevice::ReadOnly)) {
            QCryptographicHash sha(QCryptographicHash::Sha256);
            sha.addData(&file);
            hash = sha.result();
        }
        hashes.insert(root.relativeFilePath(path), hash);
    }
    return hashes;
}

// Keeps fractions of a second: 978307201500 ms since 1970 gives 1.5. Dates before 2001 come out
// negative.
double BackupFixture::seconds2001(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kSeconds1970To2001);
}

// Stays in integers because a double is exact only up to 2^53, about 104 days of nanoseconds.
// 978307201500 ms gives 1500 * 1000000 = 1500000000.
qint64 BackupFixture::nanoseconds2001(const QDateTime &date)
{
    return (date.toMSecsSinceEpoch() - kSeconds1970To2001 * 1000) * 1000000;
}

// Places the text between a fixed header and trailer, preceded by its length in UTF-8 bytes rather
// than characters. Both literals contain zero bytes, so their lengths, 73 and 32, are passed
// explicitly and must change along with them.
QByteArray BackupFixture::attributedBody(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@"
                   "\x84\x84\x84\x12NSAttributedString\x00\x84\x84\x08NSObject\x00\x85\x92\x84\x84\x84\x08NSS"
                   "tring\x01\x94\x84\x01+",
        73);
    if (utf8.size() < 0x80) {
        out.append(char(utf8.size()));
    } else if (utf8.size() < 0x10000) {
        // From 0x80 up, the length needs a marker byte followed by a little-endian number. 300
        // bytes are written as 81 2C 01.
        out.append(char(0x81));
        out.append(char(utf8.size() & 0xff));
        out.append(char((utf8.size() >> 8) & 0xff));
    } else {
        out.append(char(0x82));
        for (int i = 0; i < 4; ++i)
            out.append(char((utf8.size() >> (8 * i)) & 0xff));
    }
    out.append(utf8);
    out.append("\x86\x84\x02iI\x01\x05\x92\x84\x84\x84\x0cNSDictionary\x00\x94\x84\x01i\x00\x86\x86", 32);
    return out;
}

// Builds the messages from the inside out, since each one is stored behind its length. For the
// text "ab" the note is 12 02 61 62 2A 02 08 02: the text in field 2, then one run of length 2 in
// field 5.
QByteArray BackupFixture::noteBody(const QString &text, const QStringList &attachmentIds)
{
    QByteArray note;
    protoBytes(note, 2, text.toUtf8());
    int attachment = 0;
    // Splitting keeps empty parts, so n placeholders always give n + 1 parts, even when they are
    // adjacent or at either end of the text.
    const QStringList runs = text.split(QChar(0xFFFC));
    for (int i = 0; i < runs.size(); ++i) {
        if (!runs.at(i).isEmpty()) {
            QByteArray run;
            // Run lengths count UTF-16 units, as QString does, and add up to the length of the
            // text. "ab", a placeholder and "c" give runs of 2, 1 and 1.
            protoNumber(run, 1, quint64(runs.at(i).size()));
            protoBytes(note, 5, run);
        }
        if (i + 1 < runs.size()) {
            QByteArray info;
            // Identifiers are used up in text order. If there are fewer than placeholders, the
            // rest get an empty one; surplus identifiers are ignored.
            protoBytes(info, 1, attachmentIds.value(attachment++).toUtf8());
            protoBytes(info, 2, QByteArrayLiteral("public.jpeg"));
            QByteArray run;
            protoNumber(run, 1, 1);
            protoBytes(run, 12, info);
            protoBytes(note, 5, run);
        }
    }
    QByteArray document;
    protoNumber(document, 2, 0);
    protoBytes(document, 3, note);
    QByteArray root;
    protoBytes(root, 2, document);
    return gzip(root);
}

// Finds the page through SQLite's dbstat table, then overwrites it directly in the file. It also
// returns false if dbstat is not available in the SQLite build, or if the file cannot be opened or
// written.
bool BackupFixture::zeroLeafPage(const QString &path, const char *table)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *stmt = nullptr;
    qint64 page = 0, pageSize = 0;
    if (sqlite3_prepare_v2(db,
            "SELECT pageno, pgsize FROM dbstat WHERE name = ?1 AND pagetype = 'leaf' ORDER BY pageno", -1,
            &stmt, nullptr)
        == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
        QList<std::pair<qint64, qint64>> leaves;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            leaves.append({sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1)});
        // With at least three leaves the chosen one has a leaf before and after it in page order:
        // index 1 of 3, or index 2 of 4.
        if (leaves.size() >= 3) {
            page = leaves.at(leaves.size() / 2).first;
            pageSize = leaves.at(leaves.size() / 2).second;
        }
    }
    sqlite3_finalize(stmt);
    // The connection is closed before the file is changed behind SQLite's back.
    sqlite3_close(db);
    QFile file(path);
    // Page numbers start at 1, so page 5 with 4096-byte pages begins at byte 16384. ReadWrite
    // keeps the existing content, which WriteOnly would truncate.
    if (page <= 0 || pageSize <= 0 || !file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize))
        return false;
    return file.write(QByteArray(int(pageSize), '\0')) == pageSize;
}

// The handle and the chat get the fixed row ID 1, which the message and join rows refer to. A
// count of 0 leaves the conversation without messages.
void BackupFixture::addContactAndMessages(int count)
{
    const QString home = QStringLiteral("HomeDomain");
    auto &contacts = database(home, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    contacts.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First) VALUES (1, 'Ann')"));
    auto &sms = database(home, QStringLiteral("Library/SMS/sms.db"),
        {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")});
    sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+1', 'SMS')"));
    sms.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'c', '+1')"));
    // One transaction around the loop spares a commit for each row, which matters when count is
    // large enough to fill many pages.
    sms.begin();
    for (int i = 0; i < count; ++i) {
        sms.exec(QStringLiteral("INSERT INTO message (guid, text, handle_id, date) VALUES (?1, ?2, 1, ?3)"),
            {QStringLiteral("g%1").arg(i),
                QStringLiteral("message number %1 with some text to fill pages").arg(i), i});
        // The join row needs the ID of the message just inserted; it is read while building the
        // arguments, before this insert runs.
        sms.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"),
            {sms.lastInsertId()});
    }
    sms.commit();
}
