/*
 * Builds phone backups holding chat app databases in a temporary folder, scans them through
 * ParserHarness and checks the sessions, messages, attachments, contacts and calls that come back.
 * Each test keeps one order: fill the fixture, write() it, run() the harness on its folder, then
 * read the harness's errors, reports and typed items. WhatsApp and Viber hand over sessions
 * directly, while Kik, LINE and WeChat wrap theirs in an account per user. Several fixtures leave
 * gaps on purpose, such as a message without its chat row or an attachment without its file, to
 * drive the deleted and missing-file results.
 */
#include "BackupFixture.h"
#include "DetailPaneSamples.h"
#include "ParserHarness.h"
#include "SampleBackup.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSCallItem.h"
#include "Sifterkit/IOSDataParserLoss.h"
#include "Sifterkit/IOSKikSingleItem.h"
#include "Sifterkit/IOSLineSingleItem.h"
#include "Sifterkit/IOSViberSingleItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"
#include "Sifterkit/IOSWeChatSingleItem.h"
#include "Sifterkit/IOSWhatsappSingleItem.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kWhatsApp = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");
// Fixed and in UTC, so expected dates do not depend on the clock or time zone of the machine. It
// has no fraction of a second, so it survives storage as whole seconds or milliseconds unchanged.
const QDateTime kDate = QDateTime(QDate(2023, 5, 4), QTime(10, 20, 30), Qt::UTC);
constexpr IOSDataType kWhatsAppTypes = IOSDataTypeWhatsApp | IOSDataTypeWhatsAppAttachment;

// Turns a minute offset into the number stored in the date columns: at(2) stands for 10:22:30 on
// the fixed day. Rising offsets give messages a known order. WhatsApp, Viber and Kik rows use this
// form; LINE and WeChat rows count from the Unix epoch instead.
double at(int minutes)
{
    return BackupFixture::seconds2001(kDate.addSecs(minutes * 60));
}

// Searches the WhatsApp sessions in report order and returns the first whose identifier matches,
// or null when none does. Callers that go on to dereference the result in several places check it
// with QVERIFY first.
std::shared_ptr<IOSBaseSessionItem> session(const ParserHarness &h, const QString &identifier)
{
    for (const auto &s : h.typed<IOSBaseSessionItem>(IOSDataTypeWhatsApp)) {
        if (s->identifier() == identifier)
            return s;
    }
    return nullptr;
}

// Casts a session's contents to WhatsApp messages and keeps their order, which the index-based
// checks rely on. A null session gives an empty list instead of a crash.
QList<std::shared_ptr<IOSWhatsappSingleItem>> messages(const std::shared_ptr<IOSBaseSessionItem> &s)
{
    QList<std::shared_ptr<IOSWhatsappSingleItem>> out;
    if (s) {
        for (const auto &item : s->contents())
            out << item_cast<IOSWhatsappSingleItem>(item);
    }
    return out;
}

// One entry per message, so a message with no text still takes its place as an empty string and
// the list also proves count and order.
QStringList texts(const std::shared_ptr<IOSBaseSessionItem> &s)
{
    QStringList out;
    for (const auto &m : messages(s))
        out << m->text();
    return out;
}

