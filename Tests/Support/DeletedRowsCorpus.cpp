/*
 * Makes SQLite databases with known deleted rows and works out what is left of each one's bytes.
 * build() creates the schema and parent rows, inserts marked rows, edits some, deletes others and
 * may insert more, then reads the raw main file and log. Just before a delete, cellOf() rebuilds
 * the bytes SQLite stored for the row; once all writing is done, build() searches the raw files
 * for them. The random choices come from one generator seeded by the options, so adding or moving
 * a draw changes all that follows it.
 */
#include "DeletedRowsCorpus.h"

#include "BackupFixture.h"
#include "FixtureSchemas.h"

#include <sqlite3.h>

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace {

struct KindInfo
{
    // Split at commas and run in that order: "sms.db,sms-chat-ios16.db" is two scripts, and the
    // second can build on the first.
    const char *schema;
    const char *domain;
    const char *path;
    const char *table;
    const char *key; // the row id column
};

KindInfo infoOf(DeletedRowsCorpus::Kind kind)
{
    switch (kind) {
    case DeletedRowsCorpus::Kind::Messages:
        return {"sms.db,sms-chat-ios16.db", "HomeDomain", "Library/SMS/sms.db", "message", "ROWID"};
    case DeletedRowsCorpus::Kind::Contacts:
        return {"AddressBook.sqlitedb", "HomeDomain", "Library/AddressBook/AddressBook.sqlitedb", "ABPerson",
            "ROWID"};
    case DeletedRowsCorpus::Kind::Calls:
        return {"CallHistory-ios14.storedata", "HomeDomain", "Library/CallHistoryDB/CallHistory.storedata",
            "ZCALLRECORD", "Z_PK"};
    case DeletedRowsCorpus::Kind::WhatsApp:
        return {"WhatsApp-ChatStorage-ios15.sqlite", "AppDomainGroup-group.net.whatsapp.WhatsApp.shared",
            "ChatStorage.sqlite", "ZWAMESSAGE", "Z_PK"};
    case DeletedRowsCorpus::Kind::Voicemail:
        return {"voicemail.db", "HomeDomain", "Library/Voicemail/voicemail.db", "voicemail", "ROWID"};
    case DeletedRowsCorpus::Kind::Calendar:
        return {
            "Calendar.sqlitedb", "HomeDomain", "Library/Calendar/Calendar.sqlitedb", "CalendarItem", "ROWID"};
    }
    return {};
}

// SQLite's variable-length integer: seven bits a byte, high groups first, the top bit set on each
// byte but the last. 300 = 2 * 128 + 44 becomes 0x82 0x2C.
QByteArray varint(quint64 v)
{
    QByteArray out;
    // Eight groups of seven bits hold 56 bits. A larger value takes nine bytes, and the ninth
    // carries a full eight bits, so it is split off first.
    if (v > (quint64(1) << 56) - 1) {
        out.append(char(v & 0xff));
        v >>= 8;
        for (int i = 0; i < 8; ++i) {
            out.prepend(char((v & 0x7f) | (i == 0 ? 0x80 : 0x80)));
            v >>= 7;
        }
        return out;
    }
    out.prepend(char(v & 0x7f));
    v >>= 7;
    while (v) {
        out.prepend(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    return out;
}

// The cell of a table row as SQLite writes it: payload length, row id and
// the record (header of serial types, then the values).
QByteArray cellOf(sqlite3 *db, const KindInfo &info, qint64 rowid, const QString &encoding)
{
    sqlite3_stmt *stmt = nullptr;
    // SELECT * gives the columns in declared order, which is also their order in the record. The
    // row must still exist: a missing one yields a cell with an empty record, not an error.
    const QByteArray sql
        = QStringLiteral("SELECT * FROM %1 WHERE %2 = ?1").arg(info.table, info.key).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, rowid);
    QByteArray header, body;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            // The key column is an alias of the row id. SQLite stores NULL for it in the record,
            // as the value already stands in front of the record.
            if (QString::fromUtf8(sqlite3_column_name(stmt, c)) == QLatin1String(info.key)) {
                header += varint(0);
                continue;
            }
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                header += varint(0);
                break;
            case SQLITE_INTEGER: {
                const qint64 v = sqlite3_column_int64(stmt, c);
                if (v == 0 || v == 1) {
                    header += varint(8 + quint64(v));
                    break;
                }
                // The narrowest width that holds the value is used, big-endian: 200 is outside
                // -128..127, so it takes two bytes (type 2, 0x00 0xC8).
                static const int sizes[] = {1, 2, 3, 4, 6, 8};
                static const int types[] = {1, 2, 3, 4, 5, 6};
                for (int i = 0; i < 6; ++i) {
                    const int bits = sizes[i] * 8;
                    // Eight bytes take whatever is left; testing for them first keeps the shift
                    // below 63 bits.
                    if (bits == 64 || (v >= -(qint64(1) << (bits - 1)) && v < (qint64(1) << (bits - 1)))) {
                        header += varint(quint64(types[i]));
                        for (int b = sizes[i] - 1; b >= 0; --b)
                            body.append(char((quint64(v) >> (8 * b)) & 0xff));
                        break;
                    }
                }
                break;
            }
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(stmt, c);
                header += varint(7);
                quint64 bits;
                std::memcpy(&bits, &d, 8);
                for (int b = 7; b >= 0; --b)
                    body.append(char((bits >> (8 * b)) & 0xff));
                break;
            }
            case SQLITE_TEXT: {
                const QString text
                    = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
                QByteArray bytes;
                if (encoding.startsWith(QLatin1String("UTF-16"))) {
                    const bool le = encoding.endsWith(QLatin1String("le"));
                    for (QChar ch : text) {
                        const ushort u = ch.unicode();
                        bytes.append(char(le ? (u & 0xff) : (u >> 8)));
                        bytes.append(char(le ? (u >> 8) : (u & 0xff)));
                    }
                } else {
                    bytes = text.toUtf8();
                }
                // Odd types from 13 up are text, even ones from 12 up are blobs, and both carry
                // the length in stored bytes: five bytes of text give 13 + 2 * 5 = 23.
                header += varint(13 + 2 * quint64(bytes.size()));
                body += bytes;
                break;
            }
            default: {
                const QByteArray bytes(reinterpret_cast<const char *>(sqlite3_column_blob(stmt, c)),
                    sqlite3_column_bytes(stmt, c));
                header += varint(12 + 2 * quint64(bytes.size()));
                body += bytes;
            }
            }
        }
    }
    sqlite3_finalize(stmt);
    // The header's length counts itself.
    qint64 length = header.size() + 1;
    // With 126 bytes of types the length is 127 and fits one byte. With 127, a length of 128 needs
    // two bytes, so the total is 129, where the loop stops.
    while (varint(quint64(length)).size() + header.size() != length)
        ++length;
    const QByteArray record = varint(quint64(length)) + header + body;
    return varint(quint64(record.size())) + varint(quint64(rowid)) + record;
}

