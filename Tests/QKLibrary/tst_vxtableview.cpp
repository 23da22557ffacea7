/*
 * Drives the table, list, button, link label and window widgets with simulated mouse and key
 * events, then checks what their owners recorded, the geometry, and pixels grabbed from the
 * widgets. For the table, Owner is both data source and delegate, and Fixture joins it to a shown
 * table with three columns. Tests change Owner's fields to alter its answers, act on the table and
 * read the lists Owner filled. ListOwner does the same for the horizontal list. main() runs the
 * three test classes in turn under one QApplication.
 */
#include "QKLibrary/VXListView.h"
#include "QKLibrary/VXListViewCell.h"
#include "QKLibrary/VXTButton.h"
#include "QKLibrary/VXTButtonEx.h"
#include "QKLibrary/VXTLinkLabelEx.h"
#include "QKLibrary/VXTWindow.h"
#include "QKLibrary/VXTableCellView.h"
#include "QKLibrary/VXTableRowView.h"
#include "QKLibrary/VXTableView.h"
#include "AppKit/Workspace.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

QVariantMap settings(const QVariantList &columns)
{
    return QVariantMap {{QStringLiteral("Columns"), columns}};
}

QVariantMap column(const QString &identifier, const QString &title, int width, const QVariantMap &extra = {})
{
    QVariantMap map {{QStringLiteral("Identifier"), identifier}, {QStringLiteral("Title"), title},
        {QStringLiteral("Width"), width}};
    // Inserted last, so an entry in extra replaces a standard one with the same key.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// A table owner with n rows "name i" / "size i"; cells reused by identifier.
class Owner : public QObject,
              public VXTableViewDataSource,
              public VXTableViewDelegate,
              public VXTableRowViewDelegate
{
    Q_OBJECT
public:
    explicit Owner(qint64 rows)
        : count(rows)
    { }
    qint64 numberOfRowsInTableView(VXTableView *) override { return count; }
    void tableViewSortDescriptorsDidChange(VXTableView *table, const QList<VXSortDescriptor> &) override
    {
        // Stores what the table itself now holds and ignores the argument, so the tests check the
        // table's state. There is one entry per call, which makes sorts.size() a count of changes.
        sorts.append(table->sortDescriptors());
    }
    QWidget *tableViewViewForTableColumnRow(VXTableView *table, VXTableColumn *column, qint64 row) override
    {
        // Comes back null when there is no cell to reuse, and then one is built. created counts
        // only those new cells, while asked counts every request.
        auto *cell = qobject_cast<VXTableCellView *>(table->makeViewWithIdentifier(column->identifier()));
        if (!cell) {
            cell = new VXTableCellView;
            // Later requests look cells up by this identifier; without it the cell could not be
            // found for reuse.
            cell->setIdentifier(column->identifier());
            ++created;
        }
        // Set on every request, because a reused cell still carries the text of its former row.
        cell->textField()->setText(column->identifier() + QLatin1Char(' ') + QString::number(row));
        ++asked;
        return cell;
    }
    VXTableRowView *tableViewRowViewForRow(VXTableView *table, qint64 row) override
    {
        auto *view
            = qobject_cast<VXTableRowView *>(table->makeViewWithIdentifier(QStringLiteral("VXTableRowView")));
        if (!view) {
            view = new VXTableRowView;
            view->setIdentifier(QStringLiteral("VXTableRowView"));
        }
        view->setSelectedColor(QColor(0x16, 0x95, 0xF7));
        view->setHighlightColor(QColor(0xE8, 0xF4, 0xFE));
        // Depends on the row, so it must be set again each time a row view is reused.
        view->setAlternateRowColor(row % 2 ? QColor(0xF9, 0xF9, 0xF9) : QColor(Qt::white));
        view->setRow(row);
        view->setDelegate(this);
        return view;
    }
    // -1 leaves the row at the table's own row height; only tallRow gets 60.
    double tableViewHeightOfRow(VXTableView *, qint64 row) override { return tallRow == row ? 60 : -1; }
    // With unselectable at its default of -1 every row may be selected.
    bool tableViewShouldSelectRow(VXTableView *, qint64 row) override { return row != unselectable; }
    void tableViewSelectionDidChange(VXTableView *table) override { selections.append(table->selectedRow()); }
    void tableViewMouseDownRowColumnEvent(
        VXTableView *table, qint64 row, int column, QMouseEvent *event) override
    {
        // selectedRow() is read during the press, which lets a test see whether the press is
        // reported before or after the selection moves.
        downs.append({row, column, event->modifiers(), table->selectedRow()});
    }
    void tableViewMouseEnteredRowColumnEvent(VXTableView *, qint64 row, int column, QEvent *) override
    {
        entered.append({row, column});
    }
    void tableViewMouseExitedRowColumnEvent(VXTableView *, qint64 row, int column, QEvent *) override
    {
        exited.append({row, column});
    }
    void tableRowViewSelectedDidChange(VXTableRowView *view) override
    {
        // Called for loss of selection too; only rows that gain it are kept.
        if (view->isSelected())
            rowViewsSelected.append(view->row());
    }

    struct Down
    {
        qint64 row;
        int column;
        Qt::KeyboardModifiers modifiers;
        qint64 selectedBefore;
    };
    qint64 count;
    qint64 tallRow = -1;
    qint64 unselectable = -1;
    int created = 0;
    int asked = 0;
    QList<QList<VXSortDescriptor>> sorts;
    QList<qint64> selections;
    QList<Down> downs;
    QList<QPair<qint64, int>> entered;
    QList<QPair<qint64, int>> exited;
    QList<qint64> rowViewsSelected;
};

struct Fixture
{
    explicit Fixture(qint64 rows)
        : owner(rows)
    {
        // Room for ten rows of 24 plus 28 more; the row counts and the page down step expected
        // below depend on it.
        table.resize(400, 24 * 10 + 28);
        table.setRowHeight(24);
        table.setColumnAutoresizingStyle(VXTableView::ColumnAutoresizingStyle::None);
        table.setDataSource(&owner);
        table.setDelegate(&owner);
        // The third column gets an explicit SortKey entry, and the sorting tests use it as the
        // column that cannot be sorted.
        table.setupTableView(settings({column(QStringLiteral("name"), QStringLiteral("Name"), 200),
                                 column(QStringLiteral("strSize"), QStringLiteral("Size"), 80),
                                 column(QStringLiteral("strDate"), QStringLiteral("Date"), 80,
                                     {{QStringLiteral("SortKey"), QString()}})}),
            false);
        table.show();
        // The tests grab pixels and send mouse events, so the window has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&table));
    }
    // Takes the column as displayed. QHeaderView's position and size calls want the logical index,
    // and the two differ once a section has moved. Row 8, column 1 with widths 200 and 80: x = 200
    // + 80 / 2 = 240, y = middle of 192..215 = 203.
    QPoint cellCentre(qint64 row, int column) const
    {
        const QRect r = table.rectOfRow(row);
        const int logical = table.headerView()->logicalIndex(column);
        const int x = table.headerView()->sectionViewportPosition(logical)
            + table.headerView()->sectionSize(logical) / 2;
        return QPoint(x, r.center().y());
    }
    // Column first, unlike cellCentre(). Where the table has no cell view, as for a row far out of
    // sight, the result is an empty string, so a comparison fails instead of the test crashing.
    QString cellText(int column, qint64 row) const
    {
        auto *cell = qobject_cast<VXTableCellView *>(table.viewAtColumn(column, row));
        return cell ? cell->textField()->text() : QString();
    }
    // Declared before the table and so destroyed after it: the table's data source and delegate
    // stay alive as long as the table.
    Owner owner;
    VXTableView table;
};

} // namespace

