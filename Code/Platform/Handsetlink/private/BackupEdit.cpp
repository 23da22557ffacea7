/*
 * Replaces or adds files in an unencrypted backup and keeps its Manifest.db in step. apply()
 * drives one Edit through a fixed order: copy the manifest, open the copy, begin a transaction,
 * stage each change, commit and close, then rename everything into place. Until the renames the
 * work goes to ".editing" files beside the targets, and discard() removes these when a step fails.
 * The first failure stops the remaining changes, and its text reaches the caller through the
 * shared error string.
 */
#include "BackupEdit.h"

#include "Vaultopen/VaultFileRecord.h"
#include "Foundation/BackupFileId.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SqliteDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>

namespace BackupEdit {

namespace {

bool copyInto(const QString &from, const QString &to)
{
    // QFile::copy() refuses to overwrite, so a copy left by an earlier edit has to go first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A path component list that stays inside its domain.
bool isSafeRelative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    // Compares whole parts, so "a/../b" is refused while a name such as "a..b" passes.
    const QStringList parts = path.split(u'/');
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral("."));
}

// One edit of a backup. Manifest.db is edited in a copy beside it and every
// new file is written beside its target; only when all of that succeeded are
// they renamed into place, so a failed edit leaves the backup as it was.
class Edit
{
public:
    Edit(const QString &backupFolder, QString *error)
        : m_backupFolder(backupFolder)
        , m_manifestDb(backupFolder + QStringLiteral("/Manifest.db"))
        , m_manifestCopy(m_manifestDb + QStringLiteral(".editing"))
        , m_error(error)
    { }
    ~Edit() { finalize(); }
    Edit(const Edit &) = delete;
    Edit &operator=(const Edit &) = delete;

    bool copyManifest();
    bool openCopy();
    bool begin();
    bool change(const Change &change);
    bool commit(bool ok);
    bool moveIntoPlace();
    void discard();

private:
    // A finished copy and the place it will take. Both lie in the same folder, so the later rename
    // stays on one file system and moves no data.
    struct Staged
    {
        QString temp;
        QString target;
    };

    bool lookUp(const QString &id, VaultFileRecord *record);
    bool stageFile(const Change &change, const QString &id, VaultFileRecord &record);
    bool writeRecord(const Change &change, const QString &id, int flags, VaultFileRecord &record);
    void finalize();

