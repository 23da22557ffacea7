// The home view from the keyboard, as a user would drive it (offscreen): Tab
// reaches the tiles in order, the arrow keys move between neighbouring
// tiles, Return, Enter or Space opens the focused tile's module, the
// focused tile shows the focus ring (read from its pixels), and F10 opens the
// menu.

#include "App/FeldmonMainMenuEventAction.h"
#include "App/MainViewCtr.h"
#include "App/MainWindowCtr.h"
#include "App/ModuleItem.h"
#include "App/ModuleItemViewCtr.h"
#include "AppShared/ModuleProtocol.h"
#include "AppShared/ModuleViewController.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "QKBaseLib/Helper.h"
#include "QKDataAnalysis/VXGALogManager.h"
#include "AppKit/FocusRing.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A module that does nothing: the test only asks which one opened.
class QuietModule : public ModuleViewController
{
    Q_OBJECT
public:
    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override { return true; }
    void connectDevice(const IOSDevicePtr &) override { }
    void disConnectDevice(const IOSDevicePtr &) override { }
    void deviceStatusChanged(const IOSDevicePtr &) override { }
    void setCurrentDevice(const IOSDevicePtr &) override { }
};

// Pixels within a small distance of a colour.
int pixelsNear(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                < 24)
                ++n;
        }
    }
    return n;
}

} // namespace

class tst_HomeKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tabReachesTheTilesInOrder();
    void arrowsMoveToTheNeighbour_data();
    void arrowsMoveToTheNeighbour();
    void keysOpenTheFocusedTile_data();
    void keysOpenTheFocusedTile();
    void focusedTileShowsTheRing_data();
    void focusedTileShowsTheRing();
    void f10OpensTheMenu();

private:
    // Tab from the start of the window's chain until the tile at index has
    // the focus (the first Tab lands on the first tile).
    void tabTo(int index);
    MainViewCtr *home() const { return m_ctr->mainViewCtr(); }

    QTemporaryDir m_root;
    MainWindowCtr *m_ctr = nullptr;
};

void tst_HomeKeys::initTestCase()
{
    QVERIFY(m_root.isValid());
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
    Helper::setNetworkOverrideForTesting(0);
    QApplication::setQuitOnLastWindowClosed(false);
    IOSDeviceManager::shareManager()->startDeviceListener();
    MainWindowCtr::setModuleFactoryForTesting([](qint32) { return new QuietModule; });
}

void tst_HomeKeys::init()
{
    m_ctr = new MainWindowCtr;
    m_ctr->window()->show();
    m_ctr->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_ctr->window()));
    // Start from no focus at all, as a window the user has not typed in.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    VXGALogManager::shared()->clearRecordedEvents();
}

void tst_HomeKeys::cleanup()
{
    delete m_ctr;
    m_ctr = nullptr;
}

void tst_HomeKeys::cleanupTestCase()
{
    MainWindowCtr::setModuleFactoryForTesting(nullptr);
    Helper::setNetworkOverrideForTesting(-1);
    StandardPaths::setRootForTesting(QString());
    UserDefaults::setStoreFileForTesting(QString());
}

void tst_HomeKeys::tabTo(int index)
{
    QTest::keyClick(m_ctr->window(), Qt::Key_Tab);
    QTRY_COMPARE(home()->focusedTile(), 0);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(home()->focusedTile(), index);
}

void tst_HomeKeys::tabReachesTheTilesInOrder()
{
    QCOMPARE(home()->focusedTile(), -1);
    QTest::keyClick(m_ctr->window(), Qt::Key_Tab);
    QTRY_COMPARE(home()->focusedTile(), 0);
    QList<qint32> types {home()->moduleItemsView().at(0)->moduleItem()->moduleType()};
    for (int i = 1; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(home()->focusedTile(), i);
        types << home()->moduleItemsView().at(i)->moduleItem()->moduleType();
    }
    // The tiles' order: device, repair, backup, social apps, iCloud.
    QCOMPARE(types,
        (QList<qint32> {
            ModuleTypeDevice, ModuleTypeRepair, ModuleTypeITunes, ModuleTypeSocialApp, ModuleTypeICloud}));
    // Shift+Tab goes back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(home()->focusedTile(), 3);
}