// How many payload bytes stay on a table leaf page; the rest goes to overflow pages. With 4096
// usable bytes, up to 4061 stay whole. 5000 keeps 489 + 4511 % 4092 = 908, and the other 4092 fill
// one overflow page exactly.
qint64 localPayload(qint64 payload, int usable)
{
    const qint64 maxLocal = usable - 35;
    if (payload <= maxLocal)
        return payload;
    const qint64 minLocal = (qint64(usable - 12) * 32 / 255) - 23;
    const qint64 k = minLocal + (payload - minLocal) % (usable - 4);
    // A payload of 4089 gives k = 4089, more than the 4061 that fit, so only 489 bytes stay.
    return k <= maxLocal ? k : minLocal;
}

QString words(QRandomGenerator &random, int count)
{
    static const char *pool[] = {"see", "you", "at", "the", "station", "tomorrow", "bring", "keys", "lunch",
        "call", "me", "when", "home", "great", "thanks", "photo", "later", "meeting", "moved", "to", "Friday",
        "café", "Grüße", "привет", "こんにちは", "ok"};
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromUtf8(pool[random.bounded(int(std::size(pool)))]);
    return out.join(u' ');
}

// Inserts row n and returns its row id. The text carries the marker and must go into the column
// that textColumn() names for the kind, since build() appends its edits there.
qint64 insertRow(FixtureDatabase &db, DeletedRowsCorpus::Kind kind, int n, const QString &text, double date)
{
    // Spreads the rows over the five parents from setUp(): n = 100001 gives parent 2.
    const qint64 chat = 1 + n % 5;
    switch (kind) {
    case DeletedRowsCorpus::Kind::Messages: {
        db.exec(QStringLiteral("INSERT INTO message(guid, text, handle_id, date, is_from_me, service) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, 'iMessage')"),
            {QStringLiteral("kvguid-%1").arg(n), text, chat, qint64(date * 1e9), qint64(n % 2)});
        // Taken before the join insert, which could replace it as the last inserted id.
        const qint64 id = db.lastInsertId();
        db.exec(
            QStringLiteral("INSERT INTO chat_message_join(chat_id, message_id) VALUES (?1, ?2)"), {chat, id});
        return id;
    }
    case DeletedRowsCorpus::Kind::Contacts:
        db.exec(QStringLiteral("INSERT INTO ABPerson(First, Last, Note, CreationDate, ModificationDate) "
                               "VALUES (?1, ?2, ?3, ?4, ?4)"),
            {QStringLiteral("Name%1").arg(n), QStringLiteral("Family"), text, qint64(date)});
        return db.lastInsertId();
    case DeletedRowsCorpus::Kind::Calls:
        db.exec(QStringLiteral(
                    "INSERT INTO ZCALLRECORD(Z_ENT, Z_OPT, ZANSWERED, ZCALLTYPE, ZORIGINATED, ZDATE, "
                    "ZDURATION, ZADDRESS, ZNAME, ZUNIQUE_ID) VALUES (2, 1, 1, 1, ?1, ?2, ?3, ?4, ?5, ?6)"),
            {qint64(n % 2), date, 12.5 + n, QStringLiteral("+1555%1").arg(1000000 + n), text,
                QStringLiteral("kvcall-%1").arg(n)});
        return db.lastInsertId();
    case DeletedRowsCorpus::Kind::WhatsApp:
        db.exec(QStringLiteral(
                    "INSERT INTO ZWAMESSAGE(Z_ENT, Z_OPT, ZCHATSESSION, ZISFROMME, ZMESSAGETYPE, "
                    "ZMESSAGEDATE, ZFROMJID, ZSTANZAID, ZTEXT) VALUES (9, 1, ?1, ?2, 0, ?3, ?4, ?5, ?6)"),
            {chat, qint64(n % 2), date, QStringLiteral("1555%1@s.whatsapp.net").arg(chat),
                QStringLiteral("kvstanza-%1").arg(n), text});
        return db.lastInsertId();
    case DeletedRowsCorpus::Kind::Voicemail:
        db.exec(QStringLiteral(
                    "INSERT INTO voicemail(remote_uid, date, token, sender, callback_num, duration, "
                    "expiration, trashed_date, flags) VALUES (?1, ?2, 'kvtoken', ?3, ?4, ?5, 0, 0, 1)"),
            {qint64(n), qint64(date) + 978307200, text, QStringLiteral("+1555%1").arg(1000000 + n),
                qint64(5 + n % 60)});
        return db.lastInsertId();
    case DeletedRowsCorpus::Kind::Calendar:
        db.exec(
            QStringLiteral("INSERT INTO CalendarItem(summary, start_date, end_date, all_day, calendar_id, "
                           "description, entity_type) VALUES (?1, ?2, ?3, 0, 1, ?4, 2)"),
            {text, date, date + 3600, QStringLiteral("Room %1").arg(n % 9)});
        return db.lastInsertId();
    }
    return 0;
}

