// The loader behind the grids, the chat pane and the detail panes: only
// items on screen wait for the worker, a picture for an item that left is
// kept but not delivered, clear() lets no late picture in, and a picture
// named by its file is shared between loaders once it could be read.

#include "ResultViews/VisibleItemsLoader.h"

#include "Sifterkit/IOSAttachmentItem.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

// A decoder that notes the items it reads, in order, and the reads on the
// GUI thread, and holds each read until the test lets it go.
struct Gate
{
    QSemaphore entered;
    QSemaphore open;
    QMutex mutex;
    QList<const IOSBaseItem *> order;
    std::atomic<int> guiCalls {0};

    VisibleItemsLoader::Decoder decoder()
    {
        return [this](const IOSBaseItemPtr &item) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++guiCalls;
            {
                QMutexLocker locker(&mutex);
                order << item.get();
            }
            entered.release();
            // Bounded, so that a failing test cannot hang the loader.
            open.tryAcquire(1, 10000);
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::red);
            return picture;
        };
    }
    QList<const IOSBaseItem *> reads()
    {
        QMutexLocker locker(&mutex);
        return order;
    }
};

IOSItemList makeItems(int count)
{
    IOSItemList items;
    for (int i = 0; i < count; ++i)
        items << std::make_shared<IOSAttachmentItem>();
    return items;
}

// Marks the screen's items, either the whole screen at once (chat pane,
// panes) or cell by cell as cells come and go (grids).
void showScreen(VisibleItemsLoader &loader, const IOSItemList &before, const IOSItemList &now, bool byCell)
{
    if (!byCell) {
        loader.setVisibleItems(now);
        return;
    }
    for (const IOSBaseItemPtr &item : before)
        loader.setItemVisible(item, false);
    for (const IOSBaseItemPtr &item : now)
        loader.setItemVisible(item, true);
}

QList<const IOSBaseItem *> itemsOf(const QSignalSpy &spy)
{
    QList<const IOSBaseItem *> items;
    for (const QList<QVariant> &arguments : spy)
        items << arguments.at(0).value<IOSBaseItemPtr>().get();
    return items;
}

// Reads the picture file an attachment names (the grids' way).
QImage readFile(const IOSBaseItemPtr &item)
{
    const auto attachment = item_cast<IOSAttachmentItem>(item);
    return attachment && !attachment->localPath().isEmpty() ? QImageReader(attachment->localPath()).read()
                                                            : QImage();
}

QString fileKey(const IOSBaseItemPtr &item)
{
    const auto attachment = item_cast<IOSAttachmentItem>(item);
    return attachment ? attachment->localPath() : QString();
}

} // namespace

class TestVisibleItemsLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onlyTheScreenWaits_data();
    void onlyTheScreenWaits();
    void clearLetsNoLatePictureIn();
    void namedPicturesAreSharedOnceRead();
};

void TestVisibleItemsLoader::onlyTheScreenWaits_data()
{
    QTest::addColumn<bool>("byCell");
    QTest::newRow("whole screen") << false;
    QTest::newRow("cell by cell") << true;
}

void TestVisibleItemsLoader::onlyTheScreenWaits()
{
    QFETCH(bool, byCell);
    Gate gate;
    const IOSItemList items = makeItems(8);
    const IOSItemList first = items.mid(0, 5);
    const IOSItemList second = items.mid(5);
    VisibleItemsLoader loader(QStringLiteral("test.pictures"), gate.decoder());
    QSignalSpy ready(&loader, &VisibleItemsLoader::pictureReady);

    // The first screen: its first read runs and holds, four wait.
    showScreen(loader, {}, first, byCell);
    for (const IOSBaseItemPtr &item : first)
        loader.requestPicture(item);
    QVERIFY(gate.entered.tryAcquire(1, 10000));

    // A jump before they were read: the four leave the queue at once, the
    // new screen's items are next.
    showScreen(loader, first, second, byCell);
    QCOMPARE(loader.droppedCount(), qint64(4));
    for (const IOSBaseItemPtr &item : second)
        loader.requestPicture(item);
    // Asked for while not on screen: nothing is queued.
    loader.requestPicture(first.at(3));
    QCOMPARE(loader.droppedCount(), qint64(5));

    gate.open.release(8);
    loader.waitForIdle();
    QCoreApplication::sendPostedEvents();
    const QList<const IOSBaseItem *> reads = gate.reads();
    QCOMPARE(reads,
        QList<const IOSBaseItem *>(
            {items.at(0).get(), items.at(5).get(), items.at(6).get(), items.at(7).get()}));
    QCOMPARE(gate.guiCalls.load(), 0);
    // The picture of the item that left is not delivered, but kept: back on
    // screen, it shows without another read.
    QCOMPARE(itemsOf(ready),
        QList<const IOSBaseItem *>({items.at(5).get(), items.at(6).get(), items.at(7).get()}));
    showScreen(loader, second, first, byCell);
    QVERIFY(!loader.cachedImage(items.at(0)).isNull());
    loader.requestPicture(items.at(0));
    loader.waitForIdle();
    QCOMPARE(gate.reads().size(), 4);
    QCOMPARE(loader.decodedCount(), qint64(4));
}

