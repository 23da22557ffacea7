/*
 * Runs the combo box, the table rows and cells and the segmented control in real windows, drives
 * them with synthetic mouse and key events and compares what they show and report. Small owner
 * objects act as delegates and data sources and record what they are told, so a test acts on a
 * control and then checks the record against the control's state. The language string is set
 * through a static call and outlasts a test; the table class resets it after each one. main runs
 * the test classes in turn and merges their results into the exit code.
 */
#include "Controls/ColorManager.h"
#include "Controls/ComboBoxItemObject.h"
#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKBaseTableRowView.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/QKComboBox.h"
#include "Controls/QKSegmentedView.h"

#include "QKLibrary/VXTableCellView.h"
#include "QKLibrary/VXTableView.h"
#include "Foundation/Localizable.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <cmath>

namespace {

// Passing false sets "En" explicitly instead of restoring an earlier value, so a test that
// switches to Arabic depends on cleanup() to switch back.
void setArabic(bool arabic)
{
    Localizable::setStringForTesting(
        QStringLiteral("Language"), arabic ? QStringLiteral("Ar") : QStringLiteral("En"));
}

class BoxOwner : public QObject, public QKComboBoxDelegate
{
    Q_OBJECT
public:
    // Reads the box's state during the call, not after it. That captures the order of events:
    // false in listShownWhenTold means the list was closed before the delegate was told.
    void comboBoxSelectedItem(QKComboBox *box, const ComboBoxItemPtr &item) override
    {
        chosen.append(item->name);
        listShownWhenTold = box->itemHasShowed();
    }
    QStringList chosen;
    // Starts as true so that a delegate that was never called fails the check for false.
    bool listShownWhenTold = true;
};

struct ComboFixture
{
    // Takes the box from empty to ready: delegate and content view first, then the items, the
    // first row as the shown one, and a reload. The window is shown last, so the tests start with
    // row 0 displayed and the list closed.
    explicit ComboFixture(const QStringList &names)
    {
        for (const QString &name : names)
            items.append(ComboBoxItemObject::itemWithName(name));
        window.resize(400, 300);
        box = QKComboBox::instanceBoxWithItems({}, &window);
        box->setDelegate(&owner);
        box->setContentView(&window);
        box->view()->setParent(&window);
        // The tests count on these numbers: the list opens at x 20, a list wider than 160 has
        // outgrown the box, and the click point (40, 14) is at half the height of 28.
        box->view()->setGeometry(20, 20, 160, 28);
        box->setItemArray(items);
        box->updateSelectedRow(0);
        box->reloadData();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    void clickBox() { QTest::mouseClick(box->view(), Qt::LeftButton, {}, QPoint(40, 14)); }
    // Goes through the table's viewport with a real click, so the table's own mouse handling picks
    // the row. The tests open the list before they call this.
    void clickRow(int row)
    {
        VXTableView *table = box->tableView();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->rectOfRow(row).center());
    }
    QWidget window;
    QKComboBox *box = nullptr;
    BoxOwner owner;
    // The same item objects the box works on, so a test can read the selected flags that clicks
    // set.
    QList<ComboBoxItemPtr> items;
};

} // namespace

class TestComboBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void openChooseAndClose()
    {
        ComboFixture f({"All", "Existing", "Deleted"});
        QCOMPARE(f.box->contentViewHeight(), quint64(80));
        QCOMPARE(f.box->itemInfoText()->text(), QStringLiteral("All"));
        f.clickBox();
        QVERIFY(f.box->itemHasShowed());
        QKFlippedView *list = f.box->tableContentView();
        QCOMPARE(list->parentWidget(), &f.window);
        // QRect::bottom() is top + height - 1. The box spans y 20 to 47, so the list starts at 48
        // and touches the box without a gap or an overlap.
        QCOMPARE(list->geometry().top(), f.box->view()->geometry().bottom() + 1);
        QCOMPARE(list->height(), 80);
        QCOMPARE(list->x(), 20);
        f.clickRow(2);
        QVERIFY(!f.box->itemHasShowed());
        // A single entry: opening the list and setting the first row in the fixture told the
        // delegate nothing.
        QCOMPARE(f.owner.chosen, QStringList {"Deleted"});
        QVERIFY(!f.owner.listShownWhenTold);
        QCOMPARE(f.box->itemInfoText()->text(), QStringLiteral("Deleted"));
        QCOMPARE(f.box->itemInfoText()->toolTip(), QStringLiteral("Deleted"));
        // The item's index is its place in the array, counted from 0: "Deleted" is the third name
        // and has 2.
        QCOMPARE(f.box->selectedItem()->index, 2);
        // The same row again: told again.
        f.box->disclosureButtonClick();
        f.clickRow(2);
        QCOMPARE(f.owner.chosen, (QStringList {"Deleted", "Deleted"}));
        // Both chosen rows show highlighted (nothing clears the first mark).
        f.box->disclosureButtonClick();
        f.clickRow(1);
        QVERIFY(f.items.at(1)->selected && f.items.at(2)->selected);
        f.box->disclosureButtonClick();
        // The highlight is read from the row's alternate colour. Row 2 was not the last one chosen
        // and still has the theme colour with white text, while row 0, set from code but never
        // clicked, stays white.
        auto *rowView = f.box->tableView()->rowViewAtRow(2);
        QCOMPARE(rowView->alternateRowColor(), ColorManager::themeColor());
        auto *cell = qobject_cast<VXTableCellView *>(f.box->tableView()->viewAtColumn(0, 2));
        QCOMPARE(cell->textField()->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(f.box->tableView()->rowViewAtRow(0)->alternateRowColor(), QColor(Qt::white));
    }

    void outsideClickCloses()
    {
        ComboFixture f({"A", "B"});
        f.clickBox();
        QVERIFY(f.box->itemHasShowed());
        // (350, 250) is inside the 400 x 300 window but clear of both the box and the list below
        // it.
        QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(350, 250));
        QVERIFY(!f.box->itemHasShowed());
        // A click on the box while the list is open leaves it closed.
        f.clickBox();
        QVERIFY(f.box->itemHasShowed());
        f.clickBox();
        QVERIFY(!f.box->itemHasShowed());
        // Closing without picking a row is not a choice, so none of the clicks above may reach the
        // delegate.
        QVERIFY(f.owner.chosen.isEmpty());
    }

    // Disables the box while its list is open, which separates two rules: a disabled box cannot
    // open its list, but a list that is already open can still be closed.
    void disabledBoxIgnoresClicks()
    {
        ComboFixture f({"A", "B"});
        f.clickBox();
        f.box->setEnabled(false);
        // An outside click still closes the open list.
        QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(350, 250));
        QVERIFY(!f.box->itemHasShowed());
        f.clickBox();
        QVERIFY(!f.box->itemHasShowed());
        // Calling the button's handler directly bypasses Qt's own blocking of mouse events on
        // disabled widgets, so the handler itself has to respect the disabled state.
        f.box->disclosureButtonClick();
        QVERIFY(!f.box->itemHasShowed());
    }

    // A box built with a menu opens that menu on a click and has no item list of its own to show.
    void menuMode()
    {
        QWidget window;
        window.resize(300, 200);
        QMenu menu;
        menu.addAction(QStringLiteral("Existing"));
        QKComboBox *box = QKComboBox::instanceBoxWithMenu(&menu, &window);
        box->view()->setParent(&window);
        box->view()->setGeometry(20, 20, 160, 28);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(box->boxType(), qint64(1));
        QTest::mouseClick(box->view(), Qt::LeftButton, {}, QPoint(40, 14));
        // This line is reached only if the click returns while the menu is open; a menu run in a
        // blocking loop would hold the test inside mouseClick.
        QTRY_VERIFY(menu.isVisible());
        // At the box's lower-left corner, 5 points lower.
        QCOMPARE(menu.pos(), box->view()->mapToGlobal(QPoint(0, 28 + 5)));
        // itemHasShowed() speaks of the item list only, so it stays false although the menu is on
        // screen.
        QVERIFY(!box->itemHasShowed());
        menu.hide();
    }

    // With two items the valid rows are 0 and 1; -1 and 2 are the nearest values outside on either
    // side. The fixture has already set row 0, so an ignored index leaves "A" on display.
    void updateSelectedRowBounds_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::newRow("-1 ignored") << -1 << "A";
        QTest::newRow("count ignored") << 2 << "A";
        QTest::newRow("second") << 1 << "B";
    }
    void updateSelectedRowBounds()
    {
        QFETCH(int, index);
        QFETCH(QString, shown);
        ComboFixture f({"A", "B"});
        f.box->updateSelectedRow(index);
        QCOMPARE(f.box->itemInfoText()->text(), shown);
        // Holds for the valid index too: setting a row from code changes the shown text but does
        // not mark the item as selected, unlike a click on the row.
        QVERIFY(!f.items.at(1)->selected);
    }

    void longNameWidensTheList()
    {
        const QString longName = QStringLiteral("A very long account name that is wider than the box");
        ComboFixture f({"A", longName});
        f.clickBox();
        const int width = f.box->tableContentView()->width();
        // The box is 160 wide, so a larger width can only come from the content. The message
        // prints the width that was measured.
        QVERIFY2(width > 160, qPrintable(QString::number(width)));
        auto *cell = qobject_cast<VXTableCellView *>(f.box->tableView()->viewAtColumn(0, 1));
        QCOMPARE(cell->textField()->text(), longName);
        // Redrawing the short row does not narrow it again.
        f.box->tableView()->reloadDataForRowIndexes({0});
        QCOMPARE(f.box->tableContentView()->width(), width);
    }
};

