/*
 * Drives the photo, folder and attachment grids and the thumbnail loader through real windows and
 * synthetic mouse events, then compares the model flags, the cells and the reports kept by the
 * pane double. The pictures behind the items are written once, before the first test, into a
 * temporary folder. A grid test fills a model, gives it and the delegate to the controller, hosts
 * the view, and waits for the reload before touching cells. Select All travels through the
 * notification centre, so the tests post it instead of calling a grid.
 */
#include "GridFixtures.h"
#include "WindowWatch.h"

#include "ResultViews/AttachPhotoViewController.h"
#include "ResultViews/GridPhotosCellViewController.h"
#include "ResultViews/GridPhotosGroupViewController.h"
#include "ResultViews/GridThumbnailLoader.h"
#include "ResultViews/PhotoCollectionViewCell.h"
#include "ResultViews/RightGridFolderCellViewController.h"
#include "ResultViews/RightGridViewController.h"
#include "ResultViews/RightPhotosViewController.h"
#include "ResultViews/private/ImageBrowserSession.h"
#include "Controls/GXCollectionView.h"
#include "Controls/GXCollectionViewLayoutManager.h"
#include "Controls/VXCollectionView.h"
#include "DataManager/IOSAppFileModel.h"
#include "DataManager/IOSAttachmentModel.h"
#include "DataManager/IOSPhotoModel.h"

#include "Foundation/NotificationCenter.h"
#include "Foundation/StandardPaths.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window that hosts one grid controller's view, as the right pane does.
struct Host
{
    QWidget window;
    explicit Host(ViewController *controller)
    {
        // The layout makes the view a child of this window, so the view is destroyed with the
        // window while the controller lives on outside. The tests declare the host after the
        // controller, which makes the window go first.
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(controller->view());
        window.resize(760, 560);
        window.show();
    }
};

QString pictures(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("pictures"));
}

} // namespace

