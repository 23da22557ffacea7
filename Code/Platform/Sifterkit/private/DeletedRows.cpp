#include "DeletedRows.h"

#include "ParseContext.h"

#include "Foundation/SqliteDatabase.h"

#include <algorithm>
#include <map>
#include <memory>
#include <thread>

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

// A prepared query of what from's rows whose columns equal the values bound
// (?1, ?2, ... in the columns' order).
std::unique_ptr<SqliteQuery> equalsQuery(const SqliteDatabase &db, const QString &what, const QString &from,
    const QStringList &columns, const QString &tail = {})
{
    QStringList where;
    for (const QString &col : columns)
        where.append(QStringLiteral("%1 = ?%2").arg(quoted(col)).arg(where.size() + 1));
    return std::make_unique<SqliteQuery>(db,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3%4")
            .arg(what, from, where.join(QLatin1String(" AND ")), tail));
}

// A value's hash that tells its storage class apart (1, 1.0 and '1'
// differ, as SQLite's quote() of them does).
size_t valueHash(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return qHashMulti(1, value.toLongLong());
    case QMetaType::Double:
        return qHashMulti(2, value.toDouble());
    case QMetaType::QString:
        return qHashMulti(3, value.toString());
    case QMetaType::QByteArray:
        return qHashMulti(4, value.toByteArray());
    default:
        return 5;
    }
}

// A row as the hashes of its columns but the row id's.
using RowHashes = std::vector<size_t>;

RowHashes rowHashes(const QVariantList &values, int alias)
{
    RowHashes out;
    out.reserve(size_t(values.size()));
    for (int i = 0; i < values.size(); ++i)
        if (i != alias)
            out.push_back(valueHash(values[i]));
    return out;
}

RowHashes liveHashes(const SqliteQuery &q, int columns)
{
    RowHashes out;
    out.reserve(size_t(columns));
    for (int i = 0; i < columns; ++i)
        out.push_back(valueHash(q.value(i)));
    return out;
}

size_t wholeHash(const RowHashes &row)
{
    return qHashRange(row.begin(), row.end());
}

// An edit leaves the old version of a row in free space, and with its row
// id lost only its values tell it apart: a rebuilt row is an older version
// of a live row when one agrees with it in all but at most two columns.
bool closeTo(const RowHashes &mine, const RowHashes &live)
{
    int differ = 0;
    for (size_t i = 0; i < mine.size() && i < live.size() && differ <= 2; ++i)
        differ += live[i] != mine[i];
    return differ <= 2 && mine.size() == live.size();
}

// The live rows of a table, read for its rebuilt rows: through an index the
// rebuilt row fills (one prepared query per index), or, for a table without
// one, all of them once (only for tables small enough to go through for every
// rebuilt row), and the hash of each whole row.
class LiveRows
{
public:
    LiveRows(const SqliteDatabase &db, const CarveTable &table, const QString &main)
        : m_db(db)
        , m_table(table)
        , m_main(main)
    {
        for (const CarveColumn &c : table.columns) {
            if (c.rowidAlias)
                continue;
            m_columns.append(quoted(c.name));
        }
        m_indexes = uniqueKeys(db, table.name, false);
    }

    // Whether the rebuilt row is an older version of a live row.
    bool olderVersion(const QVariantList &values, const RowHashes &mine)
    {
        if (m_columns.size() < 4)
            return false;
        // The index whose columns the row fills, the one with most columns.
        int best = -1;
        for (int i = 0; i < m_indexes.size(); ++i) {
            bool filled = best < 0 || m_indexes[i].size() > m_indexes[best].size();
            for (const QString &col : m_indexes[i]) {
                const int at = columnIndex(m_table, col);
                filled &= at >= 0 && !values.value(at).isNull();
            }
            if (filled)
                best = i;
        }
        if (best < 0) {
            readAll();
            return std::any_of(
                m_all.cbegin(), m_all.cend(), [&](const RowHashes &live) { return closeTo(mine, live); });
        }
        // The row's own values, bound, so the index is used (a value read
        // through a subquery would make SQLite go through the whole table).
        std::unique_ptr<SqliteQuery> &q = m_byIndex[best];
        const QStringList &index = m_indexes[best];
        if (!q)
            q = equalsQuery(m_db, m_columns.join(u','), m_main, index, QStringLiteral(" LIMIT 5000"));
        q->reset();
        for (int i = 0; i < index.size(); ++i)
            bindValue(*q, i + 1, values.value(columnIndex(m_table, index[i])));
        while (q->step())
            if (closeTo(mine, liveHashes(*q, int(m_columns.size()))))
                return true;
        return false;
    }

