/*
 * Reads the WhatsApp chat store of an iOS backup into sessions with their messages and a flat list
 * of media files. Readers::whatsApp opens the store, together with rows recovered from its free
 * space, and passes both to a Reader. Reader::read works in a fixed order: names, chats, members
 * and link previews fill lookup tables, and the messages are then resolved against them. Messages
 * collect in their Chat and reach the session only in finishSessions, which sorts them. Every way
 * out except a stop reports its results, even empty ones.
 */
#include "IOSAttachmentItem.h"
#include "IOSBaseSessionItem.h"
#include "IOSDataParser.h"
#include "IOSWhatsappSingleItem.h"
#include "MessagePartiesPool.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

// WhatsApp keeps its chats in ChatStorage.sqlite (a Core Data store) in its
// shared app-group container: ZWACHATSESSION conversations, ZWAMESSAGE
// messages, ZWAMEDIAITEM the media, location, contact card or link of a
// message, ZWAGROUPMEMBER the members of groups (not in every version), and
// ContactsV2.sqlite the names of the address book. Media files lie under
// "Message/" of the same container.

namespace {

// A text of digits only (with an optional sign or decimal point): a number
// stored where a place's address belongs.
bool isBareNumber(const QString &text)
{
    // The whole trimmed text has to parse: "1712345678.5" is a number, "12 High Street" is not. An
    // empty text does not parse either and so answers false.
    const QString trimmed = text.trimmed();
    bool number = false;
    trimmed.toDouble(&number);
    return number;
}

// The domain of the container that the app shares with its extensions; it is handed to the Reader,
// which uses it for its lookups.
const QString kDomain = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");

// ZMESSAGETYPE values.
enum MessageType {
    // A type that attachmentFor has no case for, known or not, becomes a generic file attachment.
    TypeText = 0,
    TypeImage = 1,
    TypeVideo = 2,
    TypeAudio = 3,
    TypeContact = 4,
    TypeLocation = 5,
    TypeGroupEvent = 6,
    TypeLink = 7,
    TypeFile = 8,
    TypeSystem = 10,
    TypeGif = 11,
    TypeRevoked = 14,
    TypeSticker = 15,
    TypeCall = 59,
};

// Notice kinds of a message (noticeType), by the group event of a type 6
// message or by the message type.
int noticeTypeOf(int messageType, int groupEvent)
{
    // The group event counts only for this type and is ignored for others. Each branch here gives
    // a nonzero kind, so a group event is shown as a notice even when its event number is unknown.
    if (messageType == TypeGroupEvent) {
        switch (groupEvent) {
        case 1:
            return 20; // subject changed: who, new subject
        case 2:
            return 21; // joined
        case 3:
            return 22; // left
        case 4:
            return 23; // picture changed
        case 5:
            return 24; // picture removed
        case 7:
            return 25; // removed: whom (or who), by
        case 11:
            return 26; // created the group
        case 10:
            return 29; // changed number
        case 12:
            return 32; // description changed: who, new text
        default:
            return 30; // other group change
        }
    }
    switch (messageType) {
    case TypeSystem:
        return 27; // security code changed
    case TypeRevoked:
        return 31;
    default:
        // Zero means an ordinary message; readMessage tests for it to choose between a notice and
        // content.
        return 0;
    }
}

QString phoneOf(const QString &jid)
{
    const qsizetype at = jid.indexOf(QLatin1Char('@'));
    return at < 0 ? jid : jid.left(at);
}

QString firstTel(const QString &vcard)
{
    // Takes the first telephone line of the card, with or without a group prefix:
    // "item1.TEL;type=CELL:+1 23" gives "+1 23". The match must start at a line's beginning, so
    // "TEL" inside another value is not taken.
    static const QRegularExpression tel(QStringLiteral("(?:^|\\n)(?:item\\d+\\.)?TEL[^:\\n]*:([^\\r\\n]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = tel.match(vcard);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

// Serves two sources: the media row of a message and, with only title, url and author filled, a
// link preview. For a preview, author holds the summary.
struct Media
{
    QString localPath;
    QString thumbPath;
    QString devicePath;
    QString title;
    QString url;
    QString author;
    QString vcardName;
    QString vcardString;
    qint64 size = 0;
    double duration = 0;
    double latitude = 0;
    double longitude = 0;
};

// Collects the messages of one conversation while the rows go by; the session itself receives them
// at the end.
struct Chat
{
    std::shared_ptr<IOSBaseSessionItem> session;
    IOSItemList messages;
    // Read once per chat rather than through the record's lock per message.
    QString name;
    // A copy taken when the Chat is made; a later change to the session does not show here.
    QString identifier;
    bool group = false;
    bool deleted = false;
};

Chat makeChat(const std::shared_ptr<IOSBaseSessionItem> &session)
{
    // The session has to be filled before this call, since its name, identifier and flags are
    // copied now.
    return Chat {
        session, {}, session->name(), session->identifier(), session->isGroup(), session->isDeleted() != 0};
}

struct Reader
{
    Reader(const ParseContext &c, SqliteDatabase &d, const QString &dom, IOSDataType chats,
        IOSDataType fileKinds)
        : context(c)
        , db(d)
        , domain(dom)
        , chatType(chats)
        , fileType(fileKinds)
    { }

    // Context and database are held by reference and have to outlive the reader.
    const ParseContext &context;
    SqliteDatabase &db;
    QString domain;
    IOSDataType chatType;
    IOSDataType fileType;
    IOSItemList sessions;
    IOSItemList files;
    // Rows found in the store's free space and log (deleted records on).
    const DeletedRows *recovered = nullptr;
    bool isRecovered(const QString &table, qint64 id) const
    {
        // Without a set of recovered rows nothing counts as recovered.
        return recovered && recovered->contains(table, id);
    }

    // What the phases before the messages gather.
    QHash<QString, QString> names; // address book, by JID
    // The second choice after the address book, which is why lookups pass it as the default value
    // of names.
    QHash<QString, QString> pushNames; // the names senders gave themselves, by JID
    QHash<qint64, Chat> chats;
    // A QHash has no order of its own; this list keeps the chats in the order they were read.
    QList<qint64> chatOrder;
    // Includes members who have left, so that their old messages still find a name.
    QHash<qint64, IOSChatMember> memberRows; // group members by their row
    QHash<qint64, Media> links; // link previews by message
    // Kept apart from chats because these have no row number to be found by.
    QHash<QString, Chat> orphanChats; // by the other side's JID
    QList<QString> orphanOrder;
    // Sender, receiver and conversation: one block per sender and direction.
    MessagePartiesPool parties;
    // The phases only set this flag; read reports it once at the end.
    bool corrupt = false;
    // Limits the report of missing media to one for the whole store.
    bool missingReported = false;

    // A path the database gives for a media file, found in the backup.
    QString resolve(const QString &path) const
    {
        if (path.isEmpty())
            return QString();
        QString relative = path;
        // "/x/Message/Media/a.jpg" becomes "Message/Media/a.jpg": the search includes the leading
        // slash and the +1 drops it. A path without that part only loses a slash at its start.
        const qsizetype shared = relative.indexOf(QLatin1String("/Message/"));
        if (shared >= 0)
            relative = relative.mid(shared + 1);
        else if (relative.startsWith(QLatin1Char('/')))
            relative = relative.mid(1);
        // The path is tried as it stands and then under Message/, so "Media/a.jpg" is found as
        // "Message/Media/a.jpg". The result is empty when neither is listed.
        const QString local = context.backup->listedPath(domain, relative);
        return !local.isEmpty() ? local
                                : context.backup->listedPath(domain, QStringLiteral("Message/") + relative);
    }

    QHash<QString, QString> addressBookNames()
    {
        // This local list hides the member of the same name; read assigns the result to the
        // member.
        QHash<QString, QString> names;
        SqliteDatabase contacts;
        if (!context.backup->find(domain, QStringLiteral("ContactsV2.sqlite")))
            return names;
        // A missing or damaged address book only costs the names.
        ParseContext quiet = context;
        // Only the copy is silenced, so errors from the chat store are still reported.
        quiet.reportError = nullptr;
        if (!openBackupDatabase(quiet, contacts, domain, QStringLiteral("ContactsV2.sqlite"), chatType))
            return names;
        const QString t = QStringLiteral("ZWAADDRESSBOOKCONTACT");
        if (!contacts.hasTable(t))
            return names;
        SqliteQuery q(contacts,
            QStringLiteral("SELECT %1, %2, %3 FROM ZWAADDRESSBOOKCONTACT")
                .arg(contacts.columnOr(t, QStringLiteral("ZWHATSAPPID")),
                    contacts.columnOr(t, QStringLiteral("ZFULLNAME")),
                    contacts.columnOr(t, QStringLiteral("ZPHONENUMBER"))));
        while (q.step()) {
            const QString jid = q.text(0);
            const QString name = q.text(1);
            // Entries without a name are left out, since an empty one would count as found and
            // hide the push name.
            if (!jid.isEmpty() && !name.isEmpty())
                names.insert(jid, name);
        }
        return names;
    }

    std::shared_ptr<IOSChatAttachmentItem> attachmentFor(
        int messageType, const Media &media, qint64 messageId, const QString &text)
    {
        auto a = std::make_shared<IOSChatAttachmentItem>();
        QString name = QFileInfo(media.devicePath).fileName();
        // The message id makes the fallback name, for example whatsapp-42. The contact case below
        // recognises a generated name by this prefix.
        name = ParseUtil::safeFileName(name, QStringLiteral("whatsapp-%1").arg(messageId));
        const QString extension = QFileInfo(name).suffix();
        const int kind = ParseUtil::mediaKind(QString(), extension);
        a->setName(name);
        a->setExtension(extension);
        a->setMimeType(ParseUtil::mimeTypeForExtension(extension));
        a->setLocalPath(media.localPath);
        // A picture without its own thumbnail uses the full image; other kinds are left without
        // one.
        a->setThumbPath(media.thumbPath.isEmpty() && kind == 1 ? media.localPath : media.thumbPath);
        a->setDevicePath(media.devicePath);
        // The size in the database comes first, and the file is measured only when that is zero or
        // less and the file is in the backup.
        qint64 size = media.size;
        if (size <= 0 && !media.localPath.isEmpty())
            size = QFileInfo(media.localPath).size();
        a->setSize(size);
        a->setStrSize(ParseUtil::displaySize(size));
        a->setMediaType(kind);
        // Shared by video, voice and calls, whose length comes from the same column.
        auto duration = [&] {
            auto info = std::make_shared<IOSChatDurationInfo>();
            info->setDuration(float(media.duration));
            info->setStrDuration(ParseUtil::displayDuration(media.duration));
            return info;
        };
        switch (messageType) {
        case TypeImage:
        case TypeSticker:
            // A picture with a caption has its own attachment kind and media type 16. attachMedia
            // turns 16 back into 1 for the file list.
            a->setType(text.isEmpty() ? ChatAttachmentKindPicture : ChatAttachmentKindPicture3);
            a->setMediaType(text.isEmpty() ? 1 : 16);
            break;
        case TypeVideo:
        case TypeGif:
            a->setType(ChatAttachmentKindVideo);
            // The message type decides here and replaces the kind guessed from the extension.
            a->setMediaType(2);
            a->setVideo(duration());
            break;
        case TypeAudio:
            a->setType(ChatAttachmentKindVoice);
            a->setMediaType(3);
            a->setVoice(duration());
            break;
        case TypeContact: {
            a->setType(ChatAttachmentKindContact);
            auto contact = std::make_shared<IOSChatContactInfo>();
            contact->setName(media.vcardName.isEmpty() ? media.title : media.vcardName);
            contact->setPhone(firstTel(media.vcardString));
            a->setContact(contact);
            // Only a generated name gives way to the contact's name; a real file name is kept.
            if (a->name().startsWith(QLatin1String("whatsapp-")))
                a->setName(contact->name());
            break;
        }
        case TypeLocation: {
            a->setType(ChatAttachmentKindLocation);
            auto location = std::make_shared<IOSChatLocationInfo>();
            location->setLatitude(media.latitude);
            location->setLongitude(media.longitude);
            QString place = media.title;
            // A place without a title is named by its coordinates with six decimals, such as
            // "52.500000, 13.400000".
            if (place.isEmpty())
                place
                    = QStringLiteral("%1, %2").arg(media.latitude, 0, 'f', 6).arg(media.longitude, 0, 'f', 6);
            location->setLocalInfo(place);
            // The author column holds the place's address, or for a shared
            // live location a raw number (a time stamp) that means nothing
            // to a reader: only an address is kept.
            if (!isBareNumber(media.author))
                location->setDomain(media.author);
            location->setThumbPath(media.thumbPath);
            a->setLocation(location);
            a->setName(place);
            break;
        }
        case TypeLink: {
            a->setType(ChatAttachmentKindLink);
            auto link = std::make_shared<IOSChatLinkInfo>();
            link->setTitle(media.title);
            // For links the author field is the summary, as loadLinks fills it.
            link->setSummary(media.author);
            link->setUrl(media.url);
            a->setLink(link);
            // An untitled link is listed by its address.
            a->setName(media.title.isEmpty() ? media.url : media.title);
            break;
        }
        case TypeCall: {
            a->setType(ChatAttachmentKindCall);
            a->setCallDuration(duration());
            break;
        }
        default:
            // Documents are shown by their title, made usable as a file name, with the stored name
            // as fallback. Extension, MIME type and media kind remain those of the stored file.
            a->setType(ChatAttachmentKindFile2);
            if (!media.title.isEmpty())
                a->setName(ParseUtil::safeFileName(media.title, name));
            break;
        }
        return a;
    }

    // The phases, each reading one table.
    void read()
    {
        // Both name lists come first because chats and members without a name of their own fall
        // back on them. loadMembers in turn needs the chats, to which it attaches the members.
        names = addressBookNames();
        pushNames = profilePushNames();
        loadChats();
        loadMembers();
        if (context.stopped())
            return;
        loadLinks();
        // A stop leaves the sessions unfinished, and the caller then discards them.
        if (!readMessages())
            return;
        finishSessions();
        // Reported after the sessions are finished, so damage adds an error but does not remove
        // what could be read.
        if (corrupt)
            context.error(chatType, IOSDataParserErrorDatabaseCorrupt);
    }

    // ZWAPROFILEPUSHNAME: the name each account gave itself, by JID. Only
    // readable text counts.
    QHash<QString, QString> profilePushNames()
    {
        QHash<QString, QString> found;
        const QString t = QStringLiteral("ZWAPROFILEPUSHNAME");
        // Without the table or either column the result is empty, and lookups simply find no push
        // name.
        if (!db.hasTable(t) || !db.hasColumn(t, QStringLiteral("ZJID"))
            || !db.hasColumn(t, QStringLiteral("ZPUSHNAME")))
            return found;
        SqliteQuery q(db, QStringLiteral("SELECT ZJID, ZPUSHNAME FROM ZWAPROFILEPUSHNAME"));
        while (q.step()) {
            const QString name = ParseUtil::readableText(q.text(1));
            if (!q.text(0).isEmpty() && !name.isEmpty())
                found.insert(q.text(0), name);
        }
        return found;
    }

    void loadChats()
    {
        const QString t = QStringLiteral("ZWACHATSESSION");
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2, %3, %4 FROM ZWACHATSESSION ORDER BY Z_PK")
                .arg(db.columnOr(t, QStringLiteral("ZCONTACTJID")),
                    db.columnOr(t, QStringLiteral("ZPARTNERNAME")),
                    db.columnOr(t, QStringLiteral("ZSESSIONTYPE"), QStringLiteral("0")),
                    db.columnOr(t, QStringLiteral("ZREMOVED"), QStringLiteral("0"))));
        while (q.step()) {
            auto session = std::make_shared<IOSBaseSessionItem>();
            const QString jid = q.text(1);
            session->setSessionId(q.int64(0));
            // Only a person's address is cut down to the number; a group or another kind of
            // address is kept whole as identifier.
            session->setIdentifier(jid.endsWith(QLatin1String("@s.whatsapp.net")) ? phoneOf(jid) : jid);
            // The order is the chat's own name, then the address book, then the push name. The
            // result is empty when none is known, and messages then show the identifier instead.
            QString name = ParseUtil::readableText(q.text(2));
            if (name.isEmpty())
                name = names.value(jid, pushNames.value(jid));
            session->setName(name);
            session->setService(QStringLiteral("WhatsApp"));
            // Either sign is enough, which also covers a store without the session type column,
            // where the type reads as 0.
            session->setIsGroup(q.int64(3) == 1 || jid.endsWith(QLatin1String("@g.us")));
            // A chat counts as deleted when it is marked as removed or when its row was itself
            // recovered.
            session->setIsDeleted(
                q.int64(4) != 0 || isRecovered(QStringLiteral("ZWACHATSESSION"), q.int64(0)) ? 1 : 0);
            QVariantMap raw;
            raw.insert(QStringLiteral("Z_PK"), q.int64(0));
            raw.insert(QStringLiteral("ZCONTACTJID"), jid);
            raw.insert(QStringLiteral("ZSESSIONTYPE"), q.int64(3));
            session->setRawData(raw);
            // A one-to-one chat has the other side as its only member; groups get theirs in
            // loadMembers.
            if (!session->isGroup()) {
                IOSChatMember member;
                member.setIdentifier(jid);
                member.setPhone(phoneOf(jid));
                member.setName(name);
                session->setMembers({member});
            }
            // The row number is the key because messages and group members refer to their chat by
            // it.
            chats.insert(q.int64(0), makeChat(session));
            chatOrder.append(q.int64(0));
        }
        // The flag is or-ed in, so a phase that went well does not erase an earlier failure.
        corrupt |= q.failed();
    }

    // Group members, by their row (messages name their sender through it).
    void loadMembers()
    {
        const QString gm = QStringLiteral("ZWAGROUPMEMBER");
        if (!db.hasTable(gm))
            return;
        SqliteQuery q(db,
            QStringLiteral("SELECT Z_PK, %1, %2, %3, %4, %5 FROM ZWAGROUPMEMBER ORDER BY Z_PK")
                .arg(db.columnOr(gm, QStringLiteral("ZCHATSESSION")),
                    db.columnOr(gm, QStringLiteral("ZMEMBERJID")),
                    db.columnOr(gm, QStringLiteral("ZCONTACTNAME")),
                    db.columnOr(gm, QStringLiteral("ZFIRSTNAME")),
                    db.columnOr(gm, QStringLiteral("ZISACTIVE"), QStringLiteral("1"))));
        QHash<qint64, QList<IOSChatMember>> members;
        while (q.step()) {
            IOSChatMember member;
            const QString jid = q.text(2);
            // Names are tried in this order: contact name, address book, push name and, last, the
            // first name.
            QString name = ParseUtil::readableText(q.text(3));
            if (name.isEmpty())
                name = names.value(jid, pushNames.value(jid));
            if (name.isEmpty())
                name = ParseUtil::readableText(q.text(4));
            member.setIdentifier(jid);
            member.setPhone(phoneOf(jid));
            member.setName(name);
            // Stored before the activity check, so senders who have left the group can still be
            // named.
            memberRows.insert(q.int64(0), member);
            // A store without this column reads as 1, so each member counts as active there.
            if (q.int64(5) != 0)
                members[q.int64(1)].append(member);
        }
        corrupt |= q.failed();
        // The members of each chat are set in one go, replacing what was there. Members whose chat
        // was not loaded are dropped here but remain in memberRows.
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            if (auto chat = chats.find(it.key()); chat != chats.end())
                chat->session->setMembers(*it);
        }
    }

    // Link previews (ZWAMESSAGEDATAITEM) by message.
    void loadLinks()
    {
        const QString di = QStringLiteral("ZWAMESSAGEDATAITEM");
        if (!db.hasTable(di))
            return;
        SqliteQuery q(db,
            QStringLiteral("SELECT %1, %2, %3, %4 FROM ZWAMESSAGEDATAITEM")
                .arg(db.columnOr(di, QStringLiteral("ZMESSAGE")), db.columnOr(di, QStringLiteral("ZTITLE")),
                    db.columnOr(di, QStringLiteral("ZSUMMARY")),
                    db.columnOr(di, QStringLiteral("ZCONTENT1"))));
        while (q.step()) {
            Media link;
            link.title = q.text(1);
            link.author = q.text(2);
            link.url = q.text(3);
            // When a message has several data items, the last one read is kept.
            links.insert(q.int64(0), link);
        }
    }

    // The messages with their media, in one query that serves every version.
    QString messageQuery() const
    {
        // The number and order of the columns are fixed: a missing one becomes a constant instead
        // of being left out. The readers below address columns by position, so 13 to 23 are media
        // columns in every store.
        const QString mi = QStringLiteral("ZWAMEDIAITEM");
        const bool hasMedia = db.hasTable(mi);
        const QString m = QStringLiteral("ZWAMESSAGE");
        // The tables are aliased in the query, and SQLite then no longer accepts their full names.
        // A column given as "ZWAMESSAGE.ZTEXT" is therefore rewritten to "m.ZTEXT".
        auto col = [this, &m](const QString &table, const QString &column,
                       const QString &fallback = QStringLiteral("NULL")) {
            QString c = db.columnOr(table, column, fallback);
            c.replace(table + QLatin1Char('.'), table == m ? QStringLiteral("m.") : QStringLiteral("i."));
            return c;
        };
        // These become columns 13 to 23 in this order, which attachMedia depends on.
        const QStringList mediaColumns
            = {QStringLiteral("ZMEDIALOCALPATH"), QStringLiteral("ZTHUMBNAILLOCALPATH"),
                QStringLiteral("ZTITLE"), QStringLiteral("ZMEDIAURL"), QStringLiteral("ZAUTHORNAME"),
                QStringLiteral("ZVCARDNAME"), QStringLiteral("ZVCARDSTRING"), QStringLiteral("ZFILESIZE"),
                QStringLiteral("ZMOVIEDURATION"), QStringLiteral("ZLATITUDE"), QStringLiteral("ZLONGITUDE")};
        QStringList mediaSelect;
        for (const QString &c : mediaColumns)
            mediaSelect << (hasMedia ? col(mi, c) : QStringLiteral("NULL"));
        // The message names its media item; older stores only link the item to its message.
        QString mediaJoin;
        // A left join keeps messages that have no media. When neither link column exists there is
        // no join, so the media columns are set to NULL, as the alias i would be undefined.
        if (hasMedia && db.hasColumn(m, QStringLiteral("ZMEDIAITEM")))
            mediaJoin = QStringLiteral("LEFT JOIN ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM");
        else if (hasMedia && db.hasColumn(mi, QStringLiteral("ZMESSAGE")))
            mediaJoin = QStringLiteral("LEFT JOIN ZWAMEDIAITEM i ON i.ZMESSAGE = m.Z_PK");
        else
            mediaSelect.fill(QStringLiteral("NULL"));
        // All values go into a single arg call, so a percent sign in one of them is not taken for
        // a place mark. %13 expands to the eleven media columns, and column 12 is the media row's
        // key, which is NULL when nothing was joined.
        return QStringLiteral("SELECT m.Z_PK, %1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13 FROM "
                              "ZWAMESSAGE m %14 ORDER BY m.Z_PK")
            .arg(col(m, QStringLiteral("ZCHATSESSION")), col(m, QStringLiteral("ZTEXT")),
                col(m, QStringLiteral("ZMESSAGETYPE"), QStringLiteral("0")),
                col(m, QStringLiteral("ZGROUPEVENTTYPE"), QStringLiteral("0")),
                col(m, QStringLiteral("ZISFROMME"), QStringLiteral("0")),
                col(m, QStringLiteral("ZMESSAGEDATE"), QStringLiteral("0")),
                col(m, QStringLiteral("ZFROMJID")), col(m, QStringLiteral("ZTOJID")),
                col(m, QStringLiteral("ZPUSHNAME")), col(m, QStringLiteral("ZGROUPMEMBER")),
                col(m, QStringLiteral("ZMESSAGEERRORSTATUS"), QStringLiteral("0")),
                !mediaJoin.isEmpty() ? QStringLiteral("i.Z_PK") : QStringLiteral("NULL"),
                mediaSelect.join(QStringLiteral(", ")), mediaJoin);
    }

    // False when the scan was stopped.
    bool readMessages()
    {
        // As the message reader's: the live table's, then the recovered rows.
        const qint64 total = qMax<qint64>(1,
            db.count(QStringLiteral("SELECT max(Z_PK) FROM main.ZWAMESSAGE"))
                + (recovered ? recovered->count(QStringLiteral("ZWAMESSAGE")) : 0));
        SqliteQuery q(db, messageQuery());
        if (!forEachRow(context, q, total, [this](const SqliteQuery &row) { readMessage(row); }))
            return false;
        // The flag is only raised; messages read before the failure are still used.
        corrupt |= !q.isValid() || q.failed();
        return true;
    }

    // The chat of a message whose conversation row is gone: what is left of
    // a deleted chat, kept under the other side's JID.
    Chat &orphanChat(const QString &other)
    {
        // The first message creates the chat and later ones find it again. The returned reference
        // points into the hash and holds only until the next insertion, so it should be used at
        // once.
        auto it = orphanChats.find(other);
        if (it == orphanChats.end()) {
            auto session = std::make_shared<IOSBaseSessionItem>();
            const QString name = names.value(other, pushNames.value(other));
            session->setIdentifier(phoneOf(other));
            session->setName(name);
            session->setService(QStringLiteral("WhatsApp"));
            // Set before makeChat copies the flag; readMessage and finishSessions then treat the
            // chat like any other deleted one.
            session->setIsDeleted(1);
            session->setIsGroup(other.endsWith(QLatin1String("@g.us")));
            IOSChatMember member;
            member.setIdentifier(other);
            member.setPhone(phoneOf(other));
            member.setName(name);
            session->setMembers({member});
            it = orphanChats.insert(other, makeChat(session));
            orphanOrder.append(other);
        }
        return *it;
    }

    // The sender of a received message: the group member's name, the address
    // book, the name the sender's account gave itself, the partner of a
    // one-to-one chat, the message's own push name when it is readable text,
    // and last the number.
    QString senderName(const SqliteQuery &q, const Chat &chat, const QString &fromJid, bool notice) const
    {
        QString sender;
        QString senderJid = fromJid;
        if (!q.isNull(10)) {
            if (auto member = memberRows.constFind(q.int64(10)); member != memberRows.constEnd()) {
                sender = member->name();
                // From here on the lookups ask for the member and no longer for the address in the
                // message, which may be the group's.
                if (!member->identifier().isEmpty())
                    senderJid = member->identifier();
            }
        }
        if (sender.isEmpty())
            sender = names.value(senderJid, pushNames.value(senderJid));
        // Limited to one-to-one chats, because in a group the chat's name is not that of the
        // sender.
        if (sender.isEmpty() && !chat.group)
            sender = chat.name;
        if (sender.isEmpty())
            sender = ParseUtil::readableText(q.text(9));
        // An event of the group itself with no member named: no sender (the
        // group is not the one who did it); a message from the group's own
        // address: the group, by name.
        if (sender.isEmpty() && senderJid.endsWith(QLatin1String("@g.us")))
            return notice ? QString() : chat.name;
        if (sender.isEmpty())
            sender = phoneOf(senderJid);
        return sender;
    }

    // The media, location, contact card, link or call of a message.
    void attachMedia(const SqliteQuery &q, IOSWhatsappSingleItem &message, int type, const QString &text,
        const QDateTime &date, qint64 deleted)
    {
        const qint64 id = q.int64(0);
        Media media;
        // The column numbers follow messageQuery, where the media columns begin at 13.
        media.devicePath = q.text(13);
        // Empty when the file is not in the backup; devicePath is kept, and the difference is what
        // reveals a missing file below.
        media.localPath = resolve(media.devicePath);
        media.thumbPath = resolve(q.text(14));
        media.title = q.text(15);
        media.url = q.text(16);
        media.author = q.text(17);
        media.vcardName = q.text(18);
        media.vcardString = q.text(19);
        media.size = q.int64(20);
        media.duration = q.real(21);
        media.latitude = q.real(22);
        media.longitude = q.real(23);
        // The preview is used for links and for messages without a media row. A link that has no
        // preview gets an empty one here, and its address then comes from the message text.
        if (type == TypeLink || (q.isNull(12) && links.contains(id))) {
            const Media link = links.value(id);
            // The media row's own values come first; the preview only fills the gaps.
            if (media.title.isEmpty())
                media.title = link.title;
            if (media.url.isEmpty())
                media.url = link.url.isEmpty() ? text : link.url;
            if (media.author.isEmpty())
                media.author = link.author;
        }
        auto attachment
            = attachmentFor(links.contains(id) && type == TypeText ? TypeLink : type, media, id, text);
        // Only types that carry a file, and only with a path in the store, belong to the file
        // list. Contacts, locations, links and calls stay attachments of their message.
        const bool isFile = !media.devicePath.isEmpty()
            && (type == TypeImage || type == TypeVideo || type == TypeAudio || type == TypeFile
                || type == TypeGif || type == TypeSticker);
        if (isFile && media.localPath.isEmpty() && !missingReported) {
            context.error(fileType, IOSDataParserErrorFileMissing);
            missingReported = true;
        }
        message.setIsAttachment(true);
        message.setAttachment(attachment);
        message.setAttachments({attachment});
        if (isFile) {
            // A captioned picture has media type 16 in the chat but is listed among the files as
            // an ordinary picture, kind 1.
            const int kind = attachment->mediaType() == 16 ? 1 : attachment->mediaType();
            files.append(ParseUtil::fileRecord(*attachment, kind, date, deleted));
        }
    }

    void readMessage(const SqliteQuery &q)
    {
        const qint64 id = q.int64(0);
        const bool fromMe = q.int64(5) != 0;
        const QString fromJid = q.text(7);
        const QString toJid = q.text(8);
        qint64 deleted = 0;
        Chat *chat = nullptr;
        // A NULL chat column reads as 0, so it is tested separately to keep such a message from
        // matching a chat with row number 0.
        if (auto it = chats.find(q.int64(1)); !q.isNull(1) && it != chats.end())
            chat = &*it;
        if (!chat) {
            // Messages without a conversation are taken up only when deleted records were asked
            // for.
            if (!context.parseDeleted)
                return;
            // The other side is the receiver of a sent message and the sender of a received one.
            chat = &orphanChat(fromMe ? toJid : fromJid);
            deleted = 1;
        }
        // A message is deleted with its chat, even when its own row is still in the live table.
        if (chat->deleted || isRecovered(QStringLiteral("ZWAMESSAGE"), id))
            deleted = 1;
        // Tested before the record is built, so an unwanted message leaves neither a record nor a
        // file entry.
        if (!context.keep(deleted))
            return;

        auto message = std::make_shared<IOSWhatsappSingleItem>();
        message->setMessageId(id);
        message->setIsDeleted(deleted);
        const int type = int(q.int64(3));
        QString text = q.text(2);
        // Core Data dates count seconds from the start of 2001, not from 1970.
        const QDateTime date = ParseUtil::dateFrom2001(q.real(6));
        message->setSendDate(date);
        ParseUtil::showSendDateOnRead(*message);
        message->setIsReceived(!fromMe);
        // The error status applies to sent messages only; a received one always counts as
        // delivered.
        message->setIsSendSuccess(!fromMe || q.int64(11) == 0);

        const int notice = noticeTypeOf(type, int(q.int64(4)));
        // A notice of kind 25 names the member it is about as its receiver.
        const QString to = notice == 25 && !toJid.isEmpty()
            ? names.value(toJid, pushNames.value(toJid, phoneOf(toJid)))
            : (fromMe ? (chat->name.isEmpty() ? chat->identifier : chat->name) : QString());
        // An empty sender stands for the account holder. The notice flag keeps a group from being
        // shown as the author of its own event.
        message->setParties(parties.parties(fromMe ? QString() : senderName(q, *chat, fromJid, notice != 0),
            to, QStringLiteral("WhatsApp"), QString(), chat->identifier));
        if (notice != 0) {
            message->setIsNotice(true);
            message->setNoticeType(notice);
            // The notice is stored as a key, for example WhatsAppNotice25, and not as finished
            // wording.
            message->setStrNotice(QStringLiteral("WhatsAppNotice%1").arg(notice));
        } else if (type != TypeText) {
            attachMedia(q, *message, type, text, date, deleted);
        }
        // Unlike the attachment, the text is set for every kept message, so captions and the new
        // subject of a group are preserved.
        message->setText(text);
        chat->messages.append(message);
    }

    void finishSessions()
    {
        auto finishSession = [&](Chat &chat) {
            // The query delivers the rows by key, which need not be the order of their dates, so
            // they are sorted before fillSession receives them.
            ParseUtil::sortBySendDate(chat.messages);
            ParseUtil::fillSession(*chat.session, chat.messages);
            // The last filter for deleted chats; one that is not wanted does not get into the
            // result.
            if (context.keep(chat.session->isDeleted()))
                sessions.append(chat.session);
        };
        // Chats with a row come first in key order, followed by the orphaned ones in the order
        // their first message appeared.
        for (qint64 id : std::as_const(chatOrder))
            finishSession(chats[id]);
        for (const QString &jid : std::as_const(orphanOrder))
            finishSession(orphanChats[jid]);
    }
};

} // namespace

void Readers::whatsApp(const ParseContext &context)
{
    // Declared before finish, which captures them by reference and so sends whatever they hold
    // when it is called.
    IOSItemList sessions, files;
    auto finish = [&] {
        context.items(IOSDataTypeWhatsApp, sessions);
        context.items(IOSDataTypeWhatsAppAttachment, files);
        // The business app's store is recognised, and its chats are not listed.
        context.items(IOSDataTypeWhatsAppBusiness, {});
        context.items(IOSDataTypeWhatsAppBusinessAttachment, {});
    };
    // Messages and attachments come from the same pass, so the store is opened when either is
    // wanted.
    if (!context.wants(IOSDataTypeWhatsApp | IOSDataTypeWhatsAppAttachment)) {
        finish();
        return;
    }
    SqliteDatabase db;
    // Deleted messages, with their media rows and chats when those went too.
    DeletedRows recovered;
    // The plan starts from deleted messages. Media rows are tied to them through ZMESSAGE, and
    // chat rows through their Z_PK, which is compared with the message's ZCHATSESSION.
    const DeletedRows::Plan plan {{QStringLiteral("ZWAMESSAGE")},
        {{QStringLiteral("ZWAMEDIAITEM"), QStringLiteral("ZMESSAGE"), QStringLiteral("ZWAMESSAGE"), {}},
            {QStringLiteral("ZWACHATSESSION"), QStringLiteral("Z_PK"), QStringLiteral("ZWAMESSAGE"),
                QStringLiteral("ZCHATSESSION")}}};
    if (!openBackupDatabase(context, db, kDomain, QStringLiteral("ChatStorage.sqlite"), IOSDataTypeWhatsApp,
            &recovered, plan)) {
        finish();
        return;
    }
    // Both tables are needed because the reader queries them without a further check; the other
    // tables are optional and tested where they are read.
    if (!db.hasTable(QStringLiteral("ZWAMESSAGE")) || !db.hasTable(QStringLiteral("ZWACHATSESSION"))) {
        context.error(IOSDataTypeWhatsApp, IOSDataParserErrorUnknownSchema);
        finish();
        return;
    }
    Reader reader(context, db, kDomain, IOSDataTypeWhatsApp, IOSDataTypeWhatsAppAttachment);
    // Has to be set before read, since loadChats and readMessage already ask which rows were
    // recovered.
    reader.recovered = &recovered;
    reader.read();
    // A stopped scan returns without finish, so partial results are not handed over.
    if (context.stopped())
        return;
    // Filled before the call to finish, which sends these two lists.
    sessions = reader.sessions;
    files = reader.files;
    finish();
}
