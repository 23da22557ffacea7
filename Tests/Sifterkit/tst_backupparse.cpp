/*
 * Builds small iOS backups on disk, scans them with the parser and compares the reported items,
 * errors and progress with the rows and files that went in. The usual path is a BackupFixture in a
 * temporary folder, rows and files added to it, fixture.write(), and then a ParserHarness with
 * chosen data types run over fixture.folder(). Tests that need a damaged or altered backup change
 * the stored file after write(), so that the manifest still lists it. Results are read only after
 * run() or wait() has returned, because the parser works apart from the test and its reports must
 * be collected first.
 */
#include "BackupFixture.h"
#include "ParserHarness.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "Sifterkit/IOSDataParserLoss.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "Sifterkit/IOSVoiceMailItem.h"
#include "Sifterkit/IOSVoiceMemoItem.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <limits>
#include <sys/stat.h>

namespace {

const QString kHome = QStringLiteral("HomeDomain");
// A whole number of seconds in UTC, so the same instant survives being stored as seconds or
// nanoseconds since 2001 or as Unix seconds, and can be compared for equality after the scan.
const QDateTime kDate = QDateTime(QDate(2023, 5, 4), QTime(10, 20, 30), Qt::UTC);

// The schema files of the current sms.db, named once because several tests build the same
// database; messagesOfOldVersion() uses a different schema.
QStringList smsSchemas()
{
    return {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")};
}

// Adds a chat with one handle; answers the chat's ROWID.
qint64 addChat(FixtureDatabase &db, const QString &address, qint64 handle)
{
    // The caller chooses the ROWID because addMessage() names the sender by that number. The same
    // number cannot be used twice in one database.
    db.exec(
        QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (?1, ?2, 'SMS')"), {handle, address});
    db.exec(QStringLiteral(
                "INSERT INTO chat (guid, style, chat_identifier, service_name) VALUES (?1, 45, ?2, 'SMS')"),
        {QString(QStringLiteral("SMS;-;") + address), address});
    // Taken before the next INSERT, which would replace it with the ROWID of the join row.
    const qint64 chat = db.lastInsertId();
    db.exec(
        QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?1, ?2)"), {chat, handle});
    return chat;
}

// Inserts a message without putting it into a chat: the caller joins it, or leaves it out to get a
// message whose conversation is gone. The text may be a null variant when the words are only in
// the attributed body. The date is stored as given, so the caller must pass the unit of the schema
// in use, nanoseconds or, for the iOS 9 test, seconds.
qint64 addMessage(FixtureDatabase &db, const QVariant &text, qint64 handle, bool fromMe, qint64 date,
    const QVariant &body = QVariant())
{
    // Static, so the guids stay distinct over all tests of the process and not just within one
    // database.
    static int guid = 0;
    // The fifth value is bound once and used for both is_from_me and is_sent, so an outgoing
    // message also counts as sent.
    db.exec(
        QStringLiteral(
            "INSERT INTO message (guid, text, attributedBody, handle_id, is_from_me, date, service, is_sent) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'iMessage', ?5)"),
        {QStringLiteral("guid-%1").arg(++guid), text, body, handle, fromMe ? 1 : 0, date});
    return db.lastInsertId();
}

// This row is what makes a message part of a conversation. A message without it comes back in a
// deleted session named after its handle, as the orphan in messages() shows, or not at all when
// deleted items are switched off.
void join(FixtureDatabase &db, qint64 chat, qint64 message)
{
    db.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (?1, ?2)"),
        {chat, message});
}

// Keeps the order of the session, so comparing the result checks the sorting as well as the words.
// Every item must be an IOSBaseSingleItem, since the result of the cast is used without a check.
QStringList texts(const std::shared_ptr<IOSBaseSessionItem> &session)
{
    QStringList out;
    for (const auto &item : session->contents())
        out << item_cast<IOSBaseSingleItem>(item)->text();
    return out;
}

// Answers the first matching session of the last SMS report, or null if there is none. Callers
// test the result with QVERIFY, which leaves the test on failure, before they use it.
std::shared_ptr<IOSBaseSessionItem> sessionNamed(const ParserHarness &h, const QString &identifier)
{
    for (const auto &s : h.typed<IOSBaseSessionItem>(IOSDataTypeSMS)) {
        if (s->identifier() == identifier)
            return s;
    }
    return nullptr;
}

// These are 22 bytes, the number the attachment rows give as total_bytes and messages() expects as
// the attachment's size, so a change here has to be made there too.
QByteArray jpeg()
{
    return QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
}

} // namespace

// Each test builds its own backup, so no state passes from one to the next through this class, and
// a test can be run alone. A slot with a partner ending in _data runs once for each row of that
// table. The class is defined in a source file, which is why the generated moc file has to be
// included at the end.
class TestBackupParse : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contacts();
    void messages();
    void messageWithTextAndAttachments();
    void messagesOfOldVersion();
    void messagesWithoutDeleted();
    void databaseReadInPlace_data();
    void databaseReadInPlace();
    void messageSourceRows_data();
    void messageSourceRows();
    void messagesOfGroupChat();
    void calls();
    void callProviderNamesFaceTime();
    void callsOfOldVersion();
    void photos();
    void photosOfOldLibrary();
    void photoWithoutItsFileIsReported_data();
    void photoWithoutItsFileIsReported();
    void damagedPhotoRecordsAreCounted_data();
    void damagedPhotoRecordsAreCounted();
    void voiceMemosAndVoicemail();
    void notes();
    void oldNotes();
    void reportsAndProgress();
    void deviceFilesAndFolders();
    void deviceBackupBesideExportedFolder_data();
    void deviceBackupBesideExportedFolder();
};

// One address book with four sources of a contact: a full person, one with only a company, one
// added late to the write-ahead log, and a phone row left without its person. The list is checked
// by position, with the deleted contact after the existing ones.
void TestBackupParse::contacts()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")}, true);
    // These become label rows 1 and 2. The first has the address book's wrapping for built-in
    // labels, which the title must lose while orgLabel() keeps it; the second is a custom label
    // and is shown unchanged.
    db.exec(QStringLiteral("INSERT INTO ABMultiValueLabel (value) VALUES ('_$!<Mobile>!$_'), ('Gym')"));
    // The keys become rows 1 to 3, the numbers the address entries below give in their key column.
    db.exec(QStringLiteral("INSERT INTO ABMultiValueEntryKey (value) VALUES ('Street'), ('City'), ('ZIP')"));
    // The birthday is stored as text holding seconds since 2001. 3 February 1990 lies 3985 days
    // earlier, which is -344304000 seconds, so the test also covers dates before that epoch.
    db.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First, Last, Organization, Birthday, Note) VALUES "
                           "(1, 'Ann', 'Lee', 'Acme', ?1, 'line1\nline2')"),
        {QString::number(BackupFixture::seconds2001(QDateTime(QDate(1990, 2, 3), QTime(0, 0), Qt::UTC)))});
    // The property column decides what a value is: 3 comes back as a phone number, 4 as an email
    // address and 5 as a postal address.
    db.exec(QStringLiteral("INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
                           "VALUES (10, 1, 3, 0, 1, '+1 555 0100')"));
    db.exec(QStringLiteral("INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
                           "VALUES (11, 1, 4, 0, 2, 'ann@example.com')"));
    // A postal address has no value of its own. Its parts are entries whose parent_id is this
    // row's UID, 12.
    db.exec(QStringLiteral("INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
                           "VALUES (12, 1, 5, 0, NULL, NULL)"));
    db.exec(QStringLiteral("INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (12, 1, '1 Main "
                           "St'), (12, 2, 'Springfield'), (12, 3, '12345')"));
    // With no first or last name, the organization has to serve as the display name.
    db.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, Organization) VALUES (2, 'Only Company')"));
    // What a deleted contact leaves behind: a phone row whose person is gone.
    db.exec(QStringLiteral("INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
                           "VALUES (20, 99, 3, 0, 1, '+1 555 0199')"));
    // A parser that opened only the main database file would miss what is inserted from here on,
    // and the count below would be 3 instead of 4.
    db.beginWalOnly();
    db.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First) VALUES (3, 'Walter')"));
    auto &images = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb"),
        {QStringLiteral("AddressBookImages.sqlitedb")});
    // A real encoded picture, because the test asks for the decoded image and checks its size in
    // pixels. Arbitrary bytes would do for storage but not for that check.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The record_id is Ann's ROWID in the other database; nothing else ties the picture to her.
    images.exec(QStringLiteral("INSERT INTO ABFullSizeImage (record_id, data) VALUES (1, ?1)"), {png});
    fixture.write();

    ParserHarness h(IOSDataTypeContact);
    h.run(fixture.folder());
    const auto contacts = h.typed<IOSContactItem>(IOSDataTypeContact);
    // Three people plus the leftover phone row, which becomes a contact of its own with its number
    // as display name.
    QCOMPARE(contacts.size(), 4);
    const auto ann = contacts.at(0);
    QCOMPARE(ann->displayName(), QStringLiteral("Ann Lee"));
    QCOMPARE(ann->organization(), QStringLiteral("Acme"));
    QCOMPARE(ann->note(), QStringLiteral("line1\nline2"));
    QCOMPARE(ann->birthday(), QStringLiteral("02-03-1990 00:00:00"));
    QCOMPARE(ann->phoneInfos().size(), 1);
    QCOMPARE(ann->phoneInfos().at(0).title(), QStringLiteral("Mobile"));
    QCOMPARE(ann->phoneInfos().at(0).orgLabel(), QStringLiteral("_$!<Mobile>!$_"));
    QCOMPARE(ann->phoneInfos().at(0).phoneNumber(), QStringLiteral("+1 555 0100"));
    QCOMPARE(ann->emailInfos().at(0).title(), QStringLiteral("Gym"));
    QCOMPARE(ann->addressInfos().at(0).city(), QStringLiteral("Springfield"));
    QCOMPARE(ann->addressInfos().at(0).fullAddress(), QStringLiteral("1 Main St\nSpringfield\n12345"));
    QCOMPARE(ann->image().size(), QSize(8, 8));
    QCOMPARE(ann->isDeleted(), 0);
    QCOMPARE(contacts.at(1)->displayName(), QStringLiteral("Only Company"));
    QCOMPARE(contacts.at(2)->displayName(), QStringLiteral("Walter")); // only in the write-ahead log
    QCOMPARE(contacts.at(3)->isDeleted(), 1);
    QCOMPARE(contacts.at(3)->displayName(), QStringLiteral("+1 555 0199"));
    QVERIFY(h.errors.isEmpty());

    // The same backup with deleted items switched off: the leftover phone row goes, and the three
    // people stay, including the one in the log.
    ParserHarness existingOnly(IOSDataTypeContact, false);
    existingOnly.run(fixture.folder());
    QCOMPARE(existingOnly.typed<IOSContactItem>(IOSDataTypeContact).size(), 3);
}

