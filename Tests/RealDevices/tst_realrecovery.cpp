// Recovery mode with the real backend: entering through lockdownd against
// the loopback device (which then leaves usbmuxd's list), as Debian's
// ideviceenterrecovery does; the device then found in recovery mode on the
// bus (a double of libirecovery here) under its UDID; leaving through the
// boot loader's commands; Debian's idevicediagnostics restart followed.

#include "RealDeviceFixture.h"

#include <QStandardPaths>
#include <QTest>

namespace {

const QString Udid = QStringLiteral("00008030-001A2B3C4D5E");
constexpr quint64 Ecid = 0x1A2B3C4D5E;

QJsonObject description()
{
    QJsonObject json = DeviceFolderFixture::description(Udid);
    json.insert(QStringLiteral("ecid"), QStringLiteral("0x1A2B3C4D5E"));
    return json;
}

} // namespace

class tst_RealRecovery : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<RealDeviceFixture> m_fixture;

    IOSDevicePtr startDevice(const QJsonObject &json = description())
    {
        m_fixture = std::make_unique<RealDeviceFixture>();
        if (!m_fixture->plug(QStringLiteral("phone"), json) || !m_fixture->start())
            return nullptr;
        return waitFor(DeviceStateNormal, nullptr);
    }
    IOSDevicePtr waitFor(qint32 state, const IOSDevice *other)
    {
        return m_fixture->waitForDevice(state, other);
    }
    bool listedByUsbmuxd() const
    {
        return m_fixture->loopback.run(QStringLiteral("idevice_id"), {QStringLiteral("-l")})
            .output.contains(Udid);
    }

