// Readers on databases in the forms real devices write (tables left out,
// NULL columns, names stored as binary), and the order of the reports when
// several databases are read at once.

#include "BackupFixture.h"
#include "ParserHarness.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSCalendarItem.h"
#include "Sifterkit/IOSNoteItem.h"
#include "Sifterkit/IOSWhatsappSingleItem.h"
#include "Foundation/Localizable.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kWhatsApp = QStringLiteral("AppDomainGroup-group.net.whatsapp.WhatsApp.shared");

// Records the order of the reports besides what ParserHarness keeps.
class OrderHarness : public ParserHarness
{
public:
    using ParserHarness::ParserHarness;
    // Each of the three overrides hands the call on to ParserHarness before noting it. Without
    // that call the harness would miss the event, and the tests also read what it keeps, such as
    // items and finished.
    void dataParseDidBegined(IOSDataParser *p) override
    {
        ParserHarness::dataParseDidBegined(p);
        sequence << QStringLiteral("begin");
    }
    void dataParserDidFetchedData(IOSDataParser *p, const IOSItemList &list, IOSDataType type) override
    {
        ParserHarness::dataParserDidFetchedData(p, list, type);
        // One entry is added for each report, whatever the list holds, so a type reported with no
        // items still shows up and a type reported twice shows up twice.
        sequence << IOSDataTypeName(type);
    }
    void dataParserDidParseFinished(IOSDataParser *p, quint64 code) override
    {
        ParserHarness::dataParserDidParseFinished(p, code);
        sequence << QStringLiteral("end");
    }
    // Callbacks in the order they arrived: "begin", the names of the reported types, then "end". A
    // scan of two types that goes well leaves four entries.
    QStringList sequence;
};

// Flattens the sessions into one list, session after session, each with its messages in their own
// order. Items that are not sessions are skipped, so the size of the result counts messages and
// not chats.
QList<std::shared_ptr<IOSBaseSingleItem>> messagesOf(const IOSItemList &sessions)
{
    QList<std::shared_ptr<IOSBaseSingleItem>> out;
    for (const auto &item : sessions) {
        if (auto session = item_cast<IOSBaseSessionItem>(item)) {
            for (const auto &message : session->contents())
                out << item_cast<IOSBaseSingleItem>(message);
        }
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and noticesHaveTexts once for
// each row that its _data slot adds. Each test that reads a backup builds its own folder, so no
// test depends on what another left behind.
class TestRealForms : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void calendarWithNullEntityAndNoCalendarTable();
    void messagesWithoutChatTables();
    void whatsAppSenderNames();
    void noticesHaveTexts_data();
    void noticesHaveTexts();
    void lockedNoteSaysSo();
    void reportOrderUnderParallelReading();
};

// Rows with NULL in entity_type have to be told apart by their dates: a start and an end make an
// event, while a due date alone makes a reminder, which must stay out of the list.
void TestRealForms::calendarWithNullEntityAndNoCalendarTable()
{
    // Declared first and so destroyed last: the temporary folder is removed only after the fixture
    // and the harness working in it are gone.
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    // The store as a real device gave it: CalendarItem and Participant only.
    auto &db = fixture.database(
        kHome, QStringLiteral("Library/Calendar/Calendar.sqlitedb"), {QStringLiteral("Calendar.sqlitedb")});
    // calendar_id is 7 in each row, an ID that no table here explains. The reader has to keep such
    // events and must not take them for ones from a deleted calendar.
    const QString insert = QStringLiteral("INSERT INTO CalendarItem (summary, start_date, end_date, "
                                          "due_date, completion_date, calendar_id, entity_type) "
                                          "VALUES (?1, ?2, ?3, ?4, ?5, 7, ?6)");
    // An invalid QVariant is bound as NULL. This row has a start and an end one hour apart and no
    // type, and is still expected as an event.
    db.exec(insert,
        {QStringLiteral("null type event"), 700000000.0, 700003600.0, QVariant(), QVariant(), QVariant()});
    // The opposite case: no start or end, only due and completion dates, and no type. It must not
    // turn up among the events.
    db.exec(insert,
        {QStringLiteral("null type reminder"), QVariant(), QVariant(), 700000000.0, 700000100.0, QVariant()});
    db.exec(insert, {QStringLiteral("typed event"), 700100000.0, 700103600.0, QVariant(), QVariant(), 2});
    db.exec(insert, {QStringLiteral("typed reminder"), QVariant(), QVariant(), 700000000.0, QVariant(), 3});
    // The rows have to be in before write(), which lays down the backup folder that the harness
    // then scans.
    fixture.write();

    ParserHarness h(IOSDataTypeCalendar);
    h.run(fixture.folder());
    const auto events = h.typed<IOSCalendarItem>(IOSDataTypeCalendar);
    QStringList titles;
    for (const auto &event : events) {
        titles << event->title();
        // No Calendar table: nothing says the calendar was deleted.
        QCOMPARE(event->isDeleted(), 0);
    }
    // The comparison covers order as well as content: two of the four rows come back, the earlier
    // event first.
    QCOMPARE(titles, (QStringList {QStringLiteral("null type event"), QStringLiteral("typed event")}));
    QVERIFY(!h.hasError(IOSDataTypeCalendar, IOSDataParserErrorUnknownSchema));
}

// With no chat or join table nothing links a message to a chat, yet the three messages must still
// arrive inside a session and must not count as deleted for lack of that link.
void TestRealForms::messagesWithoutChatTables()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    // sms.db trimmed to handle and message, as some real copies are.
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), {QStringLiteral("sms.db")});
    db.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+15550001', 'SMS')"));
    for (int i = 1; i <= 3; ++i)
        db.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, handle_id, date, service, "
                               "is_from_me) VALUES (?1, ?2, ?3, 1, ?4, 'SMS', 0)"),
            {i, QStringLiteral("g%1").arg(i), QStringLiteral("text %1").arg(i), qint64(i) * 1000000000LL});
    fixture.write();

    // Both settings have to give the same result. If the messages were wrongly taken for deleted
    // ones, the run with false could drop them and the run with true could mark them.
    for (bool parseDeleted : {true, false}) {
        ParserHarness h(IOSDataTypeSMS, parseDeleted);
        h.run(fixture.folder());
        const auto messages = messagesOf(h.items.value(IOSDataTypeSMS));
        QCOMPARE(messages.size(), 3);
        for (const auto &message : messages)
            QCOMPARE(message->isDeleted(), 0);
        // constFirst() needs a list that is not empty. The size check above ensures this, since
        // three messages can only have come out of at least one session.
        QCOMPARE(h.items.value(IOSDataTypeSMS).constFirst()->isDeleted(), 0);
    }
}

