#include "IOSAccountItem.h"
#include "IOSAttachmentItem.h"
#include "IOSBaseSessionItem.h"
#include "IOSDataParser.h"
#include "IOSKikSingleItem.h"
#include "IOSLineSingleItem.h"
#include "MessagePartiesPool.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

// Kik and LINE keep one store per signed-in account in their app group:
// Kik cores/private/<account>/kik.sqlite (ZKIKCHAT, ZKIKMESSAGE, ZKIKUSER,
// ZKIKATTACHMENT; files under the account's attachments/), LINE
// Library/Application Support/PrivateStore/P_<account>/Messages/Line.sqlite
// (ZCHAT, ZMESSAGE, ZUSER; files under the account's "Message Attachments/<chat>/").
// Each account becomes an IOSAccountItem holding its chats.

namespace {

const QString kKikDomain = QStringLiteral("AppDomainGroup-group.com.kik.chat");
const QString kLineDomain = QStringLiteral("AppDomainGroup-group.com.linecorp.line");

struct Chat
{
    std::shared_ptr<IOSBaseSessionItem> session;
    IOSItemList messages;
};

struct Row
{
    qint64 id = 0;
    qint64 chat = 0;
    bool hasChat = false;
    bool received = false;
    QDateTime date;
    QString text;
    QString sender;
    int kind = 0; // media kind of an attachment, 0 none
    QString fileRelative;
    QString fileName;
    double latitude = 0;
    double longitude = 0;
    bool location = false;
};

struct AccountReader
{
    const ParseContext &context;
    IOSDataType chatType;
    IOSDataType fileType;
    QString domain;
    QString service;
    IOSItemList files;
    bool missingReported = false;
    // Sender, receiver and conversation: one block per sender and direction.
    MessagePartiesPool parties;

    std::shared_ptr<IOSBaseSingleItem> makeMessage() const
    {
        if (chatType == IOSDataTypeKik)
            return std::make_shared<IOSKikSingleItem>();
        return std::make_shared<IOSLineSingleItem>();
    }

    void addRow(QHash<qint64, Chat> &chats, Chat &orphan, const Row &row)
    {
        Chat *chat = nullptr;
        if (auto it = chats.find(row.chat); row.hasChat && it != chats.end())
            chat = &*it;
        qint64 deleted = 0;
        if (!chat) {
            if (!context.parseDeleted)
                return;
            chat = &orphan;
            deleted = 1;
        }
        auto message = makeMessage();
        message->setMessageId(row.id);
        message->setIsDeleted(deleted);
        message->setText(row.text);
        message->setSendDate(row.date);
        ParseUtil::showSendDateOnRead(*message);
        message->setIsReceived(row.received);
        message->setIsSendSuccess(true);
        message->setParties(parties.parties(row.received ? row.sender : QString(),
            row.received ? QString() : chat->session->name(), service, QString(),
            chat->session->identifier()));
        if (row.location || row.kind != 0) {
            auto attachment = std::make_shared<IOSChatAttachmentItem>();
            if (row.location) {
                auto place = std::make_shared<IOSChatLocationInfo>();
                place->setLatitude(row.latitude);
                place->setLongitude(row.longitude);
                place->setLocalInfo(row.text.isEmpty()
                        ? QStringLiteral("%1, %2").arg(row.latitude, 0, 'f', 6).arg(row.longitude, 0, 'f', 6)
                        : row.text);
                attachment->setType(ChatAttachmentKindLocation);
                attachment->setLocation(place);
                attachment->setName(place->localInfo());
            } else {
                const QString local = row.fileRelative.isEmpty()
                    ? QString()
                    : context.backup->localPath(domain, row.fileRelative);
                if (local.isEmpty() && !missingReported) {
                    context.error(fileType, IOSDataParserErrorFileMissing);
                    missingReported = true;
                }
                const qint64 size = local.isEmpty() ? 0 : QFileInfo(local).size();
                ParseUtil::setFileKind(*attachment, row.kind, std::make_shared<IOSChatDurationInfo>());
                attachment->setName(row.fileName);
                attachment->setExtension(QFileInfo(row.fileName).suffix());
                attachment->setMediaType(row.kind);
                attachment->setSize(size);
                attachment->setStrSize(ParseUtil::displaySize(size));
                attachment->setLocalPath(local);
                attachment->setDevicePath(row.fileRelative);
                if (row.kind == 1)
                    attachment->setThumbPath(local);
                files.append(ParseUtil::fileRecord(*attachment, row.kind, row.date, deleted));
            }
            message->setIsAttachment(true);
            message->setAttachment(attachment);
            message->setAttachments({attachment});
        }
        chat->messages.append(message);
    }

