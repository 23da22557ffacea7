// The repair module driven as a user would: its intro screens, Start Repair's
// decisions on devices in normal, recovery, DFU and untrusted states, the
// downgrade and device-support warnings, the guide sheet, and a firmware
// catalogue on 127.0.0.1 that answers slowly or not at all.

#include "RepairTestSupport.h"

#include "Repair/DowngradeAlert.h"
#include "Repair/FMDownloadViewController.h"
#include "Repair/FixSystemViewController.h"
#include "Repair/GuideDocumentView.h"
#include "Repair/MDUpdateAlertController.h"
#include "Repair/RecoveryGuideScrolCtrl.h"
#include "Repair/RecoveryModelGuideWindow.h"
#include "Repair/RepairSystemBaseView.h"
#include "Repair/RepairTrustStandInScreen.h"
#include "AppUI/MessageWindowController.h"
#include "Controls/QKColorButton.h"
#include "Controls/VXButton.h"

#include "QKLibrary/VXTLinkLabelEx.h"
#include "QKRestoreKit/QKRestoreManager.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/Clock.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../Support/FirmwarePackageFixture.h"
#include "../Support/TestHttpServer.h"
#include "../Support/WindowWatch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <QtTest>

using Screen = RepairSystemViewController::RepairScreenType;

namespace {

// The firmware imported in these tests is the catalogue's, so the repair run
// that follows a passed check starts.
QString g_firmwareSha1;

// The version fills both places marked 1, so "16.7.2" gives a package named
// iPhone10,3_16.7.2_Restore.ipsw and a version field of 16.7.2. The checksum is read from
// g_firmwareSha1 at the moment of the call, so initTestCase has to set it before the first init
// builds a catalogue.
QByteArray catalogue(const QString &version)
{
    return QStringLiteral("{\"iPhone10,3\": {\"url\": \"http://127.0.0.1/iPhone10,3_%1_Restore.ipsw\", "
                          "\"version\": \"%1\", \"sha1\": \"%2\"}}")
        .arg(version, g_firmwareSha1)
        .toUtf8();
}

// Looks through what was recorded since init cleared the log. Action and label must both match
// exactly; an event without a label is asked for with QString(), as a null and an empty QString
// compare equal.
bool hasEvent(const QString &action, const QString &label)
{
    for (const GAEvent &event : VXGALogManager::shared()->recordedEvents()) {
        if (event.category == QLatin1String("SystemRepair") && event.action == action && event.label == label)
            return true;
    }
    return false;
}

// Clicks a button of the message box that is (or will be) open.
void answerMessage(const QByteArray &button, QString *text = nullptr)
{
    // The handler runs later, when a box is up, so it must be set before the click that opens the
    // box, and text must point to a string that still lives then. The button name is captured by
    // value and has no such limit.
    whenModal([button, text](QWidget *modal) {
        if (text) {
            // The text is read before the click, because the click may close the box. A box
            // without this field leaves the string as it was.
            if (auto *field = modal->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                *text = field->stringValue();
        }
        if (auto *b = modal->findChild<QKColorButton *>(QString::fromLatin1(button)))
            b->click();
    });
}

} // namespace

// QTest runs the private slots in the order they are declared, with init before and cleanup after
// each data row. Folder, server and stored defaults are shared by the whole run, so a test that
// changes one of them relies on init, on cleanup or on its own last lines to put it back.
class TestRepairModule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void introScreens();
    void noDeviceShowsGuide_data();
    void noDeviceShowsGuide();
    void deviceModes_data();
    void deviceModes();
    void downgrade_data();
    void downgrade();
    void importedPackage_data();
    void importedPackage();
    void slowCatalogueKeepsScreenResponsive();
    void trustScreen();
    void departedDevice();
    void noDeviceListedShowsGuideSheet();
    void deviceSupportAlert();
    void guide_data();
    void guide();
    void guideReshowAndGrowth();

private:
    // Leads the host's module from the standard intro to the firmware import
    // with a chosen firmware file.
    void reachFirmwareImport(RepairHost &host);

    // Holds the defaults file, the device folders and the packages. Declared first, it is
    // destroyed last, so the folder is still there while the other members go.
    QTemporaryDir m_root;
    // Parent of the simulated devices; connectDevice gives each its own subfolder, named by its
    // UDID.
    QString m_devices;
    // Written once in initTestCase and then only read; its bytes must keep matching
    // g_firmwareSha1.
    QString m_firmware;
    std::unique_ptr<TestHttpServer> m_server;
    // Replaced in every init, so timers left waiting by one test cannot fire in the next. Time on
    // it passes only when a test advances it or cleanup releases it.
    std::shared_ptr<ManualClock> m_clock;
};

