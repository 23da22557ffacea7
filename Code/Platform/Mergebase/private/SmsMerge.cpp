/*
 * Merges conversations given as JSON into a copy of a backup's message database. merge runs its
 * phases in a fixed order: parse the content, find sms.db through the manifest, copy it to the
 * work folder, merge and check the copy, then write the result files and the JSON that names them.
 * A phase reports failure through the shared Outcome and answers false, which stops the chain.
 * Inside a phase SQL errors travel as SqlError and are turned into a result code before they can
 * leave it. Merger does the row work: it finds or creates chat and handle, then adds the messages
 * that are not there yet.
 */
#include "SmsMerge.h"

#include "libmergebase.h"

#include "Foundation/BackupFileId.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SqliteDatabase.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace SmsMerge {

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kSmsPath = QStringLiteral("Library/SMS/sms.db");

// A failed statement; carries SQLite's message.
struct SqlError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// One prepared statement with positional binding; throws SqlError where the
// merge cannot go on.
class Statement
{
public:
    // Throws when the SQL does not compile, so a Statement that exists is ready to bind and step.
    Statement(const SqliteDatabase &db, const QString &sql)
        : m_query(db, sql)
    {
        if (!m_query.isValid())
            throw SqlError(m_query.error().toStdString());
    }

    // Parameters count from 1, while the column getters below count from 0. Answers itself so that
    // calls can be chained.
    Statement &bind(int index, const QVariant &value)
    {
        if (!m_query.bindValue(index, value))
            throw SqlError(m_query.error().toStdString());
        return *this;
    }
    // True while a row is there.
    bool step()
    {
        // False from the query means either the end of the rows or an error; only the error
        // throws. For an INSERT, false is therefore the normal outcome.
        if (m_query.step())
            return true;
        if (m_query.failed())
            throw SqlError(m_query.error().toStdString());
        return false;
    }
    qint64 int64(int column) const { return m_query.int64(column); }
    bool isNull(int column) const { return m_query.isNull(column); }
    QString text(int column) const { return m_query.text(column); }

private:
    SqliteQuery m_query;
};

void exec(SqliteDatabase &db, const char *sql)
{
    QString error;
    if (!db.exec(sql, &error))
        throw SqlError(error.isEmpty() ? std::string("sqlite error") : error.toStdString());
}

