// The repair run driven on simulated devices: the firmware check, the
// unpacking into a folder of the run's own, recovery mode, the restore
// attempts with their progress, the DFU watchdog, the guide sheet while the
// device is gone, and every end with its view and message.

#include "RepairRunTest.h"

#include "Repair/RecoveryModelGuideWindow.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include <QLabel>

using Screen = RepairSystemViewController::RepairScreenType;
using Reports = QList<QPair<int, int>>; // (attempt, percentage)

// Runs whole repairs through RepairSystemViewController and the FixSystemViewController it shows,
// then checks the view, message, logged events, restore log and device state they end in. Before
// each test function or data row, init() writes an intact package to m_firmware, which a test may
// overwrite before it starts the run. Tests that need a device create it with a state and an
// optional script of failures, build a RepairHost on it and call startRun(). From there drive() or
// the QTRY macros let the run proceed until a condition holds. The progress mapping is checked
// apart from this, through static functions and without a device.
class TestRepairRun : public RepairRunTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpFixture(); }
    void init();
    void cleanup() { tearDownTest(); }
    void outcomes_data();
    void outcomes();
    void packageRefused_data();
    void packageRefused();
    void chosenDeviceIsRestored();
    void deviceGoneShowsGuideSheet_data();
    void deviceGoneShowsGuideSheet();
    void dfuWatchdogShowsNote();
    void deepRepairFromFailView();
    void closingAsksWhileRepairing();
    void progressMapping_data();
    void progressMapping();

private:
    // Returns the controller the module currently shows, or null if that is of another class. The
    // pointer comes from the module, so callers use it while the host lives and do not delete it.
    FixSystemViewController *startRun(RepairHost &host, bool deep = false);
    QString m_firmware;
};

// Runs before every data row as well, so a package that one row truncated or replaced is intact
// again for the next. The file is closed when the local QFile goes out of scope, which puts the
// buffered bytes on disk before the test reads them.
void TestRepairRun::init()
{
    setUpTest();
    m_firmware = m_root.filePath(QStringLiteral("iPhone10,3_17.5_Restore.ipsw"));
    QFile file(m_firmware);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(m_package);
}

// Shows the repair run with the test's firmware, as Start Repair does once
// the module's checks have passed.
FixSystemViewController *TestRepairRun::startRun(RepairHost &host, bool deep)
{
    // The path and mode are set before setType(), because the run is under way once that returns:
    // outcomes() checks the fixing view and its deep or standard title straight afterwards.
    RepairSystemViewController *m = host.module;
    m->setFirmwarePath(m_firmware);
    m->setIsDeepRepair(deep);
    m->setType(Screen::FixScreen);
    return qobject_cast<FixSystemViewController *>(m->baseCtrl());
}

void TestRepairRun::outcomes_data()
{
    // The device's state at the start: 1 is normal, 2 is DFU mode and 3 is recovery mode, as the
    // row names show. A successful run has to end in 1 whichever it began in.
    QTest::addColumn<int>("state");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("message"); // part of the message shown at the end, "" none
    const QJsonObject fail {{QStringLiteral("firmwareRestore"), QStringLiteral("fail")}};
    QTest::newRow("normal device, standard") << 1 << QJsonObject() << false << "fixSucceedView" << QString();
    QTest::newRow("recovery mode") << 3 << QJsonObject() << false << "fixSucceedView" << QString();
    QTest::newRow("DFU mode, deep") << 2 << QJsonObject() << true << "fixSucceedView" << QString();
    QTest::newRow("three failed restores") << 3 << fail << false << "standardFailView" << QString();
    QTest::newRow("three failed restores, deep") << 3 << fail << true << "deepFailView" << QString();
    // Two ways to miss recovery mode: here the device does not arrive there, in the next row the
    // request itself returns -3. Both start in state 1, since a device already in recovery or DFU
    // mode would not need the step, and both must end with the same message.
    QTest::newRow("recovery mode never reached")
        << 1 << QJsonObject {{QStringLiteral("enterRecoveryReaches"), false}} << false << "standardFailView"
        << QStringLiteral("did not enter recovery mode");
    QTest::newRow("recovery mode refused")
        << 1 << QJsonObject {{QStringLiteral("enterRecoveryResult"), -3}} << false << "standardFailView"
        << QStringLiteral("did not enter recovery mode");
}

