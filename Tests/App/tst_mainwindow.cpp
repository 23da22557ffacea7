/*
 * Runs the main window against a simulated device backend and checks how it passes device events
 * to the open module, how it decides on closing and quitting, and how it swaps modules in and out
 * of its display box. One backend and one temporary root serve the whole run, while init() builds
 * a new MainWindowCtr for each test and cleanup() deletes it. Tests that call openModule() make
 * the window host a RecordingModule through a factory hook and then look at what it recorded.
 * Tests that click a tile without it get the application's real modules. Backend events arrive
 * later through the event loop, so tests wait with the QTRY macros before they rely on a result.
 */
#include "DeviceFixture.h"

#include "App/AppDelegate.h"
#include "App/MainViewCtr.h"
#include "App/MainWindowCtr.h"
#include "App/ModuleItem.h"
#include "App/ModuleItemBgView.h"
#include "App/ModuleItemViewCtr.h"
#include "iCloud/RecoverFromiCloudViewController.h"
#include "AppShared/ModuleViewController.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "Foundation/Localizable.h"
#include "Foundation/MainBundle.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A module that records what the main window tells it.
class RecordingModule : public ModuleViewController
{
    Q_OBJECT
public:
    // Entries are kept in order of arrival, as an event name and a device identifier. Tests
    // compare the whole list, so an extra, missing or reordered call fails them.
    QStringList calls;
    // True by default, so the recorder stands in the way of closing only when a test sets this to
    // false.
    bool closeAnswer = true;
    // Counts the questions themselves, which lets a test tell a remembered answer from one asked
    // for again.
    int closeQuestions = 0;

    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override
    {
        ++closeQuestions;
        return closeAnswer;
    }
    void connectDevice(const IOSDevicePtr &d) override { calls << QStringLiteral("connect ") + id(d); }
    void disConnectDevice(const IOSDevicePtr &d) override { calls << QStringLiteral("disconnect ") + id(d); }
    void deviceStatusChanged(const IOSDevicePtr &d) override { calls << QStringLiteral("status ") + id(d); }
    // No expected list holds a "setCurrent" entry, so a call arriving here makes the exact list
    // comparisons fail.
    void setCurrentDevice(const IOSDevicePtr &d) override { calls << QStringLiteral("setCurrent ") + id(d); }

protected:
    // Asks the window for its device instead of waiting for a connect call. This is how a module
    // opened after the device was plugged in learns of it.
    void viewDidLoad() override { calls << QStringLiteral("loaded with ") + id(mainWindowCurrentDevice()); }

private:
    // A null pointer is recorded as "none", so a module opened without a device logs "loaded with
    // none".
    static QString id(const IOSDevicePtr &d) { return d ? d->identify() : QStringLiteral("none"); }
};

// The latest module the factory made. QPointer turns null when the window deletes the module, so a
// stale one is not left behind for the next test.
QPointer<RecordingModule> g_lastModule;
RecordingModule *module()
{
    return g_lastModule.data();
}

// Gives the click position of a tile in the coordinates of modulesView(). If no tile has the type,
// the result is QPoint(0, 0) and not an error, so callers have to check which module really
// opened.
QPoint tileCentre(MainWindowCtr *ctr, qint32 type)
{
    for (const auto &item : ctr->mainViewCtr()->moduleItems()) {
        if (item->moduleType() == type)
            return item->displayRect().center().toPoint();
    }
    return {};
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Device events.
    void deviceConnectedAtHomeIsFoundByTheModule();
    void secondDeviceIsNotAnnounced();
    void secondDeviceLeavesFirstStays();
    void stateChangeCarriesCurrentDevice();
    void eventsAtHomeOnlyTrackTheCurrentDevice();
    void deviceUsageEvents_data();
    void deviceUsageEvents();

    // Close and quit.
    void homeClosesWithoutAsking();
    void refusingModuleKeepsWindow();
    void allowedCloseNeedsNoSecondAnswer();

    // Home view and module hosting.
    void tileClickOpensModule_data();
    void tileClickOpensModule();
    void iCloudModuleIsKept();
    void changeModuleReplacesModule();
    void releaseDecidesTheTile();
    void hoverLooks();
    void arabicTitle();
    void checkUpdateMenu_data();
    void checkUpdateMenu();
    void deviceModuleShowsTheDevice();

private:
    void connectAndWait(
        const QString &udid, int state = 1, const QString &model = QStringLiteral("iPhone 13 Pro"));
    void openModule(qint32 type);

    // Holds the defaults file and the simulated device folders, and is removed together with the
    // test object.
    QTemporaryDir m_root;
    // Owned by the test: valid from init() to cleanup(), null in between.
    MainWindowCtr *m_ctr = nullptr;
    // Borrowed from the shared IOSDeviceManager and shared by all tests, so cleanup() must leave
    // it without devices.
    SimulatedDeviceBackend *m_backend = nullptr;
};

