// The device scan's backup pipeline against simulated devices below iOS 15,
// from iOS 15 and from 16.1: each step through success, a scripted failure,
// Stop and unplug; the temporary and the user's own backup password, read
// back from the device after every path; the parser objects' passes.

#include "DeviceScanFixture.h"
#include "PrivateHome.h"
#include "WindowWatch.h"

#include "Device/BackupData.h"
#include "DeviceScreens/BackupPasswordWindows.h"
#include "DeviceScreens/EnterEncryptPasswordWinCtr.h"
#include "DeviceScreens/ScreenLockWindowController.h"
#include "DeviceScreens/TemporaryBackupPassword.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"
#include "DataManager/CFSEncryptedDataParser.h"
#include "DataManager/CFSNotEncryptedDataParser.h"
#include "DataManager/IOSBaseModel.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/NoCFSDataParser.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceFileManager.h"
#include "Sifterkit/IOSDataParser.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every simulated device in these tests uses this identifier, except in the refusal test. The
// password state, the removal marker and the backup folder's name are all looked up by it, so
// state left by one row would be seen by the next.
const QString Udid = QStringLiteral("00008030-001A2D0C3E88802E");

// The owner and the results screen: records every report.
class Recorder : public QObject, public BackupDataDelegate, public DataParserDelegate
{
public:
    // Keeps result and error together. The tests below expect result 0 for a finished backup, 1
    // for a failed one and 2 for one ended by Stop; the error is the device's own number.
    void backupDataDidFinished(BackupData *, qint32 result, qint32 error) override
    {
        finished.append({result, error});
    }
    void backupDataShowDataDisplay(BackupData *, DataParser *) override { ++shows; }
    void backupDataTemporaryPasswordLeft(BackupData *, const QString &udid) override
    {
        passwordLeft.append(udid);
    }
    void dataParserProgressDidChanged(DataParser *, float progress) override { progress_.append(progress); }
    void dataParserDidParseFinished(DataParser *, quint64 code) override { parseEnds.append(code); }

    QList<QPair<qint32, qint32>> finished;
    QList<float> progress_;
    QList<quint64> parseEnds;
    QStringList passwordLeft;
    int shows = 0;
};

// The step codes a pipeline reported, by kind.
struct Codes
{
    // The handlers hold a pointer to this object, so it must stay at its address while the
    // pipeline can still report. It has to be created before the first step is started, or an
    // early code would be lost.
    explicit Codes(BackupData &data)
    {
        data.setExportCompletionHandler([this](qint64 c) { exported.append(c); });
        data.setBackupCompletionHandler([this](qint64 c) { backup.append(c); });
        data.setBackupCFSCompletionHandler([this](qint64 c) { cfs.append(c); });
        data.setBackupOthersCompletionHandler([this](qint64 c) { others.append(c); });
        data.setDecryptCFSCompletionHandler([this](qint64 c) { decrypt.append(c); });
        data.setAddPasswordCompletionHandler([this](qint64 c) { added.append(c); });
        data.setRemovePasswordCompletionHandler([this](qint64 c) { removed.append(c); });
    }
    // Whole lists are kept instead of the last code, so comparing with a one-element list also
    // fails when a step reports twice.
    QList<qint64> exported, backup, cfs, others, decrypt, added, removed;
};

// Asks by identifier and not through the BackupData under test, so a pipeline that merely believes
// it changed the password does not pass.
DevicePasswordState passwordState()
{
    return devicePasswordState(Udid);
}

// Paths come back relative to the folder and hidden files are included, but folders themselves are
// not. A missing folder gives an empty list. The iterator promises no order, so callers should
// test with contains() and not by position.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    return out;
}

} // namespace

class TestBackupPipeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void categorySets_data();
    void categorySets();
    void exportAndBackupFeedTheParser_data();
    void exportAndBackupFeedTheParser();
    void failedStoppedOrUnpluggedStepsNeverReportDone_data();
    void failedStoppedOrUnpluggedStepsNeverReportDone();
    void temporaryPasswordIsAlwaysTakenOff_data();
    void temporaryPasswordIsAlwaysTakenOff();
    void unknownRemovalAnswerIsRetriedWithShowAgain();
    void usersOwnPasswordIsRemovedAndSetBack();
    void unsafeDeviceIdentifiersAreRefused();
    void showDataDisplayAsksOnce();
    void cfsParsersRunTheirPassesInOrder();

private:
    // Each test passes a name of its own, while the data rows of one test share a folder.
    // Everything lies below m_dir, which removes it when the test object is destroyed.
    QString deviceFolder(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
    // Shared with the device layer. Setting hold keeps a running step at its next wait, and
    // waiting tells when it has got there; that is how Stop and unplug are made to land inside a
    // step.
    std::shared_ptr<HoldingClock> m_clock;
};

