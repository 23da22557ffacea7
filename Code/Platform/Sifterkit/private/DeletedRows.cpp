#include "DeletedRows.h"

#include "Foundation/SqliteDatabase.h"

#include <algorithm>
#include <map>

namespace {

// A table without an index a rebuilt row fills is compared row by row up
// to this size.
constexpr qint64 kMaxLiveRowsCompared = 50000;

QString quoted(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// SQLite's affinity of a declared type.
char affinityOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("INT")))
        return 'i';
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return 't';
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return 'b';
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA"))
        || t.contains(QLatin1String("DOUB")))
        return 'r';
    return 'n';
}

bool bindValue(SqliteQuery &q, int index, const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return q.bindBlob(index, value.toByteArray());
    return q.bindValue(index, value);
}

int columnIndex(const CarveTable &table, const QString &name)
{
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int aliasIndex(const CarveTable &table)
{
    for (size_t i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].rowidAlias)
            return int(i);
    return -1;
}

// The tables of the file: those asked for with their columns, and the roots
// of every other b-tree (indexes, other tables), whose pages hold no rows of
// the tables asked for.
void readSchema(const SqliteDatabase &db, const QSet<QString> &wanted, std::vector<CarveTable> *tables,
    std::vector<quint32> *others)
{
    SqliteQuery q(db, QStringLiteral("SELECT type, name, rootpage, sql FROM main.sqlite_master"));
    while (q.step()) {
        const qint64 root = q.int64(2);
        if (root <= 0 || root > 0xffffffffLL)
            continue;
        const QString name = q.text(1);
        const bool withoutRowid = q.text(3).contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
        if (q.text(0) != QLatin1String("table") || withoutRowid || !wanted.contains(name.toUpper())) {
            others->push_back(quint32(root));
            continue;
        }
        CarveTable table;
        table.name = name;
        table.root = quint32(root);
        SqliteQuery info(
            db, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1, 'main')"));
        info.bind(1, name);
        int keys = 0;
        while (info.step()) {
            CarveColumn c;
            c.name = info.text(0);
            c.affinity = affinityOf(info.text(1));
            c.notNull = info.int64(2) != 0;
            c.rowidAlias = info.int64(3) == 1
                && info.text(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            keys += info.int64(3) > 0 ? 1 : 0;
            table.columns.push_back(c);
        }
        // Only a lone INTEGER PRIMARY KEY stands for the row id.
        if (keys != 1)
            for (CarveColumn &c : table.columns)
                c.rowidAlias = false;
        if (!table.columns.empty())
            tables->push_back(table);
    }
}

// Columns of the table's unique indexes (not its primary key), or of all
// its indexes.
QList<QStringList> uniqueKeys(const SqliteDatabase &db, const QString &table, bool uniqueOnly = true)
{
    QList<QStringList> keys;
    SqliteQuery list(
        db, QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?1, 'main')"));
    list.bind(1, table);
    while (list.step()) {
        if ((uniqueOnly && list.int64(1) == 0) || list.text(2) == QLatin1String("pk"))
            continue;
        SqliteQuery info(db, QStringLiteral("SELECT name FROM pragma_index_info(?1, 'main')"));
        info.bind(1, list.text(0));
        QStringList columns;
        bool plain = true;
        while (info.step()) {
            plain &= !info.isNull(0);
            columns.append(info.text(0));
        }
        if (plain && !columns.isEmpty())
            keys.append(columns);
    }
    return keys;
}

// Whether a rebuilt row (slot of the temporary table) is an older version
// of a live row: a live row found through one of the table's indexes agrees
// with it in all but at most two columns. An edit leaves the old version in
// free space, and with its row id lost only its values tell it apart.
// The live rows of a table without a usable index, as quoted values, read
// once (only for tables small enough to go through for every rebuilt row).
struct LiveRows
{
    bool read = false;
    QList<QStringList> rows;
};

bool olderVersionOfLive(const SqliteDatabase &db, const CarveTable &table, const QString &main,
    const QString &temp, qint64 slot, const QVariantList &values, const QList<QStringList> &indexes,
    LiveRows &all)
{
    QStringList columns, names;
    for (const CarveColumn &c : table.columns) {
        if (c.rowidAlias)
            continue;
        columns.append(QStringLiteral("quote(%1)").arg(quoted(c.name)));
        names.append(c.name.toUpper());
    }
    if (columns.size() < 4)
        return false;
    QStringList mine;
    {
        SqliteQuery q(
            db, QStringLiteral("SELECT %1 FROM %2 WHERE kv_slot = ?1").arg(columns.join(u','), temp));
        q.bind(1, slot);
        if (!q.step())
            return false;
        for (int i = 0; i < columns.size(); ++i)
            mine.append(q.text(i));
    }
    // The index whose columns the row fills, the one with most columns.
    QStringList best;
    for (const QStringList &index : indexes) {
        bool filled = index.size() > best.size();
        for (const QString &col : index) {
            const int at = names.indexOf(col.toUpper());
            filled &= at >= 0 && mine.value(at) != QLatin1String("NULL");
        }
        if (filled)
            best = index;
    }
    auto closeTo = [&](const QStringList &live) {
        int differ = 0;
        for (int i = 0; i < mine.size() && differ <= 2; ++i)
            differ += live.value(i) != mine[i];
        return differ <= 2;
    };
    if (best.isEmpty()) {
        // No index the row fills: the live rows are compared one by one.
        if (!all.read) {
            all.read = true;
            if (db.count(QStringLiteral("SELECT count(*) FROM %1").arg(main)) <= kMaxLiveRowsCompared) {
                SqliteQuery q(db, QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), main));
                while (q.step()) {
                    QStringList row;
                    for (int i = 0; i < columns.size(); ++i)
                        row.append(q.text(i));
                    all.rows.append(row);
                }
            }
        }
        return std::any_of(all.rows.cbegin(), all.rows.cend(), closeTo);
    }
    // The row's own values, bound, so the index is used (a value read
    // through a subquery would make SQLite go through the whole table).
    QStringList where;
    QVariantList bound;
    for (const QString &col : best) {
        const int ci = columnIndex(table, col);
        if (ci < 0 || values.value(ci).isNull())
            return false;
        where.append(QStringLiteral("%1 = ?%2").arg(quoted(col)).arg(where.size() + 1));
        bound.append(values.value(ci));
    }
    SqliteQuery live(db,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 5000")
            .arg(columns.join(u','), main, where.join(QLatin1String(" AND "))));
    for (int i = 0; i < bound.size(); ++i)
        bindValue(live, i + 1, bound[i]);
    while (live.step()) {
        QStringList row;
        for (int i = 0; i < columns.size(); ++i)
            row.append(live.text(i));
        if (closeTo(row))
            return true;
    }
    return false;
}

} // namespace

