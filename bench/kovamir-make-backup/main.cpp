// Builds a large synthetic, unencrypted backup folder for the scan bench:
//   kovamir-make-backup DIR [--messages N] [--conversations N] [--contacts N]
//                           [--calls N] [--photos N] [--version X.Y]
// Every database is made from the real schemas the tests use.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include "BackupFixture.h"

namespace {

const QString kHome = QStringLiteral("HomeDomain");

QByteArray tinyJpeg()
{
    return QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9");
}

void makeContacts(BackupFixture &fixture, int count)
{
    auto &db = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"), {QStringLiteral("AddressBook.sqlitedb")});
    db.begin();
    db.exec(QStringLiteral("INSERT INTO ABMultiValueLabel (value) VALUES ('_$!<Mobile>!$_'), ('_$!<Home>!$_')"));
    for (int i = 1; i <= count; ++i) {
        db.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First, Last, Organization, Note) VALUES (?1, ?2, ?3, ?4, ?5)"),
                {i, QStringLiteral("First%1").arg(i), QStringLiteral("Last%1").arg(i), QStringLiteral("Company %1").arg(i % 97),
                 QStringLiteral("Note of contact %1").arg(i)});
        db.exec(QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES (?1, 3, 0, 1, ?2)"),
                {i, QStringLiteral("+1 555 %1").arg(i, 7, 10, QLatin1Char('0'))});
        db.exec(QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES (?1, 4, 1, 2, ?2)"),
                {i, QStringLiteral("person%1@example.com").arg(i)});
    }
    db.commit();
}

void makeMessages(BackupFixture &fixture, int messages, int conversations)
{
    auto &db = fixture.database(kHome, QStringLiteral("Library/SMS/sms.db"), {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")}, true);
    conversations = qMax(1, conversations);
    db.begin();
    for (int c = 1; c <= conversations; ++c) {
        const QString address = QStringLiteral("+1555%1").arg(c, 7, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (?1, ?2, 'iMessage')"), {c, address});
        db.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) VALUES (?1, ?2, 45, ?3, 'iMessage')"),
                {c, QString(QStringLiteral("iMessage;-;") + address), address});
        db.exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (?1, ?1)"), {c});
    }
    const qint64 start = BackupFixture::nanoseconds2001(QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC));
    for (int m = 1; m <= messages; ++m) {
        const int chat = 1 + (m % conversations);
        const bool body = m % 10 == 0; // some texts only in the archived body
        const QString text = QStringLiteral("Message %1 of the generated backup, with a few words.").arg(m);
        db.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, attributedBody, handle_id, is_from_me, date, service, is_sent) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'iMessage', ?6)"),
                {m, QStringLiteral("msg-%1").arg(m), body ? QVariant() : QVariant(text), body ? QVariant(BackupFixture::attributedBody(text)) : QVariant(),
                 chat, m % 2, start + qint64(m) * 60'000'000'000LL});
        // One in a thousand is recently deleted.
        if (m % 1000 == 0)
            db.exec(QStringLiteral("INSERT INTO chat_recoverable_message_join (chat_id, message_id, delete_date) VALUES (?1, ?2, 1)"), {chat, m});
        else
            db.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?1, ?2, 0)"), {chat, m});
    }
    db.commit();
    // The newest message only in the write-ahead log, as on a phone.
    db.beginWalOnly();
    db.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, handle_id, date, service) VALUES (?1, 'msg-wal', 'newest', 1, ?2, 'iMessage')"),
            {messages + 1, start + qint64(messages + 1) * 60'000'000'000LL});
    db.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"), {messages + 1});
}

void makeCalls(BackupFixture &fixture, int count)
{
    auto &db = fixture.database(kHome, QStringLiteral("Library/CallHistoryDB/CallHistory.storedata"), {QStringLiteral("CallHistory-ios14.storedata")});
    const double start = BackupFixture::seconds2001(QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC));
    db.begin();
    for (int i = 1; i <= count; ++i) {
        const bool faceTime = i % 10 == 0;
        db.exec(QStringLiteral("INSERT INTO ZCALLRECORD (Z_PK, ZADDRESS, ZDATE, ZDURATION, ZORIGINATED, ZANSWERED, ZCALLTYPE, ZSERVICE_PROVIDER) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
                {i, QStringLiteral("+1555%1").arg(i % 5000, 7, 10, QLatin1Char('0')), start + i * 600.0, double(i % 300), i % 2, i % 3 != 0,
                 faceTime ? 8 : 1, faceTime ? QStringLiteral("com.apple.FaceTime") : QStringLiteral("com.apple.Telephony")});
    }
    db.commit();
}

void makePhotos(BackupFixture &fixture, int count)
{
    const QString roll = QStringLiteral("CameraRollDomain");
    auto &db = fixture.database(roll, QStringLiteral("Media/PhotoData/Photos.sqlite"), {QStringLiteral("Photos-ios14.sqlite")});
    const double start = BackupFixture::seconds2001(QDateTime(QDate(2022, 1, 1), QTime(0, 0), Qt::UTC));
    const QByteArray jpeg = tinyJpeg();
    db.begin();
    for (int i = 1; i <= count; ++i) {
        const bool video = i % 20 == 0;
        const QString folder = QStringLiteral("DCIM/%1APPLE").arg(100 + i / 1000);
        const QString name = QStringLiteral("IMG_%1.%2").arg(i % 10000, 4, 10, QLatin1Char('0')).arg(video ? QStringLiteral("MOV") : QStringLiteral("JPG"));
        db.exec(QStringLiteral("INSERT INTO ZASSET (ZDIRECTORY, ZFILENAME, ZDATECREATED, ZKIND, ZTRASHEDSTATE) VALUES (?1, ?2, ?3, ?4, ?5)"),
                {folder, name, start + i * 3600.0, video ? 1 : 0, i % 100 == 7 ? 1 : 0});
        fixture.addFile(roll, QStringLiteral("Media/") + folder + QLatin1Char('/') + name, jpeg);
    }
    db.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds a large synthetic iOS backup folder."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("Folder to create (must not exist or be empty)."));
    const QCommandLineOption messages(QStringLiteral("messages"), QStringLiteral("Messages."), QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption conversations(QStringLiteral("conversations"), QStringLiteral("Conversations."), QStringLiteral("n"), QStringLiteral("2000"));
    const QCommandLineOption contacts(QStringLiteral("contacts"), QStringLiteral("Contacts."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption calls(QStringLiteral("calls"), QStringLiteral("Calls."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption photos(QStringLiteral("photos"), QStringLiteral("Photo entries."), QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("iOS version."), QStringLiteral("x.y"), QStringLiteral("17.0"));
    parser.addOptions({messages, conversations, contacts, calls, photos, version});
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString folder = parser.positionalArguments().constFirst();
    if (QDir(folder).exists() && !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QTextStream(stderr) << "kovamir-make-backup: " << folder << " is not empty\n";
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    BackupFixture fixture(folder, parser.value(version));
    makeContacts(fixture, parser.value(contacts).toInt());
    makeMessages(fixture, parser.value(messages).toInt(), parser.value(conversations).toInt());
    makeCalls(fixture, parser.value(calls).toInt());
    makePhotos(fixture, parser.value(photos).toInt());
    fixture.write();
    QTextStream(stdout) << "backup written to " << folder << " in " << timer.elapsed() / 1000.0 << " s\n";
    return 0;
}