// The free-space figure is replaced by a huge one so that no result depends on the machine's disk.
// This runs once for the whole class, so a test that lowers the figure has to raise it again
// itself.
void TestBackupPipeline::initTestCase()
{
    Helper::setNetworkOverrideForTesting(1);
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
}

// Runs before each data row, not just each test function. The markers are cleared because some
// rows of the temporary-password test end with one still set on purpose.
void TestBackupPipeline::init()
{
    IOSDeviceManager::shareManager()->resetForTesting();
    m_clock = std::make_shared<HoldingClock>();
    Clock::setCurrent(Clock::DeviceLayer, m_clock);
    for (const QString &udid : TemporaryBackupPassword::pendingUDIDs())
        TemporaryBackupPassword::setRemovalPending(udid, false);
}

// The order matters. A test that failed halfway may leave the clock held, and a worker waiting on
// it would never finish, so it is released first. Only when both managers have drained are the
// clock and the devices taken away from under them.
void TestBackupPipeline::cleanup()
{
    m_clock->hold = false;
    IOSBackupManager::shareManager()->waitForDone(30000);
    IOSDeviceFileManager::shareManager()->waitForDone(30000);
    Clock::setCurrent(Clock::DeviceLayer, nullptr);
    IOSDeviceManager::shareManager()->resetForTesting();
}

// The sets are bit masks. Kind combines two bits: 1 for photos (0x2) and 2 for voice memos
// (0x800), the latter only below iOS 15, so everything gives 3 on 14.8 and 1 on 16.1.
void TestBackupPipeline::categorySets_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<quint32>("chosen");
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint32>("noPhoto");
    QTest::addColumn<quint32>("cfs");
    QTest::addColumn<quint32>("others");
    QTest::addColumn<bool>("onlyExport");
    // From all bits, the backup set loses 0x4. The call-history set is 0x8000000, 0x40, 0x20 and
    // 0x8. The others set drops 0x8000000, 0x40, 0x20, 0x4 and 0x2, which leaves 0xF7FFFF99; 0x8
    // is thus in both sets.
    QTest::newRow("everything, iOS 16")
        << "16.1" << 0xFFFFFFFFu << 1 << 0xFFFFFFFBu << 0x8000068u << 0xF7FFFF99u << false;
    // Differs from the row above by 0x800: voice memos are exported here, so that bit is missing
    // from both the backup set and the others set.
    QTest::newRow("everything, iOS 14")
        << "14.8" << 0xFFFFFFFFu << 3 << 0xFFFFF7FBu << 0x8000068u << 0xF7FFF799u << false;
    // The export covers the whole choice, so all three backup sets are empty and no backup is
    // needed. The next row is the same case for voice memos.
    QTest::newRow("photos only, iOS 16") << "16.4" << 0x2u << 1 << 0x0u << 0x0u << 0x0u << true;
    QTest::newRow("voice memos only, iOS 14") << "14.8" << 0x800u << 2 << 0x0u << 0x0u << 0x0u << true;
    // From iOS 15 the same choice exports nothing and moves into the backup sets.
    QTest::newRow("voice memos only, iOS 15") << "15.4" << 0x800u << 0 << 0x800u << 0x0u << 0x800u << false;
    // 0x40000 pulls in 0x2, so photos are exported although they were not chosen. The added bit
    // appears in the backup set, 0x40002, but not in the others set.
    QTest::newRow("Viber alone") << "16.4" << 0x40000u << 1 << 0x40002u << 0x0u << 0x40000u << false;
    // 0x10 brings 0x8 along, giving 0x18, and none of it needs the call-history backup.
    QTest::newRow("messages add contacts") << "15.4" << 0x10u << 0 << 0x18u << 0x0u << 0x18u << false;
    // 0x20 brings 0x8 along as well, but here both bits go to the call-history set and the others
    // set stays empty.
    QTest::newRow("call history adds contacts") << "16.4" << 0x20u << 0 << 0x28u << 0x28u << 0x0u << false;
}

void TestBackupPipeline::categorySets()
{
    QFETCH(QString, iOS);
    QFETCH(quint32, chosen);
    const IOSDevicePtr device = connectScanDevice(deviceFolder("sets"), Udid, iOS);
    QVERIFY(device);
    Recorder recorder;
    BackupData data(device, &recorder, &recorder);
    BackupPasswordWindows windows;
    data.setPasswordPrompts(&windows);
    // The setter takes a signed value. 0xFFFFFFFF becomes -1 with the same bits, which is why
    // other tests pass -1 to choose everything.
    data.setSelectedCategory(qint32(chosen));
    // QTEST looks the column up by the type of the actual value, so each column must be declared
    // with exactly the type its getter returns.
    QTEST(data.exportKind(), "kind");
    QTEST(data.noPhotoCategory(), "noPhoto");
    QTEST(data.cfsCategory(), "cfs");
    QTEST(data.othersCategory(), "others");
    QTEST(data.onlyHasExport(), "onlyExport");
}