QSet<QString> columnsOf(const SqliteDatabase &db, const QString &table)
{
    QSet<QString> columns;
    Statement q(db, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (q.step())
        columns.insert(q.text(1));
    return columns;
}

// A database function that iOS's triggers call and SQLite does not know:
// answered with NULL so the triggers run without it.
void nullFunction(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_null(context);
}

// Picks the name out of SQLite's message: "no such function: abc" gives "abc". Any other error
// gives an empty string, which mergeConversations takes as final.
QString missingFunction(const QString &error)
{
    const QString prefix = QStringLiteral("no such function: ");
    const int at = error.indexOf(prefix);
    return at < 0 ? QString() : error.mid(at + prefix.size()).section(u' ', 0, 0).trimmed();
}

// A date of the source (seconds or nanoseconds since 2001) in the target's unit.
qint64 toTargetDate(const QVariant &value, bool targetNanoseconds)
{
    // 0 stands for "no date"; message relies on it to recognise undated messages and unread ones.
    if (!value.isValid() || value.isNull())
        return 0;
    const double raw = value.toDouble();
    // 1e11 seconds are more than 3000 years but 1e11 nanoseconds only 100 seconds, so real dates
    // fall clearly on one side. 700000000 is taken as seconds and becomes 700000000000000000 for a
    // nanosecond target; the absolute value lets dates before 2001 pass the same test.
    const bool sourceNanoseconds = std::fabs(raw) > 1e11;
    double seconds = sourceNanoseconds ? raw / 1e9 : raw;
    return targetNanoseconds ? qint64(std::llround(seconds * 1e9)) : qint64(std::llround(seconds));
}

QString textOf(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// The fallback serves only a missing or null value; text that is no number gives 0.
qint64 intOf(const QVariantMap &map, const char *key, qint64 fallback = 0)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toLongLong() : fallback;
}

// The merge into one open copy of sms.db.
class Merger
{
public:
    explicit Merger(SqliteDatabase &db)
        : m_db(db)
    {
        // The columns are read once, so that insert can adapt its statements to the schema at
        // hand.
        m_message = columnsOf(db, QStringLiteral("message"));
        m_chat = columnsOf(db, QStringLiteral("chat"));
        m_handle = columnsOf(db, QStringLiteral("handle"));
        m_chatMessage = columnsOf(db, QStringLiteral("chat_message_join"));
        // The largest date decides the unit for the whole database: 700000000 means seconds,
        // 700000000000000000 nanoseconds. On an empty table max still yields one row, holding
        // NULL, hence the isNull test.
        Statement q(db, QStringLiteral("SELECT max(date) FROM message"));
        // Nanoseconds since iOS 11; an empty database is taken as a current one.
        m_nanoseconds = !q.step() || q.isNull(0) || std::llabs(q.int64(0)) > 100000000000LL;
    }

    // To be asked before the first conversation. It looks for the tables and key columns the merge
    // cannot do without; columns that are merely optional are left to insert, which skips them.
    bool usable() const
    {
        return m_message.contains(QStringLiteral("guid"))
            && m_chat.contains(QStringLiteral("chat_identifier")) && m_handle.contains(QStringLiteral("id"))
            && !m_chatMessage.isEmpty() && !columnsOf(m_db, QStringLiteral("chat_handle_join")).isEmpty();
    }

    void conversation(const QVariantMap &chat)
    {
        QVariantList messages = chat.value(QStringLiteral("content")).toList();
        // Inserting in date order makes the new row ids follow time; the stable sort keeps the
        // given order for equal dates.
        std::stable_sort(messages.begin(), messages.end(), [](const QVariant &a, const QVariant &b) {
            return a.toMap().value(QStringLiteral("date")).toDouble()
                < b.toMap().value(QStringLiteral("date")).toDouble();
        });
        // The identifier is taken from chat_identifier, then identifier, then the first message
        // that names a handle.
        QString identifier = textOf(chat, "chat_identifier");
        if (identifier.isEmpty())
            identifier = textOf(chat, "identifier");
        for (int i = 0; identifier.isEmpty() && i < messages.size(); ++i)
            identifier = textOf(messages.at(i).toMap(), "handle");
        // Without an identifier no chat can be found or created, so all messages of the record
        // count as skipped.
        if (identifier.isEmpty()) {
            skipped += int(messages.size());
            return;
        }
        QString service = textOf(chat, "service_name");
        for (int i = 0; service.isEmpty() && i < messages.size(); ++i)
            service = textOf(messages.at(i).toMap(), "service");
        if (service.isEmpty())
            service = QStringLiteral("SMS");
        // Style 43 marks a group and 45 a one-to-one chat; a record without a style is taken as
        // one-to-one.
        const bool group = intOf(chat, "style", 45) == 43;

        const qint64 chatId = chatFor(identifier, service, group);
        // A group has no single partner: 0 here makes message work out the sender of each message.
        const qint64 partner = group ? 0 : handleFor(identifier, service);
        if (partner)
            joinHandle(chatId, partner);
        for (const QVariant &value : std::as_const(messages))
            message(value.toMap(), chatId, group, partner, service, identifier);
    }

    // Both counts belong to one Merger, so a repeated attempt starts again from zero. skipped
    // covers messages already present as well as unusable ones.
    int added = 0;
    int skipped = 0;

private:
    bool has(const QSet<QString> &columns, const char *name) const
    {
        return columns.contains(QLatin1String(name));
    }

    // Inserts the values whose columns the table has.
    qint64 insert(
        const QString &table, const QSet<QString> &columns, const QList<QPair<QString, QVariant>> &values)
    {
        QStringList names, marks;
        QVariantList bound;
        // A column that the table lacks is dropped together with its value, and the marks are
        // numbered by what is kept: of a, b and c without b comes "(a,c) VALUES (?1,?2)".
        for (const auto &[name, value] : values) {
            if (!columns.contains(name))
                continue;
            names.append(name);
            marks.append(QStringLiteral("?%1").arg(bound.size() + 1));
            bound.append(value);
        }
        Statement q(m_db,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u',')));
        for (int i = 0; i < bound.size(); ++i)
            q.bind(i + 1, bound.at(i));
        q.step();
        // Has to be read before the next insert. SQLite restores this value when a trigger ends,
        // so rows inserted by triggers do not disturb it.
        return m_db.lastInsertRowId();
    }

    // The identifier alone decides a match and the service only ranks the candidates: an existing
    // chat under another service is used rather than a second one created. Among equals the lowest
    // ROWID wins.
    qint64 chatFor(const QString &identifier, const QString &service, bool group)
    {
        const QString order
            = has(m_chat, "service_name") ? QStringLiteral("(service_name = ?2) DESC, ") : QString();
        Statement find(m_db,
            QStringLiteral("SELECT ROWID FROM chat WHERE chat_identifier = ?1 ORDER BY %1ROWID LIMIT 1")
                .arg(order));
        find.bind(1, identifier);
        // ?2 is in the statement only if the ranking is, and binding a parameter that does not
        // exist would throw.
        if (!order.isEmpty())
            find.bind(2, service);
        if (find.step())
            return find.int64(0);
        // guid "<service>;-;<identifier>" (one-to-one) or ";+;" (group), unique.
        const QString base = service + (group ? QStringLiteral(";+;") : QStringLiteral(";-;")) + identifier;
        QString guid = base;
        // If the guid "SMS;-;x" is taken, "SMS;-;x-2" is tried next, then "SMS;-;x-3", until a
        // free one is found.
        for (int n = 2;; ++n) {
            Statement taken(m_db, QStringLiteral("SELECT 1 FROM chat WHERE guid = ?1"));
            taken.bind(1, guid);
            if (!taken.step())
                break;
            guid = base + QStringLiteral("-%1").arg(n);
        }
        return insert(QStringLiteral("chat"), m_chat,
            {{QStringLiteral("guid"), guid}, {QStringLiteral("style"), group ? 43 : 45},
                {QStringLiteral("state"), 3}, {QStringLiteral("chat_identifier"), identifier},
                {QStringLiteral("service_name"), service},
                {QStringLiteral("room_name"), group ? QVariant(identifier) : QVariant()},
                {QStringLiteral("is_archived"), 0}});
    }

    // Works like chatFor: the id decides and the service ranks. An empty id gives 0, which is
    // stored as "no handle".
    qint64 handleFor(const QString &id, const QString &service)
    {
        if (id.isEmpty())
            return 0;
        const bool byService = has(m_handle, "service");
        Statement find(m_db,
            byService ? QStringLiteral(
                "SELECT ROWID FROM handle WHERE id = ?1 ORDER BY (service = ?2) DESC, ROWID LIMIT 1")
                      : QStringLiteral("SELECT ROWID FROM handle WHERE id = ?1 ORDER BY ROWID LIMIT 1"));
        find.bind(1, id);
        if (byService)
            find.bind(2, service);
        if (find.step())
            return find.int64(0);
        return insert(QStringLiteral("handle"), m_handle,
            {{QStringLiteral("id"), id}, {QStringLiteral("service"), service},
                {QStringLiteral("uncanonicalized_id"), QVariant()}});
    }

    // Called for every message with a handle, so the pair is looked up first to keep it from being
    // entered again.
    void joinHandle(qint64 chatId, qint64 handleId)
    {
        Statement find(
            m_db, QStringLiteral("SELECT 1 FROM chat_handle_join WHERE chat_id = ?1 AND handle_id = ?2"));
        find.bind(1, chatId).bind(2, handleId);
        if (find.step())
            return;
        Statement add(
            m_db, QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?1, ?2)"));
        add.bind(1, chatId).bind(2, handleId);
        add.step();
    }

    void joinMessage(qint64 chatId, qint64 messageId, qint64 date)
    {
        QList<QPair<QString, QVariant>> values {
            {QStringLiteral("chat_id"), chatId}, {QStringLiteral("message_id"), messageId}};
        // Passed in any case; insert leaves it out where the join table has no such column.
        values.append({QStringLiteral("message_date"), date});
        insert(QStringLiteral("chat_message_join"), m_chatMessage, values);
    }

    // The row of a message that is already there, or 0.
    qint64 existing(const QString &guid, qint64 handleId, bool fromMe, qint64 date, const QString &text)
    {
        // The guid is searched in the whole table, whatever the chat. A guid that is not found
        // does not settle the matter: the comparison by content still follows.
        if (!guid.isEmpty()) {
            Statement q(m_db, QStringLiteral("SELECT ROWID FROM message WHERE guid = ?1"));
            q.bind(1, guid);
            if (q.step())
                return q.int64(0);
        }
        // Without a matching guid: the same side, sender, time (within a
        // millisecond; the JSON carries dates as doubles) and text.
        const qint64 tolerance = m_nanoseconds ? 1000000 : 0;
        // In a nanosecond database the range is 1000000 to either side; in a seconds database the
        // date has to be equal. ifnull lets a stored NULL text be compared as an empty string. The
        // sender's row id is part of the comparison, so message has to resolve the handle first.
        Statement q(m_db,
            QStringLiteral("SELECT ROWID FROM message WHERE handle_id = ?1 AND is_from_me = ?2 "
                           "AND date BETWEEN ?3 AND ?4 AND ifnull(text, '') = ?5 LIMIT 1"));
        q.bind(1, handleId)
            .bind(2, fromMe ? 1 : 0)
            .bind(3, date - tolerance)
            .bind(4, date + tolerance)
            .bind(5, text);
        return q.step() ? q.int64(0) : 0;
    }

    // Works in a fixed order: settle the sender, drop what has nothing to show, look for the
    // message in the database, and only then insert it and join it to the chat.
    void message(const QVariantMap &raw, qint64 chatId, bool group, qint64 partner,
        const QString &chatService, const QString &chatIdentifier)
    {
        const bool fromMe = intOf(raw, "is_from_me") != 0;
        QString service = textOf(raw, "service");
        if (service.isEmpty())
            service = chatService;
        // In a one-to-one chat the partner is the default and stays on the user's own messages,
        // where it is the recipient; a received message may name another handle. In a group the
        // user's own messages get 0 and received ones their sender.
        qint64 handleId = partner;
        if (group)
            handleId = fromMe ? 0 : handleFor(textOf(raw, "handle"), service);
        else if (const QString own = textOf(raw, "handle"); !own.isEmpty() && !fromMe)
            handleId = handleFor(own, service);
        // Adds each sender to the chat, which is how a group gathers its members. This comes
        // before the tests below, so a skipped message still contributes its sender.
        if (handleId)
            joinHandle(chatId, handleId);

        const QString text = textOf(raw, "text");
        const qint64 date = toTargetDate(raw.value(QStringLiteral("date")), m_nanoseconds);
        // Both have to be missing: text without a date is kept with date 0, and a dated message
        // without text is kept as well.
        if (date == 0 && text.isEmpty()) {
            ++skipped; // nothing that could be shown
            return;
        }
        QString guid = textOf(raw, "guid");
        if (const qint64 found = existing(guid, handleId, fromMe, date, text)) {
            // Membership in any chat counts, not just in chatId, so a message filed under another
            // conversation is not moved or doubled.
            Statement joined(m_db, QStringLiteral("SELECT 1 FROM chat_message_join WHERE message_id = ?1"));
            joined.bind(1, found);
            if (joined.step()) {
                ++skipped;
            } else {
                joinMessage(chatId, found, date); // there, but in no conversation any more
                // Counts as added because the database changed; writeResult hands the file back
                // only when this count is above 0.
                ++added;
            }
            return;
        }
        // Done after the search, so a made-up guid is never looked up.
        if (guid.isEmpty())
            guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

        const qint64 dateRead = toTargetDate(raw.value(QStringLiteral("date_read")), m_nanoseconds);
        const qint64 itemType = intOf(raw, "item_type");
        // Lists the values for every schema; insert drops those without a column. Empty text is
        // stored as NULL only for a nonzero item_type. A received message counts as read only with
        // a date_read, the user's own messages always do and take their date as the delivery date.
        const QList<QPair<QString, QVariant>> values {
            {QStringLiteral("guid"), guid},
            {QStringLiteral("text"), text.isEmpty() && itemType != 0 ? QVariant() : QVariant(text)},
            {QStringLiteral("handle_id"), handleId},
            {QStringLiteral("service"), service},
            {QStringLiteral("account"), raw.value(QStringLiteral("account"))},
            {QStringLiteral("date"), date},
            {QStringLiteral("date_read"), dateRead},
            {QStringLiteral("date_delivered"), fromMe ? date : 0},
            {QStringLiteral("is_from_me"), fromMe ? 1 : 0},
            {QStringLiteral("is_sent"), fromMe ? intOf(raw, "is_sent", 1) : 0},
            {QStringLiteral("is_delivered"), intOf(raw, "is_delivered", 1)},
            {QStringLiteral("is_finished"), 1},
            {QStringLiteral("is_read"), fromMe || dateRead != 0 ? 1 : 0},
            {QStringLiteral("error"), intOf(raw, "error")},
            {QStringLiteral("item_type"), itemType},
            {QStringLiteral("destination_caller_id"), raw.value(QStringLiteral("destination_caller_id"))},
            {QStringLiteral("is_audio_message"), intOf(raw, "is_audio_message")},
            {QStringLiteral("cache_roomnames"), group ? QVariant(chatIdentifier) : QVariant()},
        };
        const qint64 id = insert(QStringLiteral("message"), m_message, values);
        joinMessage(chatId, id, date);
        ++added;
    }

    SqliteDatabase &m_db;
    // Column names of the four tables that insert writes to, read in the constructor.
    QSet<QString> m_message, m_chat, m_handle, m_chatMessage;
    // The unit of the target's dates; toTargetDate and the tolerance in existing both depend on
    // it.
    bool m_nanoseconds = true;
};