// Four messages, each with a different source for the sender's name. A readable push name on the
// message itself is used; a binary one must never be shown, and the name then comes from the
// push-name table, the chat's partner or the number.
void TestRealForms::whatsAppSenderNames()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(kWhatsApp, QStringLiteral("ChatStorage.sqlite"),
        {QStringLiteral("WhatsApp-ChatStorage-ios15.sqlite")});
    const QString alice = QStringLiteral("15550001@s.whatsapp.net");
    const QString bob = QStringLiteral("15550002@s.whatsapp.net");
    const QString carol = QStringLiteral("15550003@s.whatsapp.net");
    // The push name as some versions keep it: base64 of a binary field.
    const QString binaryName = QStringLiteral("CLblxKIGIAA=");
    // A group chat. Its partner name is the group's title, so it must not stand in for a sender:
    // message 2 in this chat is expected to give the number and not "Group".
    db.exec(QStringLiteral("INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE) "
                           "VALUES (1, '1555-1600000000@g.us', 'Group', 1)"));
    db.exec(QStringLiteral("INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID, ZPARTNERNAME, ZSESSIONTYPE) "
                           "VALUES (2, ?1, 'Carol Partner', 0)"),
        {carol});
    db.exec(QStringLiteral("INSERT INTO ZWAPROFILEPUSHNAME (ZJID, ZPUSHNAME) VALUES (?1, 'Alice')"), {alice});
    // ?1 serves as both the key and the date, so message 3 also has date 3.
    const QString message = QStringLiteral("INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZTEXT, ZMESSAGETYPE, "
                                           "ZISFROMME, ZMESSAGEDATE, ZFROMJID, ZPUSHNAME) "
                                           "VALUES (?1, ?2, 'hi', 0, 0, ?1, ?3, ?4)");
    db.exec(message, {1, 1, alice, binaryName});
    db.exec(message, {2, 1, bob, binaryName});
    db.exec(message, {3, 2, carol, binaryName});
    // The same sender as message 2, now with a readable name. Message 2 is still expected to show
    // the number, so a name found on one message is not carried over to another.
    db.exec(message, {4, 1, bob, QStringLiteral("Bobby")});
    fixture.write();

    ParserHarness h(IOSDataTypeWhatsApp);
    h.run(fixture.folder());
    // Keyed by message ID, so the checks do not depend on the order of chats or messages. Two
    // messages with the same ID would overwrite each other, which the size check below would
    // catch.
    QHash<qint64, QString> senders;
    for (const auto &m : messagesOf(h.items.value(IOSDataTypeWhatsApp)))
        senders.insert(m->messageId(), m->from());
    QCOMPARE(senders.size(), 4);
    QCOMPARE(senders.value(1), QStringLiteral("Alice")); // the push-name table
    QCOMPARE(senders.value(2), QStringLiteral("15550002")); // nothing readable: the number
    QCOMPARE(senders.value(3), QStringLiteral("Carol Partner")); // the chat's partner
    QCOMPARE(senders.value(4), QStringLiteral("Bobby")); // a readable push name
}