void TestBackupPipeline::exportAndBackupFeedTheParser_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("below iOS 15") << "14.8"
                                  << "";
    QTest::newRow("from iOS 15") << "15.4"
                                 << "";
    QTest::newRow("from iOS 16.1, the device asks") << "16.1"
                                                    << "byVersion";
}

void TestBackupPipeline::exportAndBackupFeedTheParser()
{
    QFETCH(QString, iOS);
    QFETCH(QString, prompt);
    QJsonObject script;
    // With an empty prompt the key is left out of the script altogether, so the simulated device
    // keeps its default behaviour.
    if (!prompt.isEmpty())
        script.insert(QStringLiteral("passcodePrompt"), prompt);
    const IOSDevicePtr device = connectScanDevice(deviceFolder("ok"), Udid, iOS, script);
    QVERIFY(device);
    Recorder recorder;
    BackupData data(device, &recorder, &recorder);
    BackupPasswordWindows windows;
    data.setPasswordPrompts(&windows);
    // Contacts and messages need the backup and photos the export. Voice memos (0x800) take the
    // export below iOS 15 and the backup from there on, so one choice covers both routes.
    data.setSelectedCategory(qint32(0x2 | 0x8 | 0x10 | 0x800));
    auto *parser = new NoCFSDataParser(device, data.selectedCategory(), &data);
    parser->setDelegate(&recorder, &recorder);
    // The results screen chooses the types it shows.
    parser->dataManager()->setSelectedDataType(
        IOSDataType(IOSDataTypeContact | IOSDataTypeSMS | IOSDataTypePhoto));
    data.setDataParser(parser);
    Codes codes(data);
    // Has to exist before the backup starts, because the window may have come and gone by the time
    // the backup has finished.
    ShowRecorder passcodeShows(QStringLiteral("ScreenLockWindowController"));

    // A leftover of an earlier scan is replaced.
    const QString exportFolder = QDir(GlobalFunction::getBackupDir()).filePath(device->serialNumber());
    // The export folder is named after the serial number, whereas the backup folder checked
    // further down is named after the UDID.
    QDir().mkpath(exportFolder);
    QFile stale(QDir(exportFolder).filePath(QStringLiteral("stale.txt")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    data.exportPhotoVoiceMemos();
    QTRY_COMPARE_WITH_TIMEOUT(codes.exported, QList<qint64> {0}, 20000);
    const QStringList exported = filesBelow(exportFolder);
    QVERIFY2(exported.contains(QStringLiteral("PhotoData/DCIM/100APPLE/IMG_0001.JPG")),
        qPrintable(exported.join(u',')));
    // Only the 14.8 row exports the recording; in the other rows it has to be absent, not merely
    // optional.
    QCOMPARE(exported.contains(QStringLiteral("Recordings/20230101 100000.m4a")),
        iOS.startsWith(QLatin1String("14")));
    QVERIFY(!exported.contains(QStringLiteral("stale.txt")));

    // The parser is started before it has any data and is then fed. It gets the common backup
    // folder, not the device's export folder below it.
    parser->startParse();
    parser->addExportDataPath(GlobalFunction::getBackupDir());
    // The exported photos are read while the backup runs; their end is not the scan's.
    IOSDataParser::shared()->waitUntilIdle();
    // Delivers whatever has been posted to this thread so far. Without it, an end reported too
    // early could still sit in the queue and the check for an empty list would pass by luck.
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(parser->dataManager()->photoModel()->count() > 0, 20000);
    QVERIFY(recorder.parseEnds.isEmpty());
    QVERIFY(parser->isParsingData());
    QCOMPARE(data.backupShare(), 0.0);
    data.backupDataNoPhoto();
    QVERIFY(data.isBackuping());
    QTRY_COMPARE_WITH_TIMEOUT(codes.backup, QList<qint64> {0}, 20000);
    // The progress shown is fed from the backups done.
    QCOMPARE(data.backupShare(), 1.0);
    // Exactly one report, and the export before it left none: the delegate hears about backups,
    // the export only about its own handler.
    QCOMPARE(recorder.finished, (QList<QPair<qint32, qint32>> {{0, 0}}));
    QCOMPARE(data.backupPath(), QDir(GlobalFunction::getBackupDir()).filePath(Udid));
    QCOMPARE(parser->backupPath(), data.backupPath());
    // The passcode window shows while the backup begins only from 16.1, and
    // goes when the device shows its own prompt.
    QCOMPARE(passcodeShows.shows > 0, prompt == QLatin1String("byVersion"));
    QTRY_VERIFY(!windows.screenLockWindowController16_1());

    // Tells the parser that nothing more will come. Until this call it counts as parsing, even
    // when everything handed over so far has been read.
    parser->addDataFinished();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.parseEnds.size(), 1, 20000);
    QCOMPARE(parser->dataManager()->contactModel()->count(), qint64(2));
}

// Three versions, four steps and three ways to end give 36 rows. A failure and Stop share code -1,
// and only a lost device gives -4, so the code alone does not tell failure from Stop.
void TestBackupPipeline::failedStoppedOrUnpluggedStepsNeverReportDone_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("code");
    for (const char *iOS : {"14.8", "15.4", "16.1"}) {
        for (const char *step : {"export", "backup", "cfs", "others"}) {
            QTest::addRow("%s %s fails", iOS, step) << iOS << step << "fail" << qint64(-1);
            QTest::addRow("%s %s stopped", iOS, step) << iOS << step << "stop" << qint64(-1);
            QTest::addRow("%s %s unplugged", iOS, step) << iOS << step << "unplug" << qint64(-4);
        }
    }
}