// QFile::copy does not overwrite, so the target is removed first. The copy takes over the source's
// permissions, and a read-only source would leave a database that cannot be merged into, hence the
// explicit owner rights.
bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Sets a failure on the outcome; answers false so a phase can return it.
bool failWith(Outcome &out, int code, const QString &message)
{
    out.code = code;
    out.message = message;
    return false;
}

// The conversations of the content, {"SMS_content": [...]}.
bool readContent(const QByteArray &content, QJsonArray &conversations, Outcome &out)
{
    QJsonParseError parseError {};
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    // An empty array is accepted: it leads to a merge that adds nothing. A missing key or another
    // type is bad content.
    const QJsonValue list = doc.object().value(QStringLiteral("SMS_content"));
    if (parseError.error != QJsonParseError::NoError || !list.isArray())
        return failWith(out, MergebaseBadContent, QStringLiteral("content is not {\"SMS_content\": [...]}"));
    conversations = list.toArray();
    return true;
}

// The fresh backup: unencrypted, with a readable manifest naming sms.db.
// Fills the message-database files the manifest lists and sms.db's place.
bool findMessageDatabase(const QString &restoreBackup, QSet<QString> &listed, QString &smsFile, Outcome &out)
{
    const QVariantMap manifest
        = PropertyList::readFile(restoreBackup + QStringLiteral("/Manifest.plist")).toMap();
    // Asked before Manifest.db is opened, since in an encrypted backup that file is encrypted too
    // and would only be reported as unreadable. A manifest without this key counts as unencrypted.
    if (manifest.value(QStringLiteral("IsEncrypted")).toBool())
        return failWith(out, MergebaseEncryptedBackup, QStringLiteral("the backup is encrypted"));
    const QString manifestDb = restoreBackup + QStringLiteral("/Manifest.db");
    if (!QFileInfo(manifestDb).isFile())
        return failWith(out, MergebaseNoBackup, QStringLiteral("no Manifest.db"));
    {
        SqliteDatabase manifestHandle;
        try {
            // Immutable mode makes SQLite work without locks and side files, so nothing appears in
            // the backup folder. A failed open is thrown to share the one handler below.
            if (!manifestHandle.open(manifestDb, SqliteDatabase::OpenMode::Immutable))
                throw SqlError("open");
            // flags = 1 selects regular files. The names of the log and index are collected too,
            // as copyToWork and writeResult act on them only if they are listed.
            Statement q(manifestHandle,
                QStringLiteral("SELECT relativePath FROM Files WHERE domain = ?1 AND flags = 1 AND "
                               "relativePath IN (?2, ?3, ?4)"));
            q.bind(1, kHome)
                .bind(2, kSmsPath)
                .bind(3, QString(kSmsPath + QStringLiteral("-wal")))
                .bind(4, QString(kSmsPath + QStringLiteral("-shm")));
            while (q.step())
                listed.insert(q.text(0));
        } catch (const SqlError &) {
            return failWith(out, MergebaseNoBackup, QStringLiteral("Manifest.db unreadable"));
        }
    }
    smsFile = BackupFileId::storedFile(restoreBackup, BackupFileId::of(kHome, kSmsPath));
    // Both are required: the entry in the manifest and the stored file itself.
    if (!listed.contains(kSmsPath) || smsFile.isEmpty())
        return failWith(out, MergebaseNoMessageDatabase, QStringLiteral("the backup holds no sms.db"));
    return true;
}