    static IOSItemList finishChats(QHash<qint64, Chat> &chats, const QList<qint64> &order, Chat &orphan)
    {
        IOSItemList sessions;
        auto finish = [&](Chat &chat) {
            ParseUtil::sortBySendDate(chat.messages);
            ParseUtil::fillSession(*chat.session, chat.messages);
            sessions.append(chat.session);
        };
        for (qint64 id : order)
            finish(chats[id]);
        if (!orphan.messages.isEmpty())
            finish(orphan);
        return sessions;
    }

    std::shared_ptr<IOSAccountItem> account(const QString &name, const IOSItemList &sessions) const
    {
        auto item = std::make_shared<IOSAccountItem>();
        item->setName(name);
        item->setDisplayAccount(name);
        item->setItems(sessions);
        return item;
    }
};

Chat orphanChat(const QString &service)
{
    auto session = std::make_shared<IOSBaseSessionItem>();
    session->setService(service);
    session->setIsDeleted(1);
    return Chat {session, {}};
}

void readKik(const ParseContext &context, AccountReader &reader, const BackupIndex::Entry &entry,
    IOSItemList &accounts)
{
    // cores/private/<account>/kik.sqlite
    const QString folder = entry.relativePath.left(entry.relativePath.size() - int(qstrlen("kik.sqlite")));
    const QString accountName = QFileInfo(folder.chopped(1)).fileName();
    SqliteDatabase db;
    if (!openBackupDatabase(context, db, kKikDomain, entry.relativePath, IOSDataTypeKik))
        return;
    if (!db.hasTable(QStringLiteral("ZKIKMESSAGE"))) {
        context.error(IOSDataTypeKik, IOSDataParserErrorUnknownSchema);
        return;
    }
    bool corrupt = false;
    QHash<qint64, std::pair<QString, QString>> users; // name, user name
    if (db.hasTable(QStringLiteral("ZKIKUSER"))) {
        const QString t = QStringLiteral("ZKIKUSER");
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2 FROM ZKIKUSER")
                .arg(db.columnOr(t, QStringLiteral("ZDISPLAYNAME")),
                    db.columnOr(t, QStringLiteral("ZUSERNAME"))));
        while (q.step())
            users.insert(q.int64(0), {q.text(1).isEmpty() ? q.text(2) : q.text(1), q.text(2)});
        corrupt |= q.failed();
    }
    QHash<qint64, Chat> chats;
    QList<qint64> order;
    if (db.hasTable(QStringLiteral("ZKIKCHAT"))) {
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1 FROM ZKIKCHAT ORDER BY Z_PK")
                .arg(db.columnOr(QStringLiteral("ZKIKCHAT"), QStringLiteral("ZUSER"))));
        while (q.step()) {
            const auto user = users.value(q.int64(1));
            auto session = std::make_shared<IOSBaseSessionItem>();
            session->setSessionId(q.int64(0));
            session->setName(user.first);
            session->setIdentifier(user.second);
            session->setService(QStringLiteral("Kik"));
            IOSChatMember member;
            member.setName(user.first);
            member.setIdentifier(user.second);
            session->setMembers({member});
            chats.insert(q.int64(0), Chat {session, {}});
            order.append(q.int64(0));
        }
        corrupt |= q.failed();
    }
    QHash<qint64, QString> attachments;
    if (db.hasTable(QStringLiteral("ZKIKATTACHMENT"))) {
        SqliteQuery q(db, QStringLiteral("SELECT ZMESSAGE, ZCONTENT FROM ZKIKATTACHMENT"));
        while (q.step())
            attachments.insert(q.int64(0), q.text(1));
    }
    const QString m = QStringLiteral("ZKIKMESSAGE");
    SqliteQuery q(db,
        QStringLiteral("SELECT Z_PK, %1, %2, %3, %4, %5 FROM ZKIKMESSAGE ORDER BY Z_PK")
            .arg(db.columnOr(m, QStringLiteral("ZCHAT")), db.columnOr(m, QStringLiteral("ZUSER")),
                db.columnOr(m, QStringLiteral("ZTYPE"), QStringLiteral("1")),
                db.columnOr(m, QStringLiteral("ZTIMESTAMP"), QStringLiteral("0")),
                db.columnOr(m, QStringLiteral("ZBODY"))));
    Chat orphan = orphanChat(QStringLiteral("Kik"));
    while (q.step()) {
        if (context.stopped())
            return;
        Row row;
        row.id = q.int64(0);
        row.hasChat = !q.isNull(1);
        row.chat = q.int64(1);
        row.received = q.int64(3) != 2;
        row.sender = users.value(q.int64(2)).first;
        row.date = ParseUtil::dateFrom2001(q.real(4));
        row.text = q.text(5);
        if (const QString content = attachments.value(row.id); !content.isEmpty()) {
            const QString name = ParseUtil::safeFileName(content, QStringLiteral("kik-%1").arg(row.id));
            row.fileRelative = folder + QStringLiteral("attachments/") + name;
            row.fileName = QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".jpg") : name;
            const int kind = ParseUtil::mediaKind(QString(), QFileInfo(row.fileName).suffix());
            row.kind = kind;
        }
        reader.addRow(chats, orphan, row);
    }
    corrupt |= !q.isValid() || q.failed();
    if (corrupt)
        context.error(IOSDataTypeKik, IOSDataParserErrorDatabaseCorrupt);
    accounts.append(reader.account(accountName, AccountReader::finishChats(chats, order, orphan)));
}

