// The main window as users meet it: a double click on its title strip
// maximizes it and a second one restores it, a drag on the strip moves it,
// it opens at the frame it had when it was closed (guarded against frames
// that no longer fit the screens), and at its smallest size the chat pane of
// a scanned backup shows every bubble and check box. The screen is
// 1280 x 800, as in the screenshots. With KOVAMIR_SCREENSHOTS set to a
// folder, window-chat-default.png and window-chat-maximized.png are saved
// there.

#include "BackupFixture.h"
#include "PrivateHome.h"
#include "SampleBackup.h"

#include "App/MainViewCtr.h"
#include "App/MainWindowCtr.h"
#include "App/ModuleItem.h"
#include "iTunes/RecoverFromiTunesViewController.h"
#include "Results/DataDisplayViewController.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RWChatTableView.h"
#include "ResultViews/RWMessageCellView.h"
#include "ResultViews/RWMessageListModel.h"
#include "ResultViews/RightListViewController.h"
#include "ResultViews/RightMessageViewController.h"
#include "Backups/BackupFileManager.h"
#include "AppUI/TitleBarView.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/QKProductConfig.h"
#include "Controls/QKColorButton.h"
#include "DataManager/IOSBaseModel.h"

#include "QKLibrary/VXTableView.h"
#include "QKBaseLib/Helper.h"
#include "AppKit/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

const QString kFrameKey = QStringLiteral("MainWindowFrame");
const QString kUdid = QStringLiteral("00008110-001C2D3E4F506172");
const QString kLongSent
    = QStringLiteral("Yes, and I will bring the big tent, two sleeping bags, the camping stove and "
                     "enough coffee for everyone. Can you pick me up at eight at the station, by "
                     "the north exit where the buses stop?");
const QString kLongReceived
    = QStringLiteral("Sure. The forecast says sun in the morning and wind in the afternoon, so "
                     "we should be on the water early and back before three. The route: "
                     "https://example.com/maps/lake-route-from-the-north-exit");

QPoint tileCentre(MainWindowCtr *ctr, qint32 type)
{
    for (const auto &item : ctr->mainViewCtr()->moduleItems()) {
        if (item->moduleType() == type)
            return item->displayRect().center().toPoint();
    }
    return {};
}

void saveShot(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("KOVAMIR_SCREENSHOTS");
    if (!dir.isEmpty() && widget)
        QVERIFY(widget->grab().save(dir + QLatin1Char('/') + name));
}

QVariantMap frameMap(const QRect &rect, bool maximized = false)
{
    return {{QStringLiteral("x"), rect.x()}, {QStringLiteral("y"), rect.y()},
        {QStringLiteral("width"), rect.width()}, {QStringLiteral("height"), rect.height()},
        {QStringLiteral("maximized"), maximized}};
}

// A point of the title strip away from the logo, the title and the menu.
QPoint stripPoint(MainWindowCtr *ctr)
{
    TitleBarView *strip = ctr->barView();
    return strip->mapTo(ctr->window(), QPoint(strip->width() / 2, strip->height() / 2));
}

// A double click on the strip as the window system delivers it: two presses
// close together, of which Qt makes the second a double click. It comes
// well after any click before it, so no two double clicks run together.
void doubleClickStrip(MainWindowCtr *ctr)
{
    QTest::mouseDClick(ctr->window()->windowHandle(), Qt::LeftButton, {}, stripPoint(ctr), 2000);
}

// A drag on the strip by the distance.
void dragStrip(MainWindowCtr *ctr, const QPoint &distance)
{
    TitleBarView *strip = ctr->barView();
    const QPoint at(strip->width() / 2, strip->height() / 2);
    QTest::mousePress(strip, Qt::LeftButton, {}, at);
    QTest::mouseMove(strip, at + distance);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, at + distance);
}

QWidget *grip(QWidget *window, Qt::Edges edges)
{
    for (QWidget *g : window->findChildren<QWidget *>(QStringLiteral("resizeGrip"))) {
        if (g->property("edges").toInt() == int(edges))
            return g;
    }
    return nullptr;
}

