/*
 * Turns an unencrypted backup folder into an encrypted one. encryptBackup checks the source,
 * starts a VaultBackupWriter and passes it to the local Writer, which walks the file list in
 * Manifest.db or Manifest.mbdb, encrypts the content it finds and puts each new key into its
 * record. The manifest can be finished only after its files, because their keys are stored in it.
 * Manifest.plist comes last, since it carries the keybag and the key of Manifest.db.
 */
#include "VaultEncryptor.h"

#include "VaultBackupWriter.h"
#include "VaultFileRecord.h"
#include "VaultMbdb.h"
#include "private/PlistNode.h"

#include "Foundation/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// Answers false so that a failing bool method can set its message and leave in one statement; with
// a null error the text is dropped.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The state of one run. It keeps a reference to the backup writer and the caller's error pointer,
// so both must outlive it, and the backup writer must already have been begun.
class Writer
{
public:
    Writer(const QString &source, const QString &destination, VaultBackupWriter &writer,
        const VaultEncryptor::Options &options, QString *error)
        : m_source(source)
        , m_destination(destination)
        , m_writer(writer)
        , m_options(options)
        , m_error(error)
    { }

    // The source path of a file and the matching destination path, or empty when the backup holds no content
    // for it.
    bool locate(const QString &fileID, QString *sourcePath, QString *targetPath)
    {
        // A file ID starting with "ab" is looked for in the subfolder "ab" first and then directly
        // in the source folder. The target repeats whichever layout was found.
        const QString folder = fileID.left(2);
        const QString hashed = m_source + u'/' + folder + u'/' + fileID;
        if (QFileInfo(hashed).isFile()) {
            if (!QDir().mkpath(m_destination + u'/' + folder))
                return false;
            *sourcePath = hashed;
            *targetPath = m_destination + u'/' + folder + u'/' + fileID;
            return true;
        }
        const QString flat = m_source + u'/' + fileID;
        if (QFileInfo(flat).isFile()) {
            *sourcePath = flat;
            *targetPath = m_destination + u'/' + fileID;
            return true;
        }
        return false;
    }

    bool encryptManifestDb(QByteArray *manifestKey)
    {
        const QString plain = m_destination + QStringLiteral("/Manifest.db.plain");
        // QFile::copy does not overwrite, so a copy left by an earlier run would make the next
        // line fail.
        QFile::remove(plain);
        if (!QFile::copy(m_source + QStringLiteral("/Manifest.db"), plain))
            return setError(m_error, QStringLiteral("Could not copy Manifest.db."));
        // The copy takes over the source's permissions. A read-only Manifest.db would otherwise
        // give a copy whose records cannot be updated.
        QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
        // The file keys go into the records, so this has to precede the encryption of the
        // database. The connection is local to updateRecords and is gone before the file is
        // encrypted or renamed.
        bool ok = updateRecords(plain);
        if (ok && m_options.encryptManifestDb) {
            ok = encryptManifest(plain, manifestKey);
        } else if (ok) {
            const QString target = m_destination + QStringLiteral("/Manifest.db");
            QFile::remove(target);
            ok = QFile::rename(plain, target)
                || setError(m_error, QStringLiteral("Could not write Manifest.db."));
        }
        // After a successful rename there is nothing left under this name; on the other paths this
        // removes the unencrypted working copy, also when a step failed.
        QFile::remove(plain);
        QFile::remove(plain + QStringLiteral("-journal"));
        return ok;
    }