// One conversation receives messages in every way the parser has to know: joined out of order,
// with text only in the attributed body, with a picture, kept for recovery, and present only in
// the log. A second session comes from a message without a chat. The test also checks the source
// row, the attachment's bytes and that the scan leaves the backup folder as it was.
void TestBackupParse::messages()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), smsSchemas(), true);
    // The messages of the chat lie one minute apart, 60'000'000'000 nanoseconds: first at +0,
    // second at +1 minute, then the body text, the picture, the recently deleted one and the
    // newest at +5 minutes.
    const qint64 ns = BackupFixture::nanoseconds2001(kDate);
    const qint64 chat = addChat(db, QStringLiteral("+15550100"), 1);
    // Inserted out of date order: the conversation is shown oldest first.
    join(db, chat, addMessage(db, QStringLiteral("second"), 1, true, ns + 60'000'000'000));
    join(db, chat, addMessage(db, QStringLiteral("first"), 1, false, ns));
    // Text only in the archived attributed body.
    join(db, chat,
        addMessage(db, QVariant(), 1, false, ns + 120'000'000'000,
            BackupFixture::attributedBody(QStringLiteral("from the body"))));
    // A picture.
    const qint64 withPicture = addMessage(db, QString(QChar(0xFFFC)), 1, false, ns + 180'000'000'000);
    // The text of this message is only U+FFFC, the character that marks the place of an
    // attachment. The parser has to take it out, so the fourth text expected below is empty.
    join(db, chat, withPicture);
    db.exec(QStringLiteral("INSERT INTO attachment (ROWID, guid, original_guid, filename, mime_type, "
                           "transfer_name, total_bytes) "
                           "VALUES (1, 'a1', 'a1', '~/Library/SMS/Attachments/ab/12/G/IMG_1.jpeg', "
                           "'image/jpeg', 'IMG_1.jpeg', 22)"));
    db.exec(QStringLiteral("INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?1, 1)"),
        {withPicture});
    // The attachment row gives a path below the home folder, while the backup files the same path
    // under MediaDomain. The parser must turn one into the other to find the bytes.
    fixture.addFile(
        QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/ab/12/G/IMG_1.jpeg"), jpeg());
    // Recently deleted, kept by the phone for recovery.
    const qint64 recoverable
        = addMessage(db, QStringLiteral("recently deleted"), 1, false, ns + 240'000'000'000);
    // There is no chat_message_join row for this message. The recoverable join alone ties it to
    // the chat, so it belongs to the existing session but is itself marked as deleted.
    db.exec(QStringLiteral("INSERT INTO chat_recoverable_message_join (chat_id, message_id, delete_date) "
                           "VALUES (?1, ?2, 1)"),
        {chat, recoverable});
    // A message whose conversation was deleted.
    db.exec(
        QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (2, 'gone@example.com', 'iMessage')"));
    // Handle 2 has no chat, so its address is all the parser has to name the session by.
    addMessage(db, QStringLiteral("orphan"), 2, false, ns);
    db.beginWalOnly();
    // The message and its join row are both only in the log, so reading the log for one table and
    // not for the other would still lose it.
    join(db, chat, addMessage(db, QStringLiteral("newest, in the log only"), 1, true, ns + 300'000'000'000));
    fixture.write();
    // Taken after write() and before the scan, so any difference at the end comes from the scan.
    const auto before = BackupFixture::hashTree(fixture.folder());

    ParserHarness h(IOSDataTypeSMS | IOSDataTypeSMSAttachment);
    h.run(fixture.folder());
    // On failure this prints the first error, in hexadecimal. An empty list makes value(0) answer
    // 0, where at(0) would assert.
    QVERIFY2(h.errors.isEmpty(), qPrintable(QString::number(h.errors.value(0), 16)));
    const auto session = sessionNamed(h, QStringLiteral("+15550100"));
    QVERIFY(session);
    QCOMPARE(session->isDeleted(), 0);
    // The recoverable message stands at its place by date, before the newest one, and not at the
    // end. The list is in parentheses because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE(texts(session),
        (QStringList {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("from the body"),
            QString(), QStringLiteral("recently deleted"), QStringLiteral("newest, in the log only")}));
    const auto messages = session->contents();
    auto first = item_cast<IOSBaseSingleItem>(messages.at(0));
    QCOMPARE(first->sendDate(), kDate);
    QVERIFY(first->isReceived());
    QCOMPARE(first->from(), QStringLiteral("+15550100"));
    QVERIFY(first->isiMessage());
    // The source row a restore writes back, by column name.
    const QVariantMap row = first->rawData();
    QCOMPARE(row.value(QStringLiteral("ROWID")).toLongLong(), first->messageId());
    QCOMPARE(row.value(QStringLiteral("text")).toString(), QStringLiteral("first"));
    // This address is not a value the test put into the message table: the parser looks it up
    // through handle_id and adds it to the row.
    QCOMPARE(row.value(QStringLiteral("handle")).toString(), QStringLiteral("+15550100"));
    QCOMPARE(row.value(QStringLiteral("date")).toLongLong(), ns);
    QCOMPARE(row.value(QStringLiteral("is_from_me")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("service")).toString(), QStringLiteral("iMessage"));
    QVERIFY(row.value(QStringLiteral("guid")).toString().startsWith(QLatin1String("guid-")));
    // The exact number catches a column that is added or dropped unnoticed. The expected map in
    // messageSourceRows() has the same fifteen names and must change with it.
    QCOMPARE(row.size(), 15);
    QVERIFY(!item_cast<IOSBaseSingleItem>(messages.at(1))->isReceived());
    auto picture = item_cast<IOSBaseSingleItem>(messages.at(3));
    QVERIFY(picture->isAttachment());
    QCOMPARE(picture->attachment()->type(), int(ChatAttachmentKindPicture));
    QCOMPARE(picture->attachment()->name(), QStringLiteral("IMG_1.jpeg"));
    // The local path has to lead to the stored bytes; a path that merely exists would not show
    // that the right file was found.
    QFile file(picture->attachment()->localPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), jpeg());
    QCOMPARE(item_cast<IOSBaseSingleItem>(messages.at(4))->isDeleted(), 1);
    // The newest message is in the log, so the preview also depends on the log having been read.
    QCOMPARE(session->recentMessage(), QStringLiteral("newest, in the log only"));

    const auto orphan = sessionNamed(h, QStringLiteral("gone@example.com"));
    QVERIFY(orphan);
    QCOMPARE(orphan->isDeleted(), 1);
    QCOMPARE(texts(orphan), QStringList {QStringLiteral("orphan")});

    // The picture is reported twice, once inside its message and once in the list of the
    // separately selected attachment type.
    const auto files = h.typed<IOSAttachmentItem>(IOSDataTypeSMSAttachment);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.at(0)->type(), 1);
    // Both total_bytes and the stored file give 22, so this check does not tell which of the two
    // the parser used.
    QCOMPARE(files.at(0)->size(), 22);
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
}

// A message with a text and eight attachments, as sms.db joins them: every
// attachment, in order, and the text beside them.
void TestBackupParse::messageWithTextAndAttachments()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), smsSchemas(), true);
    const qint64 chat = addChat(db, QStringLiteral("+15550100"), 1);
    // One placeholder for each attachment and then the words. The eight placeholders must go, and
    // only the words may remain as the message's text.
    const QString text = QString(8, QChar(0xFFFC)) + QStringLiteral("Holiday pictures");
    const qint64 id = addMessage(db, text, 1, false, BackupFixture::nanoseconds2001(kDate));
    join(db, chat, id);
    for (int i = 1; i <= 8; ++i) {
        // For i = 3 this gives IMG_3.jpeg in the folder 03, with the guid at-3. The number differs
        // in each name, so an attachment in the wrong place is noticed below.
        const QString name = QStringLiteral("IMG_%1.jpeg").arg(i);
        db.exec(QStringLiteral("INSERT INTO attachment (ROWID, guid, original_guid, filename, mime_type, "
                               "transfer_name, total_bytes) "
                               "VALUES (?1, ?2, ?2, ?3, 'image/jpeg', ?4, 22)"),
            {i, QStringLiteral("at-%1").arg(i),
                QString(QStringLiteral("~/Library/SMS/Attachments/0%1/G/").arg(i) + name), name});
        // Rows go in by rising attachment number, which is the order the attachments are expected
        // in.
        db.exec(
            QStringLiteral("INSERT INTO message_attachment_join (message_id, attachment_id) VALUES (?1, ?2)"),
            {id, i});
        fixture.addFile(QStringLiteral("MediaDomain"),
            QStringLiteral("Library/SMS/Attachments/0%1/G/").arg(i) + name, jpeg());
    }
    fixture.write();

    ParserHarness h(IOSDataTypeSMS | IOSDataTypeSMSAttachment);
    h.run(fixture.folder());
    const auto session = sessionNamed(h, QStringLiteral("+15550100"));
    QVERIFY(session);
    // The attachments stay with the one message and do not become messages of their own.
    QCOMPARE(session->contents().size(), 1);
    const auto message = item_cast<IOSBaseSingleItem>(session->contents().constFirst());
    QCOMPARE(message->text(), QStringLiteral("Holiday pictures"));
    QVERIFY(message->isAttachment());
    QCOMPARE(message->attachments().size(), 8);
    for (int i = 0; i < 8; ++i) {
        // The list counts from 0 and the file names from 1, so index 0 must be IMG_1.jpeg.
        const auto a = item_cast<IOSChatAttachmentItem>(message->attachments().at(i));
        QCOMPARE(a->name(), QStringLiteral("IMG_%1.jpeg").arg(i + 1));
        QVERIFY(QFileInfo::exists(a->localPath()));
    }
    // The separate attachment list has to hold all eight as well, not just the first of the
    // message.
    QCOMPARE(h.typed<IOSAttachmentItem>(IOSDataTypeSMSAttachment).size(), 8);
}

// The point of this test is the combination of the old manifest, the old file layout and the old
// unit of dates: each has its own path through the parser, and the date must still come back
// exactly.
void TestBackupParse::messagesOfOldVersion()
{
    // iOS 9: Manifest.mbdb, files in the backup's root, dates in seconds.
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("9.3.5"));
    fixture.setManifest(BackupFixture::Manifest::Mbdb);
    auto &db
        = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), {QStringLiteral("sms-ios10.db")});
    const qint64 chat = addChat(db, QStringLiteral("+15550101"), 1);
    // For kDate this stores 704888430, the seconds since 2001-01-01 UTC. The newer schema holds
    // that number times 1'000'000'000, so a parser that took one unit for the other would be wrong
    // by a factor of a billion.
    join(db, chat,
        addMessage(db, QStringLiteral("old times"), 1, false, qint64(BackupFixture::seconds2001(kDate))));
    fixture.write();
    // Makes sure the fixture really wrote the old form. With a Manifest.db present, the scan could
    // succeed without touching Manifest.mbdb.
    QVERIFY(!QFile::exists(fixture.folder() + QStringLiteral("/Manifest.db")));

    ParserHarness h(IOSDataTypeSMS);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    const auto session = sessionNamed(h, QStringLiteral("+15550101"));
    QVERIFY(session);
    QCOMPARE(texts(session), QStringList {QStringLiteral("old times")});
    QCOMPARE(item_cast<IOSBaseSingleItem>(session->contents().at(0))->sendDate(), kDate);
}

