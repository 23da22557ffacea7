// Screenshots of the repair module at the main window's content size, with a
// simulated iPhone and a firmware catalogue on 127.0.0.1:
//   bench_repair_screens --screenshots DIR
// saves repair-*.png (every screen, warning and message of the road),
// guide-*.png (the six mode guides), firmware-*.png (the firmware page) and
// repair-run-*.png (the repair run).

#include "FirmwarePackageFixture.h"
#include "RepairTestSupport.h"
#include "Shooter.h"
#include "TestHttpServer.h"
#include "WindowWatch.h"

#include "Repair/RecoveryGuideScrolCtrl.h"
#include "Repair/RecoveryModelGuideWindow.h"
#include "AppUI/MessageWindowController.h"
#include "Controls/QKColorButton.h"

#include "QKRestoreKit/QKRestoreManager.h"
#include "Foundation/Clock.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThreadPool>

// Walks the repair module through its screens in a single host and saves a picture at each stop.
// screenshots() starts without a device, connects one, swaps it for another and ends with none;
// steps build on the state the last one left, so the order matters. What a look-up finds is set by
// the catalogue route, and the cache is cleared after each later change to it. main() first moves
// the app's folders to a temporary home, and calls firmwareAndRunScreenshots() when the first part
// returned 0.
int firmwareAndRunScreenshots(const QString &dir, const QString &root);

namespace {

// Returns 1 when the package cannot be written, the guide sheet does not open or a picture is not
// saved.
int screenshots(const QString &dir, const QString &root)
{
    Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
    TestHttpServer server(TestHttpServer::OwnThread);
    // The server's port is known at run time, so the catalogue address is built from it and stored
    // under the key for the look-up.
    UserDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:%1/catalog.json").arg(server.port()),
        QString::fromLatin1(QKRestoreManager::CatalogURLKey));
    const QString firmware = root + QStringLiteral("/Downloads/iPhone14,2_16.7.2_Restore.ipsw");
    QDir().mkpath(QFileInfo(firmware).path());
    if (!FirmwarePackageFixture::write(firmware, QStringLiteral("iPhone14,2"), QStringLiteral("16.7.2")))
        return 1;
    // Taken from the file as written, so the catalogue's checksum matches the package that is
    // imported later.
    const QString sha1 = FirmwarePackageFixture::sha1(FirmwarePackageFixture::readAll(firmware));
    // The catalogue lists the imported package, so a passed check starts the
    // repair run; its waits stand still on the manual clock.
    auto catalogue = [&sha1](const QString &version) {
        // %1 stands in two places and both take the version: 17.5 gives
        // iPhone14,2_17.5_Restore.ipsw and version 17.5. The checksum stays that of the one
        // package on disk.
        return QStringLiteral("{\"iPhone14,2\": {\"url\": \"http://127.0.0.1/iPhone14,2_%1_Restore.ipsw\", "
                              "\"version\": \"%1\", \"sha1\": \"%2\"}}")
            .arg(version, sha1)
            .toUtf8();
    };
    server.setRoute("/catalog.json", {.body = catalogue(QStringLiteral("16.7.2"))});
    auto clock = std::make_shared<ManualClock>();
    Clock::setCurrent(Clock::Repair, clock);
    RepairSystemViewController::setFirmwareFileForTesting(firmware);
    QJsonObject anna {{QStringLiteral("name"), QStringLiteral("Anna's iPhone")},
        {QStringLiteral("productType"), QStringLiteral("iPhone14,2")},
        {QStringLiteral("model"), QStringLiteral("iPhone 13 Pro")}};

    RepairHost host;
    RepairSystemViewController *m = host.module;
    Shooter shoot(dir, &host.window);
    shoot.shot(QStringLiteral("repair-standard.png"));
    m->setType(RepairSystemViewController::DeepRepairScreen);
    shoot.shot(QStringLiteral("repair-deep.png"));
    m->setType(RepairSystemViewController::ITunesRemindScreen);
    shoot.shot(QStringLiteral("repair-itunes-reminder.png"));
    m->setType(RepairSystemViewController::StandardScreen);
    m->repairBtn()->click(); // no device: the mode guide
    shoot.shot(QStringLiteral("repair-guide.png"));

    // The six guides on the module's screen.
    auto *guide = qobject_cast<RecoveryGuideScrolCtrl *>(m->baseCtrl());
    const struct
    {
        bool dfu;
        quint64 group;
        const char *name;
    } guides[] = {
        {false, 2, "guide-recovery-iphone8.png"},
        {false, 1, "guide-recovery-iphone7.png"},
        {false, 0, "guide-recovery-other.png"},
        {true, 2, "guide-dfu-iphone8.png"},
        {true, 1, "guide-dfu-iphone7.png"},
        {true, 0, "guide-dfu-other.png"},
    };
    for (const auto &g : guides) {
        guide->setGuideDFU(g.dfu);
        guide->setCurrentViewType(g.group);
        // The segments run the other way from the groups: group 2 is segment 0, 1 is 1 and 0 is 2.
        guide->segmentView->setCurrentSegment(g.group == 2 ? 0 : g.group == 1 ? 1 : 2);
        shoot.shot(QString::fromLatin1(g.name));
    }

    // A device arrives: the intro, then the firmware step.
    const IOSDevicePtr device = connectDevice(root + QStringLiteral("/devices"),
        QStringLiteral("00008110-001C2D3E4F506172"), 1, QStringLiteral("17.4"), anna);
    // The free function above adds the phone to the simulated devices; the module is told of it
    // separately here, and likewise when it leaves.
    m->connectDevice(device);
    m->repairBtn()->click();
    m->setType(RepairSystemViewController::SelectFirmwareScreen);
    shoot.shot(QStringLiteral("repair-select-firmware-empty.png"));
    m->selectFirmwareBtn->click();
    shoot.shot(QStringLiteral("repair-select-firmware.png"));

