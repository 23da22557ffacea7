#include "GridFixtures.h"
#include "WindowWatch.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/RightDataViewDelegate.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/GridPhotosCellViewController.h"
#include "ResultViews/GridPhotosGroupViewController.h"
#include "ResultViews/GridThumbnailLoader.h"
#include "ResultViews/QKImageBrowser.h"
#include "ResultViews/iCloudDiskListViewController.h"
#include "ResultViews/iCloudDiskPhotosViewController.h"
#include "Controls/GXCollectionView.h"
#include "Controls/GXCollectionViewGroup.h"
#include "Controls/GXCollectionViewLayoutManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/VXButton.h"
#include "DataManager/IOSiCloudDiskModel.h"

#include "QKLibrary/VXTableColumn.h"
#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/StandardPaths.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QString AppleID = QStringLiteral("ada@example.org");

// A window that hosts one view, as the right pane does.
struct Host
{
    QWidget window;
    // The layout makes the view a child of the window, so the view is deleted with it. The tests
    // declare Host after the controller, which means the window goes first. The default height
    // matters to the section checks, which expect a lone table to be taller than 300.
    explicit Host(QWidget *view, QSize size = QSize(760, 560))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(size);
        window.show();
    }
};

// The pane as the two views see it.
class DrivePane : public QObject, public iCloudDiskListViewDelegate, public iCloudDiskPhotoViewDelegate
{
public:
    // Set by a test to imitate a running scan. The views ask for it through isParsingData(), so
    // changing it does nothing to cells that are already built until they are made again or
    // clicked.
    bool parsing = false;
    // Reports are kept in order and apart for each view. The tests read last(), which needs at
    // least one report to have arrived.
    QList<qint64> listStates;
    QList<qint64> photoStates;
    int backs = 0;
    void iCloudDiskListViewSelectionDidChanged(qint64 state) override { listStates << state; }
    void iCloudDiskPhotoViewSelectionDidChanged(qint64 state) override { photoStates << state; }
    bool isParsingData() override { return parsing; }
    void backToGridView() override { ++backs; }
};

// The results screen as the pane sees it.
class ScreenDouble : public QObject, public RightDataViewDelegate
{
public:
    QList<qint64> states;
    void rightDetailViewSelectionDidChanged(qint64 state) override { states << state; }
    // Fixed answers: with this double the pane is never scanning and never empty.
    bool isParsingData() override { return false; }
    bool hasNoData() override { return false; }
};

// A file that cannot be opened gives an empty array, while a readable one gives 20 bytes even when
// it has no content, so the two cases stay distinct.
QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// Dominant colour of an image's centre, to tell which picture a cell shows.
QColor centreColour(const QImage &image)
{
    // Reads a single pixel on the vertical middle line, a sixth of the way down: for a 320 by 240
    // image that is (160, 40). A null image gives an invalid colour instead of a read outside its
    // bounds.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 6);
}

} // namespace

class TestDriveViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A Drive file of kind (0 picture, 1 video, 2 audio, 3 document, 4
    // archive, 5 other) with real content, from the account or this computer.
    std::shared_ptr<IOSiCloudDiskItem> driveFile(
        const QString &name, int kind, bool fromAccount, const QColor &colour = QColor(220, 40, 40))
    {
        // Separate folders keep files of the two sources apart on disk even if a test gives them
        // the same name.
        const QString folder
            = m_dir.filePath(fromAccount ? QStringLiteral("account") : QStringLiteral("local"));
        QDir().mkpath(folder);
        QString path;
        // Only pictures need content that can be decoded, because the grid makes thumbnails of
        // them. For the other kinds bytes that differ from file to file are enough.
        if (kind == 0) {
            path = writePicture(folder, name, colour, QSize(320, 240));
        } else {
            path = QDir(folder).filePath(name);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            // The name is part of the content, so the export test can tell files apart by hash.
            // "notes.pdf" gets "content of notes.pdf", 20 bytes.
            file.write(QByteArray("content of ") + name.toUtf8());
        }
        auto item = std::make_shared<IOSiCloudDiskItem>();
        item->setName(name);
        item->setPath(path);
        item->setType(kind);
        item->setExtension(QFileInfo(name).suffix());
        // The QFile above has gone out of scope by now, so its data is flushed and the size on
        // disk is the final one.
        item->setSize(QFileInfo(path).size());
        item->setStrSize(QString::number(item->size()) + QStringLiteral(" B"));
        // This flag, not the folder on disk, decides whether the file belongs to the account's
        // section or to this computer's.
        item->setIsiCloudDisk(fromAccount);
        return item;
    }

    // Gives the first folder of that type, or a null pointer when the model has none, for example
    // because no file of that kind was added.
    static GroupItemPtr folderOfType(IOSBaseModel &model, quint64 type)
    {
        for (const GroupItemPtr &group : model.groupItems())
            if (group->type() == type)
                return group;
        return {};
    }

    // The columns a results table would be configured with. The "selected" column is left out on
    // purpose of this list: rowBox() finds it in the table all the same, as the view adds it
    // itself. The plain titles also show whether the view sets its own title for "name".
    static QVariantMap driveTableSettings()
    {
        QVariantList columns;
        for (const char *id : {"name", "extension", "strSize"})
            columns << QVariantMap {{QStringLiteral("Identifier"), QString::fromLatin1(id)},
                {QStringLiteral("Title"), QString::fromLatin1(id)}, {QStringLiteral("Width"), 180}};
        return QVariantMap {{QStringLiteral("Columns"), columns}};
    }

    // Null while the row's cell has not been built, which lets a caller poll on it until the table
    // has caught up.
    static QKCheckBoxBtn *rowBox(VXTableView *table, qint64 row)
    {
        const int column = table->columnWithIdentifier(QStringLiteral("selected"));
        auto *cell = table->viewAtColumn(column, row);
        return cell ? cell->findChild<QKCheckBoxBtn *>() : nullptr;
    }

    // Returns the first label in the cell that has text, and an empty string while there is no
    // cell, so it can be polled too.
    static QString cellText(VXTableView *table, const QString &identifier, qint64 row)
    {
        QWidget *cell = table->viewAtColumn(table->columnWithIdentifier(identifier), row);
        const QList<QLabel *> labels = cell ? cell->findChildren<QLabel *>() : QList<QLabel *>();
        for (QLabel *label : labels)
            if (!label->text().isEmpty())
                return label->text();
        return QString();
    }

    // Sends a real mouse click instead of setting the state, so a disabled box would not react.
    // The box must not be null; its rect is read straight away.
    static void clickBox(QKCheckBoxBtn *box)
    {
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    }

    // Searches only the headers now on screen and matches them by title. A group that is scrolled
    // out of view gives null.
    static GridPhotosGroupViewController *header(iCloudDiskPhotosViewController &grid, const QString &title)
    {
        for (ViewController *c : grid.collectionView()->visibleGroupViewControllerArray())
            if (auto *h = qobject_cast<GridPhotosGroupViewController *>(c);
                h && h->cellTimeLabel()->text() == title)
                return h;
        return nullptr;
    }

    // The index runs over all groups, as in totalGroupsArray(), and the point is in the
    // coordinates of the collection view that the click helpers take.
    static QPointF centreOf(GXCollectionView *grid, qint64 index)
    {
        return grid->layoutManager()->rectOfItemAtIndex(index).center();
    }

private Q_SLOTS:
    // The root is moved into the temporary folder before a view or model is created, so what the
    // code under test keeps there stays out of the user's own folders.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        StandardPaths::setRootForTesting(m_dir.filePath(QStringLiteral("root")));
    }

    void cleanupTestCase() { StandardPaths::setRootForTesting(QString()); }

    // The thumbnail cache is shared by the whole process. Emptying it makes each test load its own
    // pictures rather than find some left by an earlier one.
    void init() { GridThumbnailLoader::sharedCache()->clear(); }

    // The list: both sources in their tables, checks, select-all boxes,
    // the folder's state, no preview, and an export of what was checked.
    void listChecksBothSourcesAndExportsTheChecked()
    {
        IOSiCloudDiskModel model;
        model.setDataSource(DataDisplaySourceICloud);
        // Three local files and two from the account: unequal numbers, so a swap of the two
        // sections cannot pass.
        model.setItems({driveFile(QStringLiteral("notes.pdf"), 3, false),
            driveFile(QStringLiteral("plan.docx"), 3, false), driveFile(QStringLiteral("cv.pages"), 3, false),
            driveFile(QStringLiteral("tax.pdf"), 3, true), driveFile(QStringLiteral("lease.pdf"), 3, true)});
        const GroupItemPtr documents = folderOfType(model, GroupItemTypeDocument);
        QVERIFY(documents);
        DrivePane pane;
        iCloudDiskListViewController list;
        // The view is set up completely before Host asks for it and shows it, so its first layout
        // already has the folder, the delegate and the account name.
        list.setModel(&model);
        list.setTableSettings(driveTableSettings());
        list.setGroupItem(documents);
        list.setDelegate(&pane);
        list.setAppleID(AppleID);
        Host host(list.view());

        QCOMPARE(list.localItems().size(), 3);
        QCOMPARE(list.iCloudItems().size(), 2);
        QVERIFY(list.localView()->isVisible() && list.iCloudView()->isVisible());
        QCOMPARE(list.iCloudDiskLabel()->text(), QStringLiteral("iCloud account: ") + AppleID);
        QCOMPARE(list.backLabel()->text(), QStringLiteral("Documents"));
        // Compared with the view's own first item instead of a fixed name, so the test does not
        // depend on how the list sorts. It polls because the cells are built after the window is
        // shown.
        QTRY_COMPARE(cellText(list.tableView2(), QStringLiteral("name"), 0),
            item_cast<IOSiCloudDiskItem>(list.iCloudItems().at(0))->name());
        QVERIFY(item_cast<IOSiCloudDiskItem>(list.iCloudItems().at(0))->isiCloudDisk());
        QCOMPARE(list.tableView1()->tableColumnWithIdentifier(QStringLiteral("name"))->title(),
            QStringLiteral("File Name"));
        // The check column comes first.
        QCOMPARE(list.tableView1()->tableColumns().first()->identifier(), QStringLiteral("selected"));

        // One local row: its box, the local select-all box mixed, the account box untouched.
        clickBox(rowBox(list.tableView1(), 1));
        // One of three local files is now checked, so the local box shows -1. The folder as a
        // whole has one of five and reports -1 as well.
        QCOMPARE(list.localItems().at(1)->isSelected(), 1);
        QCOMPARE(list.selectAllButton1()->state(), -1);
        QCOMPARE(list.selectAllButton2()->state(), 0);
        QCOMPARE(pane.listStates.last(), -1);
        // The local box, mixed, checks the local table only: the folder stays mixed.
        clickBox(list.selectAllButton1());
        // Clicking a mixed box checks its whole table rather than clearing it.
        for (const IOSBaseItemPtr &item : list.localItems())
            QCOMPARE(item->isSelected(), 1);
        for (const IOSBaseItemPtr &item : list.iCloudItems())
            QCOMPARE(item->isSelected(), 0);
        // Three of five files are checked at this point, which is still a mixed folder.
        QCOMPARE(pane.listStates.last(), -1);
        // The account box checks the rest: the whole folder is checked.
        clickBox(list.selectAllButton2());
        // Now all five are checked, so the report and the folder's own state both turn to 1.
        QCOMPARE(pane.listStates.last(), 1);
        QCOMPARE(documents->state(), 1);
        // Unchecking an account row makes its box mixed.
        clickBox(rowBox(list.tableView2(), 1));
        // One of the two account files is left, hence -1. This leaves four checked files in the
        // folder, the number the export is held to below.
        QCOMPARE(list.selectAllButton2()->state(), -1);
        QCOMPARE(list.iCloudItems().at(1)->isSelected(), 0);

        // A double click on a row asks to export first; outside the rows nothing.
        QString shown;
        // Armed before the double click, which brings up the message. The text is copied out
        // before the box is closed.
        whenModal([&shown](QWidget *modal) {
            if (auto *field = modal->findChild<KUILinkTextField *>(QStringLiteral("messageField")))
                shown = field->stringValue();
            modal->close();
        });
        VXTableView *table = list.tableView2();
        // The row's rectangle is used as a position in the viewport, which is the widget that
        // receives a table's mouse events.
        const QPoint row0 = table->rectOfRow(0).center();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row0);
        QTRY_VERIFY(shown.contains(QStringLiteral("Please export the file first!")));

        // The export copies exactly the checked files, with their contents.
        const QString out = m_dir.filePath(QStringLiteral("export-list"));
        QDir().mkpath(out);
        bool finished = false;
        // The first callback returns false each time and the export runs through to its end; the
        // second reports that it has finished. That happens later, through the event loop, so the
        // test waits for the flag.
        model.exportToLocal(
            out, IOSDataTypeiCloudDisk, [](qint64, qint64) { return false; },
            [&finished](qint64) { finished = true; });
        QTRY_VERIFY(finished);
        QHash<QString, QByteArray> written;
        // Searches subfolders as well, so the check does not depend on how the export arranges its
        // output. Files are keyed by bare name, which works because the five names differ.
        for (QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            written.insert(QFileInfo(path).fileName(), sha1Of(path));
        }
        // Three local files and one from the account.
        QCOMPARE(written.size(), 4);
        for (const IOSBaseItemPtr &item : documents->items()) {
            const auto drive = item_cast<IOSiCloudDiskItem>(item);
            // Works in both directions: a checked file must be there and an unchecked one must
            // not.
            QCOMPARE(written.contains(drive->name()), drive->isSelected() != 0);
            if (drive->isSelected())
                QCOMPARE(written.value(drive->name()), sha1Of(drive->path()));
        }
    }

    // The rows cover both sections together and each one alone.
    void listShowsTheSectionsItHas_data()
    {
        QTest::addColumn<int>("local");
        QTest::addColumn<int>("account");
        QTest::newRow("both") << 2 << 2;
        QTest::newRow("only this computer") << 3 << 0;
        QTest::newRow("only the account") << 0 << 3;
    }

    // Builds a folder of audio files with the given number from each source, then checks which
    // sections show, how they share the height, and what still reacts during a scan.
    void listShowsTheSectionsItHas()
    {
        QFETCH(int, local);
        QFETCH(int, account);
        IOSiCloudDiskModel model;
        IOSItemList items;
        for (int i = 0; i < local; ++i)
            items << driveFile(QStringLiteral("song%1.mp3").arg(i), 2, false);
        for (int i = 0; i < account; ++i)
            items << driveFile(QStringLiteral("tune%1.m4a").arg(i), 2, true);
        model.setItems(items);
        DrivePane pane;
        iCloudDiskListViewController list;
        list.setModel(&model);
        list.setTableSettings(driveTableSettings());
        list.setGroupItem(folderOfType(model, GroupItemTypeAudio));
        list.setDelegate(&pane);
        list.setAppleID(AppleID);
        Host host(list.view());
        // A section without files must be hidden altogether, not shown as an empty table.
        QCOMPARE(list.localView()->isVisible(), local > 0);
        QCOMPARE(list.iCloudView()->isVisible(), account > 0);
        // The heading follows the folder's type: here it is "Audio Name", while the documents
        // folder in the test above has "File Name".
        QCOMPARE(list.tableView1()->tableColumnWithIdentifier(QStringLiteral("name"))->title(),
            QStringLiteral("Audio Name"));
        // A table shown alone fills the view; with both, this computer's keeps a fixed share.
        VXTableView *shown = local > 0 ? list.tableView1() : list.tableView2();
        // With both sections the local one is held at 215. A lone table has to take up the freed
        // space, so more than 300 of the window's 560 is expected.
        if (local > 0 && account > 0)
            QTRY_COMPARE(list.localView()->height(), 215);
        else
            QTRY_VERIFY(shown->height() > 300);
        // While a scan runs the row boxes are made disabled, the select-all boxes still work.
        pane.parsing = true;
        // The enabled state is set when a cell is made, so the table must be reloaded before the
        // change of parsing shows in the rows.
        list.reloadData();
        // The reload replaces the cells, so the new box is waited for and fetched again rather
        // than kept from before.
        QTRY_VERIFY(rowBox(shown, 0));
        QVERIFY(!rowBox(shown, 0)->isEnabled());
        clickBox(local > 0 ? list.selectAllButton1() : list.selectAllButton2());
        // In the "both" row the local table is the one looked at, so its select-all box was
        // clicked and its first item must now be checked.
        QCOMPARE(shown == list.tableView1() ? list.localItems().first()->isSelected()
                                            : list.iCloudItems().first()->isSelected(),
            1);
    }

    // The grid: the two groups, checks, headers, Select All left alone, the
    // browser over both groups.
    void photoGridGroupsBySourceAndChecks()
    {
        IOSiCloudDiskModel model;
        model.setDataSource(DataDisplaySourceICloud);
        // In the flat order a and b from this computer come first, at 0 and 1, followed by the
        // account's c, d and e at 2 to 4. The index checks below rely on that split.
        model.setItems(
            {driveFile(QStringLiteral("a.jpg"), 0, false), driveFile(QStringLiteral("b.jpg"), 0, false),
                driveFile(QStringLiteral("c.jpg"), 0, true, QColor(40, 180, 60)),
                driveFile(QStringLiteral("d.jpg"), 0, true), driveFile(QStringLiteral("e.jpg"), 0, true)});
        const GroupItemPtr photos = folderOfType(model, GroupItemTypePhoto);
        QVERIFY(photos);
        DrivePane pane;
        iCloudDiskPhotosViewController grid;
        grid.setModel(&model);
        grid.setGroup(photos);
        grid.setDelegate(&pane);
        grid.setAppleID(AppleID);
        Host host(grid.view());
        GXCollectionView *view = grid.collectionView();
        // The grid fills itself after it is shown. Waiting for both headers makes sure the layout
        // is complete before positions are taken from it.
        QTRY_VERIFY(!view->isReloading() && view->visibleGroupViewControllerArray().size() == 2);
        const QString localTitle = iCloudDiskPhotosViewController::localGroupTitle();
        const QString accountTitle = QStringLiteral("iCloud account: ") + AppleID;
        QVERIFY(header(grid, localTitle));
        QVERIFY(header(grid, accountTitle));
        const IOSItemList flat = grid.totalGroupsArray();
        QCOMPARE(flat.size(), 5);
        // Index 1 is the last local picture and index 2 the first from the account, so these two
        // checks pin the border between the groups.
        QVERIFY(!item_cast<IOSiCloudDiskItem>(flat.at(1))->isiCloudDisk());
        QVERIFY(item_cast<IOSiCloudDiskItem>(flat.at(2))->isiCloudDisk());
        // Every cell gets its picture.
        for (qint64 i = 0; i < flat.size(); ++i) {
            auto *cell = qobject_cast<GridPhotosCellViewController *>(view->viewControllerForItemAtIndex(i));
            QVERIFY(cell);
            // Thumbnails are loaded in the background, and a cell shows a placeholder until its
            // own has arrived.
            QTRY_VERIFY(!cell->showsPlaceholder());
        }

        // A picture: checked, its header mixed, the folder's state reported.
        click(view, centreOf(view, 3));
        // One of the account's three pictures is checked, so its header shows -1, and with one of
        // five so does the folder.
        QCOMPARE(flat.at(3)->isSelected(), 1);
        QCOMPARE(header(grid, accountTitle)->cellCheckBtn()->state(), -1);
        QCOMPARE(pane.photoStates.last(), -1);
        // The mixed account header checks its group only.
        GridPhotosGroupViewController *account = header(grid, accountTitle);
        // The click goes to the header's view at the place of the box, so it passes through the
        // header's own mouse handling.
        click(account->view(), account->cellCheckBtn()->geometry().center());
        // Indexes 2 to 4 are checked while 0 and 1 stay clear. That is three of five, so the
        // folder is still mixed.
        for (qint64 i = 0; i < flat.size(); ++i)
            QCOMPARE(flat.at(i)->isSelected(), i >= 2 ? 1 : 0);
        QCOMPARE(photos->state(), -1);
        // The menu's Select All does not reach this grid.
        NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
        // Gives a delayed reaction the chance to run; without this the check that nothing changed
        // could pass too early.
        QCoreApplication::processEvents();
        QCOMPARE(flat.at(0)->isSelected(), 0);
        // While a scan runs a click changes nothing.
        pane.parsing = true;
        click(view, centreOf(view, 0));
        QCOMPARE(flat.at(0)->isSelected(), 0);
        // Switched off again so that the double click below is not taken for one made during a
        // scan.
        pane.parsing = false;

        // A double click on the first account picture opens the browser there,
        // showing that file; next runs over both groups and wraps.
        QPointer<QKImageBrowser> opened;
        // Stays -1 until the handler has run, which is what the wait after the double click looks
        // for.
        qint64 index = -1;
        QString path;
        // The browser is looked at while it is still open. Its index and path are copied out
        // before close(), so the checks afterwards do not need the object.
        whenModal([&](QWidget *modal) {
            opened = grid.imageBrowser();
            QTRY_VERIFY(opened && !opened->imagePath().isEmpty());
            index = qint64(opened->currentIndex());
            path = opened->imagePath();
            modal->close();
        });
        doubleClick(view, centreOf(view, 2));
        QTRY_VERIFY(index >= 0);
        // The browser counts over both groups, so the account's first picture is number 2, not 0.
        QCOMPARE(index, 2);
        QCOMPARE(path, item_cast<IOSiCloudDiskItem>(flat.at(2))->path());
        // Two local and three account pictures make up the five to page through.
        QCOMPARE(grid.numberOfImagesInBrowser(nullptr), quint64(5));

        // Back asks the pane to leave the folder.
        grid.backButton()->click();
        QCOMPARE(pane.backs, 1);
    }

    // Scrolling a recycled grid while thumbnails arrive: every cell ends with
    // the picture of the item it shows.
    void photoGridLateThumbnailsLandInTheirOwnCells()
    {
        IOSiCloudDiskModel model;
        IOSItemList items;
        // Keyed by address, which stays valid because the items list and the model hold the items
        // for the whole test.
        QHash<const IOSBaseItem *, QColor> colours;
        for (int i = 0; i < 240; ++i) {
            // Steps of 37 degrees give all 240 items different hues and put neighbours far apart:
            // item 0 has hue 0, item 1 has 37 and item 10 has 370 % 360 = 10. A picture that lands
            // in the next cell is then well outside the tolerance of 6.
            const QColor colour = QColor::fromHsv((i * 37) % 360, 200, 220);
            auto item = driveFile(QStringLiteral("p%1.png").arg(i), 0, i % 2 == 0, colour);
            colours.insert(item.get(), colour);
            items << item;
        }
        model.setItems(items);
        DrivePane pane;
        iCloudDiskPhotosViewController grid;
        grid.setModel(&model);
        grid.setGroup(folderOfType(model, GroupItemTypePhoto));
        grid.setDelegate(&pane);
        grid.setAppleID(AppleID);
        Host host(grid.view());
        GXCollectionView *view = grid.collectionView();
        QTRY_VERIFY(!view->isReloading() && !view->visibleViewControllerArray().isEmpty());
        QScrollBar *bar = grid.scrollView()->verticalScrollBar();
        // Quick steps down and back, so loads asked for one item arrive after
        // its cell went to another.
        for (int step = 0; step < 12; ++step) {
            // The factor runs 0, 5, 10, 4, 9, 3, 8, 2, 7, 1, 6, 0, in tenths of the full height,
            // so each step jumps a long way. Multiplying before dividing keeps the integer
            // arithmetic from cutting the fraction to zero.
            bar->setValue(bar->maximum() * ((step * 5) % 11) / 10);
            // One pass of the event loop lets the grid move its cells to other items without
            // waiting for the loads already under way.
            QCoreApplication::processEvents();
        }
        bar->setValue(bar->maximum() / 2);
        const auto settled = [&] {
            // The visible cells are fetched anew on each call, as scrolling may have handed them
            // to other items. An empty list counts as not settled, so the comparison below cannot
            // pass without looking at a single cell.
            const QList<ViewController *> cells = view->visibleViewControllerArray();
            if (cells.isEmpty())
                return false;
            for (ViewController *controller : cells) {
                auto *cell = qobject_cast<GridPhotosCellViewController *>(controller);
                if (!cell || cell->showsPlaceholder() || !cell->item())
                    return false;
            }
            return true;
        };
        // The wait is longer than the usual five seconds because loads requested during the quick
        // scrolling may still be queued ahead of the ones that are needed.
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        for (ViewController *controller : view->visibleViewControllerArray()) {
            auto *cell = qobject_cast<GridPhotosCellViewController *>(controller);
            // Looks up the colour by the item the cell holds now, so a thumbnail left from an
            // earlier item shows up as the wrong hue.
            const QColor want = colours.value(cell->item().get());
            const QColor got = centreColour(cell->cellImageView()->pixmap().toImage());
            // Allows six degrees for rounding when the picture is scaled and converted. hue() is
            // -1 for a colour without hue, such as grey, and such a pixel is let through.
            QVERIFY2(qAbs(got.hue() - want.hue()) <= 6 || got.hue() < 0,
                qPrintable(
                    QStringLiteral("%1: %2 != %3")
                        .arg(item_cast<IOSiCloudDiskItem>(cell->item())->name(), got.name(), want.name())));
        }
    }

    // The pane opens the grid for the pictures folder and the list for the
    // others, and reports the type's state over all its folders.
    void paneOpensTheDriveViews()
    {
        // One picture, one video and one archive give three folders, which is what the mixed state
        // at the end is measured against.
        IOSiCloudDiskModel model;
        model.setItems({driveFile(QStringLiteral("x.jpg"), 0, true),
            driveFile(QStringLiteral("y.mov"), 1, false), driveFile(QStringLiteral("z.zip"), 4, true)});
        AppDataTypeEntity entity;
        entity.displayType = 2;
        entity.tableSettings = driveTableSettings();
        ScreenDouble screen;
        RightDetailViewController pane;
        pane.setDelegate(&screen);
        Host host(pane.view(), QSize(900, 600));
        // The pane gets the model and its settings first; opening a folder below builds on that.
        pane.showDataWithModel(&model, &entity);
        // Called directly, in place of a double click on the folder in the pane's overview.
        pane.cellViewDoubleClickWithGroup(
            folderOfType(model, GroupItemTypePhoto), &model, entity.tableSettings);
        QVERIFY(pane.iCloudDiskPhotosViewCtl());
        QCOMPARE(pane.shownView(), pane.iCloudDiskPhotosViewCtl()->view());
        pane.backToGridView();
        // Going back drops the grid's controller instead of merely hiding it, so a pointer kept
        // from before must not be used afterwards.
        QVERIFY(!pane.iCloudDiskPhotosViewCtl());
        pane.cellViewDoubleClickWithGroup(
            folderOfType(model, GroupItemTypeArchive), &model, entity.tableSettings);
        iCloudDiskListViewController *list = pane.iCloudDiskListViewCtl();
        QVERIFY(list);
        // The archive is from the account, so the list shows it in the account's section and the
        // second select-all box is the one to click.
        QCOMPARE(list->iCloudItems().size(), 1);
        // The whole archive folder checked: one of three folders, so the type is mixed.
        clickBox(list->selectAllButton2());
        // The archive folder itself is now fully checked, but the pane reports the state over all
        // three folders, so the screen is told -1 and not 1.
        QCOMPARE(screen.states.last(), -1);
    }
};

int main(int argc, char *argv[])
{
    // Resources linked in from a static library are not registered by themselves; without this
    // call the icons and other files in them would not be found.
    Q_INIT_RESOURCE(kovamir_resources);
    QApplication app(argc, argv);
    TestDriveViews tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_driveviews.moc"
