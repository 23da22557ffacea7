// Recover to device: chosen messages of a scanned backup merged into a fresh
// backup of a simulated device and restored to it, contacts written into its
// address book, the Find My prompt and the entry's checks, and every
// scripted failure — each read back the way a user would find it: through
// the device's next backup, read by the parser.

#include "BackupFixture.h"
#include "PrivateHome.h"
#include "WindowWatch.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/FindMyiPhoneTipWin.h"
#include "Results/LeftDataViewController.h"
#include "Results/RestoreContactToDeviceWinCtr.h"
#include "Results/RestoreManager.h"
#include "Results/RestoreSMSToDeviceWinCtr.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"
#include "DataManager/IOSDataManager.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceContactManager.h"
#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSContactItem.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/Clock.h"

#include "../Handsetlink/DeviceBackupFixture.h"
#include "../Sifterkit/ParserHarness.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

namespace {

// Nanoseconds in a second. The sms.db dates below are seconds since 2001 times this, so 700000000
// s becomes 7e17, well inside a qint64. Write the seconds as qint64 before multiplying, as the
// rows do, or the product overflows an int.
const qint64 kNs = 1000000000LL;

// Looked up on each call rather than kept, so no test or clock holds a pointer across
// resetForTesting().
SimulatedDeviceBackend *backend()
{
    return IOSDeviceManager::shareManager()->simulatedBackend();
}

// Null while nothing is connected. Call it again after a restore instead of keeping the pointer:
// the restarted device is a different object. The tests connect one device each, so the first is
// the one meant.
IOSDevicePtr firstDevice()
{
    const QList<IOSDevicePtr> devices = IOSDeviceManager::shareManager()->devices();
    return devices.isEmpty() ? nullptr : devices.constFirst();
}

// The sheets' titles can hold rich text with colours, so the text is laid out as HTML and only its
// words are compared. A test that cares about the colour has to read text() itself.
QString plain(const QLabel *label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// A simulated device with two messages from +15550100 and two contacts.
QString makeDevice(
    const QString &folder, const QString &udid, const QJsonObject &script = {}, const QJsonObject &extra = {})
{
    QJsonObject json = DeviceBackupFixture::description(udid);
    QJsonObject fullScript = script;
    // Inserted after the caller's script is copied, so it wins over a passcodePrompt the caller
    // sets. A test that needs a device without the prompt has to write its JSON itself, as
    // passcodeWindowDoesNotHoldUpTheRestore() does.
    fullScript.insert(
        QStringLiteral("passcodePrompt"), true); // iOS 16.4 asks for the passcode during backups
    json.insert(QStringLiteral("script"), fullScript);
    // Applied last, so a key in extra replaces the one from the description. A "script" key passed
    // here would throw away the script just built, passcodePrompt included.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    DeviceFolderFixture::writeJson(folder, json);
    DeviceBackupFixture::writeContent(folder);
    return folder;
}

// The scanned backup: the device's conversation (a message it has and one
// it lost) and a conversation it no longer has at all.
void writeScanBackup(const QString &folder)
{
    BackupFixture fixture(folder, QStringLiteral("16.4.1"));
    // Both schema files are needed: the inserts below fill the message tables as well as the chat
    // and join tables that tie messages to conversations.
    auto &sms = fixture.database(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"),
        {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")});
    // The row ids chosen here are what the message rows and chat_handle_join refer to: handle 1
    // with chat 1, handle 2 with chat 2.
    sms.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, '+15550100', 'SMS'), (2, "
                            "'+15550199', 'iMessage')"));
    sms.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) VALUES "
                            "(1, 'SMS;-;+15550100', 45, '+15550100', 'SMS'), (2, 'iMessage;-;+15550199', 45, "
                            "'+15550199', 'iMessage')"));
    sms.exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (1, 1), (2, 2)"));
    // Rows 1 and 2 belong to the conversation the device still has, rows 3 and 4 to the one it
    // lost. The guid g1 marks the message present on both sides; the lost- guids must come back
    // through the merge. The extra nanosecond on row 1 vanishes when dates are printed in whole
    // seconds, so it reads back as 700000000 s.
    const struct
    {
        int id;
        const char *guid;
        const char *text;
        int handle;
        int fromMe;
        qint64 date;
        const char *service;
        int chat;
    } rows[] = {
        {1, "g1", "hello 1", 1, 0, (qint64(700000000) * kNs) + 1, "SMS", 1},
        {2, "lost-1", "see you at the station", 1, 1, qint64(700000500) * kNs, "SMS", 1},
        {3, "lost-2", "Dinner at eight?", 2, 0, qint64(690000000) * kNs, "iMessage", 2},
        {4, "lost-3", "Yes, booked a table", 2, 1, qint64(690000120) * kNs, "iMessage", 2},
    };
    for (const auto &r : rows) {
        // ?5 is bound once and used twice, for is_from_me and is_sent, so row 2 with fromMe 1 is
        // stored as a sent message and row 1 with 0 as a received one. Every row counts as
        // delivered.
        sms.exec(QStringLiteral("INSERT INTO message (ROWID, guid, text, handle_id, is_from_me, date, "
                                "service, is_sent, is_delivered) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?5, 1)"),
            {r.id, QString::fromLatin1(r.guid), QString::fromUtf8(r.text), r.handle, r.fromMe, r.date,
                QString::fromLatin1(r.service)});
        // message_date repeats the message's own date; keep the two equal when changing a row, or
        // the join table and the message table disagree about the order.
        sms.exec(QStringLiteral(
                     "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (?1, ?2, ?3)"),
            {r.chat, r.id, r.date});
    }
    fixture.write();
}

// Every conversation of a backup's messages, by identifier.
QHash<QString, std::shared_ptr<IOSBaseSessionItem>> conversations(const QString &backup)
{
    // Runs the parser over the backup for messages only. Sessions are keyed by identifier, so two
    // sessions with one identifier would collapse into the later one, and a size check on the
    // result counts distinct identifiers.
    ParserHarness harness(IOSDataTypeSMS);
    harness.run(backup);
    QHash<QString, std::shared_ptr<IOSBaseSessionItem>> out;
    for (const auto &session : harness.typed<IOSBaseSessionItem>(IOSDataTypeSMS))
        out.insert(session->identifier(), session);
    return out;
}

// "text|from|to|received|date" of each message of a conversation, oldest first.
QStringList describe(const std::shared_ptr<IOSBaseSessionItem> &session)
{
    QStringList out;
    // A conversation that is missing from the hash arrives here as null; the empty list then fails
    // the comparison with a readable difference instead of crashing the test.
    if (!session)
        return out;
    for (const auto &item : session->contents()) {
        const auto m = item_cast<IOSBaseSingleItem>(item);
        // The sender is empty for a sent message and the recipient is empty for a received one,
        // and the flag prints as 1 or 0. Row 2 of the scan gives "see you at the
        // station||+15550100|0|" followed by its date.
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(m->text(), m->from(), m->to())
                   .arg(m->isReceived())
                   .arg(m->sendDate().toString(Qt::ISODate));
    }
    return out;
}