class TestVXTableView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void columnsFromSettings_data()
    {
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QStringList>("identifiers");
        QTest::newRow("left to right") << false << QStringList {"name", "strSize", "strDate"};
        QTest::newRow("right to left") << true << QStringList {"strDate", "strSize", "name"};
    }
    void columnsFromSettings()
    {
        QFETCH(bool, reverse);
        QFETCH(QStringList, identifiers);
        Owner owner(3);
        VXTableView table;
        table.setColumnAutoresizingStyle(VXTableView::ColumnAutoresizingStyle::None);
        table.setDataSource(&owner);
        table.setDelegate(&owner);
        // Four maps go in and three columns come out: the one without an identifier is dropped.
        // strDate is hidden but still listed. With reverse set, the same list comes out back to
        // front.
        table.setupTableView(
            settings({column("name", "Name", 200, {{"MinWidth", 80}, {"MaxWidth", 300}}),
                column("strSize", "Size", 50, {{"MinWidth", 60}}), column("", "No identifier", 50),
                column("strDate", "Date", 100, {{"SortKey", ""}, {"Hidden", true}})}),
            reverse);
        QStringList got;
        for (VXTableColumn *c : table.tableColumns())
            got << c->identifier();
        QCOMPARE(got, identifiers);
        QCOMPARE(table.isReversed(), reverse);
        VXTableColumn *name = table.tableColumnWithIdentifier("name");
        QCOMPARE(name->title(), QStringLiteral("Name"));
        // No SortKey was given for this column, so its identifier serves as the key.
        QCOMPARE(name->sortDescriptorPrototype()->key, QStringLiteral("name"));
        QCOMPARE(table.tableColumnWithIdentifier("strSize")->width(), 60); // clamped to its minimum
        QVERIFY(!table.tableColumnWithIdentifier("strDate")->sortDescriptorPrototype());
        QVERIFY(table.tableColumnWithIdentifier("strDate")->isHidden());
        // Later changes are held to the limits as well: 1000 becomes the maximum of 300.
        name->setWidth(1000);
        QCOMPARE(name->width(), 300);
        QCOMPARE(table.columnWithIdentifier("nothing"), -1);
    }

    // 500,000 rows: only the rows in sight get cells, while scrolling from
    // top to bottom as well.
    void cellViewsOnlyForRowsInSight()
    {
        Fixture f(500000);
        const int columns = 3;
        // Ten full rows and one more that is partly in sight.
        const int rowsInSight = 10 + 1;
        QVERIFY(f.table.visibleRowCount() <= rowsInSight);
        // In sight, plus spare views kept for reuse (at most a screenful).
        QVERIFY2(f.table.liveCellViewCount() <= 2 * (rowsInSight + 2) * columns,
            qPrintable(QString::number(f.table.liveCellViewCount())));
        QCOMPARE(f.cellText(0, 0), QStringLiteral("name 0"));
        QScrollBar *bar = f.table.verticalScrollBar();
        // Jumps of many pages at a time: no row stays in sight from one step to the next, so every
        // cell has to be taken over by a new row.
        for (int value = 0; value < bar->maximum(); value += bar->pageStep() * 997)
            bar->setValue(value);
        // The loop ends short of the maximum, so the last row is reached by a step of its own.
        bar->setValue(bar->maximum());
        QCOMPARE(f.cellText(0, 499999), QStringLiteral("name 499999"));
        QCOMPARE(f.cellText(1, 499999), QStringLiteral("strSize 499999"));
        QVERIFY(f.table.liveCellViewCount() <= 2 * (rowsInSight + 2) * columns);
        QVERIFY(f.table.liveRowViewCount() <= 2 * (rowsInSight + 2));
        // Counts cells ever built, at most 3 * 13 * 3 = 117, where the checks above count those
        // alive now. A table that deleted and rebuilt its cells would pass those and fail here.
        QVERIFY(f.owner.created <= 3 * (rowsInSight + 2) * columns);
        // Scrolling by single rows reuses the cells: nothing new is made.
        const int created = f.owner.created;
        for (int i = 0; i < 200; ++i)
            bar->setValue(bar->value() - 7);
        QCOMPARE(f.owner.created, created);
    }

    void variableRowHeights()
    {
        Fixture f(100);
        f.owner.tallRow = 2;
        // The owner's answer changed after the rows were laid out, so the table must be told to
        // ask again.
        f.table.noteHeightOfRowsChanged();
        QCOMPARE(f.table.rectOfRow(2).height(), 60);
        QCOMPARE(f.table.rectOfRow(3).top(), 24 * 2 + 60);
        // Rows 0 and 1 end at 48 and row 2 covers 48 to 107: y = 107 is its last line and y = 108
        // the first of row 3.
        QCOMPARE(f.table.rowAtPoint(QPoint(5, 24 * 2 + 59)), 2);
        QCOMPARE(f.table.rowAtPoint(QPoint(5, 24 * 2 + 60)), 3);
    }

    void sortByClickingHeaders()
    {
        Fixture f(10);
        QHeaderView *header = f.table.headerView();
        // Presses 20 pixels inside the section, clear of its edge, where a header takes a press as
        // the start of a resize.
        auto clickHeader = [&](int column) {
            const int logical = header->logicalIndex(column);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(logical) + 20, header->height() / 2));
        };
        clickHeader(1);
        QCOMPARE(f.owner.sorts.size(), 1);
        QCOMPARE(f.owner.sorts.last().first(), (VXSortDescriptor {"strSize", true}));
        QCOMPARE(f.table.headerDrawOptions(1).arrow, VXTableHeaderCell::SortArrow::Ascending);
        clickHeader(1);
        QCOMPARE(f.owner.sorts.last().first(), (VXSortDescriptor {"strSize", false}));
        QCOMPARE(f.table.headerDrawOptions(1).arrow, VXTableHeaderCell::SortArrow::Descending);
        clickHeader(0);
        // The newly clicked column becomes the first key, ascending. The former first key stays as
        // the second and keeps its direction, here descending from its second click.
        QCOMPARE(f.owner.sorts.last(), (QList<VXSortDescriptor> {{"name", true}, {"strSize", false}}));
        // A column without a sort key does nothing.
        clickHeader(2);
        // Still three: the click on the Date header sent no notification at all.
        QCOMPARE(f.owner.sorts.size(), 3);
        // The arrow can be switched off.
        f.table.setShowSortArrow(false);
        QVERIFY(!f.table.headerDrawOptions(0).showSortArrow);
    }

    void sortFromTheKeyboard()
    {
        // Ctrl+1, Ctrl+2... sort by the sortable columns in the order the
        // header shows them, as clicks on their headers do.
        Fixture f(5);
        // Key events go to the table itself, not to the header.
        f.table.setFocus();
        QTest::keyClick(&f.table, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(f.owner.sorts.size(), 1);
        QCOMPARE(f.owner.sorts.last().first(), (VXSortDescriptor {"strSize", true}));
        QCOMPARE(f.table.headerDrawOptions(1).arrow, VXTableHeaderCell::SortArrow::Ascending);
        QTest::keyClick(&f.table, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(f.owner.sorts.last().first(), (VXSortDescriptor {"strSize", false}));
        QCOMPARE(f.table.headerDrawOptions(1).arrow, VXTableHeaderCell::SortArrow::Descending);
        QTest::keyClick(&f.table, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(f.owner.sorts.last(), (QList<VXSortDescriptor> {{"name", true}, {"strSize", false}}));
        // The Date column has no sort key: there is no third.
        QTest::keyClick(&f.table, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(f.owner.sorts.size(), 3);
        // The header's order counts: Size dragged first is Ctrl+1.
        f.table.headerView()->moveSection(1, 0);
        // The display order is now Size, Name, Date, so the first sortable column is Size.
        QTest::keyClick(&f.table, Qt::Key_1, Qt::ControlModifier);
        // Size had been the descending second key; it comes back as the first one, ascending.
        QCOMPARE(f.owner.sorts.last().first(), (VXSortDescriptor {"strSize", true}));
        // Without a header, nothing to sort by.
        f.table.setHeaderHidden(true);
        QTest::keyClick(&f.table, Qt::Key_1, Qt::ControlModifier);
        // Four from the earlier keys, the last after the drag; the key press with the header
        // hidden added none.
        QCOMPARE(f.owner.sorts.size(), 4);
    }

    void headerLook()
    {
        Fixture f(3);
        f.table.setHeaderHeight(34);
        f.table.setHeaderGradientColors({QColor(255, 0, 0), QColor(0, 0, 255)});
        f.table.setHeaderTextColor(QColor(0, 128, 0));
        // Called after the three setters, before the new look is checked.
        f.table.drawTableViewHeader();
        QCOMPARE(f.table.tableColumns().first()->headerCell()->textColor(), QColor(0, 128, 0));
        // The sampled positions match the header's own coordinates only at a device pixel ratio of
        // 1, which the height check below also relies on.
        const QImage image = f.table.headerView()->grab().toImage();
        QCOMPARE(image.height(), 34);
        // One line in from the top edge, with its counterpart one line in from the bottom. A
        // gradient is already slightly mixed there, hence bounds instead of exact colours. x = 150
        // lies in the first column, which is 200 wide.
        const QColor top = image.pixelColor(150, 1);
        const QColor bottom = image.pixelColor(150, 32);
        QVERIFY2(top.red() > 200 && top.blue() < 60, qPrintable(top.name()));
        QVERIFY2(bottom.blue() > 200 && bottom.red() < 60, qPrintable(bottom.name()));
    }

    void moveColumns()
    {
        Fixture f(5);
        // Name, Size, Date becomes Size, Date, Name. Column numbers passed to the table afterwards
        // mean the displayed order.
        f.table.moveColumn(0, 2);
        QCOMPARE(f.table.tableColumns().last()->identifier(), QStringLiteral("name"));
        QCOMPARE(f.table.columnWithIdentifier("name"), 2);
        QCOMPARE(f.cellText(2, 1), QStringLiteral("name 1"));
        QCOMPARE(f.cellText(0, 1), QStringLiteral("strSize 1"));
        // The moved cell sits under its header.
        QWidget *cell = f.table.viewAtColumn(2, 1);
        const int logical = f.table.headerView()->logicalIndex(2);
        // Size and Date, 80 wide each, now stand before it, so both sides should come to 160.
        QCOMPARE(cell->geometry().x(), f.table.headerView()->sectionPosition(logical));
        QVERIFY(f.table.headerView()->sectionsMovable());
    }

    void clickSelectsAndShiftIsCarried()
    {
        Fixture f(20);
        QSignalSpy spy(&f.table, &VXTableView::selectionDidChange);
        QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.cellCentre(8, 0));
        QCOMPARE(f.table.selectedRow(), 8);
        QCOMPARE(f.owner.selections, QList<qint64> {8});
        QCOMPARE(f.owner.rowViewsSelected.last(), 8);
        QVERIFY(f.table.rowViewAtRow(8)->isSelected());
        // Multiple selection is off in this test, so Shift does not extend anything: row 3
        // replaces row 8. The modifier still has to reach the delegate.
        QTest::mouseClick(f.table.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.cellCentre(3, 1));
        QCOMPARE(f.owner.downs.size(), 2);
        const Owner::Down down = f.owner.downs.last();
        QCOMPARE(down.row, 3);
        QCOMPARE(down.column, 1);
        QVERIFY(down.modifiers & Qt::ShiftModifier);
        QCOMPARE(down.selectedBefore, 8); // reported before the click selects
        QCOMPARE(f.table.selectedRow(), 3);
        QVERIFY(!f.table.rowViewAtRow(8)->isSelected());
        // Below the last row: no row, no column; the selection is cleared.
        Fixture few(2);
        // The two rows end at y = 48. The press is reported all the same, and its column is -1
        // although x = 20 lies under the first header.
        QTest::mouseClick(few.table.viewport(), Qt::LeftButton, {}, QPoint(20, 200));
        QCOMPARE(few.owner.downs.last().row, -1);
        QCOMPARE(few.owner.downs.last().column, -1);
    }

    void multipleSelectionWithShift()
    {
        Fixture f(20);
        f.table.setAllowsMultipleSelection(true);
        QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.cellCentre(2, 0));
        QTest::mouseClick(f.table.viewport(), Qt::LeftButton, Qt::ShiftModifier, f.cellCentre(5, 0));
        // The plain click on row 2 sets the fixed end, and the Shift click selects everything from
        // there to row 5.
        QCOMPARE(f.table.selectedRowIndexes(), (QList<qint64> {2, 3, 4, 5}));
        // Moves the free end from 5 to 6 while row 2 stays the fixed end.
        QTest::keyClick(&f.table, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(f.table.selectedRowIndexes(), (QList<qint64> {2, 3, 4, 5, 6}));
    }

    void keyboard_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<qint64>("unselectable");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("down") << qint64(4) << int(Qt::Key_Down) << qint64(-1) << qint64(5);
        QTest::newRow("up") << qint64(4) << int(Qt::Key_Up) << qint64(-1) << qint64(3);
        QTest::newRow("up at the top stays") << qint64(0) << int(Qt::Key_Up) << qint64(-1) << qint64(0);
        // The delegate refuses row 5, so the key goes on to 6 instead of stopping at 4.
        QTest::newRow("down skips a row that may not be selected")
            << qint64(4) << int(Qt::Key_Down) << qint64(5) << qint64(6);
        QTest::newRow("end") << qint64(4) << int(Qt::Key_End) << qint64(-1) << qint64(99);
        QTest::newRow("home") << qint64(40) << int(Qt::Key_Home) << qint64(-1) << qint64(0);
        // A page is the ten rows in sight: from row 0 to the last of them, row 9.
        QTest::newRow("page down") << qint64(0) << int(Qt::Key_PageDown) << qint64(-1) << qint64(9);
    }
    void keyboard()
    {
        QFETCH(qint64, start);
        QFETCH(int, key);
        QFETCH(qint64, unselectable);
        QFETCH(qint64, expected);
        Fixture f(100);
        f.owner.unselectable = unselectable;
        f.table.selectRowIndexes({start}, false);
        f.table.setFocus();
        QTest::keyClick(&f.table, Qt::Key(key));
        // The row view looked up next must exist too. Views are made only for rows around those in
        // sight, so End and Home pass only if the table scrolled to the new selection.
        QCOMPARE(f.table.selectedRow(), expected);
        // The selected row is in sight.
        QVERIFY(f.table.rowViewAtRow(expected));
    }

    void hoverReportsCellsAndHighlightsRow()
    {
        Fixture f(5);
        f.table.activateWindow();
        QTest::mouseMove(f.table.viewport(), f.cellCentre(1, 0));
        // Hover events may arrive through the event loop, so these checks wait instead of reading
        // once.
        QTRY_VERIFY(!f.owner.entered.isEmpty());
        QCOMPARE(f.owner.entered.last(), (QPair<qint64, int>(1, 0)));
        QTRY_VERIFY(f.table.rowViewAtRow(1)->isMouseInside());
        // The columns end at 200 + 80 + 80 = 360 in a table 400 wide. Two pixels from the right
        // edge, the row's own background shows and no cell covers it.
        const QImage hovered = f.table.rowViewAtRow(1)->grab().toImage();
        QCOMPARE(hovered.pixelColor(hovered.width() - 2, 5), QColor(0xE8, 0xF4, 0xFE));
        QTest::mouseMove(f.table.viewport(), f.cellCentre(2, 1));
        QTRY_VERIFY(!f.owner.exited.isEmpty());
        // Leaving row 1, column 0 must be reported for that old cell, while the enter event names
        // the new one.
        QCOMPARE(f.owner.exited.first(), (QPair<qint64, int>(1, 0)));
        QTRY_COMPARE(f.owner.entered.last(), (QPair<qint64, int>(2, 1)));
        QTRY_VERIFY(!f.table.rowViewAtRow(1)->isMouseInside());
    }

    void rowColours()
    {
        Fixture f(5);
        f.table.selectRowIndexes({2}, false);
        // Samples the strip to the right of the last column, as the hover test does, at half the
        // row's height.
        auto pixel = [&](qint64 row) {
            const QImage image = f.table.rowViewAtRow(row)->grab().toImage();
            return image.pixelColor(image.width() - 2, image.height() / 2);
        };
        QCOMPARE(pixel(0), QColor(Qt::white));
        QCOMPARE(pixel(1), QColor(0xF9, 0xF9, 0xF9));
        // Row 2 is even and would be white; the selection colour takes precedence over the
        // alternate one.
        QCOMPARE(pixel(2), QColor(0x16, 0x95, 0xF7));
        f.table.setGridColor(QColor(255, 0, 0));
        const QImage image = f.table.rowViewAtRow(0)->grab().toImage();
        // The grid line is drawn on the bottom pixel line of each row view, so it is part of the
        // row's height.
        QCOMPARE(image.pixelColor(5, image.height() - 1), QColor(255, 0, 0));
    }

    void reloadKeepsValidSelectionAndReloadsRows()
    {
        Fixture f(20);
        f.table.selectRowIndexes({15}, false);
        f.owner.count = 10;
        f.table.reloadData();
        // Row 15 no longer exists among ten rows, so the selection is emptied, not moved to the
        // last row.
        QCOMPARE(f.table.selectedRow(), -1);
        QCOMPARE(f.table.numberOfRows(), 10);
        // Read after reloadData(), which asks for cells itself and would spoil the count.
        const int asked = f.owner.asked;
        f.table.reloadDataForRowIndexes({1, 500}, {0});
        // One more request only: row 1 in column 0. Row 500 is beyond the end and is skipped
        // without asking the owner.
        QCOMPARE(f.owner.asked, asked + 1);
    }

    void doubleAction()
    {
        Fixture f(5);
        // Neither a row nor the -1 used for no row, so an action that was not called can be told
        // apart.
        qint64 clicked = -2;
        f.table.setDoubleAction([&clicked](VXTableView *t) { clicked = t->clickedRow(); });
        QTest::mouseDClick(f.table.viewport(), Qt::LeftButton, {}, f.cellCentre(3, 0));
        QCOMPARE(clicked, 3);
    }
};

// The horizontal list: cells only in sight, hover highlight, click, keys.
class ListOwner : public QObject, public VXListViewDataSource, public VXListViewDelegate
{
    Q_OBJECT
public:
    qint64 numberOfItemsInListView(VXListView *) override { return count; }
    VXListViewCell *listViewCellForItemAtIndex(VXListView *list, qint64) override
    {
        // Unlike Owner, builds nothing when there is no cell to reuse: the list is relied on to
        // hand out a cell in that case too.
        return list->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    }
    double listViewWidthOfItem(VXListView *, qint64) override { return 184; }
    void listViewWillDisplayCellForItemAtIndex(VXListView *, VXListViewCell *cell, qint64 index) override
    {
        // Filled in just before display, not when the cell is fetched, so a reused cell gets the
        // text of its new index.
        cell->setText(QStringLiteral("App %1").arg(index));
        cell->setBackgroundColor(QColor(249, 249, 249));
        cell->setHighlightedColor(QColor(8, 130, 224));
        cell->setCornerRadius(6);
    }
    void listViewDidClickItemAtIndex(VXListView *, qint64 index) override { clicks.append(index); }
    // Item 3 is the one that hover and keys must pass over.
    bool listViewShouldHighlightItemAtIndex(VXListView *, qint64 index) override { return index != 3; }
    void listViewDidHighlightItemAtIndex(VXListView *list, qint64 index) override
    {
        highlights.append(index);
        // Uses the cell without a check, so it must already exist when the highlight is announced.
        list->cellForItemAtIndex(index)->setTextColor(Qt::white);
    }
    void listViewDidUnhighlightItemAtIndex(VXListView *, qint64 index) override
    {
        unhighlights.append(index);
    }
    qint64 count = 5;
    QList<qint64> clicks;
    QList<qint64> highlights;
    QList<qint64> unhighlights;
};

class TestVXListView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void hoverClickAndKeys()
    {
        ListOwner owner;
        VXListView list;
        list.setItemSpacing(10);
        list.setDataSource(&owner);
        list.setDelegate(&owner);
        list.resize(600, 160);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.reloadData();
        list.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        // Item 0 takes 184 and the gap 10, so item 1 starts at 194 and item 2 at 388.
        QCOMPARE(list.rectOfItem(1), QRect(194, 0, 184, list.viewport()->height()));
        QTest::mouseMove(list.viewport(), QPoint(200, 50));
        QTRY_COMPARE(list.highlightedIndex(), 1);
        QCOMPARE(list.cellForItemAtIndex(1)->text(), QStringLiteral("App 1"));
        QCOMPARE(owner.highlights, QList<qint64> {1});
        const QImage image = list.cellForItemAtIndex(1)->grab().toImage();
        QCOMPARE(image.pixelColor(90, 10), QColor(8, 130, 224));
        // A pointer move over the list (the viewport tracks the mouse).
        QMouseEvent move(QEvent::MouseMove, QPointF(400, 50), list.viewport()->mapToGlobal(QPointF(400, 50)),
            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent() returns after the event is handled, so the checks below need no waiting. x =
        // 400 lies in item 2.
        QApplication::sendEvent(list.viewport(), &move);
        QCOMPARE(list.highlightedIndex(), 2);
        QCOMPARE(owner.unhighlights, QList<qint64> {1});
        // The gap runs from 184 to 193 and belongs to neither neighbour.
        QCOMPARE(list.indexAtPoint(QPoint(189, 50)), -1); // the gap between items
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(20, 50));
        QCOMPARE(owner.clicks, QList<qint64> {0});
        // Keys: Right moves the highlight, past an item that may not be highlighted.
        list.setFocus();
        // The click on item 0 did not move the highlight, so the keys start from item 2.
        QCOMPARE(list.highlightedIndex(), 2);
        QTest::keyClick(&list, Qt::Key_Right);
        QCOMPARE(list.highlightedIndex(), 4);
        QTest::keyClick(&list, Qt::Key_Right);
        // Item 4 is the last of five: Right stays there and does not wrap round.
        QCOMPARE(list.highlightedIndex(), 4);
        // Two steps back from 4: item 3 is passed over again, so they land on 2 and then 1.
        QTest::keyClick(&list, Qt::Key_Left);
        QTest::keyClick(&list, Qt::Key_Left);
        QCOMPARE(list.highlightedIndex(), 1);
        // Space acts as a click on the highlighted item.
        QTest::keyClick(&list, Qt::Key_Space);
        QCOMPARE(owner.clicks.last(), 1);
    }

    void manyItemsKeepFewCells()
    {
        ListOwner owner;
        owner.count = 100000;
        VXListView list;
        list.setDataSource(&owner);
        list.setDelegate(&owner);
        list.resize(600, 160);
        list.show();
        list.reloadData();
        QScrollBar *bar = list.horizontalScrollBar();
        // The step must not come out as 0 or the loop would not end; 100,000 items put the maximum
        // far above 50.
        for (int v = 0; v <= bar->maximum(); v += bar->maximum() / 50)
            bar->setValue(v);
        // The division rounds down, so the loop may stop short of the end.
        bar->setValue(bar->maximum());
        QVERIFY(list.cellForItemAtIndex(99999));
        // At most five items 184 wide can touch a view of 600, so ten leaves as many again for
        // reuse.
        QVERIFY2(list.liveCellCount() <= 10, qPrintable(QString::number(list.liveCellCount())));
    }
};