// With deleted items switched off, both kinds must go: the message kept for recovery and the one
// without a conversation. The orphan uses the handle of the existing chat on purpose, so it may
// neither slip into that session nor open a second one.
void TestBackupParse::messagesWithoutDeleted()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), smsSchemas());
    const qint64 chat = addChat(db, QStringLiteral("+15550102"), 1);
    // The dates 1, 2 and 3 matter only as an order; no date is checked here.
    join(db, chat, addMessage(db, QStringLiteral("kept"), 1, false, 1));
    const qint64 gone = addMessage(db, QStringLiteral("deleted"), 1, false, 2);
    db.exec(QStringLiteral("INSERT INTO chat_recoverable_message_join (chat_id, message_id, delete_date) "
                           "VALUES (?1, ?2, 1)"),
        {chat, gone});
    addMessage(db, QStringLiteral("orphan"), 1, false, 3);
    fixture.write();

    ParserHarness h(IOSDataTypeSMS, false);
    h.run(fixture.folder());
    const auto sessions = h.typed<IOSBaseSessionItem>(IOSDataTypeSMS);
    QCOMPARE(sessions.size(), 1);
    QCOMPARE(texts(sessions.at(0)), QStringList {QStringLiteral("kept")});
}

void TestBackupParse::databaseReadInPlace_data()
{
    QTest::addColumn<bool>("walMode");
    QTest::newRow("rollback journal") << false;
    // A database the phone keeps in WAL mode, its log checkpointed: the
    // backup holds no log, and none may be made beside its file.
    QTest::newRow("WAL mode, no log") << true;
}

// A database the backup holds no log or journal of is read where it is:
// every row is there, and nothing is written into the backup folder.
void TestBackupParse::databaseReadInPlace()
{
    QFETCH(bool, walMode);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), smsSchemas());
    const qint64 chat = addChat(db, QStringLiteral("+15550100"), 1);
    join(db, chat, addMessage(db, QStringLiteral("one"), 1, false, BackupFixture::nanoseconds2001(kDate)));
    // One nanosecond later is enough to put this message second by date.
    join(db, chat, addMessage(db, QStringLiteral("two"), 1, true, BackupFixture::nanoseconds2001(kDate) + 1));
    fixture.write();
    // The stored name is derived from domain and path and is not the readable one, so the fixture
    // has to be asked for it.
    const QString stored = fixture.storedPath(kHome, QStringLiteral("Library/SMS/sms.db"));
    if (walMode) {
        // Bytes 18 and 19 of the header: 2 for a database in WAL mode.
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(18));
        // Only the header changes. SQLite now takes the file for a database in WAL mode, and an
        // ordinary open would create the -wal and -shm files beside it, which the checks at the
        // end do not allow. The length is given because these are raw bytes, not a string.
        QCOMPARE(file.write("\x02\x02", 2), qint64(2));
    }
    // The condition under test: with a log beside the file, the database would not be one that can
    // be read in place.
    QVERIFY(!QFileInfo::exists(stored + QStringLiteral("-wal")));
    // Hashed after the header was changed, or that change would itself count as a difference.
    const auto before = BackupFixture::hashTree(fixture.folder());

    ParserHarness h(IOSDataTypeSMS);
    h.run(fixture.folder());
    QVERIFY2(h.errors.isEmpty(), qPrintable(QString::number(h.errors.value(0), 16)));
    const auto session = sessionNamed(h, QStringLiteral("+15550100"));
    QVERIFY(session);
    QCOMPARE(texts(session), (QStringList {QStringLiteral("one"), QStringLiteral("two")}));
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
    // The comparison above already fails for an additional file; asking for each name tells which
    // one appeared.
    for (const char *side : {"-wal", "-shm", "-journal"})
        QVERIFY2(!QFileInfo::exists(stored + QLatin1String(side)), side);
}

void TestBackupParse::messageSourceRows_data()
{
    QTest::addColumn<bool>("withGuid");
    QTest::newRow("guid column") << true;
    // A message table without the column: every guid reads as null.
    QTest::newRow("no guid column") << false;
}

