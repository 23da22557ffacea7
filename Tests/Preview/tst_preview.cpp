// The image browser, the preview copies of device files, playing and the
// export of the shown picture, driven as a user would under the offscreen
// platform.

#include "WindowWatch.h"

#include "ResultViews/ExportVideoWatiWindow.h"
#include "ResultViews/ImageBrowserView.h"
#include "ResultViews/PreViewWindowController.h"
#include "ResultViews/PreviewPlayFunction.h"
#include "ResultViews/QKImageBrowser.h"
#include "AppUI/MessageWindowController.h"
#include "AppShared/CurrentDevice.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"
#include "DataManager/DataDisplaySource.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Sifterkit/IOSAttachmentItem.h"
#include "AppKit/Workspace.h"
#include "Foundation/StandardPaths.h"
#include "Foundation/UserDefaults.h"

#include "../Handsetlink/DeviceFolderFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Two devices hold files under the same path in some tests, so the colour of a picture or its
// copy's path shows which device served it.
const QString kUdidA = QStringLiteral("00008030-000A11112222");
const QString kUdidB = QStringLiteral("00008030-000B33334444");

// A single colour lets one pixel identify the picture. The default 40x30 is smaller than the
// 800x600 view that Opener shows.
QImage solid(const QColor &color, const QSize &size = QSize(40, 30))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// PNG keeps colours exact, so tests can compare pixels for equality. Files named .JPG are filled
// with these bytes too, which means the loading code has to go by content and not by suffix.
QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A missing file and an empty one both give empty bytes, so only a comparison with real content
// proves that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The size is read from disk at this moment, so write the file before making its item; a missing
// file gives 0. The name comes from the local path, or from the device path when there is no local
// one.
IOSAttachmentItemPtr attachment(const QString &localPath, const QString &devicePath = QString())
{
    auto item = std::make_shared<IOSAttachmentItem>();
    item->setType(1);
    item->setLocalPath(localPath);
    item->setDevicePath(devicePath);
    item->setName(QFileInfo(localPath.isEmpty() ? devicePath : localPath).fileName());
    item->setSize(QFileInfo(localPath).size());
    return item;
}

// Every file below folder, relative to it.
QStringList filesUnder(const QString &folder)
{
    // Hidden files are listed so that leftovers of a copy show up. The result is sorted below
    // because the iterator promises no order, and a missing folder gives an empty list.
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(folder).relativeFilePath(it.next());
        // The mark of the process using the temporary root is no copied file.
        if (!file.startsWith(QLatin1String(".instance-")))
            files << file;
    }
    files.sort();
    return files;
}

SimulatedDeviceBackend *backend()
{
    return IOSDeviceManager::shareManager()->simulatedBackend();
}

// Opener of a browser over a list of items, as the result views open it:
// data source and delegate at once, exporting through the shared functions.
class Opener : public QObject, public QKImageBrowserDataSource, public QKImageBrowserDelegate
{
public:
    // Loads read this list from a worker thread, so fill it before show() and leave it alone while
    // a load runs.
    IOSItemList items;
    DataDisplaySource source = DataDisplaySourceITunes;
    QSemaphore *gate = nullptr; // held: every load waits for a release
    // Atomic because loads count here off the GUI thread while the test reads the values on it.
    QAtomicInt asksOnGuiThread = 0;
    QAtomicInt asks = 0;
    int closes = 0;
    // Declared after the items it reads: destroyed first.
    std::unique_ptr<PreViewWindowController> window;
    // Last member, so it is destroyed before the window and before the items and source that its
    // loads use.
    std::unique_ptr<QKImageBrowser> browser;

    quint64 numberOfImagesInBrowser(QKImageBrowser *) override { return quint64(items.size()); }
    // Runs on the browser's loading thread. The ask is counted before the gate, so a load held
    // there already shows in asks. The path of the file goes back to the browser through the
    // callback, while the picture is the return value.
    QImage imageBrowserImageForIndex(QKImageBrowser *b, quint64 index) override
    {
        asks.ref();
        if (QThread::currentThread() == qApp->thread())
            asksOnGuiThread.ref();
        if (gate)
            gate->acquire();
        // value() gives a null item for an index out of range, where at() would assert.
        return PreviewPlayFunction::getAttachmentImageWithItem(
            items.value(qsizetype(index)), source, [b](const QString &path) { b->setImagePath(path); });
    }
    void closeButtonClick() override
    {
        ++closes;
        if (window)
            window->close();
    }
    void exportImageAction() override
    {
        // An empty image path means that the picture exists only in memory, so the item's own
        // picture is written. Otherwise the shown file is copied, which keeps its bytes as they
        // are.
        const IOSBaseItemPtr item = items.value(qsizetype(browser->currentIndex()));
        const QString path = browser->imagePath();
        if (path.isEmpty())
            PreviewPlayFunction::exportImageFromNSImageInstance(item);
        else
            PreviewPlayFunction::exportImageActionWithItem(item, source, path);
    }

    // The browser's view on its own, without the modal run.
    QKImageBrowser *show(quint64 index)
    {
        // Replaces a browser from an earlier call. Source, delegate and index are set before
        // loadingImageNeedAnination(), because that call starts the load and the browser is
        // already loading when show() returns.
        browser = std::make_unique<QKImageBrowser>();
        browser->setDataSource(this);
        browser->setDelegate(this);
        browser->setCurrentIndex(index);
        browser->loadingImageNeedAnination(true);
        QWidget *view = browser->view();
        view->resize(800, 600);
        view->show();
        return browser.get();
    }
};

// True once loading has ended, whether the picture loaded or failed, so callers still check what
// is shown. False means that 10 seconds passed.
bool waitLoaded(QKImageBrowser *browser)
{
    return QTest::qWaitFor([browser] { return !browser->isLoading(); }, 10000);
}