// Paths and defaults are redirected before the device manager is first used and before any window
// is built, so that both work in the temporary folder and not on the user's own files.
void tst_MainWindow::initTestCase()
{
    QVERIFY(m_root.isValid());
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
    Helper::setNetworkOverrideForTesting(1);
    // Several tests close the window. With Qt's default setting, closing the last one would ask
    // the application to quit while other tests still have to run.
    QApplication::setQuitOnLastWindowClosed(false);
    m_backend = IOSDeviceManager::shareManager()->simulatedBackend();
    // A failure here makes Qt Test skip the test functions, which would otherwise use a null
    // backend.
    QVERIFY(m_backend);
    IOSDeviceManager::shareManager()->startDeviceListener();
}

void tst_MainWindow::init()
{
    m_ctr = new MainWindowCtr;
    // Device events reach the window only through the manager's delegate, so no test may start
    // before it is in place. The cast turns the controller into the same base class pointer that
    // delegate() returns.
    QTRY_VERIFY(
        IOSDeviceManager::shareManager()->delegate() == static_cast<IOSDeviceManagerDelegate *>(m_ctr));
    m_ctr->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ctr->window()));
    // Drops whatever was recorded by earlier tests and while the window was built and shown, so a
    // test sees only its own events.
    VXGALogManager::shared()->clearRecordedEvents();
}

// Runs after failed tests too. The factory goes first, so the next test starts with real modules.
// The window is deleted before the devices leave, so it takes no part in those disconnects. The
// last wait keeps late disconnect events from spilling into the next test.
void tst_MainWindow::cleanup()
{
    MainWindowCtr::setModuleFactoryForTesting(nullptr);
    delete m_ctr;
    m_ctr = nullptr;
    m_backend->disconnectAll();
    QTRY_VERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
}

void tst_MainWindow::cleanupTestCase()
{
    Helper::setNetworkOverrideForTesting(-1);
    StandardPaths::setRootForTesting(QString());
    UserDefaults::setStoreFileForTesting(QString());
}

// Describes a device in a folder, plugs it in and returns once the manager lists it. The window
// may handle the event later still, which is why tests wait again for currentDevice() or a module
// call. A failed check returns from this helper only: the test is marked as failed, but its body
// goes on.
void tst_MainWindow::connectAndWait(const QString &udid, int state, const QString &model)
{
    const QString folder = makeDeviceFolder(m_root.filePath(QStringLiteral("devices")), udid, model, state);
    QVERIFY(m_backend->connect(folder));
    // The connect event is queued behind the earlier events of the backend;
    // callers wait on what the module or the main window shows.
    QTRY_VERIFY(std::any_of(IOSDeviceManager::shareManager()->devices().cbegin(),
        IOSDeviceManager::shareManager()->devices().cend(),
        [&](const IOSDevicePtr &d) { return d->identify() == udid; }));
}

// Opens a tile with a recorder behind it. The factory stays installed until cleanup(), so a later
// module change in the same test also produces a RecordingModule and moves module() on to it.
void tst_MainWindow::openModule(qint32 type)
{
    // The requested type is ignored here: the same class serves for each tile, and the window
    // gives the module its type afterwards.
    MainWindowCtr::setModuleFactoryForTesting([](qint32) {
        auto *m = new RecordingModule;
        g_lastModule = m;
        return m;
    });
    QTest::mouseClick(m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, type));
    QCOMPARE(m_ctr->currentModule(), type);
    QVERIFY(module());
}