// The source row a restore writes back, for rows with and without a known
// handle, odd and large values, a null and an empty guid: the same map by
// column name with the same value types, read after the scan, its parser
// and its database are gone.
void TestBackupParse::messageSourceRows()
{
    QFETCH(bool, withGuid);
    // One row of the message table as it is inserted, and also what rawData() has to give back.
    // The QVariant fields may be null. The name labels failures and is the key under which the
    // row's ROWID is kept; with joined false the message gets no chat.
    struct Case
    {
        const char *name;
        QVariant guid, text;
        qint64 handle;
        bool fromMe, joined;
        QVariant date, dateRead, service;
        qint64 isSent, isDelivered, error, itemType;
        QVariant caller;
        qint64 audio;
    };
    const qint64 ns = BackupFixture::nanoseconds2001(kDate);
    const QString sms = QStringLiteral("SMS"), imessage = QStringLiteral("iMessage");
    const QString own = QStringLiteral("+15550199");
    // Handle 1 is the only one with a row in the handle table, so handles 0, 9 and the huge one
    // must come back without an address. The row with unusual values checks that numbers keep
    // their 64 bits: squeezed into 32, the error 5'000'000'000 would read as 705'032'704 and the
    // handle number as 0.
    const QList<Case> cases = {
        {"received", QStringLiteral("9A1E0C6B-1F0B-4C5E-8D3A-2B7C1D0E9F11"), QStringLiteral("hello"), 1,
            false, true, ns, ns + 5'000'000'000, imessage, 0, 1, 0, 0, own, 0},
        // Guids in the UUID form are kept as their bytes: each reads back in
        // its own case; near-UUIDs are kept as text.
        {"lower-case uuid", QStringLiteral("0f8c2a1e-77b4-4d0e-a1c2-93e4f5a6b7c8"), QStringLiteral("lower"),
            1, false, true, ns + 6, 0, imessage, 0, 1, 0, 0, own, 0},
        {"mixed-case uuid", QStringLiteral("0F8C2A1E-77b4-4D0E-A1C2-93E4F5A6B7C8"), QStringLiteral("mixed"),
            1, false, true, ns + 7, 0, imessage, 0, 1, 0, 0, own, 0},
        {"uuid with a letter past F", QStringLiteral("0F8C2A1E-77B4-4D0E-A1C2-93E4F5A6B7CG"),
            QStringLiteral("not hex"), 1, false, true, ns + 8, 0, imessage, 0, 1, 0, 0, own, 0},
        {"uuid with a dash moved", QStringLiteral("0F8C2A1E77-B4-4D0E-A1C2-93E4F5A6B7C8"),
            QStringLiteral("dash"), 1, false, true, ns + 9, 0, imessage, 0, 1, 0, 0, own, 0},
        {"sent", QStringLiteral("g-sent"), QStringLiteral("sent \u00e9\u4e2d"), 1, true, true, ns + 1,
            QVariant(), sms, 1, 1, 0, 0, own, 0},
        {"to the conversation, no handle", QStringLiteral("g-group"), QStringLiteral("to all"), 0, true, true,
            ns + 2, 0, imessage, 1, 0, 0, 0, QVariant(), 0},
        {"handle not known, no conversation", QStringLiteral("g-orphan"), QStringLiteral("lost"), 9, false,
            false, ns + 3, 0, QVariant(), 0, 0, 0, 0, QVariant(), 0},
        {"notice", QStringLiteral("g-notice"), QVariant(), 1, false, true, ns + 4, 0, imessage, 0, 0, 0, 3,
            own, 0},
        {"voice, failed", QStringLiteral("g-voice"), QStringLiteral(""), 1, true, true, ns + 5, 0, sms, 0, 0,
            4, 0, own, 1},
        {"empty guid, seconds", QStringLiteral(""), QStringLiteral("old"), 1, false, true, 700'000'000, 0,
            sms, 0, 0, 0, 0, QStringLiteral(""), 0},
        {"out of the usual ranges", QStringLiteral("g-odd"), QStringLiteral("odd"), qint64(1) << 40, true,
            true, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), sms, 2, -1,
            qint64(5'000'000'000), 2, own, 7},
        {"no date", QStringLiteral("g-nodate"), QStringLiteral("undated"), 1, false, true, QVariant(),
            QVariant(), sms, 0, 0, 0, 0, own, 0},
    };

    // Declared outside the block so that only the messages outlive it. At its closing brace the
    // harness goes first, then the fixture, then the temporary folder, so a raw row that still
    // leaned on the parser or the open database would show in the checks that follow.
    IOSItemList messages;
    QHash<QString, qint64> rowIds;
    {
        QTemporaryDir dir;
        BackupFixture fixture(dir.filePath(QStringLiteral("b")));
        auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), smsSchemas());
        const qint64 chat = addChat(db, QStringLiteral("+15550100"), 1);
        for (const Case &c : cases) {
            // A statement of its own, since addMessage() invents the guid, ties is_sent to
            // is_from_me and leaves columns such as date_read and error unset.
            db.exec(QStringLiteral("INSERT INTO message (guid, text, handle_id, is_from_me, date, date_read, "
                                   "service, is_sent, is_delivered, error, item_type, destination_caller_id, "
                                   "is_audio_message) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"),
                {c.guid, c.text, c.handle, c.fromMe ? 1 : 0, c.date, c.dateRead, c.service, c.isSent,
                    c.isDelivered, c.error, c.itemType, c.caller, c.audio});
            // Recorded before join() inserts a row of its own and moves lastInsertId() on.
            rowIds.insert(QLatin1String(c.name), db.lastInsertId());
            if (c.joined)
                join(db, chat, db.lastInsertId());
        }
        // Done after the inserts, which name the guid column, so the same statement serves both
        // variants. To the parser a renamed column is a missing one.
        if (!withGuid)
            db.exec(QStringLiteral("ALTER TABLE message RENAME COLUMN guid TO former_guid"));
        fixture.write();

        ParserHarness h(IOSDataTypeSMS);
        h.run(fixture.folder());
        QVERIFY(h.errors.isEmpty());
        // Goes through every session, because the case without a conversation need not be in the
        // session of the chat.
        for (const auto &session : h.typed<IOSBaseSessionItem>(IOSDataTypeSMS))
            messages += session->contents();
    }
    // Thirteen rows went in and thirteen messages have to come out. The lookup by name below then
    // shows that each row is among them.
    QCOMPARE(messages.size(), cases.size());

    // Found by ROWID, since messages come sorted and grouped by session and not in the order of
    // the cases.
    QHash<qint64, std::shared_ptr<IOSBaseSingleItem>> byId;
    for (const auto &item : std::as_const(messages)) {
        auto message = item_cast<IOSBaseSingleItem>(item);
        byId.insert(message->messageId(), message);
    }
    // Keeps null and empty apart: a null variant becomes a null string, while an empty string
    // stays empty without being null. The last check of the loop below depends on this.
    auto text = [](const QVariant &value) { return value.isNull() ? QString() : value.toString(); };
    for (const Case &c : cases) {
        const qint64 id = rowIds.value(QLatin1String(c.name));
        const auto message = byId.value(id);
        QVERIFY2(message, c.name);
        // The types of these values are part of the expectation: is_from_me and item_type are int,
        // the other numbers qint64. Dates have no null form in the row, so a null date or
        // date_read is expected as 0, while missing texts are expected as null strings.
        const QVariantMap expected = {
            {QStringLiteral("ROWID"), id},
            {QStringLiteral("guid"), withGuid ? text(c.guid) : QString()},
            {QStringLiteral("text"), c.text.isNull() ? QString() : c.text.toString()},
            {QStringLiteral("handle_id"), c.handle},
            {QStringLiteral("handle"), c.handle == 1 ? QStringLiteral("+15550100") : QString()},
            {QStringLiteral("is_from_me"), c.fromMe ? 1 : 0},
            {QStringLiteral("date"), c.date.toLongLong()},
            {QStringLiteral("date_read"), c.dateRead.toLongLong()},
            {QStringLiteral("service"), text(c.service)},
            {QStringLiteral("is_sent"), c.isSent},
            {QStringLiteral("is_delivered"), c.isDelivered},
            {QStringLiteral("error"), c.error},
            {QStringLiteral("item_type"), int(c.itemType)},
            {QStringLiteral("destination_caller_id"), text(c.caller)},
            {QStringLiteral("is_audio_message"), c.audio},
        };
        const QVariantMap row = message->rawData();
        // A QMap keeps its keys sorted, so the lists are equal exactly when the same columns are
        // there. Without this, an extra column in the row would go unnoticed by the loop, which
        // walks only the expected ones.
        QCOMPARE(row.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            // Names the case and the column, as one loop covers every pair of them and the line
            // number alone would not tell which failed.
            const QByteArray what = QByteArray(c.name) + ' ' + it.key().toUtf8();
            const QVariant value = row.value(it.key());
            // Compared before the value, because QVariant's equality converts between number types
            // and would accept an int where a qint64 is expected.
            QVERIFY2(value.metaType() == it->metaType(), what.constData());
            QVERIFY2(value == *it, QByteArray(what + ": " + value.toString().toUtf8()).constData());
            // QString's equality treats null and empty as the same, so the difference between a
            // null and an empty guid needs its own check.
            if (it->metaType().id() == QMetaType::QString)
                QVERIFY2(value.toString().isNull() == it->toString().isNull(), what.constData());
        }
        // Access by key name must give the same map as the typed getter.
        QCOMPARE(message->valueForKey(QStringLiteral("rawData")).toMap(), row);
    }

    // A map given to a record replaces its row; the other records keep theirs.
    const auto first = byId.value(rowIds.value(QStringLiteral("received")));
    const auto second = byId.value(rowIds.value(QStringLiteral("sent")));
    // Taken before the first record is changed, so the later comparison shows whether the edit
    // reached a neighbour.
    const QVariantMap before = second->rawData();
    const QVariantMap given
        = {{QStringLiteral("ROWID"), qint64(1)}, {QStringLiteral("guid"), QStringLiteral("edited")}};
    first->setRawData(given);
    QCOMPARE(first->rawData(), given);
    QCOMPARE(second->rawData(), before);
    // An empty map is a replacement too: it clears the row and does not bring the source row back.
    first->setRawData(QVariantMap());
    QVERIFY(first->rawData().isEmpty());
}

// A group chat and a chat with one of its members: every message has its own
// sender, receiver, own address and conversation, and the messages of one
// sender and direction in one conversation share these texts.
void TestBackupParse::messagesOfGroupChat()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), smsSchemas());
    const qint64 single = addChat(db, QStringLiteral("+15550111"), 1);
    // The second member belongs only to the group, so its handle is added by hand; addChat() would
    // also make a chat for it.
    db.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (2, '+15550222', 'SMS')"));
    // Written out because addChat() links exactly one handle and sets no display name.
    db.exec(QStringLiteral("INSERT INTO chat (guid, style, chat_identifier, service_name, display_name) "
                           "VALUES ('SMS;+;chat42', 43, 'chat42', 'SMS', 'Team')"));
    const qint64 group = db.lastInsertId();
    db.exec(
        QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?1, 1), (?1, 2)"), {group});
    // The elements of a braced list are evaluated from left to right, so the numbers follow the
    // order written here. The code below counts on it: 0 to 5 go to the group, 4 and 5 get the
    // unusual own addresses, and 6 goes to the single chat.
    const QList<qint64> ids {addMessage(db, QStringLiteral("g1 from 111"), 1, false, 1),
        addMessage(db, QStringLiteral("g2 from 222"), 2, false, 2),
        addMessage(db, QStringLiteral("g3 from 111"), 1, false, 3),
        addMessage(db, QStringLiteral("g4 mine"), 0, true, 4),
        addMessage(db, QStringLiteral("g5 from 111, own address empty"), 1, false, 5),
        addMessage(db, QStringLiteral("g6 from 111, own address unknown"), 1, false, 6),
        addMessage(db, QStringLiteral("s1 from 111"), 1, false, 7)};
    for (qint64 id : ids.first(6))
        join(db, group, id);
    join(db, single, ids.at(6));
    // Leaves out two messages so that the three states of the own address all occur: known, empty
    // through the next statement, and never set for the sixth message.
    db.exec(
        QStringLiteral("UPDATE message SET destination_caller_id = '+15550999' WHERE ROWID NOT IN (?1, ?2)"),
        {ids.at(4), ids.at(5)});
    db.exec(QStringLiteral("UPDATE message SET destination_caller_id = '' WHERE ROWID = ?1"), {ids.at(4)});
    fixture.write();

    ParserHarness h(IOSDataTypeSMS);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    // The text is the key, so every message of this test needs a text of its own; the count below
    // would fall short if two were the same.
    QHash<QString, std::shared_ptr<IOSBaseSingleItem>> byText;
    for (const auto &session : h.typed<IOSBaseSessionItem>(IOSDataTypeSMS)) {
        for (const auto &item : session->contents()) {
            auto message = item_cast<IOSBaseSingleItem>(item);
            byText.insert(message->text(), message);
        }
    }
    QCOMPARE(byText.size(), 7);
    const QString own = QStringLiteral("+15550999");
    const QString member = QStringLiteral("+15550111");
    const QString chat = QStringLiteral("chat42");
    struct Expected
    {
        const char *text;
        QString from, to, belong, session;
    };
    // For a received message, from is the sender's handle and to is the own address. For the one
    // sent to the group, from is the own address and to is the conversation, chat42, as there is
    // no single receiver. The own address is in belong for both directions.
    const QList<Expected> expected {
        {"g1 from 111", member, own, own, chat},
        {"g2 from 222", QStringLiteral("+15550222"), own, own, chat},
        {"g3 from 111", member, own, own, chat},
        {"g4 mine", own, chat, own, chat},
        {"g5 from 111, own address empty", member, QStringLiteral(""), QStringLiteral(""), chat},
        {"g6 from 111, own address unknown", member, QString(), QString(), chat},
        {"s1 from 111", member, own, own, member},
    };
    for (const Expected &e : expected) {
        const auto message = byText.value(QString::fromUtf8(e.text));
        QVERIFY2(message, e.text);
        QCOMPARE(message->from(), e.from);
        QCOMPARE(message->to(), e.to);
        // Needed beside the comparison above, since a null and an empty string compare as equal
        // and the fifth and sixth messages differ only in that.
        QCOMPARE(message->to().isNull(), e.to.isNull());
        QCOMPARE(message->belong(), e.belong);
        QCOMPARE(message->belong().isNull(), e.belong.isNull());
        QCOMPARE(message->sessionIdentifier(), e.session);
        // Both chats were created with SMS and the messages with iMessage, so the service must
        // come from the message itself.
        QCOMPARE(message->service(), QStringLiteral("iMessage"));
    }
    // One block per sender and direction of a conversation.
    auto block = [&](const char *text) { return byText.value(QString::fromUtf8(text))->parties().data(); };
    // Same sender, same direction and same conversation, with a message of another sender between
    // them, so sharing may not depend on the messages being neighbours.
    QCOMPARE(block("g1 from 111"), block("g3 from 111"));
    QVERIFY(block("g1 from 111") != block("g2 from 222"));
    // An empty and an unknown own address must not share a block, or one of the two messages would
    // get the other's value.
    QVERIFY(block("g5 from 111, own address empty") != block("g6 from 111, own address unknown"));
    // Sender and own address are equal here and only the conversation differs, which is enough for
    // a separate block.
    QVERIFY(block("g1 from 111") != block("s1 from 111"));
}