void TestBackupPipeline::failedStoppedOrUnpluggedStepsNeverReportDone()
{
    QFETCH(QString, iOS);
    QFETCH(QString, step);
    QFETCH(QString, how);
    QFETCH(qint64, code);
    QJsonObject script {{QStringLiteral("stepDelayMs"), 1}};
    // One script serves all four steps: the export reads exportError, the backups read the other
    // two values. The scripted -4 must not pass through as the step's code, since the failed
    // export is expected to report -1.
    if (how == QLatin1String("fail")) {
        script.insert(QStringLiteral("backupResult"), 1);
        script.insert(QStringLiteral("backupError"), 23);
        script.insert(QStringLiteral("exportError"), -4);
    }
    const IOSDevicePtr device = connectScanDevice(deviceFolder("fail"), Udid, iOS, script);
    QVERIFY(device);
    Recorder recorder;
    BackupData data(device, &recorder, &recorder);
    BackupPasswordWindows windows;
    data.setPasswordPrompts(&windows);
    // All bits set, so none of the four steps has an empty set and each really starts work.
    data.setSelectedCategory(-1);
    Codes codes(data);
    // Must be set before the step starts; otherwise a fast step could end before Stop or unplug
    // reaches it.
    if (how != QLatin1String("fail"))
        m_clock->hold = true;
    if (step == QLatin1String("export"))
        data.exportPhotoVoiceMemos();
    else if (step == QLatin1String("backup"))
        data.backupDataNoPhoto();
    else if (step == QLatin1String("cfs"))
        data.backupCFSData();
    else
        data.backupOthersData();
    if (how == QLatin1String("stop")) {
        // Waits until the step is really blocked in the clock, then stops it, then lets it go on.
        // Releasing first would let the step finish normally and report 0.
        QTRY_VERIFY(m_clock->waiting.load());
        data.stopBackup();
        m_clock->hold = false;
    } else if (how == QLatin1String("unplug")) {
        QTRY_VERIFY(m_clock->waiting.load());
        // The device goes away in the backend first and the pipeline is told afterwards, both
        // while the step is still held.
        QVERIFY(simulatedBackend()->disconnect(Udid));
        data.deviceDisConnect();
        m_clock->hold = false;
    }
    QList<qint64> *reported = step == QLatin1String("export") ? &codes.exported
        : step == QLatin1String("backup")                     ? &codes.backup
        : step == QLatin1String("cfs")                        ? &codes.cfs
                                                              : &codes.others;
    QTRY_COMPARE_WITH_TIMEOUT(*reported, QList<qint64> {code}, 20000);
    // An export has no backup report, so the delegate checks below do not apply to it.
    if (step == QLatin1String("export"))
        return;
    if (how == QLatin1String("unplug")) {
        // The owner closed the scan: no backup report reaches it.
        QVERIFY(recorder.finished.isEmpty());
    } else {
        QCOMPARE(recorder.finished.size(), 1);
        // Here the two cases do differ: the delegate gets 2 for Stop and 1 for a failure, while
        // the step handler got -1 for both.
        QCOMPARE(recorder.finished.first().first, how == QLatin1String("stop") ? 2 : 1);
        if (how == QLatin1String("fail"))
            QCOMPARE(recorder.finished.first().second, 23);
    }
}

