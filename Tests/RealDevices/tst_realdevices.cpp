// The real backend through Debian's libimobiledevice against the loopback
// device: what it finds, what it reads, how it follows trust and unplugging.

#include "RealDeviceFixture.h"

#include <QDirIterator>
#include <QJsonObject>
#include <QTest>

namespace {
const QString Udid = QStringLiteral("00008030-001A2B3C4D5E");
}

class tst_RealDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void factsAndUnplug();
    void trustStates_data();
    void trustStates();
    void missingService();
    void mediaExport();
    void hostileFiles_data();
    void hostileFiles();
};

// A trusted device is announced with lockdownd's facts; its domains answer
// the encryption and Find My questions; unplugging ends it at state 0.
void tst_RealDevices::factsAndUnplug()
{
    RealDeviceFixture fixture;
    QJsonObject json = DeviceFolderFixture::description(Udid, 1, QStringLiteral("iPhone12,1"));
    json.insert(QStringLiteral("name"), QStringLiteral("Ada's iPhone"));
    json.insert(QStringLiteral("backupEncrypted"), true);
    json.insert(QStringLiteral("backupPassword"), QStringLiteral("secret"));
    json.insert(QStringLiteral("findMyIphone"), true);
    QVERIFY(fixture.plug(QStringLiteral("phone"), json));
    QVERIFY2(fixture.start(), qPrintable(fixture.loopback.errorText()));

    QTRY_COMPARE_WITH_TIMEOUT(fixture.events.events(), QStringList {QStringLiteral("connect 1")}, 20000);
    const IOSDevicePtr device = fixture.events.last();
    QCOMPARE(device->UDID(), Udid);
    QCOMPARE(device->deviceName(), QStringLiteral("Ada's iPhone"));
    QCOMPARE(device->deviceType(), QStringLiteral("iPhone12,1"));
    QCOMPARE(device->iOSVersion(), QStringLiteral("16.4.1"));
    QCOMPARE(device->serialNumber(), json.value(QStringLiteral("serialNumber")).toString());
    QCOMPARE(device->capacity(), qint64(64000000000));
    QCOMPARE(device->freeCapacity(), qint64(20000000000));
    QCOMPARE(fixture.backend->devices(), QList<IOSDevicePtr> {device});
    QCOMPARE(fixture.backend->isBackupEncrypted(*device), 1);
    QCOMPARE(fixture.backend->isFindMyIphone(*device), 1);

    json.insert(QStringLiteral("connected"), false);
    QVERIFY(fixture.plug(QStringLiteral("phone"), json));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.events.events(),
        QStringList({QStringLiteral("connect 1"), QStringLiteral("disconnect 0")}), 20000);
    QCOMPARE(device->deviceState(), qint32(DeviceStateNone));
    QVERIFY(fixture.backend->devices().isEmpty());
    QCOMPARE(fixture.backend->isBackupEncrypted(*device), 0);
}

void tst_RealDevices::trustStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("denied");
    // The device asks, and is answered after three polls.
    QTest::newRow("dialog pending, then trusted")
        << 4 << QJsonObject {{QStringLiteral("trustAfterPolls"), 3}}
        << QStringList {QStringLiteral("connect 4"), QStringLiteral("state 1")} << false;
    QTest::newRow("refused") << 1
                             << QJsonObject {{QStringLiteral("script"),
                                    QJsonObject {{QStringLiteral("pairAnswer"), QStringLiteral("deny")}}}}
                             << QStringList {QStringLiteral("connect 4")} << true;
    QTest::newRow("locked with its passcode")
        << 5 << QJsonObject() << QStringList {QStringLiteral("connect 5")} << false;
}