// A current ChatStorage.sqlite: a one-to-one chat, one named only by the
// address book, a group with members, a removed chat, a message whose chat row
// is gone, media of every kind and a message that is only in the log.
void buildCurrentStore(BackupFixture &fixture)
{
    // This row is the only source of Bea's name: chat 2 in the store below has a NULL partner
    // name.
    auto &contacts = fixture.database(
        kWhatsApp, QStringLiteral("ContactsV2.sqlite"), {QStringLiteral("WhatsApp-ContactsV2.sqlite")});
    contacts.exec(QStringLiteral("INSERT INTO ZWAADDRESSBOOKCONTACT (ZWHATSAPPID, ZFULLNAME) VALUES "
                                 "('15550002@s.whatsapp.net', 'Bea Book')"));

    auto &db = fixture.database(kWhatsApp, QStringLiteral("ChatStorage.sqlite"),
        {QStringLiteral("WhatsApp-ChatStorage-ios15.sqlite")}, true);
    // Chats 1 to 3 are live and chat 4 has ZREMOVED set. The part of the JID before the at sign is
    // what the tests expect as identifier of a one-to-one chat; a group keeps the whole JID.
    db.exec(QStringLiteral(
        "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, ZREMOVED) VALUES "
        "(1, '15550001@s.whatsapp.net', 'Ann', 0, 0), (2, '15550002@s.whatsapp.net', NULL, 0, 0), "
        "(3, '1234-99@g.us', 'Family', 1, 0), (4, '15550004@s.whatsapp.net', 'Gone', 0, 1)"));
    // Member 2 has only a first name, so the name must fall back to ZFIRSTNAME. Member 3 has
    // ZISACTIVE 0 and must not appear in the group's member list.
    db.exec(QStringLiteral("INSERT INTO ZWAGROUPMEMBER (Z_PK, ZCHATSESSION, ZMEMBERJID, ZCONTACTNAME, "
                           "ZFIRSTNAME, ZISACTIVE) VALUES "
                           "(1, 3, '15550001@s.whatsapp.net', 'Ann', NULL, 1), (2, 3, "
                           "'15550009@s.whatsapp.net', NULL, 'Zed', 1), "
                           "(3, 3, '15550008@s.whatsapp.net', 'Left Long Ago', NULL, 0)"));
    // Each row is tied to its message in both directions: ZMESSAGE here and ZMEDIAITEM in the
    // message. Row 1 records a file size of 0, row 2 names a file that is never added to the
    // backup, and rows 3 to 5 have no file at all.
    db.exec(QStringLiteral(
                "INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH, ZFILESIZE, ZMOVIEDURATION, "
                "ZLATITUDE, ZLONGITUDE, ZTITLE, "
                "ZVCARDNAME, ZVCARDSTRING, ZMEDIAURL) VALUES "
                "(1, 2, 'Media/15550001@s.whatsapp.net/a/b/pic.jpg', 0, NULL, NULL, NULL, NULL, NULL, NULL, "
                "NULL), "
                "(2, 3, 'Media/15550001@s.whatsapp.net/c/d/voice.opus', 900, 12, NULL, NULL, NULL, NULL, "
                "NULL, NULL), "
                "(3, 7, NULL, NULL, NULL, 52.5, 13.4, 'Cafe', NULL, NULL, NULL), "
                "(4, 8, NULL, NULL, NULL, NULL, NULL, NULL, 'Carl', ?1, NULL), "
                "(5, 9, NULL, NULL, NULL, NULL, NULL, 'Example', NULL, NULL, 'https://example.com/a')"),
        {QStringLiteral(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl\r\nitem1.TEL;type=CELL:+1 555 0303\r\nEND:VCARD")});
    // ZTOJID is bound as NULL for every row, so the receiver of a sent message has to come from
    // its chat.
    const QString insert = QStringLiteral("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZTEXT, ZMESSAGETYPE, "
                                          "ZGROUPEVENTTYPE, ZISFROMME, ZMESSAGEDATE, "
                                          "ZFROMJID, ZTOJID, ZGROUPMEMBER, ZMEDIAITEM, ZMESSAGEERRORSTATUS) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // The trailing arguments default to no group member, no media row and no error. Since they are
    // positional, a row with media but no member must pass an empty QVariant first: add(2, ...)
    // ends in QVariant(), 1 for media row 1.
    auto add = [&](qint64 id, qint64 chat, const QVariant &text, int type, int event, bool fromMe, int minute,
                   const QVariant &from, const QVariant &member = QVariant(),
                   const QVariant &media = QVariant(), int error = 0) {
        db.exec(insert,
            {id, chat, text, type, event, fromMe ? 1 : 0, at(minute), from, QVariant(), member, media,
                error});
    };
    // The minute argument rises with the id, so date order and id order agree.
    add(1, 1, QStringLiteral("hello"), 0, 0, false, 0, QStringLiteral("15550001@s.whatsapp.net"));
    add(2, 1, QVariant(), 1, 0, true, 1, QVariant(), QVariant(), 1);
    add(3, 1, QVariant(), 3, 0, false, 2, QStringLiteral("15550001@s.whatsapp.net"), QVariant(), 2);
    add(4, 2, QStringLiteral("hi bea"), 0, 0, false, 3, QStringLiteral("15550002@s.whatsapp.net"));
    // An event row: type 6 with event 1, whose text is the new group name and whose member 2 is
    // Zed. The sender JID is the group's own, so the person can only be found through the member
    // column.
    add(5, 3, QStringLiteral("New name"), 6, 1, false, 4, QStringLiteral("1234-99@g.us"), 2);
    add(6, 3, QStringLiteral("group hi"), 0, 0, false, 5, QStringLiteral("1234-99@g.us"), 1);
    add(7, 3, QVariant(), 5, 0, true, 6, QVariant(), QVariant(), 3);
    add(8, 3, QVariant(), 4, 0, true, 7, QVariant(), QVariant(), 4);
    // The last two arguments are media row 5 and error status 1, which makes this the one message
    // that must read as not sent.
    add(9, 3, QStringLiteral("https://example.com/a"), 7, 0, true, 8, QVariant(), QVariant(), 5, 1);
    add(10, 4, QStringLiteral("old"), 0, 0, false, 9, QStringLiteral("15550004@s.whatsapp.net"));
    // No chat has key 99. The sender JID is the only thing left from which a conversation can be
    // rebuilt.
    add(11, 99, QStringLiteral("lost"), 0, 0, false, 10, QStringLiteral("15550005@s.whatsapp.net"));
    // Rows written after this call stay in the write-ahead log, so message 12 is seen only by a
    // reader that takes the log along with the database. It has to remain the last step on this
    // database, or more rows would move there.
    db.beginWalOnly();
    add(12, 1, QStringLiteral("late"), 0, 0, true, 11, QVariant());
    // The database stores the path from Media/ on, while the backup holds it below Message/, so
    // the lookup must bridge that prefix. The content is 22 bytes long, which the size check in
    // whatsApp() uses.
    fixture.addFile(kWhatsApp, QStringLiteral("Message/Media/15550001@s.whatsapp.net/a/b/pic.jpg"),
        QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
}

} // namespace

// QtTest runs the private slots in declaration order, and runs a test once per row when a slot of
// the same name with _data exists. Tests share no state: each one makes its own folder, fixture
// and harness. Because a Q_OBJECT class in a .cpp file needs its generated code, the .moc include
// further down must stay; slots defined after it are fine, since the class is declared here.
class TestChatApps : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void whatsApp();
    void whatsAppWithoutDeleted();
    void whatsAppGroupNameAndPreview();
    void whatsAppOlderStore();
    void whatsAppBadStore_data();
    void whatsAppBadStore();
    void viber();
    void kikAndLineAccounts();
    void weChatAccount();
    void sampleChatApps_data();
    void sampleChatApps();
};

void TestChatApps::whatsApp()
{
    // Declared before the fixture and the harness, so it is destroyed after them and the folder
    // outlives both.
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildCurrentStore(fixture);
    // Everything must be in the fixture before this call, and the hash is taken after it, so that
    // it covers the finished backup and nothing but the scan can change it.
    fixture.write();
    const auto before = BackupFixture::hashTree(fixture.folder());

    ParserHarness h(kWhatsAppTypes);
    h.run(fixture.folder());
    // The missing voice file is reported as an error, yet the scan still ends as Done, in contrast
    // to a damaged database, which ends as DoneWithErrors. Comparing the whole list also proves
    // that the end is signalled exactly once.
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDone});
    // A scan must leave the backup as it found it. This store still has a row in its log, and a
    // reader that merged the log into the database in place would change the hash.
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
    QCOMPARE(h.reports.value(IOSDataTypeWhatsApp), 1);
    QCOMPARE(h.reports.value(IOSDataTypeWhatsAppAttachment), 1);
    // Three live chats, the removed one and the one rebuilt from the message with chat key 99.
    QCOMPARE(h.items.value(IOSDataTypeWhatsApp).size(), 5);
    // The voice note's file is not in the backup.
    QVERIFY(h.hasError(IOSDataTypeWhatsAppAttachment, IOSDataParserErrorFileMissing));

    auto ann = session(h, QStringLiteral("15550001"));
    // A failed QVERIFY returns from the test, so the dereferences that follow are not reached with
    // a null session.
    QVERIFY(ann);
    QCOMPARE(ann->name(), QStringLiteral("Ann"));
    QCOMPARE(ann->isDeleted(), 0);
    // The picture and the voice note carry no text and show up as the two empty entries. The last
    // one comes from the log and still sorts by its date, at minute 11.
    QCOMPARE(
        texts(ann), (QStringList {QStringLiteral("hello"), QString(), QString(), QStringLiteral("late")}));
    QCOMPARE(ann->recentMessage(), QStringLiteral("late"));
    const auto annMessages = messages(ann);
    QCOMPARE(annMessages.at(0)->from(), QStringLiteral("Ann"));
    QVERIFY(annMessages.at(0)->isReceived());
    QCOMPARE(annMessages.at(0)->service(), QStringLiteral("WhatsApp"));
    const auto picture = annMessages.at(1)->attachment();
    QVERIFY(picture);
    QCOMPARE(picture->type(), int(ChatAttachmentKindPicture));
    QCOMPARE(picture->name(), QStringLiteral("pic.jpg"));
    QVERIFY(!picture->localPath().isEmpty());
    // The row says 0, so the size has to come from the file itself, which has 22 bytes.
    QCOMPARE(picture->size(), 22);
    // The row names no receiver; in a one-to-one chat it is the chat partner.
    QCOMPARE(annMessages.at(1)->to(), QStringLiteral("Ann"));
    const auto voice = annMessages.at(2)->attachment();
    QCOMPARE(voice->type(), int(ChatAttachmentKindVoice));
    QVERIFY(voice->voice());
    QCOMPARE(voice->voice()->duration(), 12.0f);
    // An empty local path is how an attachment without its file appears. The kind and the 12
    // seconds of duration still come from the database row.
    QVERIFY(voice->localPath().isEmpty());

    // A chat without a name of its own is named by the address book.
    QCOMPARE(session(h, QStringLiteral("15550002"))->name(), QStringLiteral("Bea Book"));

    auto family = session(h, QStringLiteral("1234-99@g.us"));
    QVERIFY(family && family->isGroup());
    QStringList memberNames;
    for (const auto &m : family->members())
        memberNames << m.name() + QLatin1Char('/') + m.phone();
    // Two of the three member rows: the inactive one is left out, and Zed's name comes from the
    // first-name column.
    QCOMPARE(memberNames, (QStringList {QStringLiteral("Ann/15550001"), QStringLiteral("Zed/15550009")}));
    const auto group = messages(family);
    QCOMPARE(group.size(), 5);
    // Message 5 in the store. The event row becomes a notice with its own type number, keeps the
    // new group name as text and is credited to member 2.
    QVERIFY(group.at(0)->isNotice());
    QCOMPARE(group.at(0)->noticeType(), 20);
    QCOMPARE(group.at(0)->strNotice(), QStringLiteral("WhatsAppNotice20"));
    QCOMPARE(group.at(0)->from(), QStringLiteral("Zed"));
    QCOMPARE(group.at(0)->text(), QStringLiteral("New name"));
    QCOMPARE(group.at(1)->from(), QStringLiteral("Ann"));
    const auto place = group.at(2)->attachment();
    QCOMPARE(place->type(), int(ChatAttachmentKindLocation));
    QCOMPARE(place->location()->localInfo(), QStringLiteral("Cafe"));
    QCOMPARE(place->location()->latitude(), 52.5);
    QCOMPARE(place->location()->longitude(), 13.4);
    const auto card = group.at(3)->attachment();
    QCOMPARE(card->type(), int(ChatAttachmentKindContact));
    QCOMPARE(card->contact()->name(), QStringLiteral("Carl"));
    // The number sits on a grouped vCard line, item1.TEL;type=CELL, so the reader must cope with
    // the group prefix and the type parameter to find it.
    QCOMPARE(card->contact()->phone(), QStringLiteral("+1 555 0303"));
    const auto link = group.at(4)->attachment();
    QCOMPARE(link->type(), int(ChatAttachmentKindLink));
    QCOMPARE(link->link()->url(), QStringLiteral("https://example.com/a"));
    QCOMPARE(link->link()->title(), QStringLiteral("Example"));
    // Messages 9 and 8 differ in error status, 1 against 0, and that must decide the result.
    QVERIFY(!group.at(4)->isSendSuccess());
    QVERIFY(group.at(3)->isSendSuccess());

    // A removed chat and a message whose chat row is gone come back as deleted.
    auto gone = session(h, QStringLiteral("15550004"));
    QVERIFY(gone);
    QCOMPARE(gone->isDeleted(), 1);
    // The message row has no mark of its own; it counts as deleted because its chat is removed.
    QCOMPARE(messages(gone).value(0)->isDeleted(), 1);
    auto lost = session(h, QStringLiteral("15550005"));
    QVERIFY(lost);
    // The identifier 15550005 was taken from the message's sender, as no chat row exists to supply
    // one.
    QCOMPARE(lost->isDeleted(), 1);
    QCOMPARE(texts(lost), QStringList {QStringLiteral("lost")});

    // The files: the picture and the voice note, in message order.
    const auto files = h.typed<IOSAttachmentItem>(IOSDataTypeWhatsAppAttachment);
    // Location, contact card and link are attachments of their messages but have no file, so only
    // two of the five media rows are listed here. The voice note is listed even though its file is
    // missing.
    QCOMPARE(files.size(), 2);
    QCOMPARE(files.at(0)->name(), QStringLiteral("pic.jpg"));
    QCOMPARE(files.at(0)->type(), 1);
    QCOMPARE(files.at(1)->name(), QStringLiteral("voice.opus"));
    QCOMPARE(files.at(1)->type(), 3);
    // With no file to measure, the size recorded in the database stands.
    QCOMPARE(files.at(1)->size(), 900);
}

// Scans the same store with the harness's second argument false. Both kinds of deleted
// conversation, the removed chat and the one rebuilt from a stray message, must then be left out
// instead of merely marked.
void TestChatApps::whatsAppWithoutDeleted()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    buildCurrentStore(fixture);
    fixture.write();
    ParserHarness h(kWhatsAppTypes, false);
    h.run(fixture.folder());
    QStringList ids;
    for (const auto &s : h.typed<IOSBaseSessionItem>(IOSDataTypeWhatsApp)) {
        ids << s->identifier();
        QCOMPARE(s->isDeleted(), 0);
    }
    // Compares the list as a whole, so the order of the live chats is checked too.
    QCOMPARE(ids,
        (QStringList {
            QStringLiteral("15550001"), QStringLiteral("15550002"), QStringLiteral("1234-99@g.us")}));
}

