#include "IOSDataParser.h"
#include "IOSDataParserLoss.h"
#include "ParseContext.h"

#include "Foundation/DiskSpace.h"
#include "Foundation/SqliteDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Whether the file standing for a manifest record holds fewer bytes than the
// record says it had. Encrypted content is longer than its record (padding),
// never shorter; a record without a size says nothing.
bool isCutShort(const BackupIndex &backup, const BackupIndex::Entry *entry, const QString &path)
{
    if (!entry || path.isEmpty())
        return false;
    qint64 recorded = -1;
    backup.loadFileInfo(*entry, &recorded, nullptr, nullptr);
    return recorded > 0 && QFileInfo(path).size() < recorded;
}

bool passesQuickCheck(const SqliteDatabase &db)
{
    SqliteQuery check(db, QStringLiteral("PRAGMA quick_check(1)"));
    return check.isValid() && check.step() && check.text(0) == QLatin1String("ok");
}

// SQLite's own check of every page, on a connection of its own beside the
// reading of the rows (it costs about as much as the reading); where that
// connection cannot be had, here and now.
void checkWhole(const ParseContext &context, const SqliteDatabase &db, bool inPlace, IOSDataType type)
{
    auto checker = std::make_unique<SqliteDatabase>();
    QString ignored;
    // Its read begins now, so it holds the copy as it is even when the reader
    // closes (and removes) its own first. A backup's own file is opened as
    // the reader opened it: immutable, so nothing is written beside it.
    // It reads every page once: a small page cache is enough.
    const bool opened = openBeside(*checker, db, inPlace, &ignored);
    bool reading
        = context.checks && opened && checker->exec("PRAGMA cache_size = -256") && checker->exec("BEGIN");
    if (reading) {
        SqliteQuery begin(*checker, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        reading = begin.step();
    }
    if (!reading) {
        if (!passesQuickCheck(db))
            context.error(type, IOSDataParserErrorDatabaseCorrupt);
        return;
    }
    // A stopped scan does not wait for the rest of the check.
    checker->setInterruptCheck(context.isStopped);
    context.checks->add(std::thread(
        [checker = std::move(checker), report = context.reportError, stopped = context.isStopped, type] {
            if (!passesQuickCheck(*checker) && report && !(stopped && stopped()))
                report(type, IOSDataParserErrorDatabaseCorrupt);
        }));
}

} // namespace

bool openBeside(SqliteDatabase &second, const SqliteDatabase &db, bool inPlace, QString *error)
{
    if (!db.logFileName().isEmpty())
        return second.openInPlaceWithLog(db.fileName(), db.logFileName(), error);
    return inPlace ? second.open(db.fileName(), SqliteDatabase::OpenMode::Immutable, error)
                   : second.openReadOnly(db.fileName(), error);
}

bool openBackupDatabase(const ParseContext &context, SqliteDatabase &db, const QString &domain,
    const QString &relativePath, IOSDataType type)
{
    return openBackupDatabase(context, db, domain, relativePath, type, nullptr, {});
}