void tst_HomeKeys::arrowsMoveToTheNeighbour_data()
{
    // Tiles: 0 device (tall, left), 1 repair (top middle), 2 backup (bottom
    // middle), 3 social apps (top right), 4 iCloud (bottom right).
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("device, Right: repair") << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("device, Down: stays") << 0 << int(Qt::Key_Down) << 0;
    QTest::newRow("device, Left: stays") << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("repair, Down: backup") << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("repair, Right: social apps") << 1 << int(Qt::Key_Right) << 3;
    QTest::newRow("repair, Left: device") << 1 << int(Qt::Key_Left) << 0;
    QTest::newRow("repair, Up: stays") << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("backup, Up: repair") << 2 << int(Qt::Key_Up) << 1;
    QTest::newRow("backup, Right: iCloud") << 2 << int(Qt::Key_Right) << 4;
    QTest::newRow("backup, Left: device") << 2 << int(Qt::Key_Left) << 0;
    QTest::newRow("social apps, Down: iCloud") << 3 << int(Qt::Key_Down) << 4;
    QTest::newRow("social apps, Left: repair") << 3 << int(Qt::Key_Left) << 1;
    QTest::newRow("iCloud, Up: social apps") << 4 << int(Qt::Key_Up) << 3;
    QTest::newRow("iCloud, Left: backup") << 4 << int(Qt::Key_Left) << 2;
    QTest::newRow("iCloud, Right: stays") << 4 << int(Qt::Key_Right) << 4;
}

void tst_HomeKeys::arrowsMoveToTheNeighbour()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    tabTo(from);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(home()->focusedTile(), to);
    QCOMPARE(m_ctr->currentModule(), ModuleTypeHome);
}

void tst_HomeKeys::keysOpenTheFocusedTile_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("clickEvents");
    QTest::newRow("device, Return") << 0 << int(Qt::Key_Return) << 1 << QStringList {"Home/ClickDevice"};
    QTest::newRow("repair, Space") << 1 << int(Qt::Key_Space) << 4 << QStringList {"Home/ClickRepair"};
    QTest::newRow("backup, Enter") << 2 << int(Qt::Key_Enter) << 2 << QStringList {"Home/ClickiTunes"};
    QTest::newRow("social apps, Return") << 3 << int(Qt::Key_Return) << 5 << QStringList {"Home/ClickApp"};
    QTest::newRow("iCloud, Space") << 4 << int(Qt::Key_Space) << 3
                                   << QStringList {"iCloud/ClickiCloud", "Home/ClickiCloud"};
}

void tst_HomeKeys::keysOpenTheFocusedTile()
{
    QFETCH(int, tile);
    QFETCH(int, key);
    QFETCH(int, type);
    QFETCH(QStringList, clickEvents);
    tabTo(tile);
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    QCOMPARE(m_ctr->currentModule(), type);
    // The same usage events as a click.
    QStringList recorded;
    for (const GAEvent &e : VXGALogManager::shared()->recordedEvents()) {
        if (e.label == QLatin1String("null"))
            recorded << e.category + QLatin1Char('/') + e.action;
    }
    QCOMPARE(recorded, clickEvents);
}

void tst_HomeKeys::focusedTileShowsTheRing_data()
{
    QTest::addColumn<int>("tile");
    QTest::addColumn<QColor>("ring");
    QTest::newRow("device (held blue): white") << 0 << QColor(Qt::white);
    QTest::newRow("backup (white): blue") << 2 << FocusRing::color();
}

void tst_HomeKeys::focusedTileShowsTheRing()
{
    QFETCH(int, tile);
    QFETCH(QColor, ring);
    QWidget *view = home()->moduleItemsView().at(tile)->view();
    const QImage without = view->grab().toImage();
    tabTo(tile);
    const QImage with = view->grab().toImage();
    // The ring runs round the tile: at least one pixel more in its colour
    // per pixel of the tile's edge length.
    const int added = pixelsNear(with, ring) - pixelsNear(without, ring);
    QVERIFY2(added >= view->width() + view->height(), qPrintable(QString::number(added)));
    // Moving on takes the ring with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(view->grab().toImage(), without);
}

void tst_HomeKeys::f10OpensTheMenu()
{
    FeldmonMainMenuEventAction actions;
    m_ctr->setMainMenu(actions.makeMenuBar());
    QMenuBar *bar = m_ctr->mainMenu();
    QVERIFY(bar && !bar->isNativeMenuBar());
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(!bar->activeAction());
    QTest::keyClick(m_ctr->window(), Qt::Key_F10);
    QTRY_VERIFY(bar->activeAction());
    QCOMPARE(bar->activeAction(), bar->actions().first());
    QMenu *menu = bar->activeAction()->menu();
    QTRY_VERIFY(menu && menu->isVisible());
    menu->close();
}

QTEST_MAIN(tst_HomeKeys)
#include "tst_homekeys.moc"
