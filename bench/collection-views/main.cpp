// Measures the two collection views with many items in many groups: time to
// lay out, time to scroll from top to bottom, the most cells alive at once
// and the peak memory of the process. Without arguments it runs every
// configuration in a child process of its own (so peak memory is per
// configuration) and prints a table.
//
//   bench_collection_views                          the table
//   bench_collection_views vx|gx <items> <groups>   one configuration
//   bench_collection_views --screenshots <folder>   pictures of both views
#include "Controls/GXCollectionView.h"
#include "Controls/GXCollectionViewLayoutManager.h"
#include "Controls/VXCollectionView.h"
#include "Controls/VXCollectionViewCell.h"
#include "Controls/VXCollectionViewFlowLayout.h"

#include "AppKit/ViewController.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>
#include <sys/resource.h>

namespace {

const QColor ThemeBlue(22, 149, 247);

// Peak resident memory, which Linux reports in KiB. It never falls during the process, so it
// includes everything done before the call.
long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs queued work until done() answers true.
template <typename Done> void runUntil(Done done)
{
    // There is no time limit: the caller must pass a condition that the event loop will make true,
    // or this does not return.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// A file tile: a coloured picture area and a name.
class FileCell : public VXCollectionViewCell
{
public:
    // The constructor and destructor keep the count of living cells, and most remembers its
    // highest value. Comparing most with the number of items shows how well the view reuses its
    // cells.
    FileCell()
    {
        ++alive;
        most = std::max(most, alive);
    }
    ~FileCell() override { --alive; }
    QString name;
    QColor tint;
    // Both counters are static and are not reset, so they describe the whole process rather than
    // one view.
    static inline int alive = 0;
    static inline int most = 0;

protected:
    // The base class paints first, so that the picture and the name land on top of what it draws.
    void paintEvent(QPaintEvent *event) override
    {
        VXCollectionViewCell::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In a 130 x 130 cell the picture takes 106 x 86 from (12, 10), which leaves the bottom 34
        // pixels for the name, drawn from y = 100.
        const QRectF picture(12, 10, width() - 24, height() - 44);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(picture, 4, 4);
        p.setPen(QColor(51, 51, 51));
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        // Eliding in the middle keeps the end of the name, and with it the file extension,
        // readable.
        p.drawText(QRectF(6, height() - 30, width() - 12, 22), Qt::AlignCenter,
            p.fontMetrics().elidedText(name, Qt::ElideMiddle, width() - 16));
    }
};

// Serves as both data source and layout delegate of one view. The callers keep it on the stack, so
// they delete the scroll area, and the view inside it, before it goes out of scope.
class FileSource : public QObject,
                   public VXCollectionViewDataSource,
                   public VXCollectionViewFlowLayoutDelegate
{
public:
    QList<qint64> counts;
    qint64 collectionViewNumberOfItemsInSection(VXCollectionView *, qint64 section) override
    {
        // value() answers 0 for a section outside the list instead of failing.
        return counts.value(section);
    }
    qint64 numberOfSectionsInCollectionView(VXCollectionView *) override { return counts.size(); }
    VXCollectionViewCell *collectionViewCellForItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath &path) override
    {
        // The cast holds because FileCell is the class the callers register under "File". A reused
        // cell still carries the look of its last item, so everything that depends on the item is
        // set again below.
        auto *cell = static_cast<FileCell *>(
            view->dequeueReusableCellWithReuseIdentifier(QStringLiteral("File"), path));
        static const QStringList kinds {"IMG_%1.HEIC", "Scan %1.pdf", "Voice %1.m4a", "Notes %1.txt"};
        // Item 5 of section 2 takes kind 5 % 4 = 1 and number 4200 + 200 + 5, which gives "Scan
        // 4405.pdf".
        cell->name = kinds.at(path.item() % kinds.size()).arg(4200 + path.section() * 100 + path.item());
        // The hue is wrapped to 0 to 359: section 2, item 5 gives 94 + 115 = 209.
        cell->tint = QColor::fromHsv(int((path.section() * 47 + path.item() * 23) % 360), 60, 235);
        cell->setBackgroundColor(Qt::white);
        cell->setBorderWidth(2);
        cell->setCornerRadius(4);
        cell->setSelectable(true);
        cell->setHighlightedRingColor(QColor(22, 149, 247, 110));
        cell->setSelectedRingColor(ThemeBlue);
        cell->setSelectedColor(QColor(22, 149, 247, 30));
        // Taken from the view's selection, not from the cell, which may have shown a selected item
        // before.
        cell->setSelected(view->indexPathsForSelectedItems().contains(path));
        return cell;
    }
    std::optional<QSizeF> collectionViewLayoutSizeForItemAtIndexPath(
        VXCollectionView *, VXCollectionViewLayout *, const VXIndexPath &) override
    {
        return QSizeF(130, 130);
    }
    std::optional<VXEdgeInsets> collectionViewLayoutInsetForSectionAtIndex(
        VXCollectionView *, VXCollectionViewLayout *, qint64) override
    {
        return VXEdgeInsets {10, 10, 10, 10};
    }
    std::optional<double> collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        VXCollectionView *, VXCollectionViewLayout *, qint64) override
    {
        return 10;
    }
};