// The folders of one merge below the work folder.
struct WorkFolders
{
    explicit WorkFolders(const QString &workFolder)
        : copyFolder(workFolder + QStringLiteral("/database"))
        , resultFolder(workFolder + QStringLiteral("/result"))
        , copy(copyFolder + QStringLiteral("/sms.db"))
    { }
    // Declared before copy on purpose: members are initialised in this order, and copy is built
    // from copyFolder.
    const QString copyFolder;
    const QString resultFolder;
    const QString copy;
};

// The merge works on a copy (with its log) in the work folder; the backup
// itself is never written here.
bool copyToWork(const QString &restoreBackup, const QSet<QString> &listed, const QString &smsFile,
    const WorkFolders &work, Outcome &out)
{
    // Cleared first so that no log of an earlier merge lies beside the new copy, where SQLite
    // would find it by its name.
    QDir(work.copyFolder).removeRecursively();
    QDir(work.resultFolder).removeRecursively();
    if (!QDir().mkpath(work.copyFolder) || !QDir().mkpath(work.resultFolder))
        return failWith(out, MergebaseWorkFolderError, QStringLiteral("work folder not writable"));
    if (!copyFile(smsFile, work.copy))
        return failWith(out, MergebaseWorkFolderError, QStringLiteral("could not copy sms.db"));
    // The log can hold committed messages that are not in sms.db yet; SQLite picks it up only
    // under the copy's name plus "-wal". The "-shm" index is not copied, because SQLite rebuilds
    // it.
    const QString walFile
        = BackupFileId::storedFile(restoreBackup, BackupFileId::of(kHome, kSmsPath + QStringLiteral("-wal")));
    if (listed.contains(kSmsPath + QStringLiteral("-wal")) && !walFile.isEmpty()
        && !copyFile(walFile, work.copy + QStringLiteral("-wal")))
        return failWith(out, MergebaseWorkFolderError, QStringLiteral("could not copy sms.db-wal"));
    return true;
}