// The order matters: the paths and the defaults file are moved into the temporary folder before
// anything is stored, so the catalogue address written at the end lands in the test's own
// defaults. A failed check here keeps QTest from running the test functions.
void TestRepairModule::initTestCase()
{
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.plist")));
    // The device layer gets a clock of its own whose sleeps pass at once. The repair clock is a
    // separate one, set in init, which the tests move by hand.
    Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
    // The value 1 stands for a network that is up, whatever the state of the computer running the
    // tests.
    Helper::setNetworkOverrideForTesting(1);
    m_devices = m_root.filePath(QStringLiteral("devices"));
    m_firmware = m_root.filePath(QStringLiteral("iPhone10,3_16.7.2_Restore.ipsw"));
    QVERIFY(
        FirmwarePackageFixture::write(m_firmware, QStringLiteral("iPhone10,3"), QStringLiteral("16.7.2")));
    // Taken from the finished file, so this must follow the write above and come before the first
    // call of catalogue().
    g_firmwareSha1 = FirmwarePackageFixture::sha1(FirmwarePackageFixture::readAll(m_firmware));
    m_server = std::make_unique<TestHttpServer>(TestHttpServer::OwnThread);
    // The address contains the port, which is known only once the server exists. It is stored once
    // for the whole run: init does not set it again, so a test that removes it has to put it back.
    UserDefaults::standard().setObject(
        QStringLiteral("http://127.0.0.1:%1/catalog.json").arg(m_server->port()),
        QString::fromLatin1(QKRestoreManager::CatalogURLKey));
}

// Undoes what the previous test or data row left in the static objects. Several rows reuse one
// UDID with other data, which works because the device manager starts empty here.
void TestRepairModule::init()
{
    IOSDeviceManager::shareManager()->resetForTesting();
    // Without this a look-up could be answered from an earlier test's catalogue, and the request
    // counts would no longer hold.
    QKRestoreManager::clearCatalogCache();
    // Puts back the long limit after slowCatalogueKeepsScreenResponsive, which shortens it to 1500
    // ms.
    QKRestoreManager::setNetworkTimeout(20000);
    // Replaces the 404 and the silent answer that other tests set on this path.
    m_server->setRoute("/catalog.json", {.body = catalogue(QStringLiteral("16.7.2"))});
    m_clock = std::make_shared<ManualClock>();
    Clock::setCurrent(Clock::Repair, m_clock);
    // The file that the select button delivers. deviceModes and importedPackage point it at other
    // files.
    RepairSystemViewController::setFirmwareFileForTesting(m_firmware);
    VXGALogManager::shared()->clearRecordedEvents();
}

// Also runs after a failed check. By now the test's RepairHost, a local object, is gone, so only
// work on the pool, posted events and open boxes are left to clear.
void TestRepairModule::cleanup()
{
    // A repair run a test started goes on to its end at once.
    m_clock->releaseAll();
    // Waits for the workers first and processes events afterwards, so results they post at their
    // very end are delivered here and not in the next test.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // A test that stopped early may have left its box open, and that box would be the active modal
    // widget for the next test.
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    // Takes back the socket path set by deviceSupportAlert; otherwise later tests would meet its
    // alert instead of the repair.
    IOSDeviceManager::shareManager()->simulatedBackend()->setHostServiceSocket(QString());
}

// Goes from the intro over the firmware page to the import screen, using the file set by
// setFirmwareFileForTesting. The QTest macros return from the function they stand in, so a failed
// check here ends this helper while the calling test carries on at its next line.
void TestRepairModule::reachFirmwareImport(RepairHost &host)
{
    RepairSystemViewController *m = host.module;
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    // QCOMPARE needs both sides to have the same type, and type() gives a qint64, hence the cast
    // of the enumerator here and in the tests below.
    QCOMPARE(m->type(), qint64(Screen::FirmwareScreen));
    auto *page = qobject_cast<FMDownloadViewController *>(m->baseCtrl());
    QVERIFY(page);
    activateLink(page->FVSelected);
    QCOMPARE(m->type(), qint64(Screen::SelectFirmwareScreen));
    // Start Repair stays disabled until a file is chosen; the check after the click shows that the
    // choice enables it.
    QVERIFY(!m->repairBtn()->isEnabled());
    QTest::mouseClick(m->selectFirmwareBtn, Qt::LeftButton);
    QCOMPARE(m->SFPathInfo->text(), m_firmware);
    QVERIFY(m->repairBtn()->isEnabled());
}

// Runs without a device: standard intro, deep intro and back, then Home. The mode must follow the
// screen, so isDeepRepair is checked after each switch.
void TestRepairModule::introScreens()
{
    RepairHost host;
    RepairSystemViewController *m = host.module;
    QCOMPARE(m->type(), qint64(Screen::StandardScreen));
    QVERIFY(m->repairBtn()->isVisible());
    QCOMPARE(m->repairBtn()->text(), QStringLiteral("Start Repair"));
    QVERIFY(!m->backBtn()->isVisible());
    QVERIFY(m->SVTitle_1->text().contains(QStringLiteral("without data loss")));
    QVERIFY(m->SVNote->text().contains(QStringLiteral("<b>Notes:</b>")));
    QVERIFY(m->SVNote->text().contains(QStringLiteral("4. Please ensure the device has enough power.")));
    QCOMPARE(m->intoDeepText->stringValue(), QStringLiteral("Deep Repair>>"));
    // The links show their whole text on one line.
    for (KUILinkTextField *link : {m->intoDeepText, m->intoStandardText}) {
        // Applies style and font before measuring; an unpolished label could give a size hint for
        // another font.
        link->ensurePolished();
        // At a width of 100000 the text cannot wrap, so its height there is that of one line. The
        // same height at the hinted width proves that the hint is wide enough for the whole text.
        QCOMPARE(link->heightForWidth(link->sizeHint().width()), link->heightForWidth(100000));
    }
    // The same comparison with the width the layout really gave. It is retried because the layout
    // may settle only after further events.
    QTRY_COMPARE(
        m->intoDeepText->heightForWidth(m->intoDeepText->width()), m->intoDeepText->heightForWidth(100000));
    activateLink(m->intoDeepText);
    QCOMPARE(m->type(), qint64(Screen::DeepRepairScreen));
    QVERIFY(m->isDeepRepair());
    QCOMPARE(m->DPVWarning->text(),
        QStringLiteral("Using Deep Repair will completely erase all data on your device."));
    QVERIFY(m->DVPWarnTip->text().contains(QStringLiteral("<b>Warning:</b>")));
    QTRY_COMPARE(m->intoStandardText->heightForWidth(m->intoStandardText->width()),
        m->intoStandardText->heightForWidth(100000));
    activateLink(m->intoStandardText);
    QCOMPARE(m->type(), qint64(Screen::StandardScreen));
    QVERIFY(!m->isDeepRepair());
    // With no repair running the window may be closed and the module does not count as working.
    QVERIFY(m->isShouldCloseWindow());
    QVERIFY(!m->isWorking());
    QTest::mouseClick(m->homeBtn(), Qt::LeftButton);
    // Counts the calls of backHome on the fake main window: one click must give exactly one.
    QTRY_COMPARE(host.main.homes, 1);
}