    // Whether a live row has all the values of the rebuilt row.
    bool sameAsLive(const RowHashes &mine)
    {
        if (!m_wholeRead) {
            m_wholeRead = true;
            SqliteQuery q(m_db, QStringLiteral("SELECT %1 FROM %2").arg(m_columns.join(u','), m_main));
            while (q.step())
                m_whole.insert(wholeHash(liveHashes(q, int(m_columns.size()))));
        }
        return m_whole.contains(wholeHash(mine));
    }

private:
    void readAll()
    {
        if (m_allRead)
            return;
        m_allRead = true;
        if (m_db.count(QStringLiteral("SELECT count(*) FROM %1").arg(m_main)) > kMaxLiveRowsCompared)
            return;
        SqliteQuery q(m_db, QStringLiteral("SELECT %1 FROM %2").arg(m_columns.join(u','), m_main));
        while (q.step())
            m_all.push_back(liveHashes(q, int(m_columns.size())));
    }

    const SqliteDatabase &m_db;
    const CarveTable &m_table;
    QString m_main;
    QStringList m_columns;
    QList<QStringList> m_indexes;
    std::map<int, std::unique_ptr<SqliteQuery>> m_byIndex;
    bool m_allRead = false;
    std::vector<RowHashes> m_all;
    bool m_wholeRead = false;
    QSet<size_t> m_whole;
};

} // namespace

// What begin() started: the file, its carver on a thread of its own, and
// what finish() needs.
struct DeletedRows::Carving
{
    std::vector<CarveTable> tables;
    Plan plan;
    SqliteFile file;
    std::unique_ptr<RecordCarver> carver;
    std::vector<CarvedRecord> found;
    std::function<bool()> stopped;
    // The thread's own connection to the database the reader reads, for
    // the live rows the found ones are checked against.
    SqliteDatabase lookup;
    // What decide() kept, per table in the plan's order, with row ids.
    struct Kept
    {
        int table = -1;
        std::vector<CarvedRecord> rows;
    };
    std::vector<Kept> kept;
    QHash<QString, QSet<qint64>> ids;
    QHash<QString, QHash<QString, QSet<qint64>>> linkValues;
    std::thread thread;

    void decide(SqliteDatabase &db);
};

DeletedRows::DeletedRows() = default;

DeletedRows::~DeletedRows()
{
    if (m_carving && m_carving->thread.joinable())
        m_carving->thread.join();
}

bool DeletedRows::recover(SqliteDatabase &db, const QString &path, const QString &wal, const QString &journal,
    const Plan &plan, const std::function<bool()> &stopped)
{
    if (!begin(db, path, wal, journal, plan, stopped))
        return false;
    finish(db);
    return true;
}

bool DeletedRows::begin(SqliteDatabase &db, const QString &path, const QString &wal, const QString &journal,
    const Plan &plan, const std::function<bool()> &stopped)
{
    QSet<QString> wanted;
    for (const QString &t : plan.tables)
        wanted.insert(t.toUpper());
    for (const Link &link : plan.links)
        wanted.insert(link.table.toUpper());
    auto carving = std::make_unique<Carving>();
    std::vector<quint32> others;
    readSchema(db, wanted, &carving->tables, &others);
    if (carving->tables.empty())
        return true;
    if (!carving->file.open(SqliteFile::fileSource(path),
            wal.isEmpty() ? nullptr : SqliteFile::fileSource(wal),
            journal.isEmpty() ? nullptr : SqliteFile::fileSource(journal)))
        return false;
    // The database the reader reads, again, as the reader opened it: a
    // database with a rollback journal is read through a copy.
    QString error;
    if (!openBeside(carving->lookup, db, journal.isEmpty(), &error))
        return false;
    carving->plan = plan;
    carving->stopped = stopped;
    carving->carver = std::make_unique<RecordCarver>(carving->file, carving->tables, std::move(others));
    // The thread reads the backup's files and its own connection, never the
    // reader's.
    Carving *c = carving.get();
    carving->thread = std::thread([c] {
        c->found = c->carver->carve(c->stopped);
        if (!(c->stopped && c->stopped()))
            c->decide(c->lookup);
    });
    m_carving = std::move(carving);
    return true;
}