// The conversations into the open copy in one transaction. iOS's triggers
// call functions of its own; each one SQLite does not know is given a
// stand-in that answers NULL, and the merge starts again.
bool mergeConversations(SqliteDatabase &db, const QJsonArray &conversations, Outcome &out)
{
    // Each pass can meet only the first unknown function. If the triggers call f and g, pass 0
    // fails on f, pass 1 on g, and pass 2 commits.
    for (int attempt = 0;; ++attempt) {
        try {
            // Has to precede BEGIN, because SQLite ignores this setting inside a transaction.
            exec(db, "PRAGMA foreign_keys = ON");
            // Created anew in each pass, and inside the try block because its queries can throw.
            Merger merger(db);
            if (!merger.usable())
                return failWith(
                    out, MergebaseDatabaseError, QStringLiteral("sms.db lacks the message tables"));
            // Takes the write lock at once, so a locked database shows before any work is done.
            exec(db, "BEGIN IMMEDIATE");
            for (const QJsonValue &value : conversations)
                merger.conversation(value.toObject().toVariantMap());
            exec(db, "COMMIT");
            // Copied only after the commit, so the outcome never holds counts of a pass that was
            // rolled back.
            out.added = merger.added;
            out.skipped = merger.skipped;
            return true;
        } catch (const SqlError &error) {
            // Uses the plain call, not the throwing helper: if the error came before BEGIN there
            // is nothing to roll back, and that failure must not leave the handler.
            db.exec("ROLLBACK");
            const QString name = missingFunction(QString::fromUtf8(error.what()));
            if (name.isEmpty() || attempt >= 32)
                return failWith(out, MergebaseDatabaseError,
                    QStringLiteral("merge failed: %1").arg(QString::fromUtf8(error.what())));
            const QByteArray utf8 = name.toUtf8();
            // -1 accepts any number of arguments. The function exists on this connection only and
            // leaves no trace in the file.
            sqlite3_create_function_v2(db.handle(), utf8.constData(), -1, SQLITE_UTF8, nullptr, nullFunction,
                nullptr, nullptr, nullptr);
        }
    }
}

