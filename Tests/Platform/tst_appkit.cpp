/*
 * Runs Qt tests over a small widget layer: controllers that build a view or dialog on demand,
 * image lookup and rendering, calls to the desktop, and the drawing and order of keyboard focus.
 * Two controller subclasses supply widgets to load and note what happened, and the tests drive
 * them with simulated clicks and keys. The image cache and the workspace recorder are shared by
 * the whole process, so the tests that use them clear the cache first or remove the recorder at
 * the end. Tests that send Tab first wait until their window is active, because focus does not
 * move reliably before that.
 */
#include "AppKit/FocusFrame.h"
#include "AppKit/FocusRing.h"
#include "AppKit/ImageStore.h"
#include "AppKit/TabOrderView.h"
#include "AppKit/ViewController.h"
#include "AppKit/WindowController.h"
#include "AppKit/Workspace.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {

// Counts how often each loading hook runs and notes what view() returns from inside it, so that a
// test can check the order: build, store the view, then tell the subclass.
class CountingViewController : public ViewController
{
public:
    int loads = 0;
    int didLoads = 0;
    // A marker that is never dereferenced. It starts as neither null nor a real widget, so finding
    // null afterwards proves that loadView ran and that view() returned null there.
    QWidget *seenInsideLoad = reinterpret_cast<QWidget *>(1);
    QWidget *seenInsideDidLoad = nullptr;
    // A child of the loaded view, so it dies with that view; each new load points it at a fresh
    // label.
    QLabel *titleLabel = nullptr;

protected:
    QWidget *loadView() override
    {
        ++loads;
        seenInsideLoad = view(); // re-entry while building: no view yet
        auto *w = new QWidget;
        titleLabel = new QLabel(QStringLiteral("Title"), w);
        return w;
    }
    void viewDidLoad() override
    {
        ++didLoads;
        // The view must already be stored when this hook runs, so this call returns it and does
        // not start a second load.
        seenInsideDidLoad = view();
    }
};

// A dialog whose only button ends it with 7. QDialog itself uses 0 and 1 for rejected and
// accepted, so a 7 shows that the code passed through endModal.
class ButtonWindowController : public WindowController
{
public:
    QPushButton *okButton = nullptr;

protected:
    QDialog *loadWindow() override
    {
        auto *dialog = new QDialog;
        auto *layout = new QVBoxLayout(dialog);
        okButton = new QPushButton(QStringLiteral("OK"), dialog);
        layout->addWidget(okButton);
        return dialog;
    }
    void windowDidLoad() override
    {
        // Connected here because the button exists only after loadWindow. A dialog built anew gets
        // its own connection, and the same call also ends a sheet, as the sheet test shows.
        connect(okButton, &QPushButton::clicked, this, [this] { endModal(7); });
    }
};

} // namespace

class TestAppKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewLoadsOnceAndOwnership();
    void runModalCodes_data();
    void runModalCodes();
    void sheetCompletesOnceWithCode();
    void imageLookupPrefersSvg();
    void imageRendersAtSizeAndRatio();
    void workspaceRecorderSeesFolders();
    void ringColourShowsOnTheFace_data();
    void ringColourShowsOnTheFace();
    void tabFollowsRegionsAndRows();
    void focusFrameFollowsTheFocus();
};

