// Measures the photo grid with many generated photos: time to the first
// screen with its thumbnails, time to scroll from top to bottom, the most
// cells alive, thumbnail loads run, cache bytes against the cache's bound, the
// longest stall of the GUI thread while thumbnails load, the longest stall of
// the whole run (opening until laid out, scrolling, jumps;
// bench/common/StallMeter.h), and peak memory.
//
//   bench_photo_grid [photos]                  measures (100,000 by default)
//   bench_photo_grid --screenshots <folder>    pictures of the three grids
#include "StallMeter.h"

#include "ResultViews/AttachPhotoViewController.h"
#include "ResultViews/GridPhotosCellViewController.h"
#include "ResultViews/GridThumbnailLoader.h"
#include "ResultViews/RightGridViewController.h"
#include "ResultViews/RightPhotosViewController.h"
#include "Controls/GXCollectionView.h"
#include "Controls/VXCollectionView.h"
#include "DataManager/IOSAttachmentModel.h"
#include "DataManager/IOSPhotoModel.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSPhotoItem.h"
#include "Foundation/StandardPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Linux counts ru_maxrss in kilobytes and keeps it as a high-water mark, so it never falls during
// a run. What measure prints at its end therefore also covers drawing the pictures and building
// the model.
long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Turns the event loop until done() holds, and gives false once timeoutMs has passed (ten minutes
// by default). done() is asked before events run, so a condition that already holds costs no turn
// of the loop. It runs on the GUI thread between events and must be cheap, or it would show up in
// the stalls being measured.
template <typename Done> bool runUntil(Done done, int timeoutMs = 600000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // The limit of 20 ms ends a round that keeps finding new events, so that done() and the
        // timeout are looked at again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A landscape-like picture: a sky, a sun and two hills in colours of seed.
QImage landscape(int seed, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // 47 shares no factor with 360, so 360 seeds in a row give 360 different hues; seed 8 gives
    // 376 % 360 = 16. The shapes depend on seed % 5 and seed % 3, which both divide 360, so seed
    // 360 draws the same picture as seed 0.
    const int hue = (seed * 47) % 360;
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 60, 255));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 255));
    const int r = size.height() / 7;
    // The sun stands at two to six eighths of the width: for 640 pixels at x = 160, 240, 320, 400
    // or 480. With a height of 480 its centre is at y = 120 and r is 68, so it stays inside the
    // picture.
    p.drawEllipse(QPoint(size.width() * (2 + seed % 5) / 8, size.height() / 4), r, r);
    for (int hill = 0; hill < 2; ++hill) {
        QPainterPath path;
        // The far hill starts at 55 percent of the height and the near one at 70, which is y = 264
        // and 336 for 480 pixels. The loop paints the far one first because the near one has to
        // cover it.
        const int base = size.height() * (hill == 0 ? 55 : 70) / 100;
        path.moveTo(0, size.height());
        path.lineTo(0, base);
        // y grows downwards: the first control point lifts the curve by a fifth of the height,
        // less 0, 10 or 20 pixels by seed, and the second pulls it below base before it ends a
        // tenth above.
        path.cubicTo(size.width() / 3, base - size.height() / 5 + (seed % 3) * 10, size.width() * 2 / 3,
            base + size.height() / 6, size.width(), base - size.height() / 10);
        path.lineTo(size.width(), size.height());
        // The second hill gets more saturation (180 after 140) and less brightness (120 after
        // 170), which makes it look nearer.
        p.setBrush(QColor::fromHsv((hue + 90 + hill * 20) % 360, 140 + hill * 40, 170 - hill * 50));
        p.drawPath(path);
    }
    return image;
}

// Picture i is drawn from seed i and its path stands at index i of the result, so callers can pick
// files by number and two runs get the same pictures.
QStringList writePictures(const QString &folder, int count, QSize size)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i));
        landscape(i, size).save(path, "JPG", 80);
        paths << path;
    }
    return paths;
}

