/*
 * Turns the WeChat data of an iOS backup into chat, attachment and contact records.
 * Readers::weChat picks the account folders out of the backup's file list and runs one
 * AccountReader over each of them. Within an account the contacts must be read before the chats,
 * because a chat table names its peer only by a hash, which is looked up among the contacts.
 * Sessions, contacts and files gather in lists and reach the context only after the last folder,
 * so a stopped scan delivers nothing.
 */
#include "IOSAccountItem.h"
#include "IOSAttachmentItem.h"
#include "IOSBaseSessionItem.h"
#include "IOSDataParser.h"
#include "IOSWeChatContactItem.h"
#include "IOSWeChatSingleItem.h"
#include "MessagePartiesPool.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// WeChat keeps one folder per signed-in account, Documents/<md5 of the
// account>/, with DB/MM.sqlite (one Chat_<md5 of the peer's user name> table
// per conversation) and DB/WCDB_Contact.sqlite (Friend: user names and a
// protocol-buffer remark with nickname, WeChat id and remark). Pictures,
// voice and videos lie under Img/, Audio/ and Video/<md5 of the peer>/.

namespace {

// The backup domain of the app's own container; lookups pair it with a path relative to that
// container.
const QString kDomain = QStringLiteral("AppDomain-com.tencent.xin");

// Message types of the Type column.
enum {
    // A type without a case in AccountReader::attach, TypeText among them, leaves the message as
    // plain text with no attachment.
    TypeText = 1,
    TypeImage = 3,
    TypeVoice = 34,
    TypeCard = 42,
    TypeVideo = 43,
    TypeEmoji = 47,
    TypeLocation = 48,
    TypeApp = 49,
    TypeCall = 50,
    TypeSystem = 10000,
};

// A default-constructed Friend has an empty userName, which is how the code below recognises a
// hash that no contact matches.
struct Friend
{
    QString userName;
    QString nickname;
    QString alias;
    QString remark;
    // The most personal name wins: with remark "Mum" and nickname "Rose" the result is "Mum",
    // without the remark "Rose", and with neither the user name. It is empty only when all three
    // are.
    QString display() const
    {
        return !remark.isEmpty() ? remark : (!nickname.isEmpty() ? nickname : userName);
    }
};

Friend parseFriend(const QString &userName, const QByteArray &remarkBlob)
{
    Friend f;
    f.userName = userName;
    ParseUtil::ProtoReader reader(remarkBlob);
    while (reader.next()) {
        // Wire type 2 is the length-delimited kind, the one that carries strings; fields of other
        // kinds are passed over. A field that occurs twice keeps its last value.
        if (reader.wireType() != 2)
            continue;
        const QString text = QString::fromUtf8(reader.bytes());
        if (reader.field() == 1)
            f.nickname = text;
        else if (reader.field() == 2)
            f.alias = text;
        else if (reader.field() == 3)
            f.remark = text;
    }
    return f;
}

QString md5(const QString &text)
{
    // The result is 32 lower-case hex digits of the UTF-8 form. It has to be spelled exactly like
    // the suffix of the Chat_ tables, since the two are compared as strings.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// The value of an XML attribute or element of a message body.
QString xmlValue(const QString &xml, const QString &name)
{
    // The attribute form is tried first and anywhere in the text, so it wins over an element of
    // the same name. For voicelength="3200" the capture is 3200.
    const QRegularExpression attribute(
        QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
    if (const auto m = attribute.match(xml); m.hasMatch())
        return m.captured(1);
    // Both %1 marks are replaced by the one arg call. The lazy match ends at the first closing
    // tag, a CDATA wrapper is left out of the capture, and the dot option lets a value run over
    // several lines.
    const QRegularExpression element(
        QStringLiteral("<%1>(?:<!\\[CDATA\\[)?(.*?)(?:\\]\\]>)?</%1>").arg(QRegularExpression::escape(name)),
        QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = element.match(xml); m.hasMatch())
        return m.captured(1);
    return QString();
}

// One account folder, Documents/<md5>/: its contacts, its conversations
// and the files they name.
struct AccountReader
{
    // Held by reference, so the context has to outlive the reader.
    const ParseContext &context;
    QString folder; // Documents/<md5>/
    // Filled by readContacts with groups and official accounts too, then used by readChat for the
    // peer of a table and by readMessage for the sender inside a group.
    QHash<QString, Friend> byHash; // md5(userName) -> friend
    IOSItemList contacts;
    IOSItemList sessions;
    IOSItemList files;
    // Limits the report of missing files to one per account, however many attachments lack theirs.
    bool missingReported = false;
    // Sender, receiver and conversation: one block per sender and direction.
    MessagePartiesPool parties;

    void attachFile(IOSChatAttachmentItem &a, const QString &relative, const QString &name, int kind,
        const QDateTime &date)
    {
        // A file that is not in the backup still yields a record: the local path is empty and the
        // size 0, while the device path tells where it lay.
        const QString local = context.backup->localPath(kDomain, relative);
        if (local.isEmpty() && !missingReported) {
            context.error(IOSDataTypeWeChatAttachment, IOSDataParserErrorFileMissing);
            missingReported = true;
        }
        const qint64 size = local.isEmpty() ? 0 : QFileInfo(local).size();
        a.setName(name);
        a.setExtension(QFileInfo(name).suffix());
        a.setMediaType(kind);
        a.setSize(size);
        a.setStrSize(ParseUtil::displaySize(size));
        a.setLocalPath(local);
        a.setDevicePath(relative);
        // Kind 1 is a picture, which serves as its own thumbnail.
        if (kind == 1)
            a.setThumbPath(local);
        // The record is built from the fields set above, so it has to come after them.
        files.append(ParseUtil::fileRecord(a, kind, date));
    }

    // DB/WCDB_Contact.sqlite: every friend by the hash of its user name;
    // people (not groups or official accounts) become contacts.
    void readContacts()
    {
        // An account without this database is no error. byHash then stays empty, and readChat
        // takes that as a reason not to call any chat deleted.
        if (!context.backup->find(kDomain, folder + QStringLiteral("DB/WCDB_Contact.sqlite")))
            return;
        SqliteDatabase db;
        if (!openBackupDatabase(context, db, kDomain, folder + QStringLiteral("DB/WCDB_Contact.sqlite"),
                IOSDataTypeWeChatContact)
            || !db.hasTable(QStringLiteral("Friend")))
            return;
        SqliteQuery q(db,
            QStringLiteral("SELECT userName, %1 FROM Friend ORDER BY rowid")
                .arg(db.columnOr(QStringLiteral("Friend"), QStringLiteral("dbContactRemark"))));
        while (q.step()) {
            const Friend f = parseFriend(q.text(0), q.blob(1));
            // Stored before the filter below, because the chats of groups and official accounts
            // need their names as well.
            byHash.insert(md5(f.userName), f);
            if (f.userName.endsWith(QLatin1String("@chatroom"))
                || f.userName.startsWith(QLatin1String("gh_")))
                continue; // groups and official accounts are not people
            auto contact = std::make_shared<IOSWeChatContactItem>();
            contact->setWx_id(f.userName);
            contact->setName(f.nickname);
            contact->setAliasName(f.alias);
            contact->setDisplayName(f.display());
            contacts.append(contact);
        }
        // Contacts read before the failure are kept; the error is reported in addition to them.
        if (!q.isValid() || q.failed())
            context.error(IOSDataTypeWeChatContact, IOSDataParserErrorDatabaseCorrupt);
    }

    // The Chat_<md5> tables of DB/MM.sqlite, one per conversation.
    static QStringList chatTables(const ParseContext &context, SqliteDatabase &db)
    {
        QStringList tables;
        // In LIKE a bare underscore matches any single character, hence the escape that makes it
        // literal.
        SqliteQuery q(db,
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Chat\\_%' "
                           "ESCAPE '\\' ORDER BY name"));
        // Exactly 32 lower-case hex digits must follow the prefix. This also guarantees that
        // readChat can cut the hash out by position.
        static const QRegularExpression chatTable(QStringLiteral("^Chat_[0-9a-f]{32}$"));
        while (q.step()) {
            // Only names of the expected form go into the SQL text.
            if (chatTable.match(q.text(0)).hasMatch())
                tables << q.text(0);
        }
        if (!q.isValid() || q.failed())
            context.error(IOSDataTypeWeChat, IOSDataParserErrorDatabaseCorrupt);
        return tables;
    }

    // Answers false when the scan was stopped.
    bool readChats()
    {
        SqliteDatabase db;
        // A missing or unreadable message database answers true, not false: the scan was not
        // stopped, and the account is still listed with its contacts.
        if (!context.backup->find(kDomain, folder + QStringLiteral("DB/MM.sqlite"))
            || !openBackupDatabase(
                context, db, kDomain, folder + QStringLiteral("DB/MM.sqlite"), IOSDataTypeWeChat))
            return true;
        for (const QString &table : chatTables(context, db)) {
            // The stop is checked between conversations, so one that has been started is read to
            // its end.
            if (context.stopped())
                return false;
            readChat(db, table);
        }
        return true;
    }

    void readChat(SqliteDatabase &db, const QString &table)
    {
        // Drops the five characters of "Chat_" and leaves the hash.
        const QString hash = table.mid(5);
        const Friend peer = byHash.value(hash);
        auto session = std::make_shared<IOSBaseSessionItem>();
        // Without a matching contact the hash stands in as identifier, which keeps unknown
        // conversations apart from each other.
        session->setIdentifier(peer.userName.isEmpty() ? hash : peer.userName);
        session->setName(peer.display());
        session->setIsGroup(peer.userName.endsWith(QLatin1String("@chatroom")));
        session->setService(QStringLiteral("WeChat"));
        // A conversation whose peer is gone from the contacts was deleted.
        session->setIsDeleted(peer.userName.isEmpty() && !byHash.isEmpty() ? 1 : 0);
        // Leaving here, before the messages are read, also keeps the files of an unwanted deleted
        // chat out of the attachment list. With no contacts at all the flag is 0, since otherwise
        // every chat of the account would count as deleted.
        if (!context.keep(session->isDeleted()))
            return;
        IOSChatMember member;
        member.setName(peer.display());
        member.setIdentifier(peer.userName);
        // A group's peer is the group itself, so it is not entered as a member.
        if (!session->isGroup())
            session->setMembers({member});
        IOSItemList messages;
        // A table name cannot be bound as a parameter, so it is put into the text; chatTables has
        // checked its form. MesLocalID settles the order of messages that share a CreateTime.
        SqliteQuery q(db,
            QStringLiteral(
                "SELECT MesLocalID, CreateTime, Message, Type, Des FROM %1 ORDER BY CreateTime, MesLocalID")
                .arg(table));
        while (q.step())
            messages.append(readMessage(q, *session, peer, hash));
        if (!q.isValid() || q.failed())
            context.error(IOSDataTypeWeChat, IOSDataParserErrorDatabaseCorrupt);
        // Called once the list is complete, after the last row has been read.
        ParseUtil::fillSession(*session, messages);
        sessions.append(session);
    }

    IOSBaseItemPtr readMessage(
        const SqliteQuery &q, const IOSBaseSessionItem &session, const Friend &peer, const QString &hash)
    {
        // The column numbers follow the SELECT in readChat and must change together with it.
        const qint64 id = q.int64(0);
        // CreateTime counts seconds from 1970.
        const QDateTime date = ParseUtil::dateFromUnix(double(q.int64(1)));
        QString text = q.text(2);
        const int type = int(q.int64(3));
        // A nonzero Des marks a received message; zero is one the account holder sent.
        const bool received = q.int64(4) != 0;
        auto message = std::make_shared<IOSWeChatSingleItem>();
        message->setMessageId(id);
        message->setIsDeleted(session.isDeleted());
        message->setSendDate(date);
        ParseUtil::showSendDateOnRead(*message);
        message->setIsReceived(received);
        message->setIsSendSuccess(true);
        // An empty sender stands for the account holder. In a group this starts as the group's
        // name and stays so when the text has no sender prefix.
        QString sender = received ? peer.display() : QString();
        if (received && session.isGroup()) {
            // Group messages start with "<sender>:\n".
            const qsizetype colon = text.indexOf(QLatin1String(":\n"));
            // For "wxid_a:\nHi" colon is 6: left(6) gives "wxid_a" and mid(8) gives "Hi".
            // Requiring more than 0 leaves a text that begins with the separator untouched.
            if (colon > 0) {
                const QString who = text.left(colon);
                // The prefix is a user name, so it is hashed to fit the keys of byHash. A sender
                // who is not among the contacts is shown by the raw user name.
                const Friend f = byHash.value(md5(who));
                sender = f.userName.isEmpty() ? who : f.display();
                text = text.mid(colon + 2);
            }
        }
        message->setParties(parties.parties(sender, received ? QString() : session.name(),
            QStringLiteral("WeChat"), QString(), session.identifier()));
        auto attachment = std::make_shared<IOSChatAttachmentItem>();
        // Must run before setText, because attach clears the text of the kinds it turns into an
        // attachment. The group prefix is already gone here, so it does not get into a notice.
        const bool attached = attach(*attachment, *message, type, text, id, hash, date);
        message->setText(text);
        if (attached) {
            message->setIsAttachment(true);
            message->setAttachment(attachment);
            message->setAttachments({attachment});
        }
        return message;
    }

    // Fills the attachment of a message of the given type from its text
    // (XML for most kinds), clearing the text it came from. Answers false
    // for plain text and notices.
    bool attach(IOSChatAttachmentItem &attachment, IOSWeChatSingleItem &message, int type, QString &text,
        qint64 id, const QString &hash, const QDateTime &date)
    {
        bool attached = true;
        switch (type) {
        case TypeImage:
            // The stored name is built from the message id: message 12 lies at Img/<hash>/12.pic
            // and is shown as 12.jpg, and the extension is taken from the shown name.
            attachment.setType(ChatAttachmentKindPicture);
            attachFile(attachment, folder + QStringLiteral("Img/%1/%2.pic").arg(hash).arg(id),
                QStringLiteral("%1.jpg").arg(id), 1, date);
            text.clear();
            break;
        case TypeVoice: {
            attachment.setType(ChatAttachmentKindVoice);
            auto voice = std::make_shared<IOSChatDurationInfo>();
            // voicelength is divided from milliseconds to seconds: 3200 becomes 3.2.
            const double seconds = xmlValue(text, QStringLiteral("voicelength")).toDouble() / 1000.0;
            voice->setDuration(float(seconds));
            voice->setStrDuration(ParseUtil::displayDuration(seconds));
            attachment.setVoice(voice);
            attachFile(attachment, folder + QStringLiteral("Audio/%1/%2.aud").arg(hash).arg(id),
                QStringLiteral("%1.aud").arg(id), 3, date);
            text.clear();
            break;
        }
        case TypeVideo: {
            attachment.setType(ChatAttachmentKindVideo);
            auto video = std::make_shared<IOSChatDurationInfo>();
            // Unlike voicelength, playlength is taken as seconds without conversion.
            const double seconds = xmlValue(text, QStringLiteral("playlength")).toDouble();
            video->setDuration(float(seconds));
            video->setStrDuration(ParseUtil::displayDuration(seconds));
            attachment.setVideo(video);
            attachFile(attachment, folder + QStringLiteral("Video/%1/%2.mp4").arg(hash).arg(id),
                QStringLiteral("%1.mp4").arg(id), 2, date);
            text.clear();
            break;
        }
        case TypeCard: {
            // A card has no file of its own, so attachFile is not called and nothing joins the
            // attachment list; the same goes for locations, calls and emoji.
            attachment.setType(ChatAttachmentKindContact);
            auto card = std::make_shared<IOSChatContactInfo>();
            card->setName(xmlValue(text, QStringLiteral("nickname")));
            card->setPhone(xmlValue(text, QStringLiteral("alias")));
            attachment.setContact(card);
            attachment.setName(card->name());
            text.clear();
            break;
        }
        case TypeLocation: {
            attachment.setType(ChatAttachmentKindLocation);
            auto place = std::make_shared<IOSChatLocationInfo>();
            // In this XML x is the latitude and y the longitude. A missing value becomes 0.
            place->setLatitude(xmlValue(text, QStringLiteral("x")).toDouble());
            place->setLongitude(xmlValue(text, QStringLiteral("y")).toDouble());
            // The name of the place is preferred and the label is the fallback; the label is also
            // stored on its own below.
            place->setLocalInfo(xmlValue(text, QStringLiteral("poiname")).isEmpty()
                    ? xmlValue(text, QStringLiteral("label"))
                    : xmlValue(text, QStringLiteral("poiname")));
            place->setDomain(xmlValue(text, QStringLiteral("label")));
            attachment.setLocation(place);
            attachment.setName(place->localInfo());
            text.clear();
            break;
        }
        case TypeApp: {
            // TypeApp covers several kinds of content, told apart by the type value inside the
            // XML. A missing type reads as 0 and ends up as a link.
            const int appType = xmlValue(text, QStringLiteral("type")).toInt();
            const QString title = xmlValue(text, QStringLiteral("title"));
            const QString description = xmlValue(text, QStringLiteral("des"));
            if (appType == 2000 || appType == 2001) {
                attachment.setType(
                    appType == 2000 ? ChatAttachmentKindTransfer : ChatAttachmentKindRedPacket);
                auto money = std::make_shared<IOSChatMoneyInfo>();
                // The amount is kept as the text found in the message and is not parsed into a
                // number.
                money->setMoney(xmlValue(text, QStringLiteral("feedesc")));
                money->setText(title.isEmpty() ? description : title);
                attachment.setMoney(money);
            } else if (appType == 6) {
                attachment.setType(ChatAttachmentKindFile2);
                // The title comes from the message, so it is made into a usable file name, with
                // file-<id> as the fallback. The path on the device is built from the id and
                // fileext instead.
                const QString name = ParseUtil::safeFileName(title, QStringLiteral("file-%1").arg(id));
                attachFile(attachment,
                    folder
                        + QStringLiteral("OpenData/%1/%2.%3")
                              .arg(hash)
                              .arg(id)
                              .arg(xmlValue(text, QStringLiteral("fileext"))),
                    name, ParseUtil::mediaKind(QString(), QFileInfo(name).suffix()), date);
            } else if (appType == 5 && xmlValue(text, QStringLiteral("url")).isEmpty()) {
                // Type 5 counts as news only when it has no address; with one it goes to the link
                // branch below.
                attachment.setType(ChatAttachmentKindNews);
                auto news = std::make_shared<IOSChatNewsInfo>();
                news->setTitle(title);
                news->setSubtitle(description);
                attachment.setNews(news);
            } else {
                attachment.setType(ChatAttachmentKindLink);
                auto link = std::make_shared<IOSChatLinkInfo>();
                link->setTitle(title);
                link->setSummary(description);
                link->setUrl(xmlValue(text, QStringLiteral("url")));
                attachment.setLink(link);
            }
            attachment.setName(title);
            text.clear();
            break;
        }
        case TypeCall: {
            // The word "video" anywhere in the body, in either case, makes it a video call.
            attachment.setType(text.contains(QLatin1String("video"), Qt::CaseInsensitive)
                    ? ChatAttachmentKindCall2
                    : ChatAttachmentKindCall);
            auto call = std::make_shared<IOSChatDurationInfo>();
            const double seconds = xmlValue(text, QStringLiteral("duration")).toDouble();
            call->setDuration(float(seconds));
            call->setStrDuration(ParseUtil::displayDuration(seconds));
            attachment.setCallDuration(call);
            text.clear();
            break;
        }
        case TypeEmoji:
            attachment.setType(ChatAttachmentKindPicture2);
            text.clear();
            break;
        case TypeSystem:
            // The text is not cleared here, so a notice carries it both as notice and as message
            // text.
            message.setIsNotice(true);
            message.setStrNotice(text);
            attached = false;
            break;
        default:
            attached = false;
            break;
        }
        return attached;
    }
};

void readAccount(const ParseContext &context, const QString &folder, IOSItemList &accounts,
    IOSItemList &contactAccounts, IOSItemList &allFiles)
{
    // The trailing slash is cut off first, because QFileInfo::fileName is empty for a path that
    // ends in one.
    const QString accountId = QFileInfo(folder.chopped(1)).fileName();
    // This is aggregate initialisation, so the values follow the order in which the members are
    // declared.
    AccountReader reader {context, folder, {}, {}, {}, {}, false, {}};
    reader.readContacts();
    // On a stop the account is dropped whole, together with the files and contacts already read.
    if (!reader.readChats())
        return;
    // Files go into one list across all accounts, whereas sessions stay under their own account.
    for (const auto &file : std::as_const(reader.files))
        allFiles.append(file);
    auto account = std::make_shared<IOSAccountItem>();
    account->setName(accountId);
    account->setDisplayAccount(accountId);
    account->setItems(reader.sessions);
    account->setContacts(reader.contacts);
    accounts.append(account);
    // A second record for the contact listing: here the contacts are the items, where the first
    // record has the conversations.
    auto contactAccount = std::make_shared<IOSAccountItem>();
    contactAccount->setName(accountId);
    contactAccount->setDisplayAccount(accountId);
    contactAccount->setItems(reader.contacts);
    contactAccount->setContacts(reader.contacts);
    contactAccounts.append(contactAccount);
}

} // namespace

void Readers::weChat(const ParseContext &context)
{
    IOSItemList accounts, contactAccounts, files;
    // The account folders: Documents/<32 hex digits>/DB/MM.sqlite or WCDB_Contact.sqlite.
    static const QRegularExpression accountDb(
        QStringLiteral("^Documents/([0-9a-f]{32})/DB/(MM|WCDB_Contact)\\.sqlite$"));
    QStringList folders;
    // Accounts are found by their database files, so a folder that holds neither database is
    // passed over.
    for (const BackupIndex::Entry *entry :
        context.backup->filesUnder(kDomain, QStringLiteral("Documents/"))) {
        const auto match = accountDb.match(entry->relativePath);
        if (match.hasMatch()) {
            const QString folder = QStringLiteral("Documents/") + match.captured(1) + QLatin1Char('/');
            // Both databases of an account match the pattern, and this check keeps the account
            // from being read twice.
            if (!folders.contains(folder))
                folders << folder;
        }
    }
    for (const QString &folder : std::as_const(folders)) {
        if (context.stopped())
            return;
        readAccount(context, folder, accounts, contactAccounts, files);
    }
    // Checked once more because readAccount does not tell its caller about a stop, and the stop
    // may have come in the last folder.
    if (context.stopped())
        return;
    // Handed over even when the lists are empty.
    context.items(IOSDataTypeWeChat, accounts);
    context.items(IOSDataTypeWeChatAttachment, files);
    context.items(IOSDataTypeWeChatContact, contactAccounts);
}