// Covers three fates of a view: deleted with its controller while it has no parent, kept by the
// window it was placed in, and deleted by others while the controller lives on.
void TestAppKit::viewLoadsOnceAndOwnership()
{
    // A QPointer becomes null when its widget is destroyed, so it can be checked after the
    // controller has left its scope.
    QPointer<QWidget> unparented;
    {
        CountingViewController vc;
        // Asking whether the view is loaded must not load it; only the call to view() below does
        // that.
        QVERIFY(!vc.isViewLoaded());
        QWidget *v = vc.view();
        QVERIFY(v);
        QCOMPARE(vc.view(), v);
        QCOMPARE(vc.loads, 1);
        QCOMPARE(vc.didLoads, 1);
        QCOMPARE(vc.seenInsideLoad, nullptr);
        QCOMPARE(vc.seenInsideDidLoad, v);
        QCOMPARE(vc.titleLabel->text(), QStringLiteral("Title"));
        unparented = v;
    }
    QVERIFY(unparented.isNull()); // no parent: deleted with the controller

    QWidget window;
    QPointer<QWidget> placed;
    {
        CountingViewController vc;
        auto *layout = new QVBoxLayout(&window);
        // The layout is already installed on the window, so adding the view makes the window its
        // parent at once, before the controller is destroyed.
        layout->addWidget(vc.view());
        placed = vc.view();
    }
    QVERIFY(!placed.isNull()); // placed in a window: the window owns it
    QCOMPARE(placed->parentWidget(), &window);

    // The parent deleted the view: the next view() builds a fresh one.
    CountingViewController vc;
    QWidget holder;
    vc.view()->setParent(&holder);
    // The controller is not told about this deletion through its own methods. It has to notice by
    // itself, or view() would hand out a dangling pointer.
    delete vc.view();
    QVERIFY(!vc.isViewLoaded());
    QVERIFY(vc.view());
    QCOMPARE(vc.loads, 2);
    QCOMPARE(vc.didLoads, 2);
}

// The close button gives -1 and Escape gives 0, so a caller can tell the two apart.
void TestAppKit::runModalCodes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("button ends with its code") << "click" << 7;
    QTest::newRow("close button") << "close" << -1;
    QTest::newRow("escape rejects") << "escape" << 0;
    QTest::newRow("endModal from outside") << "end" << 42;
}

void TestAppKit::runModalCodes()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    ButtonWindowController wc;
    QSignalSpy closed(&wc, &WindowController::windowClosed);
    // Queued before runModal, which does not return until the dialog ends. The timer fires inside
    // the dialog's own event loop, when the dialog is already the active modal widget.
    QTimer::singleShot(0, this, [&] {
        QDialog *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog, wc.window());
        if (how == QLatin1String("click"))
            QTest::mouseClick(wc.okButton, Qt::LeftButton);
        else if (how == QLatin1String("close"))
            dialog->close();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            wc.endModal(42);
    });
    QCOMPARE(wc.runModal(), expected);
    QCOMPARE(closed.size(), 1);
    // The signal carries the same code that runModal returns, and is sent once for each way of
    // closing.
    QCOMPARE(closed.at(0).at(0).toInt(), expected);
    QVERIFY(!wc.window()->isVisible());
}

// One controller opens four sheets in turn. The list of codes is never cleared, so each comparison
// also shows that no earlier completion ran a second time.
void TestAppKit::sheetCompletesOnceWithCode()
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    ButtonWindowController wc;
    QList<int> codes;
    // Unlike runModal this returns at once, and the code arrives later through the callback.
    wc.beginSheet(&parent, [&](int code) { codes.append(code); });
    QVERIFY(wc.isSheetOpen());
    QTRY_VERIFY(wc.window()->isVisible());
    QCOMPARE(wc.window()->windowModality(), Qt::WindowModal);
    QCOMPARE(wc.window()->parentWidget(), &parent);
    QTest::mouseClick(wc.okButton, Qt::LeftButton);
    // No waiting here: the completion must have run by the time the click has been handled.
    QCOMPARE(codes, QList<int> {7});
    QVERIFY(!wc.isSheetOpen());
    wc.endSheet(3); // no sheet open: nothing more
    QCOMPARE(codes, QList<int> {7});

    // A second sheet, closed with the window's close button.
    wc.beginSheet(&parent, [&](int code) { codes.append(code); });
    QTRY_VERIFY(wc.window()->isVisible());
    wc.window()->close();
    QCOMPARE(codes, (QList<int> {7, -1}));

    // The parent window goes away with the sheet open: no completion, and
    // the controller can open a new sheet afterwards.
    {
        QWidget doomed;
        doomed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&doomed));
        wc.beginSheet(&doomed, [&](int code) { codes.append(code); });
        QVERIFY(wc.isSheetOpen());
    }
    // The dialog was a child of the destroyed parent and went with it, so the controller must
    // report neither an open sheet nor a loaded window.
    QVERIFY(!wc.isSheetOpen());
    QVERIFY(!wc.isWindowLoaded());
    // Loads a new dialog, as the old one is gone.
    wc.beginSheet(&parent, [&](int code) { codes.append(code); });
    QTRY_VERIFY(wc.window()->isVisible());
    wc.endSheet(4);
    // Between -1 and 4 there is no entry for the sheet that lost its parent.
    QCOMPARE(codes, (QList<int> {7, -1, 4}));
}

