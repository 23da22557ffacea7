// Measures the iCloud Drive list and photo grid with many files of both
// sources: time to open, the cells alive (bounded by the visible area, not
// by the files), the longest GUI-thread stall while scrolling top to bottom,
// and peak memory.
//
//   bench_drive_views [files]                  measures (100,000 by default)
//   bench_drive_views --screenshots <folder>   drive-list-*.png, drive-photo-*.png
#include "ResultViews/GridPhotosCellViewController.h"
#include "ResultViews/GridThumbnailLoader.h"
#include "ResultViews/iCloudDiskListViewController.h"
#include "ResultViews/iCloudDiskListViewDelegate.h"
#include "ResultViews/iCloudDiskPhotoViewDelegate.h"
#include "ResultViews/iCloudDiskPhotosViewController.h"
#include "Controls/GXCollectionView.h"
#include "Controls/QKCheckBoxBtn.h"
#include "DataManager/IOSiCloudDiskModel.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Foundation/StandardPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

const QString AppleID = QStringLiteral("ada.lovelace@example.org");

// On Linux ru_maxrss is in kilobytes. It is a high-water mark that does not fall when memory is
// freed, so a reading covers everything the process has done up to then. If the call fails, the
// zeroed structure gives 0.
long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Checks the condition before handling events, so one that already holds returns at once. Returns
// false when the time runs out. The clock is read only between rounds, so a single long event can
// carry the wait past the limit.
template <typename Done> bool runUntil(Done done, int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Stands in for the screen that normally owns the views: it ignores selection changes and says
// that no scan is running. In measure() and screenshots() it is declared outside the blocks that
// hold the controllers, so it outlives the views that point to it.
struct Pane : QObject, iCloudDiskListViewDelegate, iCloudDiskPhotoViewDelegate
{
    void iCloudDiskListViewSelectionDidChanged(qint64) override { }
    void iCloudDiskPhotoViewSelectionDidChanged(qint64) override { }
    bool isParsingData() override { return false; }
    void backToGridView() override { }
};

// Puts a view without margins into a window of the given size and shows it, so the view gets
// exactly that size. The constructor handles no events; callers do so before they read or grab
// anything.
struct Host
{
    QWidget window;
    Host(QWidget *view, QSize size)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
        window.show();
    }
};

// A few pictures of different colours the photo items share.
QStringList writePictures(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(480, 360, QImage::Format_RGB32);
        // A step of 47 degrees keeps neighbouring pictures apart and gives no hue twice within 360
        // pictures: picture 8 gets 376 % 360 = 16. The ground colour lies 120 degrees further
        // round the circle.
        const QColor sky = QColor::fromHsv((i * 47) % 360, 90, 235);
        QPainter painter(&image);
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor::fromHsv((i * 47 + 120) % 360, 160, 150));
        painter.setPen(Qt::NoPen);
        // The remainder applies to i * 13 alone, so the centre runs from x = 120 to 359; picture
        // 19 gets 120 + 247 % 240 = 127. With the centre at y = 420 and a height of 360, only the
        // top of the ellipse, from y = 220 down, is in the picture.
        painter.drawEllipse(QPoint(120 + i * 13 % 240, 420), 260, 200);
        painter.setBrush(QColor(250, 220, 90));
        painter.drawEllipse(QPoint(380, 80), 36, 36);
        // Painting must be finished before the image is saved.
        painter.end();
        const QString path = QDir(folder).filePath(QStringLiteral("IMG_%1.JPG").arg(7100 + i));
        image.save(path, "JPG", 85);
        paths << path;
    }
    return paths;
}

// Kind 0 makes photo items with a path to a picture; other kinds make documents with a name and no
// path. For kind 0 the picture list must not be empty, as its size is the divisor that picks the
// picture.
IOSItemList driveItems(qint64 count, const QStringList &pictures, int kind)
{
    static const char *documents[] = {"Budget 2024.numbers", "Thesis draft.pages", "Lease agreement.pdf",
        "Packing list.txt", "Recipes.docx", "Flight tickets.pdf"};
    IOSItemList items;
    items.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        auto item = std::make_shared<IOSiCloudDiskItem>();
        item->setType(kind);
        // Items 0, 3, 6 and so on are marked as being on this computer and the other two thirds as
        // being in the account.
        item->setIsiCloudDisk(i % 3 != 0);
        if (kind == 0) {
            // Items share the pictures in turn: with 24 of them, item 24 points to the first
            // again. The number of files on disk thus does not grow with the item count, while the
            // shown names stay distinct.
            item->setPath(pictures.at(int(i % pictures.size())));
            item->setName(QStringLiteral("IMG_%1.JPG").arg(5000 + i));
            item->setExtension(QStringLiteral("JPG"));
        } else {
            const QString name = QString::fromLatin1(documents[i % 6]);
            // The first six documents keep their plain names and later ones get their index, so
            // item 6 is "Budget 2024.numbers (6)". The extension is taken from the plain name and
            // remains "numbers".
            item->setName(i < 6 ? name : QStringLiteral("%1 (%2)").arg(name).arg(i));
            item->setExtension(QFileInfo(name).suffix());
        }
        // Invented sizes from 40000 to 9039999 bytes, the same on each run; item 1 gets 47919.
        // They do not match the picture files.
        const qint64 size = 40000 + (i * 7919) % 9000000;
        item->setSize(size);
        item->setStrSize(QLocale::system().formattedDataSize(size));
        items << item;
    }
    return items;
}

