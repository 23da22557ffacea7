/*
 * Drives a VXCollectionView with mouse and key input and checks which cells it shows, where they
 * sit, what becomes selected and which delegate calls come out. Harness puts the view in a scroll
 * area, with Items as both data source and delegate. Cells appear in a pass that runs after
 * reloadData, so tests poll with the QTRY macros until the expected cells exist, and only then
 * click, drag or read geometry. Items logs delegate calls as strings in call order, and
 * CountingCell keeps static counts that are reset before each test.
 */
#include "CollectionFixtures.h"

#include "Controls/VXCollectionView.h"
#include "Controls/VXCollectionViewCell.h"
#include "Controls/VXCollectionViewFlowLayout.h"
#include "Controls/VXCollectionViewGridLayout.h"

#include "AppKit/FocusFrame.h"
#include "Foundation/NotificationCenter.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// A cell that counts how many exist.
class CountingCell : public VXCollectionViewCell
{
public:
    // Both counters go up here but only alive comes down again. A total of created that stays
    // small while scrolling therefore shows cells being reused, not destroyed and made anew.
    CountingCell()
    {
        ++created;
        ++alive;
    }
    ~CountingCell() override { --alive; }
    static inline int created = 0;
    static inline int alive = 0;
};

// Gives "section:item", so item 3 of section 0 reads "0:3". Expected lists in the tests are
// written in this form.
QString text(const VXIndexPath &p)
{
    return QStringLiteral("%1:%2").arg(p.section()).arg(p.item());
}

// Click callbacks pass a pointer that is null when no item was hit. Writing "nil" lets such a
// click appear in the event log like the others.
QString text(const VXIndexPath *p)
{
    return p ? text(*p) : QStringLiteral("nil");
}

class Items : public QObject, public VXCollectionViewDataSource, public VXCollectionViewFlowLayoutDelegate
{
public:
    // One entry per section, holding its number of items: {10, 4, 3} means three sections and 17
    // items.
    QList<qint64> counts;
    QSizeF size {40, 40};
    QStringList events;

    qint64 collectionViewNumberOfItemsInSection(VXCollectionView *, qint64 section) override
    {
        // QList::value returns 0 for an index outside the list, so asking about a section that
        // does not exist, such as 5 of 2, gives an empty section instead of an assertion.
        return counts.value(section);
    }
    qint64 numberOfSectionsInCollectionView(VXCollectionView *) override { return counts.size(); }
    VXCollectionViewCell *collectionViewCellForItemAtIndexPath(
        VXCollectionView *view, const VXIndexPath &path) override
    {
        // The dequeue can return null, as it does for an identifier with no registered class,
        // hence the check before the cell is used. Selectable is set on each request because the
        // cell may be a recycled one.
        VXCollectionViewCell *cell
            = view->dequeueReusableCellWithReuseIdentifier(QStringLiteral("Cell"), path);
        if (cell)
            cell->setSelectable(true);
        return cell;
    }
    std::optional<QSizeF> collectionViewLayoutSizeForItemAtIndexPath(
        VXCollectionView *, VXCollectionViewLayout *, const VXIndexPath &) override
    {
        // One size for every item, so the expected flow positions depend only on the viewport
        // width and the item counts.
        return size;
    }
    void collectionViewDidSelectItemAtIndexPath(VXCollectionView *, const VXIndexPath &p) override
    {
        events << QStringLiteral("select ") + text(p);
    }
    void collectionViewDidDeselectItemAtIndexPath(VXCollectionView *, const VXIndexPath &p) override
    {
        events << QStringLiteral("deselect ") + text(p);
    }
    void collectionViewDidClickItemAtIndexPath(VXCollectionView *, const VXIndexPath *p) override
    {
        events << QStringLiteral("click ") + text(p);
    }
    void collectionViewDidDoubleClickItemAtIndexPath(VXCollectionView *, const VXIndexPath *p) override
    {
        events << QStringLiteral("double ") + text(p);
    }
};

// A collection view in a scroll area without scroll bars or frame, so the
// viewport is the area's size.
struct Harness
{
    QScrollArea area;
    // The scroll area takes ownership in setWidget and deletes the view with itself, so Harness
    // has no destructor for it.
    VXCollectionView *view = new VXCollectionView;
    Items items;

