// The pictures of the chat pane's bubbles: painting reads no file and decodes
// nothing on the GUI thread; a placeholder shows until the picture loader
// answers; loads of rows scrolled away are dropped, and a late picture lands
// in its own row only.

#include "ChatFixture.h"

#include "ResultViews/RWChatTableView.h"
#include "ResultViews/RWMessageCellView.h"
#include "ResultViews/RWMessageListModel.h"
#include "ResultViews/RightMessageViewController.h"
#include "ResultViews/VisibleItemsLoader.h"

#include <QApplication>
#include <QFileInfo>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace ChatFixture;

namespace {

bool near(QRgb a, const QColor &b, int tolerance = 24)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance
        && qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// Whether any pixel of the viewport is near the colour.
bool shows(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (near(image.pixel(x, y), color, 12))
                return true;
        }
    }
    return false;
}

// A decoder that counts its calls (and those on the GUI thread) and lets a
// load finish only when the test opens the gate for it.
struct Gate
{
    QSemaphore open;
    std::atomic<int> calls {0};
    std::atomic<int> guiCalls {0};

    VisibleItemsLoader::Decoder decoder()
    {
        return [this](const IOSBaseItemPtr &attachment) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++guiCalls;
            ++calls;
            // Bounded, so that a failing test cannot hang the loader.
            open.tryAcquire(1, 10000);
            return KPMSizeManager::loadAttachmentPicture(attachment);
        };
    }
};

struct Pane
{
    RightMessageViewController controller;

    Pane()
    {
        controller.view()->resize(720, 640);
        controller.view()->show();
    }
    RWChatTableView *table() const { return controller.chatTableView(); }
    RWMessageListModel *model() const { return controller.messageModel(); }
    VisibleItemsLoader *loader() const { return model()->pictureLoader(); }
    void open(const IOSBaseItemPtr &conversation)
    {
        controller.setItems(conversation);
        controller.reloadData();
        controller.scrollToBottom();
        QCoreApplication::processEvents();
    }
    // What the viewport shows now (painting it).
    QImage shown() const { return table()->viewport()->grab().toImage(); }
    // The centre-left of the row's bubble, in viewport pixels.
    QPoint bubblePoint(int row) const
    {
        const QRect rect = table()->visualRect(model()->index(row));
        const RWMessageCellLayout layout = RWMessageCellLayout::make(
            model()->rowAt(row), table()->viewport()->width(), controller.cellView()->isGroup());
        return rect.topLeft() + QPoint(int(layout.bubble.left()) + 8, int(layout.bubble.center().y()));
    }
    QRgb pixelOf(int row) const
    {
        const QPoint at = bubblePoint(row);
        return shown().pixel(at);
    }
};

// A picture message whose picture is only in a file, as a backup holds it.
IOSBaseSingleItemPtr addFilePicture(Builder &b, const QString &path, const QColor &color)
{
    picture(120, 90, color).save(path, "PNG");
    auto message = b.add(QString(), true);
    auto attachment = b.attach(message, 1);
    attachment->setName(QFileInfo(path).fileName());
    attachment->setMediaType(1);
    attachment->setLocalPath(path);
    return message;
}

const QColor kRed(210, 30, 30);
const QColor kBlue(30, 40, 210);
const QColor kGreen(30, 170, 40);

} // namespace