// Makes the parents that insertRow() refers to by the ids 1 to 5. It has to run while these tables
// are empty, so that the ids come out that way. Kinds other than Messages and WhatsApp get no
// parent rows.
void setUp(FixtureDatabase &db, DeletedRowsCorpus::Kind kind)
{
    for (int i = 1; i <= 5; ++i) {
        if (kind == DeletedRowsCorpus::Kind::Messages) {
            const QString address = QStringLiteral("+1555000000%1").arg(i);
            db.exec(QStringLiteral("INSERT INTO handle(id, service) VALUES (?1, 'iMessage')"), {address});
            db.exec(QStringLiteral("INSERT INTO chat(guid, style, chat_identifier, service_name) "
                                   "VALUES (?1, 45, ?2, 'iMessage')"),
                {QString(QStringLiteral("iMessage;-;") + address), address});
            db.exec(QStringLiteral("INSERT INTO chat_handle_join(chat_id, handle_id) VALUES (?1, ?1)"),
                {qint64(i)});
        } else if (kind == DeletedRowsCorpus::Kind::WhatsApp) {
            db.exec(QStringLiteral(
                        "INSERT INTO ZWACHATSESSION(Z_ENT, Z_OPT, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, "
                        "ZREMOVED) VALUES (5, 1, ?1, ?2, 0, 0)"),
                {QStringLiteral("1555%1@s.whatsapp.net").arg(i), QStringLiteral("Friend %1").arg(i)});
        }
    }
}