void TestBackupPipeline::temporaryPasswordIsAlwaysTakenOff_data()
{
    QTest::addColumn<QString>("iOS");
    QTest::addColumn<QString>("how");
    for (const char *iOS : {"14.8", "15.4", "16.1"}) {
        for (const char *how : {"success", "fail", "stop", "unplug", "removalRefused"})
            QTest::addRow("%s %s", iOS, how) << iOS << how;
    }
}

void TestBackupPipeline::temporaryPasswordIsAlwaysTakenOff()
{
    QFETCH(QString, iOS);
    QFETCH(QString, how);
    QJsonObject script {
        {QStringLiteral("stepDelayMs"), 1}, {QStringLiteral("passcodePrompt"), QStringLiteral("byVersion")}};
    if (how == QLatin1String("fail"))
        script.insert(QStringLiteral("backupResult"), 1);
    // The answers are used up in order: the first accepts setting the password, the second refuses
    // its removal. The backup in between succeeds.
    if (how == QLatin1String("removalRefused"))
        script.insert(QStringLiteral("passcodeAnswers"),
            QJsonArray {QStringLiteral("accept"), QStringLiteral("refuse")});
    const IOSDevicePtr device = connectScanDevice(deviceFolder("temporary"), Udid, iOS, script);
    QVERIFY(device);
    Recorder recorder;
    BackupData data(device, &recorder, &recorder);
    BackupPasswordWindows windows;
    data.setPasswordPrompts(&windows);
    // All three bits belong to the call-history set, the one that needs an encrypted backup.
    data.setSelectedCategory(0x20 | 0x40 | 0x8000000);
    Codes codes(data);
    const QString password = data.temporaryBackupPassword();
    QCOMPARE(password.size(), 16);
    // A second pipeline for the same device gets a different password, so it is made per object
    // and not derived from the device.
    QVERIFY(password != BackupData(device, nullptr, nullptr).temporaryBackupPassword());

    data.addPassword(password);
    QTRY_COMPARE_WITH_TIMEOUT(codes.added, QList<qint64> {0}, 20000);
    QCOMPARE(passwordState().password, password);
    // The marker is set as soon as the password is on the device, so that even a scan that never
    // gets to the removal leaves a trace of it.
    QVERIFY(TemporaryBackupPassword::isRemovalPending(Udid));

    // Held only from here on, because setting the password above has to run to its end first.
    if (how == QLatin1String("stop") || how == QLatin1String("unplug"))
        m_clock->hold = true;
    data.backupCFSData();
    if (how == QLatin1String("stop")) {
        QTRY_VERIFY(m_clock->waiting.load());
        data.stopBackup();
        m_clock->hold = false;
    } else if (how == QLatin1String("unplug")) {
        QTRY_VERIFY(m_clock->waiting.load());
        QVERIFY(simulatedBackend()->disconnect(Udid));
        data.deviceDisConnect();
        m_clock->hold = false;
    }
    QTRY_COMPARE_WITH_TIMEOUT(codes.cfs.size(), 1, 60000);
    const bool done = how == QLatin1String("success") || how == QLatin1String("removalRefused");
    // A refused removal comes after the backup, so that row still expects 0 here, like success.
    // Unplug gives -4; failure and Stop give -1.
    QCOMPARE(codes.cfs.first(), qint64(done ? 0 : how == QLatin1String("unplug") ? -4 : -1));

    // Every way out takes the temporary password off the device.
    QList<qint64> removal;
    data.removeTemporaryPassword([&removal](qint64 c) { removal.append(c); });
    QTRY_COMPARE_WITH_TIMEOUT(removal.size(), 1, 20000);
    // The removal answers only through the callback passed to it. The general handler for removed
    // passwords stays silent, so the owner cannot mistake this for the user's own password being
    // removed.
    QVERIFY(codes.removed.isEmpty());
    if (how == QLatin1String("unplug") || how == QLatin1String("removalRefused")) {
        // The user is told, and the device keeps its marker for next time.
        QCOMPARE(removal.first(), qint64(how == QLatin1String("unplug") ? -4 : -2));
        QCOMPARE(recorder.passwordLeft, QStringList {Udid});
        QVERIFY(TemporaryBackupPassword::isRemovalPending(Udid));
        return;
    }
    // Reached by success, failure and Stop alike: a backup that did not finish must not leave the
    // password behind.
    QCOMPARE(removal.first(), qint64(0));
    QVERIFY(!passwordState().encrypted);
    QVERIFY(!TemporaryBackupPassword::isRemovalPending(Udid));
    QVERIFY(recorder.passwordLeft.isEmpty());
    if (!done)
        return;
    // Too little room for the copy: refused before anything is written, and
    // kept for the results to say the disk is full.
    const QStringList copies = QDir(GlobalFunction::getDecryptedDir()).entryList();
    // Compared by a listing taken beforehand and not with an empty folder, since earlier rows may
    // have left their copies there.
    GlobalFunction::setFreeSpaceOverrideForTesting(1000);
    data.decryptCFSData();
    QTRY_COMPARE_WITH_TIMEOUT(codes.decrypt, QList<qint64> {-1}, 20000);
    // The override holds for the whole process, so it has to go back up before the second attempt
    // and the following rows.
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
    QCOMPARE(data.lastBackupError(), 33);
    QVERIFY(data.decryptedPathCFS().isEmpty());
    QCOMPARE(QDir(GlobalFunction::getDecryptedDir()).entryList(), copies);
    // Drops the -1 of the refused attempt, so the next comparison sees only the new one.
    codes.decrypt.clear();
    // The encrypted call-history backup opens with the temporary password.
    data.decryptCFSData();
    // The password is already off the device, but this backup was made while it was set and stays
    // encrypted with it. The pipeline therefore has to remember the password beyond its removal.
    QTRY_COMPARE_WITH_TIMEOUT(codes.decrypt, QList<qint64> {0}, 120000);
    QVERIFY(QFileInfo::exists(QDir(data.decryptedPathCFS()).filePath(QStringLiteral("Manifest.db"))));
}