// Without a picture this returns an invalid colour, which equals none of the colours the tests
// expect.
QColor shownColor(QKImageBrowser *browser)
{
    const QImage image = browser->browserView()->layerContentImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// Answers the export folder panel with folder (empty: cancels it), noting
// the folder it started in.
void answerFolderPanel(const QString &folder, QString *startedIn = nullptr)
{
    // Call this before the action that opens the panel, since that action does not return until
    // the panel closes. The string behind startedIn must live until then.
    whenModal([folder, startedIn](QWidget *modal) {
        auto *panel = qobject_cast<QFileDialog *>(modal);
        QVERIFY(panel);
        QCOMPARE(panel->objectName(), QStringLiteral("PreviewExportPanel"));
        // Read before setDirectory() below replaces the folder the panel opened with.
        if (startedIn)
            *startedIn = panel->directory().absolutePath();
        if (folder.isEmpty()) {
            panel->reject();
            return;
        }
        panel->setDirectory(folder);
        // accept() is protected in QFileDialog but public in QDialog. The call through the base
        // class is virtual and still runs the file dialog's own version.
        static_cast<QDialog *>(panel)->accept(); // QFileDialog::accept, as its Open button does
    });
}

// Runs action on the modal window of a name once it shows (other modal
// windows may come and go before it), or gives up after 10 s.
void whenModalNamed(const QString &name, std::function<void(QWidget *)> action)
{
    // The timer outlives this call and is polled by whichever event loop runs, including that of a
    // modal window. That is how the action gets to run while the caller is blocked.
    auto *timer = new QTimer;
    timer->setInterval(5);
    // Shared with the lambda, which needs the deadline after this function has returned.
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, name, action, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        const bool found = modal && modal->isVisible() && modal->objectName() == name;
        if (!found && !deadline->hasExpired())
            return;
        // Stopped before the action runs, because the action may turn the event loop again and
        // would otherwise be started a second time. The timer is inside its own signal here, so it
        // is deleted later and not at once.
        timer->stop();
        timer->deleteLater();
        if (found)
            action(modal);
    });
    timer->start();
}

// Answers the next message box with its right button, keeping its text.
void answerMessage(QString *shown)
{
    // The text is taken before the click, which closes the box. If the box never shows, the string
    // keeps its old value and the caller's comparison fails.
    whenModalNamed(QStringLiteral("MessageWindowController"), [shown](QWidget *box) {
        if (auto *field = box->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
            *shown = field->stringValue();
        QTest::mouseClick(box->findChild<QKColorButton *>(QStringLiteral("rightButton")), Qt::LeftButton);
    });
}

// A fresh root for every standard folder, and no device connected.
class Sandbox
{
public:
    // The root moves first, so whatever the two resets touch already lies in the temporary folder.
    Sandbox()
    {
        StandardPaths::setRootForTesting(dir.path());
        IOSDeviceManager::shareManager()->resetForTesting();
        CurrentDevice::shared()->setScannedDevice(nullptr);
    }
    // This body runs before the member dir is destroyed, so the standard folders stop pointing
    // into the temporary folder before it is deleted.
    ~Sandbox()
    {
        IOSDeviceManager::shareManager()->resetForTesting();
        CurrentDevice::shared()->setScannedDevice(nullptr);
        StandardPaths::setRootForTesting(QString());
    }
    QString path(const QString &relative) const { return dir.filePath(relative); }
    // A simulated device with media files, connected.
    IOSDevicePtr connectDevice(const QString &udid, const QHash<QString, QByteArray> &media)
    {
        // The folder depends on the udid alone. Connecting the same udid again rewrites its
        // description but leaves media files from the earlier call in place, so a test that wants
        // them gone has to remove them itself.
        const QString folder = dir.filePath(QStringLiteral("devices/") + udid);
        DeviceFolderFixture::writeJson(folder, DeviceFolderFixture::description(udid));
        for (auto it = media.begin(); it != media.end(); ++it)
            DeviceFolderFixture::writeMedia(folder, it.key(), it.value());
        return backend()->connect(folder);
    }
    QTemporaryDir dir;
};

} // namespace