bool openBackupDatabase(const ParseContext &context, SqliteDatabase &db, const QString &domain,
    const QString &relativePath, IOSDataType type, DeletedRows *recovered, const DeletedRows::Plan &plan)
{
    const BackupIndex::Entry *entry = context.backup->find(domain, relativePath);
    bool refused = false;
    const QString source = entry ? context.backup->localPath(*entry, &refused) : QString();
    if (source.isEmpty()) {
        // Not listed: the type is simply not in the backup. Listed but its
        // file gone, or listed by a damaged record: the type's data is lost,
        // which is damage.
        const bool damagedRecord = !entry && !context.backup->takeDamaged(domain, relativePath).isEmpty();
        context.error(type,
            refused             ? IOSDataParserErrorFileRefused
                : entry         ? IOSDataParserErrorDatabaseLost
                : damagedRecord ? IOSDataParserErrorRecordDamaged
                                : IOSDataParserErrorDatabaseMissing);
        return false;
    }
    QString error;
    // A log or journal the manifest lists but the backup lacks held changes
    // that are now lost: said for the type; the database is still read.
    bool sideLost = false;
    auto side = [&](const QString &suffix) {
        const BackupIndex::Entry *sideEntry = context.backup->find(domain, relativePath + suffix);
        bool sideRefused = false;
        const QString path = sideEntry ? context.backup->localPath(*sideEntry, &sideRefused) : QString();
        if (sideEntry && path.isEmpty() && !sideRefused)
            sideLost = true;
        return path;
    };
    const QString wal = side(QStringLiteral("-wal"));
    const QString journal = side(QStringLiteral("-journal"));
    if (sideLost)
        context.error(type, IOSDataParserErrorLogLost);
    // A database the backup holds no journal of is read where it is, so
    // nothing (no lock, no journal, no shared-memory file) is written beside
    // it and no copy of it is made: opened immutable, or with its log through
    // a read-only layer so the rows only in the log are seen. One with a
    // rollback journal is read through a copy beside it, named by the
    // entry's hash, never by a path from the device.
    const bool inPlace = journal.isEmpty();
    bool opened = false;
    if (inPlace) {
        // The same limit as for a copy: a file larger than the room left on
        // the working disk (a sparse or hostile file) is refused. The step's
        // working folder is the one a copy would be made in.
        const qint64 room = QDir().mkpath(context.workFolder) ? DiskSpace::freeBytes(context.workFolder) : -1;
        const qint64 size = QFileInfo(source).size() + (wal.isEmpty() ? 0 : QFileInfo(wal).size());
        if (room >= 0 && size > room) {
            context.error(type, IOSDataParserErrorFileRefused);
            return false;
        }
        opened = wal.isEmpty() ? db.openInPlace(source, &error) : db.openInPlaceWithLog(source, wal, &error);
    } else {
        opened = db.openCopy(
            source, context.workFolder, entry->fileID() + QStringLiteral(".sqlite"), &error, wal, journal);
    }
    if (!opened) {
        // Copied (or opened in place) but not a database: damaged; not
        // copied (too large for the disk, vanished, unreadable): refused.
        const bool copied = error.startsWith(QLatin1String("not a readable database"))
            || error.startsWith(QLatin1String("cannot open"));
        context.error(type,
            copied                          ? IOSDataParserErrorDatabaseCorrupt
                : QFileInfo::exists(source) ? IOSDataParserErrorFileRefused
                                            : IOSDataParserErrorDatabaseMissing);
        return false;
    }
    // A file of no bytes opens as a database without tables: nothing of the
    // type can be read, and that is said as it is, not as an unknown schema.
    if (db.count(QStringLiteral("SELECT count(*) FROM sqlite_master")) <= 0) {
        context.error(type, IOSDataParserErrorDatabaseEmpty);
        return false;
    }
    // A database or log shorter than the manifest records lost its last
    // pages: said once for the type; what is there is still read.
    if (isCutShort(*context.backup, entry, source) || SqliteDatabase::isCutShort(source)
        || isCutShort(
            *context.backup, context.backup->find(domain, relativePath + QStringLiteral("-wal")), wal))
        context.error(type, IOSDataParserErrorDatabaseTruncated);
    // SQLite's own check of every page: damage in pages the reader never
    // visits (an index, a table it does not read) is damage all the same.
    checkWhole(context, db, inPlace, type);
    // Damage met while reading is reported once for the type; what was read is kept.
    db.setFailureHandler(
        [&context, type](const QString &) { context.error(type, IOSDataParserErrorDatabaseCorrupt); });
    // Deleted rows are read from the backup's own files (never written) and
    // kept beside the live ones in the connection's memory.
    if (recovered && context.parseDeleted && plan.finishedByReader)
        recovered->begin(db, source, wal, journal, plan, context.isStopped);
    else if (recovered && context.parseDeleted)
        recovered->recover(db, source, wal, journal, plan, context.isStopped);
    return true;
}
