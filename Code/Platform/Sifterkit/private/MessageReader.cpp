/*
 * Reads the phone's message database into conversations with their messages, and into a separate
 * list of attachment files. Readers::messages() opens the database and runs the phases of one
 * MessageStore, which fill hashes keyed by row id; readMessage() then joins those hashes for each
 * message row. Handles must be loaded before members, and everything a message refers to before
 * the messages. The live rows are read first, then rows recovered from free space pass through the
 * same loaders and the same readMessage(). Sorting and the final lists come last, and a stopped
 * scan hands over neither list.
 */
#include "IOSAttachmentItem.h"
#include "IOSBaseSessionItem.h"
#include "IOSBaseSingleItem.h"
#include "IOSDataParser.h"
#include "MessagePartiesPool.h"
#include "MessageSourceRows.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// Looking up an id that is not in the handles hash gives one of these with null texts, so a
// message or member without a known handle simply has an empty address.
struct Handle
{
    QString id;
    QString service;
};

// The messages gather here in the order they are read and reach the session only in
// MessageStore::finish(), once both live and recovered rows are in.
struct Chat
{
    std::shared_ptr<IOSBaseSessionItem> session;
    IOSItemList messages;
};

// "~/Library/SMS/Attachments/..." or "/var/mobile/Library/..." -> the path
// inside MediaDomain.
QString attachmentRelativePath(const QString &filename)
{
    // The lengths cut are those of the prefixes, so "/var/mobile/Library/SMS/Attachments/a.jpg"
    // becomes "Library/SMS/Attachments/a.jpg". A path with none of the prefixes is returned
    // unchanged.
    if (filename.startsWith(QLatin1String("~/")))
        return filename.mid(2);
    if (filename.startsWith(QLatin1String("/var/mobile/")))
        return filename.mid(12);
    if (filename.startsWith(QLatin1String("/private/var/mobile/")))
        return filename.mid(20);
    return filename;
}

// The audio flag wins over the media kind. loadAttachments() passes false because the flag belongs
// to the message row, which is read later; readMessage() then changes the type.
int chatKindOf(int mediaKind, bool audioMessage)
{
    if (audioMessage)
        return ChatAttachmentKindVoice;
    switch (mediaKind) {
    case 1:
        return ChatAttachmentKindPicture;
    case 2:
        return ChatAttachmentKindVideo;
    default:
        return ChatAttachmentKindFile;
    }
}

// The phases of reading sms.db, each on one table: handles, conversations,
// their members, attachments, the recently deleted, then the messages.
struct MessageStore
{
    MessageStore(const ParseContext &c, SqliteDatabase &d)
        : context(c)
        , db(d)
    { }

    // Both are borrowed and must outlive the store; messages() declares the connection before it
    // for that reason.
    const ParseContext &context;
    SqliteDatabase &db;
    IOSItemList sessions;
    IOSItemList attachments;
    // Gathered with |= so that a later query that ends well does not clear an earlier failure. It
    // is reported once, after the sessions are built.
    bool corrupt = false;
    // Set by readMessages() before its first row, because readMessage() uses it to decide whether
    // a message without a conversation counts as deleted.
    bool hasChats = false;
    QHash<qint64, Handle> handles;
    QHash<qint64, Chat> chats;
    // Row ids in the order the sessions are handed over, since a QHash keeps no order of its own.
    // Each id here has an entry in chats.
    QList<qint64> chatOrder;
    // Keyed by message row id, like fileAttachments. Each attachment row adds one item to both:
    // the one shown in the message and the one for the file list.
    QHash<qint64, IOSItemList> chatAttachments;
    QHash<qint64, QList<std::shared_ptr<IOSAttachmentItem>>> fileAttachments;
    QHash<qint64, qint64> recoverable; // message -> chat
    QHash<qint64, qint64> recoveredChats; // recovered message -> chat, from recovered join rows
    QHash<qint64, QString> handleTexts; // the addresses, for the source rows
    QSet<qint64> keptMessages; // kept messages that have files
    QHash<qint64, Chat> orphanChats; // by handle: messages whose conversation is not known
    // Rows found in the database's free space and log (deleted records on).
    DeletedRows recovered;
    // The rows a restore writes back, one per message record made.
    QExplicitlySharedDataPointer<MessageSourceRows> sourceRows {new MessageSourceRows};