// For a message the join row goes first, so that no chat refers to a message that is gone.
void deleteRow(FixtureDatabase &db, DeletedRowsCorpus::Kind kind, const KindInfo &info, qint64 id)
{
    if (kind == DeletedRowsCorpus::Kind::Messages)
        db.exec(QStringLiteral("DELETE FROM chat_message_join WHERE message_id = ?1"), {id});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(info.table, info.key), {id});
}

QString textColumn(DeletedRowsCorpus::Kind kind)
{
    switch (kind) {
    case DeletedRowsCorpus::Kind::Messages:
        return QStringLiteral("text");
    case DeletedRowsCorpus::Kind::Contacts:
        return QStringLiteral("Note");
    case DeletedRowsCorpus::Kind::Calls:
        return QStringLiteral("ZNAME");
    case DeletedRowsCorpus::Kind::WhatsApp:
        return QStringLiteral("ZTEXT");
    case DeletedRowsCorpus::Kind::Voicemail:
        return QStringLiteral("sender");
    case DeletedRowsCorpus::Kind::Calendar:
        return QStringLiteral("summary");
    }
    return {};
}

// Gives empty bytes when the file cannot be opened, so a log that does not exist reads as an empty
// one and addTo() leaves it out.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QString DeletedRowsCorpus::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Messages:
        return QStringLiteral("messages");
    case Kind::Contacts:
        return QStringLiteral("contacts");
    case Kind::Calls:
        return QStringLiteral("calls");
    case Kind::WhatsApp:
        return QStringLiteral("whatsapp");
    case Kind::Voicemail:
        return QStringLiteral("voicemail");
    case Kind::Calendar:
        return QStringLiteral("calendar");
    }
    return {};
}

