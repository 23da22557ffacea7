// Screenshots of the firmware page (firmware-*.png) and the repair run
// (repair-run-*.png) in each of their states, with a simulated iPhone, a
// catalogue and its package on 127.0.0.1, and the repair clock moved by hand.

#include "FirmwarePackageFixture.h"
#include "RepairTestSupport.h"
#include "Shooter.h"
#include "TestHttpServer.h"

#include "Repair/FMDownloadViewController.h"
#include "Repair/FixSystemViewController.h"
#include "Repair/RecoveryModelGuideWindow.h"
#include "Repair/RepairSystemBaseView.h"
#include "Controls/VXProgress.h"

#include "QKRestoreKit/QKRestoreManager.h"
#include "QKBaseLib/Helper.h"
#include "Foundation/Clock.h"
#include "Foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QToolButton>

namespace {

// Drives the firmware page and the repair run into one state after another and photographs them.
// RunShots owns what the states are made of: a package, a local server that can go silent, stall
// or cut off, and a repair clock that stands still until moved. A step changes a route, clock or
// device, triggers the page, waits with waitFor() or drive() and then shoots; dialogs have to be
// armed before the action that opens them. Settings such as the network timeout are shared by the
// whole process, so they are put back before later states.
const QByteArray PackagePath = "/fw/iPhone14,2_17.5_Restore.ipsw";

QByteArray package()
{
    FirmwarePackageFixture::Entries entries
        = FirmwarePackageFixture::entries(QStringLiteral("iPhone14,2"), QStringLiteral("17.5"));
    // Random bytes do not compress, so the package stays above 2,097,152 bytes, which the half-way
    // stall and the disk-full case rely on; the fixed seed gives the same image on each run.
    QRandomGenerator generator(7);
    QByteArray image(2 * 1024 * 1024, Qt::Uninitialized);
    for (char &c : image)
        c = char(generator.bounded(256));
    entries.append({"Firmware/dfu/iBSS.img4", image});
    const QString path = QDir::temp().filePath(QStringLiteral("kovamir-shot-package.ipsw"));
    FirmwarePackageFixture::writeZip(path, entries);
    const QByteArray data = FirmwarePackageFixture::readAll(path);
    QFile::remove(path);
    return data;
}

class RunShots
{
public:
    RunShots(const QString &dir, const QString &root)
        : m_root(root)
        , m_package(package())
        , m_server(TestHttpServer::OwnThread)
        , m_clock(std::make_shared<ManualClock>())
    {
        // Waits on the repair clock stand still until drive(), advance() or releaseAll() moves it,
        // while sleeps in the device layer pass at once.
        Clock::setCurrent(Clock::Repair, m_clock);
        Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
        Helper::setNetworkOverrideForTesting(1);
        UserDefaults::standard().setObject(QString::fromLatin1(m_server.url("/catalog.json")),
            QString::fromLatin1(QKRestoreManager::CatalogURLKey));
        serveCatalogue(FirmwarePackageFixture::sha1(m_package));
        m_server.setRoute(PackagePath, {.body = m_package});
        m_dir = dir;
    }

    ~RunShots()
    {
        // Background steps may still sleep on the manual clock, and waitForDone() would block for
        // good on one. Both calls come before the members go, so no task of the global pool is
        // left using the server or the clock.
        m_clock->releaseAll();
        QThreadPool::globalInstance()->waitForDone();
    }

    // Publishes the given checksum for the package address and drops the cached catalogue, which
    // could otherwise answer the next look-up in place of the new route.
    void serveCatalogue(const QString &sha1)
    {
        m_server.setRoute("/catalog.json",
            {.body = "{\"iPhone14,2\": {\"url\": \"" + m_server.url(PackagePath)
                    + "\", \"version\": \"17.5\", \"sha1\": \"" + sha1.toLatin1() + "\"}}"});
        QKRestoreManager::clearCatalogCache();
    }