void TestRepairModule::noDeviceShowsGuide_data()
{
    QTest::addColumn<bool>("deep");
    QTest::newRow("standard") << false;
    QTest::newRow("deep") << true;
}

// Start Repair without a device opens the guide as a screen of the module, in both modes. The mode
// chosen before has to survive the guide: in the "deep" row the device's arrival leads back to
// DeepRepairScreen.
void TestRepairModule::noDeviceShowsGuide()
{
    QFETCH(bool, deep);
    RepairHost host;
    RepairSystemViewController *m = host.module;
    if (deep)
        activateLink(m->intoDeepText);
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(Screen::GuideScreen));
    auto *guide = qobject_cast<RecoveryGuideScrolCtrl *>(m->baseCtrl());
    QVERIFY(guide);
    QCOMPARE(guide->guideMainLabel->text(),
        QStringLiteral("No device detected! Please connect your device and unlock it."));
    // OK is hidden while the guide is a screen, where Back leads out. The guide sheet in
    // noDeviceListedShowsGuideSheet shows it.
    QVERIFY(!guide->okBtn->isVisible());
    QVERIFY(m->backBtn()->isVisible());
    QVERIFY(!m->repairBtn()->isVisible());
    QVERIFY(hasEvent(QStringLiteral("BeforeRepair"), QStringLiteral("EnterModePage")));
    // The device arrives in recovery mode: back to the intro of the mode.
    const IOSDevicePtr device
        = connectDevice(m_devices, QStringLiteral("0000A001"), 3, QStringLiteral("16.4.1"));
    // Connecting through the backend only creates the device; the module learns of it from this
    // call.
    m->connectDevice(device);
    QCOMPARE(m->type(), qint64(deep ? Screen::DeepRepairScreen : Screen::StandardScreen));
    QCOMPARE(m->device(), device);
}

void TestRepairModule::deviceModes_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("info");
    // Only a normal device is named with both name and model. In the recovery and DFU rows the
    // text holds the model alone.
    QTest::newRow("normal")
        << 1
        << QStringLiteral(
               "If you already got the firmware of Phone 0000 (iPhone X), please manually import it.");
    QTest::newRow("recovery")
        << 3 << QStringLiteral("If you already got the firmware of iPhone X, please manually import it.");
    QTest::newRow("DFU") << 2
                         << QStringLiteral(
                                "If you already got the firmware of iPhone X, please manually import it.");
}

// The same road for states 1, 3 and 2: import a package, have another kind of file refused, then
// start the repair. The run is still going when the test ends; cleanup lets it finish.
void TestRepairModule::deviceModes()
{
    QFETCH(int, state);
    QFETCH(QString, info);
    // The state becomes part of the UDID, 0000B3 for recovery, so each row has a device folder of
    // its own.
    const IOSDevicePtr device
        = connectDevice(m_devices, QStringLiteral("0000B%1").arg(state), state, QStringLiteral("16.4.1"));
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    QCOMPARE(m->device(), device);
    reachFirmwareImport(host);
    QCOMPARE(m->SFInfo->text(), info);
    QVERIFY(hasEvent(QStringLiteral("CheckFirmwarePage"), QString()));
    QVERIFY(hasEvent(QStringLiteral("SelectOtherFirmwareSituation"), QStringLiteral("ImportFirmware")));
    // Another kind of file is refused.
    const QString other = m_root.filePath(QStringLiteral("notes.txt"));
    QFile otherFile(other);
    QVERIFY(otherFile.open(QIODevice::WriteOnly));
    otherFile.close();
    // Changes only what the next click on the select button returns. The path imported earlier
    // must stay, as the check below the click shows; init sets the static value back for the next
    // row.
    RepairSystemViewController::setFirmwareFileForTesting(other);
    QTest::mouseClick(m->selectFirmwareBtn, Qt::LeftButton);
    QCOMPARE(m->firmwarePath(), m_firmware);
    // Start Repair: the look-up, then the repair run with the imported file.
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    // Retried because the checks before the run do not finish inside the click.
    QTRY_COMPARE(m->type(), qint64(Screen::FixScreen));
    QVERIFY(!m->isDeepRepair());
    auto *run = qobject_cast<FixSystemViewController *>(m->baseCtrl());
    QVERIFY(run);
    QCOMPARE(run->fixingTitle->text(), QStringLiteral("Repairing Now (Standard Repair)"));
    QCOMPARE(m->firmwarePath(), m_firmware);
    // Back and Home are locked during the run, so the user cannot leave a device halfway through
    // its repair.
    QVERIFY(!m->backBtn()->isEnabled());
    QVERIFY(!m->homeBtn()->isEnabled());
    QVERIFY(hasEvent(QStringLiteral("SelectOtherFirmwareSituation"), QStringLiteral("ClickStartRepair")));
    // The device leaving during the run changes no screen of the module.
    m->disConnectDevice(device);
    QCOMPARE(m->type(), qint64(Screen::FixScreen));
}