void TestRepairRun::outcomes()
{
    QFETCH(int, state);
    QFETCH(QJsonObject, script);
    QFETCH(bool, deep);
    QFETCH(QString, view);
    QFETCH(QString, message);
    const IOSDevicePtr phone = device(QStringLiteral("0000R001"), state, script);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    FixSystemViewController *run = startRun(host, deep);
    QVERIFY(run);
    QCOMPARE(run->currentView(), run->fixingView);
    QCOMPARE(run->fixingTitle->text(),
        deep ? QStringLiteral("Repairing Now (Deep Repair)")
             : QStringLiteral("Repairing Now (Standard Repair)"));
    QVERIFY(!m->backBtn()->isEnabled() && !m->homeBtn()->isEnabled());
    QString shown;
    // The answer is prepared before the run is driven on, because the message has to be answered
    // while drive() is still waiting. The rows without a message prepare none.
    if (!message.isEmpty())
        answerMessage("rightButton", &shown);
    if (message.isEmpty()) {
        // Once the restore loop has begun, Back and Home do nothing.
        QVERIFY(drive([run] { return run->isRestoring(); }));
        QCOMPARE(run->fixingMind->text(), QStringLiteral("Repairing system, please wait…"));
        QVERIFY(!m->backBtn()->isEnabled());
        // The handlers are called directly because a disabled button ignores mouse clicks. This
        // shows that the handlers themselves refuse while restoring, not just the buttons: the
        // screen stays, no home request is counted and no question opens.
        m->backBtnClicked();
        m->homeButtonClicked();
        QCOMPARE(m->type(), qint64(Screen::FixScreen));
        QCOMPARE(host.main.homes, 0);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(QDir(run->unpackFolder()).exists(QStringLiteral("BuildManifest.plist")));
    }
    // The view is compared by object name, since the data table holds strings and not widgets. The
    // null check comes first because the condition is evaluated repeatedly while the run changes
    // views.
    QVERIFY(
        drive([run, view] { return run->currentView() && run->currentView()->objectName() == view; }, 60000));
    QVERIFY(m->backBtn()->isEnabled() && m->homeBtn()->isEnabled());
    QVERIFY(!run->isRestoring());
    if (!message.isEmpty()) {
        // The text may arrive a little after the view has changed, so it is waited for. The
        // absence of any STAGE line then shows that the run ended before a restore stage was
        // logged.
        QTRY_VERIFY(shown.contains(message));
        QVERIFY(!restoreLog().contains(QStringLiteral("STAGE")));
    }
    const bool success = view == QLatin1String("fixSucceedView");
    QCOMPARE(hasEvent(QStringLiteral("RepairSuccess")), success);
    // Expected in the failing rows too: the firmware fits in every row here, and the failures come
    // later, on the way to recovery mode or in the restore.
    QVERIFY(hasEvent(QStringLiteral("FirmwareCheckSuccess")));
    if (success) {
        QCOMPARE(run->percentText->text(), QStringLiteral("100%"));
        QCOMPARE(phone->deviceState(), qint32(1));
        // The erase stage must be logged exactly when the run is deep. A standard repair that
        // logged it would have wiped the user's data, so both directions are compared.
        QCOMPARE(restoreLog().contains(QStringLiteral("STAGE: erase user data")), deep);
    }
    // The run's unpack folder goes with its end.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(!QFileInfo::exists(run->unpackFolder()));
    QCOMPARE(runFolders(), QStringList());
    // Back on a result view returns to the intro of the mode.
    QTest::mouseClick(m->backBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(deep ? Screen::DeepRepairScreen : Screen::StandardScreen));
}

