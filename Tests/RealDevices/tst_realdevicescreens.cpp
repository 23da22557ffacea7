// The device screens with real devices switched on, as on a user's machine:
// no usbmuxd, then a daemon with a device whose owner refused to trust.

#include "LoopbackDeviceProcess.h"
#include "RealDeviceFixture.h"

#include "DeviceScreens/DeviceConnectDFUViewCtr.h"
#include "DeviceScreens/DeviceConnectRecoverViewCtr.h"
#include "DeviceScreens/DeviceConnectTrustViewCtr.h"
#include "DeviceScreens/DeviceConnectViewManager.h"
#include "DeviceScreens/DeviceNotConnectViewCtr.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/LibimobiledeviceBackend.h"
#include "Foundation/Clock.h"

#include "../Handsetlink/DeviceFolderFixture.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>

namespace {

const QString Udid = QStringLiteral("00008030-001A2B3C4D5E");
constexpr quint64 Ecid = 0x1A2B3C4D5E;
// The bus in recovery mode as this process's real backend sees it.
RecoveryLinkDouble *g_recovery = nullptr;

// An owner as the device module is: the manager's view in a page of the
// main window's default size, fed with the device events.
class Owner : public QObject, public IOSDeviceManagerDelegate, public DeviceConnectViewManagerDelegate
{
public:
    Owner()
    {
        page.resize(1000, 560 - 37);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(manager.view(), 1);
        manager.setDelegate(this);
        page.show();
        IOSDeviceManager::shareManager()->setDelegate(this);
        IOSDeviceManager::shareManager()->startDeviceListener();
        manager.connectDevice(nullptr);
    }
    void iOSDeviceManagerDeviceConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        manager.connectDevice(device);
    }
    void iOSDeviceManagerDeviceDisConnect(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        manager.disConnectDevice(device);
    }
    void iOSDeviceManagerDeviceStateChanged(IOSDeviceManager *, const IOSDevicePtr &device) override
    {
        manager.deviceStateDidChange(device);
    }
    void deviceConnectViewManagerToSystemRepair() override { }

    QWidget page;
    DeviceConnectViewManager manager;
};

} // namespace

