#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "BackupFixture.h"
#include "IOSBaseSessionItem.h"
#include "IOSContactItem.h"
#include "ParserHarness.h"

namespace {

const QString kHome = QStringLiteral("HomeDomain");
const QString kSms = QStringLiteral("Library/SMS/sms.db");

enum class Damage {
    None,
    MissingDatabase,
    RowWithoutFile,
    TruncatedDatabase,
    GarbageDatabase,
    UnknownSchema,
    EscapingFileId,
    MalformedInfoPlist,
    GarbageManifest,
    EncryptedUnreadable,
};

void overwrite(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestBadInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void damagedBackup_data();
    void damagedBackup();
};

void TestBadInput::damagedBackup_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<quint64>("error");     // expected error report, 0 none
    QTest::addColumn<bool>("contactsRead"); // the rest of the scan goes on
    QTest::addColumn<quint64>("result");

    const quint64 sms = quint64(IOSDataTypeSMS);
    QTest::newRow("intact") << Damage::None << quint64(0) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("database not in the backup") << Damage::MissingDatabase << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseMissing) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("manifest row without its file") << Damage::RowWithoutFile << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseMissing) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("truncated database") << Damage::TruncatedDatabase << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseCorrupt) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("not a database") << Damage::GarbageDatabase << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseCorrupt) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("unknown schema") << Damage::UnknownSchema << IOSDataParser::makeError(sms, IOSDataParserErrorUnknownSchema) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("file ID leaving the backup") << Damage::EscapingFileId << IOSDataParser::makeError(sms, IOSDataParserErrorDatabaseMissing) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("malformed Info.plist") << Damage::MalformedInfoPlist << quint64(0) << true << quint64(IOSDataParserResultDone);
    QTest::newRow("Manifest.db is garbage") << Damage::GarbageManifest << IOSDataParser::makeError(0, IOSDataParserErrorNoManifest) << false << quint64(IOSDataParserResultFailed);
    QTest::newRow("encrypted") << Damage::EncryptedUnreadable << IOSDataParser::makeError(0, IOSDataParserErrorEncrypted) << false << quint64(IOSDataParserResultFailed);
}

void TestBadInput::damagedBackup()
{
    QFETCH(Damage, damage);
    QFETCH(quint64, error);
    QFETCH(bool, contactsRead);
    QFETCH(quint64, result);

    QTemporaryDir dir;
    BackupFixture fixture(dir.filePath(QStringLiteral("b")));
    auto &contacts = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"), {QStringLiteral("AddressBook.sqlitedb")});
    contacts.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First) VALUES (1, 'Ann')"));
    if (damage == Damage::EncryptedUnreadable)
        fixture.setEncrypted(true);
    if (damage == Damage::RowWithoutFile) {
        fixture.addMissingFile(kHome, kSms);
    } else if (damage == Damage::EscapingFileId) {
        // A row naming a file outside the backup; a database sits there.
        FixtureDatabase outside(dir.filePath(QStringLiteral("outside.db")), false);
        outside.execScript(QStringLiteral("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);"));
        fixture.addRawManifestRow(QStringLiteral("../outside.db"), kHome, kSms, 1);
    } else if (damage != Damage::MissingDatabase) {
        auto &sms = fixture.database(kHome, kSms, damage == Damage::UnknownSchema ? QStringList{} : QStringList{QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")});
        if (damage == Damage::UnknownSchema) {
            sms.execScript(QStringLiteral("CREATE TABLE notes (id INTEGER);"));
        } else {
            sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+1', 'SMS')"));
            sms.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'c', '+1')"));
            sms.begin();
            for (int i = 0; i < 400; ++i) {
                sms.exec(QStringLiteral("INSERT INTO message (guid, text, handle_id, date) VALUES (?1, ?2, 1, ?3)"),
                         {QStringLiteral("g%1").arg(i), QStringLiteral("message number %1 with some text to fill pages").arg(i), i});
                sms.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"), {sms.lastInsertId()});
            }
            sms.commit();
        }
    }
    fixture.write();

    const QString smsPath = fixture.storedPath(kHome, kSms);
    switch (damage) {
    case Damage::TruncatedDatabase: {
        QFile file(smsPath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 3));
        break;
    }
    case Damage::GarbageDatabase:
        overwrite(smsPath, QByteArray(5000, '\x5a'));
        break;
    case Damage::MalformedInfoPlist:
        overwrite(fixture.folder() + QStringLiteral("/Info.plist"), QByteArrayLiteral("<?xml version=\"1.0\"?><plist><dict><key>"));
        break;
    case Damage::GarbageManifest:
    case Damage::EncryptedUnreadable:
        overwrite(fixture.folder() + QStringLiteral("/Manifest.db"), QByteArray(8192, '\x13'));
        break;
    default:
        break;
    }
    const auto before = BackupFixture::hashTree(fixture.folder());
    const auto outsideBefore = BackupFixture::hashTree(dir.path());

    ParserHarness h(IOSDataTypeSMS | IOSDataTypeContact);
    h.run(fixture.folder());

    QCOMPARE(h.finished, QList<quint64>{result});
    if (error)
        QVERIFY2(h.errors.contains(error), qPrintable(QStringLiteral("errors: %1").arg(h.errors.size())));
    else
        QVERIFY(h.errors.isEmpty());
    QCOMPARE(h.typed<IOSContactItem>(IOSDataTypeContact).size(), contactsRead ? 1 : 0);
    if (damage == Damage::None)
        QCOMPARE(h.typed<IOSBaseSessionItem>(IOSDataTypeSMS).at(0)->contents().size(), 400);
    if (damage == Damage::EscapingFileId)
        QVERIFY(h.items.value(IOSDataTypeSMS).isEmpty());
    // Nothing in the backup, nor beside it, was changed.
    QCOMPARE(BackupFixture::hashTree(fixture.folder()), before);
    QCOMPARE(BackupFixture::hashTree(dir.path()), outsideBefore);
}

int runBadInputTests(int argc, char **argv)
{
    TestBadInput test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_badinput.moc"