void tst_MainWindow::deviceConnectedAtHomeIsFoundByTheModule()
{
    connectAndWait(QStringLiteral("A"));
    // The manager can list A before the window has taken it as current. Opening the module too
    // early would record "loaded with none".
    QTRY_VERIFY(m_ctr->currentDevice());
    QCOMPARE(m_ctr->currentDevice()->identify(), QStringLiteral("A"));
    openModule(ModuleTypeDevice);
    // The module reads the device when its view loads; nobody announces it.
    QCOMPARE(module()->calls, QStringList {QStringLiteral("loaded with A")});
}

// With A current, the arrival of B must leave the module untouched. Only when A leaves does B
// become current and get its own connect call.
void tst_MainWindow::secondDeviceIsNotAnnounced()
{
    openModule(ModuleTypeDevice);
    connectAndWait(QStringLiteral("A"));
    // Waits for A's call before B is plugged in, so the two arrivals cannot be confused.
    QTRY_COMPARE(module()->calls, (QStringList {"loaded with none", "connect A"}));
    // The model differs from the default used for A, so a usage event labelled "iPad Air" can only
    // stem from B.
    connectAndWait(QStringLiteral("B"), 1, QStringLiteral("iPad Air"));
    // B's usage events show that its connect was handled.
    QTRY_VERIFY(std::any_of(VXGALogManager::shared()->recordedEvents().cbegin(),
        VXGALogManager::shared()->recordedEvents().cend(),
        [](const GAEvent &e) { return e.label == QLatin1String("iPad Air"); }));
    QCOMPARE(module()->calls, (QStringList {"loaded with none", "connect A"}));
    QCOMPARE(m_ctr->currentDevice()->identify(), QStringLiteral("A"));

    // A leaves: the module hears it, then B is announced.
    QVERIFY(m_backend->disconnect(QStringLiteral("A")));
    QTRY_COMPARE(
        module()->calls, (QStringList {"loaded with none", "connect A", "disconnect A", "connect B"}));
    QCOMPARE(m_ctr->currentDevice()->identify(), QStringLiteral("B"));
}

// When B leaves, the window announces A once more although A never went away. Modules therefore
// have to cope with a connect call for a device they already show.
void tst_MainWindow::secondDeviceLeavesFirstStays()
{
    openModule(ModuleTypeDevice);
    connectAndWait(QStringLiteral("A"));
    connectAndWait(QStringLiteral("B"));
    QTRY_COMPARE(module()->calls, (QStringList {"loaded with none", "connect A"}));
    QVERIFY(m_backend->disconnect(QStringLiteral("B")));
    QTRY_COMPARE(
        module()->calls, (QStringList {"loaded with none", "connect A", "disconnect B", "connect A"}));
    QCOMPARE(m_ctr->currentDevice()->identify(), QStringLiteral("A"));

    // The last one leaves: no device is current.
    QVERIFY(m_backend->disconnect(QStringLiteral("A")));
    // Four calls are on the list already. The fifth is the disconnect, and no connect follows
    // because no device is left to take over.
    QTRY_COMPARE(module()->calls.size(), 5);
    QCOMPARE(module()->calls.last(), QStringLiteral("disconnect A"));
    QVERIFY(!m_ctr->currentDevice());
}

// B changes its state, yet the module is told "status A": the window passes on its current device,
// not the one that changed.
void tst_MainWindow::stateChangeCarriesCurrentDevice()
{
    openModule(ModuleTypeRepair);
    connectAndWait(QStringLiteral("A"));
    connectAndWait(QStringLiteral("B"));
    QVERIFY(m_backend->setState(QStringLiteral("B"), DeviceStateRecovery));
    QTRY_COMPARE(module()->calls, (QStringList {"loaded with none", "connect A", "status A"}));
}