// Serves one table in all its roles: supplies rows and cells, and receives the reports of the row
// views and the check boxes. The public members are settings that the tests change before the
// table builds its rows.
class RowOwner : public QObject,
                 public VXTableViewDataSource,
                 public VXTableViewDelegate,
                 public QKTableRowViewDelegate,
                 public QKBaseTableCellViewDelegate
{
    Q_OBJECT
public:
    qint64 numberOfRowsInTableView(VXTableView *) override { return 6; }
    VXTableRowView *tableViewRowViewForRow(VXTableView *table, qint64 row) override
    {
        auto *view = qobject_cast<QKBaseTableRowView *>(
            table->makeViewWithIdentifier(QStringLiteral("QKBaseTableRowView")));
        // No view to reuse yet, so one is made and tagged with the identifier that the lookup
        // above asks for. Everything below is set on both paths, because a reused view may still
        // carry another row's values.
        if (!view) {
            view = new QKBaseTableRowView;
            view->setIdentifier(QStringLiteral("QKBaseTableRowView"));
        }
        view->setDelegate(this);
        view->setSelectedColor(selected);
        view->setHighlightColor(hover);
        // Odd rows get the darker grey F5, even rows FA. With alternate off the colour is left
        // untouched, so the background colour can show.
        if (alternate)
            view->setAlternateRowColor(row % 2 ? QColor(0xF5, 0xF5, 0xF5) : QColor(0xFA, 0xFA, 0xFA));
        view->setBgColor(bg);
        view->setNotContainBarView(noBar);
        view->setRow(row);
        return view;
    }
    QWidget *tableViewViewForTableColumnRow(VXTableView *table, VXTableColumn *, qint64 row) override
    {
        auto *cell
            = qobject_cast<QKBaseTableCellView *>(table->makeViewWithIdentifier(QStringLiteral("type")));
        if (!cell) {
            cell = new QKBaseTableCellView;
            cell->setIdentifier(QStringLiteral("type"));
            cell->setCheckBox(new QKCheckBoxBtn);
            // Needed for row 1, which is put into the mixed state -1 below.
            cell->checkBox()->setAllowsMixedState(true);
        }
        cell->setDeletage(this);
        // Handed back as bindObj in the check box callback, where it is compared with this.
        cell->setBindObj(this);
        cell->textField()->setText(QStringLiteral("Type %1").arg(row));
        cell->setNumberStr(QString::number(row * 10));
        // Written for every row, not only for row 1, so a reused cell does not keep a mixed or
        // checked state.
        cell->checkBox()->setState(row == 1 ? -1 : 0);
        return cell;
    }
    void qk_tableRowViewSelectedDidChange(QKBaseTableRowView *view) override { reports.append(view->row()); }
    void tableCellViewCheckBoxChanged(QObject *bindObj, qint64 state) override
    {
        boundOk = bindObj == this;
        states.append(state);
    }
    QColor selected {22, 149, 247};
    QColor hover {0xE8, 0xF4, 0xFE};
    QColor bg {0xEE, 0xEE, 0xEE};
    bool alternate = true;
    bool noBar = false;
    QList<qint64> reports;
    QList<qint64> states;
    bool boundOk = false;
};