// The lookup takes names with or without an extension. The bare name finds the 24 by 16 SVG, while
// the name ending in .png finds the 10 by 10 PNG. An unknown name gives a null image or icon, not
// an error.
void TestAppKit::imageLookupPrefersSvg()
{
    // Drops what earlier lookups may have left, so that the results come from the resources
    // themselves.
    ImageStore::clearCache();
    QVERIFY(ImageStore::exists(QStringLiteral("pt_badge")));
    QVERIFY(ImageStore::exists(QStringLiteral("pt_badge.png")));
    QVERIFY(!ImageStore::exists(QStringLiteral("pt_none")));
    // The SVG (in a subfolder) wins over the PNG of the same name; its natural
    // size is its view box, not its width/height attributes.
    QCOMPARE(ImageStore::naturalSize(QStringLiteral("pt_badge")), QSize(24, 16));
    QCOMPARE(ImageStore::naturalSize(QStringLiteral("pt_badge.png")), QSize(10, 10));
    QCOMPARE(ImageStore::naturalSize(QStringLiteral("pt_photo")), QSize(6, 4));
    QVERIFY(ImageStore::pixmap(QStringLiteral("pt_none")).isNull());
    QVERIFY(ImageStore::icon(QStringLiteral("pt_none")).isNull());
    QVERIFY(!ImageStore::icon(QStringLiteral("pt_badge")).isNull());
}

void TestAppKit::imageRendersAtSizeAndRatio()
{
    // The size is in logical pixels and is multiplied by the ratio: 48 by 32 at 2.0 gives 96 by 64
    // real pixels.
    const QPixmap svg = ImageStore::pixmap(QStringLiteral("pt_badge"), QSize(48, 32), 2.0);
    QCOMPARE(svg.size(), QSize(96, 64));
    QCOMPARE(svg.devicePixelRatio(), 2.0);
    const QImage svgImage = svg.toImage();
    QCOMPARE(QColor(svgImage.pixel(48, 32)), QColor(Qt::red));
    // The last pixel of the last row: the drawing must fill the whole pixmap, not just a 48 by 32
    // corner of it.
    QCOMPARE(QColor(svgImage.pixel(95, 63)), QColor(Qt::red));

    const QPixmap natural = ImageStore::pixmap(QStringLiteral("pt_photo"));
    QCOMPARE(natural.size(), QSize(6, 4));
    QCOMPARE(QColor(natural.toImage().pixel(3, 2)), QColor(Qt::green));
    // With a ratio but no size the natural size is used: 10 by 10 at 2.0 gives 20 by 20.
    const QPixmap png = ImageStore::pixmap(QStringLiteral("pt_badge.png"), 2.0);
    QCOMPARE(png.size(), QSize(20, 20));
    QCOMPARE(QColor(png.toImage().pixel(10, 10)), QColor(Qt::blue));
    // Off the GUI thread, as thumbnail workers do.
    QImage fromWorker;
    // Uses a QImage because pixmaps belong to the GUI thread. The join ends the worker before its
    // result is read below.
    std::thread([&] {
        fromWorker = ImageStore::image(QStringLiteral("pt_badge"), QSize(12, 8), 1.0);
    }).join();
    QCOMPARE(fromWorker.size(), QSize(12, 8));
    QCOMPARE(QColor(fromWorker.pixel(6, 4)), QColor(Qt::red));
    // Cached: the same pixmap comes back.
    QCOMPARE(ImageStore::pixmap(QStringLiteral("pt_badge"), QSize(48, 32), 2.0).cacheKey(), svg.cacheKey());
}

