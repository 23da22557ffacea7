/*
 * Drives a real grid inside a shown scroll area and checks cell frames, selection, keys, drops,
 * headers and scrolling. Grid builds the view and its area and connects Owner, the delegate that
 * supplies cells and groups and logs calls it gets. A test sends events, then compares the view's
 * state and the log. Reloads finish in later turns of the event loop, so cells are looked up only
 * after settle() or a QTRY check. Most numbers rest on a 600 by 400 viewport, cells of 100 and
 * gaps of 10, which give five columns.
 */
#include "CollectionFixtures.h"

#include "Controls/GXCollectionView.h"
#include "Controls/GXCollectionViewLayoutManager.h"
#include "Controls/GXDragRectView.h"

#include "AppKit/FocusFrame.h"
#include "AppKit/ViewController.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"

#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts its instances so that a test can tell reused cells from new ones: created only grows
// within a test, while alive falls with each destructor. label is null until loadView has run, and
// Owner uses it unchecked, so the grid has to load the view before it announces the cell.
class CellController : public ViewController
{
public:
    CellController()
    {
        ++created;
        ++alive;
    }
    ~CellController() override { --alive; }
    QLabel *label = nullptr;
    static inline int created = 0;
    static inline int alive = 0;

protected:
    QWidget *loadView() override
    {
        label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
};

class HeaderController : public ViewController
{
public:
    explicit HeaderController(const QString &title)
        : m_title(title)
    { }

protected:
    QWidget *loadView() override { return new QLabel(m_title); }

private:
    QString m_title;
};

// The delegate behind the tests. Fields such as inset, bandAllowed and droppable are switches that
// a test sets before it acts; events, selectionReports and checkStateUpdates record what the grid
// called.
class Owner : public QObject, public GXCollectionViewDelegate
{
public:
    GXCollectionView *grid = nullptr;
    QSizeF cell {100, 100};
    QSizeF inset {0, 0};
    // Pairs of group title and item count; empty means a flat grid.
    QList<QPair<QString, int>> groupSpec;
    QStringList events;
    int selectionReports = 0;
    int checkStateUpdates = 0;
    bool bandAllowed = true;
    bool typeAhead = false;
    // The one index that accepts drops; -1 matches no cell.
    qint64 droppable = -1;

    QSizeF cellSizeForCollectionView(GXCollectionView *) override { return cell; }
    ViewController *reusableViewControllerForCollectionView(GXCollectionView *) override
    {
        return new CellController;
    }
    void collectionViewWillShowViewController(
        GXCollectionView *, ViewController *controller, const QVariant &item) override
    {
        static_cast<CellController *>(controller)->label->setText(item.toString());
    }
    std::optional<bool> collectionViewScrollRemoveInVisibleView() override { return bandAllowed; }
    std::optional<QSizeF> insetMarginForSelectingItemsInCollectionView(GXCollectionView *) override
    {
        return inset;
    }
    void collectionViewSelectionDidChange(GXCollectionView *) override { ++selectionReports; }
    void collectionViewDidClickItem(
        GXCollectionView *, const QVariant &, quint64 index, ViewController *) override
    {
        events << QStringLiteral("click %1").arg(index);
    }
    void collectionViewDidSelectItem(GXCollectionView *, const QVariant &, ViewController *) override { }
    bool answersDoubleClick() const override { return true; }
    void collectionViewDidDoubleClickViewControllerAtIndex(GXCollectionView *, qint64 index) override
    {
        events << QStringLiteral("double %1").arg(index);
    }
    void collectionViewShiftSelectedItemAtIndex(GXCollectionView *, qint64 index) override
    {
        events << QStringLiteral("shift %1").arg(index);
    }
    void collectionViewOnMenuSelectAll() override { grid->selectAll(this); }
    std::optional<bool> collectionViewNameOfItemStartsWith(
        GXCollectionView *, const QVariant &item, const QString &text) override
    {
        // No value says that this owner has no name test at all, which is not the same as false, a
        // name that does not match. text has to arrive in lower case, since only the item's name
        // is converted here.
        if (!typeAhead)
            return std::nullopt;
        return item.toString().toLower().startsWith(text);
    }
    bool collectionViewValidateDrop(GXCollectionView *, const QDropEvent *, qint64 index) override
    {
        return index == droppable;
    }
    std::optional<bool> collectionViewPerformDragOperation(
        GXCollectionView *, const QDropEvent *, ViewController *, const QVariant &item) override
    {
        events << QStringLiteral("drop on ") + item.toString();
        return true;
    }
    quint64 groupHeaderHeightForCollectionView(GXCollectionView *) override { return 30; }
    ViewController *collectionViewHeaderForGroup(GXCollectionView *, GXCollectionViewGroup *group) override
    {
        return new HeaderController(group->title());
    }
    void updateGroupViewCheckState(ViewController *, GXCollectionViewGroup *) override
    {
        ++checkStateUpdates;
    }
    std::optional<QList<std::shared_ptr<GXCollectionViewGroup>>> groupViewFromDataSource(
        QVariantList &items) override
    {
        if (groupSpec.isEmpty())
            return std::nullopt;
        QList<std::shared_ptr<GXCollectionViewGroup>> groups;
        for (const auto &[title, count] : std::as_const(groupSpec)) {
            QVariantList members;
            for (int k = 0; k < count; ++k)
                members << QStringLiteral("%1 %2").arg(title).arg(k);
            // The range has to be taken before the members are added, while items.size() is still
            // the group's first index. Groups of 7, 3 and 12 get the locations 0, 7 and 10, and
            // items ends up with all 22 members in group order.
            groups << GXCollectionViewGroup::groupWithTitle(title, GXRange {items.size(), count}, members);
            items += members;
        }
        return groups;
    }
};

// One grid under test, loaded by the time the constructor returns. The area owns the grid widget
// through setWidget, so nothing here deletes it.
struct Grid
{
    QScrollArea area;
    GXCollectionView *grid = new GXCollectionView;
    Owner owner;