// Each row imports the 16.7.2 package, so the device's version decides. 16.1 shares the major
// version 16 and gives no alert; 17.1 is above 16 and does. With an empty version there is nothing
// to compare, and the repair starts without a question.
void TestRepairModule::downgrade_data()
{
    QTest::addColumn<QString>("iOSVersion");
    QTest::addColumn<QString>("answer"); // "" no alert expected
    QTest::addColumn<qint64>("screen");
    QTest::newRow("same major") << QStringLiteral("16.1") << QString() << qint64(Screen::FixScreen);
    QTest::newRow("cancel") << QStringLiteral("17.1") << QStringLiteral("cancel")
                            << qint64(Screen::SelectFirmwareScreen);
    // Escape has to count as Cancel, since continuing means a repair that erases the device.
    QTest::newRow("escape") << QStringLiteral("17.1") << QStringLiteral("escape")
                            << qint64(Screen::SelectFirmwareScreen);
    QTest::newRow("continue") << QStringLiteral("17.1") << QStringLiteral("continue")
                              << qint64(Screen::FixScreen);
    QTest::newRow("empty version") << QString() << QString() << qint64(Screen::FixScreen);
}

// Each row compares the final screen, the number of alerts and the repair mode, so neither an
// alert too many nor a silent switch to deep repair goes unnoticed.
void TestRepairModule::downgrade()
{
    QFETCH(QString, iOSVersion);
    QFETCH(QString, answer);
    QFETCH(qint64, screen);
    const IOSDevicePtr device = connectDevice(m_devices, QStringLiteral("0000C001"), 1, iOSVersion);
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    reachFirmwareImport(host);
    // Created before the click so it sees the alert from its first showing. It also proves the
    // rows without an answer, where no handler would notice an alert.
    ShowRecorder alerts(QStringLiteral("DowngradeAlert"));
    QString title;
    QString tips;
    if (!answer.isEmpty())
        whenModal([answer, &title, &tips](QWidget *modal) {
            // Another box is left alone; title and tips then stay empty and the checks on them
            // fail.
            if (modal->objectName() != QLatin1String("DowngradeAlert"))
                return;
            title = modal->findChild<QLabel *>(QStringLiteral("titleLabel"))->text();
            // Both texts are joined with a line break so that one search covers them; the second
            // label holds markup, hence plainText().
            tips = modal->findChild<QLabel *>(QStringLiteral("tipsLabel2"))->text() + QLatin1Char('\n')
                + modal->findChild<VXTLinkLabelEx *>(QStringLiteral("tipsLabel3"))->plainText();
            if (answer == QLatin1String("continue"))
                modal->findChild<QKColorButton *>(QStringLiteral("repairButton"))->click();
            else if (answer == QLatin1String("cancel"))
                modal->findChild<QKColorButton *>(QStringLiteral("cancelButton"))->click();
            else
                QTest::keyClick(modal, Qt::Key_Escape);
        });
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    // For "cancel" and "escape" the expected screen is the one already shown, so comparing the
    // type alone would pass before the look-up had ended.
    QTRY_VERIFY(!m->isLookingUpFirmware());
    QTRY_COMPARE(m->type(), screen);
    QCOMPARE(alerts.shows, answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty()) {
        QVERIFY(title.startsWith(
            QStringLiteral("Repairing device running iOS beta version will erase all data")));
        // The advice to back up first speaks of this computer, not of a Mac's Finder.
        QVERIFY2(tips.contains(QStringLiteral("back up your device on this computer"))
                && tips.contains(QStringLiteral("back up the device on this computer")),
            qPrintable(tips));
        QVERIFY2(!tips.contains(QStringLiteral("Mac")) && !tips.contains(QStringLiteral("Finder")),
            qPrintable(tips));
    }
    // Continuing turns the repair into a deep repair, through the deep intro.
    QCOMPARE(m->isDeepRepair(), answer == QLatin1String("continue"));
    // lastType shows the way taken: the module passed through the deep intro and did not merely
    // switch its mode on the import screen.
    if (answer == QLatin1String("continue"))
        QCOMPARE(m->lastType(), qint64(Screen::DeepRepairScreen));
    if (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
}

// Two things vary: why the catalogue gives nothing (a 404 or no address at all) and what the
// package holds. An empty message means that the repair must start.
void TestRepairModule::importedPackage_data()
{
    QTest::addColumn<QString>("catalogue"); // "unreachable" or "none" (no address set)
    QTest::addColumn<QString>("package"); // "fits", "other model", "no manifest"
    QTest::addColumn<QString>("message"); // "" the repair starts
    QTest::newRow("fits, catalogue unreachable") << "unreachable"
                                                 << "fits" << QString();
    QTest::newRow("fits, no catalogue set up") << "none"
                                               << "fits" << QString();
    // The package is written for iPhone14,2 while connectDevice makes an iPhone10,3, and the
    // refusal has to name both.
    QTest::newRow("another model's package")
        << "none"
        << "other model" << QStringLiteral("it is made for iPhone14,2, and your iPhone X is iPhone10,3");
    QTest::newRow("not a firmware package")
        << "unreachable"
        << "no manifest" << QStringLiteral("holds no readable build manifest");
}

// A package the user imports is judged by its own build manifest: with no
// catalogue at all, the one that fits the device is used, and the repair run
// accepts it; another model's package or a file without a manifest is refused
// before anything starts.
void TestRepairModule::importedPackage()
{
    // Inside this test the name means the row's text and hides the helper function catalogue().
    QFETCH(QString, catalogue);
    QFETCH(QString, package);
    QFETCH(QString, message);
    if (catalogue == QLatin1String("none"))
        UserDefaults::standard().removeObjectForKey(QString::fromLatin1(QKRestoreManager::CatalogURLKey));
    else
        m_server->setRoute("/catalog.json", {.status = 404, .body = "missing"});
    const QString file = m_root.filePath(QStringLiteral("imported.ipsw"));
    // Every row uses the same file name, so the previous row's package is removed before the new
    // one is written.
    QFile::remove(file);
    if (package == QLatin1String("fits"))
        QVERIFY(FirmwarePackageFixture::write(file, QStringLiteral("iPhone10,3"), QStringLiteral("16.7.2")));
    else if (package == QLatin1String("other model"))
        QVERIFY(FirmwarePackageFixture::write(file, QStringLiteral("iPhone14,2"), QStringLiteral("16.7.2")));
    else
        QVERIFY(FirmwarePackageFixture::writeZip(file, {{"SystemImage.dmg", "x"}}));
    // Overrides the file set by init; it must come before the click on the select button.
    RepairSystemViewController::setFirmwareFileForTesting(file);
    const IOSDevicePtr device
        = connectDevice(m_devices, QStringLiteral("0000D001"), 1, QStringLiteral("16.4.1"));
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    auto *page = qobject_cast<FMDownloadViewController *>(m->baseCtrl());
    QVERIFY(page);
    // The firmware page makes its own look-up first. It has to be over before the requests are
    // counted below, or a late one would be taken for a request of the import.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLookingUp(), 10000);
    activateLink(page->FVSelected);
    QTest::mouseClick(m->selectFirmwareBtn, Qt::LeftButton);
    QCOMPARE(m->SFPathInfo->text(), file);
    // With KOVAMIR_SCREENSHOTS set: the offline road, package chosen and accepted.
    const QString shots = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    // currentDataTag() is a plain char pointer; wrapping the literal in QLatin1String compares the
    // characters and not the addresses. The row "fits, no catalogue set up" alone is photographed.
    const bool shoot
        = !shots.isEmpty() && QTest::currentDataTag() == QLatin1String("fits, no catalogue set up");
    if (shoot) {
        QDir().mkpath(shots);
        QVERIFY(host.window.grab().save(QDir(shots).filePath(QStringLiteral("repair-offline-import.png"))));
    }
    // Taken after the page's look-up and compared at the end: the numbers must be equal, whether
    // the package was accepted or refused.
    const int requests = m_server->requestCount();
    QString text;
    // Set only where a refusal is expected. Where the package fits, no handler waits, so an
    // unexpected box would hold up the repair and fail the test.
    if (!message.isEmpty())
        answerMessage("rightButton", &text);
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    if (!message.isEmpty()) {
        QTRY_VERIFY(!text.isEmpty());
        QVERIFY2(text.contains(message), qPrintable(text));
        QCOMPARE(m->type(), qint64(Screen::SelectFirmwareScreen));
        // After a refusal the button stays usable, so the user can choose another file and try
        // again.
        QVERIFY(m->repairBtn()->isEnabled());
    } else {
        // No question about the catalogue: the package itself says what it is.
        QTRY_COMPARE(m->type(), qint64(Screen::FixScreen));
        // Reaching FixScreen is not enough: the run checks the package again, and only this event
        // together with isRestoring() shows that it accepted the file.
        QTRY_VERIFY(hasEvent(QStringLiteral("FirmwareCheckSuccess"), QString()));
        auto *run = qobject_cast<FixSystemViewController *>(m->baseCtrl());
        QTRY_VERIFY(run->isRestoring());
        if (shoot)
            QVERIFY(host.window.grab().save(
                QDir(shots).filePath(QStringLiteral("repair-offline-import-accepted.png"))));
    }
    // The import road never waits for the catalogue.
    QCOMPARE(m_server->requestCount(), requests);
    RepairSystemViewController::setFirmwareFileForTesting(m_firmware);
    // The "none" rows removed this address and init does not restore it; without it the look-ups
    // of the tests that follow would have no catalogue.
    UserDefaults::standard().setObject(
        QStringLiteral("http://127.0.0.1:%1/catalog.json").arg(m_server->port()),
        QString::fromLatin1(QKRestoreManager::CatalogURLKey));
}

// The catalogue never answers: the firmware page asks it once on the thread
// pool, shows that it is working, the GUI thread keeps running, and the
// failure is said when the one network time-out ends the look-up. The refresh
// button asks again at once; leaving while a look-up runs drops its answer.
void TestRepairModule::slowCatalogueKeepsScreenResponsive()
{
    // The server takes the request and never answers, so only the time-out can end the look-up.
    m_server->setRoute("/catalog.json", {.silent = true});
    // Short enough to end well inside the 10000 ms waited below, yet longer than the 1000 ms
    // allowed for the click.
    QKRestoreManager::setNetworkTimeout(1500);
    const IOSDevicePtr device
        = connectDevice(m_devices, QStringLiteral("0000E001"), 1, QStringLiteral("16.4.1"));
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    const int before = m_server->requestCount();
    QElapsedTimer clicked;
    clicked.start();
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    // A click that waited for the request would take the full 1500 ms of the time-out, so the
    // limit of 1000 ms tells the two cases apart.
    QVERIFY2(clicked.elapsed() < 1000, "Start Repair waited for the catalogue");
    auto *page = qobject_cast<FMDownloadViewController *>(m->baseCtrl());
    QVERIFY(page);
    QVERIFY(page->isLookingUp());
    QVERIFY(page->FVFirmwareVersion->text().contains(QStringLiteral("Getting firmware version")));
    QVERIFY(m->backBtn()->isEnabled());
    // The request is made on another thread, so it may reach the server some time after the click
    // has returned.
    QTRY_VERIFY(m_server->requestCount() > before);
    // The GUI thread runs while the request hangs: a timer keeps ticking.
    int ticks = 0;
    QTimer heartbeat;
    connect(&heartbeat, &QTimer::timeout, [&ticks] { ++ticks; });
    heartbeat.start(10);
    // Five ticks of 10 ms are due after about 50 ms, long before the time-out, so they come while
    // the request still hangs. QTRY_VERIFY runs the event loop that the timer needs.
    QTRY_VERIFY(ticks >= 5);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLookingUp(), 10000);
    // The time-out is reported on the page itself, as a connection problem.
    QVERIFY(page->FVFirmwareVersion->text().contains(QStringLiteral("check your Internet connection")));
    // Address, version and checksum came from one request, one time-out.
    QCOMPARE(m_server->requestCount(), before + 1);

    QTest::mouseClick(page->actionImage, Qt::LeftButton);
    QVERIFY(page->isLookingUp());
    // One more request and no more: the refresh asks again instead of repeating the stored
    // failure.
    QTRY_COMPARE(m_server->requestCount(), before + 2);
    QTest::mouseClick(m->backBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(Screen::StandardScreen));
    // Lets the abandoned look-up run into its time-out, so that its answer really arrives after
    // the page was left.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // A second round delivers what handlers in the first one may have posted. Only then does the
    // absence of a box prove that the late answer was dropped.
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(m->type(), qint64(Screen::StandardScreen));
}