// While the home view is shown, the window still follows which device is current but passes
// nothing to the module behind it. A connect, a state change, a second connect and a disconnect
// all go by without an entry.
void tst_MainWindow::eventsAtHomeOnlyTrackTheCurrentDevice()
{
    openModule(ModuleTypeDevice);
    // Read again at the end of the test, so this relies on backHome() leaving the hidden module
    // alive.
    RecordingModule *kept = module();
    m_ctr->backHome();
    QCOMPARE(m_ctr->currentModule(), ModuleTypeHome);
    connectAndWait(QStringLiteral("A"), DeviceStateNone);
    QTRY_VERIFY(m_ctr->currentDevice());
    QVERIFY(m_backend->setState(QStringLiteral("A"), DeviceStateNormal));
    connectAndWait(QStringLiteral("B"));
    QVERIFY(m_backend->disconnect(QStringLiteral("A")));
    QTRY_COMPARE(m_ctr->currentDevice()->identify(), QStringLiteral("B"));
    // The module behind the home view heard nothing.
    QCOMPARE(kept->calls, QStringList {QStringLiteral("loaded with none")});
}

// Each row lists the labels of the state, version and model events in that order. An empty version
// turns into "Unknown", whereas an empty model stays empty. A state without a name, such as 9, is
// labelled "Unknown", but state 0 records no events at all.
void tst_MainWindow::deviceUsageEvents_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("normal") << 1 << "16.1"
                            << "iPhone X" << QStringList {"Normal", "16.1", "iPhone X"};
    QTest::newRow("DFU, no version") << 2 << ""
                                     << "iPhone X" << QStringList {"DFU", "Unknown", "iPhone X"};
    QTest::newRow("recovery") << 3 << "12.0"
                              << "iPad" << QStringList {"Recovery", "12.0", "iPad"};
    QTest::newRow("trust, no model") << 4 << "17.0"
                                     << "" << QStringList {"Trust", "17.0", ""};
    QTest::newRow("locked") << 5 << "15.2"
                            << "iPhone 12" << QStringList {"LockScreen", "15.2", "iPhone 12"};
    QTest::newRow("unknown state") << 9 << "15.2"
                                   << "iPhone 12" << QStringList {"Unknown", "15.2", "iPhone 12"};
    QTest::newRow("state 0") << 0 << "15.2"
                             << "iPhone 12" << QStringList();
}

void tst_MainWindow::deviceUsageEvents()
{
    QFETCH(int, state);
    QFETCH(QString, version);
    QFETCH(QString, model);
    QFETCH(QStringList, labels);
    IOSDeviceInfo info;
    info.identify = QStringLiteral("X");
    info.iOSVersion = version;
    info.deviceModel = model;
    info.deviceState = state;
    auto device = std::make_shared<IOSDevice>(nullptr, info);
    device->setDeviceState(state);
    VXGALogManager::shared()->clearRecordedEvents();
    m_ctr->gaDeviceWithDevice(device);
    const QList<GAEvent> events = VXGALogManager::shared()->recordedEvents();
    // Comparing the sizes first keeps the indexes in the loop within range. For state 0 both lists
    // are empty and the loop does not run.
    QCOMPARE(events.size(), labels.size());
    const QStringList actions {"DeviceState", "DeviceSystemVersion", "DeviceModel"};
    for (int i = 0; i < events.size(); ++i) {
        QCOMPARE(events.at(i).category, QStringLiteral("Device"));
        QCOMPARE(events.at(i).action, actions.at(i));
        QCOMPARE(events.at(i).label, labels.at(i));
        // Tells an event without a label from one whose label is merely an empty text. Only the
        // model event of the "trust, no model" row has none.
        QCOMPARE(events.at(i).hasLabel, !labels.at(i).isEmpty());
    }
}

// With no module open there is nobody to ask. Closing hides the window and already marks the
// delegate as terminating, so the quit that follows is granted.
void tst_MainWindow::homeClosesWithoutAsking()
{
    AppDelegate delegate;
    delegate.setMainCtr(m_ctr);
    QVERIFY(m_ctr->window()->close());
    QVERIFY(!m_ctr->window()->isVisible());
    QVERIFY(delegate.isTermiate());
    QVERIFY(delegate.applicationShouldTerminate());
}