    // Runs twice. The second time, after recovered.finish(), the same table name also yields the
    // recovered handles; live ones are overwritten with their own values, and the source rows get
    // the enlarged map.
    void loadHandles()
    {
        if (db.hasTable(QStringLiteral("handle"))) {
            SqliteQuery q(db,
                QStringLiteral("SELECT ROWID, id, %1 FROM handle")
                    .arg(db.columnOr(QStringLiteral("handle"), QStringLiteral("service"))));
            while (q.step()) {
                const Handle handle {q.text(1), q.text(2)};
                handles.insert(q.int64(0), handle);
                handleTexts.insert(q.int64(0), handle.id);
            }
            corrupt |= q.failed();
            sourceRows->setHandles(handleTexts);
        }
    }

    void loadChats()
    {
        if (db.hasTable(QStringLiteral("chat"))) {
            const QString c = QStringLiteral("chat");
            SqliteQuery q(db,
                QStringLiteral("SELECT ROWID, %1, %2, %3, %4 FROM chat ORDER BY ROWID")
                    .arg(db.columnOr(c, QStringLiteral("chat_identifier")),
                        db.columnOr(c, QStringLiteral("service_name")),
                        db.columnOr(c, QStringLiteral("display_name")),
                        db.columnOr(c, QStringLiteral("style"))));
            while (q.step()) {
                // Read again with the recovered rows: only those are new.
                if (chats.contains(q.int64(0)))
                    continue;
                auto session = std::make_shared<IOSBaseSessionItem>();
                session->setSessionId(q.int64(0));
                session->setIdentifier(q.text(1));
                session->setService(q.text(2));
                session->setName(q.text(3));
                // Not the last word: loadMembers() also makes a group of any conversation with
                // more than one member, whatever its style.
                session->setIsGroup(q.int64(4) == 43);
                // Follows the conversation's own row. A live conversation that only receives
                // recovered messages is not marked deleted.
                session->setIsDeleted(recovered.contains(QStringLiteral("chat"), q.int64(0)) ? 1 : 0);
                QVariantMap raw;
                raw.insert(QStringLiteral("ROWID"), q.int64(0));
                raw.insert(QStringLiteral("chat_identifier"), q.text(1));
                raw.insert(QStringLiteral("service_name"), q.text(2));
                raw.insert(QStringLiteral("style"), q.int64(4));
                session->setRawData(raw);
                chats.insert(q.int64(0), Chat {session, {}});
                chatOrder.append(q.int64(0));
            }
            corrupt |= q.failed();
        }
    }

    void loadMembers()
    {
        if (db.hasTable(QStringLiteral("chat_handle_join"))) {
            SqliteQuery q(
                db, QStringLiteral("SELECT chat_id, handle_id FROM chat_handle_join ORDER BY rowid"));
            // Members are collected per conversation and set as one list, so the second run, with
            // the recovered rows, hands over a full list rather than adding to the first one.
            QHash<qint64, QList<IOSChatMember>> members;
            while (q.step()) {
                IOSChatMember member;
                const Handle handle = handles.value(q.int64(1));
                member.setIdentifier(handle.id);
                member.setPhone(handle.id);
                member.setName(handle.id);
                members[q.int64(0)].append(member);
            }
            for (auto it = members.cbegin(); it != members.cend(); ++it) {
                // Join rows that name a conversation not loaded are dropped, so loadChats() has to
                // come first.
                if (auto chat = chats.find(it.key()); chat != chats.end()) {
                    chat->session->setMembers(*it);
                    if (it->size() > 1)
                        chat->session->setIsGroup(true);
                }
            }
        }
    }