// One table holds phone and FaceTime calls, and the parser has to sort them into two types. The
// three rows also cover an address stored as a blob, a missed call and a row that is only in the
// log.
void TestBackupParse::calls()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("14.8"));
    auto &db = fixture.database(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"),
        {QStringLiteral("CallHistory-ios14.storedata")}, true);
    const double at = BackupFixture::seconds2001(kDate);
    // The address is a blob here and text in the next row; both have to come back as the same kind
    // of string.
    db.exec(QStringLiteral("INSERT INTO ZCALLRECORD (Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, "
                           "ZANSWERED, ZCALLTYPE, ZNAME, ZLOCATION, ZSERVICE_PROVIDER) "
                           "VALUES (1, CAST('+15550100' AS BLOB), ?1, 65, 1, 1, 1, 'Ann', 'Boston, MA', "
                           "'com.apple.Telephony')"),
        {at});
    // Neither originated nor answered, which makes it a missed call. Type 8 together with the
    // provider has to give a FaceTime video call.
    db.exec(QStringLiteral("INSERT INTO ZCALLRECORD (Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, "
                           "ZANSWERED, ZCALLTYPE, ZSERVICE_PROVIDER) "
                           "VALUES (2, 'bob@example.com', ?1, 0, 0, 0, 8, 'com.apple.FaceTime')"),
        {at + 10});
    db.beginWalOnly();
    // No service provider is set, and the call must still be listed as a phone call.
    db.exec(
        QStringLiteral(
            "INSERT INTO ZCALLRECORD (Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, ZANSWERED, ZCALLTYPE) "
            "VALUES (3, '+15550111', ?1, 5, 0, 1, 1)"),
        {at + 20});
    fixture.write();

    ParserHarness h(IOSDataTypeCallHistory | IOSDataTypeFaceTime);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    const auto calls = h.typed<IOSCallHistoryItem>(IOSDataTypeCallHistory);
    // Rows 1 and 3; row 2 appears only in the FaceTime list.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0)->phone(), QStringLiteral("+15550100"));
    QCOMPARE(calls.at(0)->name(), QStringLiteral("Ann"));
    QCOMPARE(calls.at(0)->strType(), QStringLiteral("Outgoing"));
    // 65 seconds are one minute and five seconds.
    QCOMPARE(calls.at(0)->strDuration(), QStringLiteral("01:05"));
    QCOMPARE(calls.at(0)->location(), QStringLiteral("Boston, MA"));
    QCOMPARE(calls.at(0)->date(), kDate);
    // The text is in local time, unlike the stored instant, so the expectation is converted as
    // well and holds in any time zone.
    QCOMPARE(calls.at(0)->strDate(), kDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    QCOMPARE(calls.at(1)->strType(), QStringLiteral("Incoming"));
    const auto faceTime = h.typed<IOSCallHistoryItem>(IOSDataTypeFaceTime);
    QCOMPARE(faceTime.size(), 1);
    QVERIFY(faceTime.at(0)->isFaceTime());
    QVERIFY(faceTime.at(0)->isVideo());
    QCOMPARE(faceTime.at(0)->strType(), QStringLiteral("Missed"));
}

// Some versions name FaceTime only in the service provider, in any case:
// those calls are FaceTime, every other provider (or none) a phone call.
void TestBackupParse::callProviderNamesFaceTime()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("14.8"));
    auto &db = fixture.database(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"),
        {QStringLiteral("CallHistory-ios14.storedata")});
    // The addresses 1 to 7 serve only to tell the calls apart afterwards. The fifth provider is
    // one letter short, the sixth is null, and the seventh has an accented letter, which a
    // comparison that ignores accents would wrongly accept.
    const QList<std::pair<QString, QVariant>> providers = {{QStringLiteral("1"), "com.apple.FaceTime"},
        {QStringLiteral("2"), "COM.APPLE.FACETIME"}, {QStringLiteral("3"), "facetime"},
        {QStringLiteral("4"), "com.apple.Telephony"}, {QStringLiteral("5"), "com.apple.FaceTim"},
        {QStringLiteral("6"), QVariant()}, {QStringLiteral("7"), "F\u00e1ceTime"}};
    for (const auto &[address, provider] : providers) {
        // The call type is 1 in every row, as for the phone calls in calls(), so only the provider
        // can make the difference.
        db.exec(QStringLiteral("INSERT INTO ZCALLRECORD (ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, ZANSWERED, "
                               "ZCALLTYPE, ZSERVICE_PROVIDER) VALUES (?1, ?2, 1, 0, 1, 1, ?3)"),
            {address, BackupFixture::seconds2001(kDate), provider});
    }
    fixture.write();

    ParserHarness h(IOSDataTypeCallHistory | IOSDataTypeFaceTime);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    // Sorted, so the comparison does not depend on the order in which the parser lists calls of
    // the same date.
    const auto phones = [&h](IOSDataType type) {
        QStringList list;
        for (const auto &call : h.typed<IOSCallHistoryItem>(type))
            list << call->phone();
        list.sort();
        return list;
    };
    QCOMPARE(phones(IOSDataTypeFaceTime), (QStringList {"1", "2", "3"}));
    QCOMPARE(phones(IOSDataTypeCallHistory), (QStringList {"4", "5", "6", "7"}));
}

// The old call table has no columns for direction, answer or provider in these rows; the flags
// alone have to tell an outgoing phone call from a FaceTime call.
void TestBackupParse::callsOfOldVersion()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("7.1.2"));
    fixture.setManifest(BackupFixture::Manifest::Mbdb);
    auto &db = fixture.database(QStringLiteral("WirelessDomain"),
        QStringLiteral("Library/CallHistory/call_history.db"), {QStringLiteral("call_history-ios7.db")});
    // This table counts from 1970: kDate is stored as 1683195630, which is 978307200 more than the
    // seconds since 2001 used by the newer store. Flags 5 must give an outgoing phone call.
    db.exec(
        QStringLiteral("INSERT INTO call (address, date, duration, flags) VALUES ('+15550100', ?1, 30, 5)"),
        {kDate.toSecsSinceEpoch()});
    // The flags are what sets this row apart as a FaceTime call: with 20 it has to leave the phone
    // list.
    db.exec(
        QStringLiteral("INSERT INTO call (address, date, duration, flags) VALUES ('+15550101', ?1, 0, 20)"),
        {kDate.toSecsSinceEpoch()});
    fixture.write();

    ParserHarness h(IOSDataTypeCallHistory | IOSDataTypeFaceTime);
    h.run(fixture.folder());
    const auto calls = h.typed<IOSCallHistoryItem>(IOSDataTypeCallHistory);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0)->strType(), QStringLiteral("Outgoing"));
    QCOMPARE(calls.at(0)->date(), kDate);
    QCOMPARE(h.typed<IOSCallHistoryItem>(IOSDataTypeFaceTime).size(), 1);
}

