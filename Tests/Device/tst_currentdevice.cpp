/*
 * Checks how the program decides that two device objects stand for one device, and when it
 * announces a change of the device in use. The comparison is driven by a table of device pairs
 * built in memory, each pair asked in both orders. The announcement test works on the shared
 * CurrentDevice object, so it clears the device first and leaves it cleared at the end.
 */
#include "AppShared/CurrentDevice.h"

#include "Handsetlink/IOSDevice.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

IOSDevicePtr device(const QString &udid, const QString &identify, qint32 state = DeviceStateNormal)
{
    // The state goes in through the info and again through the setter, so deviceState() gives it
    // whichever of the two it answers from.
    IOSDeviceInfo info;
    info.UDID = udid;
    info.identify = identify;
    info.deviceState = state;
    auto made = std::make_shared<IOSDevice>(nullptr, info);
    made->setDeviceState(state);
    return made;
}

} // namespace

// One answer to "is this the same device?" for every screen.
class CurrentDeviceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameDevice_data()
    {
        QTest::addColumn<IOSDevicePtr>("a");
        QTest::addColumn<IOSDevicePtr>("b");
        QTest::addColumn<bool>("same");
        const IOSDevicePtr phone = device(QStringLiteral("00008030-AAAA"), QStringLiteral("0x1A2B"));
        QTest::newRow("same object") << phone << phone << true;
        QTest::newRow("plugged in again: a new object")
            << phone << device(QStringLiteral("00008030-AAAA"), QStringLiteral("0x1A2B")) << true;
        QTest::newRow("the old object after it left")
            << device(QStringLiteral("00008030-AAAA"), QStringLiteral("0x1A2B"), DeviceStateNone) << phone
            << true;
        // The UDIDs differ but the chip ID 0x1A2B is equal, and the chip ID wins.
        QTest::newRow("restarted into recovery mode: other UDID, same chip")
            << phone
            << device(QStringLiteral("recovery-0x1A2B"), QStringLiteral("0x1A2B"), DeviceStateRecovery)
            << true;
        QTest::newRow("another phone")
            << phone << device(QStringLiteral("00008030-BBBB"), QStringLiteral("0x3C4D")) << false;
        // One UDID is the beginning of the other and the chip IDs differ in the last digit, so a
        // prefix comparison would wrongly match them.
        QTest::newRow("another phone, same model facts, other chip")
            << phone << device(QStringLiteral("00008030-AAAA-2"), QStringLiteral("0x1A2C")) << false;
        QTest::newRow("no chip ID: the UDID decides")
            << device(QStringLiteral("00008030-CCCC"), QString())
            << device(QStringLiteral("00008030-CCCC"), QString()) << true;
        QTest::newRow("no chip ID, other UDID")
            << device(QStringLiteral("00008030-CCCC"), QString())
            << device(QStringLiteral("00008030-DDDD"), QString()) << false;
        // Equal but empty IDs are no evidence of one device, so the answer is false.
        QTest::newRow("nothing known of either")
            << device(QString(), QString()) << device(QString(), QString()) << false;
        QTest::newRow("no device") << IOSDevicePtr() << phone << false;
        // Two null pointers compare equal, yet the expected answer is still false.
        QTest::newRow("no device on either side") << IOSDevicePtr() << IOSDevicePtr() << false;
    }
    void sameDevice()
    {
        QFETCH(IOSDevicePtr, a);
        QFETCH(IOSDevicePtr, b);
        QFETCH(bool, same);
        QCOMPARE(CurrentDevice::isSameDevice(a, b), same);
        // The answer must not depend on the order of the arguments.
        QCOMPARE(CurrentDevice::isSameDevice(b, a), same);
    }

    // Observers hear of another device in use, not of the same one set again.
    void tellsWhenTheDeviceChanges()
    {
        CurrentDevice *owner = CurrentDevice::shared();
        // Cleared before the spy is attached, so a signal caused by this reset is not counted.
        owner->setDevice(nullptr);
        QSignalSpy changed(owner, &CurrentDevice::deviceChanged);
        const IOSDevicePtr phone = device(QStringLiteral("00008030-AAAA"), QStringLiteral("0x1A2B"));
        owner->setDevice(phone);
        owner->setDevice(phone);
        // Two calls with the same phone give one signal; clearing the device afterwards makes it
        // two.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(owner->device(), phone);
        owner->setDevice(nullptr);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!owner->device());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // QSignalSpy can record only arguments whose types the meta-type system knows, so the pointer
    // type is registered before the tests run.
    qRegisterMetaType<IOSDevicePtr>();
    CurrentDeviceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_currentdevice.moc"