    const QString m_backupFolder;
    const QString m_manifestDb;
    const QString m_manifestCopy;
    // Belongs to the caller and is written without a test, so it must not be null.
    QString *m_error;
    QList<Staged> m_staged;
    SqliteDatabase m_db;
    std::unique_ptr<SqliteQuery> m_select;
    std::unique_ptr<SqliteQuery> m_upsert;
    // Read once, so every record changed by one edit carries the same time.
    const qint64 m_now = QDateTime::currentSecsSinceEpoch();
};

bool Edit::copyManifest()
{
    if (!QFileInfo(m_manifestDb).isFile() || !copyInto(m_manifestDb, m_manifestCopy)) {
        *m_error = QStringLiteral("no Manifest.db to edit");
        return false;
    }
    return true;
}

bool Edit::openCopy()
{
    if (!m_db.open(m_manifestCopy, SqliteDatabase::OpenMode::ReadWrite)) {
        *m_error = QStringLiteral("Manifest.db does not open");
        return false;
    }
    return true;
}

bool Edit::begin()
{
    // One transaction holds all the record changes; closing the copy without COMMIT drops them. A
    // failure in this method sets no error text, which apply() makes up for.
    if (!m_db.exec("BEGIN"))
        return false;
    // Both statements are prepared once and run again for each change, which is why their users
    // reset them after every step.
    m_select
        = std::make_unique<SqliteQuery>(m_db, QStringLiteral("SELECT file FROM Files WHERE fileID = ?1"));
    m_upsert = std::make_unique<SqliteQuery>(m_db,
        QStringLiteral("INSERT OR REPLACE INTO Files (fileID, domain, relativePath, flags, file) VALUES (?1, "
                       "?2, ?3, ?4, ?5)"));
    return m_select->isValid() && m_upsert->isValid();
}

// The record the manifest holds for a file, when it has one that reads.
bool Edit::lookUp(const QString &id, VaultFileRecord *record)
{
    bool known = false;
    m_select->bind(1, id);
    // The blob is decoded before the reset, while the row is still current. A missing row, a value
    // that is no blob and an archive that does not decode all count as unknown.
    if (m_select->step() && m_select->isBlob(0))
        known = VaultFileRecord::fromArchive(m_select->blob(0), record);
    m_select->reset();
    return known;
}

// The file's new content, copied beside its place in the backup.
bool Edit::stageFile(const Change &change, const QString &id, VaultFileRecord &record)
{
    const QFileInfo local(change.localPath);
    // isFile() follows links, so a link to a file has to be turned away by its own test.
    if (!local.isFile() || local.isSymLink()) {
        *m_error = QStringLiteral("no file at %1").arg(change.localPath);
        return false;
    }
    // Contents are spread over subfolders named by the first two characters of the id: an id
    // starting "ab12" goes to "ab/ab12...".
    const QString folder = m_backupFolder + u'/' + id.left(2);
    const QString target = folder + u'/' + id;
    const QString temp = target + QStringLiteral(".editing");
    if (!QDir().mkpath(folder) || !copyInto(change.localPath, temp)) {
        *m_error = QStringLiteral("could not write %1").arg(target);
        return false;
    }
    // Listed only once the copy is whole, since moveIntoPlace() renames everything on this list.
    m_staged.append({temp, target});
    record.size = local.size();
    return true;
}

bool Edit::writeRecord(const Change &change, const QString &id, int flags, VaultFileRecord &record)
{
    record.lastModified = m_now;
    record.lastStatusChange = m_now;
    const QByteArray archive = record.toArchive();
    m_upsert->bind(1, id);
    m_upsert->bind(2, change.domain);
    m_upsert->bind(3, change.relativePath);
    m_upsert->bind(4, qint64(flags));
    m_upsert->bindBlob(5, archive);
    // An INSERT yields no row, so step() returning false is the normal end here; failed() tells it
    // from an error.
    const bool ok = !m_upsert->step() && !m_upsert->failed();
    m_upsert->reset();
    if (!ok)
        *m_error = QStringLiteral("Manifest.db write failed");
    return ok;
}

bool Edit::change(const Change &change)
{
    if (change.domain.isEmpty() || !isSafeRelative(change.relativePath)) {
        *m_error = QStringLiteral("refused path %1").arg(change.relativePath);
        return false;
    }
    const QString id = BackupFileId::of(change.domain, change.relativePath);
    VaultFileRecord record;
    const bool known = lookUp(id, &record);
    // A known file keeps the rest of its record, and only its size and dates change. For an
    // unknown one the record starts afresh, because a failed decode may have filled part of it.
    if (!known) {
        record = VaultFileRecord();
        record.relativePath = change.relativePath;
        record.protectionClass = 3;
        record.birth = m_now;
    }
    // The flags column tells the kinds apart: 1 for a file, 2 for a folder.
    int flags = 1;
    if (change.folder) {
        if (known)
            return true; // the folder record is there
        flags = 2;
        // Octal: 040000 marks a directory and 0755 holds its permissions.
        record.mode = 040755;
        record.protectionClass = 0;
    } else if (!stageFile(change, id, record)) {
        return false;
    }
    return writeRecord(change, id, flags, record);
}

void Edit::finalize()
{
    m_select.reset();
    m_upsert.reset();
}

// Commits the edited copy when every change went in, and closes it.
bool Edit::commit(bool ok)
{
    // The statements must go before the database closes, as SQLite keeps a connection alive while
    // prepared statements remain.
    finalize();
    ok = ok && m_db.exec("COMMIT");
    m_db.close();
    return ok;
}

// Everything is written beside its target: now the renames.
bool Edit::moveIntoPlace()
{
    for (const Staged &s : std::as_const(m_staged)) {
        // The C rename replaces an existing target on POSIX systems, where QFile::rename() would
        // refuse. Manifest.db follows after this loop, so the new records take their place only
        // once every content rename has worked.
        if (std::rename(QFile::encodeName(s.temp).constData(), QFile::encodeName(s.target).constData())
            != 0) {
            *m_error = QStringLiteral("could not replace %1").arg(s.target);
            discard();
            return false;
        }
    }
    if (std::rename(
            QFile::encodeName(m_manifestCopy).constData(), QFile::encodeName(m_manifestDb).constData())
        != 0) {
        *m_error = QStringLiteral("could not replace Manifest.db");
        QFile::remove(m_manifestCopy);
        return false;
    }
    return true;
}

void Edit::discard()
{
    for (const Staged &s : std::as_const(m_staged))
        QFile::remove(s.temp);
    QFile::remove(m_manifestCopy);
}

} // namespace

bool apply(const QString &backupFolder, const QList<Change> &changes, QString *error)
{
    const QVariantMap manifest
        = PropertyList::readFile(backupFolder + QStringLiteral("/Manifest.plist")).toMap();
    // In an encrypted backup both Manifest.db and the contents are ciphertext, so there are no
    // plain records to edit.
    if (manifest.value(QStringLiteral("IsEncrypted")).toBool()) {
        *error = QStringLiteral("the backup is encrypted");
        return false;
    }
    Edit edit(backupFolder, error);
    if (!edit.copyManifest())
        return false;
    if (!edit.openCopy()) {
        edit.discard();
        return false;
    }
    bool ok = edit.begin();
    for (const Change &change : changes) {
        if (!ok)
            break;
        ok = edit.change(change);
    }
    // Called after a failed change as well, because it also releases the statements and closes the
    // copy before discard() deletes it.
    if (!edit.commit(ok)) {
        // Keeps the more exact text of a failed step. The string should be empty on entry, or an
        // old message would stand in for this one.
        if (error->isEmpty())
            *error = QStringLiteral("Manifest.db write failed");
        edit.discard();
        return false;
    }
    return edit.moveIntoPlace();
}

} // namespace BackupEdit