// Everything into the database file itself, then the checks iOS's own would
// make.
bool checkDatabase(SqliteDatabase &db, Outcome &out)
{
    try {
        // Moves the log's content into sms.db, without which the new messages could be missing,
        // since writeResult copies that one file alone.
        exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        // Answers a single row "ok" when all is well, otherwise rows describing problems.
        Statement integrity(db, QStringLiteral("PRAGMA integrity_check"));
        if (!integrity.step() || integrity.text(0) != QLatin1String("ok"))
            return failWith(out, MergebaseCheckFailed, QStringLiteral("integrity_check failed"));
        // Yields one row per broken reference, so any row is a failure. It examines the whole
        // database, which includes rows that were there before the merge.
        Statement keys(db, QStringLiteral("PRAGMA foreign_key_check"));
        if (keys.step())
            return failWith(out, MergebaseCheckFailed, QStringLiteral("foreign_key_check failed"));
    } catch (const SqlError &error) {
        return failWith(out, MergebaseCheckFailed, QString::fromUtf8(error.what()));
    }
    return true;
}

// Opens the copy, merges into it and checks it; the copy is closed on return.
bool mergeIntoCopy(const QString &copy, const QJsonArray &conversations, Outcome &out)
{
    SqliteDatabase db;
    if (!db.open(copy, SqliteDatabase::OpenMode::ReadWrite))
        return failWith(out, MergebaseDatabaseError, QStringLiteral("sms.db does not open"));
    // Lets SQLite wait up to two seconds for a lock before a statement fails.
    sqlite3_busy_timeout(db.handle(), 2000);
    return mergeConversations(db, conversations, out) && checkDatabase(db, out);
}