// Brings the photo library and the files of the backup together. They do not match completely, and
// the test fixes what happens to a file the library does not know, to an asset without a file, and
// to edits and thumbnails that belong to another picture.
void TestBackupParse::photos()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    const QString roll = QStringLiteral("CameraRollDomain");
    auto &db = fixture.database(
        roll, QStringLiteral("Media/PhotoData/Photos.sqlite"), {QStringLiteral("Photos-ios14.sqlite")});
    const double at = BackupFixture::seconds2001(kDate);
    // The first picture has an edit, the second asset is a video and the third is in the trash.
    // IMG_0009 is in the library, but no file for it is ever added, so it is neither listed nor
    // reported as an error. A file that the backup lists but cannot deliver is another case,
    // covered by photoWithoutItsFileIsReported().
    db.exec(
        QStringLiteral(
            "INSERT INTO ZASSET (ZDIRECTORY, ZFILENAME, ZDATECREATED, ZKIND, ZTRASHEDSTATE, ZHASADJUSTMENTS) "
            "VALUES "
            "('DCIM/100APPLE', 'IMG_0001.JPG', ?1, 0, 0, 1), ('DCIM/100APPLE', 'IMG_0002.MOV', ?1, 1, 0, 0), "
            "('DCIM/100APPLE', 'IMG_0003.JPG', ?1, 0, 1, 0), ('DCIM/100APPLE', 'IMG_0009.JPG', ?1, 0, 0, 0)"),
        {at});
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"), jpeg());
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0002.MOV"), QByteArray(100, 'v'));
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0003.JPG"), jpeg());
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0004.JPG"), jpeg()); // not in the library
    // This file and the next two belong to IMG_0001. The edited version and the thumbnail have to
    // be found through their paths, and none of the three may be counted as a photo of its own.
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0001.AAE"), QByteArray("<plist/>"));
    fixture.addFile(roll,
        QStringLiteral("Media/PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.jpg"),
        jpeg());
    fixture.addFile(
        roll, QStringLiteral("Media/PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.JPG/5005.JPG"), jpeg());
    fixture.write();

    ParserHarness h(IOSDataTypePhoto | IOSDataTypePhotoVideo);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    const auto photos = h.typed<IOSPhotoItem>(IOSDataTypePhoto);
    // IMG_0001, IMG_0003 and IMG_0004: the files with a picture behind them, whether the library
    // lists them or not.
    QCOMPARE(photos.size(), 3);
    // Looked up by name, so the test does not fix an order for the photos.
    QHash<QString, std::shared_ptr<IOSPhotoItem>> byName;
    for (const auto &p : photos)
        byName.insert(p->name(), p);
    QVERIFY(byName.contains(QStringLiteral("IMG_0001.JPG")) && byName.contains(QStringLiteral("IMG_0003.JPG"))
        && byName.contains(QStringLiteral("IMG_0004.JPG")));
    QCOMPARE(byName.value(QStringLiteral("IMG_0001.JPG"))->isDeleted(), 0);
    QVERIFY(byName.value(QStringLiteral("IMG_0001.JPG"))->isAdjustments());
    QVERIFY(QFile::exists(byName.value(QStringLiteral("IMG_0001.JPG"))->adjusLocalPath()));
    QVERIFY(QFile::exists(byName.value(QStringLiteral("IMG_0001.JPG"))->thumbPath()));
    QCOMPARE(byName.value(QStringLiteral("IMG_0001.JPG"))->date(), kDate);
    // The path in the backup starts at Media; the device path puts the phone's home folder in
    // front of it.
    QCOMPARE(byName.value(QStringLiteral("IMG_0001.JPG"))->devicePath(),
        QStringLiteral("/var/mobile/Media/DCIM/100APPLE/IMG_0001.JPG"));
    QCOMPARE(byName.value(QStringLiteral("IMG_0003.JPG"))->isDeleted(), 1); // recently deleted album
    QCOMPARE(byName.value(QStringLiteral("IMG_0004.JPG"))->isDeleted(), -1); // the library does not say
    const auto videos = h.typed<IOSPhotoItem>(IOSDataTypePhotoVideo);
    QCOMPARE(videos.size(), 1);
    QVERIFY(videos.at(0)->isVideo());
    QCOMPARE(videos.at(0)->size(), 100);

    ParserHarness existingOnly(IOSDataTypePhoto, false);
    existingOnly.run(fixture.folder());
    // One of the three photos remains. Besides the trashed one, the photo the library does not
    // mention is held back too, as its state of -1 does not say that it still exists.
    QCOMPARE(existingOnly.typed<IOSPhotoItem>(IOSDataTypePhoto).size(), 1);
}

void TestBackupParse::photoWithoutItsFileIsReported_data()
{
    QTest::addColumn<QString>("inPlace"); // what stands where the stored file should be
    QTest::addColumn<bool>("video");
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("named pipe") << "fifo" << false;
    QTest::newRow("link to a user file") << "link" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("missing video") << "missing" << true;
}

// A listed photo whose stored file is gone or is no regular file stays in the
// list as a record without a file, and the loss is reported with its type.
void TestBackupParse::photoWithoutItsFileIsReported()
{
    QFETCH(QString, inPlace);
    QFETCH(bool, video);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    const QString roll = QStringLiteral("CameraRollDomain");
    auto &db = fixture.database(
        roll, QStringLiteral("Media/PhotoData/Photos.sqlite"), {QStringLiteral("Photos-ios14.sqlite")});
    // None of the three is in the trash, so a missing entry cannot be explained by deletion. The
    // photo that keeps its file shows that one loss does not disturb the others.
    db.exec(QStringLiteral(
        "INSERT INTO ZASSET (ZDIRECTORY, ZFILENAME, ZDATECREATED, ZKIND, ZTRASHEDSTATE) VALUES "
        "('DCIM/100APPLE', 'IMG_0001.JPG', 0, 0, 0), ('DCIM/100APPLE', 'IMG_0002.JPG', 0, 0, 0), "
        "('DCIM/100APPLE', 'IMG_0003.MOV', 0, 1, 0)"));
    const QString lost = video ? QStringLiteral("Media/DCIM/100APPLE/IMG_0003.MOV")
                               : QStringLiteral("Media/DCIM/100APPLE/IMG_0002.JPG");
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"), jpeg());
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0002.JPG"), jpeg());
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0003.MOV"), QByteArray(100, 'v'));
    fixture.write();
    const QString stored = fixture.storedPath(roll, lost);
    // Removed only after write(), so the manifest still lists the file. That makes it a loss;
    // without the manifest record it would simply not be part of the backup.
    QVERIFY(QFile::remove(stored));
    const QString user = dir.filePath(QStringLiteral("user.jpg"));
    if (inPlace == QLatin1String("fifo")) {
        // An ordinary open for reading would wait for a writer that never comes, so a parser that
        // opens the file before looking at its kind would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(stored).constData(), 0600), 0);
    } else if (inPlace == QLatin1String("link")) {
        QFile f(user);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg());
        f.close();
        // The target is a readable picture outside the backup. Following the link would look like
        // success, and the test requires it to count as lost.
        QVERIFY(QFile::link(user, stored));
    } else if (inPlace == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(stored));
    }

    // The folder must exist at this point, or its absence at the end would prove nothing about the
    // scan having removed it.
    const QString work = IOSDataParser::dataParseTmpDataPath();
    QVERIFY(QFileInfo(work).isDir());
    ParserHarness h(IOSDataTypePhoto | IOSDataTypePhotoVideo);
    h.run(fixture.folder());
    const IOSDataType type = video ? IOSDataTypePhotoVideo : IOSDataTypePhoto;
    // A loss, counted: the export will fail for it, so the scan says it now.
    QCOMPARE(h.errors, QList<quint64> {IOSDataParser::makeError(type, IOSDataParserErrorFileLost, 1)});
    // The items are still delivered, but the end report must differ from that of a scan without
    // losses.
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDoneWithErrors});
    const auto items = h.typed<IOSPhotoItem>(type);
    // The lost item is included: one video in all, or two photos of which one has no file.
    QCOMPARE(items.size(), video ? 1 : 2);
    const QString lostName = QFileInfo(lost).fileName();
    for (const auto &item : items) {
        if (item->name() == lostName) {
            QCOMPARE(item->localPath(), QString());
            QCOMPARE(item->size(), qint64(0));
        } else {
            QVERIFY(QFileInfo(item->localPath()).isFile());
        }
    }
    // The loop above only checks the items it meets and would not notice by itself that the lost
    // one is absent.
    QVERIFY(std::any_of(
        items.cbegin(), items.cend(), [&](const auto &item) { return item->name() == lostName; }));
    // The scan left no working folder behind.
    QVERIFY(!QFileInfo::exists(work));
}

void TestBackupParse::damagedPhotoRecordsAreCounted_data()
{
    QTest::addColumn<QString>("fileID"); // empty: the path's own ID
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("video");
    const QString photo = QStringLiteral("Media/DCIM/100APPLE/IMG_0009.JPG");
    // Flags 6 claims two kinds for one record and 0 claims none that is known. The later rows with
    // flags 1 have an acceptable kind and have to be refused for their file ID or their path.
    QTest::newRow("folder and link at once") << QString() << photo << 6 << false;
    QTest::newRow("unknown kind") << QString() << photo << 0 << false;
    QTest::newRow("file ID leaving the backup") << QStringLiteral("../../outside.jpg") << photo << 1 << false;
    QTest::newRow("malformed file ID") << QStringLiteral("zz45") << photo << 1 << false;
    QTest::newRow("path leaving its domain")
        << QString() << QStringLiteral("Media/DCIM/100APPLE/../../../Library/x.JPG") << 1 << false;
    // The ID has the right form and the path is a good one. The only thing wrong is that
    // IMG_0001.JPG is already listed under its own ID.
    QTest::newRow("path listed twice") << QStringLiteral("0123456789abcdef0123456789abcdef01234567")
                                       << QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG") << 1 << false;
    // No library is there to say what the record was, so its file extension has to make it a lost
    // video and not a lost photo.
    QTest::newRow("video record damaged")
        << QString() << QStringLiteral("Media/DCIM/100APPLE/IMG_0010.MOV") << 6 << true;
}