// Receives one backup's end.
class BackupWaiter : public QObject, public IOSBackupManagerDelegate
{
public:
    // Called with 0 and the backup's folder on success, and with another code on failure. The
    // initial -1 stands for a backup that never reported, so that case counts as a failure too.
    void backupManagerResultPathError(IOSBackupManager *, int r, const QString &p, int) override
    {
        result = r;
        path = p;
    }
    int result = -1;
    QString path;
};

// The device's next backup of the chosen categories (the way its data is read back).
QString nextBackup(const QString &parent, quint32 categories)
{
    // Takes over the shared manager's delegate, so anything else listening to backups stops
    // hearing about them from here on. The tests pass 0x10 to read messages back and 0x8 to read
    // contacts back.
    BackupWaiter waiter;
    IOSBackupManager *manager = IOSBackupManager::shareManager();
    manager->setDelegate(&waiter);
    manager->backupDevice(firstDevice(), parent, false, categories, true);
    // Blocks until the backup has ended or 30 seconds have passed; the result is read straight
    // afterwards. An empty path means the backup failed or did not report in time.
    manager->waitForDone(30000);
    return waiter.result == 0 ? waiter.path : QString();
}

// A clock that unplugs the device at the first wait of the restore step, or
// holds the backup at its first wait until it is stopped.
class ScriptedClock : public Clock
{
public:
    // The requested duration is ignored, so scripted delays cost no real time unless a hold is
    // set. The tests that rely on these hooks all give their device a stepDelayMs of 1. It is
    // called from the code doing the work, which is why the holds are atomics.
    void sleepFor(int, const std::atomic<bool> *stop) override
    {
        // Step 3 is the writing to the device, after the backup and the merge. The udid is cleared
        // after use, so the device is unplugged once and later waits pass straight through.
        if (!unplugUdid.isEmpty() && RestoreManager::shareManager()->restoreStep() == 3) {
            backend()->disconnect(unplugUdid);
            unplugUdid.clear();
        }
        // Ends when the test lowers the flag or when the caller's stop flag is raised. Without a
        // stop flag only the test can end it, which is why cleanup() lowers it first.
        while (holdBackup.load() && !(stop && stop->load()))
            QThread::msleep(2);
        // Unlike the hold above, this one ignores the stop flag: it ends only when the test
        // releases it or the step is no longer 3. That lets a test click Cancel while the restore
        // is pinned in place.
        while (holdRestore.load() && RestoreManager::shareManager()->restoreStep() == 3)
            QThread::msleep(2);
    }
    QString unplugUdid;
    std::atomic<bool> holdBackup {false};
    std::atomic<bool> holdRestore {false}; // holds the device restore until released
};

// Builds the content a restore sheet takes from parsed conversations, with every message chosen.
// The identifiers are listed by hand because a QHash has no fixed order and the content should be
// the same on every run; a conversation that is missing is skipped.
QVariantList chooseAll(const QHash<QString, std::shared_ptr<IOSBaseSessionItem>> &scanned)
{
    IOSItemList sessions;
    for (const QString &id : {QStringLiteral("+15550100"), QStringLiteral("+15550199")}) {
        const auto session = scanned.value(id);
        if (!session)
            continue;
        IOSItemList chosen;
        for (const auto &message : session->contents()) {
            message->setSelected(1);
            chosen << message;
        }
        // Marking a message is not enough here: the session also gets the list of its chosen
        // messages before messageRestoreContent() turns the sessions into restore content.
        session->setSelectedContents(chosen);
        sessions << session;
    }
    return DataDisplayViewController::messageRestoreContent(sessions);
}

// Stands in for the page that owns the results screen. It counts the end of parsing and the
// requests to restore a social app, and ignores the navigation calls. Its source decides which
// road the recover button takes and which events are recorded.
class Owner : public QObject, public DataDisplayViewDelegate
{
public:
    explicit Owner(DataDisplaySource s)
        : source(s)
    { }
    void backToPreviousPage() override { }
    void backToHomePage() override { }
    DataDisplaySource dataDisplaySource() override { return source; }
    void parsingEnd() override { ++ends; }
    void restoreSocialAppToDevice() override { ++socialRestores; }
    DataDisplaySource source;
    int ends = 0;
    int socialRestores = 0;
};

// The results screen on a scanned backup with the messages in front.
bool showMessagesOf(DataDisplayViewController &screen, Owner &owner, const QString &backup)
{
    screen.view()->resize(1000, 640);
    screen.view()->show();
    // Parsing ends later, through parsingEnd() on the owner, so the wait below has to run the
    // event loop. It needs an owner whose count is still 0; with a used one it would return at
    // once, before the new parse is done.
    screen.startParseWithBackupPath(backup);
    if (!QTest::qWaitFor([&owner] { return owner.ends > 0; }, 30000))
        return false;
    // Selecting the row by hand puts the messages in front. The check after it makes sure the
    // screen really switched, since the recover button acts on what is current.
    screen.tableViewSelectionDidChanged(screen.leftDataViewController()->entityForType(IOSDataTypeSMS));
    return screen.currentDataTypeEntity() && screen.currentDataTypeEntity()->type() == IOSDataTypeSMS;
}

// Checks every message, as the user's check boxes do.
void checkEveryMessage(DataDisplayViewController &screen)
{
    // Works on the screen's own model, so the recover button later finds the messages chosen.
    // Skipping this call is how entryChecks() gets the case with nothing chosen.
    for (const auto &item : screen.dataManager()->modelForType(IOSDataTypeSMS)->items()) {
        for (const auto &m : item_cast<IOSBaseSessionItem>(item)->contents())
            m->setSelected(1);
    }
}

// Looks for an exact category and action among the events recorded since init() cleared them, so a
// check that an event is absent covers just the current test or data row.
bool hasEvent(const QString &category, const QString &action)
{
    for (const GAEvent &event : VXGALogManager::shared()->recordedEvents()) {
        if (event.category == category && event.action == action)
            return true;
    }
    return false;
}

} // namespace

// init() and cleanup() run around every test and every data row, while the folder, the parent
// window and the two overrides last for the whole run. A test therefore gets a fresh device
// manager, clock and event list, but needs folder names of its own.
class TestRestoreToDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void messagesMergedRestoredAndReadBack();
    void contactsRestoredAndReadBack();
    void stoppedContactRestoreWritesNothing();
    void failuresLeaveTheDeviceAsItWas_data();
    void failuresLeaveTheDeviceAsItWas();
    void cancelDuringBackupSendsAStopEvent();
    void cancelDuringDeviceRestoreWaitsForItsEnd();
    void entryChecks_data();
    void entryChecks();
    void findMyPromptThenRestoreFromTheScreen();
    void socialAppBackupIsRestoredByItsOwner();
    void encryptedBackupsAskForThePasswordFirst();
    void contactsFromTheScreen();
    void passcodeWindowDoesNotHoldUpTheRestore();