// A photo cell of the grid: a picture with a check mark when selected.
class PhotoView : public QWidget
{
public:
    QString caption;
    QColor tint;
    // Only a drawing flag. PhotoOwner copies the grid's selection into it.
    bool checked = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keeps 4 pixels free on each side, so the tiles of two touching cells are 8 pixels apart.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(checked ? QPen(ThemeBlue, 3) : QPen(QColor(225, 225, 225), 1));
        p.setBrush(tint);
        p.drawRoundedRect(r, 6, 6);
        p.setPen(Qt::white);
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        p.drawText(r.adjusted(6, 0, -6, -6), Qt::AlignBottom | Qt::AlignLeft, caption);
        // The check box sits 6 pixels in from the tile's top right corner. In a 120 x 120 cell the
        // tile ends at x = 116, so the box spans 94 to 110 across and 10 to 26 down.
        const QRectF box(r.right() - 22, r.top() + 6, 16, 16);
        p.setPen(QPen(checked ? ThemeBlue : QColor(255, 255, 255, 220), 1.5));
        p.setBrush(checked ? ThemeBlue : QColor(0, 0, 0, 40));
        p.drawRoundedRect(box, 3, 3);
        if (checked) {
            p.setPen(QPen(Qt::white, 2));
            // For that same box the tick runs through (98, 18), (101, 22) and (107, 14).
            p.drawPolyline(QPolygonF {{box.left() + 4, box.center().y()}, {box.left() + 7, box.bottom() - 4},
                {box.right() - 3, box.top() + 4}});
        }
    }
};

// Counts its living instances in the way FileCell does, so that both views report a comparable
// cells_max.
class PhotoController : public ViewController
{
public:
    PhotoController()
    {
        ++alive;
        most = std::max(most, alive);
    }
    ~PhotoController() override { --alive; }
    // Null until loadView has run.
    PhotoView *photo = nullptr;
    static inline int alive = 0;
    static inline int most = 0;

protected:
    // Keeps the typed pointer while handing the widget to the base class, so that PhotoOwner can
    // reach the caption, tint and check flag without a cast.
    QWidget *loadView() override { return photo = new PhotoView; }
};

class DayHeader : public ViewController
{
public:
    DayHeader(const QString &title, qint64 count)
        : m_title(title)
        , m_count(count)
    { }

protected:
    QWidget *loadView() override
    {
        auto *w = new QWidget;
        // A plain child widget does not paint its own background; without this the palette colour
        // below would not show.
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, QColor(245, 246, 248));
        w->setPalette(pal);
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(12, 0, 12, 0);
        auto *box = new QCheckBox(w);
        auto *title = new QLabel(w);
        title->setTextFormat(Qt::PlainText);
        title->setText(QStringLiteral("%1  (%2)").arg(m_title).arg(m_count));
        QFont f = title->font();
        f.setPixelSize(13);
        f.setBold(true);
        title->setFont(f);
        row->addWidget(box);
        // The stretch gives the label all the spare width and keeps the check box at the left
        // edge.
        row->addWidget(title, 1);
        return w;
    }