void TestBackupPipeline::unknownRemovalAnswerIsRetriedWithShowAgain()
{
    // The device answers a code of its own: the window stays and offers
    // "Show Again", which asks the device again.
    const IOSDevicePtr device = connectScanDevice(deviceFolder("unknown"), Udid, QStringLiteral("16.4"),
        {{QStringLiteral("passcodeAnswers"), QJsonArray {QStringLiteral("accept"), -77}}});
    // The first answer goes to setting the password and -77 to the first removal request. The
    // repeated request finds no scripted answer left and is expected to succeed.
    QVERIFY(device);
    Recorder recorder;
    BackupData data(device, &recorder, &recorder);
    BackupPasswordWindows windows;
    data.setPasswordPrompts(&windows);
    Codes codes(data);
    data.addPassword(data.temporaryBackupPassword());
    QTRY_COMPARE_WITH_TIMEOUT(codes.added, QList<qint64> {0}, 20000);
    bool clicked = false;
    // Arranged before the removal is asked for, because the window is modal and the click has to
    // happen while it is open. A failing check inside returns only from this lambda, not from the
    // test.
    whenModal([&](QWidget *) {
        // The window exists while the request is still running; the button may be used only after
        // the device has answered.
        QTRY_VERIFY(windows.screenLockWindowController()
            && !windows.screenLockWindowController()->isRequestPending());
        QKColorButton *again = windows.screenLockWindowController()->showAgainButton();
        QTRY_VERIFY(again->isEnabled());
        QTest::mouseClick(again, Qt::LeftButton);
        clicked = true;
    });
    QList<qint64> removal;
    data.removeTemporaryPassword([&removal](qint64 c) { removal.append(c); });
    QTRY_COMPARE_WITH_TIMEOUT(removal, QList<qint64> {0}, 20000);
    // Shows that the handler ran to its end. Otherwise a removal that succeeded without the window
    // would pass too.
    QVERIFY(clicked);
    QVERIFY(!passwordState().encrypted);
}

