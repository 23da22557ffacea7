// The orchestrator on the real parser: reports cross to the GUI thread in one
// hop, and a manager destroyed while its scan runs stops the scan and is never
// entered again (run under the address sanitizer to see it).

#include "BackupFixture.h"

#include "DataManager/IOSDataManager.h"

#include "Sifterkit/IOSDataParser.h"
#include "Foundation/Dispatch.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

class ScanRecorder : public QObject, public IOSDataManagerDelegate
{
public:
    void dataManagerProgressDidChanged(IOSDataManager *, float) override
    {
        offMainThread |= !Dispatch::isMainThread();
        ++progress;
    }
    void dataManagerDidFetchedData(IOSDataManager *, const IOSItemList &, IOSDataType) override
    {
        offMainThread |= !Dispatch::isMainThread();
        ++fetches;
    }
    void dataManagerDidParseFinished(IOSDataManager *, quint64) override
    {
        offMainThread |= !Dispatch::isMainThread();
        ++finishes;
    }
    int progress = 0;
    int fetches = 0;
    int finishes = 0;
    bool offMainThread = false;
};

// A backup big enough that a scan is still reading when the test acts.
QString makeBackup(const QString &folder)
{
    BackupFixture fixture(folder);
    const QString home = QStringLiteral("HomeDomain");
    auto &sms = fixture.database(home, QStringLiteral("Library/SMS/sms.db"),
        {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")});
    auto &contacts = fixture.database(home, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    sms.begin();
    contacts.begin();
    sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+1555', 'SMS')"));
    sms.exec(QStringLiteral(
        "INSERT INTO chat (ROWID, guid, chat_identifier, service_name) VALUES (1, 'c', '+1555', 'SMS')"));
    for (int i = 1; i <= 40000; ++i) {
        sms.exec(
            QStringLiteral(
                "INSERT INTO message (ROWID, guid, text, handle_id, date) VALUES (?1, ?2, 'text', 1, ?1)"),
            {i, QStringLiteral("g%1").arg(i)});
        sms.exec(QStringLiteral("INSERT INTO chat_message_join (chat_id, message_id) VALUES (1, ?1)"), {i});
        if (i <= 10000)
            contacts.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First) VALUES (?1, ?2)"),
                {i, QStringLiteral("P%1").arg(i)});
    }
    sms.commit();
    contacts.commit();
    fixture.write();
    return fixture.folder();
}

} // namespace

class TestManagerScan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_backup = makeBackup(m_dir.filePath(QStringLiteral("b"))); }
    void reportsArriveOnTheGuiThread();
    void destroyedMidScan();

private:
    QTemporaryDir m_dir;
    QString m_backup;
};

void TestManagerScan::reportsArriveOnTheGuiThread()
{
    IOSDataManager manager;
    ScanRecorder recorder;
    manager.setDelegate(&recorder);
    manager.setDataSource(DataDisplaySourceITunes);
    manager.setSelectedDataType(IOSDataTypeSMS | IOSDataTypeContact);
    manager.startParseWithBackupPath(m_backup);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.finishes, 1, 60000);
    QCOMPARE(recorder.fetches, 2);
    QVERIFY(recorder.progress > 0);
    QVERIFY(!recorder.offMainThread);
    QCOMPARE(manager.contactModel()->items().size(), 10000);
}

void TestManagerScan::destroyedMidScan()
{
    for (int round = 0; round < 3; ++round) {
        auto *manager = new IOSDataManager;
        ScanRecorder recorder;
        manager->setDelegate(&recorder);
        manager->setDataSource(DataDisplaySourceITunes);
        manager->setSelectedDataType(IOSDataTypeSMS | IOSDataTypeContact);
        manager->startParseWithBackupPath(m_backup);
        // Destroyed once the scan has begun reading (its first progress), or,
        // in the last round, before the queued start reached the parser.
        if (round < 2)
            QTRY_VERIFY_WITH_TIMEOUT(recorder.progress > 0, 60000);
        delete manager;
        // The parser is left idle, and nothing it posted reaches the
        // destroyed manager or its delegate.
        IOSDataParser::shared()->waitUntilIdle();
        const int progress = recorder.progress;
        const int finishes = recorder.finishes;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(recorder.progress, progress);
        QCOMPARE(recorder.finishes, finishes);
        QCOMPARE(finishes, 0);
    }
    // The parser still serves a new manager afterwards.
    reportsArriveOnTheGuiThread();
}

int runManagerScanTests(int argc, char **argv)
{
    TestManagerScan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_managerscan.moc"