void TestRepairRun::packageRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("another model's firmware")
        << "mismatch" << QStringLiteral("doesn't match your device model");
    QTest::newRow("no checksum known, manifest of another model")
        << "unknown" << QStringLiteral("doesn't match your device model");
    QTest::newRow("damaged package") << "damaged" << QStringLiteral("could not be unpacked");
    QTest::newRow("entry leading out") << "escape" << QStringLiteral("could not be unpacked");
    QTest::newRow("no manifest") << "manifest" << QStringLiteral("could not be unpacked");
    QTest::newRow("disk full") << "space"
                               << QStringLiteral("insufficient disk space. Please release enough space");
}

// A package that does not fit, or cannot be unpacked, ends before any restore
// with its message, and leaves no unpack folder.
void TestRepairRun::packageRefused()
{
    // The kind decides three things before the run starts: the bytes of the package, the checksum
    // the catalogue serves and the free space reported. Each case is built so that the run passes
    // the checks before the one it is meant to fail.
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFile file(m_firmware);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (kind == QLatin1String("damaged")) {
        // A zip archive keeps its directory at the end, so half a file cannot be opened as one.
        // The checksum is taken from this truncated file further down, so the catalogue agrees
        // with it and the failure comes from unpacking.
        file.write(m_package.left(m_package.size() / 2));
    } else if (kind == QLatin1String("escape")) {
        file.close();
        // The second entry climbs two folders up from where it is unpacked. The check near the end
        // looks for evil.img4 in the test's root folder, where it must not appear.
        QVERIFY(FirmwarePackageFixture::writeZip(
            m_firmware, {{"BuildManifest.plist", "<plist/>"}, {"../../evil.img4", "x"}}));
    } else if (kind == QLatin1String("unknown")) {
        file.close();
        // A well-formed package for iPhone14,2. With no checksum in the catalogue, its manifest is
        // what shows that it belongs to another model.
        QVERIFY(
            FirmwarePackageFixture::write(m_firmware, QStringLiteral("iPhone14,2"), QStringLiteral("17.5")));
    } else if (kind == QLatin1String("manifest")) {
        file.close();
        QVERIFY(FirmwarePackageFixture::writeZip(m_firmware, {{"SystemImage.dmg", "x"}}));
    } else {
        file.write(m_package);
    }
    file.close();
    // Read back from disk after close(), so that the hash covers what was really written,
    // whichever branch wrote it.
    const QString sha1 = FirmwarePackageFixture::sha1(FirmwarePackageFixture::readAll(m_firmware));
    // "mismatch" keeps the intact package and serves a foreign checksum, "unknown" serves none,
    // and the other kinds serve the file's own so that the firmware check does not stop them.
    if (kind == QLatin1String("mismatch"))
        serveCatalogue(FirmwarePackageFixture::sha1("another model's firmware"));
    else if (kind == QLatin1String("unknown"))
        serveCatalogue(QString());
    else
        serveCatalogue(sha1);
    if (kind == QLatin1String("space"))
        GlobalFunction::setFreeSpaceOverrideForTesting(1e9);
    const IOSDevicePtr phone = device(QStringLiteral("0000R002"), 3);
    RepairHost host(phone);
    QString shown;
    answerMessage("rightButton", &shown);
    FixSystemViewController *run = startRun(host);
    QVERIFY(run);
    // A spy counts only the signals sent after it is created. The run must therefore finish later,
    // from the event loop that the QTRY lines below keep turning, and exactly once.
    QSignalSpy finished(run, &FixSystemViewController::runFinished);
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(message), qPrintable(shown));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(run->currentView(), run->standardFailView);
    QVERIFY(host.module->backBtn()->isEnabled());
    QVERIFY(!run->isRestoring());
    // Still in recovery mode, as it began, and no repair log exists below: the package was refused
    // before anything was done to the device.
    QCOMPARE(phone->deviceState(), qint32(3));
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(runFolders(), QStringList());
    QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("evil.img4"))));
    QVERIFY(!QFileInfo::exists(QKRestoreManager::repairLogPath()));
    if (kind == QLatin1String("space"))
        QVERIFY(hasEvent(QStringLiteral("BeforeVertifyFirmware"), QStringLiteral("UnpackNoEnoughPCSpace")));
}