struct RowFixture
{
    explicit RowFixture(bool alternate = true, bool noBar = false)
    {
        owner.alternate = alternate;
        owner.noBar = noBar;
        // Six rows of 30 need 180; with the extra 28 the table is 208 high, so all rows have room
        // without scrolling.
        table.resize(300, 28 + 6 * 30);
        table.setRowHeight(30);
        table.setDataSource(&owner);
        table.setDelegate(&owner);
        table.setupTableView({{QStringLiteral("Columns"),
                                 QVariantList {QVariantMap {{"Identifier", "type"}, {"Width", 300}}}}},
            false);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
    }
    QKBaseTableRowView *row(qint64 r) const
    {
        return qobject_cast<QKBaseTableRowView *>(table.rowViewAtRow(r));
    }
    // grab() renders the widget with its children, so a bar or cell lying over the row is part of
    // the picture. The coordinates are image pixels and match widget coordinates at a device pixel
    // ratio of 1.
    static QColor pixel(QWidget *w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }
    RowOwner owner;
    VXTableView table;
};

class TestTableRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, also after a failed one, so Arabic cannot leak
    // into the next test.
    void cleanup() { setArabic(false); }

    void fills_data()
    {
        QTest::addColumn<bool>("alternate");
        QTest::addColumn<bool>("bgSet");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("alternate wins over bg") << true << true << QColor(0xF5, 0xF5, 0xF5);
        QTest::newRow("bg") << false << true << QColor(0xEE, 0xEE, 0xEE);
        QTest::newRow("neither: white") << false << false << QColor(Qt::white);
    }
    // Builds its own table because the row views receive their colours while the table is being
    // set up, and RowFixture does that in its constructor, too early to clear the background
    // first.
    void fills()
    {
        QFETCH(bool, alternate);
        QFETCH(bool, bgSet);
        QFETCH(QColor, expected);
        RowOwner owner;
        owner.alternate = alternate;
        // An invalid QColor means that no background is set, and the row then falls back to white.
        if (!bgSet)
            owner.bg = QColor();
        VXTableView table;
        table.setDataSource(&owner);
        table.setDelegate(&owner);
        table.resize(300, 200);
        table.setupTableView({{QStringLiteral("Columns"),
                                 QVariantList {QVariantMap {{"Identifier", "type"}, {"Width", 300}}}}},
            false);
        table.show();
        // Row 1 is odd, hence F5 when alternating. x 295 lies in the margin of 12 that the cell
        // keeps to the right of its number, so no text is hit.
        QCOMPARE(RowFixture::pixel(table.rowViewAtRow(1), 295, 3), expected);
    }

    void selectionBarAndHover()
    {
        RowFixture f;
        QTest::mouseClick(f.table.viewport(), Qt::LeftButton, {}, f.table.rectOfRow(2).center());
        QCOMPARE(f.owner.reports.last(), 2);
        QKBaseTableRowView *row = f.row(2);
        QVERIFY(row->barView() && row->barView()->isVisible());
        QCOMPARE(row->barView()->geometry(), QRect(0, 0, 3, row->height()));
        // x 1 is inside the bar of width 3, while x 290 is past the bar and the number, where the
        // row's own fill shows.
        QCOMPARE(RowFixture::pixel(row, 1, 5), ColorManager::themeColor());
        QCOMPARE(RowFixture::pixel(row, 290, 5), QColor(22, 149, 247));
        // A selected row under the pointer keeps the selection colour.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // Sent straight to the row, so the result does not depend on where the real pointer is.
        QApplication::sendEvent(row, &enter);
        QCOMPARE(RowFixture::pixel(row, 290, 5), QColor(22, 149, 247));
        QKBaseTableRowView *other = f.row(3);
        QApplication::sendEvent(other, &enter);
        QCOMPARE(RowFixture::pixel(other, 290, 5), QColor(0xE8, 0xF4, 0xFE));
        // Reused while hovered: starts without hover.
        QVERIFY(other->mouseFocus());
        f.owner.reports.clear();
        // A reload may give row 3 a different view object, so hover is checked on the view fetched
        // again and not on the old pointer.
        f.table.reloadData();
        QVERIFY(!f.row(3)->mouseFocus());
        // Keyboard: Down moves the selection and the bar.
        f.table.setFocus();
        QTest::keyClick(&f.table, Qt::Key_Down);
        // Down moves from row 2 to 3, which also shows that the selection survived the reload.
        QCOMPARE(f.table.selectedRow(), 3);
        QVERIFY(f.row(3)->barView()->isVisible());
        QVERIFY(!f.row(2)->barView()->isVisible());
    }

    void barOnTheRightInArabic()
    {
        // Set before the fixture, so the rows are built with Arabic in place.
        setArabic(true);
        RowFixture f;
        f.table.selectRowIndexes({0}, false);
        QKBaseTableRowView *row = f.row(0);
        // Three pixels wide and flush with the right edge: in a row 300 wide the bar starts at
        // 297.
        QCOMPARE(row->barView()->geometry().x(), row->width() - 3);
    }

    void noBarStaysOut()
    {
        RowFixture f(false, true);
        f.table.selectRowIndexes({1}, false);
        QVERIFY(!f.row(1)->barView());
        // Lifting the ban does not create a bar for a row that is already selected.
        f.row(1)->setNotContainBarView(false);
        QVERIFY(!f.row(1)->barView());
        // x 1 is where a bar would be; here it has the selection colour.
        QCOMPARE(RowFixture::pixel(f.row(1), 1, 5), QColor(22, 149, 247));
    }

    void cellCheckBox_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("reported");
        QTest::newRow("mixed reports 1") << 1 << qint64(1);
        QTest::newRow("off reports 1") << 0 << qint64(1);
    }
    void cellCheckBox()
    {
        QFETCH(int, row);
        QFETCH(qint64, reported);
        RowFixture f;
        auto *cell = qobject_cast<QKBaseTableCellView *>(f.table.viewAtColumn(0, row));
        QVERIFY(cell);
        QCOMPARE(cell->numberLabel()->text(), QString::number(row * 10));
        QCOMPARE(cell->numberLabel()->geometry().right() + 1, cell->width() - 12);
        QTest::mouseClick(cell->checkBox(), Qt::LeftButton, {}, QPoint(7, 7));
        // Exactly one report. The data source also calls setState() on cells whose delegate is
        // already set, so a state set from code is not reported, only a click is.
        QCOMPARE(f.owner.states, QList<qint64> {reported});
        QVERIFY(f.owner.boundOk);
        QCOMPARE(cell->checkBox()->stateValue(), reported);
        // And back off.
        QTest::mouseClick(cell->checkBox(), Qt::LeftButton, {}, QPoint(7, 7));
        QCOMPARE(f.owner.states.last(), qint64(0));
        cell->setHiddenNumber(true);
        QVERIFY(cell->numberLabel()->isHidden());
    }
};