// A group whose member list holds only the phone's owner: its event with
// no member is credited to the group by name, and a chat that ends with a
// location or a picture says so in its preview.
void TestChatApps::whatsAppGroupNameAndPreview()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kWhatsApp, QStringLiteral("ChatStorage.sqlite"),
        {QStringLiteral("WhatsApp-ChatStorage-ios15.sqlite")}, true);
    db.exec(QStringLiteral(
        "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, ZREMOVED) VALUES "
        "(1, '5678-11@g.us', 'Hikers', 1, 0), (2, '15550001@s.whatsapp.net', 'Ann', 0, 0)"));
    // The single member has neither a contact name nor a first name, so nothing in the store can
    // name a person for the event below.
    db.exec(QStringLiteral("INSERT INTO ZWAGROUPMEMBER (Z_PK, ZCHATSESSION, ZMEMBERJID, ZCONTACTNAME, "
                           "ZFIRSTNAME, ZISACTIVE) VALUES "
                           "(1, 1, '15550100@s.whatsapp.net', NULL, NULL, 1)"));
    // The author column of the location holds a bare number. The check on domain() further down
    // makes sure it is not shown as an address.
    db.exec(QStringLiteral("INSERT INTO ZWAMEDIAITEM (Z_PK, ZMESSAGE, ZMEDIALOCALPATH, ZLATITUDE, "
                           "ZLONGITUDE, ZTITLE, ZAUTHORNAME) "
                           "VALUES (1, 2, NULL, 47.1, 8.2, 'Summit', '1684333287000000'), "
                           "(2, 3, 'Media/15550001@s.whatsapp.net/a/b/pic.jpg', NULL, NULL, NULL, NULL)"));
    // Messages 2 and 3 share the date ?2, which is harmless because they belong to different
    // chats. In the group, minute 1 puts the location after the event, and so makes it the message
    // the preview is built from.
    db.exec(QStringLiteral("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZTEXT, ZMESSAGETYPE, "
                           "ZGROUPEVENTTYPE, ZISFROMME, ZMESSAGEDATE, "
                           "ZFROMJID, ZGROUPMEMBER, ZMEDIAITEM) VALUES "
                           "(1, 1, NULL, 6, 11, 0, ?1, '5678-11@g.us', NULL, NULL), (2, 1, NULL, 5, 0, 1, "
                           "?2, NULL, NULL, 1), "
                           "(3, 2, NULL, 1, 0, 0, ?2, '15550001@s.whatsapp.net', NULL, 2)"),
        {at(0), at(1)});
    fixture.write();

    ParserHarness h(kWhatsAppTypes);
    h.run(fixture.folder());
    const auto hikers = session(h, QStringLiteral("5678-11@g.us"));
    QVERIFY(hikers && hikers->isGroup());
    QCOMPARE(hikers->name(), QStringLiteral("Hikers"));
    const auto group = messages(hikers);
    QCOMPARE(group.size(), 2);
    QVERIFY(group.at(0)->isNotice());
    // Created by a member the store does not name: not by the group itself.
    QCOMPARE(group.at(0)->from(), QString());
    // A shared place shows its name; the number in the author column is no address.
    const auto place = group.at(1)->attachment();
    QVERIFY(place && place->location());
    QCOMPARE(place->location()->localInfo(), QStringLiteral("Summit"));
    QCOMPARE(place->location()->domain(), QString());
    // The last message has no text, so the preview falls back to a label for the kind of
    // attachment.
    QCOMPARE(hikers->recentMessage(), QStringLiteral("[Location]"));
    QCOMPARE(session(h, QStringLiteral("15550001"))->recentMessage(), QStringLiteral("[Picture]"));
}