private:
    // Restores the content and waits for the sheet's outcome text.
    QString restoreMessages(const QVariantList &content, const QString &source);

    // Shared by all tests. Some data rows build their scanned backup once here and reuse it, so a
    // test must not change a scan folder that another row reads.
    QTemporaryDir m_dir;
    QWidget m_parent;
    // Also handed to Clock as the device layer's clock; kept here so a test can raise and lower
    // its holds while a restore is running.
    std::shared_ptr<ScriptedClock> m_clock;
};

void TestRestoreToDevice::initTestCase()
{
    Helper::setNetworkOverrideForTesting(1);
    // The free-space answer is pinned at 1e12, so the disk of the computer running the tests
    // cannot decide an outcome. The device's own room is scripted separately, through freeBytes.
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    m_parent.resize(900, 600);
    m_parent.show();
}

void TestRestoreToDevice::init()
{
    // Drops devices left by an earlier test, so firstDevice() can only return what this test
    // connects.
    IOSDeviceManager::shareManager()->resetForTesting();
    m_clock = std::make_shared<ScriptedClock>();
    // Must be in place before a test connects a device or starts a restore, because the scripted
    // holds and the unplugging happen inside this clock's sleepFor().
    Clock::setCurrent(Clock::DeviceLayer, m_clock);
    VXGALogManager::shared()->clearRecordedEvents();
}

void TestRestoreToDevice::cleanup()
{
    // Has to come before the waits: if a test failed while holding the backup, the worker would
    // still sit in sleepFor() and the next line would run into its timeout.
    m_clock->holdBackup = false;
    IOSBackupManager::shareManager()->waitForDone(30000);
    IOSDeviceContactManager::shareManager()->waitForDone(30000);
    // Waits with the event loop running, so endings that are still queued for this thread get
    // delivered before the devices are reset.
    QTRY_VERIFY_WITH_TIMEOUT(!IOSBackupManager::shareManager()->isBackingUp(), 30000);
    // Only after the workers have ended, since sleepFor() reaches into the shared managers that
    // are reset on the next line.
    Clock::setCurrent(Clock::DeviceLayer, nullptr);
    IOSDeviceManager::shareManager()->resetForTesting();
}

// Drives one restore through its sheet and returns the words the user is left with. Problems come
// back as text in parentheses, which can never equal an expected title, so the caller's QCOMPARE
// fails and prints what went wrong.
QString TestRestoreToDevice::restoreMessages(const QVariantList &content, const QString &source)
{
    RestoreSMSToDeviceWinCtr sheet;
    sheet.startRestore(content, firstDevice(), source);
    sheet.beginSheet(&m_parent, [](int) {});
    if (!QTest::qWaitFor([&sheet] { return sheet.isFinished(); }, 60000))
        return QStringLiteral("(no outcome)");
    // One more turn of the event loop, so that updates queued at the moment the sheet finished are
    // applied before its labels are read.
    QTest::qWait(0);
    const QString text = plain(sheet.lblTitle());
    // A finished sheet must offer OK instead of Cancel and hide its progress bar. If not, the
    // prefix makes the comparison fail even when the title itself is right.
    if (sheet.cancelBtn()->text() != QLatin1String("OK") || sheet.progress()->isVisible())
        return QStringLiteral("(unfinished look) ") + text;
    return text;
}

void TestRestoreToDevice::messagesMergedRestoredAndReadBack()
{
    const QString folder = makeDevice(
        m_dir.filePath(QStringLiteral("device-messages")), QStringLiteral("00008030-AAAA00000001"));
    QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan"));
    writeScanBackup(scan);
    const auto scanned = conversations(scan);
    // Checked before the restore, so that a broken scan fixture is not mistaken for a merge that
    // lost a conversation.
    QCOMPARE(scanned.size(), 2);
    const QVariantList content = chooseAll(scanned);

    QCOMPARE(restoreMessages(content, scan),
        QStringLiteral("Restore messages successfully. Your device will restart!"));
    QVERIFY(hasEvent(QStringLiteral("RecoveryRate"), QStringLiteral("RecoveryDeviceSuccess")));
    // The device restarts: it comes back as a new object.
    QTRY_VERIFY_WITH_TIMEOUT(firstDevice() && firstDevice()->deviceState() == DeviceStateNormal, 10000);

    // Reads the result through a new backup rather than from the merged folder, which proves that
    // the messages arrived on the device itself.
    const QString after = nextBackup(m_dir.filePath(QStringLiteral("after1")), 0x10);
    QVERIFY(!after.isEmpty());
    const auto restored = conversations(after);
    // Turns seconds since 2001 into the text describe() gives, by adding the 978307200 seconds
    // between 1970 and 2001. 700000000 becomes 1678307200, which is 2023-03-08T20:26:40Z.
    auto at = [](qint64 seconds2001) {
        return QDateTime::fromSecsSinceEpoch(seconds2001 + 978307200, Qt::UTC).toString(Qt::ISODate);
    };
    // The device's own messages stay, the lost one joins them, not doubled.
    QCOMPARE(describe(restored.value(QStringLiteral("+15550100"))),
        (QStringList {QStringLiteral("hello 1|+15550100||1|%1").arg(at(700000000)),
            QStringLiteral("hello 2|+15550100||1|%1").arg(at(700000000)),
            QStringLiteral("see you at the station||+15550100|0|%1").arg(at(700000500))}));
    // The conversation the device had lost is back with its sender and dates.
    QCOMPARE(describe(restored.value(QStringLiteral("+15550199"))),
        (QStringList {QStringLiteral("Dinner at eight?|+15550199||1|%1").arg(at(690000000)),
            QStringLiteral("Yes, booked a table||+15550199|0|%1").arg(at(690000120))}));
    // The service must survive the merge: this conversation is iMessage while the other one is
    // SMS, so a merge that used one service for everything would be caught here.
    QCOMPARE(restored.value(QStringLiteral("+15550199"))->service(), QStringLiteral("iMessage"));

    // The same messages again add nothing.
    QCOMPARE(restoreMessages(content, scan),
        QStringLiteral("Restore messages successfully. Your device will restart!"));
    // The device is gone for a moment while it restarts. Without this wait nextBackup() could be
    // handed a null device or one that is not ready.
    QTRY_VERIFY_WITH_TIMEOUT(firstDevice() && firstDevice()->deviceState() == DeviceStateNormal, 10000);
    const auto again = conversations(nextBackup(m_dir.filePath(QStringLiteral("after2")), 0x10));
    QCOMPARE(describe(again.value(QStringLiteral("+15550100"))),
        describe(restored.value(QStringLiteral("+15550100"))));
    QCOMPARE(describe(again.value(QStringLiteral("+15550199"))),
        describe(restored.value(QStringLiteral("+15550199"))));
    // Comparing the two known conversations would not notice a third one, such as a duplicate chat
    // made by the second merge; the count does.
    QCOMPARE(again.size(), 2);
}