// Builds the column settings in the form setTableSettings() takes: a "Columns" list of maps with
// an identifier and a width. The identifiers name the item values that driveItems() fills in.
QVariantMap tableSettings()
{
    QVariantList columns;
    columns << QVariantMap {{QStringLiteral("Identifier"), QStringLiteral("name")},
        {QStringLiteral("Width"), 330}}
            << QVariantMap {{QStringLiteral("Identifier"), QStringLiteral("extension")},
                   {QStringLiteral("Width"), 120}}
            << QVariantMap {
                   {QStringLiteral("Identifier"), QStringLiteral("strSize")}, {QStringLiteral("Width"), 120}};
    return QVariantMap {{QStringLiteral("Columns"), columns}};
}

// Returns the first folder of the type, or an empty pointer if the model has none.
GroupItemPtr folderOfType(IOSBaseModel &model, quint64 type)
{
    for (const GroupItemPtr &group : model.groupItems())
        if (group->type() == type)
            return group;
    return {};
}

// Scrolls the area top to bottom in steps of a screen; answers the longest
// step (the GUI thread is blocked for the whole of a step).
double scrollThrough(QScrollArea *area, QScrollBar *bar)
{
    double longest = 0;
    // Without an area the bar's page step is used, which is how the list's tables are scrolled.
    // The lower limit of 1 keeps the loop moving when the height or page step is 0.
    const int step = std::max(1, area ? area->viewport()->height() : bar->pageStep());
    // The maximum is read again in each round, so a range that changes while scrolling is
    // followed.
    for (int value = 0; value <= bar->maximum(); value += step) {
        QElapsedTimer clock;
        clock.start();
        bar->setValue(value);
        // Handled inside the timed step, so that the layout and painting caused by the new
        // position count towards the stall.
        QCoreApplication::processEvents();
        longest = std::max(longest, clock.nsecsElapsed() / 1e6);
    }
    return longest;
}

// Opens, scrolls and counts the list first and the grid second, each in its own block so that its
// controller and window are gone before the next part. Both models stay alive to the end, so the
// peak memory includes both sets of items. The temporary folder is removed when the function
// returns.
int measure(qint64 count)
{
    QTemporaryDir dir;
    StandardPaths::setRootForTesting(dir.filePath(QStringLiteral("root")));
    const QStringList pictures = writePictures(dir.filePath(QStringLiteral("pictures")), 24);
    Pane pane;
    std::printf("iCloud Drive views, %lld files of each kind (a third on this computer)\n",
        static_cast<long long>(count));

    IOSiCloudDiskModel documents;
    // The items are made before the clock starts, so the opening time leaves them out. Finding the
    // folder through groupItems() happens after the start and is included.
    documents.setItems(driveItems(count, pictures, 3));
    {
        QElapsedTimer clock;
        clock.start();
        iCloudDiskListViewController list;
        list.setModel(&documents);
        list.setTableSettings(tableSettings());
        list.setGroupItem(folderOfType(documents, GroupItemTypeDocument));
        list.setDelegate(&pane);
        list.setAppleID(AppleID);
        Host host(list.view(), QSize(1000, 640));
        QCoreApplication::processEvents();
        const qint64 open = clock.elapsed();
        // The list has two tables with a scroll bar each, so both are scrolled and the worse stall
        // is printed. The cell counts are read after scrolling and so include cells it left
        // behind.
        const double stall1 = scrollThrough(nullptr, list.tableView1()->verticalScrollBar());
        const double stall2 = scrollThrough(nullptr, list.tableView2()->verticalScrollBar());
        std::printf(
            "list: open %lld ms; cells alive %d + %d (rows in sight %d + %d); longest scroll step %.1f ms\n",
            static_cast<long long>(open), list.tableView1()->liveCellViewCount(),
            list.tableView2()->liveCellViewCount(), list.tableView1()->visibleRowCount(),
            list.tableView2()->visibleRowCount(), std::max(stall1, stall2));
    }

    IOSiCloudDiskModel photos;
    photos.setItems(driveItems(count, pictures, 0));
    {
        QElapsedTimer clock;
        clock.start();
        iCloudDiskPhotosViewController grid;
        grid.setModel(&photos);
        grid.setGroup(folderOfType(photos, GroupItemTypePhoto));
        grid.setDelegate(&pane);
        grid.setAppleID(AppleID);
        Host host(grid.view(), QSize(1000, 640));
        // The grid may still be reloading after the window is shown, so opening counts as done
        // only when that ends. The result is not checked: after a timeout, the printed time would
        // be about the 120000 ms limit.
        runUntil([&] { return !grid.collectionView()->isReloading(); });
        const qint64 open = clock.elapsed();
        const double stall = scrollThrough(grid.scrollView(), grid.scrollView()->verticalScrollBar());
        // Cells kept for reuse still exist as objects, so they count as alive along with the
        // visible ones.
        qsizetype alive = grid.collectionView()->visibleViewControllerArray().size()
            + grid.collectionView()->reusableViewControllerCount();
        std::printf("grid: open %lld ms; cells alive %lld; longest scroll step %.1f ms\n",
            static_cast<long long>(open), static_cast<long long>(alive), stall);
    }
    std::printf("peak memory %ld MB\n", peakKilobytes() / 1024);
    StandardPaths::setRootForTesting(QString());
    return 0;
}