// Builds the keys from the numbers 20 to 32 for both apps, such as WhatsAppNotice20 and
// ViberNotice20. That makes 26 rows, and the locked note is the 27th.
void TestRealForms::noticesHaveTexts_data()
{
    QTest::addColumn<QString>("key");
    for (int kind = 20; kind <= 32; ++kind) {
        QTest::addRow("WhatsApp %d", kind) << QStringLiteral("WhatsAppNotice%1").arg(kind);
        QTest::addRow("Viber %d", kind) << QStringLiteral("ViberNotice%1").arg(kind);
    }
    QTest::addRow("locked note") << QStringLiteral("NoteLocked");
}

void TestRealForms::noticesHaveTexts()
{
    QFETCH(QString, key);
    const QString text = Localizable::string(key);
    // A text equal to its key counts as missing, just like an empty one, so a lookup that hands
    // back the key fails here.
    QVERIFY2(!text.isEmpty() && text != key, qPrintable(key));
}

// The title is readable in the note's row, but the body is not. The note must still be listed
// under its title, with the notice in place of its text.
void TestRealForms::lockedNoteSaysSo()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &db = fixture.database(QStringLiteral("AppDomainGroup-group.com.apple.notes"),
        QStringLiteral("NoteStore.sqlite"), {QStringLiteral("NoteStore-ios17.sqlite")});
    db.exec(QStringLiteral("INSERT INTO ZICNOTEDATA (Z_PK, ZDATA) VALUES (1, ?1)"),
        {QByteArray::fromHex("8a1f0ce3b57d02aa41")});
    // ZNOTEDATA 1 points to the data row inserted above, and ZISPASSWORDPROTECTED 1 marks the note
    // as locked.
    db.exec(QStringLiteral("INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZNOTEDATA, "
                           "ZISPASSWORDPROTECTED, ZMODIFICATIONDATE1) "
                           "VALUES (1, 'Bank', 1, 1, 700000000)"));
    fixture.write();

    ParserHarness h(IOSDataTypeNote);
    h.run(fixture.folder());
    const auto notes = h.typed<IOSNoteItem>(IOSDataTypeNote);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.at(0)->title(), QStringLiteral("Bank"));
    QCOMPARE(notes.at(0)->richText(), Localizable::string(QStringLiteral("NoteLocked")));
    // The comparison above would also pass if both sides were the bare key. This one would not:
    // the search is case-sensitive, and "NoteLocked" has no lower-case "locked".
    QVERIFY(notes.at(0)->richText().contains(QLatin1String("locked")));
}