    // Attachments by message, of the messages the join rows of joins name.
    void loadAttachments(const QString &joins = QStringLiteral("message_attachment_join"))
    {
        if (db.hasTable(QStringLiteral("attachment"))
            && db.hasTable(QStringLiteral("message_attachment_join"))) {
            const QString a = QStringLiteral("attachment");
            // The join table is a parameter so that the second run reads just the recovered join
            // rows; going through all of them again would append every live attachment twice. The
            // final replace is needed because SQLite no longer accepts a table's own name in a
            // query that gives it an alias.
            SqliteQuery q(db,
                QStringLiteral(
                    "SELECT j.message_id, a.ROWID, %1, %2, %3, %4, %5 FROM %6 j "
                    "JOIN attachment a ON a.ROWID = j.attachment_id ORDER BY j.message_id, a.ROWID")
                    .arg(db.columnOr(a, QStringLiteral("filename")),
                        db.columnOr(a, QStringLiteral("mime_type")),
                        db.columnOr(a, QStringLiteral("transfer_name")),
                        db.columnOr(a, QStringLiteral("total_bytes")),
                        db.columnOr(a, QStringLiteral("created_date")), joins)
                    .replace(QLatin1String("attachment."), QLatin1String("a.")));
            // One missing file is enough to report for a run of this method, however many there
            // are. An attachment row without a filename counts as missing too.
            bool missingReported = false;
            while (q.step()) {
                const QString filename = q.text(2);
                const QString relative = attachmentRelativePath(filename);
                const QString local = relative.isEmpty()
                    ? QString()
                    : context.backup->listedPath(QStringLiteral("MediaDomain"), relative);
                if (local.isEmpty() && !missingReported) {
                    context.error(IOSDataTypeSMSAttachment, IOSDataParserErrorFileMissing);
                    missingReported = true;
                }
                // The transfer name comes first, then the last part of the path. The row id makes
                // the fallback name differ between attachments, for example attachment-57.
                QString name = q.text(4);
                if (name.isEmpty())
                    name = QFileInfo(relative).fileName();
                name = ParseUtil::safeFileName(name, QStringLiteral("attachment-%1").arg(q.int64(1)));
                const QString extension = QFileInfo(name).suffix();
                const QString mime = q.text(3);
                qint64 size = q.int64(5);
                // The size in the database is preferred, since it is known even when the file is
                // not in the backup. The file itself is measured only when the row has no positive
                // size.
                if (size <= 0 && !local.isEmpty())
                    size = QFileInfo(local).size();
                const int kind = ParseUtil::mediaKind(mime, extension);

                auto chatAttachment = std::make_shared<IOSChatAttachmentItem>();
                chatAttachment->setType(chatKindOf(kind, false));
                chatAttachment->setName(name);
                chatAttachment->setMediaType(kind);
                chatAttachment->setMimeType(mime);
                chatAttachment->setExtension(extension);
                chatAttachment->setSize(size);
                chatAttachment->setStrSize(ParseUtil::displaySize(size));
                chatAttachment->setLocalPath(local);
                chatAttachment->setDevicePath(filename);
                if (kind == 1)
                    chatAttachment->setThumbPath(local);
                chatAttachments[q.int64(0)].append(chatAttachment);

                fileAttachments[q.int64(0)].append(
                    ParseUtil::fileRecord(*chatAttachment, kind, ParseUtil::messageDate(q.int64(6))));
            }
            corrupt |= q.failed();
        }
    }

    // Messages that the phone keeps as recently deleted (iOS 16 and later).
    void loadRecoverable()
    {
        if (db.hasTable(QStringLiteral("chat_recoverable_message_join"))) {
            SqliteQuery q(
                db, QStringLiteral("SELECT message_id, chat_id FROM chat_recoverable_message_join"));
            // When a message is listed more than once, the row read last decides its conversation.
            while (q.step())
                recoverable.insert(q.int64(0), q.int64(1));
        }
    }

