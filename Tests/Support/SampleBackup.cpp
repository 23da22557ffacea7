/*
 * Fills a BackupFixture with generated phone content: contacts, messages, calls, photos and chat
 * app conversations. The add functions ask the fixture for a database by domain and path, open a
 * transaction, insert rows whose values are computed from the row number rather than drawn at
 * random, and commit. Keys are chosen by the code, so later rows can refer to earlier ones without
 * a lookup. Pictures and movies come from SampleMedia and go in as files beside the rows that name
 * them. describeDevice() works on a written folder instead and edits its two property lists.
 */
#include "SampleBackup.h"

#include "DetailPaneSamples.h"
#include "SampleMedia.h"

#include "Foundation/PropertyList.h"

#include <QDateTime>
#include <QUuid>

namespace {

const QString kHome = QStringLiteral("HomeDomain");

// What the chat apps' sample conversations say, in turn.
const char *const kChatLines[] = {"Are we still on for Saturday?", "Yes! 10 am at the station.",
    "Bring the tickets, I forgot mine at home.", "Got them. See you there", "The train is 5 minutes late.",
    "No problem, I will get coffee.", "Did you see the photos from last week?", "Not yet, send them please.",
    "Happy birthday!", "Thanks a lot :)", "Call me when you land.", "Landed, calling now."};
constexpr int kChatLineCount = int(sizeof(kChatLines) / sizeof(kChatLines[0]));
const char *const kChatPeople[] = {"Dana Reyes", "Kenji Mori", "Lea Novak", "Omar Haddad", "Sofia Rossi"};
constexpr int kChatPeopleCount = int(sizeof(kChatPeople) / sizeof(kChatPeople[0]));

// Wraps around the list, so m may be larger than it: with 12 lines m = 1 gives the second line and
// m = 12 the first again. m must not be negative.
QString chatLine(int m)
{
    return QString::fromLatin1(kChatLines[m % kChatLineCount]);
}

// Repeats every five: c = 1 and c = 6 are both Kenji Mori, so beyond five conversations a name no
// longer identifies one.
QString chatPerson(int c)
{
    return QString::fromLatin1(kChatPeople[c % kChatPeopleCount]);
}

// The first message of the samples: 2024-03-01 09:00 UTC, one every 7 minutes.
QDateTime chatDate(int m)
{
    // Counted from m = 0, so the first inserted row, m = 1, is at 09:07. The 64-bit product keeps
    // a large m from overflowing.
    return QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(m) * 420);
}