// Drives the browser through its buttons and keys: stepping with wrap-around, failed loads, the
// locked state during a load, placement of the picture and the modal run. Most tests use Opener as
// data source and delegate, so each load and close passes through code that counts it.
class TestImageBrowser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void browsesWithButtonsAndKeys()
    {
        Sandbox box;
        Opener opener;
        const QList<QColor> colors {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < colors.size(); ++i) {
            const QString path = box.path(QStringLiteral("pictures/%1.png").arg(i));
            QVERIFY(writeFile(path, pngBytes(solid(colors[i]))));
            opener.items << attachment(path);
        }
        // Each step below waits for the load to end first, since input is ignored while a picture
        // loads.
        QKImageBrowser *browser = opener.show(0);
        QVERIFY(waitLoaded(browser));
        QCOMPARE(browser->indexText()->text(), QStringLiteral("1/3"));
        QCOMPARE(shownColor(browser), QColor(Qt::red));
        QCOMPARE(browser->imagePath(), box.path(QStringLiteral("pictures/0.png")));

        // Previous from the first wraps to the last, next from the last to the first.
        QTest::mouseClick(browser->previousBtn(), Qt::LeftButton);
        // Checked before the wait: the number changes at once, while the picture is still on its
        // way.
        QCOMPARE(browser->indexText()->text(), QStringLiteral("3/3"));
        QVERIFY(waitLoaded(browser));
        QCOMPARE(shownColor(browser), QColor(Qt::blue));
        QTest::keyClick(browser->view(), Qt::Key_Right);
        QCOMPARE(browser->indexText()->text(), QStringLiteral("1/3"));
        QVERIFY(waitLoaded(browser));
        QCOMPARE(shownColor(browser), QColor(Qt::red));
        QTest::mouseClick(browser->nextBtn(), Qt::LeftButton);
        QVERIFY(waitLoaded(browser));
        QTest::keyClick(browser->view(), Qt::Key_Left);
        QVERIFY(waitLoaded(browser));
        QCOMPARE(browser->indexText()->text(), QStringLiteral("1/3"));
        QCOMPARE(browser->imagePath(), box.path(QStringLiteral("pictures/0.png")));
        QVERIFY(browser->exportBtn()->isEnabled());
        QVERIFY(browser->loadingView()->isHidden());
        QVERIFY(browser->loadFailView()->isHidden());

        // Every picture was asked for off the GUI thread.
        QCOMPARE(opener.asks.loadAcquire(), 5);
        QCOMPARE(opener.asksOnGuiThread.loadAcquire(), 0);
    }

    void onePictureStaysOne()
    {
        Sandbox box;
        Opener opener;
        const QString path = box.path(QStringLiteral("one.png"));
        QVERIFY(writeFile(path, pngBytes(solid(Qt::yellow))));
        opener.items << attachment(path);
        QKImageBrowser *browser = opener.show(0);
        QVERIFY(waitLoaded(browser));
        // With one picture both directions wrap to the picture itself: from index 0 the next and
        // the previous index are 0 again.
        for (auto key : {Qt::Key_Left, Qt::Key_Right}) {
            QTest::keyClick(browser->view(), key);
            QVERIFY(waitLoaded(browser));
            QCOMPARE(browser->indexText()->text(), QStringLiteral("1/1"));
            QCOMPARE(shownColor(browser), QColor(Qt::yellow));
        }
        // Opening plus two key presses: a step onto the same picture still loads it anew.
        QCOMPARE(opener.asks.loadAcquire(), 3);
    }

    void missingPictureShowsFailure()
    {
        Sandbox box;
        Opener opener;
        const QString good = box.path(QStringLiteral("good.png"));
        QVERIFY(writeFile(good, pngBytes(solid(Qt::cyan))));
        // The first path is never written, so its load has to fail, and the good picture behind it
        // shows that the browser recovers.
        opener.items << attachment(box.path(QStringLiteral("gone.png"))) << attachment(good);
        QKImageBrowser *browser = opener.show(0);
        QVERIFY(waitLoaded(browser));
        QVERIFY(browser->loadFailView()->isVisible());
        QCOMPARE(browser->loadingText()->text(), QStringLiteral("Failed to load!"));
        QVERIFY(browser->loadingText()->isVisible());
        // There is nothing to export after a failure, but both step buttons stay enabled so that
        // the user can leave the broken picture.
        QVERIFY(!browser->exportBtn()->isEnabled());
        QVERIFY(browser->previousBtn()->isEnabled());
        QVERIFY(browser->nextBtn()->isEnabled());
        QVERIFY(browser->image().isNull());
        // The user moves on to a picture that loads.
        QTest::mouseClick(browser->nextBtn(), Qt::LeftButton);
        QVERIFY(waitLoaded(browser));
        QVERIFY(browser->loadFailView()->isHidden());
        QCOMPARE(shownColor(browser), QColor(Qt::cyan));
        QVERIFY(browser->exportBtn()->isEnabled());
    }

    void loadingLocksTheControls()
    {
        Sandbox box;
        Opener opener;
        QSemaphore gate;
        // The load stops at the gate until the test releases it, which makes the loading state
        // last long enough to be checked.
        opener.gate = &gate;
        for (int i = 0; i < 2; ++i) {
            const QString path = box.path(QStringLiteral("p%1.png").arg(i));
            QVERIFY(writeFile(path, pngBytes(solid(i ? Qt::magenta : Qt::gray))));
            opener.items << attachment(path);
        }
        QKImageBrowser *browser = opener.show(1);
        QVERIFY(browser->isLoading());
        QCOMPARE(browser->indexText()->text(), QStringLiteral("2/2"));
        QVERIFY(browser->loadingView()->isVisible());
        QCOMPARE(browser->loadingText()->text(), QStringLiteral("Loading…"));
        QVERIFY(!browser->previousBtn()->isEnabled());
        QVERIFY(!browser->nextBtn()->isEnabled());
        QVERIFY(!browser->exportBtn()->isEnabled());
        // The spinner turns while the picture loads.
        QTRY_VERIFY(browser->loadingView()->rotationZ() != 0.0);
        // Keys do nothing while a picture loads: one load at a time.
        QTest::keyClick(browser->view(), Qt::Key_Right);
        QCOMPARE(browser->indexText()->text(), QStringLiteral("2/2"));
        // More permits than the one load needs: a second load started by mistake would pass the
        // gate and show up in the count of asks instead of hanging.
        gate.release(10);
        QVERIFY(waitLoaded(browser));
        QCOMPARE(shownColor(browser), QColor(Qt::magenta));
        QCOMPARE(opener.asks.loadAcquire(), 1);
        QVERIFY(browser->loadingView()->isHidden());
    }

    void placement_data()
    {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("expected");
        // The margins are shared equally: (400 - 100) / 2 = 150 and (300 - 80) / 2 = 110. A small
        // picture is not enlarged.
        QTest::newRow("smaller: own size, centred")
            << QSizeF(400, 300) << QSizeF(100, 80) << QRectF(150, 110, 100, 80);
        // The width fits exactly, so the scale is 1 and only the height leaves a margin: (300 -
        // 100) / 2 = 100.
        QTest::newRow("as wide: scaled") << QSizeF(400, 300) << QSizeF(400, 100) << QRectF(0, 100, 400, 100);
        // Both sides are twice too large, so a scale of 0.5 fills the view with no margin.
        QTest::newRow("larger: scaled to fit")
            << QSizeF(400, 300) << QSizeF(800, 600) << QRectF(0, 0, 400, 300);
        // The height decides: 300 / 600 = 0.5, which makes the picture 50 wide and puts it at (400
        // - 50) / 2 = 175.
        QTest::newRow("tall: fit to height")
            << QSizeF(400, 300) << QSizeF(100, 600) << QRectF(175, 0, 50, 300);
        // An unset size must give an empty rectangle, not one computed from the invalid size of -1
        // by -1.
        QTest::newRow("no picture") << QSizeF(400, 300) << QSizeF() << QRectF();
    }
    void placement()
    {
        QFETCH(QSizeF, view);
        QFETCH(QSizeF, image);
        QFETCH(QRectF, expected);
        QCOMPARE(ImageBrowserView::placementRect(view, image), expected);
    }

    void drawsThePictureCentred()
    {
        ImageBrowserView view;
        view.resize(200, 100);
        // In a view of 200x100 this picture covers 90 to 110 across and 45 to 55 down, so (100,
        // 50) lies inside it and (5, 5) outside.
        view.setLayerContentImage(solid(Qt::red, QSize(20, 10)));
        QVERIFY(view.isShownAtOwnSize());
        const QImage drawn = view.grab().toImage();
        const qreal dpr = drawn.devicePixelRatio();
        // The grabbed image is in device pixels, so the points are multiplied by the pixel ratio
        // to hit the same places on a scaled screen.
        QCOMPARE(drawn.pixelColor(QPoint(100, 50) * dpr), QColor(Qt::red));
        QVERIFY(drawn.pixelColor(QPoint(5, 5) * dpr) != QColor(Qt::red));
        // Setting a null image takes the picture away, and its rectangle has to go with it.
        view.setLayerContentImage(QImage());
        QVERIFY(view.imageRect().isEmpty());
    }

    void modalRunEndsWhenClosed()
    {
        Sandbox box;
        QWidget mainWindow;
        mainWindow.setObjectName(QStringLiteral("MainWindow"));
        // Unusual numbers, so a browser window that ends up with the same geometry must have taken
        // it from this window.
        mainWindow.setGeometry(120, 90, 900, 620);
        mainWindow.show();
        Opener opener;
        const QString path = box.path(QStringLiteral("m.png"));
        QVERIFY(writeFile(path, pngBytes(solid(Qt::darkGreen))));
        opener.items << attachment(path);
        QRect frame;
        QString shownIndex;
        // Installed before openBrowser(), which returns only after the window has closed. The
        // results are kept in outer variables and compared once the modal run is over.
        whenModal([&](QWidget *window) {
            frame = window->geometry();
            QVERIFY(waitLoaded(opener.browser.get()));
            shownIndex = opener.browser->indexText()->text();
            QTest::mouseClick(opener.browser->closeBtn(), Qt::LeftButton);
        });
        // Fills opener.window and opener.browser before the modal run begins, which is why the
        // handler above can already use the browser. The click on the close button comes back
        // through closeButtonClick(), which closes the window and so ends the run.
        QKImageBrowser::openBrowser(&opener, 0, opener.window, opener.browser);
        // Back here: the window closed and the opener keeps both controllers.
        QCOMPARE(opener.closes, 1);
        QCOMPARE(frame, mainWindow.geometry());
        QCOMPARE(shownIndex, QStringLiteral("1/1"));
        QVERIFY(opener.browser && opener.window);
        QVERIFY(!opener.window->window()->isVisible());

        // Escape closes the window too.
        whenModal([&](QWidget *window) { QTest::keyClick(window, Qt::Key_Escape); });
        QKImageBrowser::openBrowser(&opener, 0, opener.window, opener.browser);
        QVERIFY(!opener.window->window()->isVisible());
    }
};