    // The messages of table from (the message table, or the recovered rows
    // apart).
    QString messageQuery(const QString &from) const
    {
        const QString m = QStringLiteral("message");
        const bool joined = db.hasTable(QStringLiteral("chat_message_join"));
        // readMessage() reads columns by position, so the order here must not change without it.
        // Positions differ from placeholder numbers: 2 is attributedBody, 12
        // destination_caller_id, 14 the conversation and 15 the guid, which is %13, while %12 is
        // the join clause. The LEFT JOIN keeps messages no conversation lists, with NULL in column
        // 14; a message listed by two conversations gives two rows.
        const QString sql = QStringLiteral(
            "SELECT m.ROWID, m.text, %1, m.handle_id, %2, m.date, %3, %4, %5, %6, %7, %8, %9, %10, %11, %13 "
            "FROM %14 m %12")
                                .arg(db.columnOr(m, QStringLiteral("attributedBody")),
                                    db.columnOr(m, QStringLiteral("is_from_me"), QStringLiteral("0")),
                                    db.columnOr(m, QStringLiteral("date_read")),
                                    db.columnOr(m, QStringLiteral("service")),
                                    db.columnOr(m, QStringLiteral("is_sent"), QStringLiteral("0")),
                                    db.columnOr(m, QStringLiteral("is_delivered"), QStringLiteral("0")),
                                    db.columnOr(m, QStringLiteral("error"), QStringLiteral("0")),
                                    db.columnOr(m, QStringLiteral("item_type"), QStringLiteral("0")),
                                    db.columnOr(m, QStringLiteral("destination_caller_id")),
                                    db.columnOr(m, QStringLiteral("is_audio_message"), QStringLiteral("0")),
                                    joined ? QStringLiteral("j.chat_id") : QStringLiteral("NULL"),
                                    // The live join rows (through their index; the
                                    // recovered ones are read aside).
                                    joined ? QStringLiteral(
                                        "LEFT JOIN main.chat_message_join j ON j.message_id = m.ROWID")
                                           : QString(),
                                    db.columnOr(m, QStringLiteral("guid")), from);
        QString query = sql;
        // Qualified column names of the message table read through its alias.
        return query.replace(QLatin1String("message."), QLatin1String("m."));
    }

    // Texts that repeat from message to message (the service, the own
    // address): one shared text each.
    QHash<QByteArray, QString> sharedTexts;
    // Sender, receiver, service, own address and conversation: one block for
    // the messages of a conversation in one direction.
    MessagePartiesPool parties;
    QString shared(QByteArrayView utf8)
    {
        if (utf8.isNull())
            return QString();
        // The look-up key only wraps the caller's bytes, so a text already known costs no copy.
        // What is inserted is a real copy, because the view may point at memory of the current
        // row.
        auto it = sharedTexts.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
        if (it == sharedTexts.constEnd())
            it = sharedTexts.insert(utf8.toByteArray(), QString::fromUtf8(utf8));
        return *it;
    }

    // The chat of messages whose conversation is not known, by handle.
    Chat &orphanChat(qint64 handleId, qint64 deleted)
    {
        // The flag matters only when the entry is made. It follows from hasChats and so is the
        // same for all calls of a run. The reference returned is good until the next insertion
        // into orphanChats.
        auto it = orphanChats.find(handleId);
        if (it == orphanChats.end()) {
            auto session = std::make_shared<IOSBaseSessionItem>();
            const Handle handle = handles.value(handleId);
            session->setIdentifier(handle.id);
            session->setName(handle.id);
            session->setService(handle.service);
            session->setIsDeleted(deleted);
            IOSChatMember member;
            member.setIdentifier(handle.id);
            member.setPhone(handle.id);
            member.setName(handle.id);
            session->setMembers({member});
            it = orphanChats.insert(handleId, Chat {session, {}});
        }
        return *it;
    }