private:
    QString m_title;
    qint64 m_count;
};

// Makes up the grid's items and groups and fills its cells. Set items and groupCount before the
// grid reloads, as groupViewFromDataSource reads them then. groupCount is a divisor and must be at
// least 1.
class PhotoOwner : public QObject, public GXCollectionViewDelegate
{
public:
    qint64 items = 0;
    qint64 groupCount = 1;
    QSizeF cellSizeForCollectionView(GXCollectionView *) override { return QSizeF(120, 120); }
    ViewController *reusableViewControllerForCollectionView(GXCollectionView *) override
    {
        // Makes a new controller at each request. The number alive therefore depends on how often
        // the grid asks and when it deletes them.
        return new PhotoController;
    }
    void collectionViewWillShowViewController(
        GXCollectionView *view, ViewController *controller, const QVariant &item) override
    {
        // Needs the controller's view to be loaded already, since photo is null before that.
        auto *photo = static_cast<PhotoController *>(controller)->photo;
        const qint64 n = item.toLongLong();
        photo->caption = QStringLiteral("IMG_%1.JPG").arg(1000 + n);
        photo->tint = QColor::fromHsv(int((n * 37) % 360), 110, 200);
        // Works because an item's value is also its position in the whole list, which is what the
        // selection indexes are compared with. A controller that showed another item gets its old
        // check mark replaced here.
        photo->checked = view->selectionIndexes().contains(n);
        photo->update();
    }
    void collectionViewUpdateViewControllerAsSelected(
        GXCollectionView *, ViewController *c, const QVariant &) override
    {
        // Without a controller there is nothing to redraw. The item picks up its check mark in
        // collectionViewWillShowViewController when it is shown.
        if (c) {
            static_cast<PhotoController *>(c)->photo->checked = true;
            c->view()->update();
        }
    }
    void collectionViewUpdateViewControllerAsDeselected(
        GXCollectionView *, ViewController *c, const QVariant &) override
    {
        if (c) {
            static_cast<PhotoController *>(c)->photo->checked = false;
            c->view()->update();
        }
    }
    quint64 groupHeaderHeightForCollectionView(GXCollectionView *) override { return 36; }
    ViewController *collectionViewHeaderForGroup(GXCollectionView *, GXCollectionViewGroup *group) override
    {
        return new DayHeader(group->title(), group->itemRange().length);
    }
    std::optional<QSizeF> insetMarginForSelectingItemsInCollectionView(GXCollectionView *) override
    {
        // The same 4 pixels that PhotoView leaves free around its tile.
        return QSizeF(4, 4);
    }
    std::optional<QList<std::shared_ptr<GXCollectionViewGroup>>> groupViewFromDataSource(
        QVariantList &list) override
    {
        QList<std::shared_ptr<GXCollectionViewGroup>> groups;
        const QDate first(2024, 3, 1);
        qint64 next = 0;
        for (qint64 g = 0; g < groupCount; ++g) {
            // The first items % groupCount groups get one item more: 23 items in 3 groups become
            // 8, 8 and 7.
            const qint64 count = items / groupCount + (g < items % groupCount ? 1 : 0);
            QVariantList members;
            members.reserve(count);
            for (qint64 k = 0; k < count; ++k)
                members << QVariant(next++);
            // The range starts at the current length of the list, so the group must be made before
            // its members are appended. For 8, 8 and 7 items the ranges start at 0, 8 and 16. Each
            // group is titled with the next day, from 1 March 2024.
            groups << GXCollectionViewGroup::groupWithTitle(
                first.addDays(g).toString(QStringLiteral("d MMMM yyyy")), GXRange {list.size(), count},
                members);
            // list is also an output: the grid's flat item list is built here, in group order.
            // Values match positions as long as it comes in empty.
            list += members;
        }
        return groups;
    }
};

// The area has no parent, so the caller must delete it. That also deletes the view given to
// setWidget.
QScrollArea *makeArea(QSize size)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->resize(size);
    return area;
}

