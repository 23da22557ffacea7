// The parts of the restores that are plain logic: the merge result turned
// into backup edits, the simulated progress of the backup step, the sheets'
// progress and outcome lines, the passcode-window rule, a refused request
// and the backup edit of the device layer.

#include "BackupFixture.h"
#include "PrivateHome.h"

#include "SocialApp/SocialAppViewController.h"
#include "Results/FindMyiPhoneTipWin.h"
#include "Results/RestoreContactToDeviceWinCtr.h"
#include "Results/RestoreManager.h"
#include "Results/RestoreSMSToDeviceWinCtr.h"
#include "DeviceScreens/PasswordShow.h"
#include "AppShared/DeviceReports.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXProgress.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Handsetlink/IOSDeviceContactManager.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/Localizable.h"
#include "Foundation/PropertyList.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace {

// Returns the text a user would see. The labels may hold rich text, and comparing their raw markup
// would tie the tests to fonts and colours.
QString plain(const QLabel *label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// Records what the manager tells its sheet.
class Listener : public QObject, public RestoreManagerDelegate
{
public:
    void RestoreManagerProgess(RestoreManager *, float p) override { progress << p; }
    void RestoreManagerFaild(RestoreManager *, qint32 error, qint32 step) override
    {
        failures << qMakePair(error, step);
    }
    // One entry per report in order of arrival, so index 0 is the first counted tick.
    QList<float> progress;
    QList<QPair<qint32, qint32>> failures;
};

} // namespace

// Qt Test runs the slots in the order declared here. They share process-wide objects such as
// RestoreManager and the Localizable overrides, so moving a slot can change what it starts from. A
// slot ending in _data fills the table for the slot of the same name.
class TestRestorePieces : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first: the manager is fresh only once per process.
    void simulatedProgressOfTheBackupStep();
    void editItemsFromTheMergeResult_data();
    void editItemsFromTheMergeResult();
    void refusedRequestIsToldToTheSheet();
    void messageSheetNeverMovesBack();
    void contactSheetOutcomes_data();
    void contactSheetOutcomes();
    void passcodeWindowRule_data();
    void passcodeWindowRule();
    void backupEditReplacesOnlyTheChangedFiles();
    void findMyButtonAreaFollowsTheLanguage_data();
    void findMyButtonAreaFollowsTheLanguage();
    void socialAppModuleAsOwner();
};

// Checks a curve in two halves: 180 ticks climb to 15 percent in steps of 15/180, and the next 180
// end at 20. The step thus ends at 20 however long the real backup takes.
void TestRestorePieces::simulatedProgressOfTheBackupStep()
{
    RestoreManager *manager = RestoreManager::shareManager();
    Listener listener;
    // The listener lives on the stack while the manager lasts for the process, so it has to be
    // detached before this function returns.
    manager->setDelegate(&listener);
    // A fresh manager's first tick only sets the limit.
    manager->updateProgress();
    QVERIFY(listener.progress.isEmpty());
    QCOMPARE(manager->maxAnalyCount(), 360);
    // 400 ticks against a limit of 360: the last 40 must report nothing.
    for (int i = 0; i < 400; ++i)
        manager->updateProgress();
    QCOMPARE(listener.progress.size(), 360);
    // Compared with a tolerance, as float steps do not give exact fractions.
    QVERIFY(qAbs(listener.progress.at(0) - 15.0f / 180.0f) < 1e-5f); // 0.083 after 1 s
    QVERIFY(qAbs(listener.progress.at(178) - 179 * 15.0f / 180.0f) < 1e-4f); // 14.92 after 179 s
    QCOMPARE(listener.progress.at(179), 15.0f);
    QCOMPARE(listener.progress.at(359), 20.0f); // and there it stays
    // The template argument is spelled out because nullptr gives the compiler nothing to deduce it
    // from.
    manager->setDelegate<Listener>(nullptr);
}