// State 4 is a device that does not trust the computer yet. Start Repair shows the trust screen,
// Back returns to the import, and a second try goes on to the repair by itself once trust is
// given.
void TestRepairModule::trustScreen()
{
    // The extra entry is written into the device's description and makes it trust after two polls.
    const IOSDevicePtr device = connectDevice(m_devices, QStringLiteral("0000F001"), 4,
        QStringLiteral("16.4.1"), {{QStringLiteral("trustAfterPolls"), 2}});
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    reachFirmwareImport(host);
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(Screen::UntrustScreen));
    auto *trust = qobject_cast<RepairTrustStandInScreen *>(m->untrustViewCtrl());
    QVERIFY(trust);
    QVERIFY(trust->isTwoStep());
    QVERIFY(trust->stepsLabel()->text().contains(QStringLiteral("Trust")));
    QVERIFY(hasEvent(QStringLiteral("Untrust"), QString()));
    // Back stops the watcher and returns to the import.
    QTest::mouseClick(m->backBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(Screen::SelectFirmwareScreen));
    // A watcher still listening after Back could carry the user into the repair from a screen he
    // had already left.
    QVERIFY(!trust->isListening());
    // Again; the device trusts after two polls, then the checks run by themselves.
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(Screen::UntrustScreen));
    // Each round passes one poll interval on the manual clock. Two polls are enough for this
    // device; the limit of ten rounds keeps the loop finite if the screen never changes.
    for (int i = 0; i < 10 && m->type() == Screen::UntrustScreen; ++i) {
        // Advancing before the next poll is scheduled would move past nothing, so the round waits
        // for a pending timer. Leaving the screen or a running look-up also ends the wait, as no
        // further poll may come then.
        QTRY_VERIFY(m_clock->pending() > 0 || m->type() != Screen::UntrustScreen || m->isLookingUpFirmware());
        m_clock->advance(RepairTrustStandInScreen::PollIntervalMs);
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(m->type(), qint64(Screen::FixScreen));
    QVERIFY(device->deviceState() != 4);
}