    // Places one row in a conversation, trying in turn the live join row, a recovered join row,
    // the recently deleted list and finally the sender's or receiver's handle. Both the live and
    // the recovered pass use it. Pointers into the hashes are held only within one call, and chats
    // gets no new entries here.
    void readMessage(const SqliteQuery &q)
    {
        const qint64 id = q.int64(0);
        qint64 deleted = 0;
        Chat *chat = nullptr;
        if (!q.isNull(14)) {
            auto it = chats.find(q.int64(14));
            if (it != chats.end())
                chat = &*it;
        }
        if (!chat) {
            auto joined = recoveredChats.constFind(id);
            if (joined != recoveredChats.constEnd()) {
                auto it = chats.find(*joined);
                if (it != chats.end())
                    chat = &*it;
            }
        }
        if (!chat) {
            // Reached only when no join row led to a conversation. A message that is still joined
            // to one is therefore not marked deleted, even if the recently deleted list names it.
            auto rec = recoverable.constFind(id);
            if (rec != recoverable.constEnd() && chats.contains(*rec)) {
                chat = &chats[*rec];
                deleted = 1;
            }
        }
        if (!chat) {
            // Not listed by any conversation: deleted when the database
            // has the conversation tables (they no longer list it), else
            // unknown to be so. Either way it is kept under its handle.
            deleted = hasChats ? 1 : 0;
            // Asked before orphanChat(), which would otherwise create a conversation for a message
            // that is then dropped and leave it empty.
            if (!context.keep(deleted))
                return;
            chat = &orphanChat(q.int64(3), deleted);
        }
        // A message recovered from free space is deleted wherever it goes.
        if (recovered.contains(QStringLiteral("message"), id))
            deleted = 1;
        // Asked again because the flag may have been set since, by the recently deleted list or by
        // recovery, and before any item is made.
        if (!context.keep(deleted))
            return;

        auto message = std::make_shared<IOSBaseSingleItem>();
        message->setIsDeleted(deleted);
        message->setMessageId(id);
        QString text = q.text(1);
        if (text.isEmpty() && !q.isNull(2))
            text = ParseUtil::attributedBodyText(q.blob(2));
        // A message that consists only of attachments ends up with an empty text, while "Hi"
        // followed by a placeholder stays "Hi". Removing them after the fallback to attributedBody
        // covers both sources of the text.
        text.remove(QChar(0xFFFC)); // placeholders of the attachments
        message->setText(text);
        const bool fromMe = q.int64(4) != 0;
        const Handle handle = handles.value(q.int64(3));
        const QString own = shared(q.utf8(12));
        message->setIsReceived(!fromMe);
        const QDateTime date = ParseUtil::messageDate(q.int64(5));
        message->setSendDate(date);
        ParseUtil::showSendDateOnRead(*message);
        // Both NULL and 0 mean there is no read date, and the message is then left without one.
        if (!q.isNull(6) && q.int64(6) != 0)
            message->setReadDate(ParseUtil::messageDate(q.int64(6)));
        const QString service = shared(q.utf8(7));
        const QString sessionIdentifier = chat->session->identifier();
        // An outgoing message goes from the own address to the handle, or to the conversation's
        // identifier when the handle has no address. An incoming one goes from the handle to the
        // own address. Equal sets of the five texts share one block.
        message->setParties(parties.parties(fromMe ? own : handle.id,
            fromMe ? (handle.id.isEmpty() ? sessionIdentifier : handle.id) : own, service, own,
            sessionIdentifier));
        message->setIsiMessage(service == QLatin1String("iMessage"));
        // Received messages count as sent well. An own message needs error 0 and either flag:
        // error 0 with only is_delivered set succeeds, a nonzero error fails even with is_sent
        // set.
        message->setIsSendSuccess(!fromMe || (q.int64(10) == 0 && (q.int64(8) != 0 || q.int64(9) != 0)));
        const int itemType = int(q.int64(11));
        // Only a row without text becomes a notice, so type 2 with no text gives MessageNotice2,
        // while the same type with text stays an ordinary message.
        if (itemType != 0 && text.isEmpty()) {
            message->setIsNotice(true);
            message->setStrNotice(QStringLiteral("MessageNotice%1").arg(itemType));
        }
        // The source row by column name (the handle by its address), as a
        // restore writes it back: a row of the store's table, made into a map
        // when read.
        message->setSourceRow(sourceRows,
            sourceRows->append({q.int64(3), q.int64(5), q.int64(6), q.int64(8), q.int64(9), q.int64(10),
                q.int64(13), itemType, q.utf8(15)}));
        auto found = chatAttachments.constFind(id);
        if (found != chatAttachments.constEnd()) {
            // The list is a copy but its items are shared pointers, so the changes below reach the
            // items themselves.
            IOSItemList list = *found;
            if (q.int64(13) != 0) {
                for (const auto &item : std::as_const(list)) {
                    if (auto a = item_cast<IOSChatAttachmentItem>(item)) {
                        a->setType(ChatAttachmentKindVoice);
                        a->setVoice(std::make_shared<IOSChatDurationInfo>());
                    }
                }
            }
            message->setIsAttachment(true);
            message->setAttachments(list);
            // Taking the first item needs a list that is not empty. That holds because an entry in
            // chatAttachments comes into being only when an item is appended to it.
            message->setAttachment(item_cast<IOSChatAttachmentItem>(list.constFirst()));
            for (const auto &file : fileAttachments.value(id))
                file->setIsDeleted(deleted);
        }
        // Only messages that passed keep() get this far, so finish() can leave out the files of
        // the others.
        if (fileAttachments.contains(id))
            keptMessages.insert(id);
        chat->messages.append(message);
    }