// Covers how path and type together pick the editor type. The message database and its log give 4
// under the types tried here. For other paths, type 1 gives 0, while type 2 depends on depth:
// fewer than two parts give no item, two give 2 and more give 3.
void TestRestorePieces::editItemsFromTheMergeResult_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("editorType"); // -1: no item
    QTest::newRow("sms.db-wal, type 1") << QStringLiteral("Library/SMS/sms.db-wal") << 1 << 4;
    QTest::newRow("sms.db, type 2") << QStringLiteral("Library/SMS/sms.db") << 2 << 4;
    QTest::newRow("Library, type 1") << QStringLiteral("Library") << 1 << 0;
    // The same path gives an item under type 1, so it is the type that rules it out here.
    QTest::newRow("Library, type 2") << QStringLiteral("Library") << 2 << -1;
    QTest::newRow("empty path, type 2") << QString() << 2 << -1;
    QTest::newRow("Library/SMS, type 2") << QStringLiteral("Library/SMS") << 2 << 2;
    // Five parts deep, against two in the row above, hence 3 instead of 2.
    QTest::newRow("deeper, type 2") << QStringLiteral("Library/SMS/Attachments/ab/x.jpg") << 2 << 3;
}

void TestRestorePieces::editItemsFromTheMergeResult()
{
    QFETCH(QString, path);
    QFETCH(int, type);
    QFETCH(int, editorType);
    // Has the same four keys as an update_item entry in the merge result.
    const QVariantMap entry {{QStringLiteral("domain"), QStringLiteral("HomeDomain")},
        {QStringLiteral("device_path"), path}, {QStringLiteral("local_path"), QStringLiteral("/work/x")},
        {QStringLiteral("type"), type}};
    const auto items
        = RestoreManager::convertToEditorItems({{QStringLiteral("update_item"), QVariantList {entry}}});
    // A negative expectation means the entry is dropped, leaving no item whose fields could be
    // checked.
    if (editorType < 0) {
        QVERIFY(items.isEmpty());
        return;
    }
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0)->editorType(), editorType);
    QCOMPARE(items.at(0)->homeDomain(), QStringLiteral("HomeDomain"));
    QCOMPARE(items.at(0)->devicePathName(), path);
    QCOMPARE(items.at(0)->localPath(), QStringLiteral("/work/x"));
    // A result without update_item gives an empty list.
    QVERIFY(RestoreManager::convertToEditorItems({}).isEmpty());
}

void TestRestorePieces::refusedRequestIsToldToTheSheet()
{
    // No device: the sheet hears of the failure instead of waiting for ever.
    RestoreSMSToDeviceWinCtr sheet;
    // The choice holds one conversation, so the request is really made, and the null device is
    // what gets it refused.
    sheet.startRestore(
        {QVariantMap {{QStringLiteral("chat_identifier"), QStringLiteral("+1")}}}, nullptr, QString());
    // Waits with the event loop running, as the failure may reach the sheet after startRestore has
    // returned.
    QTRY_VERIFY(sheet.isFinished());
    QCOMPARE(plain(sheet.lblTitle()), QStringLiteral("Failed to restore messages to device."));
    // An empty choice starts nothing.
    RestoreSMSToDeviceWinCtr idle;
    idle.startRestore({}, nullptr, QString());
    // Runs the event loop for a moment, so that a failure queued by mistake would arrive before
    // the check.
    QTest::qWait(20);
    QVERIFY(!idle.isFinished());
}

// Covers the two rules of the sheet's title: progress never drops, and an outcome once shown is
// not overwritten by later progress.
void TestRestorePieces::messageSheetNeverMovesBack()
{
    RestoreSMSToDeviceWinCtr sheet;
    sheet.window();
    RestoreManager *manager = RestoreManager::shareManager();
    QStringList shown;
    // 15 after 20 stands for a late or lower report. The title must repeat 20.0% and then go on to
    // 30.0%.
    for (float p : {20.f, 15.f, 30.f}) {
        sheet.RestoreManagerProgess(manager, p);
        // The condition holds at 20 for all three values, so it really waits only for the first.
        // processEvents then delivers pending updates before the title is read.
        QTRY_VERIFY(sheet.progress()->progressValue() >= 20);
        QCoreApplication::processEvents();
        shown << plain(sheet.lblTitle());
    }
    QCOMPARE(shown,
        (QStringList {QStringLiteral("Restoring messages… 20.0%"),
            QStringLiteral("Restoring messages… 20.0%"), QStringLiteral("Restoring messages… 30.0%")}));
    sheet.setFinished();
    // A report arriving after the end must not replace the success line with 80%.
    sheet.RestoreManagerProgess(manager, 80);
    QCoreApplication::processEvents();
    QCOMPARE(
        plain(sheet.lblTitle()), QStringLiteral("Restore messages successfully. Your device will restart!"));
    QVERIFY(sheet.progress()->isHidden());
    QCOMPARE(sheet.cancelBtn()->text(), QStringLiteral("OK"));

    // Chosen messages with attachments: the outcome says the files stayed
    // behind (only the messages go back).
    RestoreSMSToDeviceWinCtr withFiles;
    withFiles.window();
    // Set before setFinished, which writes the outcome line that includes this count.
    withFiles.setAttachmentsNotRestored(3);
    withFiles.setFinished();
    QCOMPARE(plain(withFiles.lblTitle()),
        QStringLiteral(
            "Restore messages successfully. Your device will restart! 3 attachments were not restored; "
            "export them to your computer to keep them."));
}

