/*
 * Writes small phone backups for tests, with either a Manifest.db or a Manifest.mbdb, and edits or
 * reads back existing ones. Both writers start with the same three plists, then add one folder
 * entry per domain ahead of its first file, and store contents under the file's ID. The editing
 * helpers need an encrypted backup: they take the key bag from Manifest.plist and either replace
 * it there or unlock it to decrypt Manifest.db, edit it and encrypt it again. Failure comes back
 * as false or as an empty result.
 */
#include "VaultFixture.h"

#include "Vaultopen/VaultFileRecord.h"
#include "Vaultopen/VaultKeyBag.h"
#include "Vaultopen/VaultMbdb.h"

#include <openssl/evp.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>

#include <memory>

namespace VaultFixture {

namespace {

// The schema of Manifest.db as iOS writes it.
const char kManifestSchema[] = "CREATE TABLE Files (fileID TEXT PRIMARY KEY, domain TEXT, relativePath TEXT, "
                               "flags INTEGER, file BLOB);"
                               "CREATE INDEX FilesDomainIdx ON Files(domain);"
                               "CREATE INDEX FilesRelativePathIdx ON Files(relativePath);"
                               "CREATE INDEX FilesFlagsIdx ON Files(flags);"
                               "CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB);";

const qint64 kTime = 1700000000; // a fixed backup date

// Always returns false, so a caller can set the message and leave in one statement. A null error
// is allowed and drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Takes ownership of dict and frees it whether or not the write succeeds, so the caller must not
// use it afterwards.
bool writePlist(const QString &path, plist_t dict)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &xml, &length);
    const bool ok = writeFile(path, QByteArray(xml, length));
    plist_to_xml_free(xml);
    plist_free(dict);
    return ok;
}

bool writeTopPlists(const QString &dir)
{
    plist_t info = plist_new_dict();
    plist_dict_set_item(info, "Device Name", plist_new_string("Test Phone"));
    plist_dict_set_item(info, "Unique Identifier", plist_new_string("00008030-001A2B3C4D5E6F70"));
    plist_dict_set_item(info, "Product Version", plist_new_string("16.4"));
    // Plist dates count seconds from the start of 2001, not 1970, hence the subtraction:
    // 1700000000 - 978307200 = 721692800, which fits in 32 bits.
    plist_dict_set_item(info, "Last Backup Date", plist_new_date(int32_t(kTime - 978307200), 0));
    plist_t manifest = plist_new_dict();
    plist_dict_set_item(manifest, "IsEncrypted", plist_new_bool(0));
    plist_dict_set_item(manifest, "Version", plist_new_string("10.0"));
    plist_dict_set_item(manifest, "Date", plist_new_date(int32_t(kTime - 978307200), 0));
    plist_t lockdown = plist_new_dict();
    plist_dict_set_item(lockdown, "UniqueDeviceID", plist_new_string("00008030-001A2B3C4D5E6F70"));
    plist_dict_set_item(lockdown, "ProductVersion", plist_new_string("16.4"));
    // The manifest now owns lockdown, which is freed along with it.
    plist_dict_set_item(manifest, "Lockdown", lockdown);
    plist_t status = plist_new_dict();
    plist_dict_set_item(status, "IsFullBackup", plist_new_bool(0));
    plist_dict_set_item(status, "BackupState", plist_new_string("new"));
    return writePlist(dir + QStringLiteral("/Info.plist"), info)
        && writePlist(dir + QStringLiteral("/Manifest.plist"), manifest)
        && writePlist(dir + QStringLiteral("/Status.plist"), status);
}

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

// AES-256 in CBC mode with an all-zero start vector and OpenSSL's default padding. Encrypting adds
// 1 to 16 bytes, so 4096 bytes become 4112, and decrypting takes them off again. Any failure, such
// as bad padding after a wrong key, gives an empty array.
QByteArray cbc(bool encrypt, const QByteArray &in, const unsigned char *key)
{
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    const unsigned char iv[16] = {};
    EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0);
    // Update and Final together can write more than the input length, so there is spare room that
    // is cut off at the end.
    QByteArray out(in.size() + 32, '\0');
    int n = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &n,
            reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + n, &tail) != 1)
        return {};
    out.truncate(n + tail);
    return out;
}

// A file that is missing or cannot be parsed leaves root null, which callers must test. Otherwise
// the caller owns the result and has to free it.
plist_t readPlist(const QString &path)
{
    const QByteArray data = readFile(path);
    plist_t root = nullptr;
    plist_from_memory(data.constData(), uint32_t(data.size()), &root);
    return root;
}

// Returns a copy, because the pointer from the library belongs to the node and ends with the
// plist. A missing key or a node of another type gives an empty array.
QByteArray plistData(plist_t dict, const char *key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_DATA)
        return {};
    uint64_t length = 0;
    const char *p = plist_get_data_ptr(node, &length);
    return QByteArray(p, qsizetype(length));
}