// With a recorder set, each request arrives as a kind and a target, and what the recorder returns
// is what the caller gets here.
void TestAppKit::workspaceRecorderSeesFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("export.csv"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList seen;
    Workspace::setRecorderForTesting([&](const QString &kind, const QString &target) {
        seen << kind + QLatin1Char(' ') + target;
        return true;
    });
    // Given a file, openFolder asks for the folder that holds it; given a folder, it asks for that
    // folder itself. Both calls therefore record the same line.
    QVERIFY(Workspace::openFolder(file));
    QVERIFY(Workspace::openFolder(dir.path()));
    QVERIFY(Workspace::openFile(file));
    QVERIFY(Workspace::openURL(QUrl(QStringLiteral("https://example.com/help"))));
    QVERIFY(Workspace::launchApplication(QStringLiteral("/usr/bin/helper"), {QStringLiteral("--flag")}));
    // A query and not a request: it adds no line to the recorded list.
    QVERIFY(!Workspace::isApplicationRunning(QStringLiteral("com.example.media")));
    // The recorder refers to a local list, so it has to be removed before that list goes out of
    // scope.
    Workspace::setRecorderForTesting(nullptr);
    const QString folder = QFileInfo(dir.path()).absoluteFilePath();
    QCOMPARE(seen,
        (QStringList {QStringLiteral("folder ") + folder, QStringLiteral("folder ") + folder,
            QStringLiteral("file ") + file, QStringLiteral("url https://example.com/help"),
            QStringLiteral("launch /usr/bin/helper --flag")}));
}

// The ring is blue on light faces and white where blue would not stand out, which covers the blue
// faces and the dark grey. An invalid colour counts as having no face.
void TestAppKit::ringColourShowsOnTheFace_data()
{
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("ring");
    const QColor blue(22, 149, 247);
    QTest::newRow("white face: blue") << QColor(Qt::white) << blue;
    QTest::newRow("light grey: blue") << QColor(221, 221, 221) << blue;
    QTest::newRow("no face: blue") << QColor() << blue;
    // Qt's transparent colour is black with zero alpha. Judged by its red, green and blue alone it
    // would be dark and get a white ring, so alpha has to be taken into account.
    QTest::newRow("transparent: blue") << QColor(Qt::transparent) << blue;
    QTest::newRow("theme blue: white") << blue << QColor(Qt::white);
    QTest::newRow("hover blue: white") << QColor(8, 130, 224) << QColor(Qt::white);
    QTest::newRow("dark grey: white") << QColor(108, 122, 137) << QColor(Qt::white);
}

void TestAppKit::ringColourShowsOnTheFace()
{
    QFETCH(QColor, face);
    QFETCH(QColor, ring);
    QCOMPARE(FocusRing::colorOn(face), ring);
}