void readLine(const ParseContext &context, AccountReader &reader, const BackupIndex::Entry &entry,
    IOSItemList &accounts)
{
    // Library/Application Support/PrivateStore/P_<account>/Messages/Line.sqlite
    const QString store
        = entry.relativePath.left(entry.relativePath.size() - int(qstrlen("Messages/Line.sqlite")));
    QString accountName = QFileInfo(store.chopped(1)).fileName();
    if (accountName.startsWith(QLatin1String("P_")))
        accountName = accountName.mid(2);
    SqliteDatabase db;
    if (!openBackupDatabase(context, db, kLineDomain, entry.relativePath, IOSDataTypeLine))
        return;
    if (!db.hasTable(QStringLiteral("ZMESSAGE")) || !db.hasTable(QStringLiteral("ZCHAT"))) {
        context.error(IOSDataTypeLine, IOSDataParserErrorUnknownSchema);
        return;
    }
    bool corrupt = false;
    QHash<qint64, QString> users;
    QHash<QString, QString> usersByMid;
    if (db.hasTable(QStringLiteral("ZUSER"))) {
        const QString t = QStringLiteral("ZUSER");
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2, %3 FROM ZUSER")
                .arg(db.columnOr(t, QStringLiteral("ZMID")), db.columnOr(t, QStringLiteral("ZNAME")),
                    db.columnOr(t, QStringLiteral("ZCUSTOMNAME"))));
        while (q.step()) {
            const QString name = q.text(3).isEmpty() ? q.text(2) : q.text(3);
            users.insert(q.int64(0), name);
            usersByMid.insert(q.text(1), name);
        }
        corrupt |= q.failed();
    }
    QHash<qint64, Chat> chats;
    QHash<qint64, QString> chatMids;
    QList<qint64> order;
    {
        const QString t = QStringLiteral("ZCHAT");
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2, %3 FROM ZCHAT ORDER BY Z_PK")
                .arg(db.columnOr(t, QStringLiteral("ZMID")), db.columnOr(t, QStringLiteral("ZNAME")),
                    db.columnOr(t, QStringLiteral("ZTYPE"), QStringLiteral("0"))));
        while (q.step()) {
            auto session = std::make_shared<IOSBaseSessionItem>();
            const QString mid = q.text(1);
            session->setSessionId(q.int64(0));
            session->setIdentifier(mid);
            session->setName(q.text(2).isEmpty() ? usersByMid.value(mid) : q.text(2));
            session->setIsGroup(q.int64(3) != 0);
            session->setService(QStringLiteral("LINE"));
            chats.insert(q.int64(0), Chat {session, {}});
            chatMids.insert(q.int64(0), mid);
            order.append(q.int64(0));
        }
        corrupt |= q.failed();
    }
    const QString m = QStringLiteral("ZMESSAGE");
    SqliteQuery q(db,
        QStringLiteral("SELECT Z_PK, %1, %2, %3, %4, %5, %6, %7, %8 FROM ZMESSAGE ORDER BY Z_PK")
            .arg(db.columnOr(m, QStringLiteral("ZCHAT")), db.columnOr(m, QStringLiteral("ZSENDER")),
                db.columnOr(m, QStringLiteral("ZTIMESTAMP"), QStringLiteral("0")),
                db.columnOr(m, QStringLiteral("ZTEXT")),
                db.columnOr(m, QStringLiteral("ZCONTENTTYPE"), QStringLiteral("0")),
                db.columnOr(m, QStringLiteral("ZID")), db.columnOr(m, QStringLiteral("ZLATITUDE")),
                db.columnOr(m, QStringLiteral("ZLONGITUDE"))));
    Chat orphan = orphanChat(QStringLiteral("LINE"));
    while (q.step()) {
        if (context.stopped())
            return;
        Row row;
        row.id = q.int64(0);
        row.hasChat = !q.isNull(1);
        row.chat = q.int64(1);
        // Own messages have no sender row.
        row.received = !q.isNull(2);
        row.sender = users.value(q.int64(2));
        row.date = ParseUtil::dateFromUnix(double(q.int64(3)) / 1000.0);
        row.text = q.text(4);
        const int type = int(q.int64(5));
        if (!q.isNull(7) && (q.real(7) != 0 || q.real(8) != 0)) {
            row.location = true;
            row.latitude = q.real(7);
            row.longitude = q.real(8);
        } else if (type == 1 || type == 2 || type == 3 || type == 14) {
            const QString messageId = ParseUtil::safeFileName(q.text(6), QString::number(row.id));
            const QString chatMid
                = ParseUtil::safeFileName(chatMids.value(row.chat), QStringLiteral("unknown"));
            row.kind = type == 14 ? 4 : type;
            row.fileRelative
                = store + QStringLiteral("Message Attachments/") + chatMid + QLatin1Char('/') + messageId;
            row.fileName = messageId
                + (type == 1        ? QStringLiteral(".jpg")
                        : type == 2 ? QStringLiteral(".mp4")
                        : type == 3 ? QStringLiteral(".m4a")
                                    : QString());
            if (type == 14 && !row.text.isEmpty())
                row.fileName = ParseUtil::safeFileName(row.text, messageId);
        }
        reader.addRow(chats, orphan, row);
    }
    corrupt |= !q.isValid() || q.failed();
    if (corrupt)
        context.error(IOSDataTypeLine, IOSDataParserErrorDatabaseCorrupt);
    accounts.append(reader.account(accountName, AccountReader::finishChats(chats, order, orphan)));
}

} // namespace