// The firmware was chosen for one device and another is connected before Start Repair. The module
// must notice the change, name both devices and stay on the import screen.
void TestRepairModule::departedDevice()
{
    const IOSDevicePtr first
        = connectDevice(m_devices, QStringLiteral("0000G001"), 1, QStringLiteral("16.4.1"));
    RepairHost host(first);
    RepairSystemViewController *m = host.module;
    reachFirmwareImport(host);
    SimulatedDeviceBackend *backend = IOSDeviceManager::shareManager()->simulatedBackend();
    // Two separate steps: the backend drops the device from the list, then the module is told that
    // it left.
    backend->disconnect(first->UDID());
    m->disConnectDevice(first);
    // Merged last by connectDevice, so it replaces the name from the fixture. The two devices are
    // of the same model, and the message can be seen to tell them apart by name.
    QJsonObject other {{QStringLiteral("name"), QStringLiteral("Ben's iPhone")}};
    const IOSDevicePtr second
        = connectDevice(m_devices, QStringLiteral("0000G002"), 1, QStringLiteral("16.4.1"), other);
    m->connectDevice(second);
    // A new arrival alone changes no screen; the comparison waits for the click on Start Repair.
    QCOMPARE(m->type(), qint64(Screen::SelectFirmwareScreen));
    QString text;
    answerMessage("rightButton", &text);
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    QTRY_VERIFY(!text.isEmpty());
    // Compared as a whole, including the two spaces after the comma.
    QCOMPARE(text,
        QStringLiteral(
            "The currently connected Ben's iPhone (iPhone X) is not the same device with previously "
            "connected "
            "Phone 0000 (iPhone X),  we need to re-acquire the correct firmware version to repair it."));
    QCOMPARE(m->type(), qint64(Screen::SelectFirmwareScreen));
    QVERIFY(hasEvent(QStringLiteral("BeforeVertifyFirmware"), QStringLiteral("NoMatchFirmware")));
}