void TestAppKit::tabFollowsRegionsAndRows()
{
    // Four regions whose controls were made in another order than they show.
    TabOrderView screen;
    screen.resize(600, 400);
    auto *bottom = new QWidget(&screen);
    bottom->setGeometry(0, 350, 600, 50);
    auto *right = new QWidget(&screen);
    right->setGeometry(200, 0, 400, 350);
    auto *left = new QWidget(&screen);
    left->setGeometry(0, 0, 200, 350);
    // Positions are relative to the parent region. The object name equals the label, so the chain
    // can be compared as a list of names.
    auto make = [](QWidget *parent, const char *name, int x, int y) {
        auto *button = new QPushButton(QString::fromLatin1(name), parent);
        button->setObjectName(QString::fromLatin1(name));
        button->setFocusPolicy(Qt::TabFocus);
        button->setGeometry(x, y, 80, 24);
        return button;
    };
    make(bottom, "recover", 500, 10);
    make(bottom, "home", 10, 10);
    make(right, "list", 10, 60);
    auto *search = new QLineEdit(right);
    search->setObjectName(QStringLiteral("search"));
    // At y 8 this field starts two pixels above the filter button at y 10, yet both belong to one
    // row. The expected order is therefore by x: filter first, then search.
    search->setGeometry(300, 8, 90, 26);
    make(right, "filter", 10, 10);
    // A list with a box in its header: the box, then the list.
    auto *table = new QFrame(right);
    table->setObjectName(QStringLiteral("table"));
    table->setFocusPolicy(Qt::StrongFocus);
    table->setGeometry(10, 100, 300, 200);
    make(table, "tableBox", 4, 4);
    make(left, "types", 10, 40);
    QPushButton *hidden = make(left, "hidden", 10, 100);
    QPushButton *disabled = make(left, "disabled", 10, 140);
    QPushButton *mouseOnly = make(left, "mouseOnly", 10, 180);
    mouseOnly->setFocusPolicy(Qt::ClickFocus);
    // The regions are visited in this order, whatever the order in which they were created.
    screen.setRegions({left, right, bottom});
    screen.show();
    // Hidden, disabled and click-only buttons must all stay out of the chain.
    hidden->hide();
    disabled->setEnabled(false);
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));

    QStringList order;
    for (QWidget *w : screen.tabChain())
        order << w->objectName();
    const QStringList expected {"types", "filter", "search", "list", "tableBox", "table", "home", "recover"};
    QCOMPARE(order, expected);

    // Tab walks the chain and wraps; Shift+Tab walks it back.
    screen.findChild<QWidget *>(QStringLiteral("types"))->setFocus();
    QStringList walked;
    // Eight steps from "types" pass the seven other controls and return to "types", which proves
    // the wrap at the end. Shift+Tab from there must wrap the other way, to "recover".
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(
        walked, (QStringList {"filter", "search", "list", "tableBox", "table", "home", "recover", "types"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("recover"));

    // A region that is not shown is passed over.
    right->hide();
    // With the right region gone, "types", "home" and "recover" remain.
    QCOMPARE(screen.tabChain().size(), 3);
}

// The frame must appear only while its host has the focus, cover the viewport exactly and leave
// the content visible inside the ring.
void TestAppKit::focusFrameFollowsTheFocus()
{
    QWidget window;
    window.resize(300, 240);
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(0, 0, 300, 30);
    auto *area = new QScrollArea(&window);
    area->setGeometry(0, 40, 300, 200);
    area->setFocusPolicy(Qt::StrongFocus);
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    // White content gives the picture taken below a known colour next to the ring.
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    // Twice as high as the area around it, so the ring is tested over content that can scroll.
    content->resize(280, 400);
    area->setWidget(content);
    FocusFrame *frame = FocusFrame::attach(area);
    QCOMPARE(FocusFrame::attach(area), frame); // one frame per host
    QCOMPARE(FocusFrame::frameOf(area), frame);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QVERIFY(!frame->isVisible());

    // Tab into the area: the ring shows round its viewport, over the content.
    QTest::keyClick(edit, Qt::Key_Tab);
    QTRY_VERIFY(area->hasFocus());
    QVERIFY(frame->isVisible());
    // The frame follows the viewport and not the whole area, so scroll bars and the area's own
    // border stay outside it.
    QCOMPARE(frame->geometry(), area->viewport()->geometry());
    const QImage shot = area->grab().toImage();
    // One pixel in from the left edge and 60 down, so the point lies on the left side of the ring,
    // clear of the corners.
    const QPoint edge = area->viewport()->geometry().topLeft() + QPoint(1, 60);
    QCOMPARE(shot.pixelColor(edge), FocusRing::color());
    QCOMPARE(shot.pixelColor(area->viewport()->geometry().center()), QColor(Qt::white));

    // Away again: no ring.
    edit->setFocus();
    QTRY_VERIFY(!frame->isVisible());
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestAppKit)
#include "tst_appkit.moc"
