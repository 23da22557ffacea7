/*
 * Compares the files stored in a backup folder with the records of its Manifest.db. Both public
 * functions turn the restore type into a category, read all records and consider only those with
 * flags 1 in that category. fileCount just counts them, while checkForRestore tests each file for
 * presence, then size, then database health, and stops at the first failure.
 */
#include "BackupIntegrity.h"

#include "private/SimulatedBackup.h"

#include "Foundation/BackupFileId.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SqliteDatabase.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The size Manifest.db records for a file; -1 when it records none.
qint64 recordedSize(const QByteArray &file)
{
    if (file.isEmpty())
        return -1;
    const QVariant value = PropertyList::unarchiveKeyed(file).toMap().value(QStringLiteral("Size"));
    // Data that does not unarchive to a map, or has no numeric Size, leaves ok false and ends as
    // -1. A recorded size of 0 is a real size and is returned as such.
    bool ok = false;
    const qint64 size = value.toLongLong(&ok);
    return ok ? size : -1;
}

// Goes by content, not name: an SQLite file begins with 15 characters of text and a zero byte, and
// the length of 16 takes in the literal's own terminator. A shorter or unopenable file gives
// false.
bool isDatabase(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

// Opens the database read-only and runs SQLite's quick check over it.
bool databasePasses(const QString &path, QString *why)
{
    SqliteDatabase db;
    if (!db.open(path, SqliteDatabase::OpenMode::Immutable, why))
        return false;
    SqliteQuery check(db, QStringLiteral("PRAGMA quick_check"));
    if (!check.isValid() || !check.step() || check.failed()) {
        *why = QStringLiteral("the database cannot be read");
        return false;
    }
    // quick_check answers with the single row "ok" or with rows describing problems; the first row
    // is enough to tell and to report.
    if (check.text(0) != QLatin1String("ok")) {
        *why = QStringLiteral("the database check failed: ") + check.text(0);
        return false;
    }
    return true;
}

} // namespace

// Also returns -1 when restoreType maps to no category, so a caller must tell -1 from a true count
// of 0.
int BackupIntegrity::fileCount(const QString &backupFolder, int restoreType)
{
    const quint32 category = SimulatedBackup::categoryOfRestoreType(restoreType);
    QList<SimulatedBackup::Record> records;
    QString error;
    if (category == 0
        || !SimulatedBackup::readManifest(backupFolder + QStringLiteral("/Manifest.db"), &records, &error))
        return -1;
    int count = 0;
    for (const SimulatedBackup::Record &record : std::as_const(records)) {
        if (record.flags == 1 && SimulatedBackup::inCategories(record.domain, record.relativePath, category))
            ++count;
    }
    return count;
}

bool BackupIntegrity::checkForRestore(const QString &backupFolder, int restoreType, QString *problem)
{
    const quint32 category = SimulatedBackup::categoryOfRestoreType(restoreType);
    QList<SimulatedBackup::Record> records;
    QString error;
    if (category == 0
        || !SimulatedBackup::readManifest(backupFolder + QStringLiteral("/Manifest.db"), &records, &error)) {
        *problem = QStringLiteral("Manifest.db cannot be read");
        return false;
    }
    for (const SimulatedBackup::Record &record : std::as_const(records)) {
        if (record.flags != 1 || !SimulatedBackup::inCategories(record.domain, record.relativePath, category))
            continue;
        const QString name = record.domain + u'-' + record.relativePath;
        const QString path = BackupFileId::storedFile(backupFolder, record.fileID);
        const QFileInfo info(path);
        // An empty path is tested by itself, and a folder lying at the stored path counts as
        // missing too.
        if (path.isEmpty() || !info.isFile()) {
            *problem = name + QStringLiteral(": missing");
            return false;
        }
        const qint64 expected = recordedSize(record.file);
        // The size is compared only when one is recorded; -1 skips this test but not the database
        // check below.
        if (expected >= 0 && info.size() != expected) {
            *problem = name + QStringLiteral(": %1 bytes instead of %2").arg(info.size()).arg(expected);
            return false;
        }
        const QString lower = record.relativePath.toLower();
        const bool namedDatabase = lower.endsWith(QLatin1String(".sqlite"))
            || lower.endsWith(QLatin1String(".db")) || lower.endsWith(QLatin1String(".sqlite3"));
        // Either sign is enough. A file named as a database is checked even if its header is
        // destroyed, and one with another name is caught by its header.
        if (namedDatabase || isDatabase(path)) {
            QString why;
            if (!databasePasses(path, &why)) {
                *problem = name + QStringLiteral(": ") + why;
                return false;
            }
        }
    }
    // Also reached when no record matches the category, so true does not mean there is anything to
    // restore; fileCount tells that.
    return true;
}