void TestBackupPipeline::usersOwnPasswordIsRemovedAndSetBack()
{
    // This device starts out encrypted with a password the user chose, so no temporary password is
    // involved.
    const IOSDevicePtr device = connectScanDevice(deviceFolder("own"), Udid, QStringLiteral("15.4"), {},
        {{QStringLiteral("backupEncrypted"), true},
            {QStringLiteral("backupPassword"), QStringLiteral("harbour 42")}});
    QVERIFY(device);
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    Recorder recorder;
    BackupData data(device, &recorder, &recorder);
    BackupPasswordWindows windows;
    data.setPasswordPrompts(&windows);
    windows.setSheetWindow(&parent);
    Codes codes(data);
    data.showRemovePasswordAlert();
    EnterEncryptPasswordWinCtr *window = windows.enterEncryptPasswordWinCtr();
    QVERIFY(window && window->window()->isVisible());
    QVERIFY(window->noteLabel()->text().contains(QStringLiteral("removed from the device for the scan")));
    // One character off the real password. The window has to stay open with its error text and the
    // device has to stay encrypted.
    QTest::keyClicks(window->passwordEnter(), QStringLiteral("harbour 41"));
    QTest::mouseClick(window->encrytPasswordBtn(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->errorLabel()->isVisible(), 20000);
    QCOMPARE(window->errorLabel()->text(), EnterEncryptPasswordWinCtr::refusedText());
    QVERIFY(passwordState().encrypted);
    // Typed keys are added to what the field holds, so without clearing it the second try would
    // still contain the wrong password.
    window->passwordEnter()->clear();
    QTest::keyClicks(window->passwordEnter(), QStringLiteral("harbour 42"));
    QTest::mouseClick(window->encrytPasswordBtn(), Qt::LeftButton);
    // The list holds a single 0, so the refused try was dealt with inside the window and never
    // reported as a removal.
    QTRY_COMPARE_WITH_TIMEOUT(codes.removed, QList<qint64> {0}, 20000);
    // The typed password must not remain in the field once it has served its purpose.
    QVERIFY(window->passwordEnter()->text().isEmpty());
    QVERIFY(!passwordState().encrypted);
    // A device without password: nothing to ask.
    data.showRemovePasswordAlert();
    // Compared without waiting: with no password on the device, -3 is reported before the call
    // returns.
    QCOMPARE(codes.removed, (QList<qint64> {0, -3}));
    // When the scan ends the user's password is set back.
    data.addPassword(QStringLiteral("harbour 42"));
    QTRY_COMPARE_WITH_TIMEOUT(codes.added, QList<qint64> {0}, 20000);
    QCOMPARE(passwordState().password, QStringLiteral("harbour 42"));
    // Unlike the temporary password, the user's own must leave no marker, or it would be taken for
    // a leftover that still has to be removed.
    QVERIFY(!TemporaryBackupPassword::isRemovalPending(Udid));
}

void TestBackupPipeline::unsafeDeviceIdentifiersAreRefused()
{
    // First barrier: the backend refuses to connect a device whose identifier contains a path.
    QJsonObject json = DeviceBackupFixture::description(QStringLiteral("../evil"));
    DeviceFolderFixture::writeJson(deviceFolder("evil"), json);
    QVERIFY(!simulatedBackend()->connect(deviceFolder("evil")));

    // A device object that slipped through with such texts: every step that
    // would name a folder after them fails with a message, and nothing
    // outside the working folder is touched.
    const QString outside = QDir(GlobalFunction::getTempDir()).filePath(QStringLiteral("evil"));
    QDir().mkpath(outside);
    // A file that must survive. The export replaces the folder it finds under its name, so a path
    // leading up to this folder could delete it.
    QFile keep(QDir(outside).filePath(QStringLiteral("keep.txt")));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    IOSDeviceInfo info;
    info.UDID = QStringLiteral("../evil");
    info.serialNumber = QStringLiteral("../evil");
    info.iOSVersion = QStringLiteral("16.4");
    info.deviceState = 1;
    // Built directly, without the backend and its check, so that the pipeline's own refusal is
    // what gets tested.
    const auto device = std::make_shared<IOSDevice>(nullptr, info);
    BackupData data(device, nullptr, nullptr);
    data.setSelectedCategory(-1);
    Codes codes(data);
    data.exportPhotoVoiceMemos();
    data.backupDataNoPhoto();
    data.backupCFSData();
    data.backupOthersData();
    // No waiting here: each step has to refuse before its call returns, with exactly one -1, and
    // without a delegate to report to.
    QCOMPARE(codes.exported, QList<qint64> {-1});
    QCOMPARE(codes.backup, QList<qint64> {-1});
    QCOMPARE(codes.cfs, QList<qint64> {-1});
    QCOMPARE(codes.others, QList<qint64> {-1});
    QVERIFY(!data.lastErrorMessage().isEmpty());
    QVERIFY(QFileInfo::exists(QDir(outside).filePath(QStringLiteral("keep.txt"))));
}

void TestBackupPipeline::showDataDisplayAsksOnce()
{
    const IOSDevicePtr device = connectScanDevice(deviceFolder("show"), Udid, QStringLiteral("16.4"));
    Recorder recorder;
    BackupData data(device, &recorder, &recorder);
    BackupPasswordWindows windows;
    data.setPasswordPrompts(&windows);
    data.showDataDisplay(600);
    data.showDataDisplay(0);
    QTRY_COMPARE(recorder.shows, 1);
    QVERIFY(data.hasShowDataDisplay());
    data.showDataDisplay(0);
    // Gives the event loop time to deliver an unwanted second request, which would otherwise
    // arrive after the comparison.
    QTest::qWait(20);
    QCOMPARE(recorder.shows, 1);
    // After the device left nothing is shown.
    BackupData gone(device, &recorder, &recorder);
    gone.deviceDisConnect();
    gone.showDataDisplay(0);
    QTest::qWait(20);
    QCOMPARE(recorder.shows, 1);
}

void TestBackupPipeline::cfsParsersRunTheirPassesInOrder()
{
    const IOSDevicePtr device = connectScanDevice(deviceFolder("passes"), Udid, QStringLiteral("16.4"));
    QVERIFY(device);
    Recorder recorder;
    // Remaining data first: its end starts nothing while no call-history
    // folder is there, and is not reported.
    CFSNotEncryptedDataParser first(device, 0x10 | 0x20);
    first.setDelegate(&recorder, &recorder);
    first.startParse();
    QCOMPARE(first.parserStep(), quint64(DataParser::ParserStepRemaining));
    // Called by hand to see the scaling alone: 0.5 of the remaining-data pass is shown as 0.35, a
    // factor of 0.7. In the call-history pass further down 0.5 is passed on unchanged.
    first.dataManagerProgressDidChanged(nullptr, 0.5f);
    QCOMPARE(recorder.progress_.last(), 0.35f);
    first.addDataFinished();
    QTRY_VERIFY_WITH_TIMEOUT(!first.isParsingData(), 20000);
    // Parsing has stopped, yet no end was reported, so an owner must not read a quiet parser as a
    // finished scan.
    QVERIFY(recorder.parseEnds.isEmpty());
    // The flow hands the (decrypted) call-history backup over: that pass ends the scan.
    first.addCFSData(QDir(deviceFolder("passes")).filePath(QStringLiteral("backup")));
    first.startParse();
    QCOMPARE(first.parserStep(), quint64(DataParser::ParserStepCFS));
    first.dataManagerProgressDidChanged(nullptr, 0.5f);
    QCOMPARE(recorder.progress_.last(), 0.5f);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.parseEnds.size(), 1, 20000);

    // Call history first, stopped before its end: the end is reported at
    // once and no second pass follows.
    recorder.parseEnds.clear();
    CFSEncryptedDataParser second(device, 0x20);
    second.setDelegate(&recorder, &recorder);
    second.startParse();
    // Without a call-history folder a start does nothing. The folder has to be added first and the
    // parser started again.
    QCOMPARE(second.parserStep(), quint64(DataParser::ParserStepNone));
    second.addCFSData(QDir(deviceFolder("passes")).filePath(QStringLiteral("backup")));
    second.startParse();
    QCOMPARE(second.parserStep(), quint64(DataParser::ParserStepCFS));
    second.setIsParsingStoped(true);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.parseEnds.size(), 1, 20000);
    QVERIFY(!second.cfsParseFinished());
    // Not stopped: the end of the call-history pass only marks it finished.
    CFSEncryptedDataParser third(device, 0x20);
    third.setDelegate(&recorder, &recorder);
    third.addCFSData(QDir(deviceFolder("passes")).filePath(QStringLiteral("backup")));
    third.startParse();
    QTRY_VERIFY_WITH_TIMEOUT(third.cfsParseFinished(), 20000);
    // The one entry is still that of the stopped parser above. This parser reports only when
    // parseFinished() is called on it.
    QCOMPARE(recorder.parseEnds.size(), 1);
    third.parseFinished();
    QCOMPARE(recorder.parseEnds.last(), quint64(2));

    // Photos alone: no backup follows the export. The flow's end waits for
    // the photos to be read and ends with their outcome, not as a failure.
    recorder.parseEnds.clear();
    NoCFSDataParser photos(device, 0x2);
    photos.setDelegate(&recorder, &recorder);
    photos.dataManager()->setSelectedDataType(IOSDataType(IOSDataTypePhoto));
    BackupData exporter(device, &recorder, &recorder);
    exporter.setSelectedCategory(0x2);
    Codes codes(exporter);
    exporter.exportPhotoVoiceMemos();
    QTRY_COMPARE_WITH_TIMEOUT(codes.exported, QList<qint64> {0}, 20000);
    photos.startParse();
    photos.addExportDataPath(GlobalFunction::getBackupDir());
    // Called right after the folder was handed over, when the photos may not have been read yet.
    // The end has to wait for them, as the Done result and the photo count show.
    photos.parseFinished();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.parseEnds.size(), 1, 20000);
    QCOMPARE(recorder.parseEnds.first(), quint64(IOSDataParserResultDone));
    QVERIFY(photos.dataManager()->photoModel()->count() > 0);
}

int main(int argc, char **argv)
{
    // Declared first so that it is destroyed last, after the application and the test object that
    // may still use files in it. The private home is set before QApplication is built, so nothing
    // picks up the real one earlier.
    QTemporaryDir home;
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    TestBackupPipeline test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backuppipeline.moc"