// Each trust state reaches the screens as the state they show; a refusal is
// not asked again until the device is plugged in anew.
void tst_RealDevices::trustStates()
{
    QFETCH(int, state);
    QFETCH(QJsonObject, extra);
    QFETCH(QStringList, expected);
    QFETCH(bool, denied);
    RealDeviceFixture fixture;
    QJsonObject json = DeviceFolderFixture::description(Udid, state);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    QVERIFY(fixture.plug(QStringLiteral("phone"), json));
    QVERIFY2(fixture.start(), qPrintable(fixture.loopback.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.events.events(), expected, 20000);
    const IOSDevicePtr device = fixture.events.last();
    QCOMPARE(fixture.backend->isTrustDenied(*device), denied);
    if (denied) {
        QVERIFY(!fixture.backend->isDeviceTrusted(*device));
        QTest::qWait(500); // polls pass; a refused device is not asked again
        QCOMPARE(fixture.events.events(), expected);
    }
    if (state == 5) {
        // Unlocked on the device: the next poll finds it trusted.
        json.insert(QStringLiteral("state"), 1);
        QVERIFY(fixture.plug(QStringLiteral("phone"), json));
        QTRY_COMPARE_WITH_TIMEOUT(fixture.events.events(),
            QStringList({QStringLiteral("connect 5"), QStringLiteral("state 1")}), 20000);
    }
}

// No daemon at the address: the backend says so in the words the device
// screen shows, and takes it back once the daemon is there.
void tst_RealDevices::missingService()
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("none.sock"));
    qputenv("USBMUXD_SOCKET_ADDRESS", QByteArray("UNIX:") + socket.toUtf8());
    LibimobiledeviceBackend backend;
    BackendEvents events;
    backend.setRecoveryModeLink(std::make_unique<RecoveryLinkDouble>());
    backend.setTimeouts(RealDeviceFixture::quickTimeouts());
    backend.setListener(&events);
    backend.start();
    QTRY_VERIFY_WITH_TIMEOUT(!backend.isServiceReachable(), 5000);
    QCOMPARE(
        backend.hostServiceProblem(), QStringLiteral("no connection service: install and start usbmuxd"));
    QCOMPARE(backend.hostServiceSocket(), socket);
    QVERIFY(events.events().contains(QStringLiteral("service")));

    LoopbackDeviceProcess loopback;
    QVERIFY(loopback.start({}));
    qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(backend.isServiceReachable(), 5000);
    QVERIFY(backend.hostServiceProblem().isEmpty());
    backend.stop();
    backend.setListener(nullptr);
}

// The camera roll and the recordings come through the device's file service
// into the folders the device scan reads; single files too, and nothing
// outside the media folder.
void tst_RealDevices::mediaExport()
{
    RealDeviceFixture fixture;
    const QString phone = fixture.folderOf(QStringLiteral("phone"));
    QVERIFY(fixture.plug(QStringLiteral("phone"), DeviceFolderFixture::description(Udid, 1)));
    const QByteArray photo = QByteArray::fromHex("ffd8ffe000104a464946") + QByteArray(3 * 1024 * 1024, 'p');
    QVERIFY(DeviceFolderFixture::writeMedia(phone, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), photo));
    QVERIFY(DeviceFolderFixture::writeMedia(phone, QStringLiteral("PhotoData/Thumbnails/t.ithmb"), "thumb"));
    QVERIFY(DeviceFolderFixture::writeMedia(phone, QStringLiteral("Recordings/20230101 100000.m4a"), "memo"));
    QVERIFY2(fixture.start(), qPrintable(fixture.loopback.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.events.events(), QStringList {QStringLiteral("connect 1")}, 20000);
    IOSDevice &device = *fixture.events.last();

    QTemporaryDir out;
    DeviceOperationReporter reporter;
    const DeviceOperationResult result = fixture.backend->exportMedia(device, 3, out.path(), reporter);
    QCOMPARE(result.error, 0);
    QCOMPARE(result.result, 0);
    auto content = [&](const QString &relative) {
        QFile file(out.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    QCOMPARE(content(QStringLiteral("PhotoData/DCIM/100APPLE/IMG_0001.JPG")), photo);
    QCOMPARE(content(QStringLiteral("PhotoData/PhotoData/Thumbnails/t.ithmb")), QByteArray("thumb"));
    QCOMPARE(content(QStringLiteral("Recordings/20230101 100000.m4a")), QByteArray("memo"));

    const QString single = out.filePath(QStringLiteral("single.jpg"));
    QCOMPARE(fixture.backend->copyDeviceFile(device, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), single),
        int(DeviceFileExportCopied));
    QCOMPARE(content(QStringLiteral("single.jpg")), photo);
    QCOMPARE(fixture.backend->copyDeviceFile(device, QStringLiteral("DCIM/none.jpg"), single),
        int(DeviceFileExportNoSuchFile));
    QCOMPARE(fixture.backend->copyDeviceFile(device, QStringLiteral("../device.json"), single),
        int(DeviceFileExportRefusedPath));
}

// A device whose file service lies: names that lead out of the folder, a
// folder nested without end, photos said to be links, sizes beyond any
// disk or below what the file holds, read answers that are broken or never
// end. The export ends with a clear error or leaves out what it cannot
// trust; nothing is written outside the chosen folder and no file is left
// half written.
void tst_RealDevices::hostileFiles_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("exported");
    const QStringList honest {
        QStringLiteral("PhotoData/DCIM/100APPLE/IMG_0001.JPG"), QStringLiteral("Recordings/memo.m4a")};
    QTest::newRow("names leading out") << QStringLiteral("names") << 0 << 0 << honest;
    QTest::newRow("endless nesting") << QStringLiteral("deep") << 1 << int(DeviceFileExportRefusedPath)
                                     << QStringList();
    QTest::newRow("links") << QStringLiteral("link") << 0 << 0
                           << QStringList {QStringLiteral("Recordings/memo.m4a")};
    QTest::newRow("larger than the room left")
        << QStringLiteral("huge") << 1 << int(DeviceFileExportWriteFailed) << QStringList();
    QTest::newRow("longer than stated")
        << QStringLiteral("grows") << 1 << int(DeviceFileExportWriteFailed) << QStringList();
    // A read answer that arrives in two pieces is read until whole.
    QTest::newRow("answers in pieces") << QStringLiteral("pieces") << 0 << 0 << honest;
    // Broken read answers end the export at once (the photo is copied
    // first): no crash, no allocation of what a header announces, no wait
    // beyond the idle limit, no half-written photo.
    const int broken = int(DeviceFileExportNoDevice);
    QTest::newRow("header longer than its packet")
        << QStringLiteral("overlong") << 1 << broken << QStringList();
    QTest::newRow("a terabyte announced") << QStringLiteral("vast") << 1 << broken << QStringList();
    QTest::newRow("answer never completes") << QStringLiteral("stalls") << 1 << broken << QStringList();
}