void TestVisibleItemsLoader::clearLetsNoLatePictureIn()
{
    Gate gate;
    const IOSItemList items = makeItems(1);
    const IOSBaseItemPtr item = items.first();
    VisibleItemsLoader loader(QStringLiteral("test.pictures"), gate.decoder());
    QSignalSpy ready(&loader, &VisibleItemsLoader::pictureReady);
    loader.setVisibleItems(items);
    loader.requestPicture(item);
    QVERIFY(gate.entered.tryAcquire(1, 10000));

    // Another conversation while the read runs, with the same item on
    // screen: the old read's picture reaches neither the cache nor the view.
    loader.clear();
    loader.setVisibleItems(items);
    gate.open.release(1);
    loader.waitForIdle();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(ready.size(), 0);
    QVERIFY(!loader.cachedPicture(item, nullptr));
    QCOMPARE(loader.cache()->bytes(), qint64(0));

    // Asked for again, it is read afresh and delivered.
    loader.requestPicture(item);
    gate.open.release(1);
    QVERIFY(ready.wait(10000));
    QCOMPARE(gate.reads().size(), 2);
    QVERIFY(loader.cachedPicture(item, nullptr));
}

void TestVisibleItemsLoader::namedPicturesAreSharedOnceRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("late.png"));
    const auto one = std::make_shared<IOSAttachmentItem>();
    const auto other = std::make_shared<IOSAttachmentItem>();
    one->setLocalPath(path);
    other->setLocalPath(path);
    auto cache = std::make_shared<PictureCache>(1024 * 1024);
    VisibleItemsLoader first(QStringLiteral("test.first"), &readFile);
    VisibleItemsLoader second(QStringLiteral("test.second"), &readFile);
    first.setCache(cache, &fileKey);
    second.setCache(cache, &fileKey);
    QSignalSpy ready(&first, &VisibleItemsLoader::pictureReady);
    first.setItemVisible(one, true);
    second.setItemVisible(other, true);

    // The file is not there yet: no picture, and none kept.
    first.requestPicture(one);
    QVERIFY(ready.wait(10000));
    QVERIFY(ready.last().at(1).value<QImage>().isNull());
    QVERIFY(!first.cachedPicture(one, nullptr));

    // Once it is, the next request reads it, and the other loader's item of
    // the same file has it without a read of its own.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(path));
    first.requestPicture(one);
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.last().at(1).value<QImage>().size(), QSize(20, 10));
    QCOMPARE(second.cachedImage(other).size(), QSize(20, 10));
    second.requestPicture(other);
    second.waitForIdle();
    QCOMPARE(second.decodedCount(), qint64(0));
    QCOMPARE(first.decodedCount(), qint64(2));

    // Under its own identity an item without a picture is known as such: it
    // is not read again.
    VisibleItemsLoader own(QStringLiteral("test.own"), &readFile);
    const auto none = std::make_shared<IOSAttachmentItem>();
    own.setItemVisible(none, true);
    own.requestPicture(none);
    own.waitForIdle();
    QImage known;
    QVERIFY(own.cachedPicture(none, &known));
    QVERIFY(known.isNull());
    own.requestPicture(none);
    own.waitForIdle();
    QCOMPARE(own.decodedCount(), qint64(1));
}

QTEST_MAIN(TestVisibleItemsLoader)
#include "tst_visibleitemsloader.moc"