// Once a firmware is chosen, a missing device opens the guide as a sheet over the import screen
// instead of replacing it, so the choice is kept. The sheet is closed first by the device's
// return, then by OK.
void TestRepairModule::noDeviceListedShowsGuideSheet()
{
    const IOSDevicePtr device
        = connectDevice(m_devices, QStringLiteral("0000H001"), 1, QStringLiteral("16.4.1"));
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    reachFirmwareImport(host);
    IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(device->UDID());
    m->disConnectDevice(device);
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    RecoveryModelGuideWindow *sheet = m->guideWindow();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isSheetOpen() && sheet->window()->isVisible());
    // The wording differs from the guide screen, which says that no device was detected; here one
    // was connected before.
    QCOMPARE(sheet->viewCtrl()->guideMainLabel->text(),
        QStringLiteral("Device is disconnected! Please connect your device and unlock it."));
    QVERIFY(sheet->viewCtrl()->okBtn->isVisible());
    QVERIFY(hasEvent(QStringLiteral("BeforeVertifyFirmware"), QStringLiteral("ConnectDeviceTip")));
    // The same device comes back: the sheet ends by itself.
    const IOSDevicePtr again
        = connectDevice(m_devices, QStringLiteral("0000H001"), 1, QStringLiteral("16.4.1"));
    m->connectDevice(again);
    QTRY_VERIFY(!sheet->isSheetOpen());
    // The same UDID comes back as a new device object, and the module must hold the new one.
    QCOMPARE(m->device(), again);
    // Shown again, OK closes it.
    IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(again->UDID());
    // This time only the backend drops the device and disConnectDevice is not called, yet Start
    // Repair must still show the sheet.
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    sheet = m->guideWindow();
    QTRY_VERIFY(sheet->isSheetOpen() && sheet->window()->isVisible());
    QTest::mouseClick(sheet->viewCtrl()->okBtn, Qt::LeftButton);
    QTRY_VERIFY(!sheet->isSheetOpen());
    QCOMPARE(m->type(), qint64(Screen::SelectFirmwareScreen));
}

// A host service that cannot be reached makes Start Repair show the device support alert, and the
// module stays on the import screen.
void TestRepairModule::deviceSupportAlert()
{
    // The path lies in the test's own folder and no file is created there. cleanup sets it back to
    // empty.
    IOSDeviceManager::shareManager()->simulatedBackend()->setHostServiceSocket(
        m_root.filePath(QStringLiteral("no-such-socket")));
    const IOSDevicePtr device
        = connectDevice(m_devices, QStringLiteral("0000J001"), 1, QStringLiteral("16.4.1"));
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    reachFirmwareImport(host);
    QString title;
    whenModal([&title](QWidget *modal) {
        title = modal->findChild<QLabel *>(QStringLiteral("titleLabel"))->text();
        modal->findChild<QKColorButton *>(QStringLiteral("okButton"))->click();
    });
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    QTRY_VERIFY(!title.isEmpty());
    QCOMPARE(title, QStringLiteral("The device support of this computer needs an update"));
    QTRY_COMPARE(m->type(), qint64(Screen::SelectFirmwareScreen));
    // The screen before is the import as well, so neither the trust screen nor the repair run was
    // entered on the way.
    QCOMPARE(m->lastType(), qint64(Screen::SelectFirmwareScreen));
}

// The segment column is the number of steps to the right from the first segment. step2 is only the
// beginning of the second step's text, and pictures lists the images of the three steps in order.
void TestRepairModule::guide_data()
{
    QTest::addColumn<bool>("dfu");
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("step2");
    QTest::addColumn<QStringList>("pictures");
    QTest::newRow("recovery, iPhone 8")
        << false << 0 << QStringLiteral("2. Continue holding the <b>Side</b> button")
        << QStringList {QStringLiteral("Into_Recovery_8_a"), QStringLiteral("Into_Recovery_8_b"),
               QStringLiteral("Into_Recovery_8_c")};
    QTest::newRow("DFU, iPhone 7") << true << 1
                                   << QStringLiteral(
                                          "2. Press and hold the <b>Side</b> and <b>Volume Down</b> buttons")
                                   << QStringList {QStringLiteral("25"), QStringLiteral("Into_DFU_7_b"),
                                          QStringLiteral("Into_DFU_7_c")};
    QTest::newRow("DFU, other") << true << 2
                                << QStringLiteral(
                                       "2. Press and hold the <b>Top (or Side)</b> and <b>Home buttons</b>")
                                << QStringList {QStringLiteral("25"), QStringLiteral("Into_DFU_other_b"),
                                       QStringLiteral("Into_DFU_other_c")};
    QTest::newRow("recovery, other")
        << false << 2
        << QStringLiteral("2. Press and hold the <b>Top (or Side)</b> and <b>Home buttons</b> at")
        << QStringList {QStringLiteral("25"), QStringLiteral("Into_Recovery_other_b"),
               QStringLiteral("Into_Recovery_other_c")};
}

