// The reminder pane's pictures: read on a worker, the stand-in first, and
// nothing painted for an item no longer shown or into a closed pane.
#include "DetailPaneSamples.h"
#include "PicturePoints.h"

#include "ResultViews/RightCalendarViewController.h"
#include "ResultViews/private/PanePictures.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSReminderItem.h"

#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The pane's view in a shown window of the detail area's size.
struct DetailBox
{
    QWidget box;
    explicit DetailBox(QWidget *paneView)
    {
        auto *layout = new QVBoxLayout(&box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(paneView);
        box.resize(640, 900);
        box.show();
    }
};

// Lets the pane's picture loads run and their pictures arrive.
void settle(PanePictures *pictures)
{
    pictures->loader()->waitForIdle();
    QCoreApplication::sendPostedEvents();
}

// A reminder with one picture attachment of a colour, 400 by 200, as a file
// of dir.
std::shared_ptr<IOSReminderItem> reminderWithPicture(
    const QTemporaryDir &dir, const QString &title, QColor colour)
{
    auto attachment = std::make_shared<IOSAttachmentItem>();
    attachment->setType(1);
    attachment->setName(title + QStringLiteral(".png"));
    QFile file(dir.filePath(attachment->name()));
    file.open(QIODevice::WriteOnly);
    file.write(DetailPaneSamples::png(colour, 400, 200));
    attachment->setLocalPath(file.fileName());
    auto item = std::make_shared<IOSReminderItem>();
    item->setTitle(title);
    item->setAttachments({attachment});
    return item;
}

// The colour in the middle of the index-th picture a reminder pane shows.
QColor shownColour(RightCalendarViewController &pane, int index)
{
    const QImage picture
        = pane.reminderTextView()
              ->document()
              ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("attachment:%1").arg(index)))
              .value<QImage>();
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

} // namespace

class TestPanePictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reminderPicturesLoadOffTheGuiThread();
    void reminderPaneClosedWhilePictureLoads();
};

void TestPanePictures::reminderPicturesLoadOffTheGuiThread()
{
    QTemporaryDir dir;
    const auto red = reminderWithPicture(dir, QStringLiteral("Red"), Qt::red);
    const auto blue = reminderWithPicture(dir, QStringLiteral("Blue"), Qt::blue);
    RightCalendarViewController pane;
    DetailBox box(pane.view());
    // Every read waits to be let go and notes the thread it runs on.
    QSemaphore entered;
    QSemaphore gate;
    QMutex mutex;
    QList<QThread *> threads;
    const VisibleItemsLoader::Decoder read = pane.pictures()->decoder();
    pane.pictures()->loader()->setDecoder([&](const IOSBaseItemPtr &attachment) {
        {
            QMutexLocker locker(&mutex);
            threads << QThread::currentThread();
        }
        entered.release();
        gate.acquire();
        return read(attachment);
    });

    // The stand-in first, while the picture is read.
    pane.setupWithItem(red, IOSDataTypeReminder);
    QCOMPARE(pane.shownPictureSizes(), QList<QSize>({QSize(150, 150)}));
    QCOMPARE(pane.reminderTextView()->height(), 150 + 20 + 50);
    QVERIFY(entered.tryAcquire(1, 10000));

    // Another reminder while the first picture is read: that picture, late,
    // does not enter the second reminder's pane.
    pane.setupWithItem(blue, IOSDataTypeReminder);
    QCOMPARE(pane.shownPictureSizes(), QList<QSize>({QSize(150, 150)}));
    gate.release();
    // The second read has begun, so the first picture has been posted.
    QVERIFY(entered.tryAcquire(1, 10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(pane.shownPictureSizes(), QList<QSize>({QSize(150, 150)}));
    QCOMPARE(shownColour(pane, 0), PanePictures::standIn().pixelColor(75, 75));
    gate.release();
    settle(pane.pictures());
    QCOMPARE(pane.shownAttachments().first(), blue->attachments().first());
    QCOMPARE(pane.shownPictureSizes(), QList<QSize>({QSize(310, 155)}));
    QCOMPARE(pane.reminderTextView()->height(), 155 + 20 + 50);
    QCOMPARE(shownColour(pane, 0), QColor(Qt::blue));
    QCOMPARE(picturePoints(pane.reminderTextView()).size(), 1);

    // Back to the first: its picture, read before, shows at once.
    pane.setupWithItem(red, IOSDataTypeReminder);
    QCOMPARE(pane.shownPictureSizes(), QList<QSize>({QSize(310, 155)}));
    QCOMPARE(shownColour(pane, 0), QColor(Qt::red));
    QCOMPARE(threads.size(), 2);
    for (QThread *thread : std::as_const(threads))
        QVERIFY(thread != QCoreApplication::instance()->thread());
}

void TestPanePictures::reminderPaneClosedWhilePictureLoads()
{
    QTemporaryDir dir;
    const auto green = reminderWithPicture(dir, QStringLiteral("Green"), Qt::green);
    auto *pane = new RightCalendarViewController;
    pane->view()->resize(640, 900);
    pane->view()->show();
    QSemaphore entered;
    QSemaphore gate;
    const VisibleItemsLoader::Decoder read = pane->pictures()->decoder();
    pane->pictures()->loader()->setDecoder([&](const IOSBaseItemPtr &attachment) {
        entered.release();
        gate.acquire();
        return read(attachment);
    });
    pane->setupWithItem(green, IOSDataTypeReminder);
    QVERIFY(entered.tryAcquire(1, 10000));
    QPointer<QTextEdit> textView = pane->reminderTextView();
    // Closed while the picture is read: the read ends, nothing is painted
    // into the gone pane.
    gate.release();
    delete pane;
    QVERIFY(!textView);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

int runPanePictureTests(int argc, char **argv)
{
    TestPanePictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panepictures.moc"