// A camera-roll record of the manifest that cannot stand for a file is
// counted as a lost photo or video of its type, never dropped quietly; the
// good records are read as before.
void TestBackupParse::damagedPhotoRecordsAreCounted()
{
    QFETCH(QString, fileID);
    QFETCH(QString, path);
    QFETCH(int, flags);
    QFETCH(bool, video);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    const QString roll = QStringLiteral("CameraRollDomain");
    // No Photos.sqlite is added in this test. The error list below must hold the damaged record
    // alone, so a backup without a photo library is not an error, unlike the missing address book
    // in reportsAndProgress().
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"), jpeg());
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0002.JPG"), jpeg());
    // Adds the record as it is, which addFile() could not do for a bad one. An empty fileID is
    // replaced by the proper ID of the path, so that only the path or the flags are wrong in that
    // row.
    fixture.addRawManifestRow(
        fileID.isEmpty() ? BackupFixture::fileId(roll, path) : fileID, roll, path, flags);
    fixture.write();

    ParserHarness h(IOSDataTypePhoto | IOSDataTypePhotoVideo);
    h.run(fixture.folder());
    const IOSDataType type = video ? IOSDataTypePhotoVideo : IOSDataTypePhoto;
    QCOMPARE(h.errors, QList<quint64> {IOSDataParser::makeError(type, IOSDataParserErrorRecordDamaged, 1)});
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDoneWithErrors});
    const auto photos = h.typed<IOSPhotoItem>(IOSDataTypePhoto);
    // Both good photos remain, also in the row that lists the path of IMG_0001.JPG a second time:
    // the repetition is counted and the first record kept.
    QCOMPARE(photos.size(), 2);
    for (const auto &item : photos)
        QVERIFY(QFileInfo(item->localPath()).isFile());
}

// The older library keeps its assets in ZGENERICASSET instead of ZASSET. The date and the trashed
// state have to be found there too, or the photo would come back with an unknown state.
void TestBackupParse::photosOfOldLibrary()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("12.4"));
    const QString roll = QStringLiteral("CameraRollDomain");
    auto &db = fixture.database(
        roll, QStringLiteral("Media/PhotoData/Photos.sqlite"), {QStringLiteral("Photos-ios12.sqlite")});
    db.exec(QStringLiteral("INSERT INTO ZGENERICASSET (ZDIRECTORY, ZFILENAME, ZDATECREATED, ZKIND, "
                           "ZTRASHEDSTATE) VALUES ('DCIM/100APPLE', 'IMG_0001.JPG', ?1, 0, 1)"),
        {BackupFixture::seconds2001(kDate)});
    fixture.addFile(roll, QStringLiteral("Media/DCIM/100APPLE/IMG_0001.JPG"), jpeg());
    fixture.write();
    ParserHarness h(IOSDataTypePhoto);
    h.run(fixture.folder());
    const auto photos = h.typed<IOSPhotoItem>(IOSDataTypePhoto);
    QCOMPARE(photos.size(), 1);
    QCOMPARE(photos.at(0)->isDeleted(), 1);
    QCOMPARE(photos.at(0)->date(), kDate);
}

// Two kinds of recordings from two domains in one scan. For both, the state and the details come
// from the database and the sound from a separate file that has to be matched to its row.
void TestBackupParse::voiceMemosAndVoicemail()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("14.2"));
    const QString media = QStringLiteral("MediaDomain");
    auto &memos = fixture.database(media, QStringLiteral("Media/Recordings/CloudRecordings.db"),
        {QStringLiteral("CloudRecordings-ios14.db")});
    // An eviction date marks a memo as deleted, even though its file is still in the backup. The
    // rows hold full device paths while the backup lists the files from Media on, so the match has
    // to bridge the two.
    memos.exec(
        QStringLiteral(
            "INSERT INTO ZCLOUDRECORDING (ZDATE, ZDURATION, ZCUSTOMLABEL, ZPATH, ZEVICTIONDATE) VALUES "
            "(?1, 61.5, 'Lecture', '/var/mobile/Media/Recordings/20230504 102030.m4a', NULL), "
            "(?1, 3, 'Gone', '/var/mobile/Media/Recordings/20230505 000000.m4a', ?1)"),
        {BackupFixture::seconds2001(kDate)});
    fixture.addFile(media, QStringLiteral("Media/Recordings/20230504 102030.m4a"), QByteArray(300, 'a'));
    fixture.addFile(media, QStringLiteral("Media/Recordings/20230505 000000.m4a"), QByteArray(30, 'a'));
    // No row mentions this file. It is listed all the same, with its base name as title and a
    // state of -1.
    fixture.addFile(media, QStringLiteral("Media/Recordings/stray.m4a"), QByteArray(10, 'a'));

    auto &mail = fixture.database(
        kHome, QStringLiteral("Library/Voicemail/voicemail.db"), {QStringLiteral("voicemail.db")});
    // The ROWID is also the name of the sound file, 1.amr and 2.amr below. A trashed_date of 0
    // means not deleted, and any date, here 5000, means deleted.
    mail.exec(QStringLiteral("INSERT INTO voicemail (ROWID, date, sender, duration, trashed_date, flags) "
                             "VALUES (1, ?1, '+15550100', 42, 0, 1), (2, ?1, '+15550101', 7, 5000, 0)"),
        {kDate.toSecsSinceEpoch()});
    fixture.addFile(kHome, QStringLiteral("Library/Voicemail/1.amr"), QByteArray("#!AMR\n"));
    fixture.addFile(kHome, QStringLiteral("Library/Voicemail/2.amr"), QByteArray("#!AMR\n"));
    fixture.write();

    ParserHarness h(IOSDataTypeVoiceMemo | IOSDataTypeVoiceMail);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    QHash<QString, std::shared_ptr<IOSVoiceMemoItem>> byTitle;
    for (const auto &m : h.typed<IOSVoiceMemoItem>(IOSDataTypeVoiceMemo))
        byTitle.insert(m->title(), m);
    QCOMPARE(byTitle.size(), 3);
    QVERIFY(byTitle.contains(QStringLiteral("Lecture")) && byTitle.contains(QStringLiteral("Gone"))
        && byTitle.contains(QStringLiteral("stray")));
    QCOMPARE(byTitle.value(QStringLiteral("Lecture"))->isDeleted(), 0);
    // The row says 61.5 seconds, which is rounded up to 62 and shown as one minute and two
    // seconds; cutting off the fraction would give 01:01.
    QCOMPARE(byTitle.value(QStringLiteral("Lecture"))->strDuration(), QStringLiteral("01:02"));
    QCOMPARE(byTitle.value(QStringLiteral("Lecture"))->size(), 300);
    QCOMPARE(byTitle.value(QStringLiteral("Gone"))->isDeleted(), 1);
    QCOMPARE(byTitle.value(QStringLiteral("stray"))->isDeleted(), -1);

    const auto mails = h.typed<IOSVoiceMailItem>(IOSDataTypeVoiceMail);
    QCOMPARE(mails.size(), 2);
    QCOMPARE(mails.at(0)->sender(), QStringLiteral("+15550100"));
    QCOMPARE(mails.at(0)->isDeleted(), 0);
    QVERIFY(QFile::exists(mails.at(0)->localpath()));
    QCOMPARE(mails.at(0)->strDuration(), QStringLiteral("00:42"));
    QCOMPARE(mails.at(1)->isDeleted(), 1);
}

// Covers the way from a note's body to the file of its picture, which leads over several rows, and
// the rule that a note's state comes from the folder it is in.
void TestBackupParse::notes()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    const QString domain = QStringLiteral("AppDomainGroup-group.com.apple.notes");
    auto &db = fixture.database(
        domain, QStringLiteral("NoteStore.sqlite"), {QStringLiteral("NoteStore-ios17.sqlite")}, true);
    const double at = BackupFixture::seconds2001(kDate);
    // Folders, notes, attachments and media share this one table and are told apart by the columns
    // they fill, so each row below needs a Z_PK of its own. The second folder, with type 1, makes
    // the notes in it deleted.
    db.exec(QStringLiteral("INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE2, ZFOLDERTYPE) VALUES (1, "
                           "'Notes', 0), (2, 'Recently Deleted', 1)"));
    // The first body holds the placeholder character between two pieces of text and names the
    // attachment ATT-1 for it. The second is plain text.
    db.exec(QStringLiteral("INSERT INTO ZICNOTEDATA (Z_PK, ZNOTE, ZDATA) VALUES (1, 10, ?1), (2, 11, ?2)"),
        {BackupFixture::noteBody(
             QString(QStringLiteral("Shopping\nmilk ") + QChar(0xFFFC) + QStringLiteral(" eggs")),
             {QStringLiteral("ATT-1")}),
            BackupFixture::noteBody(QStringLiteral("Old idea"))});
    db.exec(QStringLiteral("INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZMODIFICATIONDATE1, ZFOLDER, "
                           "ZNOTEDATA) VALUES (10, 'Shopping', ?1, 1, 1), (11, 'Old idea', ?1, 2, 2)"),
        {at});
    // The link in the middle of the chain: the body names ATT-1, this row has that identifier and
    // points with ZMEDIA to row 21, and row 21 gives the media identifier and the file name.
    db.exec(QStringLiteral("INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZIDENTIFIER, ZTYPEUTI, ZNOTE, ZMEDIA) "
                           "VALUES (20, 'ATT-1', 'public.jpeg', 10, 21)"));
    db.exec(QStringLiteral("INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZIDENTIFIER, ZFILENAME) VALUES (21, "
                           "'MEDIA-1', 'photo.jpg')"));
    // No inserted row mentions the folder 1_ABC, so the file has to be found by its media
    // identifier and name with that level in between.
    fixture.addFile(domain, QStringLiteral("Accounts/LocalAccount/Media/MEDIA-1/1_ABC/photo.jpg"), jpeg());
    fixture.write();

    ParserHarness h(IOSDataTypeNote | IOSDataTypeNoteAttachment);
    h.run(fixture.folder());
    QVERIFY(h.errors.isEmpty());
    const auto notes = h.typed<IOSNoteItem>(IOSDataTypeNote);
    QCOMPARE(notes.size(), 2);
    const auto shopping = notes.at(0);
    QCOMPARE(shopping->title(), QStringLiteral("Shopping"));
    QCOMPARE(shopping->isDeleted(), 0);
    QCOMPARE(shopping->date(), kDate);
    QCOMPARE(shopping->folder(), QStringLiteral("Notes"));
    const auto contents = shopping->contents();
    // The body is cut at the placeholder into the text before it, the attachment and the text
    // after it. The blanks on both sides stay with the texts.
    QCOMPARE(contents.size(), 3);
    // std::get throws if the part holds the other kind, so these lines check the order of text and
    // attachment as well as their contents.
    QCOMPARE(std::get<QString>(contents.at(0)), QStringLiteral("Shopping\nmilk "));
    const auto picture = std::get<std::shared_ptr<IOSAttachmentItem>>(contents.at(1));
    QCOMPARE(picture->name(), QStringLiteral("photo.jpg"));
    QCOMPARE(picture->type(), 1);
    QVERIFY(QFile::exists(picture->localPath()));
    QCOMPARE(std::get<QString>(contents.at(2)), QStringLiteral(" eggs"));
    // This note has no mark of its own; it counts as deleted because it is in the second folder.
    QCOMPARE(notes.at(1)->isDeleted(), 1);
    QCOMPARE(h.typed<IOSAttachmentItem>(IOSDataTypeNoteAttachment).size(), 1);
}