int screenshots(const QString &out)
{
    QDir().mkpath(out);
    QTemporaryDir dir;
    StandardPaths::setRootForTesting(dir.filePath(QStringLiteral("root")));
    const QStringList pictures = writePictures(dir.filePath(QStringLiteral("pictures")), 24);
    Pane pane;
    // The list's size in the results screen of the main window at its
    // default size (the right pane less its filter strip).
    const QSize size(741, 420);

    IOSiCloudDiskModel documents;
    // Fourteen items give five on this computer (0, 3, 6, 9 and 12) and nine in the account, so
    // the picture shows both sources.
    documents.setItems(driveItems(14, pictures, 3));
    documents.items().at(1)->setSelected(1);
    documents.items().at(4)->setSelected(1);
    {
        iCloudDiskListViewController list;
        list.setModel(&documents);
        list.setTableSettings(tableSettings());
        list.setGroupItem(folderOfType(documents, GroupItemTypeDocument));
        list.setDelegate(&pane);
        list.setAppleID(AppleID);
        Host host(list.view(), size);
        QCoreApplication::processEvents();
        host.window.grab().save(QDir(out).filePath(QStringLiteral("drive-list-both.png")));
    }
    IOSiCloudDiskModel onlyAccount;
    // Of nine items, 0, 3 and 6 would be on this computer. The loop moves them to the account, so
    // the list has a single source. The cast needs no test because driveItems() makes only this
    // item type.
    IOSItemList accountItems = driveItems(9, pictures, 3);
    for (const IOSBaseItemPtr &item : accountItems)
        item_cast<IOSiCloudDiskItem>(item)->setIsiCloudDisk(true);
    onlyAccount.setItems(accountItems);
    {
        iCloudDiskListViewController list;
        list.setModel(&onlyAccount);
        list.setTableSettings(tableSettings());
        list.setGroupItem(folderOfType(onlyAccount, GroupItemTypeDocument));
        list.setDelegate(&pane);
        list.setAppleID(AppleID);
        Host host(list.view(), size);
        QCoreApplication::processEvents();
        host.window.grab().save(QDir(out).filePath(QStringLiteral("drive-list-account.png")));
    }
    IOSiCloudDiskModel photos;
    IOSItemList photoItems = driveItems(30, pictures, 0);
    photoItems.at(0)->setSelected(1);
    photoItems.at(4)->setSelected(1);
    photos.setItems(photoItems);
    {
        iCloudDiskPhotosViewController grid;
        grid.setModel(&photos);
        grid.setGroup(folderOfType(photos, GroupItemTypePhoto));
        grid.setDelegate(&pane);
        grid.setAppleID(AppleID);
        Host host(grid.view(), size);
        // Waits up to 30 seconds for the thumbnails, which arrive after the cells. The picture is
        // taken even if the time runs out.
        runUntil(
            [&] {
                const auto cells = grid.collectionView()->visibleViewControllerArray();
                // No cells means not ready. Without this test the loop below would find no
                // placeholder among zero cells and end the wait too early.
                if (grid.collectionView()->isReloading() || cells.isEmpty())
                    return false;
                for (ViewController *c : cells)
                    if (auto *cell = qobject_cast<GridPhotosCellViewController *>(c);
                        cell && cell->showsPlaceholder())
                        return false;
                return true;
            },
            30000);
        // One more round lets repaints requested by the last thumbnails happen before the window
        // is grabbed.
        QCoreApplication::processEvents();
        host.window.grab().save(QDir(out).filePath(QStringLiteral("drive-photo-groups.png")));
    }
    StandardPaths::setRootForTesting(QString());
    std::printf("Saved drive-list-both.png, drive-list-account.png and drive-photo-groups.png in %s\n",
        qPrintable(out));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(kovamir_resources);
    QApplication app(argc, argv);
    // Read from the application rather than argv, since Qt has by then taken out its own options,
    // such as -platform, and the positions below fit.
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--screenshots"))
        return screenshots(args.at(2));
    // Text that is not a number converts to 0, and zero or negative counts fall back to 100000.
    const qint64 count = args.size() >= 2 ? args.at(1).toLongLong() : 100000;
    return measure(count > 0 ? count : 100000);
}