    // The live messages, while the file is carved beside (false when the
    // scan was stopped).
    bool readMessages()
    {
        hasChats = db.hasTable(QStringLiteral("chat_message_join")) && db.hasTable(QStringLiteral("chat"));
        // The highest row id serves as the total, as it is cheap to find; with gaps it exceeds the
        // number of rows, so ids 10, 500 and 900 give 900. An empty table gives 1, which keeps the
        // total above zero.
        const qint64 total = qMax<qint64>(1, db.count(QStringLiteral("SELECT max(ROWID) FROM main.message")));
        // The main prefix names the live table itself, even where a temporary view has the same
        // name.
        SqliteQuery q(db, messageQuery(QStringLiteral("main.message")));
        sourceRows->reserve(total);
        if (!forEachRow(context, q, total, [this](const SqliteQuery &row) { readMessage(row); }))
            return false;
        corrupt |= q.failed();
        return true;
    }

    // Then the rows recovered from free space: their handles, conversations,
    // members and files join the live ones (the tables read through their
    // views now), then the messages. False when the scan was stopped.
    bool readRecovered()
    {
        // Has to come before anything else here: it waits for the carving and creates the views
        // the loaders read. The query over the live messages has ended by now, as it was local to
        // readMessages().
        recovered.finish(db);
        const QString messages = recovered.recoveredTable(QStringLiteral("message"));
        // The plan keeps other rows only through their link to a recovered message, so without any
        // such message there is nothing more to read.
        if (messages.isEmpty() || context.stopped())
            return !context.stopped();
        loadHandles();
        loadChats();
        // Recovered conversations were appended behind the live ones: 1, 4, 7 followed by 3
        // becomes 1, 3, 4, 7.
        std::sort(chatOrder.begin(), chatOrder.end());
        loadMembers();
        if (const QString joins = recovered.recoveredTable(QStringLiteral("message_attachment_join"));
            !joins.isEmpty())
            loadAttachments(joins);
        // Join rows recovered too name recovered messages only: read aside,
        // so the live join rows are looked up through their index (a join
        // with the table's view would copy it whole).
        if (const QString joins = recovered.recoveredTable(QStringLiteral("chat_message_join"));
            !joins.isEmpty()) {
            SqliteQuery j(db, QStringLiteral("SELECT message_id, chat_id FROM %1").arg(joins));
            // A row without a chat id names no conversation and is passed over; its message can
            // still be placed by the later steps of readMessage().
            while (j.step())
                if (!j.isNull(1))
                    recoveredChats.insert(j.int64(0), j.int64(1));
        }
        // This query still joins the live chat_message_join, so a recovered message whose join row
        // is live is placed by column 14 and needs no entry in recoveredChats.
        SqliteQuery q(db, messageQuery(messages));
        ParseContext quiet = context; // progress was reported by the live rows
        quiet.reportProgress = {};
        if (!forEachRow(quiet, q, 1, [this](const SqliteQuery &row) { readMessage(row); }))
            return false;
        corrupt |= q.failed();
        return true;
    }

