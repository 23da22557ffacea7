// The firmware page driven as a user would against a catalogue and its
// package on 127.0.0.1: the look-up, the download with its progress, a cut
// connection, lost network, refused answers, a full disk, stop and Try Again,
// an earlier download kept or fetched again, and the road on to the repair.

#include "RepairRunTest.h"

#include "AppUI/QKShakeWindowController.h"
#include "Controls/VXButton.h"
#include "Controls/VXProgress.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocumentFragment>
#include <QToolButton>

using Screen = RepairSystemViewController::RepairScreenType;

namespace {

QString plain(const QLabel *label)
{
    return QTextDocumentFragment::fromHtml(label->text()).toPlainText();
}

} // namespace

class TestFirmwarePage : public RepairRunTest
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpFixture(); }
    void init()
    {
        setUpTest();
        m_requestBase = m_server->requestCount();
    }
    void cleanup() { tearDownTest(); }
    void downloadAndRepair();
    void failedTransfers_data();
    void failedTransfers();
    void cutConnectionResumes();
    void networkLoss_data();
    void networkLoss();
    void earlierDownload_data();
    void earlierDownload();
    void lookupFailure_data();
    void lookupFailure();
    void damagedDownload();
    void stopAndBack();
    void deviceLeaves();
    void progressTexts();

private:
    // The module on the firmware page of a normal device, the look-up done.
    FMDownloadViewController *openPage(RepairHost &host);
    QString finalPath() const
    {
        return FMDownloadViewController::defaultSaveFolder() + QStringLiteral("iPhone10,3_17.5_Restore.ipsw");
    }
    // The requests for the package since the test began, with their ranges.
    QList<QByteArray> packageRanges() const
    {
        QList<QByteArray> ranges;
        const QList<TestHttpServer::Request> requests = m_server->requests();
        for (qsizetype i = m_requestBase; i < requests.size(); ++i) {
            if (requests[i].path == PackagePath)
                ranges << requests[i].header("range");
        }
        return ranges;
    }
    int m_requestBase = 0;
};

FMDownloadViewController *TestFirmwarePage::openPage(RepairHost &host)
{
    RepairSystemViewController *m = host.module;
    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    if (m->type() != Screen::FirmwareScreen)
        return nullptr;
    auto *page = qobject_cast<FMDownloadViewController *>(m->baseCtrl());
    if (page && !QTest::qWaitFor([page] { return !page->isLookingUp(); }, 20000))
        return nullptr;
    return page;
}

// The whole road: the look-up, the download, Start Repair, the checks and the
// repair run to its success, restoring the device the module chose.
void TestFirmwarePage::downloadAndRepair()
{
    const IOSDevicePtr other = device(QStringLiteral("0000P000"), 3);
    const IOSDevicePtr phone = device(QStringLiteral("0000P001"), 1);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QVERIFY(hasEvent(QStringLiteral("CheckFirmwarePage")));
    QCOMPARE(page->currentView(), page->firmwareView);
    QCOMPARE(plain(page->FVConnectText), QStringLiteral("Phone 0000 (iPhone X) is Connected Now"));
    QCOMPARE(page->FVFirmwareModel->text(), QStringLiteral("Model: iPhone X"));
    QCOMPARE(plain(page->FVFirmwareVersion), QStringLiteral("Version: 17.5"));
    QCOMPARE(page->FVPathInfo->text(), finalPath());
    QCOMPARE(
        UserDefaults::standard().stringForKey(QString::fromLatin1(FMDownloadViewController::SavePathKey)),
        FMDownloadViewController::defaultSaveFolder());
    QVERIFY(page->downloadBtn->isEnabled());
    QVERIFY(!page->actionImage->isVisible());
    QVERIFY(!m->repairBtn()->isVisible());

    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    QVERIFY(
        hasEvent(QStringLiteral("ClickDownload001")) && hasEvent(QStringLiteral("BeginDownloadFirmware")));
    QCOMPARE(page->currentView(), page->downloadView);
    QTRY_COMPARE(page->currentView(), page->downloadSucceedView);
    QVERIFY(hasEvent(QStringLiteral("DownloadFirmwareSucess")));
    QCOMPARE(FirmwarePackageFixture::readAll(finalPath()), m_package);
    QVERIFY(!QFileInfo::exists(finalPath() + QStringLiteral(".download")));
    QCOMPARE(m->firmwarePath(), finalPath());
    QCOMPARE(page->firmwareModel->text(), QStringLiteral("Model: iPhone X"));
    QCOMPARE(page->firmwareVersion->text(), QStringLiteral("Version: 17.5"));
    QVERIFY(m->repairBtn()->isVisible() && m->repairBtn()->isEnabled());
    QVERIFY(m->backBtn()->isEnabled() && m->homeBtn()->isEnabled());

    QTest::mouseClick(m->repairBtn(), Qt::LeftButton);
    QTRY_COMPARE(m->type(), qint64(Screen::FixScreen));
    auto *run = qobject_cast<FixSystemViewController *>(m->baseCtrl());
    QVERIFY(run);
    QVERIFY(drive([run] { return run->currentView() == run->fixSucceedView; }));
    QCOMPARE(phone->deviceState(), qint32(1));
    QCOMPARE(other->deviceState(), qint32(3));
    QVERIFY(hasEvent(QStringLiteral("RepairSuccess")));
}