// Covers where the file behind a shown picture comes from. Files on a device are copied to the
// temporary folder first, and only from the scanned device; local files are shown from their own
// place, and pictures in memory need no file at all.
class TestPreviewCopies : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void copiesFromTheScannedDeviceOnly()
    {
        Sandbox box;
        const QString devicePath = QStringLiteral("DCIM/100APPLE/IMG_0001.JPG");
        // Both devices hold a file at the same path, red on the scanned one and blue on the other,
        // so a copy from the wrong device shows in its colour.
        const IOSDevicePtr scanned = box.connectDevice(kUdidA, {{devicePath, pngBytes(solid(Qt::red))}});
        box.connectDevice(kUdidB, {{devicePath, pngBytes(solid(Qt::blue))}});
        const IOSBaseItemPtr item = attachment(QString(), devicePath);

        // No device scan: nothing is copied from any device.
        QString path = QStringLiteral("unset");
        QVERIFY(PreviewPlayFunction::getAttachmentImageWithItem(
            item, DataDisplaySourceDevice, [&](const QString &p) {
                path = p;
            }).isNull());
        // The variable held "unset" before, so an empty value proves that the callback runs on
        // failure too and clears the path.
        QCOMPARE(path, QString());

        // The scanned device serves its own file, though another is connected.
        CurrentDevice::shared()->setScannedDevice(scanned);
        const QImage picture = PreviewPlayFunction::getAttachmentImageWithItem(
            item, DataDisplaySourceDevice, [&](const QString &p) { path = p; });
        QCOMPARE(picture.pixelColor(0, 0), QColor(Qt::red));
        const QString root = GlobalFunction::getTempDir();
        QVERIFY(path.startsWith(root + QLatin1Char('/')));
        QVERIFY(path.contains(kUdidA));
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("IMG_0001.JPG"));
        // QFile::permissions() may also report the rights of the current user as separate flags.
        // The mask below drops those, leaving the owner, group and other bits to compare with
        // owner-only access.
        const QFileDevice::Permissions ownerOnly
            = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        QCOMPARE(QFile::permissions(root)
                & (ownerOnly | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
            ownerOnly);

        // The copy is reused: the device is not asked again.
        backend()->disconnect(kUdidA);
        CurrentDevice::shared()->setScannedDevice(scanned);
        // While the scanned device is away no path is given, although its copy is still on disk.
        QCOMPARE(PreviewPlayFunction::getItemSavePathWithDevicePath(devicePath), QString());
        // Connecting again leaves the old media file in the device folder, so the next line
        // deletes it. With the file gone from the device, the path returned afterwards can only be
        // that of the earlier copy.
        box.connectDevice(kUdidA, {});
        QFile::remove(box.path(QStringLiteral("devices/") + kUdidA + QStringLiteral("/media/") + devicePath));
        QCOMPARE(PreviewPlayFunction::getItemSavePathWithDevicePath(devicePath), path);

        // Another connected device is refused while the scanned one is away.
        backend()->disconnect(kUdidA);
        // This is where a copy from the other device would land. Its absence below shows that the
        // file was not even fetched, beyond not being shown.
        const QString other = PreviewPlayFunction::previewPathForDevicePath(kUdidB, devicePath, false);
        QVERIFY(PreviewPlayFunction::getAttachmentImageWithItem(item, [&](const QString &p) {
            path = p;
        }).isNull());
        QCOMPARE(path, QString());
        QVERIFY(!QFileInfo::exists(other));
    }

    void otherSourcesNeverAskTheDevice()
    {
        Sandbox box;
        const QString devicePath = QStringLiteral("DCIM/100APPLE/IMG_0002.JPG");
        // The file is there on a connected and scanned device, so only the source passed with the
        // item keeps it from being fetched.
        CurrentDevice::shared()->setScannedDevice(
            box.connectDevice(kUdidA, {{devicePath, pngBytes(solid(Qt::red))}}));
        QString path = QStringLiteral("unset");
        QVERIFY(PreviewPlayFunction::getAttachmentImageWithItem(
            attachment(QString(), devicePath), DataDisplaySourceITunes, [&](const QString &p) {
                path = p;
            }).isNull());
        QCOMPARE(path, QString());
        // No copy may have been started either; an empty list also covers a temporary folder that
        // does not exist.
        QCOMPARE(filesUnder(GlobalFunction::getTempDir()), QStringList());
    }

    void inMemoryPictureComesWithItsPath()
    {
        auto item = attachment(QString());
        item->setThumb(solid(Qt::darkBlue));
        item->setThumbPath(QStringLiteral("/thumbs/a.png"));
        QString path;
        // The picture held by the item is returned directly, and its path is passed on as it
        // stands, without a check that such a file exists.
        QCOMPARE(PreviewPlayFunction::getAttachmentImageWithItem(
                     item, DataDisplaySourceITunes, [&](const QString &p) { path = p; })
                     .pixelColor(0, 0),
            QColor(Qt::darkBlue));
        QCOMPARE(path, QStringLiteral("/thumbs/a.png"));
    }

    void sameNamesInOtherFoldersStayApart()
    {
        Sandbox box;
        // The paths differ only in the folder, so copies stored by file name alone would overwrite
        // each other.
        const QString first = QStringLiteral("DCIM/100APPLE/IMG_0001.JPG");
        const QString second = QStringLiteral("DCIM/101APPLE/IMG_0001.JPG");
        CurrentDevice::shared()->setScannedDevice(box.connectDevice(
            kUdidA, {{first, pngBytes(solid(Qt::red))}, {second, pngBytes(solid(Qt::green))}}));

        // Both shown in one browser, each as itself.
        Opener opener;
        opener.source = DataDisplaySourceDevice;
        opener.items << attachment(QString(), first) << attachment(QString(), second);
        QKImageBrowser *browser = opener.show(0);
        QVERIFY(waitLoaded(browser));
        QCOMPARE(shownColor(browser), QColor(Qt::red));
        const QString firstCopy = browser->imagePath();
        QTest::keyClick(browser->view(), Qt::Key_Right);
        QVERIFY(waitLoaded(browser));
        QCOMPARE(shownColor(browser), QColor(Qt::green));
        QVERIFY(browser->imagePath() != firstCopy);
        // The step wraps from the second picture to the first. Seeing red again shows that the
        // second copy did not replace the first.
        QTest::keyClick(browser->view(), Qt::Key_Right);
        QVERIFY(waitLoaded(browser));
        QCOMPARE(shownColor(browser), QColor(Qt::red));

        // Local files of one name in two folders, too.
        const QString a = box.path(QStringLiteral("x/photo.png"));
        const QString b = box.path(QStringLiteral("y/photo.png"));
        QVERIFY(writeFile(a, pngBytes(solid(Qt::yellow))));
        QVERIFY(writeFile(b, pngBytes(solid(Qt::cyan))));
        Opener local;
        local.items << attachment(a) << attachment(b);
        // Opened at the second item, so a mix-up by file name would show yellow. The path compared
        // below is the original file, as local pictures are not copied for viewing.
        QKImageBrowser *localBrowser = local.show(1);
        QVERIFY(waitLoaded(localBrowser));
        QCOMPARE(shownColor(localBrowser), QColor(Qt::cyan));
        QCOMPARE(localBrowser->imagePath(), b);
    }
};

