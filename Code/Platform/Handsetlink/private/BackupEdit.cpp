#include "BackupEdit.h"

#include "Foundation/PropertyList.h"
#include "Vaultopen/VaultFileRecord.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace BackupEdit {

namespace {

struct SqliteClose
{
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

bool copyInto(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A path component list that stays inside its domain.
bool isSafeRelative(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(u'/');
    return !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral("."));
}

} // namespace

QString fileId(const QString &domain, const QString &relativePath)
{
    return QString::fromLatin1(QCryptographicHash::hash((domain + u'-' + relativePath).toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString storedFile(const QString &backupFolder, const QString &fileID)
{
    const QString nested = backupFolder + u'/' + fileID.left(2) + u'/' + fileID;
    if (QFileInfo(nested).isFile())
        return nested;
    const QString flat = backupFolder + u'/' + fileID;
    return QFileInfo(flat).isFile() ? flat : QString();
}

bool apply(const QString &backupFolder, const QList<Change> &changes, QString *error)
{
    const QVariantMap manifest = PropertyList::readFile(backupFolder + QStringLiteral("/Manifest.plist")).toMap();
    if (manifest.value(QStringLiteral("IsEncrypted")).toBool()) {
        *error = QStringLiteral("the backup is encrypted");
        return false;
    }
    const QString manifestDb = backupFolder + QStringLiteral("/Manifest.db");
    const QString manifestCopy = manifestDb + QStringLiteral(".editing");
    if (!QFileInfo(manifestDb).isFile() || !copyInto(manifestDb, manifestCopy)) {
        *error = QStringLiteral("no Manifest.db to edit");
        return false;
    }

    struct Staged
    {
        QString temp;
        QString target;
    };
    QList<Staged> staged;
    auto discard = [&] {
        for (const Staged &s : std::as_const(staged))
            QFile::remove(s.temp);
        QFile::remove(manifestCopy);
    };

    sqlite3 *raw = nullptr;
    const QByteArray native = QFile::encodeName(manifestCopy);
    std::unique_ptr<sqlite3, SqliteClose> db(sqlite3_open_v2(native.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK ? raw : nullptr);
    if (!db) {
        sqlite3_close_v2(raw);
        discard();
        *error = QStringLiteral("Manifest.db does not open");
        return false;
    }
    bool ok = sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *select = nullptr;
    sqlite3_stmt *upsert = nullptr;
    ok = ok && sqlite3_prepare_v2(db.get(), "SELECT file FROM Files WHERE fileID = ?1", -1, &select, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db.get(), "INSERT OR REPLACE INTO Files (fileID, domain, relativePath, flags, file) VALUES (?1, ?2, ?3, ?4, ?5)", -1,
                                  &upsert, nullptr) == SQLITE_OK;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const Change &change : changes) {
        if (!ok)
            break;
        if (change.domain.isEmpty() || !isSafeRelative(change.relativePath)) {
            *error = QStringLiteral("refused path %1").arg(change.relativePath);
            ok = false;
            break;
        }
        const QString id = fileId(change.domain, change.relativePath);
        VaultFileRecord record;
        bool known = false;
        sqlite3_bind_text(select, 1, id.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_type(select, 0) == SQLITE_BLOB) {
            const QByteArray archive(static_cast<const char *>(sqlite3_column_blob(select, 0)), sqlite3_column_bytes(select, 0));
            known = VaultFileRecord::fromArchive(archive, &record);
        }
        sqlite3_reset(select);
        if (!known) {
            record = VaultFileRecord();
            record.relativePath = change.relativePath;
            record.protectionClass = 3;
            record.birth = now;
        }
        int flags = 1;
        if (change.folder) {
            if (known)
                continue; // the folder record is there
            flags = 2;
            record.mode = 040755;
            record.protectionClass = 0;
        } else {
            const QFileInfo local(change.localPath);
            if (!local.isFile() || local.isSymLink()) {
                *error = QStringLiteral("no file at %1").arg(change.localPath);
                ok = false;
                break;
            }
            const QString folder = backupFolder + u'/' + id.left(2);
            const QString target = folder + u'/' + id;
            const QString temp = target + QStringLiteral(".editing");
            if (!QDir().mkpath(folder) || !copyInto(change.localPath, temp)) {
                *error = QStringLiteral("could not write %1").arg(target);
                ok = false;
                break;
            }
            staged.append({temp, target});
            record.size = local.size();
        }
        record.lastModified = now;
        record.lastStatusChange = now;
        const QByteArray archive = record.toArchive();
        const QByteArray domain = change.domain.toUtf8(), path = change.relativePath.toUtf8(), fileID = id.toUtf8();
        sqlite3_bind_text(upsert, 1, fileID.constData(), int(fileID.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, domain.constData(), int(domain.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 3, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(upsert, 4, flags);
        sqlite3_bind_blob(upsert, 5, archive.constData(), int(archive.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(upsert) == SQLITE_DONE;
        sqlite3_reset(upsert);
        if (!ok)
            *error = QStringLiteral("Manifest.db write failed");
    }
    sqlite3_finalize(select);
    sqlite3_finalize(upsert);
    ok = ok && sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    db.reset();
    if (!ok) {
        if (error->isEmpty())
            *error = QStringLiteral("Manifest.db write failed");
        discard();
        return false;
    }
    // Everything is written beside its target: now the renames.
    for (const Staged &s : std::as_const(staged)) {
        if (std::rename(QFile::encodeName(s.temp).constData(), QFile::encodeName(s.target).constData()) != 0) {
            *error = QStringLiteral("could not replace %1").arg(s.target);
            discard();
            return false;
        }
    }
    if (std::rename(QFile::encodeName(manifestCopy).constData(), QFile::encodeName(manifestDb).constData()) != 0) {
        *error = QStringLiteral("could not replace Manifest.db");
        QFile::remove(manifestCopy);
        return false;
    }
    return true;
}

} // namespace BackupEdit