bool DeletedRows::recover(SqliteDatabase &db, const QString &path, const QString &wal, const QString &journal,
    const Plan &plan, const std::function<bool()> &stopped)
{
    QSet<QString> wanted;
    for (const QString &t : plan.tables)
        wanted.insert(t.toUpper());
    for (const Link &link : plan.links)
        wanted.insert(link.table.toUpper());
    std::vector<CarveTable> tables;
    std::vector<quint32> others;
    readSchema(db, wanted, &tables, &others);
    if (tables.empty())
        return true;

    SqliteFile file;
    if (!file.open(SqliteFile::fileSource(path), wal.isEmpty() ? nullptr : SqliteFile::fileSource(wal),
            journal.isEmpty() ? nullptr : SqliteFile::fileSource(journal)))
        return false;
    RecordCarver carver(file, tables, others);
    std::vector<CarvedRecord> found = carver.carve(stopped);
    m_searched += carver.bytesSearched();
    if (stopped && stopped())
        return true;
    db.exec("PRAGMA temp_store = MEMORY");

    // Per table, in the plan's order: the tables kept as they are, then each
    // link's table.
    std::map<int, std::vector<CarvedRecord>> byTable;
    for (CarvedRecord &r : found)
        byTable[r.table].push_back(std::move(r));
    QStringList order = plan.tables;
    for (const Link &link : plan.links)
        if (!order.contains(link.table, Qt::CaseInsensitive))
            order.append(link.table);
    int serial = 0;
    for (const QString &name : std::as_const(order)) {
        int t = -1;
        for (size_t i = 0; i < tables.size(); ++i)
            if (tables[i].name.compare(name, Qt::CaseInsensitive) == 0)
                t = int(i);
        if (t < 0)
            continue;
        const CarveTable &table = tables[size_t(t)];
        std::vector<CarvedRecord> candidates = std::move(byTable[t]);
        const int alias = aliasIndex(table);
        const QString main = QStringLiteral("main.") + quoted(table.name);

        // A row of a link's table counts only when it names a recovered row.
        for (const Link &link : plan.links) {
            if (link.table.compare(table.name, Qt::CaseInsensitive) != 0)
                continue;
            const int column = columnIndex(table, link.column);
            QSet<qint64> targets;
            for (const Found &f : std::as_const(m_rows)) {
                if (f.table.compare(link.target, Qt::CaseInsensitive) != 0)
                    continue;
                if (link.targetColumn.isEmpty()) {
                    targets.insert(f.rowid);
                } else {
                    for (const CarveTable &tt : tables)
                        if (tt.name == f.table) {
                            const int c = columnIndex(tt, link.targetColumn);
                            if (c >= 0 && c < f.values.size() && !f.values[c].isNull())
                                targets.insert(f.values[c].toLongLong());
                        }
                }
            }
            std::erase_if(candidates, [&](const CarvedRecord &r) {
                const qint64 v
                    = column < 0 ? -1 : (column == alias ? r.rowid : r.values.value(column).toLongLong());
                return column < 0 || !targets.contains(v);
            });
        }
        // A link named by a row found whole is not taken again from a
        // rebuilt one (whose lost first bytes may read otherwise).
        for (const Link &link : plan.links) {
            if (link.table.compare(table.name, Qt::CaseInsensitive) != 0)
                continue;
            const int column = columnIndex(table, link.column);
            if (column < 0 || column == alias)
                continue;
            QSet<qint64> whole;
            for (const CarvedRecord &r : candidates)
                if (!r.truncated)
                    whole.insert(r.values.value(column).toLongLong());
            std::erase_if(candidates, [&](const CarvedRecord &r) {
                return r.truncated && whole.contains(r.values.value(column).toLongLong());
            });
        }
        if (candidates.empty())
            continue;

        // Latest version first, whole before rebuilt.
        std::stable_sort(
            candidates.begin(), candidates.end(), [](const CarvedRecord &a, const CarvedRecord &b) {
                if (a.truncated != b.truncated)
                    return !a.truncated;
                return a.recency > b.recency;
            });
        // A row id still live is a live row (or an older version of one).
        QSet<qint64> seenIds;
        {
            SqliteQuery live(db, QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?1").arg(main));
            std::erase_if(candidates, [&](const CarvedRecord &r) {
                if (r.rowid < 0)
                    return false;
                if (seenIds.contains(r.rowid))
                    return true;
                seenIds.insert(r.rowid);
                live.reset();
                live.bind(1, r.rowid);
                return live.step();
            });
        }
        if (candidates.empty())
            continue;

        // The rows go into a temporary table of the connection's own, where
        // SQLite gives each the form a value of the table takes; kv_slot
        // numbers them (a table may have a column named rowid).
        const QString temp = QStringLiteral("temp.kv_carved_%1").arg(serial++);
        if (!db.exec(QStringLiteral("CREATE TEMP TABLE %1 AS SELECT *, 0 AS kv_slot FROM %2 WHERE 0")
                         .arg(temp.mid(5), main)
                         .toUtf8()
                         .constData()))
            continue;
        // Rows are looked up by their slot once per rebuilt row.
        db.exec(QStringLiteral("CREATE INDEX %1_slot ON %2(kv_slot)")
                    .arg(temp, temp.mid(5))
                    .toUtf8()
                    .constData());
        QStringList marks, names;
        for (size_t c = 0; c < table.columns.size(); ++c) {
            marks.append(QStringLiteral("?%1").arg(c + 2));
            names.append(quoted(table.columns[c].name));
        }
        {
            SqliteQuery insert(db,
                QStringLiteral("INSERT INTO %1(kv_slot, %2) VALUES (?1, %3)")
                    .arg(temp, names.join(u','), marks.join(u',')));
            for (size_t i = 0; i < candidates.size(); ++i) {
                const CarvedRecord &r = candidates[i];
                insert.reset();
                insert.bind(1, qint64(i + 1));
                for (int c = 0; c < int(table.columns.size()); ++c) {
                    if (c == alias)
                        r.rowid >= 0 ? insert.bind(c + 2, r.rowid) : insert.bindNull(c + 2);
                    else
                        bindValue(insert, c + 2, r.values.value(c));
                }
                insert.step();
            }
        }

        // Each row's values (the row id aside) as SQLite quotes them: a row
        // found twice, or a rebuilt row that is still live, goes.
        QStringList quotes;
        for (int c = 0; c < int(table.columns.size()); ++c)
            if (c != alias)
                quotes.append(QStringLiteral("quote(%1)").arg(quoted(table.columns[c].name)));
        const QString key = quotes.join(QStringLiteral("||char(31)||"));
        QSet<QString> keys;
        QSet<qint64> drop;
        QList<qint64> rebuilt;
        {
            SqliteQuery q(db, QStringLiteral("SELECT kv_slot, %1 FROM %2 ORDER BY kv_slot").arg(key, temp));
            while (q.step()) {
                const QString k = q.text(1);
                if (keys.contains(k))
                    drop.insert(q.int64(0));
                else
                    keys.insert(k);
                if (candidates[size_t(q.int64(0) - 1)].rowid < 0)
                    rebuilt.append(q.int64(0));
            }
        }
        if (!rebuilt.isEmpty()) {
            // A unique key of a live row, or all its values: not deleted.
            QSet<QString> liveKeys;
            bool liveRead = false;
            const QList<QStringList> unique = uniqueKeys(db, table.name);
            const QList<QStringList> indexes = uniqueKeys(db, table.name, false);
            LiveRows liveRows;
            // A unique key of a row found whole names the same row.
            auto uniqueText = [&](const CarvedRecord &c, const QStringList &columns) {
                QStringList parts;
                for (const QString &col : columns) {
                    const int ci = columnIndex(table, col);
                    if (ci < 0 || c.values.value(ci).isNull())
                        return QString();
                    parts.append(c.values.value(ci).toString());
                }
                return parts.join(QChar(31));
            };
            QSet<QString> foundKeys;
            for (const CarvedRecord &c : candidates)
                if (c.rowid >= 0)
                    for (const QStringList &columns : unique)
                        foundKeys.insert(uniqueText(c, columns));
            for (qint64 r : std::as_const(rebuilt)) {
                if (drop.contains(r))
                    continue;
                const CarvedRecord &c = candidates[size_t(r - 1)];
                bool decided = false;
                for (const QStringList &columns : unique) {
                    const QString found = uniqueText(c, columns);
                    if (!found.isEmpty() && foundKeys.contains(found)) {
                        drop.insert(r);
                        decided = true;
                        break;
                    }
                    if (!found.isEmpty())
                        foundKeys.insert(found);
                    QStringList where;
                    QVariantList values;
                    for (const QString &col : columns) {
                        const int ci = columnIndex(table, col);
                        if (ci < 0 || c.values.value(ci).isNull())
                            break;
                        where.append(QStringLiteral("%1 = ?%2").arg(quoted(col)).arg(where.size() + 1));
                        values.append(c.values.value(ci));
                    }
                    if (where.size() != columns.size())
                        continue;
                    SqliteQuery q(db,
                        QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                            .arg(main, where.join(QLatin1String(" AND "))));
                    for (int i = 0; i < values.size(); ++i)
                        bindValue(q, i + 1, values[i]);
                    if (q.step())
                        drop.insert(r);
                    decided = true;
                    break;
                }
                if (decided)
                    continue;
                if (olderVersionOfLive(db, table, main, temp, r, c.values, indexes, liveRows)) {
                    drop.insert(r);
                    continue;
                }
                if (!liveRead) {
                    SqliteQuery q(db, QStringLiteral("SELECT %1 FROM %2").arg(key, main));
                    while (q.step())
                        liveKeys.insert(q.text(0));
                    liveRead = true;
                }
                SqliteQuery q(db, QStringLiteral("SELECT %1 FROM %2 WHERE kv_slot = ?1").arg(key, temp));
                q.bind(1, r);
                if (q.step() && liveKeys.contains(q.text(0)))
                    drop.insert(r);
            }
        }
        {
            SqliteQuery del(db, QStringLiteral("DELETE FROM %1 WHERE kv_slot = ?1").arg(temp));
            for (qint64 r : std::as_const(drop)) {
                del.reset();
                del.bind(1, r);
                del.step();
            }
        }
        // Rebuilt rows get row ids after every live and recovered one.
        qint64 next = qMax<qint64>(0, db.count(QStringLiteral("SELECT max(rowid) FROM %1").arg(main)));
        for (const CarvedRecord &r : candidates)
            next = qMax(next, r.rowid);
        const QSet<qint64> dropped(drop.cbegin(), drop.cend());
        QSet<qint64> &ids = m_ids[table.name.toUpper()];
        {
            SqliteQuery set(db,
                alias >= 0 ? QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE kv_slot = ?2")
                                 .arg(temp, quoted(table.columns[size_t(alias)].name))
                           : QStringLiteral("SELECT ?1, ?2"));
            for (size_t i = 0; i < candidates.size(); ++i) {
                if (dropped.contains(qint64(i + 1)))
                    continue;
                CarvedRecord &r = candidates[i];
                if (r.rowid < 0) {
                    r.rowid = ++next;
                    set.reset();
                    set.bind(1, r.rowid);
                    set.bind(2, qint64(i + 1));
                    set.step();
                }
                ids.insert(r.rowid);
                QVariantList values = r.values;
                if (alias >= 0 && alias < values.size())
                    values[alias] = r.rowid;
                m_rows.append({table.name, r.rowid, values, r.source, r.truncated});
            }
        }
        if (ids.isEmpty())
            continue;
        db.exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2 UNION ALL SELECT %4 FROM %3")
                    .arg(quoted(table.name), main, temp, names.join(u','))
                    .toUtf8()
                    .constData());
    }
    return true;
}

bool DeletedRows::contains(const QString &table, qint64 rowid) const
{
    // Asked once per row read: the few tables are compared in place rather
    // than through an upper-case copy of the name.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        if (it.key().compare(table, Qt::CaseInsensitive) == 0)
            return it->contains(rowid);
    }
    return false;
}

int DeletedRows::count(const QString &table) const
{
    auto it = m_ids.constFind(table.toUpper());
    return it == m_ids.constEnd() ? 0 : int(it->size());
}