// The main window as it opens, shown and exposed.
std::unique_ptr<MainWindowCtr> openWindow()
{
    auto ctr = std::make_unique<MainWindowCtr>();
    ctr->window()->show();
    if (!QTest::qWaitForWindowExposed(ctr->window()))
        return nullptr;
    return ctr;
}

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// One conversation of a few messages, two of them long, in a backup's
// messages database (the real schema).
void makeChatBackup(const QString &folder)
{
    BackupFixture fixture(folder, QStringLiteral("17.4"));
    auto &db = fixture.database(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db"),
        {QStringLiteral("sms.db"), QStringLiteral("sms-chat-ios16.db")}, true);
    db.begin();
    const QString address = QStringLiteral("+15550100001");
    db.exec(QStringLiteral("INSERT INTO handle (ROWID, id, service) VALUES (1, ?1, 'iMessage')"), {address});
    db.exec(QStringLiteral("INSERT INTO chat (ROWID, guid, style, chat_identifier, service_name) "
                           "VALUES (1, ?1, 45, ?2, 'iMessage')"),
        {QString(QStringLiteral("iMessage;-;") + address), address});
    db.exec(QStringLiteral("INSERT INTO chat_handle_join (chat_id, handle_id) VALUES (1, 1)"));
    const QList<QPair<QString, bool>> messages = {
        {QStringLiteral("Are you coming to the lake on Saturday?"), false},
        {kLongSent, true},
        {kLongReceived, false},
        {QStringLiteral("Perfect, see you then!"), true},
    };
    const qint64 start = BackupFixture::nanoseconds2001(QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC));
    for (int i = 0; i < messages.size(); ++i) {
        const int id = i + 1;
        db.exec(QStringLiteral(
                    "INSERT INTO message (ROWID, guid, text, handle_id, is_from_me, date, service, is_sent) "
                    "VALUES (?1, ?2, ?3, 1, ?4, ?5, 'iMessage', ?4)"),
            {id, QStringLiteral("msg-%1").arg(id), messages.at(i).first, messages.at(i).second ? 1 : 0,
                start + qint64(i) * 90'000'000'000LL});
        db.exec(QStringLiteral(
                    "INSERT INTO chat_message_join (chat_id, message_id, message_date) VALUES (1, ?1, 0)"),
            {id});
    }
    db.commit();
    fixture.write();
    SampleBackup::Device device;
    device.udid = kUdid;
    QVERIFY(SampleBackup::describeDevice(folder, device));
}

} // namespace

class TestWindowFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void titleStripDoubleClickMaximizesAndRestores();
    void titleStripDragMovesTheWindow();
    void keysMinimizeAndClose();
    void reopensAsTheUserLeftIt();
    void maximizedWindowReopensMaximized();
    void storedFrameIsGuarded_data();
    void storedFrameIsGuarded();
    void chatPaneAtTheSmallestSize();
};

void TestWindowFrame::initTestCase()
{
    QVERIFY2(availableArea().width() >= 1280 && availableArea().height() >= 800,
        "the test expects a screen of 1280 x 800");
    Helper::setNetworkOverrideForTesting(0);
    QApplication::setQuitOnLastWindowClosed(false);
    GlobalFunction::setFreeSpaceOverrideForTesting(1e12);
}

void TestWindowFrame::init()
{
    // Each case starts as a first run.
    QKProductConfig::setValue(QVariant(), kFrameKey);
}

void TestWindowFrame::titleStripDoubleClickMaximizesAndRestores()
{
    auto ctr = openWindow();
    QVERIFY(ctr);
    QWidget *window = ctr->window();
    // First run: the default size, which is also the smallest.
    QCOMPARE(window->size(), QSize(1000, 560));
    QCOMPARE(window->minimumSize(), QSize(1000, 560));
    window->move(120, 90);
    QTRY_COMPARE(window->pos(), QPoint(120, 90));
    const QRect before = window->geometry();

    doubleClickStrip(ctr.get());
    QTRY_VERIFY(window->isMaximized());
    QTRY_COMPARE(window->geometry(), availableArea());
    // The content follows the larger window.
    QTRY_COMPARE(ctr->barView()->width(), availableArea().width());

    doubleClickStrip(ctr.get());
    QTRY_VERIFY(!window->isMaximized());
    QTRY_COMPARE(window->geometry(), before);

    // The zoom button stays hidden.
    auto *zoom = window->findChild<QAbstractButton *>(QStringLiteral("window_fullButton"));
    QVERIFY(zoom);
    QVERIFY(!zoom->isVisible());
}

void TestWindowFrame::titleStripDragMovesTheWindow()
{
    auto ctr = openWindow();
    QVERIFY(ctr);
    QWidget *window = ctr->window();
    window->move(100, 100);
    QTRY_COMPARE(window->pos(), QPoint(100, 100));

    // A press that barely moves leaves the window where it is.
    dragStrip(ctr.get(), QPoint(1, 1));
    QCOMPARE(window->pos(), QPoint(100, 100));
    // A drag carries it along.
    dragStrip(ctr.get(), QPoint(40, 30));
    QTRY_COMPARE(window->pos(), QPoint(140, 130));
    QVERIFY(!window->isMaximized());
}