void TestRealForms::reportOrderUnderParallelReading()
{
    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &contacts = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    auto &sms = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"),
        {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")});
    auto &calls = fixture.database(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"),
        {QStringLiteral("CallHistory-ios14.storedata")});
    auto &whatsApp = fixture.database(kWhatsApp, QStringLiteral("ChatStorage.sqlite"),
        {QStringLiteral("WhatsApp-ChatStorage-ios15.sqlite")});
    // Enough rows that the readers overlap and report progress on the way.
    contacts.begin();
    sms.begin();
    calls.begin();
    whatsApp.begin();
    sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+1555', 'SMS')"));
    sms.exec(QStringLiteral(
        "INSERT INTO chat (ROWID, guid, chat_identifier, service_name) VALUES (1, 'c', '+1555', 'SMS')"));
    whatsApp.exec(
        QStringLiteral("INSERT INTO ZWACHATSESSION (Z_PK, ZCONTACTJID) VALUES (1, '1555@s.whatsapp.net')"));
    for (int i = 1; i <= 6000; ++i) {
        contacts.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First) VALUES (?1, ?2)"),
            {i, QStringLiteral("P%1").arg(i)});
        sms.exec(QStringLiteral(
                     "INSERT INTO message (ROWID, guid, text, handle_id, date) VALUES (?1, ?2, 't', 1, ?1)"),
            {i, QStringLiteral("g%1").arg(i)});
        // Ties each message to chat 1. Unlike in messagesWithoutChatTables, the chat tables exist
        // here.
        sms.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"), {i});
        calls.exec(
            QStringLiteral("INSERT INTO ZCALLRECORD (ZADDRESS, ZDATE, ZCALLTYPE) VALUES ('+1555', ?1, 1)"),
            {double(i)});
        whatsApp.exec(
            QStringLiteral(
                "INSERT INTO ZWAMESSAGE (Z_PK, ZCHATSESSION, ZTEXT, ZMESSAGEDATE) VALUES (?1, 1, 'w', ?1)"),
            {i});
    }
    // Each database got its rows inside one transaction, which spares a commit for every insert.
    // All four are committed before write() produces the backup.
    contacts.commit();
    sms.commit();
    calls.commit();
    whatsApp.commit();
    fixture.write();

    // Six types are asked for, but the fixture has no notes database. The note report is still
    // expected, in its place before WhatsApp.
    const IOSDataType types = IOSDataTypeContact | IOSDataTypeSMS | IOSDataTypeCallHistory
        | IOSDataTypeFaceTime | IOSDataTypeWhatsApp | IOSDataTypeNote;
    // An order that hangs on which reader finishes first could come out right once by luck, so the
    // same folder is scanned three times, each with a new harness.
    for (int run = 0; run < 3; ++run) {
        OrderHarness h(types);
        h.run(fixture.folder());
        // One begin, every type once in the order of the reader steps, one end.
        const QStringList expected {QStringLiteral("begin"), IOSDataTypeName(IOSDataTypeContact),
            IOSDataTypeName(IOSDataTypeSMS), IOSDataTypeName(IOSDataTypeCallHistory),
            IOSDataTypeName(IOSDataTypeFaceTime), IOSDataTypeName(IOSDataTypeNote),
            IOSDataTypeName(IOSDataTypeWhatsApp), QStringLiteral("end")};
        QCOMPARE(h.sequence, expected);
        QCOMPARE(h.finished, QList<quint64> {IOSDataParserResultDone});
        // Ensures that there are values between the first and the last, so the loop below has
        // something to compare. Each value must be higher than the one before: a repeated value
        // fails as much as a step back.
        QVERIFY(h.progress.size() > 2);
        for (int i = 1; i < h.progress.size(); ++i)
            QVERIFY(h.progress.at(i) > h.progress.at(i - 1));
        QCOMPARE(h.progress.constLast(), 1.0f);
        QCOMPARE(h.items.value(IOSDataTypeContact).size(), 6000);
        QCOMPARE(messagesOf(h.items.value(IOSDataTypeSMS)).size(), 6000);
        QCOMPARE(messagesOf(h.items.value(IOSDataTypeWhatsApp)).size(), 6000);
        QCOMPARE(h.items.value(IOSDataTypeCallHistory).size(), 6000);
    }

    // A stop while the databases are read ends the scan once, with nothing
    // reported after it.
    OrderHarness stopped(types);
    // Starting, stopping and waiting are separate calls here, in place of run(), so that the stop
    // can be asked for before the scan is waited for.
    stopped.parser.startParseWithBackupPath(fixture.folder());
    stopped.parser.stopParse();
    stopped.wait();
    QCOMPARE(stopped.finished, QList<quint64> {IOSDataParserResultStopped});
    // How many types were reported before the stop depends on timing and is left open. Only the
    // end is fixed: it comes last and comes once.
    QCOMPARE(stopped.sequence.constLast(), QStringLiteral("end"));
    QCOMPARE(stopped.sequence.count(QStringLiteral("end")), 1);
}

// Returns the result of qExec: 0 when every test passed, otherwise the number of failures.
int runRealFormTests(int argc, char **argv)
{
    TestRealForms test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_realforms.moc"