// Writes one contact with many kinds of field and one with just a name, then reads both back
// through the device's next backup and compares field by field with the objects that were sent.
void TestRestoreToDevice::contactsRestoredAndReadBack()
{
    const QString folder = makeDevice(
        m_dir.filePath(QStringLiteral("device-contacts")), QStringLiteral("00008030-AAAA00000002"));
    QVERIFY(backend()->connect(folder));

    auto contact = std::make_shared<IOSContactItem>();
    contact->setFirst(QStringLiteral("Zoë"));
    contact->setMiddle(QStringLiteral("M."));
    contact->setLast(QStringLiteral("Ortega"));
    contact->setPrefix(QStringLiteral("Dr."));
    contact->setNickName(QStringLiteral("Zo"));
    contact->setOrganization(QStringLiteral("Harbour Works"));
    contact->setDepartment(QStringLiteral("Design"));
    contact->setJopTitle(QStringLiteral("Lead"));
    contact->setNote(QStringLiteral("Met at the fair; likes tea"));
    // The birthday travels as text in month-day-year order, here 23 April 1988, and must come back
    // in the same form, because it is compared as a string below.
    contact->setBirthday(QStringLiteral("04-23-1988 00:00:00"));
    IOSContactPhoneInfo phone;
    // The wrapped form is how iOS stores its built-in labels. The parser gives back the bare word,
    // so the checks below compare title() with "Mobile" and not with this string.
    phone.setOrgLabel(QStringLiteral("_$!<Mobile>!$_"));
    phone.setPhoneNumber(QStringLiteral("+1 555 0142"));
    IOSContactPhoneInfo work;
    work.setOrgLabel(QStringLiteral("_$!<Work>!$_"));
    work.setPhoneNumber(QStringLiteral("+1 555 0143"));
    contact->setPhoneInfos({phone, work});
    IOSContactEmailInfo email;
    email.setOrgLabel(QStringLiteral("_$!<Home>!$_"));
    email.setEmail(QStringLiteral("zoe@example.com"));
    contact->setEmailInfos({email});
    IOSContactUrlInfo url;
    url.setOrgLabel(QStringLiteral("_$!<HomePage>!$_"));
    url.setUrl(QStringLiteral("https://example.com/zoe"));
    contact->setUrlInfos({url});
    IOSContactAddressInfo address;
    address.setOrgLabel(QStringLiteral("_$!<Home>!$_"));
    address.setStreet(QStringLiteral("12 Quay Street"));
    address.setCity(QStringLiteral("Portsmouth"));
    address.setZip(QStringLiteral("PO1 3AX"));
    address.setCountry(QStringLiteral("United Kingdom"));
    contact->setAddressInfos({address});
    // Has no phone, mail or address, to show that a contact without optional fields is written
    // too.
    auto plainOne = std::make_shared<IOSContactItem>();
    plainOne->setFirst(QStringLiteral("Kai"));
    plainOne->setLast(QStringLiteral("Berg"));

    RestoreContactToDeviceWinCtr sheet;
    // Starts at a value that is not the success code, so the wait below cannot pass before the
    // callback has really been called with 0.
    qint64 code = 99;
    sheet.startRestore({contact, plainOne}, firstDevice(), [&code](qint64 c) { code = c; });
    sheet.beginSheet(&m_parent, [](int) {});
    QTRY_COMPARE_WITH_TIMEOUT(code, qint64(0), 30000);
    QCOMPARE(plain(sheet.lblTitle()), QStringLiteral("Restoring contacts successfully. 100%"));
    // Reads the raw text on purpose: plain() would strip the markup that carries the theme colour.
    QVERIFY(sheet.lblTitle()->text().contains(ColorManager::themeColor().name()));
    QCOMPARE(sheet.cancelBtn()->text(), QStringLiteral("OK"));

    const QString after = nextBackup(m_dir.filePath(QStringLiteral("contacts-after")), 0x8);
    ParserHarness harness(IOSDataTypeContact);
    harness.run(after);
    QHash<QString, std::shared_ptr<IOSContactItem>> byName;
    for (const auto &c : harness.typed<IOSContactItem>(IOSDataTypeContact))
        byName.insert(c->first() + u' ' + c->last(), c);
    // Two contacts from the device's own data plus the two written here. Names are the keys, so a
    // contact written twice would not raise this number.
    QCOMPARE(byName.size(), 4); // Ann Lee and Bo Ray were there already
    const auto read = byName.value(QStringLiteral("Zoë Ortega"));
    // Must stand before the field checks: it leaves the test when the contact is missing, where
    // the lines below would follow a null pointer.
    QVERIFY(read);
    QCOMPARE(read->middle(), contact->middle());
    QCOMPARE(read->prefix(), contact->prefix());
    QCOMPARE(read->nickName(), contact->nickName());
    QCOMPARE(read->organization(), contact->organization());
    QCOMPARE(read->department(), contact->department());
    QCOMPARE(read->jopTitle(), contact->jopTitle());
    QCOMPARE(read->note(), contact->note());
    QCOMPARE(read->birthday(), contact->birthday());
    QCOMPARE(read->phoneInfos().size(), 2);
    // The order matters as well as the numbers: the mobile number was set first and has to be read
    // back first.
    QCOMPARE(read->phoneInfos().at(0).phoneNumber(), phone.phoneNumber());
    QCOMPARE(read->phoneInfos().at(0).title(), QStringLiteral("Mobile"));
    QCOMPARE(read->phoneInfos().at(1).phoneNumber(), work.phoneNumber());
    QCOMPARE(read->phoneInfos().at(1).title(), QStringLiteral("Work"));
    // value(0) gives an empty entry when the list is empty, so a lost mail address fails the
    // comparison; at(0) would stop the whole test program.
    QCOMPARE(read->emailInfos().value(0).email(), email.email());
    QCOMPARE(read->emailInfos().value(0).title(), QStringLiteral("Home"));
    QCOMPARE(read->urlInfos().value(0).url(), url.url());
    QCOMPARE(read->addressInfos().size(), 1);
    QCOMPARE(read->addressInfos().at(0).street(), address.street());
    QCOMPARE(read->addressInfos().at(0).city(), address.city());
    QCOMPARE(read->addressInfos().at(0).zip(), address.zip());
    QCOMPARE(read->addressInfos().at(0).country(), address.country());
    QVERIFY(byName.contains(QStringLiteral("Kai Berg")));
    QVERIFY(byName.contains(QStringLiteral("Ann Lee")));
}