void tst_RealDevices::hostileFiles()
{
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, error);
    QFETCH(QStringList, exported);
    RealDeviceFixture fixture;
    const QString phone = fixture.folderOf(QStringLiteral("phone"));
    QJsonObject json = DeviceFolderFixture::description(Udid, 1);
    json.insert(QStringLiteral("script"), QJsonObject {{QStringLiteral("hostileFiles"), mode}});
    QVERIFY(fixture.plug(QStringLiteral("phone"), json));
    // Large enough to need several reads.
    const QByteArray photo = QByteArray::fromHex("ffd8ffe0") + QByteArray(300 * 1024, 'p');
    QVERIFY(DeviceFolderFixture::writeMedia(phone, QStringLiteral("DCIM/100APPLE/IMG_0001.JPG"), photo));
    QVERIFY(DeviceFolderFixture::writeMedia(phone, QStringLiteral("Recordings/memo.m4a"), "memo bytes"));
    // Short enough that a stalled answer ends soon.
    LibimobiledeviceBackend::Timeouts timeouts = RealDeviceFixture::quickTimeouts();
    timeouts.idleMs = 3000;
    timeouts.messageMs = 6000;
    QVERIFY2(fixture.start(timeouts), qPrintable(fixture.loopback.errorText()));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.events.events(), QStringList {QStringLiteral("connect 1")}, 20000);
    IOSDevice &device = *fixture.events.last();

    QTemporaryDir root;
    const QString out = root.filePath(QStringLiteral("a/b/export"));
    QVERIFY(QDir().mkpath(out));
    DeviceOperationReporter reporter;
    const DeviceOperationResult ended = fixture.backend->exportMedia(device, 3, out, reporter);
    QCOMPARE(ended.result, result);
    QCOMPARE(ended.error, error);
    QStringList files;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(out).relativeFilePath(it.next());
    files.sort();
    QCOMPARE(files, exported);
    for (const QString &file : std::as_const(files)) {
        QFile copy(QDir(out).filePath(file));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), file.endsWith(QLatin1String(".JPG")) ? photo : QByteArray("memo bytes"));
    }
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escape-absolute")));
}

QTEST_GUILESS_MAIN(tst_RealDevices)
#include "tst_realdevices.moc"
