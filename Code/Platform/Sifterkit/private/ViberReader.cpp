/*
 * Turns Viber's store into three item lists: chat sessions with their messages, attachment files,
 * and calls. Readers::viber drives one Reader through a fixed sequence. Members come first, then
 * chats, then the links between them, because readMessage looks up senders and chats by key and
 * copies the chat's name and identifier into each message. Sessions are finished once the messages
 * are in, and calls borrow names gathered from the members. Query failures collect in one flag, so
 * rows read before a failure are still delivered, while a stopped scan delivers nothing.
 */
#include "IOSAttachmentItem.h"
#include "IOSBaseSessionItem.h"
#include "IOSCallItem.h"
#include "IOSDataParser.h"
#include "IOSViberSingleItem.h"
#include "MessagePartiesPool.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

// Viber keeps chats and calls in one Core Data store, Documents/Contacts.data
// of its container: ZCONVERSATION chats with their members (ZMEMBER through
// Z_2MEMBERS), ZVIBERMESSAGE messages naming their sender, attachment and
// place, and ZRECENT the calls. Attachment files lie under
// Documents/Attachments of the container.

namespace {

const QString kDomain = QStringLiteral("AppDomain-com.viber");

// A lookup with an unknown key yields an empty Member, so callers test the strings and not whether
// the member was found.
struct Member
{
    QString phone;
    QString name;
};

// Messages gather here in row order until finishSessions sorts them. The session is shared, so the
// object appended to the results is the same one the loaders filled in.
struct Chat
{
    std::shared_ptr<IOSBaseSessionItem> session;
    IOSItemList messages;
};

// Compares only the start of the type, ignoring case, and returns the text key while storing the
// number in kind. "Outgoing_call" gives 2 and "Outgoing"; a type that matches neither prefix, an
// empty one included, counts as incoming with 1.
QString callTypeKey(const QString &type, int *kind)
{
    const QString t = type.toLower();
    if (t.startsWith(QLatin1String("missed"))) {
        *kind = 3;
        return QStringLiteral("Missed");
    }
    if (t.startsWith(QLatin1String("outgoing"))) {
        *kind = 2;
        return QStringLiteral("Outgoing");
    }
    *kind = 1;
    return QStringLiteral("Incoming");
}

struct Reader
{
    Reader(const ParseContext &c, SqliteDatabase &d)
        : context(c)
        , db(d)
    { }

    // Both are held by reference and must outlive the reader. The database may still be closed at
    // construction, since viber() opens it afterwards and before the first load.
    const ParseContext &context;
    SqliteDatabase &db;
    // Collected over several queries and reported as a single error at the end of viber().
    bool corrupt = false;
    QHash<qint64, Member> members;
    // Holds only members that have both a phone and a name; when two share a phone, the later row
    // wins. Used to name calls.
    QHash<QString, QString> namesByPhone;
    QHash<qint64, Chat> chats;
    // QHash has no stable order, so the keys are kept here in Z_PK order and sessions come out the
    // same way on each run.
    QList<qint64> order;
    // Chats made up for messages whose own chat is gone, keyed by the sender's phone. Senders
    // without a phone share the entry under the empty key.
    QHash<QString, Chat> orphans;
    QStringList orphanOrder;
    // Limits the missing-file error to one per run, however many attachments lack their file.
    bool missingReported = false;
    // Sender, receiver and conversation: one block per sender and direction.
    MessagePartiesPool parties;
    IOSItemList sessions, files, calls;

    void loadMembers()
    {
        if (!db.hasTable(QStringLiteral("ZMEMBER")))
            return;
        const QString t = QStringLiteral("ZMEMBER");
        // columnOr puts a substitute where a column is absent, so result positions stay fixed
        // across schema versions and the reads below can use plain numbers.
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2, %3 FROM ZMEMBER")
                .arg(db.columnOr(t, QStringLiteral("ZPHONENUMBER")),
                    db.columnOr(t, QStringLiteral("ZDISPLAYFULLNAME")),
                    db.columnOr(t, QStringLiteral("ZDISPLAYSHORTNAME"))));
        while (q.step()) {
            // The full name is preferred; the short one serves only when the full one is empty.
            Member m {q.text(1), q.text(2).isEmpty() ? q.text(3) : q.text(2)};
            members.insert(q.int64(0), m);
            if (!m.phone.isEmpty() && !m.name.isEmpty())
                namesByPhone.insert(m.phone, m.name);
        }
        corrupt |= q.failed();
    }