void TestFirmwarePage::failedTransfers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("freeBytes"); // -1: the real figure
    QTest::addColumn<QString>("message"); // "" no message box
    QTest::newRow("refused: 404") << 404 << qint64(-1) << QString();
    QTest::newRow("refused: 500") << 500 << qint64(-1) << QString();
    QTest::newRow("full disk") << 200 << qint64(1000) << QStringLiteral("insufficient hard disk");
}

// A failed transfer shows the failure view with Home and Back usable; Try
// Again then downloads the package.
void TestFirmwarePage::failedTransfers()
{
    QFETCH(int, status);
    QFETCH(qint64, freeBytes);
    QFETCH(QString, message);
    if (status != 200)
        m_server->setRoute(PackagePath, {.status = status, .body = "<html>no</html>"});
    if (freeBytes >= 0)
        FMDownloadViewController::setDownloaderSetupForTesting([freeBytes](QKDownloadObj *d) {
            d->setFreeSpaceFunction([freeBytes](const QString &) { return freeBytes; });
        });
    const IOSDevicePtr phone = device(QStringLiteral("0000P002"), 1);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QString shown;
    if (!message.isEmpty())
        answerMessage("rightButton", &shown);
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    QTRY_COMPARE(page->currentView(), page->downloadFailView);
    if (!message.isEmpty())
        QTRY_VERIFY(shown.contains(message));
    QCOMPARE(page->downFailTitle->text(), QStringLiteral("Failed to Download Firmware Package!"));
    QVERIFY(m->backBtn()->isEnabled() && m->homeBtn()->isEnabled());
    QVERIFY(!QFileInfo::exists(finalPath()));
    QVERIFY(m->firmwarePath().isEmpty());
    QVERIFY(page->tryBtn->isVisible());

    m_server->setRoute(PackagePath, {.body = m_package});
    FMDownloadViewController::setDownloaderSetupForTesting({});
    page->downloadObj()->setFreeSpaceFunction({});
    QTest::mouseClick(page->tryBtn, Qt::LeftButton);
    QTRY_COMPARE(page->currentView(), page->downloadSucceedView);
    QCOMPARE(FirmwarePackageFixture::readAll(finalPath()), m_package);
}

// A connection cut in the middle of the package, with the network up: the
// download goes on at once from the bytes already on disk.
void TestFirmwarePage::cutConnectionResumes()
{
    const qint64 half = m_package.size() / 2;
    m_server->setRoutes(PackagePath, {{.body = m_package, .cutAt = half}, {.body = m_package}});
    const IOSDevicePtr phone = device(QStringLiteral("0000P003"), 1);
    RepairHost host(phone);
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    QTRY_COMPARE(page->currentView(), page->downloadSucceedView);
    QCOMPARE(FirmwarePackageFixture::readAll(finalPath()), m_package);
    // The package was asked again after the cut, from the bytes on disk (the
    // network layer may itself repeat a request that got nothing yet).
    const QList<QByteArray> ranges = packageRanges();
    QVERIFY2(ranges.size() >= 2, ranges.join(", ").constData());
    QCOMPARE(ranges.first(), QByteArray("bytes=0-"));
    for (const QByteArray &range : ranges) {
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        QVERIFY2(range.startsWith("bytes=") && range.endsWith('-') && from >= 0 && from <= half,
            range.constData());
    }
    QVERIFY(!QApplication::activeModalWidget());
}