// Builds photos whose names, days and flags follow from the index alone, so runs with the same
// count can be compared. files must not be empty and perDay must not be zero, since both are
// divisors. Photos share files: 100,000 of them over 3000 files use each file 33 or 34 times.
IOSItemList generatePhotos(qint64 count, const QStringList &files, int perDay)
{
    IOSItemList items;
    items.reserve(count);
    const QDate first(2024, 1, 1);
    for (qint64 i = 0; i < count; ++i) {
        auto item = std::make_shared<IOSPhotoItem>();
        // Items 5, 28, 51 and so on are videos, and items 3, 100, 197 and so on are deleted. The
        // two cycles have different lengths, so both kinds are spread over many days.
        const bool video = i % 23 == 5;
        const bool deleted = i % 97 == 3;
        // The number is padded to six digits: item 5 becomes IMG_000005.MOV and item 6 becomes
        // IMG_000006.JPG.
        item->setName(QStringLiteral("IMG_%1.%2").arg(i, 6, 10, QLatin1Char('0')).arg(video ? "MOV" : "JPG"));
        item->setIsVideo(video);
        item->setIsDeleted(deleted ? 1 : 0);
        // Whole-number division puts perDay items in a row on one day. With 40 a day, items 0 to
        // 39 get 2024-01-01 and item 40 starts 2024-01-02; 100,000 items make 2500 days.
        item->setGroupTitle(first.addDays(i / perDay).toString(Qt::ISODate));
        const QString file = files.at(qsizetype(i % files.size()));
        // The file is a JPEG picture for both kinds. A video therefore gets it as its ready
        // thumbnail and not as its own file, which would have to be a movie.
        if (video)
            item->setThumbPath(file);
        else
            item->setLocalPath(file);
        items << item;
    }
    return items;
}

// A window of the grid's size with the controller's view in it.
struct Host
{
    QWidget window;
    Host(ViewController *controller, QSize size)
    {
        // addWidget makes the window the parent of the controller's view, so the view is destroyed
        // with the Host. In each use here the Host is declared after its controller and so goes
        // first.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller->view());
        // The size is set before show, so that the first layout is already made for the measured
        // size.
        window.resize(size);
        window.show();
    }
};

// One delegate for the three kinds of grid. It ignores what they report and answers that no data
// is being parsed, so a grid can take the model as complete. It is declared before the grids that
// point to it and so outlives them.
class Pane : public QObject,
             public RightPhotosViewDelegate,
             public RightGridViewDelegate,
             public AttachPhotoViewDelegate
{
public:
    void rightPhotosViewSelectionDidChanged(qint64) override { }
    bool isParsingData() override { return false; }
    void cellViewDoubleClickWithGroup(const GroupItemPtr &, IOSBaseModel *, const QVariantMap &) override { }
    void rightGridViewSelectionDidChanged(qint64) override { }
    void attachPhotoViewSelectionDidChanged(qint64) override { }
    void backToGridView() override { }
};

// Tells whether the screen is complete: the grid is not reloading, at least one cell is in view,
// and each cell in view has its image instead of the placeholder. The waits in measure and in
// screenshots poll it between events.
bool visibleCellsHaveThumbnails(RightPhotosViewController &grid)
{
    GXCollectionView *view = grid.collectionView();
    if (view->isReloading())
        return false;
    const QRectF visible = view->visibleRect();
    int shown = 0;
    for (ViewController *c : view->visibleViewControllerArray()) {
        auto *cell = qobject_cast<GridPhotosCellViewController *>(c);
        // Cells that are hidden or outside the visible rectangle may still be in the array; they
        // must not hold up the wait, since their thumbnails may not be wanted any more.
        if (!cell || !cell->view()->isVisible() || !visible.intersects(cell->view()->geometry()))
            continue;
        ++shown;
        if (cell->showsPlaceholder() || !cell->hasImage())
            return false;
    }
    // Without a cell in view the answer is no, or a grid that has not made its cells yet would
    // pass for a finished one.
    return shown > 0;
}