    explicit Grid(int flatCount, const QList<QPair<QString, int>> &groups = {},
        QSize viewport = QSize(600, 400), QSizeF inset = QSizeF(0, 0))
    {
        // The owner is filled in before it becomes the delegate, so the grid's first questions
        // already get the right groups and inset.
        owner.grid = grid;
        owner.groupSpec = groups;
        owner.inset = inset;
        configureArea(area, viewport);
        grid->setDelegate(&owner);
        area.setWidget(grid);
        area.show();
        // Only a flat grid is handed its items. A grouped one starts without them and gets them
        // from Owner::groupViewFromDataSource.
        if (groups.isEmpty()) {
            QVariantList items;
            for (int i = 0; i < flatCount; ++i)
                items << QStringLiteral("item %1").arg(i);
            grid->reloadDataWithItems(items, {}, true);
        } else {
            grid->reloadDataWithItemsEmptyCaches(true);
        }
        settle();
    }
    // Runs the event loop until the reload is done. On a timeout QTRY_VERIFY marks the test as
    // failed but returns from settle() alone, so the caller carries on.
    void settle() { QTRY_VERIFY(!grid->isReloading()); }
    // The point is in the grid's own coordinates, which is what click() and drag() expect.
    QPointF centre(qint64 index) const { return grid->layoutManager()->rectOfItemAtIndex(index).center(); }
    QList<qint64> cells() const
    {
        QList<qint64> indexes;
        // An item of a collapsed group may still have a controller, parked at a negative x. The
        // test on x leaves it out.
        for (qint64 i = 0; i < grid->itemCount(); ++i)
            if (ViewController *c = grid->viewControllerForItemAtIndex(i);
                c && c->view()->geometry().x() >= 0)
                indexes << i;
        return indexes;
    }
};

// Both ends belong to the set; a from above to gives an empty one.
GXIndexSet span(qint64 from, qint64 to)
{
    GXIndexSet out;
    for (qint64 i = from; i <= to; ++i)
        out << i;
    return out;
}

} // namespace