void TestFirmwarePage::networkLoss_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("the network comes back") << "back";
    QTest::newRow("cancel") << "cancel";
}

// The connection is lost while the network is down: one retry box; the
// network coming back closes it and resumes, Cancel gives the failure view.
void TestFirmwarePage::networkLoss()
{
    QFETCH(QString, answer);
    const qint64 half = m_package.size() / 2;
    m_server->setRoutes(PackagePath, {{.body = m_package, .cutAt = half}, {.body = m_package}});
    const IOSDevicePtr phone = device(QStringLiteral("0000P004"), 1);
    RepairHost host(phone);
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    Helper::setNetworkOverrideForTesting(0);
    ShowRecorder boxes(QStringLiteral("QKShakeWindowController"));
    bool popWhileShown = false;
    QWidget *viewWhileShown = nullptr;
    whenModal([&, page](QWidget *box) {
        popWhileShown = FMDownloadViewController::isPop();
        viewWhileShown = page->currentView();
        if (answer == QLatin1String("back"))
            Helper::setNetworkOverrideForTesting(1);
        else
            box->findChild<QKColorButton *>(QStringLiteral("cancelButton"))->click();
    });
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    if (answer == QLatin1String("back")) {
        QTRY_COMPARE(page->currentView(), page->downloadSucceedView);
        QCOMPARE(FirmwarePackageFixture::readAll(finalPath()), m_package);
    } else {
        QTRY_COMPARE(page->currentView(), page->downloadFailView);
        QVERIFY(QFileInfo::exists(finalPath() + QStringLiteral(".download")));
        Helper::setNetworkOverrideForTesting(1);
    }
    QVERIFY(popWhileShown);
    QCOMPARE(viewWhileShown, page->downloadView);
    QVERIFY(!FMDownloadViewController::isPop());
    QCOMPARE(boxes.shows, 1);
    QVERIFY(host.module->backBtn()->isEnabled());
}

void TestFirmwarePage::earlierDownload_data()
{
    QTest::addColumn<bool>("intact");
    QTest::newRow("intact: kept") << true;
    QTest::newRow("damaged: fetched again") << false;
}

// A package already at the save path is checked against the catalogue's
// checksum: kept when it matches, downloaded again when it does not.
void TestFirmwarePage::earlierDownload()
{
    QFETCH(bool, intact);
    QVERIFY(QDir().mkpath(FMDownloadViewController::defaultSaveFolder()));
    QFile file(finalPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(intact ? m_package : m_package.left(1000));
    file.close();
    const IOSDevicePtr phone = device(QStringLiteral("0000P005"), 1);
    RepairHost host(phone);
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    QTRY_COMPARE(page->currentView(), page->downloadSucceedView);
    QCOMPARE(packageRanges().size(), intact ? 0 : 1);
    QCOMPARE(FirmwarePackageFixture::readAll(finalPath()), m_package);
    QCOMPARE(host.module->firmwarePath(), finalPath());
}

void TestFirmwarePage::lookupFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("device not listed") << "unlisted" << QStringLiteral("lists no firmware for this device");
    QTest::newRow("catalogue unreachable")
        << "unreachable" << QStringLiteral("check your Internet connection");
    QTest::newRow("address without a safe file name")
        << "hidden" << QStringLiteral("Failed to obtain the firmware download address");
    QTest::newRow("no catalogue set up") << "none" << QStringLiteral("No firmware catalogue is set up");
}