// The code handed to the handler tells the outcomes apart: 0 when all were restored, -1 when none
// were and 1 when only some were.
void TestRestorePieces::contactSheetOutcomes_data()
{
    QTest::addColumn<qint64>("restored");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("line");
    QTest::addColumn<qint64>("code");
    QTest::newRow("all") << qint64(3) << qint64(3) << QStringLiteral("Restoring contacts successfully. 100%")
                         << qint64(0);
    QTest::newRow("none") << qint64(0) << qint64(3) << QStringLiteral("Failed to restore contacts to device.")
                          << qint64(-1);
    // The failed number is derived, not passed in: 5 - 2 = 3.
    QTest::newRow("some") << qint64(2) << qint64(5)
                          << QStringLiteral("2 contacts were restored to the device, 3 failed.") << qint64(1);
}

void TestRestorePieces::contactSheetOutcomes()
{
    QFETCH(qint64, restored);
    QFETCH(qint64, total);
    QFETCH(QString, line);
    QFETCH(qint64, code);
    RestoreContactToDeviceWinCtr sheet;
    // 99 is none of the outcome codes, so a changed value proves that the handler ran.
    qint64 handled = 99;
    sheet.startRestore({}, nullptr, [&handled](qint64 c) { handled = c; });
    // Lets the shared manager finish its work first; the handler's call may still need the event
    // loop, which the next line runs.
    IOSDeviceContactManager::shareManager()->waitForDone(10000);
    QTRY_COMPARE(handled, qint64(-1)); // no device: nothing restored
    // Reset so that the check further down sees the call made by setFinishedWithDict, not the
    // earlier -1.
    handled = 99;
    // A failed contact moves the bar as far as a restored one.
    Q_EMIT sheet.reports()->contactRestoreFailed(-3, 1, 4);
    // The signal carries 1 of 4, which is 25 percent, although that contact failed.
    QTRY_COMPARE(sheet.progress()->progressValue(), 25.0);
    // Called directly with made-up counts, so each outcome can be tested without a device.
    sheet.setFinishedWithDict(
        {{QStringLiteral("SuccessedCount"), restored}, {QStringLiteral("TotalCount"), total}});
    QCOMPARE(plain(sheet.lblTitle()), line);
    QCOMPARE(handled, code);
    // The bar is full in all three cases, even when nothing was restored: it shows contacts
    // handled, not contacts saved.
    QCOMPARE(sheet.progress()->progressValue(), 100.0);
    QCOMPARE(sheet.cancelBtn()->text(), QStringLiteral("OK"));
}

void TestRestorePieces::passcodeWindowRule_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("shown");
    QTest::newRow("15.7") << QStringLiteral("15.7") << false;
    QTest::newRow("15.7.1") << QStringLiteral("15.7.1") << true;
    // Guards against comparing versions as text, where 15.10 would sort before 15.7.
    QTest::newRow("15.10") << QStringLiteral("15.10") << true;
    QTest::newRow("16.0") << QStringLiteral("16.0") << false;
    // A patch release of 16.0 still counts as 16.0, unlike 15.7.1, which counts as later than
    // 15.7.
    QTest::newRow("16.0.3") << QStringLiteral("16.0.3") << false;
    QTest::newRow("16.1") << QStringLiteral("16.1") << true;
    QTest::newRow("17.2") << QStringLiteral("17.2") << true;
    QTest::newRow("14.8") << QStringLiteral("14.8") << false;
}