void TestBackupParse::oldNotes()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")), QStringLiteral("8.4"));
    fixture.setManifest(BackupFixture::Manifest::Mbdb);
    auto &db = fixture.database(
        kHome, QStringLiteral("Library/Notes/notes.sqlite"), {QStringLiteral("notes-ios8.sqlite")});
    db.exec(QStringLiteral("INSERT INTO ZNOTE (Z_PK, ZTITLE, ZMODIFICATIONDATE) VALUES (1, 'Plan', ?1)"),
        {BackupFixture::seconds2001(kDate)});
    db.exec(
        QStringLiteral("INSERT INTO ZNOTEBODY (ZOWNER, ZCONTENT) VALUES (1, 'Plan<div>a &amp; b</div>')"));
    fixture.write();
    ParserHarness h(IOSDataTypeNote);
    h.run(fixture.folder());
    const auto notes = h.typed<IOSNoteItem>(IOSDataTypeNote);
    QCOMPARE(notes.size(), 1);
    // The opening div starts a new line and the entity becomes a plain ampersand. The closing div
    // adds nothing, so there is no line break at the end.
    QCOMPARE(notes.at(0)->richText(), QStringLiteral("Plan\na & b"));
    QCOMPARE(notes.at(0)->date(), kDate);
}

// Fixes the order and number of the reports rather than their contents: one begin, rising
// progress, one list for each chosen type, one end. The second half does the same for a scan
// stopped at once.
void TestBackupParse::reportsAndProgress()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), smsSchemas());
    // C++ does not fix which of the two inner calls runs first. It does not matter here, since the
    // message stores only the handle's number and join() runs after both.
    join(db, addChat(db, QStringLiteral("+1"), 1), addMessage(db, QStringLiteral("x"), 1, false, 1));
    fixture.write();

    ParserHarness h(IOSDataTypeSMS | IOSDataTypeContact | IOSDataTypePhoto);
    h.run(fixture.folder());
    QCOMPARE(h.begins, 1);
    // The missing address book is reported as an error further down, and still the scan ends as
    // done. The result with errors is what the photo tests expect for lost or damaged records.
    QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDone});
    QVERIFY(!h.progress.isEmpty());
    // Each value must be larger than the one before, so a repeated value fails too.
    for (int i = 1; i < h.progress.size(); ++i)
        QVERIFY(h.progress.at(i) > h.progress.at(i - 1));
    QCOMPARE(h.progress.constLast(), 1.0f);
    // Each chosen type once; a type not chosen never.
    QCOMPARE(h.reports.value(IOSDataTypeSMS), 1);
    // The backup has no photos, but a chosen type is reported even when its list is empty, so that
    // a listener can tell an empty type from one not yet read.
    QCOMPARE(h.reports.value(IOSDataTypePhoto), 1);
    QCOMPARE(h.reports.value(IOSDataTypeContact), 1);
    QVERIFY(!h.reports.contains(IOSDataTypeSMSAttachment));
    // No address book in this backup: the type says so and comes empty.
    QVERIFY(h.hasError(IOSDataTypeContact, IOSDataParserErrorDatabaseMissing));
    QVERIFY(h.items.value(IOSDataTypeContact).isEmpty());

    // A stop right after the start still ends that start exactly once.
    ParserHarness stopped(IOSDataTypeAll);
    // Uses the parser directly, because run() would wait for the end and leave no scan to stop.
    stopped.parser.startParseWithBackupPath(fixture.folder());
    stopped.parser.stopParse();
    stopped.wait();
    QCOMPARE(stopped.finished.size(), 1);
    QCOMPARE(stopped.finished.at(0), quint64(IOSDataParserResultStopped));
    // The map has an entry for every type reported, even with an empty list, so this means that a
    // stopped scan reported no type at all.
    QVERIFY(stopped.items.isEmpty());
}

void TestBackupParse::deviceFilesAndFolders()
{
    QTemporaryDir dir;
    // Files handed over one by one while a device backup runs.
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"),
        {QStringLiteral("CallHistory-ios14.storedata")});
    db.exec(QStringLiteral("INSERT INTO ZCALLRECORD (Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, "
                           "ZANSWERED, ZCALLTYPE) VALUES (1, '+1', 0, 1, 0, 1, 1)"));
    fixture.write();
    ParserHarness h(IOSDataTypeCallHistory);
    h.parser.startParseDeviceBackup();
    // The first path is the one on the device, beginning with the domain; the second is where the
    // file lies now. With no manifest involved, the first is all that tells the parser which
    // database it has received.
    h.parser.parseDeviceFile(QStringLiteral("HomeDomain/Library/CallHistoryDB/CallHistory.storedata"),
        fixture.storedPath(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata")));
    // Tells the parser that no more files will come, so it has to be called before waiting for the
    // end of the pass.
    h.parser.parseDeviceFileFinished();
    h.wait();
    QCOMPARE(h.typed<IOSCallHistoryItem>(IOSDataTypeCallHistory).size(), 1);
    QCOMPARE(h.finished.size(), 1);

    // An exported photo folder.
    const QString photoFolder = dir.filePath(QStringLiteral("PhotoData"));
    // An exported folder has DCIM directly inside it, without the Media level of the backup's
    // paths.
    QDir().mkpath(photoFolder + QStringLiteral("/DCIM/100APPLE"));
    QFile photo(photoFolder + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write(jpeg());
    photo.close();
    ParserHarness photos(IOSDataTypePhoto);
    photos.parser.startParsePhotoWithBackupPath(photoFolder);
    photos.wait();
    const auto found = photos.typed<IOSPhotoItem>(IOSDataTypePhoto);
    QCOMPARE(found.size(), 1);
    // The item points to the exported file itself and not to a copy in a working folder.
    QCOMPARE(found.at(0)->localPath(), photo.fileName());
    // There is no library here to ask, and the photo still counts as existing. In photos(), a file
    // that the library does not mention gets -1 instead.
    QCOMPARE(found.at(0)->isDeleted(), 0);
}

void TestBackupParse::deviceBackupBesideExportedFolder_data()
{
    QTest::addColumn<QString>("order");
    // f: a device file handed over, e: the exported photo folder handed over,
    // w: the passes so far have ended.
    QTest::newRow("export after the first device file") << "fe";
    QTest::newRow("export before the device files") << "ef";
    QTest::newRow("export read before the device files arrive") << "ewf";
}

void TestBackupParse::deviceBackupBesideExportedFolder()
{
    // A device scan hands its exported photos over while its backup delivers
    // files: each pass reads its own files, in any order.
    QFETCH(QString, order);
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"),
        {QStringLiteral("CallHistory-ios14.storedata")});
    db.exec(QStringLiteral("INSERT INTO ZCALLRECORD (Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, "
                           "ZANSWERED, ZCALLTYPE) VALUES (1, '+1', 0, 1, 0, 1, 1)"));
    fixture.write();
    // Lies beside the backup folder and not in it, so neither pass can come upon the other's files
    // by itself.
    const QString photoFolder = dir.filePath(QStringLiteral("export/PhotoData"));
    QDir().mkpath(photoFolder + QStringLiteral("/DCIM/100APPLE"));
    QFile photo(photoFolder + QStringLiteral("/DCIM/100APPLE/IMG_0001.JPG"));
    QVERIFY(photo.open(QIODevice::WriteOnly));
    photo.write(jpeg());
    photo.close();

    ParserHarness h(IOSDataTypeCallHistory | IOSDataTypePhoto);
    h.parser.startParseDeviceBackup();
    // Plays the letters one by one. For ewf, the export is handed over and read to its end while
    // the device pass is open but has no file yet; the call history then arrives and must still be
    // read.
    for (const QChar step : order) {
        if (step == QLatin1Char('f'))
            h.parser.parseDeviceFile(QStringLiteral("HomeDomain/Library/CallHistoryDB/CallHistory.storedata"),
                fixture.storedPath(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata")));
        else if (step == QLatin1Char('e'))
            h.parser.startParsePhotoWithBackupPath(photoFolder);
        else
            h.wait();
    }
    // Comes after the last step in every order, so the device pass stays open while the export is
    // handed over.
    h.parser.parseDeviceFileFinished();
    h.wait();
    // One end report for each pass, both without errors. The lists are then taken from collected
    // and not from items, because a later report of the other pass could replace a list there, and
    // an item read by both passes would show up twice.
    QCOMPARE(h.finished, (QList<quint64> {IOSDataParserResultDone, IOSDataParserResultDone}));
    // The device pass reads no photo library, the export pass no call history.
    const IOSItemList calls = h.collected.value(IOSDataTypeCallHistory);
    QCOMPARE(calls.size(), 1);
    QVERIFY(item_cast<IOSCallHistoryItem>(calls.at(0)));
    const IOSItemList photos = h.collected.value(IOSDataTypePhoto);
    QCOMPARE(photos.size(), 1);
    QCOMPARE(item_cast<IOSPhotoItem>(photos.at(0))->localPath(), photo.fileName());
}

// Called from main(). The test object lives only for this call, and the result is zero when
// nothing failed, which main() relies on when it combines the suites.
int runBackupParseTests(int argc, char **argv)
{
    TestBackupParse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backupparse.moc"