class TestVXTControls : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void buttonStates()
    {
        VXTButton button(QStringLiteral("Log in"));
        button.resize(100, 30);
        // The order is normal, pointer over, pressed, disabled, as the checks below show one by
        // one.
        button.setFillColors(Qt::red, Qt::green, Qt::blue, Qt::gray);
        // Each call paints the button afresh in its current state. The point is near the left
        // edge, away from the centred title.
        auto pixel = [&button] { return button.grab().toImage().pixelColor(5, 15); };
        QCOMPARE(pixel(), QColor(Qt::red));
        // Sent straight to the button, so the test does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(pixel(), QColor(Qt::green));
        button.setDown(true);
        // No leave event was sent: pressed wins over the pointer being over the button.
        QCOMPARE(pixel(), QColor(Qt::blue));
        button.setDown(false);
        button.setEnabled(false);
        QCOMPARE(pixel(), QColor(Qt::gray));
        // An unset state colour falls back to the normal one.
        button.setEnabled(true);
        button.setFillColors(Qt::red, QColor(), QColor(), QColor());
        QCOMPARE(pixel(), QColor(Qt::red));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void buttonExGrowsToItsTitle()
    {
        VXTButtonEx button;
        QPixmap icon(18, 18);
        icon.fill(Qt::blue);
        // Only the normal image is given; the other three states are left null.
        button.setImages(icon, QPixmap(), QPixmap(), QPixmap());
        button.setInsets(QMargins(1, 0, 0, 1));
        button.setSpace(3);
        button.setTitle(QStringLiteral("Delete"));
        // Measured with the button's own font, so the expected width holds whatever font is
        // installed.
        const int text = QFontMetrics(button.font()).horizontalAdvance(QStringLiteral("Delete"));
        // Left inset, icon, space, title; the right inset is 0. The button takes this width from
        // setTitle() without a layout or a resize.
        QCOMPARE(button.width(), 1 + 18 + 3 + text);
        QCOMPARE(button.imageRect().left(), 1);
        QCOMPARE(button.titleRect().left(), 1 + 18 + 3);
        button.setTitle(QStringLiteral("Import Scan from the backup"));
        QVERIFY(button.width() > 1 + 18 + 3 + text);
        // The icon spans x = 1 to 18, so x = 5 falls on it.
        QCOMPARE(button.grab().toImage().pixelColor(5, button.imageRect().center().y()), QColor(Qt::blue));
    }

    void linkLabelClicks()
    {
        QStringList opened;
        // Collects the addresses that links ask to open, so the test can count them.
        Workspace::setRecorderForTesting([&opened](const QString &, const QString &target) {
            opened.append(target);
            return true;
        });
        VXTLinkLabelEx label;
        label.resize(400, 30);
        int actions = 0;
        const QString title = QStringLiteral("anna@example.com Logout. Help");
        // Each map picks its stretch of the title by the link text. A click on Logout is expected
        // to run the callback, and one on Help to open its URL.
        VXTLinkLabelEx::setupLinkLabel(&label, title, Qt::black, label.font(),
            QVariantList {QVariantMap {{"Link", "Logout"}, {"URL", ""}, {"UnderStyle", 1}},
                QVariantMap {{"Link", "Help"}, {"URL", "https://help.example/backup"}}},
            0, [&actions] { ++actions; });
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // Aims at a letter inside the word, not at its edge: Logout starts at index 17, so this is
        // the box of character 19.
        const QPoint logout = label.characterRect(int(title.indexOf(QStringLiteral("Logout"))) + 2).center();
        const QPoint help = label.characterRect(int(title.indexOf(QStringLiteral("Help"))) + 1).center();
        const QPoint plain = label.characterRect(3).center();
        // Character 3 is in the text before the links, so it belongs to no span.
        QCOMPARE(label.spanAt(plain), -1);
        QTest::mouseClick(&label, Qt::LeftButton, {}, plain);
        QCOMPARE(actions, 0);
        QTest::mouseClick(&label, Qt::LeftButton, {}, logout);
        QCOMPARE(actions, 1);
        QTest::mouseClick(&label, Qt::LeftButton, {}, help);
        QCOMPARE(opened, QStringList {"https://help.example/backup"});
        // Only web and mail addresses open; the text shows as plain text.
        VXTLinkLabelEx::Span file;
        // Offsets count the characters as shown, tags included: "<b>x</b> " takes 0 to 8 and "run"
        // 9 to 11. The click below hits character 10, inside the span.
        file.start = 9;
        file.length = 3;
        file.url = QStringLiteral("file:///etc/passwd");
        label.setAttributedText(QStringLiteral("<b>x</b> run"), {file});
        QTest::mouseClick(&label, Qt::LeftButton, {}, label.characterRect(10).center());
        // Still only the Help address: the file URL was refused although the click hit its span.
        QCOMPARE(opened.size(), 1);
        QVERIFY(label.text().contains(QStringLiteral("&lt;b&gt;")));
        // The recorder refers to the local list above, so it must be taken out before that list
        // goes away.
        Workspace::setRecorderForTesting(nullptr);
    }

    void windowButtons()
    {
        VXTWindow window;
        window.resize(300, 200);
        window.setTitleOffsets(8, 12);
        window.setMiniaturizeButtonEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The first offset is the distance from the top and the second from the left, so (8, 12)
        // puts the button at x = 12, y = 8.
        QCOMPARE(window.closeButton()->pos(), QPoint(12, 8));
        QVERIFY(!window.miniaturizeButton()->isEnabled());
        QTest::mouseClick(window.closeButton(), Qt::LeftButton);
        // Read directly after the click, without waiting: the window has to be hidden by the time
        // the click is handled.
        QVERIFY(!window.isVisible());
    }
};

int main(int argc, char **argv)
{
    // Must exist before any widget is made and outlive all three test objects, which is why each
    // of them has its own block below.
    QApplication app(argc, argv);
    int status = 0;
    {
        TestVXTableView t;
        // Or-ing keeps an earlier failure when a later class passes, and every class runs whatever
        // the others returned. The result says only whether something failed: 2 and 1 failures
        // give 3, but 1 and 1 give 1.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestVXListView t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestVXTControls t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_vxtableview.moc"