void report(
    const char *view, qint64 items, qint64 groups, qint64 layoutMs, qint64 scrollMs, int steps, int most)
{
    // Prints one line of key=value pairs. The peak is read here, while the view and its cells
    // still exist.
    std::printf("%s %lld %lld layout_ms=%lld scroll_ms=%lld steps=%d cells_max=%d peak_kb=%ld\n", view,
        (long long)items, (long long)groups, (long long)layoutMs, (long long)scrollMs, steps, most,
        peakKilobytes());
}

// Times the first layout pass, then scrolls down by half a viewport at a time and waits for the
// view's pass after each step.
int measureVx(qint64 items, qint64 groups)
{
    QScrollArea *area = makeArea(QSize(1000, 700));
    auto *view = new VXCollectionView;
    FileSource source;
    for (qint64 g = 0; g < groups; ++g)
        source.counts << items / groups + (g < items % groups ? 1 : 0);
    view->setDataSource(&source);
    view->setDelegate(&source);
    view->setCollectionViewLayout(std::make_shared<VXCollectionViewFlowLayout>());
    // Must come before the reload, because FileSource asks for its cells by this identifier.
    view->registerClassForCellWithReuseIdentifier<FileCell>(QStringLiteral("File"));
    area->setWidget(view);
    area->show();
    bool passed = false;
    // Connected before reloadData so that the first pass cannot be missed. The lambda writes to a
    // local variable, which is why the view has to be gone before this function returns.
    QObject::connect(view, &VXCollectionView::visiblePassFinished, [&] { passed = true; });
    QElapsedTimer timer;
    timer.start();
    view->reloadData();
    runUntil([&] { return passed; });
    const qint64 layoutMs = timer.elapsed();

    QScrollBar *bar = area->verticalScrollBar();
    const int step = area->viewport()->height() / 2;
    int steps = 0;
    timer.restart();
    // The extra step in the limit lets the last, shorter move reach the bottom. With a maximum of
    // 1000 and a step of 350 the bar goes to 350, 700 and 1000. The maximum is read anew each
    // time, as layout may change it.
    for (int y = step; y <= bar->maximum() + step; y += step) {
        // Cleared before the bar moves, so that a pass that finishes inside setValue still counts.
        passed = false;
        bar->setValue(std::min(y, bar->maximum()));
        // Also stops waiting when the bar is no longer where it was put, for instance because the
        // content's height changed during the pass.
        runUntil([&] { return passed || bar->value() != std::min(y, bar->maximum()); });
        ++steps;
        if (bar->value() == bar->maximum())
            break;
    }
    report("item-collection-view", items, groups, layoutMs, timer.elapsed(), steps, FileCell::most);
    delete area;
    return 0;
}

// Does for the grid what measureVx does for the other view, but polls isReloading instead of
// waiting for a signal.
int measureGx(qint64 items, qint64 groups)
{
    QScrollArea *area = makeArea(QSize(1000, 700));
    auto *grid = new GXCollectionView;
    // Outlives the grid, which is deleted with the area below.
    PhotoOwner owner;
    owner.items = items;
    owner.groupCount = groups;
    grid->setDelegate(&owner);
    area->setWidget(grid);
    area->show();
    QElapsedTimer timer;
    timer.start();
    grid->reloadDataWithItemsEmptyCaches(true);
    runUntil([&] { return !grid->isReloading(); });
    const qint64 layoutMs = timer.elapsed();

    QScrollBar *bar = area->verticalScrollBar();
    const int step = area->viewport()->height() / 2;
    int steps = 0;
    timer.restart();
    for (int y = step;; y += step) {
        const int before = bar->value();
        bar->setValue(std::min(y, bar->maximum()));
        // The only way out of the loop: the bar did not move, so it is at the bottom or there is
        // nothing to scroll. This last try is not counted as a step.
        if (bar->value() == before)
            break;
        // Runs the queued cell follow-up of this scroll.
        QCoreApplication::processEvents();
        ++steps;
    }
    report("grid-collection-view", items, groups, layoutMs, timer.elapsed(), steps, PhotoController::most);
    delete area;
    return 0;
}

