/*
 * Base fixture for Qt tests that drive a repair from catalogue lookup to restore log. A derived
 * test class calls setUpFixture once to build the package and start the server, then setUpTest
 * before and tearDownTest after each test. Much of the state is process-wide (clocks, user
 * defaults, the recorded events, the catalogue cache), so setUpTest puts it back by hand. Work
 * runs on the global thread pool and sleeps on m_clock, which stands still until drive or
 * tearDownTest moves it.
 */
#pragma once

#include "RepairTestSupport.h"

#include "Repair/FMDownloadViewController.h"
#include "Repair/FixSystemViewController.h"
#include "Repair/RepairSystemBaseView.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "QKRestoreKit/QKRestoreManager.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/Clock.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../Support/FirmwarePackageFixture.h"
#include "../Support/TestHttpServer.h"
#include "../Support/WindowWatch.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

// What the firmware page and repair run tests share: a catalogue and a
// firmware package on 127.0.0.1, simulated devices, the repair clock moved by
// hand, and a folder for the user's files.
class RepairRunTest : public QObject
{
public:
    // Keys both the package contents and the catalogue entry, so the two always name the same
    // model.
    static constexpr const char *ProductType = "iPhone10,3";
    static constexpr const char *PackagePath = "/fw/iPhone10,3_17.5_Restore.ipsw";

protected:
    void setUpFixture()
    {
        // The root and the defaults file are redirected first, so that the catalogue address
        // stored at the end lands in the temporary folder.
        StandardPaths::setRootForTesting(m_root.path());
        UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.plist")));
        Helper::setNetworkOverrideForTesting(1);
        m_devices = m_root.filePath(QStringLiteral("devices"));
        // A package large enough to be cut in the middle of its transfer.
        FirmwarePackageFixture::Entries entries
            = FirmwarePackageFixture::entries(QString::fromLatin1(ProductType), QStringLiteral("17.5"));
        // The fixed seed gives the same bytes on each run, and random bytes stay near 256 KiB even
        // if the archive compresses them.
        QRandomGenerator generator(51);
        QByteArray image(256 * 1024, Qt::Uninitialized);
        for (char &c : image)
            c = char(generator.bounded(256));
        entries.append({"Firmware/dfu/iBSS.img4", image});
        const QString path = m_root.filePath(QStringLiteral("package.ipsw"));
        QVERIFY(FirmwarePackageFixture::writeZip(path, entries));
        m_package = FirmwarePackageFixture::readAll(path);
        m_packageSha1 = FirmwarePackageFixture::sha1(m_package);
        // From here on the package is served from memory; the checksum was taken from those same
        // bytes.
        QFile::remove(path);
        m_server = std::make_unique<TestHttpServer>(TestHttpServer::OwnThread);
        UserDefaults::standard().setObject(QString::fromLatin1(m_server->url("/catalog.json")),
            QString::fromLatin1(QKRestoreManager::CatalogURLKey));
    }

    void setUpTest()
    {
        IOSDeviceManager::shareManager()->resetForTesting();
        Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
        QKRestoreManager::clearCatalogCache();
        QKRestoreManager::setNetworkTimeout(20000);
        Helper::setNetworkOverrideForTesting(1);
        GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
        // A test may have published another checksum or replaced the package route, so both are
        // set again.
        serveCatalogue(m_packageSha1);
        m_server->setRoute(PackagePath, {.body = m_package});
        m_clock = std::make_shared<ManualClock>();
        Clock::setCurrent(Clock::Repair, m_clock);
        VXGALogManager::shared()->clearRecordedEvents();
        FixSystemViewController::resetProgressValues();
        FMDownloadViewController::setDownloaderSetupForTesting({});
        FMDownloadViewController::setSaveFolderChooserForTesting({});
        UserDefaults::standard().removeObjectForKey(
            QString::fromLatin1(FMDownloadViewController::SavePathKey));
        QDir(FMDownloadViewController::defaultSaveFolder()).removeRecursively();
        QFile::remove(QKRestoreManager::repairLogPath());
    }

    void tearDownTest()
    {
        // A run a test left goes on to its end at once.
        m_clock->releaseAll();
        QThreadPool::globalInstance()->waitForDone();
        // Finished work may have queued calls to this thread, and those can open message boxes,
        // which the loop then closes one by one.
        QCoreApplication::processEvents();
        while (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
            QCoreApplication::processEvents();
        }
        // Closing a box can let its caller go on and start more pool work.
        QThreadPool::globalInstance()->waitForDone();
        GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
        Clock::setCurrent(Clock::DeviceLayer, std::make_shared<ManualClock>(ManualClock::Sleeps::PassAtOnce));
    }

    // Passing a checksum other than m_packageSha1 makes the catalogue disagree with the served
    // package. The cache is cleared last, so the next lookup has to read the new entry.
    void serveCatalogue(const QString &sha1, const QByteArray &path = PackagePath)
    {
        const QByteArray entry = "{\"" + QByteArray(ProductType) + "\": {\"url\": \"" + m_server->url(path)
            + "\", \"version\": \"17.5\", \"sha1\": \"" + sha1.toLatin1() + "\"}}";
        m_server->setRoute("/catalog.json", {.body = entry});
        QKRestoreManager::clearCatalogCache();
    }

    // Moves the repair clock on to the next wake-up whenever a background step
    // sleeps, until condition holds.
    bool drive(const std::function<bool()> &condition, int msecs = 30000)
    {
        // The limit is in real time, not repair clock time.
        QDeadlineTimer deadline(msecs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            if (m_clock->sleepers() > 0)
                m_clock->advance(int(qMax<qint64>(1, m_clock->nextDue() - m_clock->now())));
            // Runs this thread's event loop, so queued results arrive, and gives the workers time
            // to reach their next sleep.
            QTest::qWait(2);
        }
        return true;
    }

    IOSDevicePtr device(const QString &udid, qint32 state, const QJsonObject &script = {})
    {
        QJsonObject extra;
        if (!script.isEmpty())
            extra.insert(QStringLiteral("script"), script);
        return connectDevice(m_devices, udid, state, QStringLiteral("16.4.1"), extra);
    }

    // Both strings must match exactly: leaving out the label finds only events with an empty
    // label, not events with any label.
    static bool hasEvent(const QString &action, const QString &label = QString())
    {
        for (const GAEvent &event : VXGALogManager::shared()->recordedEvents()) {
            if (event.category == QLatin1String("SystemRepair") && event.action == action
                && event.label == label)
                return true;
        }
        return false;
    }

    // Answers the next message box with a button, keeping its text.
    static void answerMessage(const QByteArray &button, QString *text)
    {
        whenModal([button, text](QWidget *modal) {
            // The text is read before the click, since the click may close the box.
            if (auto *field = modal->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                *text = field->stringValue();
            if (auto *b = modal->findChild<QKColorButton *>(QString::fromLatin1(button)))
                b->click();
        });
    }

    // The unpack folders left below the unpack root.
    static QStringList runFolders()
    {
        return QDir(FixSystemViewController::unpackRoot())
            .entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    static QString restoreLog()
    {
        return QString::fromUtf8(FirmwarePackageFixture::readAll(QKRestoreManager::repairLogPath()));
    }

    // Declared first and so destroyed last: the folder is deleted only after the server and this
    // fixture's hold on the clock are gone.
    QTemporaryDir m_root;
    QString m_devices;
    QByteArray m_package;
    QString m_packageSha1;
    std::unique_ptr<TestHttpServer> m_server;
    // Replaced for each test, so tearDownTest has to release the sleepers of the old clock while
    // this still points to it.
    std::shared_ptr<ManualClock> m_clock;
};