// A refusal is not remembered: the count goes from 0 to 1 with the window's close and to 2 with
// the quit, and the delegate stays unmarked.
void tst_MainWindow::refusingModuleKeepsWindow()
{
    AppDelegate delegate;
    delegate.setMainCtr(m_ctr);
    openModule(ModuleTypeITunes);
    module()->closeAnswer = false;
    QVERIFY(!m_ctr->window()->close());
    QVERIFY(m_ctr->window()->isVisible());
    QCOMPARE(module()->closeQuestions, 1);
    // A quit from the menu asks again and is cancelled as well.
    QVERIFY(!delegate.applicationShouldTerminate());
    QCOMPARE(module()->closeQuestions, 2);
    QVERIFY(!delegate.isTermiate());
}

// A granted close is remembered. The quit that follows it is allowed without another question, so
// the count stays at 1 and the user is not asked twice.
void tst_MainWindow::allowedCloseNeedsNoSecondAnswer()
{
    AppDelegate delegate;
    delegate.setMainCtr(m_ctr);
    openModule(ModuleTypeSocialApp);
    module()->closeAnswer = true;
    QVERIFY(m_ctr->window()->close());
    QCOMPARE(module()->closeQuestions, 1);
    QVERIFY(delegate.applicationShouldTerminate());
    QCOMPARE(module()->closeQuestions, 1);
}

void tst_MainWindow::tileClickOpensModule_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("clickEvents");
    QTest::newRow("device") << 1 << "Kovamir - Recover Data from iOS Devices"
                            << QStringList {"Home/ClickDevice"};
    QTest::newRow("repair") << 4 << "Kovamir - Fix iOS System" << QStringList {"Home/ClickRepair"};
    QTest::newRow("backup") << 2 << "Kovamir - Recover Data from Backup" << QStringList {"Home/ClickiTunes"};
    QTest::newRow("social") << 5 << "Kovamir - Backup & Restore Social App" << QStringList {"Home/ClickApp"};
    // This tile records an event under its own category before the Home one. The lists are
    // compared in order.
    QTest::newRow("icloud") << 3 << "Kovamir - Recover Data from iCloud"
                            << QStringList {"iCloud/ClickiCloud", "Home/ClickiCloud"};
}

// No factory is installed here, so the click builds the real module, and the checks cover its
// type, its link to the window, the display box, the title and the bar image.
void tst_MainWindow::tileClickOpensModule()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QStringList, clickEvents);
    QSignalSpy changed(m_ctr, &MainWindowCtr::currentModuleChanged);
    Helper::setNetworkOverrideForTesting(0); // tile clicks are recorded even offline
    QTest::mouseClick(m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, type));
    // Put back before the first check, because a failing check leaves the function and would keep
    // later tests offline.
    Helper::setNetworkOverrideForTesting(1);

    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_ctr->currentModule(), type);
    ModuleProtocol *opened = m_ctr->currentViewCtr();
    QVERIFY(opened);
    QCOMPARE(opened->moduleType(), type);
    QVERIFY(!opened->moduleName().isEmpty());
    QCOMPARE(opened->mainWindowCtr(), static_cast<MainWindowCtrProtocol *>(m_ctr));
    QCOMPARE(m_ctr->disPlayBox()->currentWidget(), opened->view());
    QCOMPARE(m_ctr->window()->windowTitle(), title);
    QCOMPARE(m_ctr->lblTitle()->property("plainTitle").toString(), title);
    QCOMPARE(m_ctr->barView()->backImageName(), QStringLiteral("MainWinTitle_Blue"));

    QStringList recorded;
    for (const GAEvent &e : VXGALogManager::shared()->recordedEvents()) {
        // Click events carry the text "null" as their label. Other events recorded while the
        // module opens are left out of the comparison.
        if (e.label == QLatin1String("null"))
            recorded << e.category + QLatin1Char('/') + e.action;
    }
    QCOMPARE(recorded, clickEvents);

    // The module's Home button brings the tiles back.
    auto *home = opened->view()->findChild<QPushButton *>(QStringLiteral("homeButton"));
    QVERIFY(home);
    QTest::mouseClick(home, Qt::LeftButton);
    // The return home may need a turn of the event loop, so the first check waits and the later
    // ones can compare at once.
    QTRY_COMPARE(m_ctr->currentModule(), ModuleTypeHome);
    QCOMPARE(m_ctr->disPlayBox()->currentWidget(), m_ctr->mainViewCtr()->view());
    QCOMPARE(m_ctr->window()->windowTitle(), QStringLiteral("Kovamir"));
    QCOMPARE(m_ctr->barView()->backImageName(), QStringLiteral("MainWinTitle"));
}