private Q_SLOTS:
    void cleanup() { m_fixture.reset(); }

    // Our call and Debian's ideviceenterrecovery do the same: the device
    // leaves usbmuxd's list; once the bus shows it in recovery mode the
    // backend has it, under its UDID and name, in state 3. Leaving recovery
    // sends auto-boot, saves it and restarts; the device is back normal.
    void enterAndLeave_data()
    {
        QTest::addColumn<bool>("debianClient");
        QTest::newRow("our backend") << false;
        QTest::newRow("ideviceenterrecovery") << true;
    }
    void enterAndLeave()
    {
        QFETCH(bool, debianClient);
        if (debianClient && QStandardPaths::findExecutable(QStringLiteral("ideviceenterrecovery")).isEmpty())
            QSKIP("ideviceenterrecovery (libimobiledevice-utils) is not installed");
        const IOSDevicePtr normal = startDevice();
        QVERIFY(normal);
        if (debianClient) {
            const LoopbackDeviceProcess::Run run
                = m_fixture->loopback.run(QStringLiteral("ideviceenterrecovery"), {Udid});
            QVERIFY2(!run.output.contains(QStringLiteral("Failed")), qPrintable(run.output));
        } else {
            QCOMPARE(m_fixture->backend->enterRecoveryMode(*normal), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(normal->deviceState(), qint32(DeviceStateNone), 20000);
        QVERIFY(!listedByUsbmuxd());

        m_fixture->recovery->setDevices({{Ecid, false, QString(), QString()}});
        const IOSDevicePtr recovery = waitFor(DeviceStateRecovery, normal.get());
        QVERIFY(recovery);
        QCOMPARE(recovery->UDID(), Udid);
        QCOMPARE(recovery->identify(), normal->identify());
        QCOMPARE(recovery->deviceType(), normal->deviceType());
        QCOMPARE(m_fixture->backend->enterRecoveryMode(*recovery), 0); // already there

        // The restart: the bus no longer shows it, the device boots normally.
        const QString folder = m_fixture->folderOf(QStringLiteral("phone"));
        m_fixture->recovery->onReboot = [this, folder] {
            m_fixture->recovery->setDevices({});
            QJsonObject json = description();
            json.insert(QStringLiteral("bootCount"), 1);
            DeviceFolderFixture::writeJson(folder, json);
        };
        QCOMPARE(m_fixture->backend->exitRecoveryMode(*recovery), 0);
        QCOMPARE(m_fixture->recovery->commands(),
            QStringList({QStringLiteral("setenv %1 auto-boot true").arg(Ecid),
                QStringLiteral("saveenv %1").arg(Ecid), QStringLiteral("reboot %1").arg(Ecid)}));
        QTRY_COMPARE_WITH_TIMEOUT(recovery->deviceState(), qint32(DeviceStateNone), 20000);
        QVERIFY(waitFor(DeviceStateNormal, recovery.get()));
        QVERIFY(listedByUsbmuxd());
    }

    // A device plugged in already in DFU mode, never seen in normal mode:
    // there, named after its chip; no way out of DFU through the boot
    // loader's commands; in recovery mode a command it does not take fails
    // the exit; gone from the bus, gone.
    void recoveryModeEdges()
    {
        m_fixture = std::make_unique<RealDeviceFixture>();
        QVERIFY(m_fixture->start());
        m_fixture->recovery->setDevices(
            {{0x99, true, QStringLiteral("SERIAL99"), QStringLiteral("iPhone10,3")}});
        const IOSDevicePtr device = waitFor(DeviceStateDFU, nullptr);
        QVERIFY(device);
        QCOMPARE(device->UDID(), QStringLiteral("ecid-0000000000000099"));
        QCOMPARE(device->serialNumber(), QStringLiteral("SERIAL99"));
        QCOMPARE(device->deviceType(), QStringLiteral("iPhone10,3"));
        QCOMPARE(m_fixture->backend->exitRecoveryMode(*device), -1);
        QCOMPARE(m_fixture->backend->enterRecoveryMode(*device), -1);
        QVERIFY(m_fixture->recovery->commands().isEmpty());

        m_fixture->recovery->setDevices(
            {{0x99, false, QStringLiteral("SERIAL99"), QStringLiteral("iPhone10,3")}});
        QTRY_COMPARE_WITH_TIMEOUT(device->deviceState(), qint32(DeviceStateRecovery), 20000);
        m_fixture->recovery->failOn(QStringLiteral("saveenv"));
        QCOMPARE(m_fixture->backend->exitRecoveryMode(*device), -1);
        QCOMPARE(m_fixture->recovery->commands(),
            QStringList({QStringLiteral("setenv 153 auto-boot true"), QStringLiteral("saveenv 153")}));

        m_fixture->recovery->setDevices({});
        QTRY_COMPARE_WITH_TIMEOUT(device->deviceState(), qint32(DeviceStateNone), 20000);
        QVERIFY(m_fixture->backend->devices().isEmpty());
        QCOMPARE(m_fixture->events.events(),
            QStringList(
                {QStringLiteral("connect 2"), QStringLiteral("state 3"), QStringLiteral("disconnect 0")}));
    }

    // A refusal of EnterRecovery leaves the device where it was.
    void refusedEnter()
    {
        QJsonObject json = description();
        json.insert(QStringLiteral("script"), QJsonObject {{QStringLiteral("enterRecoveryResult"), 7}});
        const IOSDevicePtr device = startDevice(json);
        QVERIFY(device);
        QCOMPARE(m_fixture->backend->enterRecoveryMode(*device), -1);
        QCOMPARE(device->deviceState(), qint32(DeviceStateNormal));
        QVERIFY(listedByUsbmuxd());
    }

    // Debian's idevicediagnostics restart: the backend sees the device go
    // and come back as a new device, as after our restore.
    void restartFollowed()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("idevicediagnostics")).isEmpty())
            QSKIP("idevicediagnostics (libimobiledevice-utils) is not installed");
        const IOSDevicePtr device = startDevice();
        QVERIFY(device);
        const LoopbackDeviceProcess::Run run
            = m_fixture->loopback.run(QStringLiteral("idevicediagnostics"), {QStringLiteral("restart")});
        QVERIFY2(run.output.contains(QStringLiteral("Restarting device.")), qPrintable(run.output));
        QTRY_COMPARE_WITH_TIMEOUT(device->deviceState(), qint32(DeviceStateNone), 20000);
        QVERIFY(waitFor(DeviceStateNormal, device.get()));
    }
};

QTEST_GUILESS_MAIN(tst_RealRecovery)
#include "tst_realrecovery.moc"