    // Moves the repair clock to the next wake-up while a background step sleeps.
    bool drive(const std::function<bool()> &condition)
    {
        QDeadlineTimer deadline(30000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            // Jumps to the next due time, and by at least 1 when that is already reached: at 4000
            // with a sleeper due at 4500 it moves 500. Without a sleeper it just turns the event
            // loop until a background step goes to sleep or the condition holds.
            if (m_clock->sleepers() > 0)
                m_clock->advance(int(qMax<qint64>(1, m_clock->nextDue() - m_clock->now())));
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    IOSDevicePtr phone(const QString &udid, qint32 state, const QJsonObject &script = {})
    {
        QJsonObject extra {{QStringLiteral("name"), QStringLiteral("Anna's iPhone")},
            {QStringLiteral("productType"), QStringLiteral("iPhone14,2")},
            {QStringLiteral("model"), QStringLiteral("iPhone 13 Pro")}};
        if (!script.isEmpty())
            extra.insert(QStringLiteral("script"), script);
        return connectDevice(
            m_root + QStringLiteral("/devices"), udid, state, QStringLiteral("16.4.1"), extra);
    }

    int firmwarePage();
    int repairRun();

    QString m_dir;
    QString m_root;
    QByteArray m_package;
    TestHttpServer m_server;
    std::shared_ptr<ManualClock> m_clock;
};

int RunShots::firmwarePage()
{
    const IOSDevicePtr device = phone(QStringLiteral("00008110-00FA1C2E3F40801E"), 1);
    RepairHost host(device);
    RepairSystemViewController *m = host.module;
    Shooter shoot(m_dir, &host.window);

    // The look-up while the catalogue keeps its answer, then its failure.
    m_server.setRoute("/catalog.json", {.silent = true});
    QKRestoreManager::clearCatalogCache();
    // The silent server gives no answer, so this limit ends the look-up after 1.5 s, well inside
    // the 20 s that waitFor() allows.
    QKRestoreManager::setNetworkTimeout(1500);
    m->repairBtn()->click();
    auto *page = qobject_cast<FMDownloadViewController *>(m->baseCtrl());
    if (!page)
        return 1;
    shoot.shot(QStringLiteral("firmware-looking-up.png"));
    waitFor([page] { return !page->isLookingUp(); });
    shoot.shot(QStringLiteral("firmware-lookup-failed.png"));
    QKRestoreManager::setNetworkTimeout(20000);

    // The look-up succeeds: version, save path, Download.
    serveCatalogue(FirmwarePackageFixture::sha1(m_package));
    page->actionImage->click();
    waitFor([page] { return !page->isLookingUp(); });
    shoot.shot(QStringLiteral("firmware-ready.png"));

    // Half of the package has arrived.
    m_server.setRoute(PackagePath, {.body = m_package, .stallAt = m_package.size() / 2});
    page->downloadBtn->click();
    // The server stalls at half, at least 1,048,576 bytes, so 1,000,000 can be reached while the
    // download cannot finish.
    waitFor([page] { return page->downloadObj() && page->downloadObj()->currentLength() >= 1000000; });
    // Time on this clock did not pass while the bytes came in, so a second is added by hand for
    // whatever the page times with it.
    m_clock->advance(1000);
    shoot.shot(QStringLiteral("firmware-downloading.png"));

    // Stop asks first; "Yes" gives the failure view with Try Again.
    shoot.modal(QStringLiteral("firmware-stop-question.png"), "leftButton");
    // The dialog was armed first, because the click may not return until its button has been
    // pressed.
    page->stopBtn->click();
    waitFor([page] { return page->currentView() == page->downloadFailView; });
    shoot.shot(QStringLiteral("firmware-failed.png"));

    // The network is lost: the retry box.
    Helper::setNetworkOverrideForTesting(0);
    m_server.setRoute(PackagePath, {.body = m_package, .cutAt = m_package.size() * 3 / 4});
    shoot.modal(QStringLiteral("firmware-network-lost.png"), "cancelButton");
    page->tryBtn->click();
    // The failure view may be set while the box is still open, so both are tested before the next
    // step touches the page.
    waitFor([page] {
        return page->currentView() == page->downloadFailView && !QApplication::activeModalWidget();
    });
    Helper::setNetworkOverrideForTesting(1);

    // Not enough room for the package.
    FMDownloadViewController::setDownloaderSetupForTesting(
        [](QKDownloadObj *d) { d->setFreeSpaceFunction([](const QString &) { return qint64(1200000); }); });
    // The free space is given as 1,200,000 bytes, below the package's size of over 2 MiB, so there
    // is no room for the download.
    shoot.modal(QStringLiteral("firmware-disk-full.png"), "rightButton");
    page->downloadBtn->setEnabled(true);
    m->backBtnClicked(); // back to the firmware view, a new look-up
    waitFor([page] { return !page->isLookingUp(); });
    page->downloadBtn->click();
    waitFor([page] {
        return page->currentView() == page->downloadFailView && !QApplication::activeModalWidget();
    });
    FMDownloadViewController::setDownloaderSetupForTesting({});
    // Clearing the setup hook affects downloads set up later; the object already made keeps its
    // function, so that is cleared too before the retry.
    page->downloadObj()->setFreeSpaceFunction({});

    // The whole package: the downloaded view with Start Repair.
    m_server.setRoute(PackagePath, {.body = m_package});
    page->tryBtn->click();
    waitFor([page] { return page->currentView() == page->downloadSucceedView; });
    shoot.shot(QStringLiteral("firmware-downloaded.png"));
    return shoot.ok() ? 0 : 1;
}

// Runs four cases, each in its own block with a new device, host and Shooter, and stops with 1 at
// the first block whose pictures did not save.
int RunShots::repairRun()
{
    const QString firmware = m_root + QStringLiteral("/Downloads/iPhone14,2_17.5_Restore.ipsw");
    QDir().mkpath(QFileInfo(firmware).path());
    QFile file(firmware);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(m_package);
    file.close();
    // The path and the depth are set before the type, because setting FixScreen is what opens the
    // run that uses them. A second call on the same host may give another controller, so callers
    // take the returned pointer and drop the old one.
    auto start = [&firmware](RepairHost &host, bool deep) {
        host.module->setFirmwarePath(firmware);
        host.module->setIsDeepRepair(deep);
        host.module->setType(RepairSystemViewController::FixScreen);
        return qobject_cast<FixSystemViewController *>(host.module->baseCtrl());
    };

    {
        // Checking: the catalogue is slow to give the checksum.
        const IOSDevicePtr device = phone(QStringLiteral("00008110-00FB1C2E3F40801E"), 1);
        RepairHost host(device);
        Shooter shoot(m_dir, &host.window);
        m_server.setRoute("/catalog.json", {.silent = true});
        QKRestoreManager::clearCatalogCache();
        QKRestoreManager::setNetworkTimeout(1500);
        shoot.modal(QStringLiteral("repair-run-mismatch.png"), "rightButton");
        FixSystemViewController *run = start(host, false);
        m_clock->advance(3000);
        shoot.shot(QStringLiteral("repair-run-checking.png"));
        waitFor([run] {
            return run->currentView() == run->standardFailView && !QApplication::activeModalWidget();
        });
        shoot.shot(QStringLiteral("repair-run-failed.png"));
        QKRestoreManager::setNetworkTimeout(20000);
        serveCatalogue(FirmwarePackageFixture::sha1(m_package));

        // Restoring (its steps take the tool's time), then done.
        Clock::setCurrent(Clock::DeviceLayer, m_clock);
        run = start(host, false);
        // The device layer now sleeps on the manual clock as well, so drive() moves the restore on
        // one wake-up at a time and can stop at about 30; had the sleeps passed at once, it could
        // be over before the picture.
        drive([run] { return run->progress->progressValue() >= 30; });
        shoot.shot(QStringLiteral("repair-run-restoring.png"));
        drive([run] { return run->currentView() == run->fixSucceedView; });
        Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
        shoot.shot(QStringLiteral("repair-run-success.png"));
        if (!shoot.ok())
            return 1;
    }
    {
        // Stuck in DFU mode: the reboot-loop note; then Deep Repair fails too.
        const IOSDevicePtr device = phone(QStringLiteral("00008110-00FC1C2E3F40801E"), 2,
            {{QStringLiteral("firmwareRestore"), QStringLiteral("stall")},
                {QStringLiteral("stepDelayMs"), 0}});
        Clock::setCurrent(Clock::DeviceLayer, m_clock);
        RepairHost host(device);
        Shooter shoot(m_dir, &host.window);
        FixSystemViewController *run = start(host, false);
        drive([run] { return run->fixingNoteLabel->isVisible(); });
        shoot.shot(QStringLiteral("repair-run-dfu-note.png"));
        drive([run] { return run->currentView() == run->standardFailView; });
        Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
        run->advanceBtn->click();
        // The device's sleeps pass at once again, but the repair clock is still manual, so the
        // wait needs drive().
        drive([run] { return run->currentView() == run->deepFailView; });
        shoot.shot(QStringLiteral("repair-run-failed-deep.png"));
        if (!shoot.ok())
            return 1;
    }
    {
        // The device left before the restore: the guide sheet.
        const IOSDevicePtr device = phone(QStringLiteral("00008110-00FD1C2E3F40801E"), 1);
        RepairHost host(device);
        Shooter shoot(m_dir, &host.window);
        // Cut off after the host has been given the device, so the module starts the run with one
        // that is no longer there.
        IOSDeviceManager::shareManager()->simulatedBackend()->disconnect(device->UDID());
        FixSystemViewController *run = start(host, false);
        // guideWindow() is tested first, as it may still be null while the run looks for the
        // device.
        waitFor([run] {
            return run->guideWindow() && run->guideWindow()->isSheetOpen()
                && run->guideWindow()->window()->isVisible();
        });
        QApplication::processEvents();
        shoot.image(QStringLiteral("repair-run-guide-sheet.png"),
            withDialog(&host.window, run->guideWindow()->window(), true));
        run->guideWindow()->closeGuideWindow();
        waitFor([run] { return run->currentView() == run->standardFailView; });
        if (!shoot.ok())
            return 1;
    }
    {
        // Recovery mode never reached.
        const IOSDevicePtr device = phone(QStringLiteral("00008110-00FE1C2E3F40801E"), 1,
            {{QStringLiteral("enterRecoveryReaches"), false}});
        RepairHost host(device);
        Shooter shoot(m_dir, &host.window);
        shoot.modal(QStringLiteral("repair-run-no-recovery.png"), "rightButton");
        FixSystemViewController *run = start(host, false);
        // Waits on the repair clock stand still unless it is moved, so plain waitFor() could time
        // out here.
        drive([run] {
            return run->currentView() == run->standardFailView && !QApplication::activeModalWidget();
        });
        if (!shoot.ok())
            return 1;
    }
    return 0;
}

} // namespace

int firmwareAndRunScreenshots(const QString &dir, const QString &root)
{
    // The device manager is shared by the whole process, so devices from earlier screenshots are
    // dropped first.
    IOSDeviceManager::shareManager()->resetForTesting();
    RunShots shots(dir, root);
    if (shots.firmwarePage() != 0)
        return 1;
    return shots.repairRun();
}