class SegmentOwner : public QObject, public QKSegmentedDelegate
{
    Q_OBJECT
public:
    void segmentedViewSelectedSegment(QKSegmentedView *view, qint64 segment) override
    {
        told.append(segment);
        // Taken during the call, so it shows the segment that was current before the click took
        // effect.
        currentWhenTold = view->currentSegment();
    }
    QList<qint64> told;
    qint64 currentWhenTold = -1;
};

class TestSegmentedView : public QObject
{
    Q_OBJECT
private:
    // The width a label should have: its advance at 13 pixels, rounded up so that a fraction never
    // cuts the text. The segments add 40 to it.
    static int measured(const QString &text)
    {
        QFont f;
        f.setPixelSize(13);
        return int(std::ceil(QFontMetricsF(f).horizontalAdvance(text)));
    }

private Q_SLOTS:
    void layoutAndClicks()
    {
        const QStringList texts {"iPhone 8 and above", "iPhone 7/7 Plus", "Other Devices"};
        QKSegmentedView view;
        view.resize(10, 30);
        SegmentOwner owner;
        view.setDelegate(&owner);
        for (int i = 0; i < 3; ++i)
            view.setLabel(texts.at(i), i);
        int x = 0;
        for (int i = 0; i < 3; ++i) {
            const QRect r = view.labelRectArray().value(i).itemRect;
            QCOMPARE(r.x(), x);
            QCOMPARE(r.width(), measured(texts.at(i)) + 40);
            x += r.width();
        }
        // The view began 10 wide and has grown to the sum of its segments.
        QCOMPARE(view.width(), x);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Segment 0 is current from the start; colours on screen.
        const QImage image = view.grab().toImage();
        QCOMPARE(image.pixelColor(3, 3), QKSegmentedView::currentBackgroundColor());
        // right() is the last pixel inside segment 1, so right() + 1 is where segment 2 begins;
        // the divider is drawn there.
        QCOMPARE(image.pixelColor(view.labelRectArray().value(1).itemRect.right() + 1, 3),
            QKSegmentedView::dividerColor());
        // A click tells the delegate first, then makes the segment current.
        const QRect second = view.labelRectArray().value(1).itemRect;
        QTest::mouseClick(&view, Qt::LeftButton, {}, second.center());
        QCOMPARE(owner.told, QList<qint64> {1});
        QCOMPARE(owner.currentWhenTold, 0);
        QCOMPARE(view.currentSegment(), 1);
        QCOMPARE(view.labelArray().value(1)->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(view.labelArray().value(0)->palette().color(QPalette::WindowText), QColor(87, 87, 87));
        // Again on the current one: told again.
        QTest::mouseClick(&view, Qt::LeftButton, {}, second.center());
        QCOMPARE(owner.told.size(), 2);
        // On the shared edge: both, the later current.
        owner.told.clear();
        // This x is both the far edge of segment 1 and the first pixel of segment 2. Both match
        // and are told in order, so 2 ends up current.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(second.right() + 1, 5));
        QCOMPARE(owner.told, (QList<qint64> {1, 2}));
        QCOMPARE(view.currentSegment(), 2);
        // Keys: Left goes back one.
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Left);
        QCOMPARE(view.currentSegment(), 1);
        // Renaming keeps the width.
        view.setLabel(QStringLiteral("A much longer text than before"), 0);
        // The expected width comes from the old text: a segment is measured when its label is
        // first set, and later texts have to fit in it.
        QCOMPARE(view.labelRectArray().value(0).itemRect.width(), measured(texts.at(0)) + 40);
    }

    void edgeCases()
    {
        QKSegmentedView view;
        view.resize(10, 30);
        view.setLabel(QStringLiteral("Third"), 2);
        // Segments 0 and 1 were never set and take up no width, so the third one starts at 0.
        QCOMPARE(view.labelRectArray().value(2).itemRect.x(), 0);
        view.setLabel(QString(), 5);
        // An empty label gets no padding either: the width is 0, not 40.
        QCOMPARE(view.labelRectArray().value(5).itemRect.size(), QSize(0, 0));
        // Without a delegate a click changes nothing.
        view.show();
        // The point is over the segment labelled "Third", which would become current if a delegate
        // were set.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(view.currentSegment(), 0);
    }
};

// Each test object lives in its own block and is gone before the next one starts. The results are
// joined with |=, so a later class that passes cannot hide an earlier failure.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestComboBox t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestTableRows t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestSegmentedView t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "tst_controllists.moc"