    // The look-up in progress (the catalogue holds its answer for a moment).
    server.setRoute("/catalog.json", {.silent = true});
    QKRestoreManager::clearCatalogCache();
    QKRestoreManager::setNetworkTimeout(1500);
    // Armed now but used later: the box comes when the 1.5 s limit ends the look-up, during the
    // second wait below.
    shoot.modal(QStringLiteral("repair-lookup-failed.png"), "leftButton");
    m->repairBtn()->click();
    // A request at the server shows that the look-up is under way; the picture has to be taken
    // before its 1.5 s are over.
    waitFor([&] { return server.requestCount() > 0; });
    shoot.shot(QStringLiteral("repair-looking-up.png"));
    waitFor([m] { return !m->isLookingUpFirmware() && !QApplication::activeModalWidget(); });

    // The catalogue answers: iOS 17 against firmware 16 is a downgrade.
    server.setRoute("/catalog.json", {.body = catalogue(QStringLiteral("16.7.2"))});
    QKRestoreManager::clearCatalogCache();
    shoot.modal(QStringLiteral("repair-downgrade.png"), "repairButton");
    // The armed repairButton accepts the warning, so the module goes on to the run screen, which
    // the wait below looks for.
    m->repairBtn()->click();
    waitFor([m] { return m->type() == RepairSystemViewController::FixScreen; });

    // The device-support alert (with a catalogue whose firmware is no downgrade).
    server.setRoute("/catalog.json", {.body = catalogue(QStringLiteral("17.5"))});
    QKRestoreManager::clearCatalogCache();
    SimulatedDeviceBackend *backend = IOSDeviceManager::shareManager()->simulatedBackend();
    backend->setHostServiceSocket(root + QStringLiteral("/no-such-socket"));
    // The step before ended on the run screen, so the module is set back to the firmware step.
    m->setType(RepairSystemViewController::SelectFirmwareScreen);
    shoot.modal(QStringLiteral("repair-device-support.png"), "okButton");
    m->repairBtn()->click();
    waitFor([m] { return !m->isLookingUpFirmware() && !QApplication::activeModalWidget(); });
    backend->setHostServiceSocket(QString());

    // Waiting for trust.
    backend->setState(device->UDID(), 4);
    m->setType(RepairSystemViewController::SelectFirmwareScreen);
    m->repairBtn()->click();
    shoot.shot(QStringLiteral("repair-trust.png"));
    backend->setState(device->UDID(), 1);
    m->backBtnClicked();

    // Another device in place of the first one.
    backend->disconnect(device->UDID());
    m->disConnectDevice(device);
    QJsonObject ben {{QStringLiteral("name"), QStringLiteral("Ben's iPhone")},
        {QStringLiteral("productType"), QStringLiteral("iPhone10,3")},
        {QStringLiteral("model"), QStringLiteral("iPhone X")}};
    const IOSDevicePtr other = connectDevice(root + QStringLiteral("/devices"),
        QStringLiteral("00008020-000A1B2C3D4E5F60"), 1, QStringLiteral("16.4.1"), ben);
    m->connectDevice(other);
    shoot.modal(QStringLiteral("repair-not-same-device.png"), "rightButton");
    m->repairBtn()->click();
    waitFor([] { return !QApplication::activeModalWidget(); });

    // No device at all: the guide sheet.
    backend->disconnect(other->UDID());
    m->repairBtn()->click();
    RecoveryModelGuideWindow *sheet = m->guideWindow();
    // The pointer is tested first, then the sheet has the 20 s of waitFor() to open and show.
    if (!sheet || !waitFor([sheet] { return sheet->isSheetOpen() && sheet->window()->isVisible(); }))
        return 1;
    QApplication::processEvents();
    shoot.image(QStringLiteral("repair-guide-sheet.png"), withDialog(&host.window, sheet->window(), true));
    sheet->closeGuideWindow();
    // The run opened earlier may still sleep on the manual clock. It is released first, since
    // waitForDone() would not return otherwise, and it must end before the host and the server go
    // out of scope.
    clock->releaseAll();
    QThreadPool::globalInstance()->waitForDone();
    return shoot.ok() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before the QApplication is made, so code that reads it at start-up finds it.
    qputenv("KOVAMIR_TESTING", "1");
    QApplication app(argc, argv);
    // Registers the resources by hand, which Qt needs when they are linked in from a static
    // library.
    Q_INIT_RESOURCE(kovamir_resources);
    StandardPaths::setRootForTesting(home.path());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Screenshots of the repair module."));
    parser.addHelpOption();
    const QCommandLineOption shots(
        QStringLiteral("screenshots"), QStringLiteral("Save screenshots into dir."), QStringLiteral("dir"));
    parser.addOption(shots);
    parser.process(app);
    // showHelp() ends the process with code 2, so the option is certain to be set below.
    if (!parser.isSet(shots))
        parser.showHelp(2);
    // Made absolute once, so a later change of the working folder would not move the pictures.
    const QString dir = QFileInfo(parser.value(shots)).absoluteFilePath();
    int code = screenshots(dir, home.path());
    if (code == 0)
        code = firmwareAndRunScreenshots(dir, home.path());
    QTextStream(stdout) << (code == 0 ? "saved the repair module's screenshots\n" : "screenshots failed\n");
    return code;
}
