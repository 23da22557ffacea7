#pragma once

#include "RecordCarver.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SqliteDatabase;

// Rows a database no longer holds, recovered from its free space and older
// page versions and set beside its live rows: once recover() ran, a reader's
// query of a recovered table sees the live rows and then the recovered ones
// under the table's own name (a temporary view of the connection; nothing is
// written to the database or beside it), and contains() tells them apart.
// A recovered row is never a live row again (same row id, or same values),
// each is there once, and only rows that fit the table's declared columns.
class DeletedRows
{
public:
    // A row of table is kept only when its column names a recovered row of
    // target (by targetColumn; empty: by row id). Links are applied in order,
    // so a link may name a table an earlier link filtered.
    struct Link
    {
        QString table;
        QString column;
        QString target;
        QString targetColumn;
    };
    struct Plan
    {
        // Tables whose recovered rows are kept as they are.
        QStringList tables;
        QList<Link> links;
        // The reader calls finish() itself, once it has read its live rows
        // (openBackupDatabase then only begins).
        bool finishedByReader = false;
    };
    DeletedRows();
    ~DeletedRows();
    DeletedRows(const DeletedRows &) = delete;
    DeletedRows &operator=(const DeletedRows &) = delete;

    // Carves the database the connection reads, from its file (path) and the
    // log and journal given; false when the file is not a database this
    // reader understands (nothing is then recovered). begin() then finish().
    bool recover(SqliteDatabase &db, const QString &path, const QString &wal, const QString &journal,
        const Plan &plan, const std::function<bool()> &stopped = {});
    // The same in two steps, so a reader can read its live rows while the
    // file is carved: begin() reads the schema through the connection and
    // carves on a thread of its own (it reads only the files); finish()
    // waits for it and sets the rows beside the live ones. Between the two
    // the connection is the reader's alone.
    bool begin(SqliteDatabase &db, const QString &path, const QString &wal, const QString &journal,
        const Plan &plan, const std::function<bool()> &stopped = {});
    void finish(SqliteDatabase &db);

    bool contains(const QString &table, qint64 rowid) const;
    // The temporary table holding the table's recovered rows (to read them
    // apart from the live ones); empty when none were recovered.
    QString recoveredTable(const QString &table) const;
    int count(const QString &table) const;
    qint64 bytesSearched() const { return m_searched; }

private:
    struct Carving;
    std::unique_ptr<Carving> m_carving;
    // Per table (upper case), the row ids of its recovered rows, and the
    // values of the columns a link names.
    QHash<QString, QSet<qint64>> m_ids;
    QHash<QString, QHash<QString, QSet<qint64>>> m_linkValues;
    QHash<QString, QString> m_temps;
    qint64 m_searched = 0;
};