// Member c and conversation c share one key, which lets a message row use the same number for its
// conversation and its sender. conversations must be at least 1, since the message loop divides by
// it; addChatApps() sees to that.
void addViber(BackupFixture &fixture, int messages, int conversations)
{
    auto &db = fixture.database(QStringLiteral("AppDomain-com.viber"),
        QStringLiteral("Documents/Contacts.data"), {QStringLiteral("Viber-Contacts-ios15.data")});
    db.begin();
    for (int c = 1; c <= conversations; ++c) {
        db.exec(
            QStringLiteral("INSERT INTO ZMEMBER (Z_PK, ZPHONENUMBER, ZDISPLAYFULLNAME) VALUES (?1, ?2, ?3)"),
            {c, QStringLiteral("+1555020%1").arg(c, 4, 10, QLatin1Char('0')), chatPerson(c)});
        db.exec(QStringLiteral(
                    "INSERT INTO ZCONVERSATION (Z_PK, ZNAME, ZGROUPID, ZDATE) VALUES (?1, NULL, 0, ?2)"),
            {c, BackupFixture::seconds2001(chatDate(messages))});
        db.exec(QStringLiteral("INSERT INTO Z_2MEMBERS (Z_2CONVERSATIONS, Z_7MEMBERS) VALUES (?1, ?1)"), {c});
    }
    for (int m = 1; m <= messages; ++m) {
        // Deals the messages out in turn: with 3 conversations m = 1, 2, 3, 4 go to 2, 3, 1, 2.
        // Adding 1 turns the remainder into a key.
        const int chat = 1 + m % conversations;
        db.exec(
            QStringLiteral("INSERT INTO ZVIBERMESSAGE (Z_PK, ZCONVERSATION, ZPHONENUMINDEX, ZDATE, ZTEXT, "
                           "ZSTATE, ZSYSTEMTYPE) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0)"),
            {m, chat, m % 2 ? QVariant(chat) : QVariant(), BackupFixture::seconds2001(chatDate(m)),
                chatLine(m), m % 2 ? QStringLiteral("received") : QStringLiteral("delivered")});
    }
    // The number is built as for member r above, so a call can be matched to its member. Calls are
    // 77 minutes apart, 11 steps of 7.
    for (int r = 1; r <= conversations; ++r)
        db.exec(QStringLiteral("INSERT INTO ZRECENT (Z_PK, ZDATE, ZDURATION, ZCALLTYPE, ZPHONENUM, ZNAME) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
            {r, BackupFixture::seconds2001(chatDate(r * 11)), 30.0 * r,
                r % 2 ? QStringLiteral("incoming") : QStringLiteral("outgoing"),
                QStringLiteral("+1555020%1").arg(r, 4, 10, QLatin1Char('0')), chatPerson(r)});
    db.commit();
}

// User c and chat c share one key, so a message can put the same number into ZCHAT and ZUSER.
// conversations must not be 0 here either.
void addKik(BackupFixture &fixture, int messages, int conversations)
{
    auto &db = fixture.database(QStringLiteral("AppDomainGroup-group.com.kik.chat"),
        QStringLiteral("cores/private/anna_k/kik.sqlite"), {QStringLiteral("Kik-ios15.sqlite")});
    db.begin();
    for (int c = 1; c <= conversations; ++c) {
        const QString user = chatPerson(c).section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("_k");
        db.exec(QStringLiteral(
                    "INSERT INTO ZKIKUSER (Z_PK, ZDISPLAYNAME, ZUSERNAME, ZJID) VALUES (?1, ?2, ?3, ?4)"),
            {c, chatPerson(c), user, QString(user + QStringLiteral("@talk.kik.com"))});
        db.exec(QStringLiteral("INSERT INTO ZKIKCHAT (Z_PK, ZUSER) VALUES (?1, ?1)"), {c});
    }
    for (int m = 1; m <= messages; ++m) {
        const int chat = 1 + m % conversations;
        // ZUSER is the chat partner in every row, so it does not tell odd from even messages;
        // ZTYPE does, with 1 and 2.
        db.exec(QStringLiteral("INSERT INTO ZKIKMESSAGE (Z_PK, ZCHAT, ZUSER, ZTYPE, ZTIMESTAMP, ZBODY) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
            {m, chat, chat, m % 2 ? 1 : 2, BackupFixture::seconds2001(chatDate(m)), chatLine(m)});
    }
    db.commit();
}

void addLine(BackupFixture &fixture, int messages, int conversations)
{
    auto &db = fixture.database(QStringLiteral("AppDomainGroup-group.com.linecorp.line"),
        QStringLiteral("Library/Application Support/PrivateStore/P_u0a1b2c3/Messages/Line.sqlite"),
        {QStringLiteral("Line-ios15.sqlite")});
    db.begin();
    for (int c = 1; c <= conversations; ++c) {
        // The user and the chat are linked by this text, so both rows must get the same one. c = 1
        // gives u00001eef, c = 2 gives u00003dde.
        const QString mid = QStringLiteral("u%1").arg(c * 7919, 8, 16, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO ZUSER (Z_PK, ZMID, ZNAME) VALUES (?1, ?2, ?3)"),
            {c, mid, chatPerson(c)});
        db.exec(QStringLiteral("INSERT INTO ZCHAT (Z_PK, ZMID, ZTYPE) VALUES (?1, ?2, 0)"), {c, mid});
    }
    for (int m = 1; m <= messages; ++m) {
        const int chat = 1 + m % conversations;
        // Times are milliseconds since 1970 here, not seconds since 2001 as for Viber and Kik.
        // Even messages have no sender.
        db.exec(QStringLiteral(
                    "INSERT INTO ZMESSAGE (Z_PK, ZCHAT, ZSENDER, ZTIMESTAMP, ZTEXT, ZCONTENTTYPE, ZID) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)"),
            {m, chat, m % 2 ? QVariant(chat) : QVariant(), chatDate(m).toMSecsSinceEpoch(), chatLine(m),
                QString::number(100000 + m)});
    }
    db.commit();
}

// Splits one account over two databases, contacts and messages. MD5 hashes link them: the
// account's folder is named by the hash of its ID, and a conversation's table by the hash of the
// contact's userName, so no row says which contact a table belongs to.
void addWeChat(BackupFixture &fixture, int messages, int conversations)
{
    const QString domain = QStringLiteral("AppDomain-com.tencent.xin");
    const QString account
        = QStringLiteral("Documents/%1/").arg(DetailPaneSamples::md5Hex(QStringLiteral("wxid_anna2024")));
    auto &contacts = fixture.database(domain, account + QStringLiteral("DB/WCDB_Contact.sqlite"),
        {QStringLiteral("WeChat-Contact-ios15.sqlite")});
    auto &db = fixture.database(
        domain, account + QStringLiteral("DB/MM.sqlite"), {QStringLiteral("WeChat-ios15.sqlite")});
    // Both transactions are open together because the next loop writes to the two databases in
    // turn. contacts is still used after the second database() call, so the fixture must keep that
    // reference valid.
    contacts.begin();
    db.begin();
    QStringList tables;
    for (int c = 1; c <= conversations; ++c) {
        const QString user = QStringLiteral("wxid_sample%1").arg(c);
        contacts.exec(
            QStringLiteral("INSERT INTO Friend (userName, type, dbContactRemark) VALUES (?1, 3, ?2)"),
            {user, DetailPaneSamples::weChatRemark(chatPerson(c).toUtf8(), QByteArray(), QByteArray())});
        tables << QStringLiteral("Chat_") + DetailPaneSamples::md5Hex(user);
        // Every conversation has a table of its own, as the app makes them.
        db.exec(QStringLiteral(
            "CREATE TABLE %1 (TableVer INTEGER DEFAULT 1, MesLocalID INTEGER PRIMARY KEY "
            "AUTOINCREMENT, MesSvrID INTEGER DEFAULT 0, CreateTime INTEGER DEFAULT 0, "
            "Message TEXT, Status INTEGER DEFAULT 0, ImgStatus INTEGER DEFAULT 0, Type INTEGER, "
            "Des INTEGER)")
                    .arg(tables.constLast()));
    }
    for (int m = 1; m <= messages; ++m) {
        // SQL cannot bind a table name, so arg() puts it into the text while ?1 to ?5 are left for
        // exec(). List indexes start at 0, so no 1 is added: with 3 conversations m = 3 goes to
        // the table of c = 1. CreateTime is in seconds since 1970.
        db.exec(QStringLiteral("INSERT INTO %1 (MesSvrID, CreateTime, Message, Status, Type, Des) "
                               "VALUES (?1, ?2, ?3, ?4, 1, ?5)")
                    .arg(tables.at(m % conversations)),
            {qint64(7000000000) + m, chatDate(m).toSecsSinceEpoch(), chatLine(m), m % 2 ? 4 : 2, m % 2});
    }
    db.commit();
    contacts.commit();
}

} // namespace

namespace SampleBackup {

// Gives contact i the row ID i, a phone number (property 3) and an e-mail address (property 4).
// With count 0 only the two labels are written.
void addContacts(BackupFixture &fixture, int count)
{
    auto &db = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    db.begin();
    // Relies on an empty label table: the rows then get the IDs 1 and 2, which the phone and
    // e-mail rows below use as their label.
    db.exec(
        QStringLiteral("INSERT INTO ABMultiValueLabel (value) VALUES ('_$!<Mobile>!$_'), ('_$!<Home>!$_')"));
    for (int i = 1; i <= count; ++i) {
        db.exec(
            QStringLiteral(
                "INSERT INTO ABPerson (ROWID, First, Last, Organization, Note) VALUES (?1, ?2, ?3, ?4, ?5)"),
            {i, QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i),
                QStringLiteral("Company %1").arg(i % 97), QStringLiteral("Note of contact %1").arg(i)});
        db.exec(QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) "
                               "VALUES (?1, 3, 0, 1, ?2)"),
            {i, QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0'))});
        db.exec(QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) "
                               "VALUES (?1, 4, 1, 2, ?2)"),
            {i, QStringLiteral("person%1@example.com").arg(i)});
    }
    db.commit();
}