void TestChatApps::whatsAppOlderStore()
{
    // The older store links media items to their message and has no member table.
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("14.4"));
    auto &db = fixture.database(kWhatsApp, QStringLiteral("ChatStorage.sqlite"),
        {QStringLiteral("WhatsApp-ChatStorage-ios14.sqlite")});
    // Chat 2 is both a group and removed, so its group flag has to be found from the chat row,
    // without the help of a member table.
    db.exec(QStringLiteral(
        "INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE, ZREMOVED) VALUES "
        "(1, '15550001@s.whatsapp.net', 'Ann', 0, 0), (2, '777-1@g.us', 'Club', 1, 1)"));
    db.exec(QStringLiteral("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZFROMJID, ZTEXT, ZMESSAGEDATE, "
                           "ZMESSAGETYPE, ZISFROMME) VALUES "
                           "(1, 1, '15550001@s.whatsapp.net', 'hey', ?1, 0, 0), (2, 1, NULL, "
                           "'https://example.org', ?2, 7, 1), "
                           "(3, 2, '777-1@g.us', 'bye', ?3, 0, 0)"),
        {at(0), at(1), at(2)});
    // ZMESSAGE 2 ties this row to the link message, which has no reference back. Title and summary
    // exist only here.
    db.exec(QStringLiteral("INSERT INTO ZWAMESSAGEDATAITEM (ZMESSAGE, ZCONTENT1, ZTITLE, ZSUMMARY) VALUES "
                           "(2, 'https://example.org', 'Org', 'An org')"));
    fixture.write();

    ParserHarness h(kWhatsAppTypes);
    h.run(fixture.folder());
    // On failure this prints the first error code in hexadecimal; value(0) gives 0 for an empty
    // list, so building the message cannot fail.
    QVERIFY2(h.errors.isEmpty(), qPrintable(QString::number(h.errors.value(0), 16)));
    auto ann = session(h, QStringLiteral("15550001"));
    QVERIFY(ann);
    QCOMPARE(texts(ann), (QStringList {QStringLiteral("hey"), QStringLiteral("https://example.org")}));
    const auto link = messages(ann).at(1)->attachment();
    QVERIFY(link && link->link());
    QCOMPARE(link->link()->title(), QStringLiteral("Org"));
    QCOMPARE(link->link()->summary(), QStringLiteral("An org"));
    auto club = session(h, QStringLiteral("777-1@g.us"));
    QVERIFY(club && club->isGroup());
    QCOMPARE(club->isDeleted(), 1);
    // As in the current store, the message takes its deleted state from the removed chat.
    QCOMPARE(messages(club).value(0)->isDeleted(), 1);
}

void TestChatApps::whatsAppBadStore_data()
{
    // The expected error is carried as a plain int and cast back to IOSDataParserError in the
    // test.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("error");
    // 4096 bytes without the SQLite header cannot be read as a database. The empty file needs a
    // row of its own, because SQLite itself opens a zero-length file as a valid database without
    // tables, so it calls for a different error.
    QTest::newRow("not a database") << QByteArray(4096, 'x') << int(IOSDataParserErrorDatabaseCorrupt);
    QTest::newRow("empty file") << QByteArray() << int(IOSDataParserErrorDatabaseEmpty);
}

void TestChatApps::whatsAppBadStore()
{
    QFETCH(QByteArray, content);
    QFETCH(int, error);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    // The raw bytes are stored under the file name the parser looks for, so the database is found
    // and then fails on its content.
    fixture.addFile(kWhatsApp, QStringLiteral("ChatStorage.sqlite"), content);
    fixture.write();
    const auto before = BackupFixture::hashTree(fixture.folder());
    ParserHarness h(kWhatsAppTypes);
    h.run(fixture.folder());
    QVERIFY(h.hasError(IOSDataTypeWhatsApp, IOSDataParserError(error)));
    // A damaged or empty database makes the scan one that completed with errors.
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDoneWithErrors});
    // The type is still reported, empty, so the screens leave their waiting state.
    QCOMPARE(h.reports.value(IOSDataTypeWhatsApp), 1);
    QVERIFY(h.items.value(IOSDataTypeWhatsApp).isEmpty());
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
}