// Runs the phases in a fixed order on one grid: opening, waiting for the first thumbnails,
// settling, scrolling, then jumps. Later phases find the cells and the cache as the earlier ones
// left them, so changing the order changes the numbers.
int measure(qint64 count)
{
    QTemporaryDir dir;
    // The root is moved into the temporary directory before the model and the grid exist, so that
    // they start with it.
    StandardPaths::setRootForTesting(dir.filePath(QStringLiteral("root")));
    std::printf("Generating %lld photos over 3000 picture files...\n", static_cast<long long>(count));
    const QStringList files = writePictures(dir.filePath(QStringLiteral("pictures")), 3000, QSize(640, 480));
    IOSPhotoModel model(IOSDataTypePhoto);
    model.setDataSource(DataDisplaySourceITunes);
    model.setItems(generatePhotos(count, files, 40));
    const qint64 groups = model.filteredGroupItems().size();
    // What the application has done long before a grid opens (fonts, style,
    // the first window) is done here first, so that it does not count.
    {
        QWidget warm;
        auto *layout = new QVBoxLayout(&warm);
        layout->addWidget(new QLabel(QStringLiteral("Warm-up 0123456789")));
        warm.resize(300, 100);
        warm.show();
        // grab draws the widget into a pixmap at once, so text and style are really used here and
        // not only when a paint event arrives.
        warm.grab();
        QCoreApplication::processEvents();
    }
    Pane pane;
    RightPhotosViewController grid;
    grid.setModel(&model);
    grid.setDelegate(&pane);

    // heartbeat covers just the waits for thumbnails and is started again for each of them, while
    // opening, scrolling and jumping each cover a whole phase.
    StallMeter heartbeat;
    StallMeter opening;
    QElapsedTimer clock;
    // The clock starts before the window is made, so the layout time includes creating and showing
    // it. The first-screen time is read from the same clock and thus contains the layout time.
    clock.start();
    opening.start();
    Host host(&grid, QSize(1000, 700));
    GXCollectionView *view = grid.collectionView();
    // Having cells is part of the condition because a grid that has not begun its first reload is
    // not reloading either.
    runUntil([&] { return !view->isReloading() && !view->visibleViewControllerArray().isEmpty(); });
    const qint64 layoutMs = clock.elapsed();
    // From here on the GUI thread only waits for thumbnails.
    heartbeat.start();
    runUntil([&] { return visibleCellsHaveThumbnails(grid); });
    const qint64 firstScreenMs = clock.elapsed();
    const double firstScreenStall = heartbeat.longestMs();

    // The grid lays out once more when its scroll bar appears (the rows get
    // narrower); scrolling starts once that is done, as a user's would. The
    // opening's stalls count until then.
    QElapsedTimer quiet;
    quiet.start();
    // Each look that finds a reload sets the quiet time back to zero, so the wait ends only after
    // more than 300 ms in which no look found one.
    runUntil([&] {
        if (view->isReloading())
            quiet.restart();
        return quiet.elapsed() > 300;
    });
    opening.stop();
    // Scroll from top to bottom in half-screen steps, letting the event loop
    // turn between steps as a wheel does.
    QScrollBar *bar = grid.scrollView()->verticalScrollBar();
    // Half a viewport per step keeps half of the old screen in view. A viewport 700 pixels high
    // gives steps of 350.
    const int step = grid.scrollView()->viewport()->height() / 2;
    // This counts the cells that exist as children of the view, on screen or not, since the number
    // is meant to show how many the grid keeps for a long list.
    qsizetype mostCells = view->findChildren<GridPhotosCellViewController *>().size();
    QList<double> stepMs;
    clock.restart();
    QElapsedTimer stepClock;
    StallMeter scrolling;
    scrolling.start();
    // The maximum is read anew on each turn, because a layout during scrolling can change it. The
    // last step is cut to the maximum, which ends the loop.
    while (bar->value() < bar->maximum()) {
        stepClock.start();
        bar->setValue(std::min(bar->maximum(), bar->value() + step));
        // The first call handles the scroll, and the second handles events which that work has
        // posted. Thumbnails are not waited for, so cells may leave the screen before theirs has
        // loaded.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        stepMs << double(stepClock.nsecsElapsed()) / 1e6;
        mostCells = std::max(mostCells, view->findChildren<GridPhotosCellViewController *>().size());
    }
    scrolling.stop();
    const qint64 scrollMs = clock.elapsed();
    // The percentiles, the upper_bound below and last() as the longest step all rely on ascending
    // order.
    std::sort(stepMs.begin(), stepMs.end());
    // Takes the value at p of the last index, rounded down: of 200 steps the median is index 99
    // (0.5 * 199 = 99.5) and the 99th percentile index 197. An empty list, when there was nothing
    // to scroll, gives 0.
    const auto percentile = [&stepMs](double p) {
        return stepMs.isEmpty() ? 0.0 : stepMs.at(qsizetype(p * double(stepMs.size() - 1)));
    };
    // upper_bound finds the first value above 50, so a step of exactly 50 ms is not counted: 10,
    // 50 and 60 give 1.
    const qsizetype slowSteps = stepMs.end() - std::upper_bound(stepMs.begin(), stepMs.end(), 50.0);

    // Jumps to ten places; after the grid has made the new screen's cells, the
    // GUI thread only waits for their thumbnails: the longest stall then.
    QElapsedTimer jumpClock;
    qint64 slowestJumpMs = 0;
    double loadingStall = 0;
    double longestJumpStepMs = 0;
    StallMeter jumping;
    jumping.start();
    for (int jump = 1; jump <= 10; ++jump) {
        jumpClock.start();
        // The jumps go to 37, 74, 11, 48, 85, 22, 59, 96, 33 and 70 percent of the range.
        // Neighbours in this list are at least 37 percent apart, so in a long grid a jump shares
        // no cells with the screen before it.
        bar->setValue(bar->maximum() * ((jump * 37) % 100) / 100);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Taken before heartbeat starts, so that making the cells is reported apart from the
        // stalls during loading. The time of the slowest jump below runs from the same start and
        // includes both.
        longestJumpStepMs = std::max(longestJumpStepMs, double(jumpClock.nsecsElapsed()) / 1e6);
        heartbeat.start();
        runUntil([&] { return visibleCellsHaveThumbnails(grid); });
        loadingStall = std::max(loadingStall, heartbeat.longestMs());
        slowestJumpMs = std::max(slowestJumpMs, jumpClock.elapsed());
    }
    heartbeat.stop();
    jumping.stop();
    // Loads may still be running for cells that have left the screen; the counters below are read
    // once they have come to rest.
    grid.thumbnailLoader()->waitForIdle();

    GridThumbnailLoader *loader = grid.thumbnailLoader();
    std::printf("photos                      %lld in %lld groups\n", static_cast<long long>(count),
        static_cast<long long>(groups));
    std::printf("layout of the first screen  %lld ms\n", static_cast<long long>(layoutMs));
    std::printf("first screen with pictures  %lld ms\n", static_cast<long long>(firstScreenMs));
    std::printf("scroll top to bottom        %.1f s, %lld steps of %d px\n", double(scrollMs) / 1000.0,
        static_cast<long long>(stepMs.size()), step);
    std::printf("scroll step                 median %.1f ms, 99th percentile %.1f ms, longest %.1f ms, %lld "
                "over 50 ms\n",
        percentile(0.5), percentile(0.99), stepMs.isEmpty() ? 0.0 : stepMs.last(),
        static_cast<long long>(slowSteps));
    std::printf("most cells alive            %lld\n", static_cast<long long>(mostCells));
    std::printf("thumbnail loads run         %lld (files written %lld, loads dropped off screen %lld)\n",
        static_cast<long long>(loader->decodedCount()), static_cast<long long>(loader->filesWritten()),
        static_cast<long long>(loader->droppedCount()));
    std::printf("cache bytes / bound         %lld / %lld\n",
        static_cast<long long>(GridThumbnailLoader::sharedCache()->bytes()),
        static_cast<long long>(GridThumbnailLoader::sharedCache()->bound()));
    std::printf(
        "longest GUI stall           %.1f ms while the first screen's thumbnails load, %.1f ms while\n"
        "                            those of 10 jumps load (a jump's own cells: up to %.1f ms; slowest\n"
        "                            screen complete after %lld ms)\n",
        firstScreenStall, loadingStall, longestJumpStepMs, static_cast<long long>(slowestJumpMs));
    std::printf(
        "longest GUI-thread stall    opening %s,\n"
        "                            scrolling %s,\n"
        "                            jumps %s\n"
        "                            (1 ms timer; over 50 ms: %lld opening, %lld scrolling, %lld jumps)\n",
        qPrintable(opening.summary()), qPrintable(scrolling.summary()), qPrintable(jumping.summary()),
        static_cast<long long>(opening.over50()), static_cast<long long>(scrolling.over50()),
        static_cast<long long>(jumping.over50()));
    std::printf("peak memory                 %ld MB\n", peakKilobytes() / 1024);
    StandardPaths::setRootForTesting(QString());
    return 0;
}

