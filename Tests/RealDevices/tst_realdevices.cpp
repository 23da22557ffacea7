// The real backend through Debian's libimobiledevice against the loopback
// device: what it finds, what it reads, how it follows trust and unplugging.

#include "RealDeviceFixture.h"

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

QTEST_GUILESS_MAIN(tst_RealDevices)
#include "tst_realdevices.moc"