class tst_RealDeviceScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // As in the application: a device that hangs up fails the write
        // instead of ending the process (the test library sets its own
        // handlers when it starts).
        std::signal(SIGPIPE, SIG_IGN);
    }

    // The device tile says what is missing instead of waiting in silence;
    // once the daemon answers the message goes, and a device whose owner
    // chose "Don't Trust" gets the trust screen with how to be asked again.
    void missingServiceThenRefusedTrust()
    {
        QTemporaryDir none;
        qputenv(
            "USBMUXD_SOCKET_ADDRESS", QByteArray("UNIX:") + none.filePath(QStringLiteral("none")).toUtf8());
        QVERIFY(IOSDeviceManager::shareManager()->realBackend());
        LibimobiledeviceBackend::Timeouts timeouts;
        timeouts.pollMs = 100;
        IOSDeviceManager::shareManager()->realBackend()->setTimeouts(timeouts);
        Owner owner;
        QTRY_VERIFY(qobject_cast<DeviceNotConnectViewCtr *>(owner.manager.currentViewCtr()));
        auto *notConnected = qobject_cast<DeviceNotConnectViewCtr *>(owner.manager.currentViewCtr());
        QTRY_VERIFY_WITH_TIMEOUT(notConnected->lblService()->isVisible(), 10000);
        QCOMPARE(notConnected->lblService()->text(),
            QStringLiteral("no connection service: install and start usbmuxd"));
        const QString shots = qEnvironmentVariable("KOVAMIR_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            owner.page.grab().save(shots + QStringLiteral("/device-no-usbmuxd.png"));

        QTemporaryDir devices;
        QJsonObject json = DeviceFolderFixture::description(Udid, 1);
        json.insert(
            QStringLiteral("script"), QJsonObject {{QStringLiteral("pairAnswer"), QStringLiteral("deny")}});
        QVERIFY(DeviceFolderFixture::writeJson(devices.filePath(QStringLiteral("phone")), json));
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        LoopbackDeviceProcess loopback;
        QVERIFY(loopback.start({QStringLiteral("--devices"), devices.path(), QStringLiteral("--poll-ms"),
            QStringLiteral("50")}));
        qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(
            qobject_cast<DeviceConnectTrustViewCtr *>(owner.manager.currentViewCtr()), 20000);
        auto *trust = qobject_cast<DeviceConnectTrustViewCtr *>(owner.manager.currentViewCtr());
        QVERIFY(trust->isTrustRefused());
        QVERIFY(trust->lblTitle()->isVisible());
        QVERIFY(trust->lblTitle()->text().contains(QStringLiteral("unplug the device, plug it in again")));
        if (!shots.isEmpty())
            owner.page.grab().save(shots + QStringLiteral("/device-trust-refused.png"));
        QVERIFY(IOSDeviceManager::shareManager()->hostServiceProblem().isEmpty());
        IOSDeviceManager::shareManager()->realBackend()->stop();
    }

    // A phone asked into recovery mode gets the recovery screen once the bus
    // shows it there; its "Exit Recovery Mode" restarts it through the boot
    // loader and, once it is back, the screen says so. A device in DFU mode
    // gets the DFU screen.
    void recoveryAndDfuScreens()
    {
        auto clock = std::make_shared<ManualClock>();
        Clock::setCurrent(Clock::DeviceScreens, clock);
        QTemporaryDir devices;
        const QString folder = devices.filePath(QStringLiteral("phone"));
        QJsonObject json = DeviceFolderFixture::description(Udid, 1);
        json.insert(QStringLiteral("ecid"), QStringLiteral("0x1A2B3C4D5E"));
        QVERIFY(DeviceFolderFixture::writeJson(folder, json));
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        LoopbackDeviceProcess loopback;
        QVERIFY(loopback.start({QStringLiteral("--devices"), devices.path(), QStringLiteral("--poll-ms"),
            QStringLiteral("50")}));
        qputenv("USBMUXD_SOCKET_ADDRESS", loopback.address().toUtf8());
        IOSDeviceManager *devicesManager = IOSDeviceManager::shareManager();
        Owner owner;
        devicesManager->realBackend()->start(); // again, after the test before stopped it
        IOSDevicePtr phone;
        QTRY_VERIFY_WITH_TIMEOUT(
            (phone = devicesManager->deviceWithIdentify(Udid)) && phone->deviceState() == DeviceStateNormal,
            20000);

        QCOMPARE(devicesManager->enterRecoveryMode(phone), 0);
        QTRY_COMPARE_WITH_TIMEOUT(phone->deviceState(), qint32(DeviceStateNone), 20000);
        g_recovery->setDevices({{Ecid, false, QString(), QString()}});
        QTRY_VERIFY_WITH_TIMEOUT(
            qobject_cast<DeviceConnectRecoverViewCtr *>(owner.manager.currentViewCtr()), 20000);
        auto *recover = qobject_cast<DeviceConnectRecoverViewCtr *>(owner.manager.currentViewCtr());
        QCOMPARE(recover->device()->UDID(), Udid);
        const QString shots = qEnvironmentVariable("KOVAMIR_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            owner.page.grab().save(shots + QStringLiteral("/device-real-recovery.png"));

        g_recovery->onReboot = [folder, json] {
            g_recovery->setDevices({});
            QJsonObject booted = json;
            booted.insert(QStringLiteral("bootCount"), 1);
            DeviceFolderFixture::writeJson(folder, booted);
        };
        QTRY_VERIFY(recover->recoveryBtn()->isVisible());
        QTest::mouseClick(recover->recoveryBtn(), Qt::LeftButton);
        QVERIFY(g_recovery->commands().contains(QStringLiteral("reboot %1").arg(Ecid)));
        // The device back, handed to the screen that waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(
            recover->device() && recover->device()->deviceState() == DeviceStateNormal, 20000);
        clock->advance(DeviceConnectRecoverViewCtr::kExitWaitMs);
        QCOMPARE(recover->lblTitle()->text(), QStringLiteral("Exited Recovery Mode Successfully"));

        g_recovery->onReboot = nullptr;
        json.insert(QStringLiteral("connected"), false);
        QVERIFY(DeviceFolderFixture::writeJson(folder, json));
        g_recovery->setDevices({{0x77, true, QString(), QString()}});
        clock->advance(DeviceConnectRecoverViewCtr::kSuccessShownMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            qobject_cast<DeviceConnectDFUViewCtr *>(owner.manager.currentViewCtr()), 20000);
        if (!shots.isEmpty())
            owner.page.grab().save(shots + QStringLiteral("/device-real-dfu.png"));
        g_recovery->setDevices({});
        devicesManager->realBackend()->stop();
        Clock::setCurrent(Clock::DeviceScreens, nullptr);
    }
};

int main(int argc, char **argv)
{
    // Real devices on, as on a user's machine (the suite switches them off).
    qputenv("KOVAMIR_REAL_DEVICES", "1");
    QApplication app(argc, argv);
    // Never the machine's own USB bus.
    auto link = std::make_unique<RecoveryLinkDouble>();
    g_recovery = link.get();
    IOSDeviceManager::shareManager()->realBackend()->setRecoveryModeLink(std::move(link));
    tst_RealDeviceScreens test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_realdevicescreens.moc"
