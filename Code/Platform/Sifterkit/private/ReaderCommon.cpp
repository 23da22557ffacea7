#include "IOSDataParser.h"
#include "ParseContext.h"
#include "SqliteDatabase.h"

#include <QFileInfo>

bool openBackupDatabase(const ParseContext &context, SqliteDatabase &db, const QString &domain,
                        const QString &relativePath, IOSDataType type)
{
    const BackupIndex::Entry *entry = context.backup->find(domain, relativePath);
    const QString source = entry ? context.backup->localPath(*entry) : QString();
    if (source.isEmpty()) {
        context.error(type, IOSDataParserErrorDatabaseMissing);
        return false;
    }
    // The copy is named by the entry's hash, never by a path from the device.
    QString error;
    const QString wal = context.backup->localPath(domain, relativePath + QStringLiteral("-wal"));
    const QString journal = context.backup->localPath(domain, relativePath + QStringLiteral("-journal"));
    if (!db.openCopy(source, context.workFolder, entry->fileID + QStringLiteral(".sqlite"), &error, wal, journal)) {
        context.error(type, QFileInfo(source).isFile() ? IOSDataParserErrorDatabaseCorrupt : IOSDataParserErrorDatabaseMissing);
        return false;
    }
    return true;
}