// The right pane's content in the main window of the default size.
const QSize kPaneContent(741, 420);

int screenshots(const QString &folder)
{
    // Creates missing parent folders too, as saving a picture would not create them.
    QDir().mkpath(folder);
    {
        QScrollArea *area = makeArea(kPaneContent);
        auto *view = new VXCollectionView;
        FileSource source;
        source.counts = {14};
        view->setDataSource(&source);
        view->setDelegate(&source);
        view->setCollectionViewLayout(std::make_shared<VXCollectionViewFlowLayout>());
        view->registerClassForCellWithReuseIdentifier<FileCell>(QStringLiteral("File"));
        view->setBackgroundColor(QColor(250, 250, 250));
        // Gives the part of the viewport that 14 tiles may leave uncovered the same colour as the
        // view.
        area->viewport()->setAutoFillBackground(true);
        QPalette viewport = area->viewport()->palette();
        viewport.setColor(QPalette::Window, QColor(250, 250, 250));
        area->viewport()->setPalette(viewport);
        view->setAllowsMultipleSelection(true);
        area->setWidget(view);
        area->show();
        bool passed = false;
        QObject::connect(view, &VXCollectionView::visiblePassFinished, [&] { passed = true; });
        view->reloadData();
        // The first pass has to finish before items are selected and highlighted, so that the
        // picture shows laid-out cells.
        runUntil([&] { return passed; });
        for (int i : {1, 2, 6})
            view->selectItem(VXIndexPath::indexPathForItem(i, 0));
        // Item 8 is highlighted but not selected, so the picture shows both ring colours.
        view->highlightItemAtIndexPath(VXIndexPath::indexPathForItem(8, 0));
        area->grab().save(folder + QStringLiteral("/item-collection-view.png"));
        delete area;
    }
    {
        QScrollArea *area = makeArea(kPaneContent);
        auto *grid = new GXCollectionView;
        PhotoOwner owner;
        owner.items = 23;
        owner.groupCount = 3;
        grid->setDelegate(&owner);
        area->setWidget(grid);
        area->show();
        grid->reloadDataWithItemsEmptyCaches(true);
        runUntil([&] { return !grid->isReloading(); });
        // With 23 items in groups of 8, 8 and 7, items 2 and 3 lie in the first group and item 9
        // in the second.
        grid->selectItemsAtIndexes({2, 3, 9});
        // Lets work queued by the selection run before the picture is taken.
        QCoreApplication::processEvents();
        area->grab().save(folder + QStringLiteral("/grid-collection-view.png"));
        delete area;
    }
    std::printf("Saved %s/item-collection-view.png and %s/grid-collection-view.png\n", qPrintable(folder),
        qPrintable(folder));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first. A
    // platform chosen by the user or an X display is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The collapsed flags of the groups go to a throw-away store.
    QTemporaryDir defaults;
    // Set before any view exists, so that no group reads or writes the user's own settings.
    UserDefaults::setStoreFileForTesting(defaults.filePath(QStringLiteral("defaults.ini")));
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--screenshots"))
        return screenshots(args.at(2));
    if (args.size() == 4) {
        const qint64 items = args.at(2).toLongLong();
        // At least one group, since the number of items is divided by it. Text that is not a
        // number becomes 0 and so ends up as 1.
        const qint64 groups = std::max<qint64>(1, args.at(3).toLongLong());
        // Anything other than "vx" measures the grid.
        return args.at(1) == QLatin1String("vx") ? measureVx(items, groups) : measureGx(items, groups);
    }
    // Four runs with 100 groups each, so a group holds 10 or 1,000 items.
    for (const char *view : {"vx", "gx"}) {
        for (const char *items : {"1000", "100000"}) {
            QProcess child;
            // The children write straight to this process's output, which puts their report lines
            // together as the table.
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(),
                {QString::fromLatin1(view), QString::fromLatin1(items), QStringLiteral("100")});
            // -1 turns off the default limit of 30 seconds. Waiting here also keeps the runs one
            // after another, so they do not disturb each other's times.
            child.waitForFinished(-1);
        }
    }
    return 0;
}