void TestChatApps::viber()
{
    const QString domain = QStringLiteral("AppDomain-com.viber");
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("15.2"));
    auto &db = fixture.database(domain, QStringLiteral("Documents/Contacts.data"),
        {QStringLiteral("Viber-Contacts-ios15.data")}, true);
    db.exec(QStringLiteral("INSERT INTO ZMEMBER (Z_PK, ZPHONENUMBER, ZDISPLAYFULLNAME) VALUES (1, "
                           "'+15550101', 'Dana'), (2, '+15550102', 'Eli')"));
    // Conversation 1 has neither a name nor a group id, so its title must come from its only
    // member. Conversation 2 has both.
    db.exec(QStringLiteral(
        "INSERT INTO ZCONVERSATION (Z_PK, ZNAME, ZGROUPID) VALUES (1, NULL, 0), (2, 'Team', 77)"));
    // The link table between conversations and members: Dana belongs to both, Eli only to the
    // second, which is why Team has two members.
    db.exec(QStringLiteral(
        "INSERT INTO Z_2MEMBERS (Z_2CONVERSATIONS, Z_7MEMBERS) VALUES (1, 1), (2, 1), (2, 2)"));
    db.exec(QStringLiteral("INSERT INTO ZATTACHMENT (Z_PK, ZNAME, ZTYPE, ZDURATION) VALUES (1, 'photo.jpg', "
                           "'picture', 0), (2, 'note.m4a', 'voice', 4.5)"));
    db.exec(QStringLiteral("INSERT INTO ZVIBERLOCATION (Z_PK, ZLATITUDE, ZLONGITUDE, ZADDRESS) VALUES (1, "
                           "48.1, 11.5, 'Market Sq')"));
    const QString insert = QStringLiteral("INSERT INTO ZVIBERMESSAGE (Z_PK, ZCONVERSATION, ZPHONENUMINDEX, "
                                          "ZDATE, ZTEXT, ZSTATE, ZATTACHMENT, ZLOCATION, "
                                          "ZSYSTEMTYPE) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    // This row and the next share conversation and member, and differ in the state, 'send' against
    // 'received'. Direction must therefore be read from the state, not from the member index,
    // which names Dana in both.
    db.exec(insert,
        {1, 1, 1, at(0), QStringLiteral("hi dana"), QStringLiteral("send"), QVariant(), QVariant(), 0});
    db.exec(insert,
        {2, 1, 1, at(1), QStringLiteral("hi you"), QStringLiteral("received"), QVariant(), QVariant(), 0});
    // Here ?7 is the attachment key and ?8 the location key: message 3 points to photo.jpg,
    // message 4 to note.m4a and message 5 to the location.
    db.exec(insert, {3, 1, 1, at(2), QVariant(), QStringLiteral("received"), 1, QVariant(), 0});
    db.exec(insert, {4, 2, 2, at(3), QVariant(), QStringLiteral("received"), 2, QVariant(), 0});
    db.exec(insert, {5, 2, 2, at(4), QVariant(), QStringLiteral("failed"), QVariant(), 1, 0});
    // The final value, ZSYSTEMTYPE 1, is what turns an ordinary text row into a notice.
    db.exec(insert,
        {6, 2, 2, at(5), QStringLiteral("Eli joined"), QStringLiteral("received"), QVariant(), QVariant(),
            1});
    // Conversation 9 has no row, so this message must end up in a deleted conversation of its own.
    db.exec(insert,
        {7, 9, 2, at(6), QStringLiteral("from a deleted chat"), QStringLiteral("received"), QVariant(),
            QVariant(), 0});
    // The first number belongs to Dana; the second is in no member row, so that call can only be
    // shown by its number.
    db.exec(QStringLiteral("INSERT INTO ZRECENT (ZDATE, ZDURATION, ZCALLTYPE, ZPHONENUM) VALUES (?1, 65, "
                           "'outgoing_video', '+15550101'), "
                           "(?2, 0, 'missed', '+15550199')"),
        {at(7), at(8)});
    // Only the photo is added. The voice note's file is left out, which leads to the missing-file
    // error checked after the run.
    fixture.addFile(domain, QStringLiteral("Documents/Attachments/photo.jpg"),
        QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
    fixture.write();

    ParserHarness h(IOSDataTypeViber | IOSDataTypeViberAttachment | IOSDataTypeViberCallHistory);
    h.run(fixture.folder());
    QVERIFY(h.hasError(IOSDataTypeViberAttachment, IOSDataParserErrorFileMissing)); // the voice note
    auto sessions = h.typed<IOSBaseSessionItem>(IOSDataTypeViber);
    QCOMPARE(sessions.size(), 3);
    // With no name in its row, the one-to-one chat takes the member's display name as title and
    // the phone number as identifier.
    QCOMPARE(sessions.at(0)->name(), QStringLiteral("Dana"));
    QCOMPARE(sessions.at(0)->identifier(), QStringLiteral("+15550101"));
    QCOMPARE(sessions.at(1)->name(), QStringLiteral("Team"));
    QVERIFY(sessions.at(1)->isGroup());
    QCOMPARE(sessions.at(1)->members().size(), 2);
    QCOMPARE(sessions.at(2)->isDeleted(), 1);
    QCOMPARE(sessions.at(2)->recentMessage(), QStringLiteral("from a deleted chat"));

    auto dana = sessions.at(0)->contents();
    QCOMPARE(dana.size(), 3);
    auto first = item_cast<IOSViberSingleItem>(dana.at(0));
    QVERIFY(!first->isReceived());
    QVERIFY(first->isSendSuccess());
    QCOMPARE(item_cast<IOSViberSingleItem>(dana.at(1))->from(), QStringLiteral("Dana"));
    auto picture = item_cast<IOSViberSingleItem>(dana.at(2))->attachment();
    QCOMPARE(picture->type(), int(ChatAttachmentKindPicture));
    QVERIFY(!picture->localPath().isEmpty());

    auto team = sessions.at(1)->contents();
    auto voice = item_cast<IOSViberSingleItem>(team.at(0))->attachment();
    QCOMPARE(voice->type(), int(ChatAttachmentKindVoice));
    QCOMPARE(voice->voice()->duration(), 4.5f);
    auto place = item_cast<IOSViberSingleItem>(team.at(1));
    QCOMPARE(place->attachment()->type(), int(ChatAttachmentKindLocation));
    QCOMPARE(place->attachment()->location()->localInfo(), QStringLiteral("Market Sq"));
    // The state 'failed' makes this one unsuccessful, while 'send' above counts as success.
    QVERIFY(!place->isSendSuccess());
    auto notice = item_cast<IOSViberSingleItem>(team.at(2));
    QVERIFY(notice->isNotice());
    QCOMPARE(notice->noticeType(), 21);

    // The photo and the voice note, whose file is missing; the location has no file and is not
    // listed.
    QCOMPARE(h.typed<IOSAttachmentItem>(IOSDataTypeViberAttachment).size(), 2);
    const auto calls = h.typed<IOSCallItem>(IOSDataTypeViberCallHistory);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0)->name(), QStringLiteral("Dana"));
    QCOMPARE(calls.at(0)->strType(), QStringLiteral("Outgoing"));
    // 65 seconds are shown as one minute and five seconds. The stored type 'outgoing_video' is
    // reduced to its direction.
    QCOMPARE(calls.at(0)->strDuration(), QStringLiteral("01:05"));
    QCOMPARE(calls.at(1)->name(), QStringLiteral("+15550199"));
    QCOMPARE(calls.at(1)->type(), 3);
}