// The merged database in the result folder and the result JSON naming it
// (no item when nothing was added).
bool writeResult(const QSet<QString> &listed, const WorkFolders &work, Outcome &out)
{
    QJsonArray items;
    // With nothing added the merge still succeeds, but no file is written and the result is
    // {"update_item":[]}.
    if (out.added > 0) {
        auto item = [&items, &work](const QString &devicePath, const QString &name) {
            items.append(
                QJsonObject {{QStringLiteral("domain"), kHome}, {QStringLiteral("device_path"), devicePath},
                    {QStringLiteral("local_path"), QString(work.resultFolder + u'/' + name)},
                    {QStringLiteral("type"), 1}});
        };
        // Copying the bare file is enough because the log was emptied by the checkpoint and the
        // connection is closed by now.
        if (!copyFile(work.copy, work.resultFolder + QStringLiteral("/sms.db")))
            return failWith(out, MergebaseWorkFolderError, QStringLiteral("could not write the result"));
        item(kSmsPath, QStringLiteral("sms.db"));
        // The backup's log and index of the old database must not be replayed
        // over the new one: they are handed back empty.
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (!listed.contains(kSmsPath + suffix))
                continue;
            // Opening for writing creates the file with zero bytes. Only the files that the backup
            // lists are handed back, as only those have something to replace.
            QFile empty(work.resultFolder + QStringLiteral("/sms.db") + suffix);
            if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return failWith(out, MergebaseWorkFolderError, QStringLiteral("could not write the result"));
            item(kSmsPath + suffix, QStringLiteral("sms.db") + suffix);
        }
    }
    out.result
        = QJsonDocument(QJsonObject {{QStringLiteral("update_item"), items}}).toJson(QJsonDocument::Compact);
    out.message
        = QStringLiteral("merged: %1 added, %2 already there or unusable").arg(out.added).arg(out.skipped);
    return true;
}

} // namespace

Outcome merge(const QString &sourceBackup, const QString &restoreBackup, const QString &workFolder,
    const QByteArray &content)
{
    Q_UNUSED(sourceBackup); // everything the merge needs travels in the content
    Outcome out;
    if (restoreBackup.isEmpty() || workFolder.isEmpty() || content.isEmpty()) {
        failWith(out, MergebaseBadArguments, QStringLiteral("missing argument"));
        return out;
    }
    QJsonArray conversations;
    QSet<QString> listed;
    QString smsFile;
    // Only joins paths; nothing on disk changes until copyToWork.
    const WorkFolders work(workFolder);
    // The first false stops the chain with its code already in out, which is why writeResult's
    // answer is not looked at. No phase writes a success code: success is the code a new Outcome
    // starts with.
    if (readContent(content, conversations, out) && findMessageDatabase(restoreBackup, listed, smsFile, out)
        && copyToWork(restoreBackup, listed, smsFile, work, out)
        && mergeIntoCopy(work.copy, conversations, out))
        writeResult(listed, work, out);
    return out;
}

} // namespace SmsMerge