// Covers the name and content of exported pictures, with the folder panel answered by a prepared
// handler. A picture that has a file is copied byte for byte, one held in memory is written as
// PNG, and in neither case may an existing file be replaced.
class TestExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exportsTheShownPicture_data()
    {
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own name") << "IMG_7.jpg" << QStringList() << "IMG_7.jpg";
        // Both IMG_7.jpg and 1_IMG_7.jpg exist, so the counter in front of the name moves on to 2.
        QTest::newRow("taken: counted before the name")
            << "IMG_7.jpg" << QStringList {"IMG_7.jpg", "1_IMG_7.jpg"} << "2_IMG_7.jpg";
        // Names are compared without regard to case, so img_7.JPG counts as taken even where the
        // file system would keep both.
        QTest::newRow("taken in another case") << "IMG_7.jpg" << QStringList {"img_7.JPG"} << "1_IMG_7.jpg";
        QTest::newRow("no extension: png") << "3d0d7e5fb2ce2888" << QStringList() << "3d0d7e5fb2ce2888.png";
        // A leading dot would hide the exported file on Unix systems, so it becomes an underscore.
        QTest::newRow("hidden name shown") << ".secret.jpg" << QStringList() << "_secret.jpg";
        // The line feed and the character with code 1 become one underscore each.
        QTest::newRow("control characters") << QStringLiteral("a\nb\x01.jpg") << QStringList() << "a_b_.jpg";
    }
    void exportsTheShownPicture()
    {
        QFETCH(QString, localName);
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        Sandbox box;
        const QString source = box.path(QStringLiteral("backup/")) + localName;
        const QByteArray content = pngBytes(solid(Qt::red));
        QVERIFY(writeFile(source, content));
        const QString folder = box.path(QStringLiteral("chosen"));
        QDir().mkpath(folder);
        for (const QString &name : present)
            QVERIFY(writeFile(folder + QLatin1Char('/') + name, "old"));

        // Made without a path, so the helper leaves the item's name empty and the exported name
        // has to come from the file set on the next line.
        auto item = attachment(QString());
        item->setLocalPath(source);
        Opener opener;
        opener.items << item;
        QKImageBrowser *browser = opener.show(0);
        QVERIFY(waitLoaded(browser));
        QCOMPARE(browser->imagePath(), item->localPath());
        // The panel starts in the application's folder in the user's
        // documents folder (as the desktop names it, not always
        // ~/Documents), or in its nearest existing parent while it does not
        // exist.
        const QString documents = StandardPaths::documents();
        QDir().mkpath(documents);
        QString startedIn;
        answerFolderPanel(folder, &startedIn);
        QTest::mouseClick(browser->exportBtn(), Qt::LeftButton);
        QCOMPARE(startedIn, documents);
        // The content is PNG under a .jpg name in several rows. Equal bytes show that the file is
        // copied and not encoded again to suit its suffix.
        QCOMPARE(readFile(folder + QLatin1Char('/') + expected), content);
        for (const QString &name : present)
            QCOMPARE(readFile(folder + QLatin1Char('/') + name), QByteArray("old"));
        // One file more than before: a leftover partial file would be counted as well, even a
        // hidden one.
        QCOMPARE(filesUnder(folder).size(), present.size() + 1);
    }

    void exportFromTheKeyboard()
    {
        // Tab from the picture reaches Export and Space exports; Left and
        // Right still step through the pictures from there.
        Sandbox box;
        const QString source = box.path(QStringLiteral("backup/a.png"));
        QVERIFY(writeFile(source, pngBytes(solid(Qt::red))));
        const QString folder = box.path(QStringLiteral("chosen"));
        QDir().mkpath(folder);
        auto item = attachment(QString());
        item->setLocalPath(source);
        Opener opener;
        opener.items << item;
        QKImageBrowser *browser = opener.show(0);
        QVERIFY(waitLoaded(browser));
        QWidget *view = browser->view();
        // QApplication::focusWidget() reports a widget only in the active window, so the test
        // waits for activation before it sets the focus.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(browser->exportBtn()));
        // Prepared before the key press, because the press returns only when the panel has been
        // answered.
        answerFolderPanel(folder);
        QTest::keyClick(browser->exportBtn(), Qt::Key_Space);
        QCOMPARE(filesUnder(folder).size(), 1);
    }

    void hostileDeviceNamesStayInside_data()
    {
        QTest::addColumn<QString>("devicePath");
        // The last part of this path is "..", which joined to the chosen folder would name its
        // parent.
        QTest::newRow("parent folder") << "DCIM/..";
        QTest::newRow("dots") << "DCIM/...";
        // Backslashes separate folders on Windows and are ordinary characters in a file name
        // elsewhere, so they must not survive in the exported name on either.
        QTest::newRow("backslashes") << QStringLiteral("DCIM/..\\..\\evil.jpg");
        QTest::newRow("empty") << "";
    }
    void hostileDeviceNamesStayInside()
    {
        QFETCH(QString, devicePath);
        Sandbox box;
        const QString shown = box.path(QStringLiteral("preview.png"));
        QVERIFY(writeFile(shown, pngBytes(solid(Qt::green))));
        // The chosen folder sits one level below the folder that is searched, so a file written
        // one step too high is still found and fails the check.
        const QString parent = box.path(QStringLiteral("out"));
        const QString folder = parent + QStringLiteral("/chosen");
        QDir().mkpath(folder);
        answerFolderPanel(folder);
        PreviewPlayFunction::exportImageActionWithItem(
            attachment(QString(), devicePath), DataDisplaySourceDevice, shown);
        const QStringList written = filesUnder(parent);
        // Exactly one file, directly inside the chosen folder: "chosen/" at the start and no
        // second slash.
        QCOMPARE(written.size(), 1);
        QVERIFY2(written.first().startsWith(QStringLiteral("chosen/"))
                && written.first().count(QLatin1Char('/')) == 1,
            qPrintable(written.first()));
        QVERIFY(!written.first().contains(QLatin1Char('\\')));
    }

    void cancelWritesNothing()
    {
        Sandbox box;
        const QString shown = box.path(QStringLiteral("preview.png"));
        QVERIFY(writeFile(shown, pngBytes(solid(Qt::green))));
        const QString folder = box.path(QStringLiteral("chosen"));
        QDir().mkpath(folder);
        // The panel should open in the folder remembered under this key, which is compared with
        // startedIn below.
        UserDefaults::standard().setObject(folder, QStringLiteral("Kovamir_FirmwareSavePath"));
        QString startedIn;
        answerFolderPanel(QString(), &startedIn);
        PreviewPlayFunction::exportImageActionWithItem(attachment(shown), DataDisplaySourceITunes, shown);
        // Removed before the comparisons, since a failed one leaves the test at once and the key
        // would then change where later panels open.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("Kovamir_FirmwareSavePath"));
        QCOMPARE(startedIn, folder);
        QCOMPARE(filesUnder(folder), QStringList());
    }

    void failedCopyIsTold()
    {
        Sandbox box;
        const QString folder = box.path(QStringLiteral("chosen"));
        QDir().mkpath(folder);
        answerFolderPanel(folder);
        PreviewPlayFunction::exportImageActionWithItem(attachment(box.path(QStringLiteral("gone.jpg"))),
            DataDisplaySourceITunes, box.path(QStringLiteral("gone.jpg")));
        QString told;
        // Installed only after the export call has returned: the failure is told later, from the
        // event loop, and so is waited for with QTRY_COMPARE.
        answerMessage(&told);
        QTRY_COMPARE(told, QStringLiteral("The picture could not be exported."));
        QCOMPARE(filesUnder(folder), QStringList());
    }

    void inMemoryPictureBecomesPng()
    {
        Sandbox box;
        const QString folder = box.path(QStringLiteral("chosen"));
        QDir().mkpath(folder);
        auto item = attachment(QString());
        item->setThumb(solid(Qt::blue, QSize(33, 21)));
        // The same name twice forces a collision, and the last round has no name, which makes the
        // export fall back to a default one.
        for (const QString &name : {QStringLiteral("snap.png"), QStringLiteral("snap.png"), QString()}) {
            item->setName(name);
            // Shown through the browser: the picture has no file, so export
            // writes the picture itself.
            Opener opener;
            opener.items << item;
            QKImageBrowser *browser = opener.show(0);
            QVERIFY(waitLoaded(browser));
            QCOMPARE(browser->imagePath(), QString());
            answerFolderPanel(folder);
            QTest::mouseClick(browser->exportBtn(), Qt::LeftButton);
        }
        // Here the counter follows the name, giving snap_1.png, unlike the copies of files, where
        // it stands in front. The order is that of sorted characters: capitals before small
        // letters, and the dot before the underscore.
        QCOMPARE(filesUnder(folder), (QStringList {"Kovamir_Image.png", "snap.png", "snap_1.png"}));
        // Reading it explicitly as PNG proves the format, and the unusual size of 33x21 that the
        // picture was written in full.
        const QImage back(folder + QStringLiteral("/snap_1.png"), "PNG");
        QCOMPARE(back.size(), QSize(33, 21));
        QCOMPARE(back.pixelColor(5, 5), QColor(Qt::blue));
    }
};