void TestWindowFrame::keysMinimizeAndClose()
{
    // The strip's minimize and close buttons from the keyboard: Ctrl+M and
    // Ctrl+W.
    auto ctr = openWindow();
    QVERIFY(ctr);
    QWidget *window = ctr->window();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(window->isMinimized());
    window->showNormal();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(window->isVisible() && !window->isMinimized());
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!window->isVisible());
}

void TestWindowFrame::reopensAsTheUserLeftIt()
{
    QRect left;
    {
        auto ctr = openWindow();
        QVERIFY(ctr);
        QWidget *window = ctr->window();
        window->move(60, 50);
        QTRY_COMPARE(window->pos(), QPoint(60, 50));
        // Made larger by its bottom-right corner...
        QWidget *corner = grip(window, Qt::BottomEdge | Qt::RightEdge);
        QVERIFY(corner);
        QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(corner, QPoint(182, 122));
        QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(182, 122));
        QTRY_COMPARE(window->size(), QSize(1180, 680));
        // ...moved by its title strip, then closed with its close button.
        dragStrip(ctr.get(), QPoint(25, 15));
        QTRY_COMPARE(window->pos(), QPoint(85, 65));
        left = window->geometry();
        auto *close = window->findChild<QAbstractButton *>(QStringLiteral("window_closeButton"));
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!window->isVisible());
    }
    {
        auto ctr = openWindow();
        QVERIFY(ctr);
        QCOMPARE(ctr->window()->geometry(), left);
        QVERIFY(!ctr->window()->isMaximized());
        // A quit from the menu ends the run with the window open: the frame
        // it has then is the one kept.
        ctr->window()->resize(1040, 600);
        QTRY_COMPARE(ctr->window()->size(), QSize(1040, 600));
    }
    auto ctr = openWindow();
    QVERIFY(ctr);
    QCOMPARE(ctr->window()->geometry(), QRect(left.topLeft(), QSize(1040, 600)));
}

void TestWindowFrame::maximizedWindowReopensMaximized()
{
    QRect normal;
    {
        auto ctr = openWindow();
        QVERIFY(ctr);
        ctr->window()->move(70, 40);
        QTRY_COMPARE(ctr->window()->pos(), QPoint(70, 40));
        normal = ctr->window()->geometry();
        doubleClickStrip(ctr.get());
        QTRY_VERIFY(ctr->window()->isMaximized());
        QVERIFY(ctr->window()->close());
    }
    auto ctr = openWindow();
    QVERIFY(ctr);
    QTRY_VERIFY(ctr->window()->isMaximized());
    QTRY_COMPARE(ctr->window()->geometry(), availableArea());
    // A double click brings back the frame it had before it was maximized.
    doubleClickStrip(ctr.get());
    QTRY_VERIFY(!ctr->window()->isMaximized());
    QTRY_COMPARE(ctr->window()->geometry(), normal);
}

void TestWindowFrame::storedFrameIsGuarded_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("position"); // (-1, -1): where the window system puts a new window

    const QPoint anywhere(-1, -1);
    QTest::newRow("nothing stored") << QVariant() << QSize(1000, 560) << anywhere;
    QTest::newRow("below the smallest size")
        << QVariant(frameMap(QRect(40, 30, 600, 300))) << QSize(1000, 560) << QPoint(40, 30);
    QTest::newRow("narrower than the smallest")
        << QVariant(frameMap(QRect(40, 30, 700, 700))) << QSize(1000, 700) << QPoint(40, 30);
    QTest::newRow("off every screen")
        << QVariant(frameMap(QRect(4000, 3000, 1100, 620))) << QSize(1100, 620) << anywhere;
    QTest::newRow("title strip above the screen")
        << QVariant(frameMap(QRect(100, -500, 1100, 620))) << QSize(1100, 620) << anywhere;
    QTest::newRow("title strip just reachable")
        << QVariant(frameMap(QRect(1180, 700, 1000, 560))) << QSize(1000, 560) << QPoint(1180, 700);
    QTest::newRow("larger than the screen")
        << QVariant(frameMap(QRect(0, 0, 3000, 2000))) << QSize(1280, 800) << QPoint(0, 0);
    QTest::newRow("unreadable") << QVariant(QStringLiteral("1000x560")) << QSize(1000, 560) << anywhere;
    QTest::newRow("no height") << QVariant(
        QVariantMap {{QStringLiteral("x"), 10}, {QStringLiteral("y"), 10}, {QStringLiteral("width"), 1200}})
                               << QSize(1000, 560) << anywhere;
}