class TestGridCollectionView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function. The grids of the previous test are destroyed
    // by then, so their cells cannot pull alive below 0 later.
    void init() { CellController::created = CellController::alive = 0; }

    void laysOutAndFollowsTheWindow()
    {
        Grid g(100);
        // Five cells of 100 per row with gaps of 10; rows 0 to 3 meet the
        // 400 high viewport.
        QCOMPARE(g.cells(), span(0, 19));
        QCOMPARE(g.grid->viewControllerForItemAtIndex(6)->view()->geometry(), QRect(120, 120, 100, 100));
        QCOMPARE(static_cast<QLabel *>(g.grid->viewControllerForItemAtIndex(6)->view())->text(),
            QStringLiteral("item 6"));
        // 100 items in rows of five make 20 rows of 110, cell and gap together.
        QCOMPARE(g.grid->height(), 2200);
        QCOMPARE(g.grid->rangeOfVisibleItems(), (GXRange {0, 19}));

        g.area.resize(400, 400);
        // At 400 wide a fourth cell would end at 440, so three columns remain and item 3 opens the
        // second row. 34 rows of 110 then give the height of 3740. The new layout can be there
        // before the cell views have moved, hence the settle() that follows.
        QTRY_COMPARE(g.grid->layoutManager()->rectOfItemAtIndex(3), QRectF(10, 120, 100, 100));
        g.settle();
        QCOMPARE(g.grid->viewControllerForItemAtIndex(3)->view()->geometry(), QRect(10, 120, 100, 100));
        QCOMPARE(g.grid->height(), 3740);
    }

    void emptyGrid()
    {
        Grid g(0);
        QVERIFY(g.cells().isEmpty());
        // Without rows the grid is still as high as the viewport, not 0.
        QCOMPARE(g.grid->height(), 400);
        QCOMPARE(g.grid->rangeOfVisibleItems(), (GXRange {0, 0}));
    }

    void clicks()
    {
        Grid g(40);
        click(g.grid, g.centre(0));
        click(g.grid, g.centre(2));
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {0, 2}));
        // A plain click adds to the selection and does not toggle: the second click on item 0 is
        // reported again but leaves it selected.
        click(g.grid, g.centre(0));
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {0, 2}));
        QCOMPARE(g.owner.events, (QStringList {"click 0", "click 2", "click 0"}));
        click(g.grid, g.centre(7), Qt::ControlModifier);
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {0, 2, 7}));
        QCOMPARE(g.grid->clickItemsIndex(), 7);
        // Command-click on empty space changes nothing.
        click(g.grid, QPointF(5, 5), Qt::ControlModifier);
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {0, 2, 7}));

        // Shift-click below the first selected cell: from it through the click.
        g.owner.events.clear();
        click(g.grid, g.centre(12), Qt::ShiftModifier);
        QCOMPARE(g.grid->selectionIndexes(), span(0, 12));
        // Items that were selected before, such as 0, 2 and 7, are reported as well. The log holds
        // 13 shift calls and no click.
        QStringList shifts;
        for (int i = 0; i <= 12; ++i)
            shifts << QStringLiteral("shift %1").arg(i);
        QCOMPARE(g.owner.events, shifts);

        // Above the first selected cell: from the click up to it.
        g.grid->deselectAllItems();
        click(g.grid, g.centre(5));
        click(g.grid, g.centre(2), Qt::ShiftModifier);
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {2, 3, 4, 5}));

        // On the first selected cell itself, with a later one selected: just
        // that cell, not a run as long as the last selected index.
        g.grid->deselectAllItems();
        click(g.grid, g.centre(5));
        click(g.grid, g.centre(8));
        g.owner.events.clear();
        click(g.grid, g.centre(5), Qt::ShiftModifier);
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {5, 8}));
        QCOMPARE(g.owner.events, QStringList {"shift 5"});
    }

    void doubleClickAndReports()
    {
        Grid g(20);
        doubleClick(g.grid, g.centre(3));
        // The second press comes as a double-click event, yet it counts as a click before the
        // double is reported. The selection is empty afterwards, although both clicks were on item
        // 3.
        QCOMPARE(g.owner.events, (QStringList {"click 3", "click 3", "double 3"}));
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {});

        // Ten selections in one turn: one report, on the next turn.
        g.owner.selectionReports = 0;
        for (int i = 0; i < 10; ++i)
            g.grid->selectItemAtIndex(i);
        QCOMPARE(g.owner.selectionReports, 0);
        QTRY_COMPARE(g.owner.selectionReports, 1);
        // One more turn of the event loop gives a second, unwanted report the chance to show up.
        QTest::qWait(0);
        QCOMPARE(g.owner.selectionReports, 1);
        // Out of range: ignored, but the click index still moves for a deselect.
        g.grid->selectItemAtIndex(20);
        QCOMPARE(g.grid->selectionIndexes().size(), 10);
        g.grid->deselectItemAtIndex(99);
        QCOMPARE(g.grid->clickItemsIndex(), 99);
        g.grid->selectItem(QStringLiteral("item 15"));
        g.grid->deSelectItem(QStringLiteral("item 0"));
        g.grid->deSelectItem(QStringLiteral("not there"));
        QCOMPARE(g.grid->selectionIndexes(), (span(1, 9) << 15));
    }

    void insetMarginCountsAsEmptySpace()
    {
        Grid g(10, {}, QSize(600, 400), QSizeF(8, 8));
        // Cell 0 spans 10 to 110, and the inset of 8 leaves 18 to 102 as the part that takes
        // clicks. The point at 13 is inside the cell but outside that part.
        click(g.grid, QPointF(13, 13));
        QVERIFY(g.grid->selectionIndexes().isEmpty());
        QVERIFY(g.owner.events.isEmpty());
        // A drag from the margin draws a band.
        drag(g.grid, QPointF(13, 13), {QPointF(60, 60)});
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {0});
    }

    void band()
    {
        Grid g(40);
        click(g.grid, g.centre(30));
        // The press has to hit empty space, here the 10 wide margin, to start a band and not a
        // click on a cell.
        sendMouse(g.grid, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
        // The band now reaches the columns at 10, 120 and 230 and the rows at 10 and 120, which
        // makes six cells.
        sendMouse(g.grid, QEvent::MouseMove, QPointF(250, 150), Qt::NoButton, Qt::LeftButton);
        // The band replaces the selection.
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {0, 1, 2, 5, 6, 7}));
        QCOMPARE(g.grid->drageView()->dragRect(), QRectF(5, 5, 245, 145));
        sendMouse(g.grid, QEvent::MouseMove, QPointF(100, 50), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {0});
        sendMouse(g.grid, QEvent::MouseButtonRelease, QPointF(100, 50), Qt::LeftButton, Qt::NoButton);
        QVERIFY(g.grid->drageView()->dragRect().isEmpty());
        // dragSelectIndex still holds the six cells the band reached at its widest, although the
        // selection had shrunk to item 0 before the release.
        QCOMPARE(g.grid->dragSelectIndex(), (GXIndexSet {0, 1, 2, 5, 6, 7}));

        // Refused while the owner is busy.
        g.owner.bandAllowed = false;
        // A refused drag neither selects nor clears: item 0 is left over from the band before.
        drag(g.grid, QPointF(5, 5), {QPointF(250, 150)});
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {0});
    }

    void keys()
    {
        Grid g(23);
        click(g.grid, g.centre(0));
        // Left on the first item stays there and does not wrap to the end.
        QTest::keyClick(g.grid, Qt::Key_Left);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {0});
        QTest::keyClick(g.grid, Qt::Key_Right);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {1});
        // Down moves by a whole row of five, from 1 to 6.
        QTest::keyClick(g.grid, Qt::Key_Down);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {6});
        QTest::keyClick(g.grid, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(g.grid->selectionIndexes(), (GXIndexSet {6, 7}));
        // Moving back towards the start of the run takes item 7 off again. Down with Shift then
        // goes from 6 to 11 and also selects the items in between.
        QTest::keyClick(g.grid, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {6});
        QTest::keyClick(g.grid, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(g.grid->selectionIndexes(), span(6, 11));
        // Nothing below 18 in its column (the last row holds 20 to 22).
        g.grid->deselectAllItems();
        click(g.grid, g.centre(18));
        QTest::keyClick(g.grid, Qt::Key_Down);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {18});
        click(g.grid, g.centre(2));
        g.grid->deselectAllItems();
        g.grid->selectItemAtIndex(2);
        QTest::keyClick(g.grid, Qt::Key_Up);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {2});
        g.grid->selectItemAtIndex(22);
        g.grid->deselectAllItems();
        g.grid->selectItemAtIndex(22);
        // 22 is the last of the 23 items, so there is nowhere to go.
        QTest::keyClick(g.grid, Qt::Key_Right);
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {22});

        // Select All, from the menu's notification and from the keyboard.
        g.grid->deselectAllItems();
        NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
        QCOMPARE(g.grid->selectionIndexes(), span(0, 22));
        g.grid->deselectAllItems();
        QTest::keyClick(g.grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(g.grid->selectionIndexes(), span(0, 22));
    }

    void keysClickAndOpenTheCurrentItem()
    {
        // The keyboard anchor is the current item: ringed while the grid has
        // the focus, Space a click on it, Return a double click.
        Grid g(23);
        g.area.activateWindow();
        // Keyboard focus goes to the active window only, so without this wait the ring might not
        // be there yet when it is checked.
        QVERIFY(QTest::qWaitForWindowActive(&g.area));
        g.grid->setFocus(Qt::TabFocusReason);
        FocusFrame *ring = FocusFrame::frameOf(g.grid);
        QVERIFY(ring && ring->isVisible());
        QCOMPARE(ring->geometry(), g.grid->currentItemRect());
        // Two steps end on item 2, so the current item is 0 when the focus arrives, before
        // anything was clicked.
        QTest::keyClick(g.grid, Qt::Key_Right);
        QTest::keyClick(g.grid, Qt::Key_Right);
        QCOMPARE(ring->geometry(), g.grid->layoutManager()->rectOfItemAtIndex(2).toAlignedRect());
        g.owner.events.clear();
        QTest::keyClick(g.grid, Qt::Key_Space);
        QCOMPARE(g.owner.events, QStringList {"click 2"});
        // Return reports the double alone, where a mouse double click logs two clicks before it.
        QTest::keyClick(g.grid, Qt::Key_Return);
        QCOMPARE(g.owner.events, (QStringList {"click 2", "double 2"}));
        // Away from the grid, no ring.
        g.grid->clearFocus();
        QTRY_VERIFY(!ring->isVisible());
    }

    void typeAhead()
    {
        Grid g(23);
        g.grid->setFocus();
        QTest::keyClicks(g.grid, QStringLiteral("item1"));
        // Not taken while the owner has no name test (a space would be a
        // click on the current item then).
        QVERIFY(g.grid->selectionIndexes().isEmpty());
        g.owner.typeAhead = true;
        // Long enough that a slow run cannot end the search between two keys.
        g.grid->setTypeAheadInterval(60000);
        // The grid puts the strokes in lower case before Owner compares them. The text also fits
        // items 10 to 19, but the first match, item 1, is taken.
        QTest::keyClicks(g.grid, QStringLiteral("Item 1"));
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {1});
        QTest::keyClicks(g.grid, QStringLiteral("5"));
        QCOMPARE(g.grid->accumulatedKeyStrokes(), QStringLiteral("item 15"));
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {15});
        // After the pause the next key starts a new search.
        g.grid->setTypeAheadInterval(20);
        // No item name fits once the 6 is typed, so the selection stays where it was.
        QTest::keyClicks(g.grid, QStringLiteral("6"));
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {15});
        // The long interval may come back only after the strokes are gone, or the next text could
        // be added to the old one.
        QTRY_COMPARE(g.grid->accumulatedKeyStrokes(), QString());
        g.grid->setTypeAheadInterval(60000);
        QTest::keyClicks(g.grid, QStringLiteral("item 2"));
        QCOMPARE(g.grid->selectionIndexes(), GXIndexSet {2});
    }

    void dropOntoCells()
    {
        Grid g(10);
        g.owner.droppable = 3;
        QMimeData mime;
        mime.setText(QStringLiteral("photo"));
        // The events go straight to the grid, without a drag session. They only point to mime, so
        // it has to outlive them.
        QDragEnterEvent enter(g.centre(3).toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g.grid, &enter);
        QCOMPARE(g.grid->dragHoverIndex(), 3);
        // A cell the owner refuses keeps the previous hover.
        QDragMoveEvent move(g.centre(4).toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g.grid, &move);
        QVERIFY(!move.isAccepted());
        QCOMPARE(g.grid->dragHoverIndex(), 3);
        // A completed drop also ends the hover, so the index goes back to NotFound.
        QDropEvent drop(g.centre(3), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(g.grid, &drop);
        QCOMPARE(g.owner.events, QStringList {"drop on item 3"});
        QCOMPARE(g.grid->dragHoverIndex(), GXCollectionView::NotFound);
    }

    void scrollingRecyclesCells()
    {
        Grid g(5000);
        QScrollBar *bar = g.area.verticalScrollBar();
        int most = 0;
        for (int y = 0; y <= bar->maximum(); y += 150) {
            bar->setValue(y);
            const qint64 first = g.grid->rangeOfVisibleItems().location;
            // Cells are filled in after the scroll, so each step waits for them; otherwise the
            // loop could run ahead and miss the peak in alive.
            QTRY_VERIFY(g.grid->viewControllerForItemAtIndex(first));
            most = std::max(most, CellController::alive);
        }
        // The visible rows (at most five of five cells) and three rows ahead
        // on each side, counted as the width over the cell width (6): not
        // the 5000 items.
        QVERIFY2(most <= 5 * 5 + 2 * 3 * 6, qPrintable(QString::number(most)));
        // The total ever created keeps to the same bound, which shows that controllers are reused.
        // alive alone would also pass if cells were destroyed and made anew.
        QVERIFY(CellController::created <= 5 * 5 + 2 * 3 * 6);
        QCOMPARE(g.grid->viewControllerForItemAtIndex(0), nullptr);

        // Page keys scroll.
        bar->setValue(0);
        QTRY_VERIFY(g.grid->viewControllerForItemAtIndex(0));
        QTest::keyClick(g.grid, Qt::Key_PageDown);
        QTest::keyClick(g.grid, Qt::Key_PageDown);
        QTest::keyClick(g.grid, Qt::Key_PageDown);
        // A page step is the viewport height of 400, so three pages put item 0 1200 pixels away,
        // well beyond the three rows kept ahead.
        QCOMPARE(bar->value(), 3 * bar->pageStep());
        QTRY_VERIFY(!g.grid->viewControllerForItemAtIndex(0));
        QVERIFY(g.grid->viewControllerForItemAtIndex(g.grid->rangeOfVisibleItems().location));
    }

    void groupsHeadersAndCollapse()
    {
        const QList<QPair<QString, int>> groups {{"Mon", 7}, {"Tue", 3}, {"Wed", 12}};
        Grid g(0, groups);
        QCOMPARE(g.grid->itemCount(), 22);
        QCOMPARE(g.grid->groups().size(), 3);
        // Mon's 7 items take two rows below its header, up to 30 + 2 * 110 = 250. The Tue header
        // adds 30, which puts its first cell at 280.
        QCOMPARE(g.grid->layoutManager()->rectOfItemAtIndex(7), QRectF(10, 280, 100, 100));
        // The Wed header starts at 390 and just shows in the 400 high viewport, while its cells
        // start at 420. That gives three headers but only cells 0 to 9.
        QCOMPARE(g.grid->visibleGroupViewControllerArray().size(), 3);
        QCOMPARE(g.grid->groupViewControllerOfClickedIndex(8)->title(), QStringLiteral("Tue"));
        QCOMPARE(g.cells(), span(0, 9));

        // Collapse "Tue" as its header would.
        GXCollectionViewGroup *tue = g.grid->groups().at(1).get();
        g.grid->setCurClickGroupRange(tue->itemRange());
        tue->setIsCollapsed(true);
        QVERIFY(g.grid->isReloading());
        g.settle();
        // The collapsed items are parked at -2 * 100. Tue keeps only its header, from 250 to 280,
        // so Wed's header follows at 280 and its cells move up from 420 to 310.
        QCOMPARE(g.grid->layoutManager()->rectOfItemAtIndex(8), QRectF(-200, 280, 100, 100));
        QCOMPARE(g.grid->layoutManager()->rectOfItemAtIndex(10), QRectF(10, 310, 100, 100));
        // The reload resets the clicked group's range, so it has to be set anew before each
        // collapse that needs it.
        QCOMPARE(g.grid->curClickGroupRange(), GXRange());
        QTRY_COMPARE(g.cells(), (span(0, 6) + span(10, 14)));
        // The key is built from the group's title and names no grid, so groups with equal titles
        // share one state.
        QVERIFY(UserDefaults::standard().boolForKey(QStringLiteral("collectionGroupTueStatus")));

        // Another grid with a "Tue" group shows it collapsed.
        Grid other(0, {{"Tue", 2}});
        QCOMPARE(other.grid->layoutManager()->rectOfItemAtIndex(0).x(), -200.0);

        tue->setIsCollapsed(false);
        g.settle();
        QCOMPARE(g.grid->layoutManager()->rectOfItemAtIndex(8), QRectF(120, 280, 100, 100));

        // Headers follow the scroll: the first leaves, and one that stays
        // visible is refreshed.
        g.owner.checkStateUpdates = 0;
        // At 200 the viewport starts below the Mon header, which ends at 30, while the headers at
        // 250 and 390 stay in view.
        g.area.verticalScrollBar()->setValue(200);
        QTRY_COMPARE(g.grid->visibleGroupViewControllerArray().size(), 2);
        QVERIFY(g.owner.checkStateUpdates > 0);
        g.area.verticalScrollBar()->setValue(0);
        QTRY_COMPARE(g.grid->visibleGroupViewControllerArray().size(), 3);
    }
};

int runGridCollectionViewTests(int argc, char *argv[])
{
    QTemporaryDir dir;
    // Collapse states are written to the user defaults. The temporary file keeps a run apart from
    // the user's own settings and from earlier runs. It has to be set before the tests start, and
    // dir has to outlive them, because its destructor removes the folder.
    UserDefaults::setStoreFileForTesting(dir.filePath(QStringLiteral("defaults.ini")));
    TestGridCollectionView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gxcollectionview.moc"