// A failed look-up says why in red (one request to the catalogue), keeps
// Download disabled, and the refresh button asks again at once, also for an
// address set while the page is open. "Copy" has nothing to copy yet and says
// so; once found, it copies the address.
void TestFirmwarePage::lookupFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString key = QString::fromLatin1(QKRestoreManager::CatalogURLKey);
    const QString address = UserDefaults::standard().stringForKey(key);
    if (kind == QLatin1String("unlisted"))
        m_server->setRoute("/catalog.json", {.body = "{}"});
    else if (kind == QLatin1String("unreachable"))
        m_server->setRoute("/catalog.json", {.status = 500, .body = "down"});
    else if (kind == QLatin1String("none"))
        UserDefaults::standard().removeObjectForKey(key);
    else
        serveCatalogue(m_packageSha1, "/fw/.profile");
    const IOSDevicePtr phone = device(QStringLiteral("0000P006"), 1);
    RepairHost host(phone);
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QVERIFY2(plain(page->FVFirmwareVersion).contains(message), qPrintable(plain(page->FVFirmwareVersion)));
    QVERIFY(page->FVFirmwareVersion->text().contains(QStringLiteral("#e64340")));
    QCOMPARE(m_server->requestCount() - m_requestBase, kind == QLatin1String("none") ? 0 : 1);
    QVERIFY(!page->downloadBtn->isEnabled());
    QVERIFY(!page->selectPathBtn->isEnabled());
    QVERIFY(page->actionImage->isVisible() && page->actionImage->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QString shown;
    answerMessage("rightButton", &shown);
    activateLink(page->FVCopy);
    QTRY_VERIFY(shown.contains(QStringLiteral("no firmware download address to copy")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    serveCatalogue(m_packageSha1);
    UserDefaults::standard().setObject(address, key);
    QTest::mouseClick(page->actionImage, Qt::LeftButton);
    QTRY_VERIFY(page->downloadBtn->isEnabled());
    QCOMPARE(plain(page->FVFirmwareVersion), QStringLiteral("Version: 17.5"));
    QCOMPARE(page->FVPathInfo->text(), finalPath());
    answerMessage("rightButton", &shown);
    activateLink(page->FVCopy);
    QTRY_VERIFY(shown.contains(QStringLiteral("has been copied")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromLatin1(m_server->url(PackagePath)));
}

// A package whose checksum is not the catalogue's is damaged: the download
// says so when it ends, and nothing is handed to the repair.
void TestFirmwarePage::damagedDownload()
{
    serveCatalogue(FirmwarePackageFixture::sha1("another package"));
    const IOSDevicePtr phone = device(QStringLiteral("0000P010"), 1);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    QTRY_COMPARE(page->currentView(), page->downloadFailView);
    QCOMPARE(page->downFailTitle->text(), QStringLiteral("The Downloaded Firmware Package is Damaged"));
    QVERIFY(page->downFailed->text().contains(QStringLiteral("the download is damaged")));
    QVERIFY(!hasEvent(QStringLiteral("DownloadFirmwareSucess")));
    QVERIFY(m->firmwarePath().isEmpty());
    QVERIFY(!m->repairBtn()->isVisible());
    QVERIFY(m->backBtn()->isEnabled() && m->homeBtn()->isEnabled());
}

// Stop asks first; "Yes" gives the failure view, Back returns to the page's
// first view with a new look-up, Back again leaves for the intro.
void TestFirmwarePage::stopAndBack()
{
    m_server->setRoute(PackagePath, {.body = m_package, .stallAt = 1000});
    const IOSDevicePtr phone = device(QStringLiteral("0000P007"), 1);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    // The save folder is changed first.
    const QString folder = m_root.filePath(QStringLiteral("Firmware"));
    QVERIFY(QDir().mkpath(folder));
    FMDownloadViewController::setSaveFolderChooserForTesting([folder] { return folder; });
    QTest::mouseClick(page->selectPathBtn, Qt::LeftButton);
    QCOMPARE(page->FVPathInfo->text(), folder + QStringLiteral("/iPhone10,3_17.5_Restore.ipsw"));
    QVERIFY(hasEvent(QStringLiteral("FirmwarePageSituation"), QStringLiteral("ChangeSavePath")));
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    QTRY_VERIFY(!m->backBtn()->isEnabled());
    QTRY_VERIFY(QFileInfo(folder + QStringLiteral("/iPhone10,3_17.5_Restore.ipsw.download")).size() > 0);
    QString shown;
    answerMessage("rightButton", &shown); // "No": the download goes on
    QTest::mouseClick(page->stopBtn, Qt::LeftButton);
    QCOMPARE(shown, QStringLiteral("The program is running. Are you sure you want to cancel?"));
    QCOMPARE(page->currentView(), page->downloadView);
    answerMessage("leftButton", &shown);
    QTest::mouseClick(page->stopBtn, Qt::LeftButton);
    QCOMPARE(page->currentView(), page->downloadFailView);
    // The user's own Stop is no failure of the connection.
    QCOMPARE(page->downFailTitle->text(), QStringLiteral("Download Stopped"));
    QVERIFY(!page->downFailed->text().contains(QStringLiteral("Internet")));
    QVERIFY(m->backBtn()->isEnabled());
    QVERIFY(hasEvent(QStringLiteral("DownloadFirmwareSituation"), QStringLiteral("StopDownloadFirmware")));
    QTest::mouseClick(m->backBtn(), Qt::LeftButton);
    QCOMPARE(page->currentView(), page->firmwareView);
    QTRY_VERIFY(page->downloadBtn->isEnabled());
    QTest::mouseClick(m->backBtn(), Qt::LeftButton);
    QCOMPARE(m->type(), qint64(Screen::StandardScreen));
}

// The device leaving during a download only says so; the download ends and
// the package is handed over. Leaving on the first view returns to the intro.
void TestFirmwarePage::deviceLeaves()
{
    m_server->setRoute(PackagePath, {.body = m_package, .chunkDelayMs = 20});
    const IOSDevicePtr phone = device(QStringLiteral("0000P009"), 1);
    RepairHost host(phone);
    RepairSystemViewController *m = host.module;
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    QTRY_VERIFY(page->downloadObj()->currentLength() > 0);
    QString shown;
    answerMessage("rightButton", &shown);
    m->disConnectDevice(phone);
    QTRY_COMPARE(shown,
        QStringLiteral("The device \"Phone 0000 (iPhone X)\" has been disconnected. Please reconnect "
                       "your device for repair."));
    QTRY_COMPARE(page->currentView(), page->downloadSucceedView);
    QCOMPARE(m->firmwarePath(), finalPath());
    QTest::mouseClick(m->backBtn(), Qt::LeftButton);
    QCOMPARE(page->currentView(), page->firmwareView);
    QTRY_VERIFY(!page->isLookingUp());
    m->disConnectDevice(phone);
    QCOMPARE(m->type(), qint64(Screen::StandardScreen));
}

// Size, speed and percentage are read from the downloader every second of
// the repair clock.
void TestFirmwarePage::progressTexts()
{
    const qint64 half = m_package.size() / 2;
    m_server->setRoute(PackagePath, {.body = m_package, .stallAt = half});
    const IOSDevicePtr phone = device(QStringLiteral("0000P008"), 1);
    RepairHost host(phone);
    FMDownloadViewController *page = openPage(host);
    QVERIFY(page);
    QTest::mouseClick(page->downloadBtn, Qt::LeftButton);
    // Before any answer the downloader knows no length.
    const QString zero = QKDownloadObj::fileSizeText(0);
    QCOMPARE(page->sizeText->text(), zero + QLatin1Char('/') + zero);
    QCOMPARE(page->speedText->text(), zero + QStringLiteral("/s"));
    QCOMPARE(page->percent->text(), QStringLiteral("0.00%"));
    QTRY_COMPARE(page->downloadObj()->currentLength(), half);
    m_clock->advance(1000);
    const double expected = double(half) / double(m_package.size()) * 100.0;
    QCOMPARE(page->percent->text(), QString::asprintf("%0.2f%%", expected));
    QCOMPARE(page->sizeText->text(),
        QStringLiteral("%1/%2").arg(
            QKDownloadObj::fileSizeText(half), QKDownloadObj::fileSizeText(m_package.size())));
    m_clock->advance(1000);
    QCOMPARE(page->speedText->text(), QStringLiteral("%1/s").arg(QKDownloadObj::fileSizeText(0)));
    QCOMPARE(page->progress->progressValue(), expected);
}

int runFirmwarePageTests(int argc, char **argv)
{
    TestFirmwarePage t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_firmwarepage.moc"