void TestWindowFrame::storedFrameIsGuarded()
{
    QFETCH(QVariant, stored);
    QFETCH(QSize, size);
    QFETCH(QPoint, position);
    QKProductConfig::setValue(stored, kFrameKey);
    auto ctr = openWindow();
    QVERIFY(ctr);
    QWidget *window = ctr->window();
    QCOMPARE(window->size(), size);
    if (position != QPoint(-1, -1)) {
        QCOMPARE(window->pos(), position);
    } else {
        // Its title strip on the screen.
        QVERIFY2(availableArea().contains(window->pos()),
            qPrintable(QStringLiteral("at %1,%2").arg(window->x()).arg(window->y())));
    }
    QVERIFY(!window->isMaximized());
}

void TestWindowFrame::chatPaneAtTheSmallestSize()
{
    makeChatBackup(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/MobileSync/Backup/") + kUdid);
    auto ctr = openWindow();
    QVERIFY(ctr);
    QWidget *window = ctr->window();
    QCOMPARE(window->size(), window->minimumSize());

    // The backup module, its one backup, Next, and the scan to its end.
    QTest::mouseClick(
        ctr->mainViewCtr()->modulesView(), Qt::LeftButton, {}, tileCentre(ctr.get(), ModuleTypeITunes));
    auto *module = qobject_cast<RecoverFromiTunesViewController *>(ctr->currentViewCtrObject());
    QVERIFY(module);
    QTRY_VERIFY_WITH_TIMEOUT(!module->isRefreshing() && module->backupFileManager()->count() == 1, 20000);
    module->tableView()->selectRowIndexes({0}, false);
    QTRY_VERIFY(module->nextButton()->isEnabled());
    QTest::mouseClick(module->nextButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(module->hasEnterScanPage(), 20000);
    DataDisplayViewController *screen = module->dataDisplayViewController();
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isParsing() && screen->recoverToComputerButton()->isEnabled(), 60000);

    // Messages, then the conversation.
    LeftDataViewController *types = screen->leftDataViewController();
    const qint64 typeRow = types->indexForType(IOSDataTypeSMS);
    types->tableView()->scrollRowToVisible(typeRow);
    QWidget *typeCell = types->tableView()->viewAtColumn(0, typeRow);
    QVERIFY(typeCell);
    QTest::mouseClick(typeCell, Qt::LeftButton, {}, QPoint(typeCell->width() / 2, typeCell->height() / 2));
    RightDetailViewController *pane = screen->rightDetailViewController();
    QTRY_VERIFY(pane->currentDataModel() && pane->currentDataModel()->type() == IOSDataTypeSMS);
    QTRY_COMPARE(pane->searchesInFlight(), 0);
    RightListViewController *list = pane->listViewController();
    QVERIFY(list);
    QTRY_COMPARE(list->tableView()->numberOfRows(), qint64(1));
    VXTableView *conversations = list->tableView();
    QWidget *conversation = conversations->viewAtColumn(
        conversations->columnWithIdentifier(QStringLiteral("SocialMessages")), 0);
    QVERIFY(conversation);
    QTest::mouseClick(
        conversation, Qt::LeftButton, {}, QPoint(conversation->width() / 2, conversation->height() / 2));
    QTRY_VERIFY(list->messageViewCtl() && list->messageViewCtl()->isViewLoaded()
        && list->messageViewCtl()->view()->isVisible());
    RightMessageViewController *chat = list->messageViewCtl();
    RWChatTableView *table = chat->chatTableView();
    RWMessageListModel *model = chat->messageModel();
    QTRY_COMPARE(model->rowCount(), 4);
    QWidget *viewport = table->viewport();
    QTRY_COMPARE(model->rowWidth(), qreal(viewport->width()));

    // The whole pane is inside the window...
    const QRect paneInWindow(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
    QVERIFY2(window->rect().contains(paneInWindow),
        qPrintable(QStringLiteral("pane at %1,%2, %3 x %4")
                       .arg(paneInWindow.x())
                       .arg(paneInWindow.y())
                       .arg(paneInWindow.width())
                       .arg(paneInWindow.height())));
    // ...and every bubble and check box inside the pane, no bubble over a
    // check box.
    const int width = viewport->width();
    int longSent = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        table->scrollTo(model->index(row), QAbstractItemView::PositionAtCenter);
        const QRect rect = table->visualRect(model->index(row));
        const RWMessageCellLayout layout = RWMessageCellLayout::make(model->rowAt(row), width, false);
        const QString where = QStringLiteral("row %1 in a pane %2 wide").arg(row).arg(width);
        QVERIFY2(layout.bubble.left() >= 0 && layout.bubble.right() <= width, qPrintable(where));
        QVERIFY2(layout.check.left() >= 0 && layout.check.right() <= width, qPrintable(where));
        QVERIFY2(layout.check.right() < layout.bubble.left(), qPrintable(where));
        QVERIFY2(rect.top() + layout.bubble.bottom() <= viewport->height(), qPrintable(where));
        if (model->messageAt(row)->text() == kLongSent)
            longSent = row;
    }
    QVERIFY(longSent >= 0);

    // From the keyboard: Tab reaches the conversation, whose current message
    // shows the ring round its check box; the arrows move it and Space
    // checks and unchecks that message.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    for (int i = 0; i < 40 && !table->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    QVERIFY(table->hasFocus());
    QTRY_VERIFY(table->currentIndex().isValid());
    while (table->currentIndex().row() > 0)
        QTest::keyClick(table, Qt::Key_Up);
    for (int row = 0; row < longSent; ++row)
        QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(table->currentIndex().row(), longSent);
    {
        const QRect rowRect = table->visualRect(model->index(longSent));
        const RWMessageCellLayout keyed = RWMessageCellLayout::make(model->rowAt(longSent), width, false);
        const QRect around = keyed.check.adjusted(-5, -5, 5, 5).toRect().translated(rowRect.topLeft());
        const QImage ringed = viewport->grab(around).toImage();
        int blue = 0;
        for (int y = 0; y < ringed.height(); ++y) {
            for (int x = 0; x < ringed.width(); ++x) {
                const QColor c = ringed.pixelColor(x, y);
                const QColor r = FocusRing::color();
                if (std::abs(c.red() - r.red()) + std::abs(c.green() - r.green())
                        + std::abs(c.blue() - r.blue())
                    < 40)
                    ++blue;
            }
        }
        QVERIFY2(blue >= 2 * around.width(), qPrintable(QString::number(blue)));
    }
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(model->messageAt(longSent)->isSelected(), 1);
    QTest::keyClick(table, Qt::Key_Space);
    QCOMPARE(model->messageAt(longSent)->isSelected(), 0);
    table->clearFocus();

    // The long sent message is checked with its own check box.
    table->scrollTo(model->index(longSent), QAbstractItemView::PositionAtCenter);
    const QRect rect = table->visualRect(model->index(longSent));
    const RWMessageCellLayout layout = RWMessageCellLayout::make(model->rowAt(longSent), width, false);
    const QRect box = layout.check.toRect().translated(rect.topLeft());
    const QImage before = viewport->grab(box).toImage();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box.center());
    QCOMPARE(model->messageAt(longSent)->isSelected(), 1);
    QCOMPARE(model->data(model->index(longSent), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QTRY_VERIFY(viewport->grab(box).toImage() != before);
    saveShot(window, QStringLiteral("window-chat-default.png"));

    // Maximized, the pane is wide enough for the bubbles' own sizes.
    doubleClickStrip(ctr.get());
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY(viewport->width() > width);
    QTRY_COMPARE(model->rowWidth(), qreal(viewport->width()));
    for (int row = 0; row < model->rowCount(); ++row)
        QCOMPARE(model->rowAt(row).bubble, model->rowAt(row).natural);
    // All four fit: no scroll bar.
    QTRY_VERIFY(!table->verticalScrollBar()->isVisible());
    saveShot(window, QStringLiteral("window-chat-maximized.png"));
    doubleClickStrip(ctr.get());
    QTRY_VERIFY(!window->isMaximized());
}

int main(int argc, char **argv)
{
    // Every folder of the user lies in a folder of the test's own, set before
    // Qt reads them; the offscreen screen is as large as the screenshots'.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    usePrivateHome(home.path());
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) {
        const QString config = home.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(R"({"screens": [{"name": "main", "x": 0, "y": 0, "width": 1280, "height": 800,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(config));
    }
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(kovamir_resources);
    TestWindowFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowframe.moc"