// Walks through the guide's device groups from the keyboard and checks texts and pictures for
// recovery and DFU.
void TestRepairModule::guide()
{
    QFETCH(bool, dfu);
    QFETCH(int, segment);
    QFETCH(QString, step2);
    QFETCH(QStringList, pictures);
    RepairHost host;
    RepairSystemViewController *m = host.module;
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    auto *guide = qobject_cast<RecoveryGuideScrolCtrl *>(m->baseCtrl());
    QVERIFY(guide);
    QVERIFY(!guide->guideDFU());
    QCOMPARE(guide->currentViewType(), quint64(2));
    // The guide opens for recovery mode; the link switches to DFU, and its text then offers the
    // way back to recovery.
    if (dfu) {
        activateLink(guide->moreMethodLabel);
        QVERIFY(guide->guideDFU());
        QVERIFY(guide->guideMainLabel_2->text().contains(QStringLiteral("DFU Mode")));
        QVERIFY(guide->moreMethodLabel->stringValue().contains(QStringLiteral("enter Recovery Mode")));
    }
    // The arrow keys below go to the segment control, so it takes the focus first.
    guide->segmentView->setFocus();
    for (int i = 0; i < segment; ++i)
        QTest::keyClick(guide->segmentView, Qt::Key_Right);
    // The view types run against the order of the segments: segment 0 is type 2, segment 1 is type
    // 1 and segment 2 is type 0.
    QCOMPARE(guide->currentViewType(), quint64(segment == 0 ? 2 : segment == 1 ? 1 : 0));
    QVERIFY2(guide->secondStepLabel->text().startsWith(step2), qPrintable(guide->secondStepLabel->text()));
    QCOMPARE(guide->pictureNames(), pictures);
    // A picture name that has no image in the resources would leave an empty pixmap.
    for (QLabel *image : {guide->firstStepImageView, guide->secondStepImageView, guide->thirdStepImageView})
        QVERIFY(!image->pixmap().isNull());
    if (dfu && segment == 2) {
        // "Home buttons" does not occur in the third step: only "Top (or Side)" is bold.
        QCOMPARE(int(guide->thirdStepLabel->text().count(QStringLiteral("<b>"))), 1);
        // Switching the guide keeps the group.
        activateLink(guide->moreMethodLabel);
        QCOMPARE(guide->currentViewType(), quint64(0));
        // Index 1 is the picture of the second step. value() gives an empty string for a list that
        // is too short, so the comparison fails instead of reading past the end.
        QCOMPARE(guide->pictureNames().value(1), QStringLiteral("Into_Recovery_other_b"));
    }
    QTest::mouseClick(m->backBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(Screen::StandardScreen));
}

// Uses the guide on its own, without the module, to check how its height and its selection behave
// when groups change and the view is hidden and shown.
void TestRepairModule::guideReshowAndGrowth()
{
    RecoveryGuideScrolCtrl guide;
    QWidget *view = guide.view();
    // The width decides where the steps wrap and so how high the content gets; it stays fixed so
    // that the heights can be compared.
    view->resize(1000, 440);
    view->show();
    guide.setGuideDFU(true);
    guide.setCurrentViewType(2);
    const int tallest = guide.scrollContentView->height();
    QVERIFY(tallest >= 264);
    // A group with shorter steps does not shrink the area.
    guide.setCurrentViewType(1);
    QCOMPARE(guide.scrollContentView->height(), tallest);
    // Leaves the guide on a group other than 2, so that the return to 2 after showing it again is
    // a real change.
    guide.setCurrentViewType(0);
    // The angle brackets in the text are escaped, and only the first "Side" is made bold; the
    // second stays plain. The word "x" does not occur and changes nothing.
    QCOMPARE(RecoveryGuideScrolCtrl::boldAttributedStringWithString(
                 QStringLiteral("a <Side> b Side"), {QStringLiteral("Side"), QStringLiteral("x")}),
        QStringLiteral("a &lt;<b>Side</b>&gt; b Side"));
    // An empty text takes no room at all, not even the given width of 270.
    QCOMPARE(RecoveryGuideScrolCtrl::getHeightBySize(QSize(270, 0), QString(), QFont()), QSize(0, 0));
    const int height = guide.scrollContentView->height();
    view->hide();
    view->show();
    // Showing the view again returns to the first group, type 2, but keeps the DFU guide and the
    // height reached before.
    QCOMPARE(guide.currentViewType(), quint64(2));
    QVERIFY(guide.guideDFU());
    QCOMPARE(guide.scrollContentView->height(), height);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Registers the resources by hand, as Qt requires when they are linked in from a static
    // library. It must run before the tests, since guide() expects a loaded image for each step.
    Q_INIT_RESOURCE(kovamir_resources);
    TestRepairModule t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_repair.moc"