// Works in two phases: the bulk in one committed transaction, then one more message after
// beginWalOnly(). With messages = 0 that last one is still added. conversations may exceed
// messages here, which leaves some chats empty.
void addMessages(BackupFixture &fixture, int messages, int conversations)
{
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"),
        {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")}, true);
    // The loop divides by this, and the last message needs chat 1 and handle 1.
    conversations = qMax(1, conversations);
    db.begin();
    for (int c = 1; c <= conversations; ++c) {
        const QString address = QStringLiteral("+1555%1").arg(c, 7, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (?1, ?2, 'iMessage')"),
            {c, address});
        db.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) VALUES "
                               "(?1, ?2, 45, ?3, 'iMessage')"),
            {c, QString(QStringLiteral("iMessage;-;") + address), address});
        db.exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?1, ?1)"), {c});
    }
    const qint64 start = BackupFixture::nanoseconds2001(QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC));
    for (int m = 1; m <= messages; ++m) {
        const int chat = 1 + (m % conversations);
        const bool body = m % 10 == 0; // some texts only in the archived body
        const QString text = QStringLiteral("Message %1 of the generated backup, with a few words.").arg(m);
        // ?6 fills both is_from_me and is_sent, so odd messages are the owner's. A row has either
        // text or attributedBody and NULL in the other: m = 10 has only the body. Dates are one
        // minute apart, in nanoseconds since 2001.
        db.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, attributedBody, handle_id, "
                               "is_from_me, date, service, is_sent) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'iMessage', ?6)"),
            {m, QStringLiteral("msg-%1").arg(m), body ? QVariant() : QVariant(text),
                body ? QVariant(BackupFixture::attributedBody(text)) : QVariant(), chat, m % 2,
                start + qint64(m) * 60'000'000'000LL});
        // One in a thousand is recently deleted.
        if (m % 1000 == 0)
            db.exec(QStringLiteral("INSERT INTO chat_recoverable_message_join (chat_id, message_id, "
                                   "delete_date) VALUES (?1, ?2, 1)"),
                {chat, m});
        else
            db.exec(
                QStringLiteral(
                    "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?1, ?2, 0)"),
                {chat, m});
    }
    db.commit();
    // The newest message only in the write-ahead log, as on a phone.
    db.beginWalOnly();
    // Comes after the commit, which keeps the bulk out of this phase. The date is one minute past
    // the last message, so this one stays the newest, and it goes to chat 1 whatever conversations
    // is.
    db.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, handle_id, date, service) VALUES (?1, "
                           "'msg-wal', 'newest', 1, ?2, 'iMessage')"),
        {messages + 1, start + qint64(messages + 1) * 60'000'000'000LL});
    db.exec(
        QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"), {messages + 1});
}

// Takes the properties of call i from remainders, so that the kinds mix: odd calls are outgoing,
// every third is unanswered, every tenth is FaceTime. Call 30 is thus an incoming, unanswered
// FaceTime call.
void addCalls(BackupFixture &fixture, int count)
{
    auto &db = fixture.database(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"),
        {QStringLiteral("CallHistory-ios14.storedata")});
    const double start = BackupFixture::seconds2001(QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC));
    db.begin();
    for (int i = 1; i <= count; ++i) {
        const bool faceTime = i % 10 == 0;
        // The numbers have the form of the handles in addMessages(), so call 7 and chat 7 share
        // one. Calls start ten minutes apart and last at most 299 seconds, so they do not overlap.
        db.exec(QStringLiteral("INSERT INTO ZCALLRECORD (Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, "
                               "ZANSWERED, ZCALLTYPE, ZSERVICE_PROVIDER) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
            {i, QStringLiteral("+1555%1").arg(i % 5000, 7, 10, QLatin1Char('0')), start + i * 600.0,
                double(i % 300), i % 2, i % 3 != 0, faceTime ? 8 : 1,
                faceTime ? QStringLiteral("com.apple.FaceTime") : QStringLiteral("com.apple.Telephony")});
    }
    db.commit();
}

// Enters each asset as a row of ZASSET and as a file whose path is Media/ plus ZDIRECTORY and
// ZFILENAME. Width, height and duration are taken from the generated media, so the row agrees with
// the file.
void addPhotos(BackupFixture &fixture, int count)
{
    const QString roll = QStringLiteral("CameraRollDomain");
    auto &db = fixture.database(
        roll, QStringLiteral("Media/PhotoData/Photos.sqlite"), {QStringLiteral("Photos-ios14.sqlite")});
    const QDateTime first(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC);
    const double start = BackupFixture::seconds2001(first);
    // A fixed namespace for the version 5 UUIDs below, so the same path gets the same ZUUID in
    // every run.
    const QUuid library = QUuid::fromString(QStringLiteral("6b1f0c2e-52d4-4f0e-9a55-1f3c2d7e8a90"));
    db.begin();
    for (int i = 1; i <= count; ++i) {
        const bool video = i % 20 == 0;
        // i = 999 is in 100APPLE, i = 1000 in 101APPLE. File numbers start over at i = 10000 with
        // IMG_0000, but the folder is then 110APPLE, so paths stay unique.
        const QString folder = QStringLiteral("DCIM/%1APPLE").arg(100 + i / 1000);
        const QString name = QStringLiteral("IMG_%1.%2")
                                 .arg(i % 10000, 4, 10, QLatin1Char('0'))
                                 .arg(video ? QStringLiteral("MOV") : QStringLiteral("JPG"));
        const QString path = QStringLiteral("Media/") + folder + QLatin1Char('/') + name;
        const double created = start + i * 3600.0;
        const QDateTime when = first.addSecs(qint64(i) * 3600);
        // Hits 7, 107, 207 and so on, which are not multiples of 20, so no video is trashed.
        const bool trashed = i % 100 == 7;
        QByteArray content;
        QSize size;
        double duration = 0;
        if (video) {
            // A short movie, and the thumbnail the photo library keeps of it.
            const SampleMedia::Movie &movie = SampleMedia::movie(i / 20);
            content = movie.mov;
            size = movie.size;
            duration = movie.seconds;
            const QString thumbnail = QStringLiteral("Media/PhotoData/Thumbnails/V2/") + folder
                + QLatin1Char('/') + name + QStringLiteral("/5005.JPG");
            fixture.addFile(roll, thumbnail, movie.posterJpeg, when);
        } else {
            // Shifted every hundred, so the trashed ones (one in a hundred)
            // are of every kind too.
            const SampleMedia::Picture &picture = SampleMedia::picture(i + i / 100);
            // Trashed assets 7, 107 and 207 ask for pictures 7, 108 and 209, which wrap at 12 to
            // 7, 0 and 5. Unshifted they would be 7, 11 and 3, all of the banded kind.
            content = picture.jpeg;
            size = picture.size;
        }
        // ZKIND 0 a photo, 1 a video; ZPLAYBACKSTYLE 1 a still image, 4 a video.
        db.exec(QStringLiteral("INSERT INTO ZASSET (ZDIRECTORY, ZFILENAME, ZDATECREATED, ZADDEDDATE, "
                               "ZMODIFICATIONDATE, ZKIND, ZKINDSUBTYPE, "
                               "ZPLAYBACKSTYLE, ZWIDTH, ZHEIGHT, ZORIENTATION, ZDURATION, "
                               "ZUNIFORMTYPEIDENTIFIER, ZUUID, ZCOMPLETE, "
                               "ZTRASHEDSTATE, ZTRASHEDDATE) VALUES (?1, ?2, ?3, ?3, ?3, ?4, 0, ?5, ?6, ?7, "
                               "1, ?8, ?9, ?10, 1, ?11, ?12)"),
            {folder, name, created, video ? 1 : 0, video ? 4 : 1, size.width(), size.height(), duration,
                video ? QStringLiteral("com.apple.quicktime-movie") : QStringLiteral("public.jpeg"),
                QUuid::createUuidV5(library, path).toString(QUuid::WithoutBraces).toUpper(), trashed ? 1 : 0,
                trashed ? QVariant(created + 86400.0) : QVariant()});
        fixture.addFile(roll, path, content, when);
    }
    db.commit();
}

// WhatsApp chats: one-to-one chats and every tenth a group with members;
// one message in ten has a picture (its file in the backup), one in a
// thousand sits in a removed chat.
void addWhatsApp(BackupFixture &fixture, int messages, int conversations)
{
    const QString domain = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
    auto &db = fixture.database(domain, QStringLiteral("ChatStorage.sqlite"),
        {QStringLiteral("WhatsApp-ChatStorage-ios15.sqlite")}, true);
    // No more chats than messages, so that each chat gets one when there are messages; at least 1,
    // because the loop below divides by it.
    conversations = qMax(1, qMin(conversations, messages));
    db.begin();
    for (int c = 1; c <= conversations; ++c) {
        const bool group = c % 10 == 0;
        const QString jid = group ? QStringLiteral("1555%1-1600000000@g.us").arg(c, 7, 10, QLatin1Char('0'))
                                  : QStringLiteral("1555%1@s.whatsapp.net").arg(c, 7, 10, QLatin1Char('0'));
        // Chat 1000 is the first removed one, so a smaller backup has none. It is also a group.
        db.exec(QStringLiteral("INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, "
                               "ZREMOVED) VALUES (?1, ?2, ?3, ?4, ?5)"),
            {c, jid, QStringLiteral("Chat %1").arg(c), group ? 1 : 0, c % 1000 == 0 ? 1 : 0});
        if (group) {
            // Chat 10 gets the member numbers 101 to 105, chat 20 gets 201 to 205, so groups do
            // not share members.
            for (int k = 1; k <= 5; ++k)
                db.exec(QStringLiteral("INSERT INTO ZWAGROUPMEMBER (ZCHATSESSION, ZMEMBERJID, ZCONTACTNAME, "
                                       "ZISACTIVE) VALUES (?1, ?2, ?3, 1)"),
                    {c, QStringLiteral("1666%1@s.whatsapp.net").arg(c * 10 + k, 7, 10, QLatin1Char('0')),
                        QStringLiteral("Member %1").arg(k)});
        }
    }
    const double start = BackupFixture::seconds2001(QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC));
    for (int m = 1; m <= messages; ++m) {
        const int chat = 1 + (m % conversations);
        const bool picture = m % 10 == 0;
        QVariant media;
        if (picture) {
            const QString path = QStringLiteral("Media/chat%1/%2.jpg").arg(chat).arg(m);
            const QByteArray jpeg = SampleMedia::picture(m / 10).jpeg;
            // Item and message have the same key m and name each other, through ZMESSAGE here and
            // ZMEDIAITEM below. The stored path leaves out the leading Message/ that the file gets
            // in the backup.
            db.exec(QStringLiteral("INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH, ZFILESIZE) "
                                   "VALUES (?1, ?1, ?2, ?3)"),
                {m, path, jpeg.size()});
            fixture.addFile(domain, QStringLiteral("Message/") + path, jpeg);
            media = m;
        }
        // A picture message has type 1, NULL text and a media item. Multiples of ten are even, so
        // the pictures are all incoming, and ZFROMJID is set for incoming messages only.
        db.exec(QStringLiteral("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZTEXT, ZMESSAGETYPE, ZISFROMME, "
                               "ZMESSAGEDATE, ZFROMJID, ZMEDIAITEM) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
            {m, chat,
                picture ? QVariant()
                        : QVariant(QStringLiteral("WhatsApp message %1 of the generated backup.").arg(m)),
                picture ? 1 : 0, m % 2, start + m * 60.0,
                m % 2 ? QVariant()
                      : QVariant(QStringLiteral("1555%1@s.whatsapp.net").arg(chat, 7, 10, QLatin1Char('0'))),
                media});
    }
    db.commit();
}

void addChatApps(BackupFixture &fixture, int messages, int conversations)
{
    // Raised first, because qBound() needs an upper limit that is not below the lower one. The
    // helpers can then divide by conversations, and each conversation gets a message: 0 and 5
    // become 1 and 1.
    messages = qMax(1, messages);
    conversations = qBound(1, conversations, messages);
    addViber(fixture, messages, conversations);
    addKik(fixture, messages, conversations);
    addLine(fixture, messages, conversations);
    addWeChat(fixture, messages, conversations);
}

// Reads both property lists, replaces some keys and writes them back, so the other entries
// survive. The result is false if a write fails; when Info.plist fails, the manifest is not
// written at all.
bool describeDevice(const QString &folder, const Device &device)
{
    const QString infoPath = folder + QStringLiteral("/Info.plist");
    QVariantMap info = PropertyList::readFile(infoPath).toMap();
    info.insert(QStringLiteral("Device Name"), device.name);
    info.insert(QStringLiteral("Display Name"), device.name);
    info.insert(QStringLiteral("Product Type"), device.productType);
    info.insert(QStringLiteral("Product Version"), device.productVersion);
    info.insert(QStringLiteral("Serial Number"), device.serialNumber);
    info.insert(QStringLiteral("Unique Identifier"), device.udid);
    info.insert(QStringLiteral("Target Identifier"), device.udid);
    info.insert(QStringLiteral("Target Type"), QStringLiteral("Device"));
    info.insert(QStringLiteral("Last Backup Date"), device.date);
    info.insert(QStringLiteral("iTunes Version"), QStringLiteral("12.13.1.3"));
    info.insert(QStringLiteral("Build Version"), QStringLiteral("21E219"));
    const QString manifestPath = folder + QStringLiteral("/Manifest.plist");
    QVariantMap manifest = PropertyList::readFile(manifestPath).toMap();
    manifest.insert(QStringLiteral("Date"), device.date);
    manifest.insert(QStringLiteral("WasPasscodeSet"), true);
    // toMap() returns a copy, so the changed map must be inserted again under its key below.
    QVariantMap lockdown = manifest.value(QStringLiteral("Lockdown")).toMap();
    lockdown.insert(QStringLiteral("DeviceName"), device.name);
    lockdown.insert(QStringLiteral("ProductType"), device.productType);
    lockdown.insert(QStringLiteral("ProductVersion"), device.productVersion);
    lockdown.insert(QStringLiteral("SerialNumber"), device.serialNumber);
    lockdown.insert(QStringLiteral("UniqueDeviceID"), device.udid);
    manifest.insert(QStringLiteral("Lockdown"), lockdown);
    return PropertyList::writeFile(infoPath, info, PropertyList::Format::Xml)
        && PropertyList::writeFile(manifestPath, manifest, PropertyList::Format::Binary);
}

} // namespace SampleBackup