    // The default width of 400 gives eight 40-point items per row in the flow layout. Tests that
    // need other row lengths or scrolling pass their own viewport.
    explicit Harness(const QList<qint64> &counts, QSize viewport = QSize(400, 600))
    {
        items.counts = counts;
        configureArea(area, viewport);
        view->setDataSource(&items);
        view->setDelegate(&items);
        // Installed after the delegate, so the layout takes it.
        view->setCollectionViewLayout(std::make_shared<VXCollectionViewFlowLayout>());
        // The class must be registered before the reload at the end, because Items dequeues cells
        // by this identifier.
        view->registerClassForCellWithReuseIdentifier<CountingCell>(QStringLiteral("Cell"));
        // With this on, a plain click adds to the selection or removes from it. A test of single
        // selection has to switch it off.
        view->setAllowsMultipleSelection(true);
        // The widget goes in before the area is shown. Qt does not show a widget by itself when it
        // is added to an area that is already visible.
        area.setWidget(view);
        area.show();
        view->reloadData();
    }

    // Takes the section first, matching the "section:item" text, while indexPathForItem takes the
    // item first. Swapping the arguments would compile without complaint.
    VXIndexPath path(qint64 section, qint64 item) const
    {
        return VXIndexPath::indexPathForItem(item, section);
    }
    // Read from the layout, not from a cell, so it does not need the item to be on screen. The
    // result is dereferenced unchecked, so the path must name an item the layout knows.
    QPointF centre(qint64 section, qint64 item) const
    {
        return view->layoutAttributesForItemAtIndexPath(path(section, item))->frame.center();
    }
    // Sorted because the tests compare whole lists and should not depend on the order in which the
    // view reports its selection.
    QStringList selected() const
    {
        QList<VXIndexPath> paths = view->indexPathsForSelectedItems();
        std::sort(paths.begin(), paths.end());
        QStringList out;
        for (const VXIndexPath &p : paths)
            out << text(p);
        return out;
    }
    // Asks the cells themselves instead of the view's selection record. Comparing it with
    // selected() shows that both agree, but only when every selected item is visible.
    QStringList selectedCells() const
    {
        QList<VXIndexPath> paths;
        for (const VXIndexPath &p : view->indexPathsForVisibleItems())
            if (view->cellForItemAtIndexPath(p)->isSelected())
                paths << p;
        std::sort(paths.begin(), paths.end());
        QStringList out;
        for (const VXIndexPath &p : paths)
            out << text(p);
        return out;
    }
    qsizetype visible() const { return view->indexPathsForVisibleItems().size(); }
};