    // Runs once, after both passes. Messages are sorted before fillSession() sees them, because
    // the recovered ones were appended behind the live ones whatever their date. Conversations
    // without messages are handed over as well.
    void finish()
    {
        auto finishSession = [&](Chat &chat) {
            ParseUtil::sortBySendDate(chat.messages);
            ParseUtil::fillSession(*chat.session, chat.messages);
            sessions.append(chat.session);
        };
        for (qint64 id : std::as_const(chatOrder))
            finishSession(chats[id]);
        // The keys of a QHash come in no fixed order; sorting them gives the same result on each
        // run. These conversations follow the ones the database lists.
        QList<qint64> orphanIds = orphanChats.keys();
        std::sort(orphanIds.begin(), orphanIds.end());
        for (qint64 id : std::as_const(orphanIds))
            finishSession(orphanChats[id]);

        // Files of the messages kept, in message order.
        QList<qint64> withFiles = fileAttachments.keys();
        std::sort(withFiles.begin(), withFiles.end());
        for (qint64 id : std::as_const(withFiles)) {
            if (!keptMessages.contains(id))
                continue;
            for (const auto &file : fileAttachments.value(id)) {
                // The file carries the deleted flag readMessage() copied from its message, so
                // message and file are judged alike.
                if (context.keep(file->isDeleted()))
                    attachments.append(file);
            }
        }
    }
};

} // namespace

void Readers::messages(const ParseContext &context)
{
    // Declared before the store, so it is destroyed after it; the store and its query helpers
    // refer to this connection.
    SqliteDatabase db;
    MessageStore store(context, db);
    // Also used when the database can't be opened or has no message table: the two lists are then
    // handed over empty, after any error. The returns for a stopped scan skip it.
    auto finish = [&] {
        context.items(IOSDataTypeSMS, store.sessions);
        context.items(IOSDataTypeSMSAttachment, store.attachments);
    };
    // Deleted messages, with their conversation rows, attachments and handles
    // when those were deleted too.
    const DeletedRows::Plan plan {{QStringLiteral("message")},
        {{QStringLiteral("chat_message_join"), QStringLiteral("message_id"), QStringLiteral("message"), {}},
            {QStringLiteral("chat"), QStringLiteral("ROWID"), QStringLiteral("chat_message_join"),
                QStringLiteral("chat_id")},
            {QStringLiteral("chat_handle_join"), QStringLiteral("chat_id"), QStringLiteral("chat"), {}},
            {QStringLiteral("handle"), QStringLiteral("ROWID"), QStringLiteral("message"),
                QStringLiteral("handle_id")},
            {QStringLiteral("message_attachment_join"), QStringLiteral("message_id"),
                QStringLiteral("message"), {}},
            {QStringLiteral("attachment"), QStringLiteral("ROWID"), QStringLiteral("message_attachment_join"),
                QStringLiteral("attachment_id")}},
        // Carved while the live rows are read (readRecovered() finishes).
        true};
    // The plan's links work outward from the recovered messages. If message 812 is recovered, a
    // join row with message_id 812 is kept; if that row says chat_id 9, a recovered chat 9 is
    // kept, and then the member rows of chat 9. Moving a link ahead of the one that filters its
    // target would break this chain.
    if (!openBackupDatabase(context, db, QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"),
            IOSDataTypeSMS, &store.recovered, plan)) {
        finish();
        return;
    }
    if (!db.hasTable(QStringLiteral("message"))) {
        context.error(IOSDataTypeSMS, IOSDataParserErrorUnknownSchema);
        finish();
        return;
    }
    // Members look up both handles and conversations, so they come third.
    store.loadHandles();
    store.loadChats();
    store.loadMembers();
    if (context.stopped())
        return;
    store.loadAttachments();
    store.loadRecoverable();
    // The live pass goes first: it sets hasChats and uses the time the carving needs, and the
    // recovered pass adds to the hashes it leaves.
    if (!store.readMessages() || !store.readRecovered())
        return;
    store.finish();
    // A damaged database is reported, but what could be read from it is still handed over below.
    if (store.corrupt)
        context.error(IOSDataTypeSMS, IOSDataParserErrorDatabaseCorrupt);
    finish();
}
