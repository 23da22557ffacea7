/*
 * Clicks through the application's main menu with simulated mouse events and checks what each item
 * leads to. Each test and each data row gets a new main window and menu handler from init(), and
 * cleanup() destroys both. Most tests go through choose(), which opens a menu and clicks one item,
 * and then look at the effect: a window, a posted notification, a counter or an entry in g_opened.
 * That global log is filled by a recorder which stands in for the workspace. Storage paths, user
 * defaults and the network state are overridden once, before the first window exists.
 */
#include "App/FeldmonMainMenuEventAction.h"
#include "App/MainWindowCtr.h"
#include "App/UpdateManager.h"
#include "AppUI/AboutWindowController.h"
#include "AppUI/QKMenu.h"
#include "AppUI/WindowFrame.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKImageView.h"

#include "QKFeedback/VXFConfigManager.h"
#include "QKFeedback/VXFFeedback.h"
#include "QKFeedback/VXFFeedbackWindow.h"
#include "Renewpane/VXTConfigManager.h"
#include "Renewpane/VXTUpdateManager.h"
#include "QKBaseLib/Helper.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/Workspace.h"
#include "Foundation/MainBundle.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../Support/WindowWatch.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Everything the workspace was asked to open, from any thread.
struct Opened
{
    // Guards requests, since an open request may be recorded on another thread while the test
    // reads the list.
    QMutex mutex;
    QStringList requests;
    // Joins kind and target with one space, so kind "file" and a path become "file <path>". The
    // expected lists in the tests are spelled the same way.
    void add(const QString &kind, const QString &target)
    {
        QMutexLocker lock(&mutex);
        requests.append(kind + QLatin1Char(' ') + target);
    }
    // Returns a copy made under the lock, so the caller can compare it while further requests
    // arrive.
    QStringList all()
    {
        QMutexLocker lock(&mutex);
        return requests;
    }
    void clear()
    {
        QMutexLocker lock(&mutex);
        requests.clear();
    }
};
Opened g_opened;

// Looks the windows up anew on each call, which lets QTRY_COMPARE poll the size of the result
// until a box appears.
QList<QMessageBox *> updateBoxes()
{
    return visibleWindows<QMessageBox>(QStringLiteral("VXTMessageBox"));
}

} // namespace

// QtTest runs the slots in the order declared here, with init() and cleanup() around each one and
// around each data row.
class tst_MainMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void titlesCarryTheProductName();
    void aboutWindowOpensOnce();
    void aboutProductName_data();
    void aboutProductName();
    void checkForUpdate();
    void linksOpenInTheBrowser_data();
    void linksOpenInTheBrowser();
    void feedbackOpensItsWindow();
    void feedbackOfSecondBrandOpensContactPage();
    void openLogOpensTheLogFile();
    void selectAllIsPosted();
    void quitAsksTheDelegate();
    void fullScreenStaysDisabled();
    void checkUpdateHiddenWhenUpdatesAreOff();
    void windowFrameMovesResizesAndMinimizes();

private:
    void choose(const char *menuName, const char *itemName);
    QMenuBar *bar() const { return m_ctr->mainMenu(); }

    QTemporaryDir m_root;
    MainWindowCtr *m_ctr = nullptr;
    FeldmonMainMenuEventAction *m_actions = nullptr;
    // Counts calls of the quit handler set in init(), which only counts and so keeps the test
    // process running.
    int m_quits = 0;
};

void tst_MainMenu::initTestCase()
{
    QVERIFY(m_root.isValid());
    StandardPaths::setRootForTesting(m_root.path());
    UserDefaults::setStoreFileForTesting(m_root.filePath(QStringLiteral("defaults.ini")));
    Helper::setNetworkOverrideForTesting(1);
    // Tests close and delete their windows all the time; without this, Qt would ask the
    // application to quit once the last one is gone.
    QApplication::setQuitOnLastWindowClosed(false);
    VXLog::shared()->setLogPath(GlobalFunction::logsPath());
    // The recorder captures nothing and writes to a global, so it stays valid while the windows
    // and menu handlers of the single tests come and go.
    Workspace::setRecorderForTesting([](const QString &kind, const QString &target) {
        g_opened.add(kind, target);
        return true;
    });
}