    void loadChats()
    {
        if (!db.hasTable(QStringLiteral("ZCONVERSATION")))
            return;
        const QString t = QStringLiteral("ZCONVERSATION");
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2 FROM ZCONVERSATION ORDER BY Z_PK")
                .arg(db.columnOr(t, QStringLiteral("ZNAME")),
                    db.columnOr(t, QStringLiteral("ZGROUPID"), QStringLiteral("0"))));
        while (q.step()) {
            auto session = std::make_shared<IOSBaseSessionItem>();
            session->setSessionId(q.int64(0));
            session->setName(q.text(1));
            // A chat is a group when its group id is not zero. The "0" fallback makes every chat
            // one-to-one in a store without that column, which then lets loadChatMembers name it
            // after its member.
            session->setIsGroup(q.int64(2) != 0);
            session->setService(QStringLiteral("Viber"));
            chats.insert(q.int64(0), Chat {session, {}});
            order.append(q.int64(0));
        }
        corrupt |= q.failed();
    }

    // Z_2MEMBERS joins chats to members; a one-to-one chat takes its
    // member's phone as identifier and, when unnamed, the member's name.
    void loadChatMembers()
    {
        if (!db.hasTable(QStringLiteral("Z_2MEMBERS")))
            return;
        SqliteQuery q(db, QStringLiteral("SELECT Z_2CONVERSATIONS, Z_7MEMBERS FROM Z_2MEMBERS"));
        // Lists are built completely before being assigned, because setMembers takes the whole
        // list and the rows of one chat need not be adjacent.
        QHash<qint64, QList<IOSChatMember>> lists;
        while (q.step()) {
            const Member m = members.value(q.int64(1));
            IOSChatMember member;
            member.setName(m.name);
            member.setPhone(m.phone);
            member.setIdentifier(m.phone);
            lists[q.int64(0)].append(member);
        }
        for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
            // Links to a chat that was not loaded are passed over. Using find matters: operator[]
            // would insert a Chat with a null session.
            if (auto chat = chats.find(it.key()); chat != chats.end()) {
                chat->session->setMembers(*it);
                if (!chat->session->isGroup() && !it->isEmpty()) {
                    chat->session->setIdentifier(it->constFirst().phone());
                    if (chat->session->name().isEmpty())
                        chat->session->setName(it->constFirst().name());
                }
            }
        }
    }

    // Messages with their attachment and place joined in; answers false
    // when the scan was stopped.
    bool readMessages()
    {
        const QString m = QStringLiteral("ZVIBERMESSAGE");
        if (!db.hasTable(m))
            return true;
        // The join needs both the table and the linking column; if either is absent the query must
        // not mention it, or SQLite would reject the whole statement.
        const bool attachments
            = db.hasTable(QStringLiteral("ZATTACHMENT")) && db.hasColumn(m, QStringLiteral("ZATTACHMENT"));
        const bool places
            = db.hasTable(QStringLiteral("ZVIBERLOCATION")) && db.hasColumn(m, QStringLiteral("ZLOCATION"));
        // The message table is aliased as m, and SQLite no longer accepts the full table name as a
        // qualifier then, so the prefix is rewritten. A column added to this query has to go
        // through here.
        auto col = [&](const QString &column, const QString &fallback = QStringLiteral("NULL")) {
            return db.columnOr(m, column, fallback).replace(m + QLatin1Char('.'), QStringLiteral("m."));
        };
        const QString a = QStringLiteral("ZATTACHMENT");
        // Without the join there is no alias a to refer to, so the bare fallback takes the
        // column's place.
        auto attachmentCol = [&](const QString &column, const QString &fallback) {
            return attachments
                ? db.columnOr(a, column, fallback).replace(a + QLatin1Char('.'), QStringLiteral("a."))
                : fallback;
        };
        // Z_PK is result column 0, so placeholders %1 to %14 have the same numbers as the columns
        // readMessage, placeFor and fileFor read: 7 is the attachment key, 8 to 11 its details, 12
        // to 14 the place. Inserting a column shifts them all. The left joins keep messages that
        // have no attachment or place, with NULL in those columns.
        const QString sql
            = QStringLiteral("SELECT m.Z_PK, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14 "
                             "FROM ZVIBERMESSAGE m %15 %16 ORDER BY m.Z_PK")
                  .arg(col(QStringLiteral("ZCONVERSATION")), col(QStringLiteral("ZPHONENUMINDEX")),
                      col(QStringLiteral("ZDATE"), QStringLiteral("0")), col(QStringLiteral("ZTEXT")),
                      col(QStringLiteral("ZSTATE")), col(QStringLiteral("ZSYSTEMTYPE"), QStringLiteral("0")),
                      attachments ? QStringLiteral("a.Z_PK") : QStringLiteral("NULL"),
                      attachmentCol(QStringLiteral("ZNAME"), QStringLiteral("NULL")),
                      attachmentCol(QStringLiteral("ZTYPE"), QStringLiteral("NULL")),
                      attachmentCol(QStringLiteral("ZDURATION"), QStringLiteral("0")),
                      attachmentCol(QStringLiteral("ZFILESIZE"), QStringLiteral("0")),
                      places ? QStringLiteral("l.ZLATITUDE") : QStringLiteral("NULL"),
                      places ? QStringLiteral("l.ZLONGITUDE") : QStringLiteral("NULL"),
                      places ? QStringLiteral("l.ZADDRESS") : QStringLiteral("NULL"),
                      attachments ? QStringLiteral("LEFT JOIN ZATTACHMENT a ON a.Z_PK = m.ZATTACHMENT")
                                  : QString(),
                      places ? QStringLiteral("LEFT JOIN ZVIBERLOCATION l ON l.Z_PK = m.ZLOCATION")
                             : QString());
        SqliteQuery q(db, sql);
        qint64 row = 0;
        while (q.step()) {
            // The mask is zero at rows 2048, 4096 and so on, so the stop request is polled once
            // per 2048 rows instead of on each one.
            if ((++row & 2047) == 0 && context.stopped())
                return false;
            readMessage(q);
        }
        corrupt |= !q.isValid() || q.failed();
        return true;
    }

    // A message whose chat is gone is kept, when deleted items are wanted,
    // in a deleted chat of its sender.
    Chat *chatFor(const SqliteQuery &q, const Member &sender)
    {
        // The NULL test keeps a message without a conversation from matching a chat by the 0 that
        // NULL converts to. The returned pointer leads into the hash and holds only until the next
        // insertion, so it must be used before another chat is added.
        if (auto it = chats.find(q.int64(1)); !q.isNull(1) && it != chats.end())
            return &*it;
        if (!context.parseDeleted)
            return nullptr;
        // The first orphaned message of a sender creates the chat; later ones with the same phone
        // join it.
        auto it = orphans.find(sender.phone);
        if (it == orphans.end()) {
            auto session = std::make_shared<IOSBaseSessionItem>();
            session->setIdentifier(sender.phone);
            session->setName(sender.name);
            session->setService(QStringLiteral("Viber"));
            session->setIsDeleted(1);
            it = orphans.insert(sender.phone, Chat {session, {}});
            orphanOrder.append(sender.phone);
        }
        return &*it;
    }

    void readMessage(const SqliteQuery &q)
    {
        const Member sender = members.value(q.int64(2));
        const QString state = q.text(5).toLower();
        // Incoming messages are "received"; sent ones "send", "delivered", "seen", "pending" or "failed".
        const bool received = state == QLatin1String("received");
        // Must be the same test chatFor makes, since the returned pointer does not tell a loaded
        // chat from an orphan one. It decides whether the message is marked deleted.
        const bool known = !q.isNull(1) && chats.contains(q.int64(1));
        Chat *chat = chatFor(q, sender);
        if (!chat)
            return;
        const qint64 deleted = known ? 0 : 1;
        auto message = std::make_shared<IOSViberSingleItem>();
        message->setMessageId(q.int64(0));
        message->setIsDeleted(deleted);
        message->setText(q.text(4));
        const QDateTime date = ParseUtil::dateFrom2001(q.real(3));
        message->setSendDate(date);
        ParseUtil::showSendDateOnRead(*message);
        message->setIsReceived(received);
        // Received messages count as successful. A sent one does too unless its state is exactly
        // "failed" or "pending", so an empty or unfamiliar state is taken as sent.
        message->setIsSendSuccess(
            received || (state != QLatin1String("failed") && state != QLatin1String("pending")));
        // The user's own side stays empty: a received message names only its sender, by phone if
        // there is no name, and a sent one names the chat as receiver.
        message->setParties(
            parties.parties(received ? (sender.name.isEmpty() ? sender.phone : sender.name) : QString(),
                received ? QString() : chat->session->name(), QStringLiteral("Viber"), QString(),
                chat->session->identifier()));
        // Any system type other than 0 is a notice. Types are moved up by 20 and capped, so type 3
        // becomes 23 with the key "ViberNotice23", while 12 and anything above share 32.
        const int system = int(q.int64(6));
        if (system != 0) {
            message->setIsNotice(true);
            message->setNoticeType(20 + qMin(system, 12));
            message->setStrNotice(QStringLiteral("ViberNotice%1").arg(message->noticeType()));
        }
        // Column 7 is NULL without an attachment and column 12 without a place. When both are
        // present the place wins and no file record is made.
        if (!q.isNull(7) || !q.isNull(12)) {
            auto attachment = !q.isNull(12) ? placeFor(q) : fileFor(q, date, deleted);
            message->setIsAttachment(true);
            message->setAttachment(attachment);
            message->setAttachments({attachment});
        }
        chat->messages.append(message);
    }

    static std::shared_ptr<IOSChatAttachmentItem> placeFor(const SqliteQuery &q)
    {
        auto attachment = std::make_shared<IOSChatAttachmentItem>();
        auto place = std::make_shared<IOSChatLocationInfo>();
        place->setLatitude(q.real(12));
        place->setLongitude(q.real(13));
        // The address is shown if there is one, otherwise the coordinates with six decimals: 52.5
        // and 13.4 give "52.500000, 13.400000". The same text becomes the attachment's name.
        place->setLocalInfo(q.text(14).isEmpty()
                ? QStringLiteral("%1, %2").arg(q.real(12), 0, 'f', 6).arg(q.real(13), 0, 'f', 6)
                : q.text(14));
        attachment->setType(ChatAttachmentKindLocation);
        attachment->setLocation(place);
        attachment->setName(place->localInfo());
        return attachment;
    }

    // A file under Documents/Attachments, also listed as a file record.
    std::shared_ptr<IOSChatAttachmentItem> fileFor(
        const SqliteQuery &q, const QDateTime &date, qint64 deleted)
    {
        auto attachment = std::make_shared<IOSChatAttachmentItem>();
        // The resulting name serves for the backup lookup, the item and the device path alike. The
        // attachment's key supplies the alternative name, such as "viber-57" for key 57.
        const QString name = ParseUtil::safeFileName(q.text(8), QStringLiteral("viber-%1").arg(q.int64(7)));
        const QString type = q.text(9).toLower();
        const QString extension = QFileInfo(name).suffix();
        QString local = context.backup->localPath(kDomain, QStringLiteral("Documents/Attachments/") + name);
        // Kinds are 1 picture, 2 video and 3 audio. The stored type is searched for these words in
        // that order, and the file extension decides only when none occurs.
        const int kind = type.contains(QLatin1String("picture")) || type.contains(QLatin1String("sticker"))
            ? 1
            : type.contains(QLatin1String("video")) ? 2
            : type.contains(QLatin1String("voice")) || type.contains(QLatin1String("audio"))
            ? 3
            : ParseUtil::mediaKind(QString(), extension);
        auto duration = std::make_shared<IOSChatDurationInfo>();
        duration->setDuration(float(q.real(10)));
        duration->setStrDuration(ParseUtil::displayDuration(q.real(10)));
        ParseUtil::setFileKind(*attachment, kind, duration);
        // The size in the database is used when positive, otherwise that of the file in the
        // backup. With neither, the stored value stays.
        qint64 size = q.int64(11);
        if (size <= 0 && !local.isEmpty())
            size = QFileInfo(local).size();
        attachment->setName(name);
        attachment->setExtension(extension);
        attachment->setMediaType(kind);
        attachment->setMimeType(ParseUtil::mimeTypeForExtension(extension));
        attachment->setSize(size);
        attachment->setStrSize(ParseUtil::displaySize(size));
        attachment->setLocalPath(local);
        attachment->setDevicePath(QStringLiteral("Documents/Attachments/") + name);
        // A picture serves as its own thumbnail.
        if (kind == 1)
            attachment->setThumbPath(local);
        if (local.isEmpty() && !missingReported) {
            context.error(IOSDataTypeViberAttachment, IOSDataParserErrorFileMissing);
            missingReported = true;
        }
        files.append(ParseUtil::fileRecord(*attachment, kind, date, deleted));
        return attachment;
    }

    // Runs once, after all messages are read. Sorting comes before fillSession so that it sees the
    // messages in date order and not in key order. Loaded chats go first, then the orphans; a chat
    // without messages is still listed.
    void finishSessions()
    {
        auto finishSession = [&](Chat &chat) {
            ParseUtil::sortBySendDate(chat.messages);
            ParseUtil::fillSession(*chat.session, chat.messages);
            sessions.append(chat.session);
        };
        // Each id here was inserted into chats along with it, so operator[] finds an existing
        // entry and creates none.
        for (qint64 id : std::as_const(order))
            finishSession(chats[id]);
        for (const QString &phone : std::as_const(orphanOrder))
            finishSession(orphans[phone]);
    }

    // ZRECENT: the calls; a call without a name takes its member's.
    void readCalls()
    {
        if (!db.hasTable(QStringLiteral("ZRECENT")))
            return;
        const QString t = QStringLiteral("ZRECENT");
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2, %3, %4, %5 FROM ZRECENT ORDER BY %1")
                .arg(db.columnOr(t, QStringLiteral("ZDATE"), QStringLiteral("0")),
                    db.columnOr(t, QStringLiteral("ZDURATION"), QStringLiteral("0")),
                    db.columnOr(t, QStringLiteral("ZCALLTYPE")), db.columnOr(t, QStringLiteral("ZPHONENUM")),
                    db.columnOr(t, QStringLiteral("ZNAME"))));
        while (q.step()) {
            auto call = std::make_shared<IOSCallItem>();
            const QString phone = q.text(4);
            QString name = q.text(5);
            // An unnamed call takes the member's name for its phone, and the phone number itself
            // when no member matches.
            if (name.isEmpty())
                name = namesByPhone.value(phone, phone);
            call->setPhone(phone);
            call->setName(name);
            const QDateTime date = ParseUtil::dateFrom2001(q.real(1));
            call->setDate(date);
            call->setStrDate(ParseUtil::displayDate(date));
            call->setDuration(q.real(2));
            call->setStrDuration(ParseUtil::displayDuration(q.real(2)));
            int kind = 1;
            call->setStrType(callTypeKey(q.text(3), &kind));
            call->setType(kind);
            calls.append(call);
        }
        corrupt |= !q.isValid() || q.failed();
    }
};

} // namespace