void TestRestorePieces::passcodeWindowRule()
{
    QFETCH(QString, version);
    QFETCH(bool, shown);
    QCOMPARE(PasswordShow::needShowPasswordWindow(version), shown);
}

// First makes a valid edit and checks which files changed, then repeats the call with input that
// must be refused and checks that no file did.
void TestRestorePieces::backupEditReplacesOnlyTheChangedFiles()
{
    QTemporaryDir dir;
    const QString backup = dir.filePath(QStringLiteral("backup"));
    BackupFixture fixture(backup);
    fixture.addFile(
        QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"), QByteArray("old database"));
    fixture.addFile(
        QStringLiteral("HomeDomain"), QStringLiteral("Library/Notes/notes.sqlite"), QByteArray("notes"));
    fixture.write();
    const QString changed = dir.filePath(QStringLiteral("sms.db"));
    QFile file(changed);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("the new, longer database"));
    // Closing flushes the new content to disk before the backup edit reads it.
    file.close();
    auto item = BackupEditorItem::init();
    item->setHomeDomain(QStringLiteral("HomeDomain"));
    item->setDevicePathName(QStringLiteral("Library/SMS/sms.db"));
    item->setLocalPath(changed);
    item->setEditorType(4);
    // A folder entry has no local file. It goes along with the database and must not cause changes
    // beyond the two files allowed below.
    auto folder = BackupEditorItem::init();
    folder->setHomeDomain(QStringLiteral("HomeDomain"));
    folder->setDevicePathName(QStringLiteral("Library/SMS"));
    folder->setEditorType(2);

    auto before = BackupFixture::hashTree(backup);
    QCOMPARE(IOSBackupManager::shareManager()->editorSMSItems({item, folder}, backup), 0);
    auto after = BackupFixture::hashTree(backup);
    // hashTree is keyed by paths relative to the backup folder, so the absolute stored path is
    // converted to match.
    const QString sms = QDir(backup).relativeFilePath(
        fixture.storedPath(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db")));
    QVERIFY(before.value(sms) != after.value(sms));
    // The manifest describes the stored files, so replacing one has to update it as well.
    QVERIFY(before.value(QStringLiteral("Manifest.db")) != after.value(QStringLiteral("Manifest.db")));
    // With the two expected changes taken out, comparing the maps also catches files that were
    // added or lost.
    for (const QString &key : {sms, QStringLiteral("Manifest.db")}) {
        before.remove(key);
        after.remove(key);
    }
    QCOMPARE(after, before); // everything else as it was
    QFile stored(fixture.storedPath(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db")));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), QByteArray("the new, longer database"));

    // An encrypted backup, a missing file or a path leading out is refused, unchanged.
    auto missing = BackupEditorItem::init();
    missing->setHomeDomain(QStringLiteral("HomeDomain"));
    missing->setDevicePathName(QStringLiteral("Library/SMS/sms.db"));
    missing->setLocalPath(dir.filePath(QStringLiteral("nothing-here")));
    auto outside = BackupEditorItem::init();
    outside->setHomeDomain(QStringLiteral("HomeDomain"));
    outside->setDevicePathName(QStringLiteral("../../etc/passwd"));
    outside->setLocalPath(changed);
    const auto unchanged = BackupFixture::hashTree(backup);
    // One bad item refuses the whole list, even though the item before it is valid.
    QCOMPARE(IOSBackupManager::shareManager()->editorSMSItems({item, missing}, backup), -1);
    // The local file exists here, so the device path climbing out of the backup is the reason for
    // the refusal.
    QCOMPARE(IOSBackupManager::shareManager()->editorSMSItems({outside}, backup), -1);
    QCOMPARE(BackupFixture::hashTree(backup), unchanged);
    QVariantMap manifest = PropertyList::readFile(backup + QStringLiteral("/Manifest.plist")).toMap();
    // The same item was accepted earlier, so this flag alone must cause the refusal.
    manifest.insert(QStringLiteral("IsEncrypted"), true);
    QVERIFY(PropertyList::writeFile(
        backup + QStringLiteral("/Manifest.plist"), manifest, PropertyList::Format::Binary));
    // Hashed again because the test itself has just rewritten Manifest.plist.
    const auto encrypted = BackupFixture::hashTree(backup);
    QCOMPARE(IOSBackupManager::shareManager()->editorSMSItems({item}, backup), -1);
    QCOMPARE(BackupFixture::hashTree(backup), encrypted);
}

// Four languages get the taller area of 160 and the others tried here keep 64. The French row
// shows that not being English is not enough. The mixed case of the codes is part of the input.
void TestRestorePieces::findMyButtonAreaFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("height");
    QTest::newRow("en") << QStringLiteral("en") << 64;
    QTest::newRow("de") << QStringLiteral("de") << 160;
    QTest::newRow("ru") << QStringLiteral("ru") << 160;
    QTest::newRow("Pt") << QStringLiteral("Pt") << 160;
    QTest::newRow("Ar") << QStringLiteral("Ar") << 160;
    QTest::newRow("fr") << QStringLiteral("fr") << 64;
}

void TestRestorePieces::findMyButtonAreaFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, height);
    // Set before the prompt is created, so that it is in force when the prompt works out its
    // height. Only this one string is replaced, which is why the button and step texts below stay
    // English for each row.
    Localizable::setStringForTesting(QStringLiteral("Language"), language);
    FindMyiPhoneTipWin prompt;
    prompt.window();
    QCOMPARE(prompt.btnHeightConstraint(), height);
    QCOMPARE(prompt.rightButton()->text(), QStringLiteral("Try Again"));
    QCOMPARE(
        prompt.stepFeild(1)->text(), QStringLiteral("1. Go to Settings and click the Apple ID at the top."));
    // The override is process-wide, so it is put back for the tests that follow.
    Localizable::setStringForTesting(QStringLiteral("Language"), QStringLiteral("en"));
}

// Drives the module through the delegate interface that the data display uses, going from the
// results to the connect page and back.
void TestRestorePieces::socialAppModuleAsOwner()
{
    Helper::setNetworkOverrideForTesting(1);
    // Clears events left by earlier tests, so the one found below must come from this restore.
    VXGALogManager::shared()->clearRecordedEvents();
    SocialAppViewController module;
    module.view();
    DataDisplayViewDelegate *owner = &module;
    QCOMPARE(owner->dataDisplaySource(), DataDisplaySource(DataDisplaySourceSocialApp));
    auto entity = std::make_shared<BackupFileEntity>();
    entity->setPath(QStringLiteral("/backups/whatsapp-1"));
    module.setEntityWillRestore(entity);
    owner->restoreSocialAppToDevice();
    // An unencrypted backup goes straight on to the connect page.
    QCOMPARE(module.entityWillRestore(), entity);
    QCOMPARE(module.currentViewType(), quint64(SocialAppViewTypeConnect));
    QVERIFY(!module.willConnectForBackup());
    // Remembers the page the restore was started from.
    QCOMPARE(module.beforeRestoreViewType(), quint64(SocialAppViewTypeResults));
    bool sent = false;
    // Looks through all the events, as the module may log others around the expected one. One
    // match is enough.
    for (const GAEvent &event : VXGALogManager::shared()->recordedEvents())
        sent |= event.category == QLatin1String("AppSituation")
            && event.action == QLatin1String("ShowDataToRestore");
    QVERIFY(sent);
    // Going back leads to the last view type. The test has not set one yet, and the entrance is
    // expected; once it is set to the backup list, the same call leads there.
    owner->backToPreviousPage();
    QCOMPARE(module.currentViewType(), quint64(SocialAppViewTypeEntrance));
    module.setLastViewType(SocialAppViewTypeBackupList);
    owner->backToPreviousPage();
    QCOMPARE(module.currentViewType(), quint64(SocialAppViewTypeBackupList));
}

// A hand-written main, because the private home has to be in place before QApplication exists. The
// folder is declared first and is therefore removed last, after the test object and the
// application are gone.
int main(int argc, char **argv)
{
    // The temporary root (restore backups, merge folders) and the logs are
    // this process's own, never shared with another test or the application.
    QTemporaryDir home;
    // Must precede anything that works out a path, or the shared objects could settle on the
    // user's real folders.
    usePrivateHome(home.path());
    QApplication app(argc, argv);
    // Registers the compiled-in resources explicitly, which Qt needs when they are linked from a
    // static library.
    Q_INIT_RESOURCE(kovamir_resources);
    TestRestorePieces test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_restorepieces.moc"
