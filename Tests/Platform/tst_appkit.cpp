#include "AppKit/ImageStore.h"
#include "AppKit/ViewController.h"
#include "AppKit/WindowController.h"
#include "AppKit/Workspace.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace {

class CountingViewController : public ViewController
{
public:
    int loads = 0;
    int didLoads = 0;
    QWidget *seenInsideLoad = reinterpret_cast<QWidget *>(1);
    QWidget *seenInsideDidLoad = nullptr;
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
        seenInsideDidLoad = view();
    }
};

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
};

void TestAppKit::viewLoadsOnceAndOwnership()
{
    QPointer<QWidget> unparented;
    {
        CountingViewController vc;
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
        layout->addWidget(vc.view());
        placed = vc.view();
    }
    QVERIFY(!placed.isNull()); // placed in a window: the window owns it
    QCOMPARE(placed->parentWidget(), &window);

    // The parent deleted the view: the next view() builds a fresh one.
    CountingViewController vc;
    QWidget holder;
    vc.view()->setParent(&holder);
    delete vc.view();
    QVERIFY(!vc.isViewLoaded());
    QVERIFY(vc.view());
    QCOMPARE(vc.loads, 2);
    QCOMPARE(vc.didLoads, 2);
}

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
    QCOMPARE(closed.at(0).at(0).toInt(), expected);
    QVERIFY(!wc.window()->isVisible());
}

void TestAppKit::sheetCompletesOnceWithCode()
{
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    ButtonWindowController wc;
    QList<int> codes;
    wc.beginSheet(&parent, [&](int code) { codes.append(code); });
    QVERIFY(wc.isSheetOpen());
    QTRY_VERIFY(wc.window()->isVisible());
    QCOMPARE(wc.window()->windowModality(), Qt::WindowModal);
    QCOMPARE(wc.window()->parentWidget(), &parent);
    QTest::mouseClick(wc.okButton, Qt::LeftButton);
    QCOMPARE(codes, QList<int>{7});
    QVERIFY(!wc.isSheetOpen());
    wc.endSheet(3); // no sheet open: nothing more
    QCOMPARE(codes, QList<int>{7});

    // A second sheet, closed with the window's close button.
    wc.beginSheet(&parent, [&](int code) { codes.append(code); });
    QTRY_VERIFY(wc.window()->isVisible());
    wc.window()->close();
    QCOMPARE(codes, (QList<int>{7, -1}));

    // The parent window goes away with the sheet open: no completion, and
    // the controller can open a new sheet afterwards.
    {
        QWidget doomed;
        doomed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&doomed));
        wc.beginSheet(&doomed, [&](int code) { codes.append(code); });
        QVERIFY(wc.isSheetOpen());
    }
    QVERIFY(!wc.isSheetOpen());
    QVERIFY(!wc.isWindowLoaded());
    wc.beginSheet(&parent, [&](int code) { codes.append(code); });
    QTRY_VERIFY(wc.window()->isVisible());
    wc.endSheet(4);
    QCOMPARE(codes, (QList<int>{7, -1, 4}));
}

void TestAppKit::imageLookupPrefersSvg()
{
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
    const QPixmap svg = ImageStore::pixmap(QStringLiteral("pt_badge"), QSize(48, 32), 2.0);
    QCOMPARE(svg.size(), QSize(96, 64));
    QCOMPARE(svg.devicePixelRatio(), 2.0);
    const QImage svgImage = svg.toImage();
    QCOMPARE(QColor(svgImage.pixel(48, 32)), QColor(Qt::red));
    QCOMPARE(QColor(svgImage.pixel(95, 63)), QColor(Qt::red));

    const QPixmap natural = ImageStore::pixmap(QStringLiteral("pt_photo"));
    QCOMPARE(natural.size(), QSize(6, 4));
    QCOMPARE(QColor(natural.toImage().pixel(3, 2)), QColor(Qt::green));
    const QPixmap png = ImageStore::pixmap(QStringLiteral("pt_badge.png"), 2.0);
    QCOMPARE(png.size(), QSize(20, 20));
    QCOMPARE(QColor(png.toImage().pixel(10, 10)), QColor(Qt::blue));
    // Off the GUI thread, as thumbnail workers do.
    QImage fromWorker;
    std::thread([&] { fromWorker = ImageStore::image(QStringLiteral("pt_badge"), QSize(12, 8), 1.0); }).join();
    QCOMPARE(fromWorker.size(), QSize(12, 8));
    QCOMPARE(QColor(fromWorker.pixel(6, 4)), QColor(Qt::red));
    // Cached: the same pixmap comes back.
    QCOMPARE(ImageStore::pixmap(QStringLiteral("pt_badge"), QSize(48, 32), 2.0).cacheKey(), svg.cacheKey());
}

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
    QVERIFY(Workspace::openFolder(file));
    QVERIFY(Workspace::openFolder(dir.path()));
    QVERIFY(Workspace::openFile(file));
    QVERIFY(Workspace::openURL(QUrl(QStringLiteral("https://example.com/help"))));
    QVERIFY(Workspace::launchApplication(QStringLiteral("/usr/bin/helper"), {QStringLiteral("--flag")}));
    QVERIFY(!Workspace::isApplicationRunning(QStringLiteral("com.example.media")));
    Workspace::setRecorderForTesting(nullptr);
    const QString folder = QFileInfo(dir.path()).absoluteFilePath();
    QCOMPARE(seen, (QStringList{QStringLiteral("folder ") + folder, QStringLiteral("folder ") + folder,
                                QStringLiteral("file ") + file, QStringLiteral("url https://example.com/help"),
                                QStringLiteral("launch /usr/bin/helper --flag")}));
}

QTEST_MAIN(TestAppKit)
#include "tst_appkit.moc"