// The library restores the device the module chose, although another one
// in recovery mode is listed first.
void TestRepairRun::chosenDeviceIsRestored()
{
    const IOSDevicePtr other = device(QStringLiteral("0000R003"), 3);
    const IOSDevicePtr phone = device(QStringLiteral("0000R004"), 1);
    // The precondition of the test: if the chosen phone were listed first, a restore that simply
    // took the first device would pass as well.
    QCOMPARE(IOSDeviceManager::shareManager()->devices().first(), other);
    RepairHost host(phone);
    FixSystemViewController *run = startRun(host);
    QVERIFY(drive([run] { return run->currentView() == run->fixSucceedView; }));
    QCOMPARE(phone->deviceState(), qint32(1));
    QCOMPARE(other->deviceState(), qint32(3));
}

void TestRepairRun::deviceGoneShowsGuideSheet_data()
{
    QTest::addColumn<bool>("comesBack");
    QTest::newRow("the device comes back") << true;
    QTest::newRow("closed without the device") << false;
}

void TestRepairRun::deviceGoneShowsGuideSheet()
{
    QFETCH(bool, comesBack);
    const IOSDevicePtr phone = device(QStringLiteral("0000R005"), 1);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    // The device is taken away on both sides, from the simulated backend and from the module. This
    // happens before the run starts, so the run finds it missing when it comes to need it.
    IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(phone->UDID());
    m->disConnectDevice(phone);
    FixSystemViewController *run = startRun(host);
    QTRY_VERIFY(run->guideWindow() && run->guideWindow()->isSheetOpen());
    RecoveryModelGuideWindow *sheet = run->guideWindow();
    QCOMPARE(sheet->viewCtrl()->guideMainLabel->text(),
        QStringLiteral("Device is disconnected! Please connect your device and unlock it."));
    // The sheet opens after unpacking, and the folder is still there. It has to outlast the wait,
    // since the restore goes on from it once the device is back.
    QCOMPARE(run->percentText->text(), QStringLiteral("100%"));
    const QString folder = run->unpackFolder();
    QVERIFY(QFileInfo(folder).isDir());
    if (!comesBack) {
        // Giving up on the sheet ends the run as a standard failure and removes the folder. The
        // folder's path was stored beforehand for this check.
        QTest::mouseClick(sheet->viewCtrl()->okBtn, Qt::LeftButton);
        QTRY_COMPARE(run->currentView(), run->standardFailView);
        QVERIFY(m->backBtn()->isEnabled());
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    // A new device object with the same identifier, which is how the module can tell that it is
    // the same phone. The final state is read from this object and not from the one that was
    // disconnected.
    const IOSDevicePtr again = device(QStringLiteral("0000R005"), 1);
    m->connectDevice(again);
    QTRY_VERIFY(!sheet->isSheetOpen());
    QVERIFY(run->isRestoring());
    QVERIFY(!m->backBtn()->isEnabled());
    QVERIFY(drive([run] { return run->currentView() == run->fixSucceedView; }));
    QCOMPARE(again->deviceState(), qint32(1));
}

// A restore stuck in DFU mode: 180 s after the attempt began, the watchdog
// reads the restore log and shows the reboot-loop note while the restore
// still runs. By then the next attempt has begun and recreated the log: its
// line about the device not waking is there from the start of the stall.
void TestRepairRun::dfuWatchdogShowsNote()
{
    // The device layer waits on the repair test clock too: the stall takes
    // the time the test gives it.
    Clock::setCurrent(Clock::DeviceLayer, m_clock);
    // The restore reaches the stall as soon as it begins: the second attempt
    // stalls within the first 180 s, the first has ended by then.
    const IOSDevicePtr phone = device(QStringLiteral("0000R006"), 2,
        {{QStringLiteral("firmwareRestore"), QStringLiteral("stall")}, {QStringLiteral("stepDelayMs"), 0}});
    RepairHost host(phone);
    FixSystemViewController *run = startRun(host);
    QVERIFY(drive([run] { return run->isRestoring(); }));
    const qint64 begun = m_clock->now();
    // The error line is in the log while the note is still hidden, so the line alone does not
    // bring up the note: the watchdog's time has to pass as well.
    QVERIFY(drive([] { return restoreLog().contains(QStringLiteral("ERROR: -1001")); }));
    QVERIFY(!run->fixingNoteLabel->isVisible());
    // isVisible() is true only if the parents are visible too, so this also shows that the fixing
    // view is still on screen when the note appears.
    QVERIFY(drive([run] { return run->fixingNoteLabel->isVisible(); }));
    QVERIFY(m_clock->now() - begun >= FixSystemViewController::WatchdogMs);
    // The note does not end the run. The remaining attempts go on to the ordinary failure view.
    QVERIFY(drive([run] { return run->currentView() == run->standardFailView; }, 60000));
}

// Deep Repair erases the device: on the failure view it never has the focus
// and is no default button, and it starts only after its question is
// answered with "Erase and Repair" (the default answer is Cancel).
void TestRepairRun::deepRepairFromFailView()
{
    const IOSDevicePtr phone = device(
        QStringLiteral("0000R007"), 3, {{QStringLiteral("firmwareRestore"), QStringLiteral("fail")}});
    RepairHost host(phone);
    // QApplication::focusWidget() returns null unless a window of the application is active, so
    // the focus check below depends on this.
    host.window.activateWindow();
    RepairSystemViewController *m = host.module;
    FixSystemViewController *run = startRun(host);
    QVERIFY(drive([run] { return run->currentView() == run->standardFailView; }));
    const QString first = run->unpackFolder();
    QCOMPARE(run->advanceBtn->text(), QStringLiteral("Deep Repair"));
    // The focus is on Back; Return never reaches Deep Repair.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m->backBtn()));
    // autoDefault matters as well as default: in a dialog, a button with autoDefault becomes the
    // default one when it gets the focus, and Return would then press it.
    QVERIFY(!run->advanceBtn->isDefault() && !run->advanceBtn->autoDefault());

    // The question's default answer keeps the data.
    QString asked;
    QString defaultAnswer;
    // Set up before the click, because the question has to be answered while it is open. The
    // lambda writes to asked and defaultAnswer by reference, so both must outlive the question.
    whenModal([&asked, &defaultAnswer](QWidget *modal) {
        asked = modal->findChild<KUILinkTextField *>(QStringLiteral("messageField"))->stringValue();
        for (QKColorButton *button : modal->findChildren<QKColorButton *>()) {
            if (button->isDefault())
                defaultAnswer = button->text();
        }
        modal->findChild<QKColorButton *>(QStringLiteral("rightButton"))->click();
    });
    QTest::mouseClick(run->advanceBtn, Qt::LeftButton);
    QVERIFY(asked.contains(QStringLiteral("completely erase all data")));
    QCOMPARE(defaultAnswer, QStringLiteral("Cancel"));
    // Cancel must leave everything as it was: the mode is still standard, the failure view stays
    // and no erase stage has been logged.
    QVERIFY(!m->isDeepRepair());
    QCOMPARE(run->currentView(), run->standardFailView);
    QVERIFY(!restoreLog().contains(QStringLiteral("STAGE: erase user data")));

    answerMessage("leftButton", &asked);
    QTest::mouseClick(run->advanceBtn, Qt::LeftButton);
    // The same controller starts over in deep mode: its view returns from the failure view to the
    // fixing view, and the buttons that the first run's end had enabled are disabled again.
    QVERIFY(m->isDeepRepair());
    QCOMPARE(m->type(), qint64(Screen::FixScreen));
    QCOMPARE(run->currentView(), run->fixingView);
    QCOMPARE(run->fixingTitle->text(), QStringLiteral("Repairing Now (Deep Repair)"));
    QVERIFY(!m->backBtn()->isEnabled());
    QVERIFY(drive([run] { return run->isRestoring(); }));
    // Each run unpacks into a folder of its own.
    QVERIFY(run->unpackFolder() != first);
    QVERIFY(drive([run] { return run->currentView() == run->deepFailView; }));
    // The scripted failure applies to the deep run too, yet the erase stage is logged. A deep
    // repair that fails may already have erased the device.
    QVERIFY(restoreLog().contains(QStringLiteral("STAGE: erase user data")));
}

void TestRepairRun::closingAsksWhileRepairing()
{
    const IOSDevicePtr phone = device(QStringLiteral("0000R008"), 3);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    FixSystemViewController *run = startRun(host);
    QString shown;
    answerMessage("rightButton", &shown); // "No"
    QVERIFY(!m->isShouldCloseWindow());
    QVERIFY(shown.startsWith(QStringLiteral("System repair is in progress")));
    answerMessage("leftButton", &shown); // "Yes"
    QVERIFY(m->isShouldCloseWindow());
    // Agreeing to close only gives the answer. The test does not close the window, so the run
    // stays in place and goes on to its success view.
    QVERIFY(!run->isRemoved());
    QVERIFY(drive([run] { return run->currentView() == run->fixSucceedView; }));
    // No answer is prepared for this call: once the run has ended, closing must be allowed without
    // a question.
    QVERIFY(m->isShouldCloseWindow());
}

void TestRepairRun::progressMapping_data()
{
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<QList<double>>("shown");
    // The first attempt fills 60 percent of the bar: 50 is shown as 30 and 98 as 58.8. Reports of
    // 99 and 100 pass through unscaled, as the next row shows.
    QTest::newRow("first attempt") << Reports {{0, 10}, {0, 50}, {0, 98}} << QList<double> {6, 30, 58.8};
    QTest::newRow("99 and 100 unchanged") << Reports {{0, 99}, {0, 100}} << QList<double> {99, 100};
    // A second attempt goes on from where the first stopped, so the bar does not fall back. After
    // 30, a report of 10 adds 2 and gives 32, and 98 adds 19.6 and gives 49.6. After 6 the steps
    // are larger: 50 adds 20 and gives 26.
    QTest::newRow("second after 30") << Reports {{0, 50}, {1, 10}, {1, 98}} << QList<double> {30, 32, 49.6};
    QTest::newRow("second after 6") << Reports {{0, 10}, {1, 50}} << QList<double> {6, 26};
    QTest::newRow("second after 1.2") << Reports {{0, 2}, {1, 40}} << QList<double> {1.2, 40};
    // The limit case: a first attempt that got no further than 3 is not carried over, and the
    // second attempt's 40 is shown as 40.
    QTest::newRow("second after exactly 3") << Reports {{0, 5}, {1, 40}} << QList<double> {3, 40};
    // The third attempt spreads its reports over what is left above the second's last value: from
    // 32, a report of 50 adds half of the remaining 68 and gives 66.
    QTest::newRow("third from the second")
        << Reports {{0, 50}, {1, 10}, {2, 50}, {2, 100}} << QList<double> {30, 32, 66, 100};
}

void TestRepairRun::progressMapping()
{
    QFETCH(Reports, reports);
    QFETCH(QList<double>, shown);
    // mapProgress() is static and remembers earlier attempts between calls, so without the reset a
    // row would start from the values the row before it left. The order of the reports within a
    // row matters for the same reason.
    FixSystemViewController::resetProgressValues();
    // qFuzzyCompare() compares relative to the size of the values and is of no use against 0, so
    // the rows expect no 0. The index in the message tells which report of the row failed.
    for (qsizetype i = 0; i < reports.size(); ++i)
        QVERIFY2(qFuzzyCompare(
                     FixSystemViewController::mapProgress(reports[i].first, reports[i].second), shown[i]),
            qPrintable(QString::number(i)));
}

// Wraps the class in a plain function so that main() can run it after the other suite, in the same
// process and with the same arguments.
int runRepairRunTests(int argc, char **argv)
{
    TestRepairRun t;
    return QTest::qExec(&t, argc, argv);
}

int runFirmwarePageTests(int argc, char **argv);

int main(int argc, char **argv)
{
    // The application object has to exist before any widget is created, and both suites share this
    // one.
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(kovamir_resources);
    int status = runFirmwarePageTests(argc, argv);
    // qExec() returns a count of failures, and combining the results with OR keeps the status
    // nonzero if either suite failed. The second suite runs even after failures in the first. The
    // result is not a total: 1 and 1 give 1.
    status |= runRepairRunTests(argc, argv);
    return status;
}

#include "tst_repairrun.moc"