// Which rows found are kept, and their row ids, from the live rows the
// connection db reads (the carver's thread's own).
void DeletedRows::Carving::decide(SqliteDatabase &db)
{
    const RecordCarver &carver = *this->carver;
    // One transaction for the lookups (each statement would otherwise take
    // and free the file's locks).
    db.exec("BEGIN");

    // Per table, in the plan's order: the tables kept as they are, then each
    // link's table.
    std::map<int, std::vector<CarvedRecord>> byTable;
    for (CarvedRecord &r : found)
        byTable[r.table].push_back(std::move(r));
    found = {};
    QStringList order = plan.tables;
    for (const Link &link : plan.links)
        if (!order.contains(link.table, Qt::CaseInsensitive))
            order.append(link.table);
    int steps = 0;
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
        auto valueAt = [&](const CarvedRecord &r, int column) {
            if (column == alias)
                return QVariant(r.rowid);
            QVariantList values;
            return carver.values(r, &values) ? values.value(column) : QVariant();
        };

        // A row of a link's table counts only when it names a recovered row.
        for (const Link &link : plan.links) {
            if (link.table.compare(table.name, Qt::CaseInsensitive) != 0)
                continue;
            const int column = columnIndex(table, link.column);
            const QSet<qint64> targets = link.targetColumn.isEmpty()
                ? ids.value(link.target.toUpper())
                : linkValues.value(link.target.toUpper()).value(link.targetColumn.toUpper());
            std::erase_if(candidates, [&](const CarvedRecord &r) {
                return column < 0 || !targets.contains(valueAt(r, column).toLongLong());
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
                    whole.insert(valueAt(r, column).toLongLong());
            std::erase_if(candidates, [&](const CarvedRecord &r) {
                return r.truncated && whole.contains(valueAt(r, column).toLongLong());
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
        {
            QSet<qint64> seenIds;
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
        // Rebuilt rows get row ids after every live and recovered one.
        qint64 next = qMax<qint64>(0, db.count(QStringLiteral("SELECT max(rowid) FROM %1").arg(main)));
        for (const CarvedRecord &r : candidates)
            next = qMax(next, r.rowid);

        // Columns whose values a later link asks for.
        QHash<int, QString> linkColumns;
        for (const Link &link : plan.links)
            if (link.target.compare(table.name, Qt::CaseInsensitive) == 0 && !link.targetColumn.isEmpty())
                if (const int c = columnIndex(table, link.targetColumn); c >= 0)
                    linkColumns.insert(c, link.targetColumn.toUpper());

        // Each row in order, decoded once: a row found twice, or a rebuilt
        // row that is still live (by a unique key, as an older version of a
        // live row, or with all its values), goes.
        const QList<QStringList> unique = uniqueKeys(db, table.name);
        std::vector<std::unique_ptr<SqliteQuery>> uniqueQueries(size_t(unique.size()));
        LiveRows liveRows(db, table, main);
        // The records seen, by a 64-bit hash of their bytes (the bytes of
        // those not kept are let go at once).
        QSet<size_t> seenRecords;
        QSet<QString> foundKeys;
        auto uniqueText = [&](const QVariantList &values, const QStringList &columns) {
            QStringList parts;
            for (const QString &col : columns) {
                const int ci = columnIndex(table, col);
                if (ci < 0 || values.value(ci).isNull())
                    return QString();
                parts.append(values.value(ci).toString());
            }
            return parts.join(QChar(31));
        };
        // Whether a rebuilt row's unique key names a row found whole or a
        // live row; answers through decided whether a key told.
        auto uniqueKeyTaken = [&](const QVariantList &values, bool *decided) {
            *decided = false;
            for (int k = 0; k < unique.size(); ++k) {
                const QStringList &columns = unique[k];
                const QString key = uniqueText(values, columns);
                if (!key.isEmpty() && foundKeys.contains(key))
                    return *decided = true;
                if (!key.isEmpty())
                    foundKeys.insert(key);
                if (key.isEmpty())
                    continue;
                std::unique_ptr<SqliteQuery> &q = uniqueQueries[size_t(k)];
                if (!q)
                    q = equalsQuery(db, QStringLiteral("1"), main, columns);
                q->reset();
                for (int i = 0; i < columns.size(); ++i)
                    bindValue(*q, i + 1, values.value(columnIndex(table, columns[i])));
                *decided = true;
                return q->step();
            }
            return false;
        };
        QSet<qint64> &tableIds = ids[table.name.toUpper()];
        QHash<QString, QSet<qint64>> &tableLinkValues = linkValues[table.name.toUpper()];
        Kept &keep = kept.emplace_back();
        keep.table = t;
        // The whole rows' unique keys name the rows a rebuilt one may repeat.
        QVariantList values;
        if (!unique.isEmpty())
            for (const CarvedRecord &r : candidates)
                if (!r.truncated && carver.values(r, &values))
                    for (const QStringList &columns : unique)
                        foundKeys.insert(uniqueText(values, columns));
        for (CarvedRecord &r : candidates) {
            // A stopped scan does not wait for the rest.
            if ((++steps & 1023) == 0 && stopped && stopped())
                break;
            // The same record twice (the body with its header: the same
            // values), a record that does not decode, or a rebuilt row still
            // live goes.
            const auto drop = [&r] { r.payload = QByteArray(); };
            const size_t hash = qHash(r.payload, 0x6b76);
            if (seenRecords.contains(hash) || !carver.values(r, &values)) {
                drop();
                continue;
            }
            seenRecords.insert(hash);
            if (r.truncated) {
                bool decided = false;
                bool live = uniqueKeyTaken(values, &decided);
                if (!live && !decided) {
                    const RowHashes mine = rowHashes(values, alias);
                    live = liveRows.olderVersion(values, mine) || liveRows.sameAsLive(mine);
                }
                if (live) {
                    drop();
                    continue;
                }
                r.rowid = ++next;
            }
            tableIds.insert(r.rowid);
            if (alias >= 0 && alias < values.size())
                values[alias] = r.rowid;
            for (auto it = linkColumns.cbegin(); it != linkColumns.cend(); ++it)
                if (!values.value(it.key()).isNull())
                    tableLinkValues[it.value()].insert(values.value(it.key()).toLongLong());
            keep.rows.push_back(std::move(r));
        }
    }
    db.exec("COMMIT");
}

void DeletedRows::finish(SqliteDatabase &db)
{
    if (!m_carving)
        return;
    const std::unique_ptr<Carving> carving = std::move(m_carving);
    carving->thread.join();
    m_searched += carving->carver->bytesSearched();
    if (carving->stopped && carving->stopped())
        return;
    db.exec("PRAGMA temp_store = MEMORY");
    // One transaction for the temporary rows.
    db.exec("SAVEPOINT kv_recover");
    int serial = 0;
    for (Carving::Kept &keep : carving->kept) {
        const CarveTable &table = carving->tables[size_t(keep.table)];
        const QString key = table.name.toUpper();
        if (keep.rows.empty())
            continue;
        // The kept rows go into a temporary table of the connection's own,
        // where SQLite gives each the form a value of the table takes.
        const QString main = QStringLiteral("main.") + quoted(table.name);
        const QString temp = QStringLiteral("temp.kv_carved_%1").arg(serial++);
        if (!db.exec(QStringLiteral("CREATE TEMP TABLE %1 AS SELECT * FROM %2 WHERE 0")
                         .arg(temp.mid(5), main)
                         .toUtf8()
                         .constData()))
            continue;
        QStringList marks, names;
        for (size_t c = 0; c < table.columns.size(); ++c) {
            marks.append(QStringLiteral("?%1").arg(c + 1));
            names.append(quoted(table.columns[c].name));
        }
        SqliteQuery insert(db,
            QStringLiteral("INSERT INTO %1(%2) VALUES (%3)").arg(temp, names.join(u','), marks.join(u',')));
        const int alias = aliasIndex(table);
        const bool utf8 = carving->file.encoding() == SqliteFile::Utf8;
        // Each field bound from the record's own bytes (the temporary
        // table's affinity makes an integer of a REAL column a real).
        const auto bindField = [&](int column, quint64 type, const uchar *data, qint64 size) {
            const int index = column + 1;
            if (column == alias || type == 0) {
                insert.bindNull(index);
            } else if (type <= 9) {
                const QVariant v = RecordCarver::number(type, data, size);
                v.typeId() == QMetaType::Double ? insert.bindReal(index, v.toDouble())
                                                : insert.bind(index, v.toLongLong());
            } else if ((type & 1) != 0 && utf8) {
                insert.bindUtf8(index, QByteArrayView(reinterpret_cast<const char *>(data), size));
            } else if ((type & 1) != 0) {
                QString text;
                carving->carver->decodeText(data, size, &text);
                insert.bind(index, text);
            } else {
                insert.bindBlob(index, QByteArray::fromRawData(reinterpret_cast<const char *>(data), size));
            }
        };
        for (CarvedRecord &r : keep.rows) {
            insert.reset();
            if (!carving->carver->fields(r, bindField))
                continue;
            if (alias >= 0)
                insert.bind(alias + 1, r.rowid);
            insert.step();
            r.payload = QByteArray();
        }
        m_ids[key].unite(carving->ids.value(key));
        m_linkValues[key] = carving->linkValues.value(key);
        m_temps.insert(key, temp);
        db.exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2 UNION ALL SELECT %4 FROM %3")
                    .arg(quoted(table.name), main, temp, names.join(u','))
                    .toUtf8()
                    .constData());
    }
    db.exec("RELEASE kv_recover");
}

bool DeletedRows::contains(const QString &table, qint64 rowid) const
{
    if (m_ids.isEmpty())
        return false;
    // Asked once per row read: the few tables are compared in place rather
    // than through an upper-case copy of the name.
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        if (it.key().compare(table, Qt::CaseInsensitive) == 0)
            return it->contains(rowid);
    }
    return false;
}

QString DeletedRows::recoveredTable(const QString &table) const
{
    return m_temps.value(table.toUpper());
}

int DeletedRows::count(const QString &table) const
{
    auto it = m_ids.constFind(table.toUpper());
    return it == m_ids.constEnd() ? 0 : int(it->size());
}