    bool encryptMbdb()
    {
        QFile file(m_source + QStringLiteral("/Manifest.mbdb"));
        if (!file.open(QIODevice::ReadOnly))
            return setError(m_error, QStringLiteral("Could not read Manifest.mbdb."));
        QList<VaultMbdbRecord> records;
        if (!VaultMbdb::parse(file.readAll(), &records, m_error))
            return false;
        for (VaultMbdbRecord &record : records) {
            QString sourcePath, targetPath;
            // A record without content to encrypt stays in the list unchanged.
            if (!locate(record.fileID(), &sourcePath, &targetPath))
                continue;
            quint32 cls = 0;
            const QByteArray stored
                = m_writer.encryptFileOfClass(sourcePath, targetPath, record.protectionClass, &cls, m_error);
            if (stored.isEmpty())
                return false;
            record.encryptionKey = stored;
            // The class used can differ from the one the record named, and the key can be
            // unwrapped only with the class that wrapped it, so the two are updated together.
            record.protectionClass = quint8(cls);
        }
        QFile out(m_destination + QStringLiteral("/Manifest.mbdb"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(VaultMbdb::serialize(records)) < 0)
            return setError(m_error, QStringLiteral("Could not write Manifest.mbdb."));
        return true;
    }

private:
    bool updateRecords(const QString &plain)
    {
        SqliteDatabase db;
        if (!db.open(plain, SqliteDatabase::OpenMode::ReadWrite))
            return setError(m_error, QStringLiteral("Could not open Manifest.db."));
        // One transaction spans all the updates. The early returns below never reach COMMIT, and
        // encryptManifestDb then deletes the working copy.
        db.exec("BEGIN");
        auto select = std::make_unique<SqliteQuery>(db, QStringLiteral("SELECT fileID, file FROM Files"));
        auto update = std::make_unique<SqliteQuery>(
            db, QStringLiteral("UPDATE Files SET file = ?1 WHERE fileID = ?2"));
        if (!select->isValid() || !update->isValid())
            return setError(m_error, QStringLiteral("Manifest.db has no Files table."));
        struct Change
        {
            QString fileID;
            QByteArray blob;
        };
        // The new records are held in memory until the query has ended, because updating a table
        // while a SELECT walks it can affect the rows still to come.
        QList<Change> changes;
        while (select->step()) {
            const QString fileID = select->text(0);
            const QByteArray blob = select->blob(1);
            // The ID becomes part of the paths built in locate. Refusing separators and dots keeps
            // a name such as "../x" from leading out of the source and destination folders.
            if (fileID.size() != 40 || fileID.contains(u'/') || fileID.contains(u'.'))
                return setError(m_error, QStringLiteral("Manifest.db lists an invalid file name."));
            QString sourcePath, targetPath;
            if (!locate(fileID, &sourcePath, &targetPath))
                continue;
            const QByteArray updated = m_writer.encryptFile(sourcePath, targetPath, blob, m_error);
            if (updated.isEmpty())
                return false;
            changes.append({fileID, updated});
        }
        // Destroys the SELECT before the updates begin. This is the pointer's reset;
        // update->reset() in the loop is the statement's own, which readies it for the next pair
        // of values.
        select.reset();
        for (const Change &change : std::as_const(changes)) {
            update->bindBlob(1, change.blob);
            update->bind(2, change.fileID);
            // An UPDATE without a RETURNING clause yields no row, so a true step is treated as an
            // error just like a reported failure.
            if (update->step() || update->failed())
                return setError(m_error, QStringLiteral("Could not update Manifest.db."));
            update->reset();
        }
        // The statement is destroyed first so that it is no longer open on the connection when the
        // transaction is committed.
        update.reset();
        if (!db.exec("COMMIT"))
            return setError(m_error, QStringLiteral("Could not update Manifest.db."));
        return true;
    }

    bool encryptManifest(const QString &plain, QByteArray *manifestKey)
    {
        if (!m_writer.encryptManifestDb(plain, m_destination + QStringLiteral("/Manifest.db"), m_error))
            return false;
        *manifestKey = m_writer.manifestKey();
        return true;
    }

    QString m_source;
    QString m_destination;
    VaultBackupWriter &m_writer;
    VaultEncryptor::Options m_options;
    QString *m_error;
};

} // namespace

bool VaultEncryptor::encryptBackup(const QString &source, const QString &destination,
    const QByteArray &password, const Options &options, QString *error)
{
    const QDir src(source);
    PlistPtr manifest = PlistNode::readFile(src.filePath(QStringLiteral("Manifest.plist")));
    if (!manifest || plist_get_node_type(manifest.get()) != PLIST_DICT)
        return setError(error, QStringLiteral("The source has no readable Manifest.plist."));
    if (PlistNode::boolean(manifest.get(), "IsEncrypted"))
        return setError(error, QStringLiteral("The source backup is already encrypted."));
    if (!QDir().mkpath(destination))
        return setError(error, QStringLiteral("Could not create the destination."));
    // canonicalFilePath is empty for a path that does not exist, so the folder has to be created
    // before this test. Canonical paths also match when one of them goes through a link or "..".
    // Past this point the code removes and replaces files in the destination, which must therefore
    // not be the source.
    if (QFileInfo(destination).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        return setError(error, QStringLiteral("The destination is the source."));

    VaultBackupWriter backupWriter;
    if (!backupWriter.begin(password, options, error))
        return false;
    const QByteArray keyBag = backupWriter.keyBag();

    Writer writer(source, destination, backupWriter, options, error);
    QByteArray manifestKey;
    // Manifest.db takes precedence when both lists are present.
    if (QFileInfo::exists(src.filePath(QStringLiteral("Manifest.db")))) {
        if (!writer.encryptManifestDb(&manifestKey))
            return false;
    } else if (QFileInfo::exists(src.filePath(QStringLiteral("Manifest.mbdb")))) {
        if (!writer.encryptMbdb())
            return false;
    } else {
        return setError(error, QStringLiteral("The source has neither Manifest.db nor Manifest.mbdb."));
    }

    for (const QString &name : {QStringLiteral("Info.plist"), QStringLiteral("Status.plist")}) {
        const QString from = src.filePath(name);
        const QString to = QDir(destination).filePath(name);
        if (!QFileInfo::exists(from))
            continue;
        QFile::remove(to);
        if (!QFile::copy(from, to))
            return setError(error, QStringLiteral("Could not copy %1.").arg(name));
    }

    // The dictionary takes ownership of each new node, so none is freed here. These edits change
    // the tree in memory; the source's Manifest.plist keeps its content.
    plist_dict_set_item(
        manifest.get(), "BackupKeyBag", plist_new_data(keyBag.constData(), uint64_t(keyBag.size())));
    // Empty for a backup listed by Manifest.mbdb and when encryptManifestDb is off; no ManifestKey
    // entry is added then.
    if (!manifestKey.isEmpty())
        plist_dict_set_item(manifest.get(), "ManifestKey",
            plist_new_data(manifestKey.constData(), uint64_t(manifestKey.size())));
    plist_dict_set_item(manifest.get(), "IsEncrypted", plist_new_bool(1));
    // Written after the other steps have succeeded, so a run that failed earlier has not written a
    // manifest announcing an encrypted backup.
    QFile out(QDir(destination).filePath(QStringLiteral("Manifest.plist")));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(PlistNode::toBinary(manifest.get())) < 0)
        return setError(error, QStringLiteral("Could not write Manifest.plist."));
    return true;
}
