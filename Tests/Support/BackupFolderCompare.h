#pragma once

#include "Foundation/SqliteDatabase.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>

// What two backup folders hold, to compare them: the Manifest.db rows and
// the stored files' bytes; and what kovamir-scan (bench/) counts in one.
namespace BackupFolderCompare {

// fileID -> "domain|relativePath|flags" of a Manifest.db.
inline QMap<QString, QString> manifestRows(const QString &manifestDb)
{
    QMap<QString, QString> rows;
    SqliteDatabase db;
    if (!db.open(manifestDb, SqliteDatabase::OpenMode::ReadOnly))
        return rows;
    SqliteQuery query(db, QStringLiteral("SELECT fileID, domain, relativePath, flags FROM Files"));
    while (query.step())
        rows.insert(
            query.text(0), QStringLiteral("%1|%2|%3").arg(query.text(1), query.text(2)).arg(query.int64(3)));
    return rows;
}

inline QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The stored file of a row below a backup folder ("xx/<fileID>").
inline QString storedName(const QString &fileID)
{
    return fileID.left(2) + u'/' + fileID;
}

// Whether every stored file of the rows has the same bytes in both folders;
// *which names the first row that differs.
inline bool sameFiles(
    const QMap<QString, QString> &rows, const QString &one, const QString &other, QString *which)
{
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (!it.value().endsWith(QLatin1String("|1")))
            continue; // folders and links have no content
        const QString name = storedName(it.key());
        if (fileContent(one + u'/' + name) != fileContent(other + u'/' + name)) {
            *which = it.value();
            return false;
        }
    }
    return true;
}

// The rows of a backup folder with each stored file's bytes after its row.
inline QMap<QString, QByteArray> snapshot(const QString &backup)
{
    QMap<QString, QByteArray> files;
    const QMap<QString, QString> rows = manifestRows(backup + QStringLiteral("/Manifest.db"));
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        QByteArray entry = it.value().toUtf8() + '|';
        if (it.value().endsWith(QLatin1String("|1")))
            entry += fileContent(backup + u'/' + storedName(it.key()));
        files.insert(it.key(), entry);
    }
    return files;
}

// The counts kovamir-scan (at scanPath) finds in a backup folder, per type.
inline QJsonObject scanCounts(const QString &scanPath, const QString &backup)
{
    QProcess scan;
    scan.start(scanPath,
        {QStringLiteral("--json"), QStringLiteral("--no-sqlite"), QStringLiteral("--repeat"),
            QStringLiteral("1"), backup});
    if (!scan.waitForFinished(120000))
        return {};
    const QList<QByteArray> lines = scan.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith('{'))
            return QJsonDocument::fromJson(line).object().value(QStringLiteral("types")).toObject();
    }
    return {};
}

} // namespace BackupFolderCompare