// Unlike the module replaced in changeModuleReplacesModule(), the iCloud one outlives a visit to
// another tile. The same object comes back and runs its setup display again, taking the count from
// 1 to 2.
void tst_MainWindow::iCloudModuleIsKept()
{
    const QPoint icloud = tileCentre(m_ctr, ModuleTypeICloud);
    QTest::mouseClick(m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, icloud);
    QPointer<RecoverFromiCloudViewController> first = m_ctr->icloudViewController();
    QVERIFY(first);
    QCOMPARE(first->showSetupCount(), 1);
    m_ctr->backHome();
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeRepair));
    // Objects passed to deleteLater() go only when their deferred delete event is handled.
    // Delivering these events here makes sure a pending deletion would show in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first); // not released with the switch
    m_ctr->backHome();
    QTest::mouseClick(m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, icloud);
    QCOMPARE(m_ctr->icloudViewController(), first.data());
    QCOMPARE(first->showSetupCount(), 2);
    QCOMPARE(m_ctr->disPlayBox()->currentWidget(), first->view());
}

void tst_MainWindow::changeModuleReplacesModule()
{
    openModule(ModuleTypeDevice);
    QPointer<RecordingModule> device = module();
    m_ctr->changeModuleFrom(ModuleTypeDevice, ModuleTypeRepair);
    QCOMPARE(m_ctr->currentModule(), ModuleTypeRepair);
    QVERIFY(module() != device.data());
    QCOMPARE(module()->moduleType(), ModuleTypeRepair);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!device); // the replaced module is released
    // The home view and the new module: the replaced module's widget is no longer in the box.
    QCOMPARE(m_ctr->disPlayBox()->count(), 2);
}

// The press does not bind the click to a tile. Pressing on Repair and letting go on the social app
// tile opens the latter.
void tst_MainWindow::releaseDecidesTheTile()
{
    QWidget *tiles = m_ctr->mainViewCtr()->modulesView();
    QTest::mousePress(tiles, Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeRepair));
    QTest::mouseRelease(tiles, Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeSocialApp));
    QCOMPARE(m_ctr->currentModule(), ModuleTypeSocialApp);
    m_ctr->backHome();
    // A release between the tiles opens nothing.
    QTest::mouseClick(tiles, Qt::LeftButton, {}, QPoint(315, 100));
    QCOMPARE(m_ctr->currentModule(), ModuleTypeHome);
}

void tst_MainWindow::hoverLooks()
{
    MainViewCtr *home = m_ctr->mainViewCtr();
    // The indexes below are positions in this list and not module types: the device tile is at 0
    // although its type is 1, and iCloud is at 4 although its type is 3.
    const QList<ModuleItemViewCtr *> tiles = home->moduleItemsView();
    QCOMPARE(tiles.size(), 5);
    QTest::mouseMove(home->modulesView(), tileCentre(m_ctr, ModuleTypeITunes));
    QTRY_VERIFY(tiles.at(2)->isHovered());
    QCOMPARE(tiles.at(2)->shownImageName(), QStringLiteral("iTunes_hp"));
    QCOMPARE(tiles.at(2)->bgView()->backGroudColor(), QColor(8, 130, 224));

    // In the gap between tiles every tile is normal, the first one held.
    QTest::mouseMove(home->modulesView(), QPoint(315, 225));
    QTRY_VERIFY(!tiles.at(2)->isHovered());
    QCOMPARE(tiles.at(2)->shownImageName(), QStringLiteral("iTunes_n"));
    QCOMPARE(tiles.at(2)->bgView()->backGroudColor(), QColor(Qt::white));
    // The held tile keeps its highlighted image without the pointer over it, on a blue of its own
    // that differs from the one checked for the iTunes tile.
    QCOMPARE(tiles.at(0)->shownImageName(), QStringLiteral("device_hp"));
    QCOMPARE(tiles.at(0)->bgView()->backGroudColor(), QColor(22, 149, 247));
    // The badge sits in the iCloud tile's upper right corner.
    QCOMPARE(home->newBadge()->parentWidget(), tiles.at(4)->view());
    // Relative to the tile, which is the badge's parent: a tile 310 wide less a badge of 43 puts
    // the left edge at 267, so the badge ends flush with the tile's right side.
    QCOMPARE(home->newBadge()->geometry(), QRect(310 - 43, 0, 43, 22));
}