class TestChatPictures : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The real picture road: the attachment's file.
        KPMSizeManager::setAttachmentImageSourceForTesting({});
    }
    void cleanup() { installImageSource(); }

    void placeholderFirstThenPictureOffTheGuiThread()
    {
        QTemporaryDir dir;
        Builder b(App::Sms, QStringLiteral("Mara"), QStringLiteral("+46701234567"));
        b.add(QStringLiteral("Look"), true);
        addFilePicture(b, dir.filePath(QStringLiteral("red.png")), kRed);
        b.add(QStringLiteral("and this"), true);
        addFilePicture(b, dir.filePath(QStringLiteral("blue.png")), kBlue);
        Gate gate; // outlives the pane, whose loader may still hold a load
        Pane pane;
        pane.loader()->setDecoder(gate.decoder());
        pane.open(b.finish());
        // Sizing read the files' headers: the bubbles have the pictures' size.
        QCOMPARE(pane.model()->rowAt(1).bubble, QSizeF(120, 90));

        // Painted before any load finished: placeholders, no picture.
        const QImage before = pane.shown();
        QVERIFY(!shows(before, kRed));
        QVERIFY(!shows(before, kBlue));
        QVERIFY(!near(before.pixel(pane.bubblePoint(1)), kRed, 40));

        gate.open.release(2);
        QTRY_VERIFY(near(pane.pixelOf(1), kRed));
        QTRY_VERIFY(near(pane.pixelOf(3), kBlue));
        // Repaints draw the cached pictures: each was decoded once, never on
        // the GUI thread.
        pane.table()->viewport()->repaint();
        pane.loader()->waitForIdle();
        QCOMPARE(gate.calls.load(), 2);
        QCOMPARE(gate.guiCalls.load(), 0);
        QVERIFY(pane.loader()->cache()->bytes() > 0);
    }

    void latePictureLandsInItsOwnRow()
    {
        QTemporaryDir dir;
        Builder b(App::Sms, QStringLiteral("Mara"), QStringLiteral("+46701234567"));
        addFilePicture(b, dir.filePath(QStringLiteral("top.png")), kRed);
        for (int i = 0; i < 30; ++i)
            b.add(QStringLiteral("Message %1").arg(i), i % 2);
        addFilePicture(b, dir.filePath(QStringLiteral("b.png")), kBlue);
        addFilePicture(b, dir.filePath(QStringLiteral("c.png")), kGreen);
        const auto conversation = b.finish();
        Gate gate; // outlives the pane, whose loader may still hold a load
        Pane pane;
        pane.loader()->setDecoder(gate.decoder());
        pane.open(conversation);
        const int bottomB = pane.model()->rowCount() - 2;
        const int bottomC = pane.model()->rowCount() - 1;
        // B and C on screen: B's load starts (and waits), C's is queued.
        pane.shown();
        QTRY_COMPARE(gate.calls.load(), 1);

        // Scrolled to the top before either arrived: the top picture is asked
        // for; C's queued load is dropped, B's running one still ends.
        pane.table()->scrollTo(pane.model()->index(0), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        const QImage top = pane.shown();
        QVERIFY(!shows(top, kRed));
        gate.open.release(2);
        QTRY_VERIFY(near(pane.pixelOf(0), kRed));
        pane.loader()->waitForIdle();
        QCOMPARE(pane.loader()->droppedCount(), qint64(1));
        QCOMPARE(gate.calls.load(), 2);
        // B arrived while its row was away: nothing of it on this screen.
        QCoreApplication::processEvents();
        QVERIFY(!shows(pane.shown(), kBlue));

        // Back at the bottom: B from the cache at once, C loads again.
        pane.controller.scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(near(pane.pixelOf(bottomB), kBlue));
        gate.open.release(1);
        QTRY_VERIFY(near(pane.pixelOf(bottomC), kGreen));
        QVERIFY(!near(pane.pixelOf(bottomB), kGreen, 40));
        QCOMPARE(gate.calls.load(), 3);
        QCOMPARE(gate.guiCalls.load(), 0);
    }

    void anotherConversationForgetsPendingPictures()
    {
        // A load that ends after the pane shows another conversation reaches
        // no row of it.
        QTemporaryDir dir;
        Builder first(App::Sms, QStringLiteral("Mara"), QStringLiteral("+46701234567"));
        addFilePicture(first, dir.filePath(QStringLiteral("red.png")), kRed);
        Builder second(App::Sms, QStringLiteral("Bo"), QStringLiteral("+46705550177"));
        second.add(QStringLiteral("Hello"), true);
        addFilePicture(second, dir.filePath(QStringLiteral("blue.png")), kBlue);
        Gate gate; // outlives the pane, whose loader may still hold a load
        Pane pane;
        pane.loader()->setDecoder(gate.decoder());
        pane.open(first.finish());
        pane.shown();
        QTRY_COMPARE(gate.calls.load(), 1);
        pane.open(second.finish());
        gate.open.release(2);
        QTRY_VERIFY(near(pane.pixelOf(1), kBlue));
        pane.loader()->waitForIdle();
        QCoreApplication::processEvents();
        QVERIFY(!shows(pane.shown(), kRed));
        QCOMPARE(gate.guiCalls.load(), 0);
    }
};

int runPictureTests(int argc, char *argv[])
{
    TestChatPictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chatpictures.moc"