void TestChatApps::kikAndLineAccounts()
{
    const QString kik = QStringLiteral("AppDomainGroup-group.com.kik.chat");
    const QString line = QStringLiteral("AppDomainGroup-group.com.linecorp.line");
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("15.0"));
    // Two Kik accounts on one phone.
    for (const QString &account : {QStringLiteral("alice_k"), QStringLiteral("bob_k")}) {
        // Each account has its own folder with its own database, and both use the same row keys.
        // Accounts must be kept apart, as key 1 means another friend in each.
        auto &db = fixture.database(kik, QStringLiteral("cores/private/%1/kik.sqlite").arg(account),
            {QStringLiteral("Kik-ios15.sqlite")});
        db.exec(QStringLiteral("INSERT INTO ZKIKUSER (Z_PK, ZDISPLAYNAME, ZUSERNAME) VALUES (1, ?1, ?2)"),
            {QVariant(QStringLiteral("Friend of ") + account), QVariant(QStringLiteral("f_") + account)});
        db.exec(QStringLiteral("INSERT INTO ZKIKCHAT (Z_PK, ZUSER) VALUES (1, 1)"));
        // Type 1 is a received text and type 2 a sent message. Message 3 refers to chat 7, which
        // does not exist, so each account also gets a deleted conversation.
        db.exec(QStringLiteral("INSERT INTO ZKIKMESSAGE (Z_PK, ZCHAT, ZUSER, ZTYPE, ZTIMESTAMP, ZBODY) "
                               "VALUES (1, 1, 1, 1, ?1, 'yo'), (2, 1, 1, 2, ?2, NULL), "
                               "(3, 7, 1, 1, ?3, 'orphan')"),
            {at(0), at(1), at(2)});
        // ZCONTENT is the file name below the account's attachments folder, here a1b2 for message
        // 2 in both accounts.
        db.exec(QStringLiteral("INSERT INTO ZKIKATTACHMENT (ZMESSAGE, ZCONTENT) VALUES (2, 'a1b2')"));
    }
    fixture.addFile(kik, QStringLiteral("cores/private/alice_k/attachments/a1b2"),
        QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
    // The part after P_ is what the test expects as the LINE account name, u123.
    const QString store = QStringLiteral("Library/Application Support/PrivateStore/P_u123/");
    auto &ldb = fixture.database(
        line, store + QStringLiteral("Messages/Line.sqlite"), {QStringLiteral("Line-ios15.sqlite")}, true);
    // Both a profile name and a custom name are present; the custom name, Ken, has to win.
    ldb.exec(QStringLiteral(
        "INSERT INTO ZUSER (Z_PK, ZMID, ZNAME, ZCUSTOMNAME) VALUES (1, 'u999', 'Kenji', 'Ken')"));
    ldb.exec(QStringLiteral("INSERT INTO ZCHAT (Z_PK, ZMID, ZTYPE) VALUES (1, 'u999', 0)"));
    // LINE rows hold milliseconds since the Unix epoch, so 60000 is one minute, unlike the values
    // that at() returns.
    const qint64 ms = kDate.toMSecsSinceEpoch();
    // Message 2 has no sender, which marks it as sent by the owner. Its ZID, 101, is the name of
    // its picture file.
    ldb.exec(QStringLiteral(
                 "INSERT INTO ZMESSAGE (Z_PK, ZCHAT, ZSENDER, ZTIMESTAMP, ZTEXT, ZCONTENTTYPE, ZID) VALUES "
                 "(1, 1, 1, ?1, 'konnichiwa', 0, '100'), (2, 1, NULL, ?2, NULL, 1, '101')"),
        {ms, ms + 60000});
    // The third message is left in the log, so the count of three below fails if the log is
    // ignored.
    ldb.beginWalOnly();
    // The content type is 0, the same as for plain text. The coordinates alone make it a location,
    // and its text becomes the place name.
    ldb.exec(QStringLiteral("INSERT INTO ZMESSAGE (Z_PK, ZCHAT, ZSENDER, ZTIMESTAMP, ZTEXT, ZCONTENTTYPE, "
                            "ZLATITUDE, ZLONGITUDE) VALUES "
                            "(3, 1, 1, ?1, 'Station', 0, 35.6, 139.7)"),
        {ms + 120000});
    // The path combines the chat's ZMID, u999, with the message's ZID, 101.
    fixture.addFile(line, store + QStringLiteral("Message Attachments/u999/101"),
        QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
    fixture.write();

    ParserHarness h(IOSDataTypeKik | IOSDataTypeKikAttachment | IOSDataTypeLine | IOSDataTypeLineAttachment);
    h.run(fixture.folder());
    // bob_k's attachment file is not in the backup.
    QVERIFY(h.hasError(IOSDataTypeKikAttachment, IOSDataParserErrorFileMissing));
    const auto kikAccounts = h.typed<IOSAccountItem>(IOSDataTypeKik);
    QCOMPARE(kikAccounts.size(), 2);
    // The fixture holds this exact string only as the folder name, so that is where the account
    // name has to come from.
    QCOMPARE(kikAccounts.at(0)->displayAccount(), QStringLiteral("alice_k"));
    const IOSItemList aliceChats = kikAccounts.at(0)->items();
    QCOMPARE(aliceChats.size(), 2); // the chat and the deleted remains
    auto friendChat = item_cast<IOSBaseSessionItem>(aliceChats.at(0));
    QCOMPARE(friendChat->name(), QStringLiteral("Friend of alice_k"));
    const auto contents = friendChat->contents();
    QCOMPARE(contents.size(), 2);
    QVERIFY(item_cast<IOSKikSingleItem>(contents.at(0)));
    QCOMPARE(item_cast<IOSBaseSingleItem>(contents.at(0))->from(), QStringLiteral("Friend of alice_k"));
    auto sent = item_cast<IOSBaseSingleItem>(contents.at(1));
    QVERIFY(!sent->isReceived());
    QCOMPARE(sent->attachment()->type(), int(ChatAttachmentKindPicture));
    QVERIFY(!sent->attachment()->localPath().isEmpty());
    QCOMPARE(item_cast<IOSBaseSessionItem>(aliceChats.at(1))->isDeleted(), 1);
    // One per account: alice_k's file was found, bob_k's was not, and both are listed.
    QCOMPARE(h.typed<IOSAttachmentItem>(IOSDataTypeKikAttachment).size(), 2);

    const auto lineAccounts = h.typed<IOSAccountItem>(IOSDataTypeLine);
    QCOMPARE(lineAccounts.size(), 1);
    QCOMPARE(lineAccounts.at(0)->displayAccount(), QStringLiteral("u123"));
    auto ken = item_cast<IOSBaseSessionItem>(lineAccounts.at(0)->items().value(0));
    QVERIFY(ken);
    QCOMPARE(ken->name(), QStringLiteral("Ken"));
    const auto lineMessages = ken->contents();
    QCOMPARE(lineMessages.size(), 3);
    QVERIFY(item_cast<IOSLineSingleItem>(lineMessages.at(0)));
    // Checks the unit as well as the value: read as seconds, the stored number would give a date
    // far off.
    QCOMPARE(item_cast<IOSBaseSingleItem>(lineMessages.at(0))->sendDate(), kDate);
    auto picture = item_cast<IOSBaseSingleItem>(lineMessages.at(1));
    QVERIFY(!picture->isReceived());
    QCOMPARE(picture->attachment()->type(), int(ChatAttachmentKindPicture));
    QVERIFY(!picture->attachment()->localPath().isEmpty());
    auto place = item_cast<IOSBaseSingleItem>(lineMessages.at(2))->attachment();
    QCOMPARE(place->type(), int(ChatAttachmentKindLocation));
    QCOMPARE(place->location()->localInfo(), QStringLiteral("Station"));
    QCOMPARE(h.typed<IOSAttachmentItem>(IOSDataTypeLineAttachment).size(), 1);
}

namespace {

using DetailPaneSamples::md5Hex;
const auto remark = DetailPaneSamples::weChatRemark;

} // namespace

void TestChatApps::weChatAccount()
{
    const QString domain = QStringLiteral("AppDomain-com.tencent.xin");
    // The account's folder is the MD5 of the owner's id, so the id itself cannot be read back and
    // the hash is what the account shows.
    const QString folder = QStringLiteral("Documents/%1/").arg(md5Hex(QStringLiteral("wxid_me")));
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("15.0"));
    auto &contacts = fixture.database(domain, folder + QStringLiteral("DB/WCDB_Contact.sqlite"),
        {QStringLiteral("WeChat-Contact-ios15.sqlite")});
    const QString friendRow
        = QStringLiteral("INSERT INTO Friend (userName, dbContactRemark) VALUES (?1, ?2)");
    // The three strings feed one packed column. Ann's last one, the remark, has to win over her
    // nickname Annie, and ann88 is her alias; Bo has a nickname only.
    contacts.exec(friendRow, {QStringLiteral("wxid_ann"), remark("Annie", "ann88", "Ann (work)")});
    contacts.exec(friendRow, {QStringLiteral("wxid_bo"), remark("Bo", "", "")});
    // The group sits in the same table as people. It has to name the conversation Hiking, yet stay
    // out of the contact list.
    contacts.exec(friendRow, {QStringLiteral("555@chatroom"), remark("Hiking", "", "")});
    auto &mm = fixture.database(
        domain, folder + QStringLiteral("DB/MM.sqlite"), {QStringLiteral("WeChat-ios15.sqlite")}, true);
    const QString columns
        = QStringLiteral("(TableVer INTEGER DEFAULT 1, MesLocalID INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "MesSvrID INTEGER DEFAULT 0, "
                         "CreateTime INTEGER DEFAULT 0, Message TEXT, Status INTEGER DEFAULT 0, ImgStatus "
                         "INTEGER DEFAULT 0, Type INTEGER, Des INTEGER)");
    // A conversation's table is named by the hash of its peer. The parser can match a table to a
    // person only by hashing the contacts it knows; wxid_gone has no contact row, so its hash
    // stays unresolved.
    const QString ann = QStringLiteral("Chat_") + md5Hex(QStringLiteral("wxid_ann"));
    const QString group = QStringLiteral("Chat_") + md5Hex(QStringLiteral("555@chatroom"));
    const QString gone = QStringLiteral("Chat_") + md5Hex(QStringLiteral("wxid_gone"));
    for (const QString &table : {ann, group, gone})
        mm.exec(QStringLiteral("CREATE TABLE %1 %2").arg(table, columns));
    const qint64 t = kDate.toSecsSinceEpoch();
    // Dates are Unix seconds here. The table name goes in through arg(), since SQLite cannot bind
    // a table name, while the values are bound. Ids start again at 1 in each table, so they are
    // unique only together with the table.
    auto add = [&](const QString &table, qint64 id, int minute, const QString &text, int type, int des) {
        mm.exec(QStringLiteral(
                    "INSERT INTO %1 (MesLocalID, CreateTime, Message, Type, Des) VALUES (?1, ?2, ?3, ?4, ?5)")
                    .arg(table),
            {id, t + minute * 60, text, type, des});
    };
    add(ann, 1, 0, QStringLiteral("ni hao"), 1, 1);
    add(ann, 2, 1, QString(), 3, 0);
    // Carries both a label and a poiname; the test expects the poiname, The Bund, as the place
    // name.
    add(ann, 3, 2,
        QStringLiteral(
            "<msg><location x=\"31.2\" y=\"121.5\" label=\"Bund, Shanghai\" poiname=\"The Bund\"/></msg>"),
        48, 1);
    // This row and the next share message type 49, so only the type inside the XML tells them
    // apart: 2000 for a transfer and 5 for a link.
    add(ann, 4, 3,
        QStringLiteral("<msg><appmsg><title>Paid</title><type>2000</type><wcpayinfo><feedesc>¥20.00</"
                       "feedesc></wcpayinfo></appmsg></msg>"),
        49, 0);
    add(ann, 5, 4,
        QStringLiteral("<msg><appmsg><title>A page</title><des>About "
                       "it</des><type>5</type><url>https://example.cn/p</url></appmsg></msg>"),
        49, 1);
    add(ann, 6, 5, QStringLiteral("You recalled a message"), 10000, 0);
    // In a group, the text starts with the sender's id, a colon and a line break. That prefix must
    // be cut off and resolved through the contacts, giving Bo as sender and 'hello group' as text.
    add(group, 1, 6, QStringLiteral("wxid_bo:\nhello group"), 1, 1);
    add(gone, 1, 7, QStringLiteral("still here"), 1, 1);
    // mid(5) drops the five characters of 'Chat_' and leaves the hash, which names the image
    // folder. The file is named after the message's id in that table, 2.
    fixture.addFile(domain, folder + QStringLiteral("Img/%1/2.pic").arg(ann.mid(5)),
        QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
    fixture.write();

    ParserHarness h(IOSDataTypeWeChat | IOSDataTypeWeChatAttachment | IOSDataTypeWeChatContact);
    h.run(fixture.folder());
    QVERIFY2(h.errors.isEmpty(), qPrintable(QString::number(h.errors.value(0), 16)));
    const auto accounts = h.typed<IOSAccountItem>(IOSDataTypeWeChat);
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts.at(0)->displayAccount(), md5Hex(QStringLiteral("wxid_me")));
    // Keyed by identifier, so the checks do not depend on the order in which the conversations are
    // found. The size check of 3 then also proves that the identifiers differ.
    QHash<QString, std::shared_ptr<IOSBaseSessionItem>> sessions;
    for (const auto &item : accounts.at(0)->items()) {
        auto s = item_cast<IOSBaseSessionItem>(item);
        sessions.insert(s->identifier(), s);
    }
    QCOMPARE(sessions.size(), 3);
    auto annChat = sessions.value(QStringLiteral("wxid_ann"));
    QVERIFY(annChat);
    QCOMPARE(annChat->name(), QStringLiteral("Ann (work)"));
    const auto messages = annChat->contents();
    QCOMPARE(messages.size(), 6);
    QVERIFY(item_cast<IOSWeChatSingleItem>(messages.at(0)));
    QCOMPARE(item_cast<IOSBaseSingleItem>(messages.at(0))->text(), QStringLiteral("ni hao"));
    // Fetches the attachment of message i in Ann's chat, counted from 0, so kindOf(1) belongs to
    // the row with id 2.
    auto kindOf = [&](int i) { return item_cast<IOSBaseSingleItem>(messages.at(i))->attachment(); };
    QCOMPARE(kindOf(1)->type(), int(ChatAttachmentKindPicture));
    QVERIFY(!kindOf(1)->localPath().isEmpty());
    QCOMPARE(kindOf(2)->type(), int(ChatAttachmentKindLocation));
    QCOMPARE(kindOf(2)->location()->localInfo(), QStringLiteral("The Bund"));
    QCOMPARE(kindOf(2)->location()->latitude(), 31.2);
    QCOMPARE(kindOf(3)->type(), int(ChatAttachmentKindTransfer));
    QCOMPARE(kindOf(3)->money()->money(), QStringLiteral("¥20.00"));
    QCOMPARE(kindOf(4)->type(), int(ChatAttachmentKindLink));
    QCOMPARE(kindOf(4)->link()->url(), QStringLiteral("https://example.cn/p"));
    QVERIFY(item_cast<IOSBaseSingleItem>(messages.at(5))->isNotice());

    auto hiking = sessions.value(QStringLiteral("555@chatroom"));
    QVERIFY(hiking && hiking->isGroup());
    auto groupMessage = item_cast<IOSBaseSingleItem>(hiking->contents().value(0));
    QCOMPARE(groupMessage->from(), QStringLiteral("Bo"));
    QCOMPARE(groupMessage->text(), QStringLiteral("hello group"));
    // A conversation whose peer is no longer among the contacts.
    QCOMPARE(sessions.value(md5Hex(QStringLiteral("wxid_gone")))->isDeleted(), 1);

    // Only the picture has a file; location, transfer and link are left out.
    QCOMPARE(h.typed<IOSAttachmentItem>(IOSDataTypeWeChatAttachment).size(), 1);
    const auto contactAccounts = h.typed<IOSAccountItem>(IOSDataTypeWeChatContact);
    QCOMPARE(contactAccounts.size(), 1);
    QStringList names;
    for (const auto &item : contactAccounts.at(0)->contacts()) {
        auto c = item_cast<IOSWeChatContactItem>(item);
        names << c->displayName() + QLatin1Char('/') + c->aliasName();
    }
    // The display name is followed by the alias, which is empty for Bo. The group's row must not
    // appear.
    QCOMPARE(names, (QStringList {QStringLiteral("Ann (work)/ann88"), QStringLiteral("Bo/")}));
}