// Reads the bag, lets change alter the copy and writes the whole Manifest.plist back. The plist is
// saved even if change did nothing, and writePlist frees root.
bool rewriteKeyBag(const QString &dir, const std::function<void(QByteArray &)> &change)
{
    const QString path = dir + QStringLiteral("/Manifest.plist");
    plist_t root = readPlist(path);
    if (!root)
        return false;
    QByteArray bag = plistData(root, "BackupKeyBag");
    change(bag);
    plist_dict_set_item(root, "BackupKeyBag", plist_new_data(bag.constData(), uint64_t(bag.size())));
    return writePlist(path, root);
}

} // namespace

// The ID is the SHA-1 of domain, hyphen and path, as 40 hex digits. A folder row has an empty
// path, so for HomeDomain the hashed text is "HomeDomain-".
QString fileID(const QString &domain, const QString &relativePath)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((domain + u'-' + relativePath).toUtf8(), QCryptographicHash::Sha1).toHex());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Empty data succeeds and leaves an empty file, since 0 bytes written equals the size 0.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// The folder must not hold a Manifest.db with these tables yet, as creating them a second time
// fails. Listing the same domain and path twice fails too, because fileID is the primary key.
bool writeBackup(const QString &dir, const QList<File> &files, QString *error)
{
    if (!QDir().mkpath(dir) || !writeTopPlists(dir))
        return fail(error, QStringLiteral("cannot write the plists"));
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(dir + QStringLiteral("/Manifest.db")).constData(), &db) != SQLITE_OK)
        return fail(error, QStringLiteral("cannot create Manifest.db"));
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> guard(db, sqlite3_close);
    if (sqlite3_exec(db, kManifestSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(error, QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Files VALUES (?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr);
    // Declared after the database guard and so destroyed before it: sqlite3_close refuses to close
    // while a statement is still open.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> stmtGuard(insert, sqlite3_finalize);
    auto addRow = [&](const QString &domain, const QString &path, int flags, const VaultFileRecord &record) {
        const QByteArray id = fileID(domain, path).toLatin1();
        const QByteArray d = domain.toUtf8();
        const QByteArray p = path.toUtf8();
        const QByteArray blob = record.toArchive();
        // The byte arrays end with this call while the bindings stay on the statement, so SQLite
        // is told to make its own copies.
        sqlite3_bind_text(insert, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, d.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, p.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, flags);
        sqlite3_bind_blob(insert, 5, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        const bool ok = sqlite3_step(insert) == SQLITE_DONE;
        // A statement that has been stepped must be reset before new values can be bound for the
        // next row.
        sqlite3_reset(insert);
        return ok;
    };
    QSet<QString> domains;
    // Counts folders and files together: the first folder gets 1001, its first file 1002, and a
    // second file in that domain 1003.
    quint64 inode = 1000;
    for (const File &file : files) {
        // The set ensures that a domain's folder row is added once, even if its files are not
        // listed next to each other.
        if (!domains.contains(file.domain)) {
            domains.insert(file.domain);
            VaultFileRecord folder;
            // Octal for a directory with permissions rwxr-xr-x.
            folder.mode = 040755;
            folder.inodeNumber = ++inode;
            folder.lastModified = folder.lastStatusChange = folder.birth = kTime;
            if (!addRow(file.domain, QString(), 2, folder))
                return fail(error, QStringLiteral("cannot insert a folder row"));
        }
        VaultFileRecord record;
        record.relativePath = file.relativePath;
        record.size = file.content.size();
        record.inodeNumber = ++inode;
        record.protectionClass = file.protectionClass;
        record.lastModified = record.lastStatusChange = record.birth = kTime;
        if (!addRow(file.domain, file.relativePath, 1, record))
            return fail(error, QStringLiteral("cannot insert a file row"));
        const QString id = fileID(file.domain, file.relativePath);
        // Contents go into a subfolder named after the first two digits of the ID, so an ID
        // starting with 3d lies in 3d/.
        QDir().mkpath(dir + u'/' + id.left(2));
        if (!writeFile(dir + u'/' + id.left(2) + u'/' + id, file.content))
            return fail(error, QStringLiteral("cannot write a file"));
    }
    return true;
}

// Unlike writeBackup, this puts the content files directly in dir, without subfolders. The records
// are collected along the way and serialized at the end, so a failed content write leaves no
// manifest.
bool writeMbdbBackup(const QString &dir, const QList<File> &files, QString *error)
{
    if (!QDir().mkpath(dir) || !writeTopPlists(dir))
        return fail(error, QStringLiteral("cannot write the plists"));
    QList<VaultMbdbRecord> records;
    QSet<QString> domains;
    for (const File &file : files) {
        if (!domains.contains(file.domain)) {
            domains.insert(file.domain);
            VaultMbdbRecord folder;
            folder.domain = file.domain;
            folder.mode = 040755;
            records.append(folder);
        }
        VaultMbdbRecord record;
        record.domain = file.domain;
        record.path = file.relativePath;
        record.size = quint64(file.content.size());
        record.protectionClass = quint8(file.protectionClass);
        record.dataHash = QCryptographicHash::hash(file.content, QCryptographicHash::Sha1);
        record.lastModified = record.lastAccessed = record.created = quint32(kTime);
        record.properties.append({QByteArray("com.apple.test"), QByteArray("1")});
        records.append(record);
        if (!writeFile(dir + u'/' + record.fileID(), file.content))
            return fail(error, QStringLiteral("cannot write a file"));
    }
    if (!writeFile(dir + QStringLiteral("/Manifest.mbdb"), VaultMbdb::serialize(records)))
        return fail(error, QStringLiteral("cannot write Manifest.mbdb"));
    return true;
}

// Works on a decrypted copy, edit.db, and replaces Manifest.db only if edit returns true. The copy
// is deleted afterwards in either case.
bool editEncryptedManifest(
    const QString &dir, const QByteArray &password, const std::function<bool(sqlite3 *)> &edit)
{
    plist_t root = readPlist(dir + QStringLiteral("/Manifest.plist"));
    if (!root)
        return false;
    const QByteArray bagData = plistData(root, "BackupKeyBag");
    const QByteArray manifestKey = plistData(root, "ManifestKey");
    plist_free(root);
    VaultKeyBag bag;
    // The 44 bytes are 4 for the protection class and 40 for the wrapped key, which unwraps to 32.
    // The class is read from the first byte alone.
    if (!bag.parse(bagData)
        || bag.unlock(password.constData(), size_t(password.size())) != VaultKeyBag::UnlockResult::Ok
        || manifestKey.size() != 44)
        return false;
    unsigned char key[32];
    const auto *raw = reinterpret_cast<const unsigned char *>(manifestKey.constData());
    if (!bag.unwrapKey(raw[0], raw + 4, 40, key))
        return false;
    const QString dbPath = dir + QStringLiteral("/Manifest.db");
    const QString plainPath = dir + QStringLiteral("/edit.db");
    if (!writeFile(plainPath, cbc(false, readFile(dbPath), key)))
        return false;
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(plainPath).constData(), &db) == SQLITE_OK && edit(db);
    // The database must be closed before its file is read back, so that the edit is completely on
    // disk.
    sqlite3_close(db);
    ok = ok && writeFile(dbPath, cbc(true, readFile(plainPath), key));
    QFile::remove(plainPath);
    return ok;
}

// An entry in the bag is a 4-byte tag, a 4-byte length and then the value, so the number starts 8
// bytes after the tag and ends at 12. It is stored with the high byte first: 10 becomes 00 00 00
// 0A. The first match alone is changed, and a missing tag returns false.
bool patchKeyBagNumber(const QString &dir, const char *tag, quint32 value)
{
    bool found = false;
    const bool written = rewriteKeyBag(dir, [&](QByteArray &bag) {
        const qsizetype at = bag.indexOf(QByteArray(tag, 4));
        if (at < 0 || at + 12 > bag.size())
            return;
        found = true;
        for (int i = 0; i < 4; ++i)
            bag[at + 8 + i] = char(value >> (24 - 8 * i));
    });
    return written && found;
}

bool truncateKeyBag(const QString &dir, int length)
{
    return rewriteKeyBag(dir, [&](QByteArray &bag) { bag.truncate(length); });
}

// Gives one line per row, sorted so that two manifests can be compared whatever order their rows
// are stored in. The record's own fields follow the four columns, but only if the blob can be
// decoded.
QStringList manifestRows(const QString &dbPath)
{
    QStringList rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it still has to be
        // closed.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT fileID, domain, relativePath, flags, file FROM Files", -1, &stmt, nullptr);
    // stmt stays null if the query cannot be prepared, for example without a Files table, and the
    // result is then empty.
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList fields;
        for (int c = 0; c < 4; ++c)
            fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
        VaultFileRecord record;
        const QByteArray blob(
            static_cast<const char *>(sqlite3_column_blob(stmt, 4)), sqlite3_column_bytes(stmt, 4));
        if (VaultFileRecord::fromArchive(blob, &record))
            fields << record.relativePath << QString::number(record.size) << QString::number(record.mode, 8)
                   << QString::number(record.inodeNumber) << QString::number(record.lastModified);
        rows << fields.join(u'|');
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    rows.sort();
    return rows;
}

} // namespace VaultFixture