// Draws each grid in a window of its own and saves a picture of it. Each grid lives in its own
// block, so its window is gone before the next one opens.
int screenshots(const QString &out)
{
    QDir().mkpath(out);
    QTemporaryDir dir;
    StandardPaths::setRootForTesting(dir.filePath(QStringLiteral("root")));
    // Forty files are enough: the highest index used below is 33, for the last of the 14 images.
    const QStringList files = writePictures(dir.filePath(QStringLiteral("pictures")), 40, QSize(480, 360));
    Pane pane;
    // The grid's size in the results screen of the main window at its
    // default size (the right pane less its filter strip).
    const QSize size(741, 420);

    // Photo grid: a deleted group, days with photos and videos, some checked.
    IOSPhotoModel photos(IOSDataTypePhoto);
    // 60 photos at 14 a day make five days, the last with only four photos. Items 5, 28 and 51 are
    // videos and item 3 is deleted.
    IOSItemList items = generatePhotos(60, files, 14);
    // Items 9 to 11 belong to the first day and 16 to the second, so two days are partly checked.
    // This is done before the model gets the items.
    for (int i : {9, 10, 11, 16})
        items.at(i)->setSelected(1);
    photos.setItems(items);
    {
        RightPhotosViewController grid;
        grid.setModel(&photos);
        grid.setDelegate(&pane);
        Host host(&grid, size);
        runUntil([&] { return visibleCellsHaveThumbnails(grid); }, 30000);
        QCoreApplication::processEvents();
        host.window.grab().save(QDir(out).filePath(QStringLiteral("photo-grid.png")));
    }

    // Folder grid and the opened photo folder of an attachment model.
    IOSAttachmentModel attachments(IOSDataTypeSMSAttachment);
    IOSItemList files2;
    const char *docs[] = {"Invoice March.pdf", "Trip plan.docx", "Notes.txt"};
    for (int i = 0; i < 14; ++i) {
        auto item = std::make_shared<IOSAttachmentItem>();
        item->setName(QStringLiteral("IMG_%1.%2").arg(4100 + i).arg(i == 3 ? "pic" : "jpeg"));
        item->setType(1);
        // The images take files 20 to 33, apart from the clips (0 to 4), the documents (0 to 2)
        // and the voice message (5), so no image shows the same file as one of these.
        item->setLocalPath(files.at(i + 20));
        files2 << item;
    }
    for (int i = 0; i < 5; ++i) {
        auto item = std::make_shared<IOSAttachmentItem>();
        item->setName(QStringLiteral("Clip %1.mov").arg(i + 1));
        item->setType(2);
        item->setLocalPath(files.at(i));
        files2 << item;
    }
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<IOSAttachmentItem>();
        item->setName(QString::fromLatin1(docs[i]));
        item->setType(8);
        item->setMediaType(4);
        item->setLocalPath(files.at(i));
        files2 << item;
    }
    auto voice = std::make_shared<IOSAttachmentItem>();
    voice->setName(QStringLiteral("Audio Message.caf"));
    voice->setType(3);
    voice->setLocalPath(files.at(5));
    files2 << voice;
    attachments.setItems(files2);
    // The groups come from the items, so this has to follow setItems; first() also needs at least
    // one group.
    attachments.filteredGroupItems().first()->setState(-1);
    files2.at(1)->setSelected(1);
    files2.at(4)->setSelected(1);
    {
        RightGridViewController grid;
        grid.setModel(&attachments);
        grid.setDelegate(&pane);
        Host host(&grid, size);
        // Waits for the cell of item 0 instead of using visibleCellsHaveThumbnails, which takes
        // only the photo grid.
        runUntil(
            [&] {
                return !grid.collectionView()->isReloading()
                    && grid.collectionView()->viewControllerForItemAtIndex(0);
            },
            30000);
        QCoreApplication::processEvents();
        host.window.grab().save(QDir(out).filePath(QStringLiteral("folder-grid.png")));
    }
    {
        AttachPhotoViewController grid;
        grid.setModel(&attachments);
        grid.setGroup(attachments.filteredGroupItems().first());
        grid.setDelegate(&pane);
        Host host(&grid, size);
        runUntil(
            [&] {
                // No cells yet means not ready. Views that are not photo cells are passed over by
                // the cast, and one photo cell with a placeholder keeps the wait going.
                const auto cells = grid.collectionView()->visibleCells();
                if (cells.isEmpty())
                    return false;
                for (VXCollectionReusableView *v : cells)
                    if (auto *cell = qobject_cast<PhotoCollectionViewCell *>(v);
                        cell && cell->showsPlaceholder())
                        return false;
                return true;
            },
            30000);
        QCoreApplication::processEvents();
        host.window.grab().save(QDir(out).filePath(QStringLiteral("attachment-grid.png")));
    }
    StandardPaths::setRootForTesting(QString());
    std::printf("Saved photo-grid.png, folder-grid.png and attachment-grid.png in %s\n", qPrintable(out));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Registers the compiled-in resources by hand, which Qt needs when they are linked from a
    // static library. It comes before any widget could ask for them.
    Q_INIT_RESOURCE(kovamir_resources);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("--screenshots"))
        return screenshots(args.at(2));
    // toLongLong gives 0 for text that is not a number, so such an argument, like 0 or a negative
    // one, ends up at 100,000 in the next line. The same happens to --screenshots without a
    // folder.
    const qint64 count = args.size() >= 2 ? args.at(1).toLongLong() : 100000;
    return measure(count > 0 ? count : 100000);
}