void tst_MainMenu::init()
{
    g_opened.clear();
    m_quits = 0;
    m_ctr = new MainWindowCtr;
    m_actions = new FeldmonMainMenuEventAction;
    // The handler captures this, which is fine because the test object outlives m_actions.
    m_actions->setQuitHandler([this] { ++m_quits; });
    m_ctr->setMainMenu(m_actions->makeMenuBar());
    m_ctr->window()->show();
    // choose() clicks at positions inside the menu bar, so the window has to be on screen before a
    // test starts.
    QVERIFY(QTest::qWaitForWindowExposed(m_ctr->window()));
}

// Leaves nothing behind for the next test: windows still open are closed, the controller and the
// menu handler are deleted, and the bundle information is reset. The main window is skipped in the
// loop because it goes with its controller.
void tst_MainMenu::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != m_ctr->window() && w->isVisible())
            w->close();
    }
    delete m_ctr;
    m_ctr = nullptr;
    delete m_actions;
    m_actions = nullptr;
    // Carries out pending deleteLater() calls now, for all objects, so that windows and helpers
    // from this test are gone before the next one looks for its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Undoes the changed dictionary of the tests that switch the brand or turn updates off.
    MainBundle::setInfoDictionaryForTesting({});
}

// Opens a menu from the bar and clicks one of its items, both found by object name and not by
// their visible title. The item's handler runs inside the last click, so an item that opens a
// modal window returns from here only when that window has closed.
void tst_MainMenu::choose(const char *menuName, const char *itemName)
{
    auto *menu = bar()->findChild<QMenu *>(QString::fromLatin1(menuName));
    QVERIFY(menu);
    QVERIFY(bar()->isVisible());
    // actionGeometry() is in the bar's own coordinates, which are the ones mouseClick() expects
    // for it; the click on the item below does the same with the menu's.
    QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    auto *item = menu->findChild<QAction *>(QString::fromLatin1(itemName));
    QVERIFY(item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

void tst_MainMenu::titlesCarryTheProductName()
{
    QStringList titles;
    // Every entry of the bar must carry a menu, since its menu() is used unchecked. Separators are
    // left out, and the items of a nested submenu are not visited.
    for (QAction *menuAction : bar()->actions()) {
        titles.append(menuAction->text());
        for (QAction *item : menuAction->menu()->actions()) {
            if (!item->isSeparator())
                titles.append(item->text());
        }
    }
    // "%@" is the placeholder for the product name; finding one means that a title was never
    // filled in.
    for (const QString &title : titles)
        QVERIFY2(!title.contains(QLatin1String("%@")), qPrintable(title));
    QVERIFY(titles.contains(QStringLiteral("Kovamir")));
    QVERIFY(titles.contains(QStringLiteral("About Kovamir")));
    QVERIFY(titles.contains(QStringLiteral("Quit Kovamir")));
    QVERIFY(titles.contains(QStringLiteral("Kovamir Guide")));
    QVERIFY(titles.contains(QStringLiteral("Check for Update...")));
    // Localizing an already localized title leaves it alone.
    QCOMPARE(QKMenu::titleFromNSLocalizedString(QStringLiteral("About %@")), QStringLiteral("About Kovamir"));
    QCOMPARE(
        QKMenu::titleFromNSLocalizedString(QStringLiteral("About Kovamir")), QStringLiteral("About Kovamir"));
}

void tst_MainMenu::aboutWindowOpensOnce()
{
    // Filled while the window is open and compared after it has closed, when its labels no longer
    // exist.
    QStringList shown;
    int openWindows = 0;
    bool sameAfterSecondAbout = false;
    int titleHeight = 0;
    // Has to be set up before choose(), which does not return while the About window is open.
    whenModal([&](QWidget *window) {
        AboutWindowController *about = AboutWindowController::current();
        QVERIFY(about);
        // The order here fixes the indexes 0 to 7 used in the comparisons below.
        shown = {about->lblTitle()->text(), about->bandName()->text(), about->productName()->text(),
            about->lblVersion()->text(), about->lblDate()->text(),
            about->webURL()->attributedStringValue().string(), about->lblcopyright()->text(),
            about->lblInfo()->text()};
        QVERIFY(!about->iconView()->image().isNull());
        titleHeight = about->titleHeightConstraint();
        // A second About brings this one forward instead of opening another.
        m_actions->onMenuActionAbout();
        sameAfterSecondAbout = AboutWindowController::current() == about;
        // Adds 1 for each visible window of that name, so a second About window would make the sum
        // 2.
        for (QWidget *w : QApplication::topLevelWidgets())
            openWindows += w->objectName() == QLatin1String("AboutWindowController") && w->isVisible();
        // A click on any character of the web-site line opens the home page.
        QWidget *web = about->webURL();
        QTest::mouseClick(web, Qt::LeftButton, {}, QPoint(web->width() / 2, web->height() / 2));
        // Ends the modal window; choose() can then return and the checks below can run.
        QTest::mouseClick(
            window->findChild<QAbstractButton *>(QStringLiteral("window_closeButton")), Qt::LeftButton);
    });
    choose("appMenu", "aboutItem");
    QVERIFY(!AboutWindowController::current());
    QCOMPARE(shown.size(), 8);
    QCOMPARE(shown.at(0), QStringLiteral("About"));
    QCOMPARE(shown.at(1), QStringLiteral("Brennavost"));
    QCOMPARE(shown.at(2), QStringLiteral("Kovamir"));
    QCOMPARE(shown.at(3), QStringLiteral("Version: 1.0.0"));
    // Checks only the shape of the date, four, two and two digits, so the test does not depend on
    // the day of the build.
    QVERIFY2(QRegularExpression(QStringLiteral("^Date: \\d{4}-\\d{2}-\\d{2}$")).match(shown.at(4)).hasMatch(),
        qPrintable(shown.at(4)));
    QCOMPARE(shown.at(5), QStringLiteral("Website: www.brennavost.com"));
    QCOMPARE(shown.at(6), URLManager::copyright());
    QVERIFY(shown.at(7).startsWith(QLatin1String("Kovamir finds")));
    QCOMPARE(titleHeight, 42);
    QVERIFY(sameAfterSecondAbout);
    QCOMPARE(openWindows, 1);
    // The whole list is compared, so the click must have opened the home page exactly once and
    // nothing else.
    QCOMPARE(g_opened.all(), QStringList {QStringLiteral("url ") + URLManager::homeURL()});
}

void tst_MainMenu::aboutProductName_data()
{
    QTest::addColumn<int>("brand");
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("band");
    QTest::newRow("own") << 0 << "Kovamir"
                         << "Kovamir"
                         << "Brennavost";
    // For this brand the product name does not come from the bundle name: "Kovamir" goes in and
    // "iOS Data Recovery" comes out.
    QTest::newRow("Sablewyn") << 4 << "Kovamir"
                              << "iOS Data Recovery"
                              << "Sablewyn";
    // The brand's name is dropped from the front: "Pellowarden Kovamir" gives "Kovamir". In the
    // next row "Other Kovamir" has no such prefix and stays whole.
    QTest::newRow("second brand with its name") << 5 << "Pellowarden Kovamir"
                                                << "Kovamir"
                                                << "Pellowarden";
    QTest::newRow("second brand without it") << 5 << "Other Kovamir"
                                             << "Other Kovamir"
                                             << "Pellowarden";
}

void tst_MainMenu::aboutProductName()
{
    QFETCH(int, brand);
    QFETCH(QString, bundle);
    QFETCH(QString, product);
    QFETCH(QString, band);
    QCOMPARE(AboutWindowController::productNameFor(quint64(brand), bundle), product);
    QCOMPARE(AboutWindowController::brandNameFor(quint64(brand)), band);
}

void tst_MainMenu::checkForUpdate()
{
    UserDefaults::standard().setObject(QString(), QStringLiteral("UpdateCheckURL"));
    choose("appMenu", "checkUpdateItem");
    QTRY_COMPARE(updateBoxes().size(), 1);
    QCOMPARE(updateBoxes().first()->text(),
        QStringLiteral("No update server is set up, so there is nothing to check."));
    UpdateManager *first = m_actions->updateManager();
    // A QPointer turns null when its object is destroyed, which is how the end of this check
    // object is noticed further down.
    QPointer<VXTUpdateManager> firstCheck = first->updateManager();
    QVERIFY(first && firstCheck);
    // Closed so that the single box counted after the second choice is a new one.
    updateBoxes().first()->close();

    // The system's colours and comparator were handed over.
    VXTConfigManager *config = VXTConfigManager::shared();
    QCOMPARE(config->themeColor(), ColorManager::themeColor());
    QCOMPARE(config->windowTitleBarHeight(), 24);
    QCOMPARE(config->rightButtonColors().size(), 4);
    QCOMPARE(config->leftButtonBorderColors().value(3), QColor(221, 221, 221));
    // Parts must compare as numbers: 10 is greater than 9, whereas a plain text comparison would
    // put "1.0.10" before "1.0.9".
    QVERIFY(config->compareVersion(QStringLiteral("1.0.10"), QStringLiteral("1.0.9")) > 0);

    // Chosen again: the same update manager, a new check object.
    choose("appMenu", "checkUpdateItem");
    QTRY_COMPARE(updateBoxes().size(), 1);
    QCOMPARE(m_actions->updateManager(), first);
    QTRY_VERIFY(!firstCheck);
    QVERIFY(first->updateManager());
}

void tst_MainMenu::linksOpenInTheBrowser_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("url");
    QTest::newRow("guide") << "guideItem" << URLManager::guideURL();
    QTest::newRow("support") << "supportItem" << URLManager::supportURL();
}

void tst_MainMenu::linksOpenInTheBrowser()
{
    QFETCH(QString, item);
    QFETCH(QString, url);
    // The temporary byte array lives until the end of this statement, so the pointer is valid for
    // the whole call.
    choose("helpMenu", item.toLatin1().constData());
    QCOMPARE(g_opened.all(), QStringList {QStringLiteral("url ") + url});
}

void tst_MainMenu::feedbackOpensItsWindow()
{
    choose("helpMenu", "feedbackItem");
    QTRY_VERIFY(VXFFeedback::window() && VXFFeedback::window()->isVisible());
    QCOMPARE(VXFConfigManager::shared()->logsPath(), GlobalFunction::logsPath());
    QCOMPARE(VXFConfigManager::shared()->productID(), QStringLiteral("kovamir"));
    QCOMPARE(VXFConfigManager::shared()->tempPath(), GlobalFunction::getTempDir());
    QVERIFY(g_opened.all().isEmpty());
}

void tst_MainMenu::feedbackOfSecondBrandOpensContactPage()
{
    // Starts from the current dictionary and replaces one key, so other entries keep their values.
    // The menu already exists at this point, so the brand has to be looked up when the item is
    // chosen.
    QVariantMap info = MainBundle::infoDictionary();
    info.insert(QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.pellowarden.Kovamir"));
    MainBundle::setInfoDictionaryForTesting(info);
    choose("helpMenu", "feedbackItem");
    QCOMPARE(g_opened.all(), QStringList {QStringLiteral("url ") + URLManager::contactUSURL()});
    QVERIFY(!VXFFeedback::window());
}

void tst_MainMenu::openLogOpensTheLogFile()
{
    choose("helpMenu", "openLogItem");
    // Waits, because the request may be recorded only after the click has returned.
    QTRY_COMPARE(g_opened.all(), QStringList {QStringLiteral("file ") + VXLog::shared()->logPath()});
}

void tst_MainMenu::selectAllIsPosted()
{
    QObject observer;
    int posted = 0;
    // Registered before the item is chosen, so that its notification is counted.
    NotificationCenter::defaultCenter()->addObserver(
        &observer, QStringLiteral("SelectAllNotification"), [&](const Notification &) { ++posted; });
    choose("editMenu", "selectAllItem");
    QTRY_COMPARE(posted, 1);
}

void tst_MainMenu::quitAsksTheDelegate()
{
    choose("appMenu", "quitItem");
    QCOMPARE(m_quits, 1);
}

void tst_MainMenu::fullScreenStaysDisabled()
{
    auto *item = bar()->findChild<QAction *>(QStringLiteral("fullScreenItem"));
    QVERIFY(item);
    QVERIFY(!item->isEnabled());
    // Enabled by hand to show that opening the menu disables the item again. The bar is clicked
    // directly because choose() would go on to click the item.
    item->setEnabled(true);
    auto *menu = bar()->findChild<QMenu *>(QStringLiteral("viewMenu"));
    QTest::mouseClick(bar(), Qt::LeftButton, {}, bar()->actionGeometry(menu->menuAction()).center());
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!item->isEnabled());
    menu->close();
}

void tst_MainMenu::checkUpdateHiddenWhenUpdatesAreOff()
{
    auto *item = bar()->findChild<QAction *>(QStringLiteral("checkUpdateItem"));
    QCOMPARE(m_ctr->checkUpdateMenu(), item);
    QVERIFY(item->isVisible());
    QVariantMap info = MainBundle::infoDictionary();
    info.insert(QStringLiteral("DisableUpdate"), 1);
    MainBundle::setInfoDictionaryForTesting(info);
    // A new handler and window are built after the dictionary has changed, since the ones from
    // init() were set up with updates on. They need not be shown: isVisible() of an action is its
    // own setting, not whether it is on screen.
    FeldmonMainMenuEventAction actions;
    MainWindowCtr ctr;
    ctr.setMainMenu(actions.makeMenuBar());
    QVERIFY(!ctr.checkUpdateMenu()->isVisible());
}

void tst_MainMenu::windowFrameMovesResizesAndMinimizes()
{
    QWidget *window = m_ctr->window();
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    auto *frame = window->findChild<WindowFrame *>();
    QVERIFY(frame);
    QVERIFY(frame->button(WindowFrame::CloseButton)->isVisible());
    QVERIFY(frame->button(WindowFrame::MiniaturizeButton)->isVisible());
    QVERIFY(!frame->button(WindowFrame::ZoomButton)->isVisible());

    // Dragging the right edge widens the window; the minimum size holds.
    QWidget *right = nullptr;
    QWidget *left = nullptr;
    for (QWidget *grip : frame->grips()) {
        // Corner grips would combine two edges into another value, so equality picks the plain
        // side grips.
        if (grip->property("edges").toInt() == int(Qt::RightEdge))
            right = grip;
        if (grip->property("edges").toInt() == int(Qt::LeftEdge))
            left = grip;
    }
    QVERIFY(right && left);
    // QRect::right() is left + width - 1, so a grip flush with the edge of a window 800 wide ends
    // at 799.
    QCOMPARE(right->geometry().right(), window->width() - 1);
    const QSize before = window->size();
    const QPoint inGrip(2, right->height() / 2);
    QTest::mousePress(right, Qt::LeftButton, {}, inGrip);
    QTest::mouseMove(right, inGrip + QPoint(60, 0));
    QTest::mouseRelease(right, Qt::LeftButton, {}, inGrip + QPoint(60, 0));
    QTRY_COMPARE(window->width(), before.width() + 60);
    QCOMPARE(window->height(), before.height());
    const QPoint inLeft(2, left->height() / 2);
    QTest::mousePress(left, Qt::LeftButton, {}, inLeft);
    // Dragging the left edge 400 to the right would leave the starting width + 60 - 400. The test
    // relies on that being no more than the minimum width, where the window must stop.
    QTest::mouseMove(left, inLeft + QPoint(400, 0));
    QTest::mouseRelease(left, Qt::LeftButton, {}, inLeft + QPoint(400, 0));
    QTRY_COMPARE(window->width(), window->minimumWidth());

    // The title strip moves the window.
    const QPoint start = window->pos();
    QWidget *strip = m_ctr->barView();
    // From (400, 18) to (430, 38) is a move by (30, 20), the offset expected of the window.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(400, 18));
    QTest::mouseMove(strip, QPoint(430, 38));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(430, 38));
    QTRY_COMPARE(window->pos(), start + QPoint(30, 20));

    QTest::mouseClick(frame->button(WindowFrame::MiniaturizeButton), Qt::LeftButton);
    // A minimized window still counts as visible in Qt, so its minimized state is asked for
    // instead.
    QTRY_VERIFY(window->isMinimized());
    window->showNormal();
    // Close asks first; at home the window may close.
    QTest::mouseClick(frame->button(WindowFrame::CloseButton), Qt::LeftButton);
    QTRY_VERIFY(!window->isVisible());
}

// The .moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(tst_MainMenu)
#include "tst_mainmenu.moc"