QString DeletedRowsCorpus::markerIn(const QString &text)
{
    // The digits must end at a word boundary: "kvrow-17 see" gives kvrow-17, while "kvrow-17x"
    // gives nothing rather than a shortened number.
    static const QRegularExpression marker(QStringLiteral("kvrow-\\d+\\b"));
    const auto match = marker.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

DeletedRowsCorpus::Database DeletedRowsCorpus::build(const Options &options, const QString &stagingFolder)
{
    const KindInfo info = infoOf(options.kind);
    const QString path = stagingFolder + QStringLiteral("/corpus-%1.sqlite").arg(options.seed);
    // The name depends on the seed alone, so an earlier build in this folder may have left a log
    // that must not meet the new database.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    Database out;
    out.domain = QString::fromLatin1(info.domain);
    out.relativePath = QString::fromLatin1(info.path);
    QRandomGenerator random(options.seed);
    FixtureDatabase db(path, false);
    db.exec(QStringLiteral("PRAGMA page_size = %1").arg(options.pageSize));
    db.exec(QStringLiteral("PRAGMA auto_vacuum = %1").arg(options.incrementalVacuum ? 2 : 0));
    db.exec(QStringLiteral("PRAGMA encoding = '%1'").arg(options.encoding));
    // Debian's SQLite clears deleted content by default; the phone's does not.
    db.exec(QStringLiteral("PRAGMA secure_delete = OFF"));
    for (const QString &schema : QString::fromLatin1(info.schema).split(u','))
        db.execScript(FixtureSchemas::all().value(schema));
    setUp(db, options.kind);

    QList<qint64> ids;
    QHash<qint64, QString> markers;
    int serial = 0;
    auto add = [&] {
        // Numbers start at 100001 for seed 1 and 200001 for seed 2. Markers of two corpora stay
        // distinct as long as their seeds differ modulo 1000 and neither has more than 100000
        // rows.
        const int n = ++serial + int(options.seed % 1000) * 100000;
        const bool long_ = options.longTexts && n % 7 == 0;
        const QString marker = QStringLiteral("kvrow-%1").arg(n);
        // A long text has half as many words as the page has bytes. A word is at least two bytes
        // plus a space, so 2048 words take over 6000 bytes and cannot fit a 4096-byte page. Other
        // texts have 3 to 32 words.
        const QString text
            = marker + u' ' + words(random, long_ ? options.pageSize / 2 : 3 + int(random.bounded(30)));
        const double date = 7.0e8 + n * 61.25;
        const qint64 id = insertRow(db, options.kind, n, text, date);
        ids << id;
        markers.insert(id, marker);
    };
    db.begin();
    for (int i = 0; i < options.rows; ++i)
        add();
    db.commit();
    // Comes after the commit because SQLite cannot switch to WAL inside a transaction. The first
    // rows thus lie in the main file, and later changes go to the log. An autocheckpoint of 0
    // turns automatic checkpoints off.
    if (options.journal != Journal::Rollback) {
        db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        db.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1")
                    .arg(options.journal == Journal::WalAutomatic ? 1000 : 0));
    }
    // Changes go in transactions of changesPerCommit.
    int pending = 0;
    auto change = [&] {
        if (options.changesPerCommit <= 1)
            return;
        if (pending == 0)
            db.begin();
        if (++pending == options.changesPerCommit) {
            db.commit();
            pending = 0;
        }
    };
    // Commits whatever is still open. It runs after the edits and again after the deletes, so the
    // two never share a transaction.
    auto flush = [&] {
        if (pending > 0)
            db.commit();
        pending = 0;
    };
    const QString column = textColumn(options.kind);
    // Edits: one row in ten of those kept gets a longer text (its old
    // version stays in free space: not a deleted row).
    QList<qint64> doomed, kept;
    // Each row draws its own lot: deleteEvery = 3 dooms about a third of the rows, not every third
    // one, and 1 dooms them all. It must be at least 1.
    for (qint64 id : std::as_const(ids))
        (random.bounded(options.deleteEvery) == 0 ? doomed : kept) << id;
    for (qint64 id : std::as_const(kept)) {
        if (random.bounded(10) != 0)
            continue;
        change();
        db.exec(QStringLiteral("UPDATE %1 SET %2 = %2 || ' (edited)' WHERE %3 = ?1")
                    .arg(info.table, column, info.key),
            {id});
    }
    flush();
    QHash<qint64, QByteArray> cells;
    // A row inserted after the deletes may take a deleted row's id (the
    // highest one): markers are kept per row, not per id.
    QHash<qint64, QString> deletedMarkers;
    for (qint64 id : std::as_const(doomed)) {
        change();
        // Has to come before the delete, while the row can still be selected. Doomed rows are
        // never edited, so this is their only version.
        if (options.locateDeleted)
            cells.insert(id, cellOf(db.handle(), info, id, options.encoding));
        deletedMarkers.insert(id, markers.value(id));
        deleteRow(db, options.kind, info, id);
    }
    flush();
    // Gives free pages back, so deleted rows that lay on them may be lost. It precedes the new
    // inserts, which could otherwise reuse those pages.
    if (options.incrementalVacuum)
        db.exec(QStringLiteral("PRAGMA incremental_vacuum"));
    const int firstReinserted = int(ids.size());
    for (int i = 0; i < options.reinserted; ++i)
        add();
    if (options.journal == Journal::WalCheckpointed) {
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(RESTART)"));
        // A later write starts the log again over its first frames (with
        // new salts); the older log's frames after them stay. It must change
        // a value: SQLite writes nothing for an update that changes none.
        db.exec(QStringLiteral("UPDATE %1 SET %2 = %2 || ' (later)' WHERE %3 = ?1")
                    .arg(info.table, column, info.key),
            {kept.value(0)});
    }
    // Read while db is still open: closing the last connection to a WAL database normally
    // checkpoints the log and deletes it.
    out.main = readAll(path);
    out.wal = options.journal == Journal::Rollback ? QByteArray() : readAll(path + QStringLiteral("-wal"));

    // The zero bytes keep a match from running from the end of the main file into the log. They
    // count in the offsets: after a main file of 8192 bytes the log starts at 8208.
    const QByteArray files = out.main + QByteArray(16, '\0') + out.wal;
    for (qint64 id : std::as_const(doomed)) {
        const QByteArray cell = cells.value(id);
        Row row;
        row.marker = deletedMarkers.value(id);
        row.rowid = id;
        // Without the search a row keeps its defaults, Gone and -1, which then only mean that
        // nobody looked.
        if (!options.locateDeleted) {
            out.deleted << row;
            continue;
        }
        // The part of the cell on its page: all of it, or up to the overflow pointer.
        int p1 = 0;
        // Finds the last byte of the payload length, the first one without the top bit. 5000 is
        // stored as 0xA7 0x08, so p1 is 1 and the loop below gives 39 * 128 + 8.
        for (; p1 < cell.size() && (uchar(cell[p1]) & 0x80); ++p1) { }
        qint64 payload = 0;
        for (int i = 0; i <= p1; ++i)
            payload = (payload << 7) | (uchar(cell[i]) & 0x7f);
        // The cell's size less the payload is that of the two leading varints. For payload 5000
        // and row id 300 that is 4 bytes, so 4 + 908 = 912 are expected on the page. The page size
        // serves as the usable size, which holds while pages reserve no bytes.
        const qint64 head = cell.size() - payload + localPayload(payload, options.pageSize);
        const QByteArray onPage = cell.left(int(head));
        // The first match counts, so a copy in the main file goes before one in the log.
        if ((row.offset = files.indexOf(onPage)) >= 0) {
            row.survival = Survival::Whole;
        } else if ((row.offset = files.indexOf(onPage.mid(4))) >= 0) {
            // A freeblock header covers the first four bytes of a freed cell: two for the next
            // freeblock, two for the size. The match starts after them, so stepping back four
            // gives the cell's start. If neither search matches, the row stays Gone with the -1
            // from indexOf().
            row.survival = Survival::Overwritten;
            row.offset -= 4;
        }
        out.deleted << row;
    }
    for (qint64 id : std::as_const(kept))
        out.live << markers.value(id);
    // An id taken over from a deleted row gives the new row's marker here, as add() replaced the
    // entry.
    for (qint64 id : ids.mid(firstReinserted))
        out.live << markers.value(id);
    return out;
}

void DeletedRowsCorpus::addTo(BackupFixture &backup, const Database &database)
{
    backup.addFile(database.domain, database.relativePath, database.main);
    // SQLite looks for the log under the database's name plus "-wal", so it must lie beside the
    // main file.
    if (!database.wal.isEmpty())
        backup.addFile(database.domain, database.relativePath + QStringLiteral("-wal"), database.wal);
}