void Readers::kikAndLine(const ParseContext &context)
{
    IOSItemList kikAccounts, lineAccounts;
    AccountReader kik {
        context, IOSDataTypeKik, IOSDataTypeKikAttachment, kKikDomain, QStringLiteral("Kik"), {}, false, {}};
    AccountReader line {context, IOSDataTypeLine, IOSDataTypeLineAttachment, kLineDomain,
        QStringLiteral("LINE"), {}, false, {}};
    if (context.wants(IOSDataTypeKik | IOSDataTypeKikAttachment)) {
        for (const BackupIndex::Entry *entry :
            context.backup->filesUnder(kKikDomain, QStringLiteral("cores/private/"))) {
            if (entry->relativePath.endsWith(QLatin1String("/kik.sqlite")) && !context.stopped())
                readKik(context, kik, *entry, kikAccounts);
        }
    }
    if (context.wants(IOSDataTypeLine | IOSDataTypeLineAttachment)) {
        for (const BackupIndex::Entry *entry : context.backup->filesUnder(
                 kLineDomain, QStringLiteral("Library/Application Support/PrivateStore/"))) {
            if (entry->relativePath.endsWith(QLatin1String("/Messages/Line.sqlite")) && !context.stopped())
                readLine(context, line, *entry, lineAccounts);
        }
    }
    if (context.stopped())
        return;
    context.items(IOSDataTypeKik, kikAccounts);
    context.items(IOSDataTypeKikAttachment, kik.files);
    context.items(IOSDataTypeLine, lineAccounts);
    context.items(IOSDataTypeLineAttachment, line.files);
}