void Readers::viber(const ParseContext &context)
{
    SqliteDatabase db;
    Reader reader(context, db);
    // Delivers all three lists, even empty ones, so the early exits below still give a result for
    // each type.
    auto finish = [&] {
        context.items(IOSDataTypeViber, reader.sessions);
        context.items(IOSDataTypeViberAttachment, reader.files);
        context.items(IOSDataTypeViberCallHistory, reader.calls);
    };
    if (!openBackupDatabase(
            context, db, kDomain, QStringLiteral("Documents/Contacts.data"), IOSDataTypeViber)) {
        finish();
        return;
    }
    // One of the two tables is enough, since each reading step skips a table it does not find.
    if (!db.hasTable(QStringLiteral("ZVIBERMESSAGE")) && !db.hasTable(QStringLiteral("ZRECENT"))) {
        context.error(IOSDataTypeViber, IOSDataParserErrorUnknownSchema);
        finish();
        return;
    }
    reader.loadMembers();
    reader.loadChats();
    reader.loadChatMembers();
    // A stop leaves without calling finish, so no partial lists are handed over.
    if (context.stopped() || !reader.readMessages())
        return;
    reader.finishSessions();
    reader.readCalls();
    if (reader.corrupt)
        context.error(IOSDataTypeViber, IOSDataParserErrorDatabaseCorrupt);
    finish();
}