// Lists the items from each start to the end given for the same section, both ends included:
// run({{0, 3}}, {{0, 9}}) gives the seven entries 0:3 to 0:9. Pairs with different sections add
// nothing.
QStringList run(std::initializer_list<QPair<int, int>> from, std::initializer_list<QPair<int, int>> to)
{
    QStringList out;
    for (auto [s, i] : from)
        for (auto [s2, i2] : to)
            if (s == s2)
                for (int k = i; k <= i2; ++k)
                    out << QStringLiteral("%1:%2").arg(s).arg(k);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, apart from reserved names such as init. The class is
// declared in a source file, so its moc output has to be included at the end.
class TestItemCollectionView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before every test function. The counters are static and would otherwise
    // carry over from the test before.
    void init() { CountingCell::created = CountingCell::alive = 0; }

    void showsTheSectionsAndFollowsTheWindow()
    {
        Harness h({10, 4, 3});
        QTRY_COMPARE(h.visible(), 17);
        QCOMPARE(h.view->size(), QSize(400, 563));
        // 0:8 is the ninth item, so its place at the left edge of the second row proves eight
        // items per row.
        QCOMPARE(h.view->cellForItemAtIndexPath(h.path(0, 8))->geometry(), QRect(5, 188, 40, 40));
        QCOMPARE(h.view->cellForItemAtIndexPath(h.path(2, 0))->geometry(), QRect(5, 472, 40, 40));

        // A narrower window: five items per row.
        h.area.resize(250, 600);
        QTRY_COMPARE(h.view->cellForItemAtIndexPath(h.path(0, 5))->geometry(), QRect(5, 188, 40, 40));
        QCOMPARE(h.view->width(), 250);
        QCOMPARE(h.visible(), 17);
        // 0:0 covers x from 5 to 45, so x = 47 falls in the gap before 0:1, which x = 50 already
        // hits.
        QVERIFY(!h.view->indexPathForItemAtViewPoint(QPointF(47, 70)));
        QCOMPARE(*h.view->indexPathForItemAtViewPoint(QPointF(50, 70)), h.path(0, 1));
    }

    void withoutPartnersShowsNothing()
    {
        QScrollArea area;
        auto *view = new VXCollectionView;
        area.setWidget(view);
        area.show();
        // Without a data source the view reports one section with no items, not zero sections.
        QCOMPARE(view->numberOfSections(), 1);
        QCOMPARE(view->numberOfItemsInSection(0), 0);
        view->reloadData();
        QVERIFY(!view->dequeueReusableCellWithReuseIdentifier(QStringLiteral("never"), VXIndexPath()));
        // The spy attaches after reloadData, so the wait succeeds only if a pass finishes later,
        // from the event loop. The pass must finish even when there is nothing to show.
        QSignalSpy pass(view, &VXCollectionView::visiblePassFinished);
        QVERIFY(pass.wait());
        QVERIFY(view->visibleCells().isEmpty());
    }

    void gridLayoutReloadsAndItemReloads()
    {
        Harness h({6, 2});
        auto grid = std::make_shared<VXCollectionViewGridLayout>();
        h.view->setCollectionViewLayout(grid);
        h.view->reloadData();
        // Four 80-point columns in 400 points.
        QTRY_VERIFY(h.view->cellForItemAtIndexPath(h.path(1, 1)));
        // With four columns, 0:5 is the second item of the second row. The six items of section 0
        // fill two rows, so section 1 starts below them. The 80-point size comes from the grid,
        // not from the 40 points Items returns.
        QCOMPARE(h.view->cellForItemAtIndexPath(h.path(0, 5))->geometry(), QRect(93, 90, 80, 80));
        QCOMPARE(h.view->cellForItemAtIndexPath(h.path(1, 0))->geometry().y(), 185);
        QCOMPARE(h.view->height(), 180 + 95);

        // A reload makes new cells; an item reload redisplays one visible item.
        const int created = CountingCell::created;
        h.view->reloadData();
        // All 6 + 2 items are visible, so a full reload makes eight new cells.
        QTRY_COMPARE(CountingCell::created, created + 8);
        VXCollectionViewCell *old = h.view->cellForItemAtIndexPath(h.path(0, 2));
        // The highlight serves as a marker: it disappears once the item is redisplayed, while the
        // unchanged pointer below shows that the same cell was kept. The path 5:5 names no item
        // and must be ignored.
        old->setHighlighted(true);
        h.view->reloadItemsAtIndexPaths({h.path(0, 2), h.path(5, 5)});
        QTRY_VERIFY(!old->isHighlighted());
        QCOMPARE(h.view->cellForItemAtIndexPath(h.path(0, 2)), old);
        QCOMPARE(h.visible(), 8);
    }

    void resizeBeforeTheFirstReloadChangesNothing()
    {
        QScrollArea area;
        configureArea(area, QSize(300, 300));
        auto *view = new VXCollectionView;
        Items items;
        items.counts = {3};
        view->setDataSource(&items);
        view->registerClassForCellWithReuseIdentifier<CountingCell>(QStringLiteral("Cell"));
        area.setWidget(view);
        area.show();
        area.resize(200, 300);
        // Lets pending resize and show events run, so the zero count below is not merely the
        // result of checking too early.
        QTest::qWait(0);
        QCOMPARE(CountingCell::created, 0);
        QVERIFY(view->visibleCells().isEmpty());
    }

    void scrollingRecyclesCells()
    {
        Harness h({2000}, QSize(400, 300));
        QTRY_VERIFY(h.visible() > 0);
        const int firstScreen = CountingCell::alive;
        // A viewport 300 high shows at most three rows of eight at the top, so 24 cells.
        QVERIFY(firstScreen <= 8 * 3);
        QScrollBar *bar = h.area.verticalScrollBar();
        int most = 0;
        for (int y = 97; y <= bar->maximum(); y += 97) {
            // A new spy for each step, made before the scroll, so the count can only come from a
            // pass this step caused and alive is read after cells were recycled.
            QSignalSpy pass(h.view, &VXCollectionView::visiblePassFinished);
            bar->setValue(y);
            QTRY_VERIFY(pass.count() > 0);
            most = std::max(most, CountingCell::alive);
        }
        // Cells follow the visible area (three or four rows of eight), not
        // the 2000 items.
        QVERIFY2(most <= 8 * 4 + 8, qPrintable(QString::number(most)));
        // The bound of 40 covers the whole run through 2000 items. Making new cells at each step
        // would soon exceed it.
        QVERIFY2(CountingCell::created <= 8 * 4 + 8, qPrintable(QString::number(CountingCell::created)));

        // Page keys scroll the list.
        bar->setValue(0);
        QTRY_VERIFY(h.view->cellForItemAtIndexPath(h.path(0, 0)));
        h.view->setFocus();
        QTest::keyClick(h.view, Qt::Key_PageDown);
        QVERIFY(bar->value() > 0);
        // The scroll bar moves at once, but the cell goes away only in the next pass, so this is
        // polled. cellForItemAtIndexPath gives null for an item without a visible cell.
        QTRY_VERIFY(!h.view->cellForItemAtIndexPath(h.path(0, 0)));
        QTest::keyClick(h.view, Qt::Key_PageUp);
        QTRY_VERIFY(h.view->cellForItemAtIndexPath(h.path(0, 0)));
    }

    void clicksWithModifiers()
    {
        Harness h({10, 4, 3});
        QTRY_COMPARE(h.visible(), 17);
        click(h.view, h.centre(0, 1));
        QCOMPARE(h.selected(), QStringList {"0:1"});
        click(h.view, h.centre(0, 1));
        QCOMPARE(h.selected(), QStringList {});
        click(h.view, h.centre(0, 2));
        click(h.view, h.centre(0, 3), Qt::ControlModifier);
        QCOMPARE(h.selected(), (QStringList {"0:2", "0:3"}));
        // Ctrl-click on a selected item removes it but still makes it the anchor, so 0:2 starts
        // the next range although it is not selected.
        click(h.view, h.centre(0, 2), Qt::ControlModifier);
        QCOMPARE(h.selected(), QStringList {"0:3"});
        // Shift-click across sections from the anchor 0:2 (the last click
        // without Shift) to 2:1.
        click(h.view, h.centre(2, 1), Qt::ShiftModifier);
        const QStringList range = QStringList {"0:2"} + run({{0, 3}}, {{0, 9}}) + run({{1, 0}}, {{1, 3}})
            + QStringList {"2:0", "2:1"};
        QCOMPARE(h.selected(), range);
        // All 17 items are visible, so the cells can show the complete range of 8 + 4 + 2 items.
        QCOMPARE(h.selectedCells(), range);
        // Shift does not move the anchor: a second Shift-click runs from 0:2 again.
        click(h.view, h.centre(0, 0), Qt::ShiftModifier);
        QCOMPARE(h.selected().first(), QStringLiteral("0:0"));
        QCOMPARE(*h.view->lastSelectedIndexPath(), h.path(0, 2));

        // A click on empty space reports no item and keeps the selection.
        const qsizetype before = h.selected().size();
        h.items.events.clear();
        click(h.view, QPointF(2, 2));
        QCOMPARE(h.items.events, QStringList {"click nil"});
        QCOMPARE(h.selected().size(), before);

        // Select All.
        QTest::keyClick(h.view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(h.selected().size(), 17);
    }

    void keyboardMovesClicksAndOpens()
    {
        // Tab into the view: the current item is the first, ringed; the arrow
        // keys move it, Space clicks it, Return double-clicks it.
        Harness h({12}, QSize(200, 600));
        QTRY_COMPARE(h.visible(), 12);
        h.area.activateWindow();
        // Keyboard focus takes effect only in an active window, so the focus ring could not be
        // checked before this.
        QVERIFY(QTest::qWaitForWindowActive(&h.area));
        h.view->setFocus(Qt::TabFocusReason);
        QCOMPARE(h.view->currentIndexPath(), h.path(0, 0));
        FocusFrame *ring = FocusFrame::frameOf(h.view);
        QVERIFY(ring && ring->isVisible());
        QCOMPARE(ring->geometry(), h.view->currentItemRect());

        h.items.events.clear();
        QTest::keyClick(h.view, Qt::Key_Right);
        QCOMPARE(h.view->currentIndexPath(), h.path(0, 1));
        QCOMPARE(ring->geometry(), h.view->currentItemRect());
        QTest::keyClick(h.view, Qt::Key_Space);
        QCOMPARE(h.selected(), QStringList {"0:1"});
        // Space acts like a mouse click: the selection changes first and the click is reported
        // after it.
        QCOMPARE(h.items.events, (QStringList {"select 0:1", "click 0:1"}));

        // Down: the item of the next row in the same column; Up: back.
        const QRectF from = h.view->layoutAttributesForItemAtIndexPath(h.path(0, 1))->frame;
        QTest::keyClick(h.view, Qt::Key_Down);
        const QRectF below = h.view->layoutAttributesForItemAtIndexPath(*h.view->currentIndexPath())->frame;
        QVERIFY(below.top() >= from.bottom());
        // Equal centres mean the same column, whatever the number of items per row.
        QCOMPARE(below.center().x(), from.center().x());
        h.items.events.clear();
        QTest::keyClick(h.view, Qt::Key_Return);
        // Return reports only the double click and leaves the selection alone, unlike a real
        // double click, which also selects and deselects.
        QCOMPARE(h.items.events, QStringList {QStringLiteral("double ") + text(*h.view->currentIndexPath())});
        QTest::keyClick(h.view, Qt::Key_Up);
        QCOMPARE(h.view->currentIndexPath(), h.path(0, 1));
        // Space again unchecks, as a second click does.
        QTest::keyClick(h.view, Qt::Key_Space);
        QCOMPARE(h.selected(), QStringList {});
        // Left from the first item stays there.
        QTest::keyClick(h.view, Qt::Key_Left);
        // The first press goes from 0:1 to 0:0; the second has nowhere to go and must not wrap
        // around.
        QTest::keyClick(h.view, Qt::Key_Left);
        QCOMPARE(h.view->currentIndexPath(), h.path(0, 0));
    }

    void shiftClickWithoutAnchorAndSingleSelection()
    {
        Harness h({10});
        QTRY_COMPARE(h.visible(), 10);
        click(h.view, h.centre(0, 5), Qt::ShiftModifier);
        click(h.view, h.centre(0, 7), Qt::ShiftModifier);
        // With no plain or Ctrl click before it, a Shift-click selects just its own item and sets
        // no anchor. That is why 0:6 stays out of the selection.
        QCOMPARE(h.selected(), (QStringList {"0:5", "0:7"}));
        QVERIFY(!h.view->lastSelectedIndexPath());

        h.view->deselectAllItems();
        h.view->setAllowsMultipleSelection(false);
        click(h.view, h.centre(0, 1));
        click(h.view, h.centre(0, 2));
        QCOMPARE(h.selected(), QStringList {"0:2"});
        click(h.view, h.centre(0, 3), Qt::ControlModifier);
        // With multiple selection off, a plain click replaces the selection, yet a Ctrl-click
        // still adds to it.
        QCOMPARE(h.selected(), (QStringList {"0:2", "0:3"}));
    }

    void doubleClickSelectsThenDeselects()
    {
        Harness h({3});
        QTRY_COMPARE(h.visible(), 3);
        doubleClick(h.view, h.centre(0, 1));
        // The first press selects and the second takes that back, so a double click leaves the
        // selection as it was. Only one click is reported, followed by the double.
        QCOMPARE(h.items.events, (QStringList {"select 0:1", "click 0:1", "deselect 0:1", "double 0:1"}));
        QCOMPARE(h.selected(), QStringList {});
    }

    void rubberBand()
    {
        Harness h({10, 4});
        h.view->setAllowsMultipleSelectionWithDrag(true);
        QTRY_COMPARE(h.visible(), 14);
        click(h.view, h.centre(1, 0));
        // From the empty corner over the first two items of section 0.
        drag(h.view, QPointF(2, 2), {QPointF(3, 3), QPointF(60, 100), QPointF(90, 100)});
        // The band adds to the existing selection, so 1:0 from the earlier click remains. The band
        // ends at y = 100, well above the second row at 188.
        QCOMPARE(h.selected(), (QStringList {"0:0", "0:1", "1:0"}));
        QVERIFY(!h.view->selectionFrameView());
        QVERIFY(h.view->indexPathsForBandMarkedItems().isEmpty());

        // Escape freezes the band; what it marked so far is still committed.
        h.view->deselectAllItems();
        // Sent one by one instead of through drag, because the Escape key has to arrive between
        // two moves with the button still down.
        sendMouse(h.view, QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton);
        sendMouse(h.view, QEvent::MouseMove, QPointF(3, 3), Qt::NoButton, Qt::LeftButton);
        // Partial cover is enough to mark an item: the band ends at x = 30, inside 0:0, which
        // spans 5 to 45.
        sendMouse(h.view, QEvent::MouseMove, QPointF(30, 100), Qt::NoButton, Qt::LeftButton);
        QTest::keyClick(h.view, Qt::Key_Escape);
        sendMouse(h.view, QEvent::MouseMove, QPointF(300, 100), Qt::NoButton, Qt::LeftButton);
        sendMouse(h.view, QEvent::MouseButtonRelease, QPointF(300, 100), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(h.selected(), QStringList {"0:0"});

        // A band without height marks nothing.
        h.view->deselectAllItems();
        // The band is 298 wide but 0 high.
        drag(h.view, QPointF(2, 60), {QPointF(3, 60), QPointF(300, 60)});
        QCOMPARE(h.selected(), QStringList {});
    }

    void bandMarksAsDragHighlight()
    {
        Harness h({10});
        h.view->setAllowsMultipleSelectionWithDrag(true);
        // With this off, the drag only leaves marks on the items it covered, and they outlast the
        // button release without touching the selection.
        h.view->setHighlightedWhenDrag(false);
        QTRY_COMPARE(h.visible(), 10);
        drag(h.view, QPointF(2, 2), {QPointF(3, 3), QPointF(90, 100)});
        QList<VXIndexPath> marked = h.view->indexPathsForBandMarkedItems();
        std::sort(marked.begin(), marked.end());
        QCOMPARE(marked, (QList<VXIndexPath> {h.path(0, 0), h.path(0, 1)}));
        QVERIFY(h.view->cellForItemAtIndexPath(h.path(0, 1))->isDragHighlighted());
        QCOMPARE(h.selected(), QStringList {});
        // A click on a marked item turns the marks into the selection.
        click(h.view, h.centre(0, 1));
        QCOMPARE(h.selected(), (QStringList {"0:0", "0:1"}));
        QVERIFY(h.view->indexPathsForBandMarkedItems().isEmpty());
        QVERIFY(!h.view->cellForItemAtIndexPath(h.path(0, 1))->isDragHighlighted());
    }

    void rightClick()
    {
        Harness h({6});
        QTRY_COMPARE(h.visible(), 6);
        QObject observer;
        int clearedAll = 0;
        NotificationCenter::defaultCenter()->addObserver(
            &observer, QString::fromLatin1(VXCollectionViewDidDeSelectAllItems),
            [&](const Notification &) { ++clearedAll; }, h.view);
        click(h.view, h.centre(0, 1));
        click(h.view, h.centre(0, 2));
        // On a selected item the selection stays; on another it becomes that item.
        sendMouse(h.view, QEvent::MouseButtonPress, h.centre(0, 2), Qt::RightButton, Qt::RightButton);
        QCOMPARE(h.selected(), (QStringList {"0:1", "0:2"}));
        sendMouse(h.view, QEvent::MouseButtonPress, h.centre(0, 4), Qt::RightButton, Qt::RightButton);
        QCOMPARE(h.selected(), QStringList {"0:4"});
        sendMouse(h.view, QEvent::MouseButtonPress, QPointF(2, 2), Qt::RightButton, Qt::RightButton);
        QCOMPARE(h.selected(), QStringList {});
        // One notification for moving to 0:4, which first drops the old selection, and one for the
        // press on empty space. The press on the selected 0:2 posts none.
        QCOMPARE(clearedAll, 2);
    }

    void hover()
    {
        Harness h({3});
        QTRY_COMPARE(h.visible(), 3);
        // No button is held, which makes this a hover and not a drag.
        sendMouse(h.view, QEvent::MouseMove, h.centre(0, 2), Qt::NoButton, Qt::NoButton);
        QVERIFY(h.view->cellForItemAtIndexPath(h.path(0, 2))->isHighlighted());
        sendMouse(h.view, QEvent::MouseMove, QPointF(2, 2), Qt::NoButton, Qt::NoButton);
        QVERIFY(!h.view->cellForItemAtIndexPath(h.path(0, 2))->isHighlighted());
        sendMouse(h.view, QEvent::MouseMove, h.centre(0, 2), Qt::NoButton, Qt::NoButton);
        QVERIFY(h.view->cellForItemAtIndexPath(h.path(0, 2))->isHighlighted());
        QEvent leave(QEvent::Leave);
        // sendEvent delivers before it returns, so the checks can follow without polling. Leaving
        // must also forget the last highlighted path, not just reset the cell.
        QApplication::sendEvent(h.view, &leave);
        QVERIFY(!h.view->cellForItemAtIndexPath(h.path(0, 2))->isHighlighted());
        QVERIFY(!h.view->lastHighlightedIndexPath());
    }
};

// Returns the result of qExec, which is 0 when all tests pass and nonzero otherwise, so a caller
// can combine it with other test runs.
int runItemCollectionViewTests(int argc, char *argv[])
{
    TestItemCollectionView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_vxcollectionview.moc"