// Each row breaks the restore at another stage: two in the backup, one in the merge and two while
// the device is being restored. The script column is played by the simulated device; the damage
// column names what the test does itself.
void TestRestoreToDevice::failuresLeaveTheDeviceAsItWas_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("damage");
    QTest::newRow("backup fails") << QJsonObject {{QStringLiteral("backupResult"), 1}} << QString();
    QTest::newRow("device full") << QJsonObject {{QStringLiteral("backupError"), 23}} << QString();
    QTest::newRow("merge fails") << QJsonObject() << QStringLiteral("smsNotADatabase");
    QTest::newRow("restore fails") << QJsonObject {{QStringLiteral("restoreResult"), 1}} << QString();
    QTest::newRow("device unplugged")
        << QJsonObject {{QStringLiteral("stepDelayMs"), 1}} << QStringLiteral("unplug");
}

void TestRestoreToDevice::failuresLeaveTheDeviceAsItWas()
{
    QFETCH(QJsonObject, script);
    QFETCH(QString, damage);
    // The udid comes from the row's name, so each row has a device and a folder of its own in the
    // shared directory. The hash is cut to at most eight digits and padded with zeros: 1234 would
    // give 00008030-BBBB00001234.
    const QString udid
        = QStringLiteral("00008030-BBBB%1")
              .arg(QTest::currentDataTag() ? qHash(QString::fromLatin1(QTest::currentDataTag())) % 100000000
                                           : 0,
                  8, 10, QLatin1Char('0'));
    const QString folder = makeDevice(m_dir.filePath(QStringLiteral("device-%1").arg(udid)), udid, script);
    if (damage == QLatin1String("smsNotADatabase")) {
        // The file keeps its place in the backup but holds 4096 letters instead of a database, so
        // the backup still succeeds and the failure comes when the merge opens it. The QFile
        // closes at the end of this block, which gets the bytes to disk before the tree is hashed.
        QFile sms(BackupFixture(folder + QStringLiteral("/backup"))
                      .storedPath(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db")));
        QVERIFY(sms.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sms.write(QByteArray(4096, 'x'));
    }
    if (damage == QLatin1String("unplug"))
        m_clock->unplugUdid = udid;
    QVERIFY(backend()->connect(folder));
    // Taken after the damage and before the restore, so the deliberate change is part of the
    // starting state and any later difference comes from the restore.
    const auto before = BackupFixture::hashTree(folder + QStringLiteral("/backup"));

    const QString scan = m_dir.filePath(QStringLiteral("scan-failures"));
    if (!QFileInfo::exists(scan))
        writeScanBackup(scan);
    QCOMPARE(restoreMessages(chooseAll(conversations(scan)), scan),
        QStringLiteral("Failed to restore messages to device."));
    QVERIFY(!hasEvent(QStringLiteral("RecoveryRate"), QStringLiteral("RecoveryDeviceSuccess")));
    // The sheet can report failure while the backup worker is still winding down; the tree is
    // compared only once nothing works on it any more.
    IOSBackupManager::shareManager()->waitForDone(30000);
    QCOMPARE(BackupFixture::hashTree(folder + QStringLiteral("/backup")), before);
    // The unchanged hash covers the device's data; this covers the folder of the first restore,
    // which must not have been left behind either.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/restored/restore-1")));
}

void TestRestoreToDevice::cancelDuringBackupSendsAStopEvent()
{
    const QString folder = makeDevice(m_dir.filePath(QStringLiteral("device-cancel")),
        QStringLiteral("00008030-AAAA00000003"), QJsonObject {{QStringLiteral("stepDelayMs"), 1}});
    QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan-cancel"));
    writeScanBackup(scan);
    // Raised before the restore starts, so the backup is sure to be still running when Cancel is
    // clicked, however fast the machine is.
    m_clock->holdBackup = true;

    RestoreSMSToDeviceWinCtr sheet;
    sheet.startRestore(chooseAll(conversations(scan)), firstDevice(), scan);
    sheet.beginSheet(&m_parent, [](int) {});
    QTRY_VERIFY(IOSBackupManager::shareManager()->isBackingUp());
    // "No" keeps it running; "Yes" stops it and closes the sheet.
    whenModal([](QWidget *box) {
        QTest::mouseClick(box->findChild<QKColorButton *>(QStringLiteral("rightButton")), Qt::LeftButton);
    });
    // The answer to the box is arranged before the click, because the click does not return until
    // the box has been closed.
    QTest::mouseClick(sheet.cancelBtn(), Qt::LeftButton);
    QVERIFY(sheet.window()->isVisible());
    QVERIFY(!RestoreManager::shareManager()->isStop());
    whenModal([](QWidget *box) {
        QTest::mouseClick(box->findChild<QKColorButton *>(QStringLiteral("leftButton")), Qt::LeftButton);
    });
    QTest::mouseClick(sheet.cancelBtn(), Qt::LeftButton);
    QVERIFY(!sheet.window()->isVisible());
    // holdBackup is still raised here. The stop flag set by "Yes" is what ends the hold in
    // sleepFor(), so this also shows that the stop reaches the waiting backup. The sheet closes at
    // once but finishes later.
    QTRY_VERIFY_WITH_TIMEOUT(sheet.isFinished(), 30000);
    QCOMPARE(plain(sheet.lblTitle()), QStringLiteral("Failed to restore messages to device."));
    QTRY_VERIFY(hasEvent(QStringLiteral("RecoveryRate"), QStringLiteral("RecoveryDeviceStop")));
    QVERIFY(!hasEvent(QStringLiteral("RecoveryRate"), QStringLiteral("RecoveryDeviceSuccess")));
}

// Once the device is being written to, Cancel cannot stop the restore: the
// sheet says so and stays, and the restore ends as it would have.
void TestRestoreToDevice::cancelDuringDeviceRestoreWaitsForItsEnd()
{
    const QString folder = makeDevice(m_dir.filePath(QStringLiteral("device-cancel-late")),
        QStringLiteral("00008030-AAAA00000013"), QJsonObject {{QStringLiteral("stepDelayMs"), 1}});
    QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan-cancel-late"));
    writeScanBackup(scan);
    m_clock->holdRestore = true;

    RestoreSMSToDeviceWinCtr sheet;
    sheet.startRestore(chooseAll(conversations(scan)), firstDevice(), scan);
    sheet.beginSheet(&m_parent, [](int) {});
    // The hold keeps the step at 3 once it is reached, so everything up to the release below
    // happens while the device is being written to.
    QTRY_COMPARE_WITH_TIMEOUT(RestoreManager::shareManager()->restoreStep(), 3, 30000);
    // Shared with the two nested handlers, which copy the pointer, so the text stays valid
    // whenever they run.
    auto told = std::make_shared<QString>();
    whenModal([told](QWidget *box) {
        // "Yes, cancel", then the notice that it cannot be stopped.
        QTest::mouseClick(box->findChild<QKColorButton *>(QStringLiteral("leftButton")), Qt::LeftButton);
        // Set up only after the first box has been answered, so that it catches the notice that
        // follows and not the box that is just closing.
        whenModal([told](QWidget *notice) {
            if (auto *field = notice->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                *told = field->stringValue();
            QTest::mouseClick(
                notice->findChild<QKColorButton *>(QStringLiteral("rightButton")), Qt::LeftButton);
        });
    });
    QTest::mouseClick(sheet.cancelBtn(), Qt::LeftButton);
    QTRY_VERIFY(!told->isEmpty());
    QVERIFY2(told->contains(QStringLiteral("can no longer be stopped")), qPrintable(*told));
    QVERIFY(sheet.window()->isVisible());
    QVERIFY(!RestoreManager::shareManager()->isStop());
    // Needed for the restore to end at all, because this hold does not listen to a stop.
    m_clock->holdRestore = false;
    QTRY_VERIFY_WITH_TIMEOUT(sheet.isFinished(), 30000);
    QVERIFY(sheet.window()->isVisible());
    QTRY_VERIFY(hasEvent(QStringLiteral("RecoveryRate"), QStringLiteral("RecoveryDeviceSuccess")));
}

// An empty message means the restore is expected to start and succeed. The last two rows mark the
// limit on both sides: 99999999 free bytes are refused, and 100000000 are just enough.
void TestRestoreToDevice::entryChecks_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing chosen") << QStringLiteral("none")
                                    << QStringLiteral("Please select the data you want to recover.");
    QTest::newRow("no device") << QStringLiteral("noDevice")
                               << QStringLiteral("Please connect the device you want to restore.");
    QTest::newRow("device nearly full") << QStringLiteral(
        "free:99999999") << QStringLiteral("Insufficient storage space! Please clean up and try again.");
    QTest::newRow("just enough room") << QStringLiteral("free:100000000") << QString();
}

void TestRestoreToDevice::entryChecks()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    const QString udid
        = QStringLiteral("00008030-CCCC%1")
              .arg(QTest::currentDataTag() ? qHash(QString::fromLatin1(QTest::currentDataTag())) % 100000000
                                           : 0,
                  8, 10, QLatin1Char('0'));
    QJsonObject extra;
    // The number after the five characters of "free:" becomes the device's freeBytes, so
    // "free:99999999" gives 99999999. The other rows keep the value from the standard description.
    if (setup.startsWith(QLatin1String("free:")))
        extra.insert(QStringLiteral("freeBytes"), setup.mid(5).toDouble());
    const QString folder = makeDevice(m_dir.filePath(QStringLiteral("device-%1").arg(udid)), udid, {}, extra);
    if (setup != QLatin1String("noDevice"))
        QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan-entry"));
    if (!QFileInfo::exists(scan))
        writeScanBackup(scan);

    // Declared before the screen, so it is destroyed after it; the screen calls back into its
    // owner and must not outlive it.
    Owner owner(DataDisplaySourceITunes);
    DataDisplayViewController screen(&owner, nullptr);
    QVERIFY(showMessagesOf(screen, owner, scan));
    if (setup != QLatin1String("none")) {
        checkEveryMessage(screen);
    }
    auto shown = std::make_shared<QString>();
    // Armed only when a message is expected. The handler keeps the text and closes the box, and
    // the click below returns after that, so the text can be compared straight away.
    if (!message.isEmpty()) {
        whenModal([shown](QWidget *box) {
            if (auto *field = box->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                *shown = field->stringValue();
            QTest::mouseClick(box->findChild<QKColorButton *>(QStringLiteral("rightButton")), Qt::LeftButton);
        });
    }
    screen.recoverToDeviceButton()->show();
    QTest::mouseClick(screen.recoverToDeviceButton(), Qt::LeftButton);
    if (!message.isEmpty()) {
        QCOMPARE(*shown, message);
        // A refused entry must stop before a restore sheet is even created, not merely show the
        // message.
        QVERIFY(!screen.restoreSMSWinCtr());
        return;
    }
    QVERIFY(screen.restoreSMSWinCtr());
    QTRY_VERIFY_WITH_TIMEOUT(screen.restoreSMSWinCtr()->isFinished(), 60000);
    QCOMPARE(plain(screen.restoreSMSWinCtr()->lblTitle()),
        QStringLiteral("Restore messages successfully. Your device will restart!"));
    // The events depend on the data and the source: messages give "Message", and an owner with the
    // iTunes source gives the iTunes click event.
    QVERIFY(hasEvent(QStringLiteral("RecoverProportion"), QStringLiteral("Message")));
    QVERIFY(hasEvent(QStringLiteral("RecoverFromiTunes"), QStringLiteral("iTunesClickRecover")));
}

// Walks the prompt through its three answers: Try Again while the setting is still on, Try Again
// after it was turned off, and Cancel.
void TestRestoreToDevice::findMyPromptThenRestoreFromTheScreen()
{
    const QString udid = QStringLiteral("00008030-AAAA00000004");
    const QString folder = makeDevice(m_dir.filePath(QStringLiteral("device-findmy")), udid, {},
        QJsonObject {{QStringLiteral("findMyIphone"), true}});
    QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan-findmy"));
    writeScanBackup(scan);

    Owner owner(DataDisplaySourceITunes);
    DataDisplayViewController screen(&owner, nullptr);
    QVERIFY(showMessagesOf(screen, owner, scan));
    checkEveryMessage(screen);
    screen.recoverToDeviceButton()->show();
    QTest::mouseClick(screen.recoverToDeviceButton(), Qt::LeftButton);

    FindMyiPhoneTipWin *prompt = screen.findMyiPhoneWinCtr();
    QVERIFY(prompt);
    QVERIFY(prompt->window()->isVisible());
    QCOMPARE(prompt->titleFeild()->text(),
        QStringLiteral("Before restoring, please turn off the \"Find My iPhone\" on your device."));
    QCOMPARE(prompt->stepFeild(2)->text(), QStringLiteral("2. Click \"Find My\"."));
    QVERIFY(!prompt->stepImageView(4)->pixmap().isNull());
    QCOMPARE(prompt->btnHeightConstraint(), 64);
    // Still on: Try Again changes nothing.
    QTest::mouseClick(prompt->rightButton(), Qt::LeftButton);
    // The device still reports the setting as on, so the prompt has to stay and no restore may
    // begin.
    QVERIFY(prompt->window()->isVisible());
    QVERIFY(!screen.restoreSMSWinCtr());
    // Turned off on the device: Try Again goes on to the restore.
    QJsonObject description = DeviceBackupFixture::description(udid);
    // writeJson() gets a whole new description, so the script that makeDevice() had added must be
    // put in again, or the device would lose its passcode prompt.
    description.insert(QStringLiteral("script"), QJsonObject {{QStringLiteral("passcodePrompt"), true}});
    description.insert(QStringLiteral("findMyIphone"), false);
    DeviceFolderFixture::writeJson(folder, description);
    // Rewriting the file is not enough: the connected device takes the new setting only when told
    // to read its JSON again.
    QVERIFY(backend()->updateFromJson(udid));
    QTest::mouseClick(prompt->rightButton(), Qt::LeftButton);
    // The prompt's return code is 1 when the way is free for the restore and 0 when the user
    // cancelled, as checked further down.
    QCOMPARE(prompt->returnCode(), 1);
    QVERIFY(!prompt->window()->isVisible());
    QVERIFY(screen.restoreSMSWinCtr());
    QTRY_VERIFY_WITH_TIMEOUT(screen.restoreSMSWinCtr()->isFinished(), 60000);
    QCOMPARE(plain(screen.restoreSMSWinCtr()->lblTitle()),
        QStringLiteral("Restore messages successfully. Your device will restart!"));

    // Cancel ends the road without a restore.
    QTRY_VERIFY_WITH_TIMEOUT(firstDevice() && firstDevice()->deviceState() == DeviceStateNormal, 10000);
    description.insert(QStringLiteral("findMyIphone"), true);
    DeviceFolderFixture::writeJson(folder, description);
    QVERIFY(backend()->updateFromJson(udid));
    // The screen still holds the finished sheet of the first restore, so "no new restore" shows as
    // an unchanged pointer, not as null.
    RestoreSMSToDeviceWinCtr *earlier = screen.restoreSMSWinCtr();
    QTest::mouseClick(screen.recoverToDeviceButton(), Qt::LeftButton);
    // A second click must make a new prompt; the old one already carries its return code of 1.
    QVERIFY(screen.findMyiPhoneWinCtr() && screen.findMyiPhoneWinCtr() != prompt);
    QTest::mouseClick(screen.findMyiPhoneWinCtr()->leftButton(), Qt::LeftButton);
    QCOMPARE(screen.findMyiPhoneWinCtr()->returnCode(), 0);
    QCOMPARE(screen.restoreSMSWinCtr(), earlier);
}

void TestRestoreToDevice::socialAppBackupIsRestoredByItsOwner()
{
    Owner owner(DataDisplaySourceSocialApp);
    DataDisplayViewController screen(&owner, nullptr);
    screen.view()->show();
    screen.recoverToDeviceButton()->show();
    // Nothing was parsed in this test, so the button is enabled by hand to let the click through.
    screen.recoverToDeviceButton()->setEnabled(true);
    QTest::mouseClick(screen.recoverToDeviceButton(), Qt::LeftButton);
    // The request is handed to the owner exactly once, and the screen opens none of its own
    // windows, even though no device is connected.
    QCOMPARE(owner.socialRestores, 1);
    QVERIFY(!screen.restoreSMSWinCtr() && !screen.restoreContactWinCtr() && !screen.findMyiPhoneWinCtr());
}

// With an encrypted device the password window comes before the restore sheet. A wrong password
// keeps it open; the right one turns backup encryption off on the device, and only then does the
// restore run.
void TestRestoreToDevice::encryptedBackupsAskForThePasswordFirst()
{
    const QString udid = QStringLiteral("00008030-AAAA00000005");
    const QString folder = makeDevice(m_dir.filePath(QStringLiteral("device-encrypted")), udid, {},
        QJsonObject {{QStringLiteral("backupEncrypted"), true},
            {QStringLiteral("backupPassword"), QStringLiteral("harbour 42")},
            {QStringLiteral("backupPasswordIterations"), 1000}});
    QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan-encrypted"));
    writeScanBackup(scan);
    Owner owner(DataDisplaySourceITunes);
    DataDisplayViewController screen(&owner, nullptr);
    QVERIFY(showMessagesOf(screen, owner, scan));
    checkEveryMessage(screen);
    screen.recoverToDeviceButton()->show();
    QTest::mouseClick(screen.recoverToDeviceButton(), Qt::LeftButton);

    EnterEncryptPasswordWinCtr *password = screen.passwordCtr();
    QVERIFY(password && password->window()->isVisible());
    QVERIFY(!screen.restoreSMSWinCtr());
    QTest::keyClicks(password->passwordField(), QStringLiteral("wrong"));
    QTest::mouseClick(password->okButton(), Qt::LeftButton);
    // The password is checked in the background, so the refusal needs a wait. The window stays
    // open for another try.
    QTRY_COMPARE_WITH_TIMEOUT(
        password->errorLabel()->text(), EnterEncryptPasswordWinCtr::refusedText(), 10000);
    QVERIFY(password->window()->isVisible());
    // keyClicks() types after what is already there; without clearing, the second try would send
    // "wrongharbour 42".
    password->passwordField()->clear();
    QTest::keyClicks(password->passwordField(), QStringLiteral("harbour 42"));
    QTest::mouseClick(password->okButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(screen.restoreSMSWinCtr(), 10000);
    QVERIFY(!password->window()->isVisible());
    // Starts as true, so a call that left it untouched would fail the check below instead of
    // passing by accident.
    bool encrypted = true;
    QString left;
    QVERIFY(backend()->backupPasswordState(udid, &encrypted, &left));
    QVERIFY(!encrypted);
    QTRY_VERIFY_WITH_TIMEOUT(screen.restoreSMSWinCtr()->isFinished(), 60000);
    QCOMPARE(plain(screen.restoreSMSWinCtr()->lblTitle()),
        QStringLiteral("Restore messages successfully. Your device will restart!"));
}

// A stop between two contacts: the stop is reported and the device's
// address book keeps only what it had.
void TestRestoreToDevice::stoppedContactRestoreWritesNothing()
{
    const QString folder = makeDevice(m_dir.filePath(QStringLiteral("device-contacts-stop")),
        QStringLiteral("00008030-AAAA00000009"), QJsonObject {{QStringLiteral("stepDelayMs"), 1}});
    QVERIFY(backend()->connect(folder));

    // Records the manager's calls in order and asks for the stop from inside the first success,
    // which puts the stop exactly between two contacts.
    struct Listener : QObject, IOSDeviceContactManagerDelegate
    {
        ScriptedClock *clock = nullptr;
        QStringList events;
        void IOSDeviceContactManagerRestoreDidBegin(IOSDeviceContactManager *, qint64) override
        {
            events << QStringLiteral("begin");
        }
        void IOSDeviceContactManagerRestoreDidCompleted(IOSDeviceContactManager *, qint64, qint64) override
        {
            events << QStringLiteral("completed");
        }
        void IOSDeviceContactManagerRestoreDidStop(IOSDeviceContactManager *) override
        {
            events << QStringLiteral("stop");
        }
        void IOSDeviceContactManagerRestoreingSuccessed(
            IOSDeviceContactManager *manager, qint64, qint64) override
        {
            events << QStringLiteral("ok");
            // The restore waits after this contact until the stop is asked.
            manager->stopRestore();
            // Lowered only after the stop has been asked. The other way round, the worker could
            // leave its wait and go on to the second contact before it sees the stop.
            clock->holdBackup = false;
        }
        void IOSDeviceContactManagerRestoreingFailed(
            IOSDeviceContactManager *, qint32, qint64, qint64) override
        {
            events << QStringLiteral("failed");
        }
    } listener;
    listener.clock = m_clock.get();

    QList<std::shared_ptr<IOSContactItem>> contacts;
    // Three contacts, so two are still waiting when the stop arrives after the first.
    for (const char *first : {"Kai", "Lia", "Mo"}) {
        auto contact = std::make_shared<IOSContactItem>();
        contact->setFirst(QString::fromLatin1(first));
        contact->setLast(QStringLiteral("Stopped"));
        contacts << contact;
    }
    // Before restoreDevice(), so the worker cannot run past the first contact's wait before the
    // listener has acted.
    m_clock->holdBackup = true;
    IOSDeviceContactManager *manager = IOSDeviceContactManager::shareManager();
    manager->setDelegate(&listener);
    manager->restoreDevice(firstDevice(), contacts);
    QTRY_VERIFY_WITH_TIMEOUT(listener.events.contains(QStringLiteral("stop")), 30000);
    QVERIFY(manager->waitForDone(30000));
    // The listener lives on this test's stack, so the shared manager must let go of it. The type
    // is spelled out because nullptr alone does not tell the template what it is.
    manager->setDelegate<Listener>(nullptr);
    // One success and then the stop: neither a second contact nor a "completed" may follow.
    QCOMPARE(listener.events,
        (QStringList {QStringLiteral("begin"), QStringLiteral("ok"), QStringLiteral("stop")}));

    const QString after = nextBackup(m_dir.filePath(QStringLiteral("contacts-after-stop")), 0x8);
    ParserHarness harness(IOSDataTypeContact);
    harness.run(after);
    QStringList names;
    for (const auto &c : harness.typed<IOSContactItem>(IOSDataTypeContact))
        names << c->first() + u' ' + c->last();
    names.sort();
    // Kai was reported as written before the stop, yet none of the three may be in the address
    // book: a stopped restore keeps nothing of what it had done.
    QCOMPARE(names, (QStringList {QStringLiteral("Ann Lee"), QStringLiteral("Bo Ray")}));
}

void TestRestoreToDevice::contactsFromTheScreen()
{
    const QString folder = makeDevice(
        m_dir.filePath(QStringLiteral("device-screen-contacts")), QStringLiteral("00008030-AAAA00000007"));
    QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan-contacts"));
    BackupFixture fixture(scan);
    fixture.addContactAndMessages(1); // the contact "Ann"
    fixture.write();

    // The source decides the event names checked below: with an iCloud backup the success is
    // recorded under the iCloud category.
    Owner owner(DataDisplaySourceICloudBackup);
    DataDisplayViewController screen(&owner, nullptr);
    screen.view()->show();
    screen.startParseWithBackupPath(scan);
    QTRY_VERIFY_WITH_TIMEOUT(owner.ends > 0, 30000);
    screen.tableViewSelectionDidChanged(screen.leftDataViewController()->entityForType(IOSDataTypeContact));
    const IOSItemList found = screen.dataManager()->modelForType(IOSDataTypeContact)->items();
    QCOMPARE(found.size(), 1);
    found.first()->setSelected(1);
    screen.recoverToDeviceButton()->show();
    QTest::mouseClick(screen.recoverToDeviceButton(), Qt::LeftButton);
    QVERIFY(screen.restoreContactWinCtr());
    QTRY_VERIFY_WITH_TIMEOUT(screen.restoreContactWinCtr()->isFinished(), 30000);
    QTRY_COMPARE(plain(screen.restoreContactWinCtr()->lblTitle()),
        QStringLiteral("Restoring contacts successfully. 100%"));
    QVERIFY(hasEvent(QStringLiteral("RecoveryRateiCloud"), QStringLiteral("iCloudRecoveryDeviceSuccess")));
    QVERIFY(hasEvent(QStringLiteral("RecoverProportion"), QStringLiteral("Contact")));

    ParserHarness harness(IOSDataTypeContact);
    harness.run(nextBackup(m_dir.filePath(QStringLiteral("screen-contacts-after")), 0x8));
    QStringList names;
    // "Ann" from the scan has no last name, so joining the names leaves a trailing space that has
    // to be trimmed before comparing.
    for (const auto &c : harness.typed<IOSContactItem>(IOSDataTypeContact))
        names << QString(c->first() + u' ' + c->last()).trimmed();
    names.sort();
    QCOMPARE(
        names, (QStringList {QStringLiteral("Ann"), QStringLiteral("Ann Lee"), QStringLiteral("Bo Ray")}));
}

void TestRestoreToDevice::passcodeWindowDoesNotHoldUpTheRestore()
{
    // The device never says it showed its passcode prompt: the passcode
    // window stays open while the backup, merge and restore go on.
    QJsonObject description = DeviceBackupFixture::description(QStringLiteral("00008030-AAAA00000006"));
    const QString folder = m_dir.filePath(QStringLiteral("device-passcode"));
    // Written directly and not through makeDevice(), which would always put the passcode prompt
    // into the script.
    DeviceFolderFixture::writeJson(folder, description);
    DeviceBackupFixture::writeContent(folder);
    QVERIFY(backend()->connect(folder));
    const QString scan = m_dir.filePath(QStringLiteral("scan-passcode"));
    writeScanBackup(scan);
    // Recorded when it shows, however briefly it stays open.
    ShowRecorder passcodeShows(QStringLiteral("ScreenLockWindowController"));
    QCOMPARE(restoreMessages(chooseAll(conversations(scan)), scan),
        QStringLiteral("Restore messages successfully. Your device will restart!"));
    // The window may be gone by the time the restore has ended, so the test relies on the
    // recorder, created before the restore, and then waits for the manager to let go of the
    // window.
    QVERIFY(passcodeShows.shows > 0);
    QTRY_VERIFY(!RestoreManager::shareManager()->passcodeWindow());
}

int main(int argc, char **argv)
{
    // The temporary root (restore backups, merge folders) and the logs are
    // this process's own, never shared with another test or the application.
    QTemporaryDir home;
    // Set before the application object and anything else that might look up the home or temporary
    // folder. The directory is declared first, so it is removed last, after the test and the
    // application are gone.
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    // Resources linked in from a static library are not registered by themselves; the Find My
    // prompt's step pictures are checked to be present.
    Q_INIT_RESOURCE(kovamir_resources);
    // Created after the QApplication because it holds a QWidget as a member, and Qt does not allow
    // widgets before the application exists.
    TestRestoreToDevice test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restoretodevice.moc"