// Qt Test runs the private slots in declaration order on one instance, with initTestCase first and
// cleanupTestCase last, so the picture paths stay valid throughout. A slot ending in _data
// supplies the rows for the test of the same name.
class TestGrids : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Paths of the four pictures, filled by initTestCase. Blue is 300 by 900 and the thumbnail 160
    // by 120, so a test can tell from the size alone which file a picture came from.
    QString m_red, m_green, m_blue, m_thumb;

    // Deleted: 2 photos; 2024-05-01: 3 photos and 1 video; 2024-05-02: 2 photos.
    IOSItemList photoFixture()
    {
        // The items go in by name, but the grid shows the deleted ones first. In its flat order 0
        // and 1 are IMG_0007 and IMG_0008, 2 to 5 are IMG_0001 to IMG_0004, and 6 and 7 are
        // IMG_0005 and IMG_0006. Index 4 is therefore the video and index 5 the blue picture; the
        // tests rely on these positions.
        IOSItemList items;
        items << makePhoto(QStringLiteral("IMG_0001.JPG"), QStringLiteral("2024-05-01"), false, false, m_red)
              << makePhoto(
                     QStringLiteral("IMG_0002.JPG"), QStringLiteral("2024-05-01"), false, false, m_green)
              << makePhoto(QStringLiteral("IMG_0003.MOV"), QStringLiteral("2024-05-01"), false, true,
                     QString(), m_thumb)
              << makePhoto(QStringLiteral("IMG_0004.JPG"), QStringLiteral("2024-05-01"), false, false, m_blue)
              << makePhoto(QStringLiteral("IMG_0005.JPG"), QStringLiteral("2024-05-02"), false, false, m_red)
              << makePhoto(
                     QStringLiteral("IMG_0006.JPG"), QStringLiteral("2024-05-02"), false, false, m_green)
              << makePhoto(QStringLiteral("IMG_0007.JPG"), QStringLiteral("2024-04-30"), true, false, m_blue)
              << makePhoto(QStringLiteral("IMG_0008.JPG"), QStringLiteral("2024-04-30"), true, false, m_red);
        return items;
    }

    static GridPhotosGroupViewController *header(RightPhotosViewController &grid, const QString &title)
    {
        // Finds a header by its displayed title among the visible ones, and gives null when none
        // matches. The result belongs to the grid, so look it up again after a reload.
        for (ViewController *c : grid.collectionView()->visibleGroupViewControllerArray())
            if (auto *h = qobject_cast<GridPhotosGroupViewController *>(c);
                h && h->cellTimeLabel()->text() == title)
                return h;
        return nullptr;
    }

    static QPointF centreOf(GXCollectionView *grid, qint64 index)
    {
        // Asks the layout manager instead of the tile, so the position does not depend on the tile
        // having a controller at that moment.
        return grid->layoutManager()->rectOfItemAtIndex(index).center();
    }

    static PhotoCollectionViewCell *cellAt(VXCollectionView *view, qint64 row)
    {
        // Null when the view has no cell for the row or the cell is of another class, which lets a
        // waiting test call this repeatedly until the cell appears. The section is fixed at 0.
        return qobject_cast<PhotoCollectionViewCell *>(
            view->cellForItemAtIndexPath(VXIndexPath::indexPathForItem(row, 0)));
    }

    static QPointF centreOf(VXCollectionView *view, qint64 row)
    {
        return view->layoutAttributesForItemAtIndexPath(VXIndexPath::indexPathForItem(row, 0))
            ->frame.center();
    }

    // The photo grid of items, open in a window, its first reload done.
    struct OpenPhotoGrid
    {
        // Members are destroyed in reverse order: first the window, then the grid, and after it
        // the model and the pane that the grid points to. Moving the grid above them would leave
        // it with dangling pointers during its destruction.
        PaneDouble pane;
        IOSPhotoModel model {IOSDataTypePhoto};
        RightPhotosViewController grid;
        std::unique_ptr<Host> host;
        explicit OpenPhotoGrid(const IOSItemList &items)
        {
            model.setDataSource(DataDisplaySourceITunes);
            model.setItems(items);
            grid.setModel(&model);
            grid.setDelegate(&pane);
            // The window is made last, so the view is first shown with its model and delegate
            // already in place.
            host = std::make_unique<Host>(&grid);
            // The reload finishes in the event loop, which this macro keeps running while it
            // polls. The 3 is the number of groups photoFixture makes, so items that form another
            // number of groups would run into the timeout here.
            QTRY_VERIFY(!grid.collectionView()->isReloading()
                && grid.collectionView()->visibleGroupViewControllerArray().size() == 3);
        }
        struct Parts
        {
            // The first three are references, so "auto [pane, model, grid, view] = open.parts()"
            // copies none of the objects: setting pane.parsing in a test changes the pane that the
            // grid asks.
            PaneDouble &pane;
            IOSPhotoModel &model;
            RightPhotosViewController &grid;
            GXCollectionView *view;
        };
        Parts parts() { return Parts {pane, model, grid, grid.collectionView()}; }
    };

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Redirected before any test makes a loader, so the thumbnail files land in the temporary
        // folder and vanish with it.
        StandardPaths::setRootForTesting(m_dir.filePath(QStringLiteral("root")));
        // QImage::save does not create missing folders, so this comes before the first picture.
        QDir().mkpath(pictures(m_dir));
        m_red = writePicture(pictures(m_dir), QStringLiteral("red.jpg"), QColor(220, 40, 40));
        m_green = writePicture(pictures(m_dir), QStringLiteral("green.jpg"), QColor(40, 180, 60));
        m_blue
            = writePicture(pictures(m_dir), QStringLiteral("blue.jpg"), QColor(40, 80, 220), QSize(300, 900));
        m_thumb = writePicture(
            pictures(m_dir), QStringLiteral("thumb.jpg"), QColor(200, 160, 30), QSize(160, 120));
    }

    void cleanupTestCase() { StandardPaths::setRootForTesting(QString()); }

    // The cache is shared between loaders and outlives a single test. A picture left over from an
    // earlier test would be served from memory, and the decode counts and thumbnail files expected
    // below would no longer add up.
    void init() { GridThumbnailLoader::sharedCache()->clear(); }

    // Photo grid.

    void photoGridShowsGroupsMarksAndThumbnails()
    {
        OpenPhotoGrid open(photoFixture());
        auto [pane, model, grid, view] = open.parts();

        // Deleted first, then the days in order, each with its count.
        QCOMPARE(view->groups().size(), 3);
        const QStringList titles {
            QStringLiteral("Deleted"), QStringLiteral("2024-05-01"), QStringLiteral("2024-05-02")};
        const QStringList counts {QStringLiteral("(2)"), QStringLiteral("(4)"), QStringLiteral("(2)")};
        // A fresh grid starts with its groups unchecked (0) and unfolded (the "down" arrow).
        for (int i = 0; i < 3; ++i) {
            GridPhotosGroupViewController *h = header(grid, titles.at(i));
            QVERIFY2(h, qPrintable(titles.at(i)));
            QCOMPARE(h->cellCountLabel()->text(), counts.at(i));
            QCOMPARE(h->cellCheckBtn()->state(), 0);
            QCOMPARE(h->arrowBtn()->property("imageName").toString(), QStringLiteral("down"));
        }

        // Deleted marks on the deleted photos, the play button on the video only.
        const IOSItemList flat = grid.totalGroupsArray();
        QCOMPARE(flat.size(), 8);
        for (qint64 i = 0; i < flat.size(); ++i) {
            auto *cell = qobject_cast<GridPhotosCellViewController *>(view->viewControllerForItemAtIndex(i));
            QVERIFY(cell);
            const auto photo = item_cast<IOSPhotoItem>(flat.at(i));
            // isVisibleTo asks whether the mark would show if the cell itself did, so the answer
            // does not depend on the state of the windows above it.
            QCOMPARE(cell->cellDeleteImageView()->isVisibleTo(cell->view()), photo->isDeleted() != 0);
            QCOMPARE(cell->playBtn()->isVisibleTo(cell->view()), photo->isVideo());
            // A tile whose file the backup lacks says so (the video here has
            // only its thumbnail).
            const bool missing = photo->localPath().isEmpty();
            QCOMPARE(cell->fileName()->isVisibleTo(cell->view()), missing);
            QCOMPARE(cell->fileName()->text(), missing ? QStringLiteral("File missing") : QString());
            // Every cell gets its thumbnail (the video from its thumbnail file).
            QTRY_VERIFY2(!cell->showsPlaceholder(), qPrintable(photo->name()));
        }
        // The same file shown twice is decoded once (the memory cache); each
        // decoded picture is kept as a small file under the temporary root.
        QCOMPARE(grid.thumbnailLoader()->decodedCount(), 4);
        QStringList files;
        for (const IOSBaseItemPtr &item : flat) {
            // An item served from the memory cache has no thumbnail file of its own and is
            // skipped, so the eight items are expected to give four paths, one for each decode.
            const QString path = item_cast<IOSPhotoItem>(item)->resolveThumbPath();
            if (path.isEmpty())
                continue;
            QVERIFY(QFileInfo(path).isFile());
            QCOMPARE(QFileInfo(path).absolutePath(),
                QFileInfo(GridThumbnailLoader::thumbnailsFolder()).absoluteFilePath());
            files << path;
        }
        QCOMPARE(files.size(), 4);
        QVERIFY(GridThumbnailLoader::sharedCache()->bytes() > 0);
        QVERIFY(GridThumbnailLoader::sharedCache()->bytes() <= GridThumbnailLoader::sharedCache()->bound());
    }

    void photoGridChecksAPhotoAGroupAndAll()
    {
        OpenPhotoGrid open(photoFixture());
        auto [pane, model, grid, view] = open.parts();
        const IOSItemList flat = grid.totalGroupsArray();

        // One photo: its flag, its cell, its group's box, and -1 reported.
        click(view, centreOf(view, 3));
        QCOMPARE(flat.at(3)->isSelected(), 1);
        QCOMPARE(
            qobject_cast<GridPhotosCellViewController *>(view->viewControllerForItemAtIndex(3))->checkState(),
            1);
        QCOMPARE(header(grid, QStringLiteral("2024-05-01"))->cellCheckBtn()->state(), -1);
        QCOMPARE(pane.photoStates.last(), -1);

        // The mixed group box, clicked, checks the whole group.
        GridPhotosGroupViewController *day = header(grid, QStringLiteral("2024-05-01"));
        // The click goes to the header's view at the position of the box, not to the box itself,
        // so it also tests how the header tells a click on the box from one on the title. From the
        // mixed state the box goes to 1, not to 0.
        click(day->view(), day->cellCheckBtn()->geometry().center());
        // Indices 2 to 5 are the four items of 2024-05-01, behind the two deleted ones.
        for (qint64 i = 2; i < 6; ++i)
            QCOMPARE(flat.at(i)->isSelected(), 1);
        QCOMPARE(day->cellCheckBtn()->state(), 1);
        QCOMPARE(day->exhibition(), true); // a click on the box does not fold
        // Clicked again, the checked box unchecks the group.
        click(day->view(), day->cellCheckBtn()->geometry().center());
        for (qint64 i = 2; i < 6; ++i)
            QCOMPARE(flat.at(i)->isSelected(), 0);

        // While a scan runs, clicks and Select All change nothing.
        pane.parsing = true;
        click(view, centreOf(view, 0));
        NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
        // Gives queued work a chance to run before checking that nothing changed. A polling macro
        // would be no use here, since the flag is 0 from the start and the check would pass at
        // once.
        QCoreApplication::processEvents();
        QCOMPARE(flat.at(0)->isSelected(), 0);
        pane.parsing = false;

        // Select All checks every item of the model and reports 1.
        NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
        QTRY_COMPARE(pane.photoStates.last(), 1);
        // Goes through the model's own list, not the grid's flat one, so the check covers the
        // items wherever they are shown.
        for (const IOSBaseItemPtr &item : model.items())
            QCOMPARE(item->isSelected(), 1);
        for (const QString &title :
            {QStringLiteral("Deleted"), QStringLiteral("2024-05-01"), QStringLiteral("2024-05-02")})
            QCOMPARE(header(grid, title)->cellCheckBtn()->state(), 1);

        // A double click leaves the flag as it was.
        whenModal([](QWidget *modal) { modal->close(); });
        doubleClick(view, centreOf(view, 0));
        QCOMPARE(flat.at(0)->isSelected(), 1);
    }

    void photoGridBandMarksThenAClickChecksTheMarked()
    {
        OpenPhotoGrid open(photoFixture());
        auto [pane, model, grid, view] = open.parts();
        const IOSItemList flat = grid.totalGroupsArray();

        // A band from the empty corner over the two deleted photos marks them:
        // ringed, unchecked.
        sendMouse(view, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, centreOf(view, 1), Qt::NoButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, centreOf(view, 1), Qt::LeftButton, Qt::NoButton);
        // Marks live in the view as a set of indices, apart from the items' selected flags. That
        // is why the flags below are still 0 although both photos are marked.
        QCOMPARE(view->dragSelectIndex(), (GXIndexSet {0, 1}));
        for (qint64 i : {0, 1}) {
            QCOMPARE(flat.at(i)->isSelected(), 0);
            auto *cell = qobject_cast<GridPhotosCellViewController *>(view->viewControllerForItemAtIndex(i));
            QCOMPARE(cell->checkImage()->property("imageName").toString(), QStringLiteral("CheckBox_Off"));
            // The ring is recognised by the shadow view no longer clipping to its bounds.
            QVERIFY(!cell->shadowView()->masksToBounds());
        }
        // A click on a marked photo checks every marked one.
        click(view, centreOf(view, 0));
        QCOMPARE(flat.at(0)->isSelected(), 1);
        QCOMPARE(flat.at(1)->isSelected(), 1);
        QCOMPARE(header(grid, QStringLiteral("Deleted"))->cellCheckBtn()->state(), 1);

        // While a scan runs the band is refused.
        pane.parsing = true;
        sendMouse(view, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, centreOf(view, 1), Qt::NoButton, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, centreOf(view, 1), Qt::LeftButton, Qt::NoButton);
        // Still 1 from the click above: the refused band has not touched the flag.
        QCOMPARE(flat.at(0)->isSelected(), 1);
    }

    void playButtonTakesOnePressASecond()
    {
        struct Player : QObject, GridPhotosCellViewDelegate
        {
            int plays = 0;
            void centerPlayButtonDidClicked(const IOSBaseItemPtr &) override { ++plays; }
        } player;
        // Declared after the player, so the cell is destroyed before the delegate it points to.
        GridPhotosCellViewController cell;
        cell.view();
        cell.setDelegate(&player);
        cell.setItem(makePhoto(QStringLiteral("clip.mov"), QStringLiteral("d"), false, true, QString()));
        cell.playBtn()->show();
        cell.playBtn()->click();
        cell.playBtn()->click();
        // The second press comes right after the first and is ignored.
        QCOMPARE(player.plays, 1);
        // The comma expression presses the button again at each poll and then looks at the count.
        // The presses are ignored until the pause is over, and the next one brings the count to 2.
        // This also shows that an ignored press does not restart the pause, since the polls follow
        // each other far faster than once a second.
        QTRY_VERIFY_WITH_TIMEOUT((cell.playBtn()->click(), player.plays == 2), 3000);
    }

    void photoGridReportCountsItemsTheSearchHides()
    {
        PaneDouble pane;
        IOSPhotoModel model(IOSDataTypePhoto);
        model.setItems(photoFixture());
        // Only the second day is shown.
        GroupItemList shown;
        for (const GroupItemPtr &group : model.groupItems())
            if (group->name() == QLatin1String("2024-05-02"))
                shown << group;
        // Narrowed before the grid gets the model, so the first reload shows a single group. The
        // model still holds all eight items.
        model.setFilteredGroupItems(shown);
        RightPhotosViewController grid;
        grid.setModel(&model);
        grid.setDelegate(&pane);
        Host host(&grid);
        GXCollectionView *view = grid.collectionView();
        QTRY_VERIFY(!view->isReloading() && view->visibleGroupViewControllerArray().size() == 1);
        GridPhotosGroupViewController *day = header(grid, QStringLiteral("2024-05-02"));
        click(day->view(), day->cellCheckBtn()->geometry().center());
        QCOMPARE(day->cellCheckBtn()->state(), 1);
        // The visible group is fully checked and its box reads 1, yet these are two of the model's
        // eight items, so the pane is told -1. A report based on the visible items alone would say
        // 1.
        QCOMPARE(pane.photoStates.last(), -1);
    }

    void photoGridCollapsesAGroup()
    {
        OpenPhotoGrid open(photoFixture());
        auto [pane, model, grid, view] = open.parts();

        // A click on the title folds the group: its cells go, the model keeps the flag.
        GridPhotosGroupViewController *day = header(grid, QStringLiteral("2024-05-01"));
        click(day->view(), day->cellTimeLabel()->geometry().center());
        QCOMPARE(day->exhibition(), false);
        QCOMPARE(day->arrowBtn()->property("imageName").toString(), QStringLiteral("arrow02"));
        // Group 1 is 2024-05-01, because Deleted takes place 0. The flag sits in the model's
        // group, which is how it can survive the reload further down.
        QVERIFY(model.filteredGroupItems().at(1)->isCollapsed());
        QTRY_VERIFY(!view->isReloading());
        // A tile counts as gone in any of three cases: it has no controller, its view is hidden,
        // or its view has been moved to a negative x. The test thus does not depend on how the
        // grid takes tiles away.
        const auto visibleCell = [view](qint64 i) {
            ViewController *c = view->viewControllerForItemAtIndex(i);
            return c && c->view()->isVisible() && c->view()->geometry().x() >= 0;
        };
        // 2 and 5 are the first and last tile of the folded group. 0 and 6 belong to the groups
        // before and after it and must stay.
        QTRY_VERIFY(!visibleCell(2) && !visibleCell(5));
        QVERIFY(visibleCell(0) && visibleCell(6));

        // A reload keeps it folded; the arrow unfolds it.
        grid.reloadData(true);
        QTRY_VERIFY(!view->isReloading() && header(grid, QStringLiteral("2024-05-01")));
        // Fetched anew, because the reload may have replaced the header and left the old pointer
        // stale.
        day = header(grid, QStringLiteral("2024-05-01"));
        QCOMPARE(day->exhibition(), false);
        day->arrowBtn()->click();
        QVERIFY(!model.filteredGroupItems().at(1)->isCollapsed());
        QTRY_VERIFY(visibleCell(2) && visibleCell(5));

        // While a scan runs a click on the box only folds.
        pane.parsing = true;
        // The same position that checked the group in the selection test. During a scan the header
        // treats it like a click on the title, so the group folds and its first item stays
        // unchecked.
        click(day->view(), day->cellCheckBtn()->geometry().center());
        QCOMPARE(day->exhibition(), false);
        QCOMPARE(model.filteredGroupItems().at(1)->items().first()->isSelected(), 0);
        day->arrowBtn()->click();
    }

    void photoGridOpensTheBrowser()
    {
        OpenPhotoGrid open(photoFixture());
        auto [pane, model, grid, view] = open.parts();

        QString opened;
        whenModal([&opened](QWidget *modal) {
            opened = modal->objectName();
            modal->close();
        });
        // Index 5 is IMG_0004, the blue picture: two deleted items, then the fourth of the first
        // day.
        doubleClick(view, centreOf(view, 5));
        QCOMPARE(opened, QStringLiteral("PreViewWindowController"));
        QKImageBrowser *browser = grid.imageBrowser();
        QVERIFY(browser);
        QCOMPARE(browser->currentIndex(), quint64(5));
        // The browser pages through the flat list of all groups, not just the day that was
        // clicked, so its index is the same as the grid's.
        QCOMPARE(grid.numberOfImagesInBrowser(browser), quint64(8));
        // The picture comes from the item's own file.
        const QImage picture = grid.imageBrowserImageForIndex(browser, 5);
        QCOMPARE(picture.size(), QSize(300, 900));
        // Asking for a picture also sets the browser's image path, so each path check must
        // directly follow the request it belongs to.
        QCOMPARE(browser->imagePath(), m_blue);
        // A video has no picture of its own: its thumbnail file stands in.
        QCOMPARE(grid.imageBrowserImageForIndex(browser, 4).size(), QSize(160, 120));
        QCOMPARE(browser->imagePath(), m_thumb);

        // A double click on a video plays it and opens no browser.
        doubleClick(view, centreOf(view, 4));
        // Still the browser from the first double click, so no new one was made.
        QCOMPARE(grid.imageBrowser(), browser);
    }

    // Thumbnail cache.

    void thumbnailNamesAreSafeAndUnique_data()
    {
        // Each row is an item name the loader has to turn into a file name, including one with
        // folder separators, one with a leading dot and an empty one.
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("IMG_1.JPG");
        QTest::newRow("path in the name") << QStringLiteral("../../etc/passwd");
        QTest::newRow("hidden") << QStringLiteral(".profile");
        QTest::newRow("control characters") << QStringLiteral("a\nb\u0001.jpg");
        QTest::newRow("empty") << QString();
    }

    void thumbnailNamesAreSafeAndUnique()
    {
        QFETCH(QString, name);
        GridThumbnailLoader loader(120);
        QSignalSpy ready(&loader, &GridThumbnailLoader::pictureReady);
        // Two items of one name: the second file takes the number 1.
        auto first = makePhoto(name, QStringLiteral("d"), false, false, m_red);
        // The second item has another picture on purpose. With the same file it would be served
        // from the memory cache and would get no thumbnail file to compare names with.
        auto second = makePhoto(name, QStringLiteral("d"), false, false, m_green);
        for (const auto &item : {first, second}) {
            // Must come before the request, since a request for an item that is not on screen is
            // dropped.
            loader.setItemVisible(item, true);
            loader.requestPicture(item);
        }
        QTRY_COMPARE(ready.size(), 2);
        const QString folder = QFileInfo(GridThumbnailLoader::thumbnailsFolder()).absoluteFilePath();
        for (const auto &item : {first, second}) {
            const QFileInfo file(item->resolveThumbPath());
            QVERIFY(file.isFile());
            QCOMPARE(file.absolutePath(), folder);
            // Thumbnails are square at the loader's size, so a 640 by 480 source ends up as 120 by
            // 120.
            QCOMPARE(QImage(file.filePath()).size(), QSize(120, 120));
        }
        // One plain, visible file name directly in the folder.
        const QString fileName = QFileInfo(first->resolveThumbPath()).fileName();
        QVERIFY(!fileName.startsWith(QLatin1Char('.')));
        for (QChar c : fileName)
            QVERIFY(c.isPrint());
        // A name that needs no repair is kept unchanged.
        if (name == QLatin1String("IMG_1.JPG"))
            QCOMPARE(fileName, name);
        QVERIFY(first->resolveThumbPath() != second->resolveThumbPath());
        QVERIFY(QFileInfo(second->resolveThumbPath()).fileName().contains(QStringLiteral("(")));
        // Later rows start without the files of this one, which might otherwise affect the names
        // they are given.
        QDir(folder).removeRecursively();
    }

    void thumbnailLoadsDropWhatLeftTheScreen()
    {
        GridThumbnailLoader loader(120);
        QSignalSpy ready(&loader, &GridThumbnailLoader::pictureReady);
        auto gone = makePhoto(QStringLiteral("gone.jpg"), QStringLiteral("d"), false, false, m_blue);
        // The local path leads to a readable JPG, so a loader that went by the file alone would
        // return a picture. The null image expected below shows that the video flag decides.
        auto noPicture = makePhoto(QStringLiteral("clip.mov"), QStringLiteral("d"), false, true, m_red);
        loader.requestPicture(gone); // never on screen
        loader.setItemVisible(noPicture, true);
        loader.requestPicture(noPicture);
        // One signal for two requests: the visible video is answered, though with a null image,
        // while the dropped photo gives no signal.
        QTRY_COMPARE(ready.size(), 1);
        // The signal tells only that the video is done. The loader has to be idle before the
        // number of drops is final.
        loader.waitForIdle();
        QCOMPARE(loader.droppedCount(), 1);
        QVERIFY(gone->resolveThumbPath().isEmpty());
        // A video without a thumbnail file is never decoded from the movie.
        QVERIFY(ready.first().at(1).value<QImage>().isNull());
        QVERIFY(noPicture->resolveThumbPath().isEmpty());
    }

    void thumbnailCacheKeepsToItsBound()
    {
        // Room for three thumbnails of 120 by 120 at 4 bytes a pixel, 172800 bytes in total. The
        // six pictures requested below need twice that, so the cache has to let some go.
        GridThumbnailLoader::sharedCache()->setBound(3 * 120 * 120 * 4);
        GridThumbnailLoader loader(120);
        QSignalSpy ready(&loader, &GridThumbnailLoader::pictureReady);
        QList<std::shared_ptr<IOSPhotoItem>> items;
        for (int i = 0; i < 6; ++i) {
            // Six separate files, so that each request needs a cache entry of its own and none is
            // answered by another's picture.
            const QString path = writePicture(pictures(m_dir), QStringLiteral("bound%1.png").arg(i),
                QColor::fromHsv(i * 50, 200, 200), QSize(200, 200), "PNG");
            auto item
                = makePhoto(QStringLiteral("bound%1.png").arg(i), QStringLiteral("d"), false, false, path);
            loader.setItemVisible(item, true);
            loader.requestPicture(item);
            items << item;
        }
        QTRY_COMPARE(ready.size(), 6);
        QVERIFY(GridThumbnailLoader::sharedCache()->bytes() <= GridThumbnailLoader::sharedCache()->bound());
        // The least recently used went first: the last ones are still there.
        QVERIFY(loader.cachedImage(items.last()).isNull() == false);
        QVERIFY(loader.cachedImage(items.first()).isNull());
        // The bound belongs to the shared cache and init calls nothing but clear, so it is widened
        // again here for the tests that follow.
        GridThumbnailLoader::sharedCache()->setBound(48ll * 1024 * 1024);
    }

    // Folder grid and attachment grid.

    void folderGridChecksAndOpensFolders()
    {
        PaneDouble pane;
        IOSAttachmentModel model(IOSDataTypeSMSAttachment);
        // The expected Photos(3) is made up of the two items of type 1 and c.jpg of type 7. The
        // movie goes to the video folder at index 1.
        model.setItems({makeAttachment(QStringLiteral("a.jpg"), 1, m_red),
            makeAttachment(QStringLiteral("b.pic"), 1, m_green),
            makeAttachment(QStringLiteral("c.jpg"), 7, m_blue),
            makeAttachment(QStringLiteral("clip.mov"), 2, m_red),
            makeAttachment(QStringLiteral("notes.pdf"), 8, m_green)});
        RightGridViewController grid;
        grid.setModel(&model);
        // The grid does not merely use these settings; it hands them on when a folder is opened,
        // which is checked after the double click.
        grid.setTableSettings({{QStringLiteral("columns"), QStringLiteral("name")}});
        grid.setDelegate(&pane);
        Host host(&grid);
        GXCollectionView *view = grid.collectionView();
        QTRY_VERIFY(!view->isReloading() && view->viewControllerForItemAtIndex(0));
        const GroupItemList folders = grid.contents();
        QVERIFY(folders.size() >= 3);
        auto *photos
            = qobject_cast<RightGridFolderCellViewController *>(view->viewControllerForItemAtIndex(0));
        QCOMPARE(photos->folderName()->toolTip(), QStringLiteral("Photos(3)"));
        QCOMPARE(photos->folderImageName(), QStringLiteral("photo box"));
        QCOMPARE(qobject_cast<RightGridFolderCellViewController *>(view->viewControllerForItemAtIndex(1))
                     ->folderImageName(),
            QStringLiteral("video box"));

        // A click checks the folder and all its items.
        click(view, centreOf(view, 0));
        QCOMPARE(folders.at(0)->state(), 1);
        for (const IOSBaseItemPtr &item : folders.at(0)->items())
            QCOMPARE(item->isSelected(), 1);
        QCOMPARE(photos->checkState(), 1);
        // One folder of several is checked, hence -1 to the pane although the folder itself reads
        // 1.
        QCOMPARE(pane.gridStates.last(), -1);

        // Select All checks every folder.
        NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
        QTRY_COMPARE(pane.gridStates.last(), 1);

        // A click while a scan runs changes nothing.
        pane.parsing = true;
        click(view, centreOf(view, 0));
        // The folder was already checked, so a click that got through would have set it back to 0.
        QCOMPARE(folders.at(0)->state(), 1);
        pane.parsing = false;

        // A double click opens the folder through the pane and leaves its state.
        doubleClick(view, centreOf(view, 0));
        QCOMPARE(pane.openedGroup, folders.at(0));
        QCOMPARE(pane.openedModel, &model);
        QCOMPARE(pane.openedSettings.value(QStringLiteral("columns")).toString(), QStringLiteral("name"));
        QCOMPARE(folders.at(0)->state(), 1);
        // Opening a folder also hides the grid's own scroll view.
        QVERIFY(!grid.scrollView()->isVisible());

        // The pane shows the opened photo folder in the attachment grid; back
        // returns to the folders.
        AttachPhotoViewController attach;
        attach.setModel(&model);
        attach.setGroup(pane.openedGroup);
        attach.setDelegate(&pane);
        Host attachHost(&attach);
        QCOMPARE(attach.backLabel()->text(), QStringLiteral("Photos"));
        QCOMPARE(attach.contents().size(), 3);
        attach.backButton()->click();
        QCOMPARE(pane.backs, 1);
    }

    void folderGridOfAnAppModel()
    {
        PaneDouble pane;
        IOSAppFileModel model(IOSDataTypeAppPhoto);
        model.setItems({makeAppFile(QStringLiteral("p1.jpg"), QStringLiteral("com.example.camera"), m_red),
            makeAppFile(QStringLiteral("p2.jpg"), QStringLiteral("com.example.camera"), m_green),
            makeAppFile(QStringLiteral("p3.jpg"), QStringLiteral("com.example.notes"), m_blue)});
        RightGridViewController grid;
        grid.setModel(&model);
        grid.setDelegate(&pane);
        Host host(&grid);
        GXCollectionView *view = grid.collectionView();
        // Waits for the second tile, because the test uses both.
        QTRY_VERIFY(!view->isReloading() && view->viewControllerForItemAtIndex(1));
        // The folders follow the app domain: two files of the camera app and one of the notes app
        // make two folders, and the tooltip joins domain and count.
        QCOMPARE(grid.contents().size(), 2);
        auto *tile = qobject_cast<RightGridFolderCellViewController *>(view->viewControllerForItemAtIndex(0));
        QCOMPARE(tile->folderName()->toolTip(), QStringLiteral("com.example.camera(2)"));

        doubleClick(view, centreOf(view, 1));
        QVERIFY(pane.openedGroup);
        QCOMPARE(pane.openedGroup->items().size(), 1);

        // An app folder opens in the attachment grid too, with thumbnails of its files.
        AttachPhotoViewController attach;
        attach.setModel(&model);
        // Takes folder 0 rather than the one just opened, because it has two files to show.
        attach.setGroup(grid.contents().at(0));
        attach.setDelegate(&pane);
        Host attachHost(&attach);
        VXCollectionView *cells = attach.collectionView();
        // Returns an empty set until both cells exist and have their pictures, so the polling
        // comparison goes on until the grid is complete. As a set, the names match in either
        // order.
        const auto shown = [cells] {
            QSet<QString> names;
            for (qint64 row : {0, 1}) {
                PhotoCollectionViewCell *cell = cellAt(cells, row);
                if (!cell || cell->showsPlaceholder())
                    return QSet<QString>();
                names << cell->fileName()->toolTip();
            }
            return names;
        };
        QTRY_COMPARE(shown(), (QSet<QString> {QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg")}));
    }

    void attachmentGridChecksAndBrowses()
    {
        PaneDouble pane;
        IOSAttachmentModel model(IOSDataTypeSMSAttachment);
        auto pic = makeAttachment(QStringLiteral("screen.pic"), 1, m_red);
        model.setItems({makeAttachment(QStringLiteral("a.jpg"), 1, m_green, m_thumb), pic,
            makeAttachment(QStringLiteral("c.jpg"), 1, m_blue),
            makeAttachment(QStringLiteral("d.mov"), 2, m_red)});
        const GroupItemPtr photos = model.filteredGroupItems().first();
        // The movie is left out of this folder, so rows 0 to 2 are the three items of type 1 in
        // the order they were added.
        QCOMPARE(photos->items().size(), 3);
        AttachPhotoViewController attach;
        attach.setModel(&model);
        attach.setGroup(photos);
        attach.setDelegate(&pane);
        Host host(&attach);
        VXCollectionView *view = attach.collectionView();
        // Hides the class helper of the same name and keeps the view bound, so the checks below
        // need just a row.
        const auto cellAt = [view](qint64 row) {
            return qobject_cast<PhotoCollectionViewCell *>(
                view->cellForItemAtIndexPath(VXIndexPath::indexPathForItem(row, 0)));
        };
        QTRY_VERIFY(cellAt(2));

        // Thumbnails: from the thumbnail file when there is one; ".pic" is cached as ".png".
        for (qint64 row = 0; row < 3; ++row)
            QTRY_VERIFY(!cellAt(row)->showsPlaceholder());
        // Waited for separately: a picture in the cell does not by itself prove that the item's
        // file path has been set.
        QTRY_VERIFY(!pic->resolvedThumbPath().isEmpty());
        QCOMPARE(QFileInfo(pic->resolvedThumbPath()).suffix(), QStringLiteral("png"));

        // A click checks one item; the folder's state and the report follow.
        click(view, centreOf(view, 1));
        QCOMPARE(photos->items().at(1)->isSelected(), 1);
        QCOMPARE(cellAt(1)->checkState(), 1);
        // One of three items is checked, so the folder and the report to the pane both stand at
        // -1.
        QCOMPARE(photos->state(), -1);
        QCOMPARE(pane.attachStates.last(), -1);

        // Select All checks the folder.
        NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
        QTRY_COMPARE(photos->state(), 1);
        for (qint64 row = 0; row < 3; ++row)
            QTRY_VERIFY(cellAt(row) && cellAt(row)->checkState() == 1);

        // A double click opens the browser on the item.
        QString opened;
        whenModal([&opened](QWidget *modal) {
            opened = modal->objectName();
            modal->close();
        });
        doubleClick(view, centreOf(view, 2));
        QCOMPARE(opened, QStringLiteral("PreViewWindowController"));
        QVERIFY(attach.imageBrowser());
        QCOMPARE(attach.imageBrowser()->currentIndex(), quint64(2));
        // Row 2 is c.jpg with the blue file behind it, so the full 300 by 900 picture is expected
        // and not a thumbnail.
        QCOMPARE(attach.imageBrowserImageForIndex(attach.imageBrowser(), 2).size(), QSize(300, 900));
        QCOMPARE(attach.imageBrowser()->imagePath(), m_blue);

        // After the view has gone, Select All no longer reaches the folder.
        view->deselectAllItems();
        for (const IOSBaseItemPtr &item : photos->items())
            item->setSelected(0);
        attach.viewWillDisappear();
        NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
        // As nothing is expected to happen, queued work is run once and the flag is then checked
        // directly.
        QCoreApplication::processEvents();
        QCOMPARE(photos->items().at(0)->isSelected(), 0);
    }
};

int main(int argc, char *argv[])
{
    // Registers the resources explicitly. Qt needs this when they are linked in from a static
    // library, where their own initialiser may be dropped.
    Q_INIT_RESOURCE(kovamir_resources);
    // Must exist before the first widget is created, and it outlives the test object declared
    // after it.
    QApplication app(argc, argv);
    TestGrids grids;
    return QTest::qExec(&grids, argc, argv);
}

#include "tst_grids.moc"