// The localized title is a pattern in which %@ stands for the application name, so a translation
// can put the name last, where the English title has it first.
void tst_MainWindow::arabicTitle()
{
    Localizable::setStringForTesting(QStringLiteral("Language"), QStringLiteral("Ar"));
    Localizable::setStringForTesting(
        QStringLiteral("MainTitle-Fix iOS System"), QStringLiteral("إصلاح - %@"));
    m_ctr->setModuleTitle(ModuleTypeRepair);
    const QString title = m_ctr->window()->windowTitle();
    // The language goes back before the comparison, since a failing QCOMPARE returns at once and
    // would leave later tests in Arabic. The title was copied beforehand for that reason.
    Localizable::setStringForTesting(QStringLiteral("Language"), QStringLiteral("En"));
    m_ctr->setModuleTitle(ModuleTypeHome);
    QCOMPARE(title, QStringLiteral("إصلاح - Kovamir"));
}

// The menu item shows only if both conditions hold: the mark is "QK" and DisableUpdate is 0. Each
// of the other rows breaks one of them.
void tst_MainWindow::checkUpdateMenu_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("disableUpdate");
    QTest::addColumn<bool>("visible");
    QTest::newRow("own channel") << "QK" << 0 << true;
    QTest::newRow("custom build") << "Custom" << 0 << false;
    QTest::newRow("updates off") << "QK" << 1 << false;
}

void tst_MainWindow::checkUpdateMenu()
{
    QFETCH(QString, mark);
    QFETCH(int, disableUpdate);
    QFETCH(bool, visible);
    MainBundle::setInfoDictionaryForTesting({});
    // The test dictionary is set as a whole, so the two keys are added to a copy of the present
    // entries.
    QVariantMap info = MainBundle::infoDictionary();
    info.insert(QStringLiteral("WebMark"), mark);
    info.insert(QStringLiteral("DisableUpdate"), disableUpdate);
    MainBundle::setInfoDictionaryForTesting(info);
    QAction action(QStringLiteral("Check for Updates"));
    m_ctr->setCheckUpdateMenu(&action);
    // Restored before the check so that a failing row cannot affect the next. The item's
    // visibility is therefore settled during setCheckUpdateMenu().
    MainBundle::setInfoDictionaryForTesting({});
    QCOMPARE(action.isVisible(), visible);
}

void tst_MainWindow::deviceModuleShowsTheDevice()
{
    // The real device module, driven as a user would: the scan page names
    // the usable device; when it leaves, the connection screens come back.
    connectAndWait(QStringLiteral("D"));
    QTRY_VERIFY(m_ctr->currentDevice());
    QTest::mouseClick(
        m_ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(m_ctr, ModuleTypeDevice));
    // Fetched once and used for both devices, so the module's page has to survive the disconnect
    // of D.
    QWidget *page = m_ctr->disPlayBox()->currentWidget();
    // Searches afresh on each call, because the page changes as devices come and go. Hidden labels
    // are skipped, as one may still hold the text of a device that has left. Null means that no
    // device is shown.
    auto deviceLine = [page]() -> QLabel * {
        for (auto *label : page->findChildren<QLabel *>()) {
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Device connected:")))
                return label;
        }
        return nullptr;
    };
    QTRY_VERIFY(deviceLine());
    QVERIFY(deviceLine()->text().contains(QStringLiteral("Phone D")));
    QVERIFY(m_backend->disconnect(QStringLiteral("D")));
    QTRY_VERIFY(!deviceLine());
    connectAndWait(QStringLiteral("E"));
    // Evaluated repeatedly while waiting, so the null test has to come first: there is no such
    // label until the scan page returns.
    QTRY_VERIFY(deviceLine() && deviceLine()->text().contains(QStringLiteral("Phone E")));
}

// Supplies main() with an application object. The moc output is included below it because classes
// with Q_OBJECT are defined in this source file itself.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