// Follows a file from the play call through the wait window to the point where the system would
// open it. A recorder takes the place of that last step, so no player starts and the tests can
// read the copy that would have been played.
class TestPlay : public QObject
{
    Q_OBJECT
private:
    // Guards m_opened, because the recorder may be called from a thread other than the one running
    // the test.
    QMutex m_lock;
    QStringList m_opened;

    // Returns a copy made under the lock, so callers can look at it without holding the lock
    // themselves.
    QStringList opened()
    {
        QMutexLocker lock(&m_lock);
        return m_opened;
    }

private Q_SLOTS:
    void init()
    {
        {
            QMutexLocker lock(&m_lock);
            m_opened.clear();
        }
        // Each entry is the kind, a colon and the target, such as "file:" and a path; the tests
        // cut off those five characters with mid(5). Returning true reports the file as opened.
        Workspace::setRecorderForTesting([this](const QString &kind, const QString &target) {
            QMutexLocker lock(&m_lock);
            m_opened << kind + QLatin1Char(':') + target;
            return true;
        });
    }
    void cleanup()
    {
        // The recorder holds a pointer to this object, so it is dropped after each test and cannot
        // be called once the object is gone.
        Workspace::setRecorderForTesting({});
        GlobalFunction::setFreeSpaceOverrideForTesting(std::nullopt);
        // Waits for the last window to close, otherwise the next test's handler could catch a
        // window that is not its own.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void playsLocalItems_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("playedName");
        QTest::newRow("video without extension") << "5e1a2b3c4d"
                                                 << ""
                                                 << "5e1a2b3c4d.mp4";
        // "Unknown" is treated like a missing extension, and the copy gets .mp4 so that a player
        // can recognise it.
        QTest::newRow("video of unknown kind") << "clip"
                                               << "Unknown"
                                               << "clip.mp4";
        // The item's own extension is appended when the file name has none.
        QTest::newRow("audio") << "voice"
                               << "m4a"
                               << "voice.m4a";
        // The name already ends in the extension, which must not be added twice.
        QTest::newRow("named video") << "IMG_0007.MOV"
                                     << "MOV"
                                     << "IMG_0007.MOV";
    }
    void playsLocalItems()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, extension);
        QFETCH(QString, playedName);
        Sandbox box;
        const QString source = box.path(QStringLiteral("backup/") + fileName);
        QVERIFY(writeFile(source, "media bytes " + fileName.toUtf8()));
        auto item = attachment(source);
        item->setType(2);
        item->setExtension(extension);
        // Counts how often the wait window is shown; it has to exist before playing starts.
        ShowRecorder waits(QStringLiteral("ExportVideoWatiWindow"));
        PreviewPlayFunction::playAudioVideoWithItem(item, DataDisplaySourceITunes);
        QTRY_COMPARE(opened().size(), 1);
        const QString played = opened().first().mid(5);
        QVERIFY(opened().first().startsWith(QStringLiteral("file:")));
        QCOMPARE(QFileInfo(played).fileName(), playedName);
        // The copy in the temporary folder is played and not the original, which keeps its name
        // without a suffix.
        QVERIFY(played.startsWith(GlobalFunction::getTempDir() + QLatin1Char('/')));
        QCOMPARE(readFile(played), readFile(source));
        QCOMPARE(waits.shows, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void sameNamesAndChangedFilesPlayAsThemselves()
    {
        Sandbox box;
        const QString a = box.path(QStringLiteral("one/clip.mov"));
        const QString b = box.path(QStringLiteral("two/clip.mov"));
        QVERIFY(writeFile(a, "first clip"));
        QVERIFY(writeFile(b, "second clip, longer"));
        // Going back to the first file after the second shows that neither copy has taken the
        // other's place.
        for (const QString &source : {a, b, a}) {
            PreviewPlayFunction::playAudioVideoWithItem(attachment(source), DataDisplaySourceITunes);
            QTRY_VERIFY(!opened().isEmpty());
            // opened() returns a copy, so takeLast() does not shorten the real list. That is
            // cleared below under the lock, before the next round waits for a new entry.
            QCOMPARE(readFile(opened().takeLast().mid(5)), readFile(source));
            QMutexLocker lock(&m_lock);
            m_opened.clear();
        }
        // A copy made before the file changed is not played again.
        QVERIFY(writeFile(a, "first clip, edited since"));
        // The copy of the first text still exists, but the source has since grown from 10 to 24
        // bytes, so a fresh copy has to be made.
        PreviewPlayFunction::playAudioVideoWithItem(attachment(a), DataDisplaySourceITunes);
        QTRY_VERIFY(!opened().isEmpty());
        QCOMPARE(readFile(opened().constLast().mid(5)), QByteArray("first clip, edited since"));
    }

    void playsDeviceFilesOfTheScannedDevice()
    {
        Sandbox box;
        const QString devicePath = QStringLiteral("DCIM/100APPLE/IMG_0009.MOV");
        CurrentDevice::shared()->setScannedDevice(box.connectDevice(kUdidA, {{devicePath, "device video"}}));
        auto item = attachment(QString(), devicePath);
        item->setType(2);
        PreviewPlayFunction::playAudioVideoWithItem(item, DataDisplaySourceDevice);
        QTRY_COMPARE(opened().size(), 1);
        const QString played = opened().first().mid(5);
        // Playing uses the same path as the preview of that device file, so one copy can serve
        // both.
        QCOMPARE(played, PreviewPlayFunction::previewPathForDevicePath(kUdidA, devicePath, false));
        QCOMPARE(readFile(played), QByteArray("device video"));
    }

    void refusedOrFailedCopiesAreTold_data()
    {
        QTest::addColumn<bool>("fromDevice");
        QTest::newRow("another device connected") << true;
        QTest::newRow("local file gone") << false;
    }
    void refusedOrFailedCopiesAreTold()
    {
        QFETCH(bool, fromDevice);
        Sandbox box;
        const QString devicePath = QStringLiteral("DCIM/100APPLE/IMG_0010.MOV");
        // The connected device does hold the path that is asked for, so only the check of the
        // device's identity can refuse it.
        box.connectDevice(kUdidB, {{devicePath, "not the scanned device"}});
        // The scanned device was unplugged before.
        CurrentDevice::shared()->setScannedDevice(box.connectDevice(kUdidA, {}));
        backend()->disconnect(kUdidA);
        auto item = fromDevice ? attachment(QString(), devicePath)
                               : attachment(box.path(QStringLiteral("gone.mov")));
        ShowRecorder waits(QStringLiteral("ExportVideoWatiWindow"));
        QString told;
        // The handler looks for the message by name, so it passes over the wait window that shows
        // first.
        answerMessage(&told);
        PreviewPlayFunction::playAudioVideoWithItem(
            item, fromDevice ? DataDisplaySourceDevice : DataDisplaySourceITunes);
        QTRY_COMPARE(told, QStringLiteral("The file could not be copied, so it cannot be played."));
        QCOMPARE(waits.shows, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(opened(), QStringList());
        // A refused or failed copy must leave no partial file behind.
        QCOMPARE(filesUnder(GlobalFunction::getTempDir()), QStringList());
    }

    void notEnoughSpaceCopiesNothing()
    {
        Sandbox box;
        const QString source = box.path(QStringLiteral("big.mov"));
        QVERIFY(writeFile(source, "pretend this is large"));
        auto item = attachment(source);
        // The item claims 5 GiB while the real file is tiny, so the check must go by the item's
        // size. It is refused although 6 GiB are free: the space asked for is more than the size
        // alone.
        item->setSize(5LL * 1024 * 1024 * 1024);
        GlobalFunction::setFreeSpaceOverrideForTesting(6.0 * 1024 * 1024 * 1024);
        QString told;
        answerMessage(&told);
        PreviewPlayFunction::playAudioVideoWithItem(item, DataDisplaySourceITunes);
        // Compared without waiting: unlike a failed copy, this message is shown and answered
        // inside the play call.
        QCOMPARE(told, QStringLiteral("Insufficient disk space! The video can't be played."));
        QCOMPARE(opened(), QStringList());
        QCOMPARE(filesUnder(GlobalFunction::getTempDir()), QStringList());
    }

    void waitWindowAndCancel()
    {
        // Without a wait window (the user cancelled it) nothing is played.
        PreviewPlayFunction::playVideoWithPath(QStringLiteral("/tmp/whatever.mp4"));
        // A copy that finishes after the user has cancelled must not start a player, and the
        // absence of the wait window is what tells.
        QCOMPARE(opened(), QStringList());

        QString text;
        QString cancelTitle;
        // Texts are copied out before the click on Cancel closes the window, and compared after
        // the modal run.
        whenModal([&](QWidget *window) {
            QCOMPARE(window->objectName(), QStringLiteral("ExportVideoWatiWindow"));
            text = window->findChild<QLabel *>(QStringLiteral("remindText"))->text();
            auto *cancel = window->findChild<QKColorButton *>(QStringLiteral("cancelBtn"));
            cancelTitle = cancel->text();
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        // Returns only once the window is closed, here by the handler's click.
        PreviewPlayFunction::openExportVideoWindow();
        QCOMPARE(text, QStringLiteral("Loading the videos, it will take some time, please wait…"));
        QCOMPARE(cancelTitle, QStringLiteral("Cancel"));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    // Each test object lives only for its own run. The results are joined with OR, so a failure in
    // one class is not hidden by a later class that passes.
    auto run = [&](QObject &&test) { status |= QTest::qExec(&test, argc, argv); };
    run(TestImageBrowser());
    run(TestPreviewCopies());
    run(TestExport());
    run(TestPlay());
    return status;
}

#include "tst_preview.moc"
