// The shared module controller that holds one device: which device it keeps
// through connects, departures and status changes, and what its page shows.

#include "DeviceMaker.h"

#include "AppShared/ModuleViewController.h"

#include "Foundation/Localizable.h"

#include <QLabel>
#include <QMap>
#include <QTest>

namespace {

class DeviceModule : public DeviceModuleViewController
{
public:
    using DeviceModuleViewController::DeviceModuleViewController;

protected:
    QWidget *loadView() override
    {
        // The placeholder page must hold a QLabel named "deviceLabel", because holdsOneDevice()
        // finds the label by that name and compares its text.
        return makePlaceholderPage(QStringLiteral("Title"), QStringLiteral("page"));
    }
};

} // namespace

class TestModuleControllers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void holdsOneDevice_data();
    void holdsOneDevice();
    void placeholdersNeverBlockClosing();
};

void TestModuleControllers::holdsOneDevice_data()
{
    // Steps: "c X" connect, "d X" leave, "s X" status change. A and B are two
    // devices; A2 is another object for A (same identify, new name).
    QTest::addColumn<QStringList>("steps");
    // The identify of the device held after the last step; empty means the module holds none.
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("label");
    QTest::newRow("first connect is taken") << QStringList {"c A"} << "A"
                                            << "Device: Phone A";
    QTest::newRow("second device is ignored") << QStringList {"c A", "c B"} << "A"
                                              << "Device: Phone A";
    QTest::newRow("other device leaving keeps it") << QStringList {"c A", "d B"} << "A"
                                                   << "Device: Phone A";
    QTest::newRow("its own leaving forgets it") << QStringList {"c A", "d A"} << ""
                                                << "No device connected.";
    // A2 is a separate object with the identify "A", so this row passes only if departures are
    // matched by identify and not by pointer.
    QTest::newRow("same identify leaving forgets it") << QStringList {"c A", "d A2"} << ""
                                                      << "No device connected.";
    QTest::newRow("next connect after leaving") << QStringList {"c A", "d A", "c B"} << "B"
                                                << "Device: Phone B";
    // The held column reads "A" for both A and A2, so here the label is what shows that the new
    // name arrived.
    QTest::newRow("status of its device shows") << QStringList {"c A", "s A2"} << "A"
                                                << "Device: Phone A renamed";
    QTest::newRow("status of another device is ignored") << QStringList {"c A", "s B"} << "A"
                                                         << "Device: Phone A";
    QTest::newRow("status without a device is ignored") << QStringList {"s A"} << ""
                                                        << "No device connected.";
}

void TestModuleControllers::holdsOneDevice()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, held);
    QFETCH(QString, label);
    const QMap<QString, IOSDevicePtr> devices {{"A", makeDevice("Phone A", QString(), "A")},
        {"A2", makeDevice("Phone A renamed", QString(), "A")}, {"B", makeDevice("Phone B", QString(), "B")}};
    DeviceModule module;
    // The page is built before the first step, so its label has to follow changes made afterwards
    // and cannot just be filled in at load time.
    QWidget *page = module.view(); // no main window: starts without a device
    QVERIFY(page);
    QVERIFY(!module.device());
    for (const QString &step : steps) {
        // Skips the letter and the space: "d A2" looks up "A2". A key missing from the map yields
        // a null pointer, and the check below then stops the row and names the step.
        const IOSDevicePtr device = devices.value(step.mid(2));
        QVERIFY2(device, qPrintable(step));
        if (step.startsWith('c'))
            module.connectDevice(device);
        else if (step.startsWith('d'))
            module.disConnectDevice(device);
        else
            module.deviceStatusChanged(device);
    }
    // With no device this compares a null QString, which Qt treats as equal to the empty text in
    // the table.
    QCOMPARE(module.device() ? module.device()->identify() : QString(), held);
    auto *deviceLabel = page->findChild<QLabel *>(QStringLiteral("deviceLabel"));
    QVERIFY(deviceLabel);
    QCOMPARE(deviceLabel->text(), label);
}

void TestModuleControllers::placeholdersNeverBlockClosing()
{
    DeviceModule module;
    QVERIFY(!module.isWorking());
    QVERIFY(module.isShouldCloseWindow());
    // Null must be accepted both as an arriving and as a leaving device, and leave the module
    // without one.
    module.connectDevice(nullptr);
    module.disConnectDevice(nullptr);
    QVERIFY(!module.device());
}

QTEST_MAIN(TestModuleControllers)
#include "tst_modulecontrollers.moc"