// Passes the arguments on to QtTest and returns its result, which is 0 when nothing failed; main()
// combines it with the other suite's.
int runChatAppTests(int argc, char **argv)
{
    TestChatApps test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chatapps.moc"

// The sample device's chat apps: every app's conversations are read back
// whole, named after their people, with the texts the sample wrote.
void TestChatApps::sampleChatApps_data()
{
    // The column types says what to scan, chatType which of those types holds the conversations,
    // and perAccount whether they have to be taken out of an account first.
    QTest::addColumn<quint64>("types");
    QTest::addColumn<quint64>("chatType");
    QTest::addColumn<bool>("perAccount");
    QTest::newRow("Viber") << quint64(IOSDataTypeViber | IOSDataTypeViberCallHistory)
                           << quint64(IOSDataTypeViber) << false;
    QTest::newRow("Kik") << quint64(IOSDataTypeKik) << quint64(IOSDataTypeKik) << true;
    QTest::newRow("LINE") << quint64(IOSDataTypeLine) << quint64(IOSDataTypeLine) << true;
    QTest::newRow("WeChat") << quint64(IOSDataTypeWeChat | IOSDataTypeWeChatContact)
                            << quint64(IOSDataTypeWeChat) << true;
}

void TestChatApps::sampleChatApps()
{
    QFETCH(quint64, types);
    QFETCH(quint64, chatType);
    QFETCH(bool, perAccount);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("17.4"));
    // Fills in all four apps, whichever row is running. The checks below expect 23 messages spread
    // over 5 conversations in each app.
    SampleBackup::addChatApps(fixture, 23, 5);
    fixture.write();

    // The braces matter: with parentheses this line would declare a function taking a parameter
    // named types instead of creating a harness.
    ParserHarness h {IOSDataType(types)};
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    QList<std::shared_ptr<IOSBaseSessionItem>> sessions;
    if (perAccount) {
        const auto accounts = h.typed<IOSAccountItem>(IOSDataType(chatType));
        // Also guards the at(0) that follows, since a failed comparison leaves the test before an
        // empty list is indexed.
        QCOMPARE(accounts.size(), 1);
        for (const auto &item : accounts.at(0)->items())
            sessions << item_cast<IOSBaseSessionItem>(item);
    } else {
        sessions = h.typed<IOSBaseSessionItem>(IOSDataType(chatType));
    }
    QCOMPARE(sessions.size(), 5);
    int count = 0;
    QSet<QString> names;
    for (const auto &session : sessions) {
        // The cast can give null for an item of the wrong type, so it is checked before use. A
        // deleted conversation here would mean that messages lost their link to their chat.
        QVERIFY(session && !session->isDeleted());
        names << session->name();
        for (const auto &item : session->contents()) {
            const auto message = item_cast<IOSBaseSingleItem>(item);
            QVERIFY(message && !message->text().isEmpty());
            ++count;
        }
    }
    // A total over all conversations, so neither a lost nor a doubled message goes unnoticed.
    QCOMPARE(count, 23);
    // On failure, the names that were found are printed, joined by commas.
    QVERIFY2(
        names.contains(QStringLiteral("Dana Reyes")), qPrintable(QStringList(names.values()).join(u',')));
    // Calls and contacts are checked only in the rows that asked for them, as the other rows do
    // not scan those types.
    if (types & IOSDataTypeViberCallHistory)
        QCOMPARE(h.typed<IOSCallItem>(IOSDataTypeViberCallHistory).size(), 5);
    if (types & IOSDataTypeWeChatContact)
        QCOMPARE(h.typed<IOSAccountItem>(IOSDataTypeWeChatContact).value(0)->contacts().size(), 5);
}
