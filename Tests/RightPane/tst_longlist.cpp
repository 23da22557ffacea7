// The item list with more rows than it sorts at once: a header click sorts
// off the GUI thread while the list keeps its order and takes clicks; a later
// click or a search drops an earlier sort; checking all with a search active
// checks the rows shown.

#include "RightPaneFixture.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RightCheckCellView.h"
#include "ResultViews/RightImageTextCellView.h"
#include "ResultViews/RightListViewController.h"
#include "ResultViews/private/RightCellWidgets.h"
#include "Controls/QKCheckBoxBtn.h"
#include "DataManager/IOSCallHistoryModel.h"
#include "DataManager/IOSSocialModel.h"

#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

using namespace RightPaneFixture;

namespace {

AppDataTypeEntity *entityFor(IOSDataType type)
{
    static LeftDataViewController *types = [] {
        auto *list = new LeftDataViewController;
        list->setupDataTypeWithSelectedType(IOSDataTypeAll);
        return list;
    }();
    return types->entityForType(type);
}

// Calls named "Caller 0000" and up, the list reversed, so a sort by name
// turns it round; every seventh deleted. Names repeat every `distinct` calls.
IOSItemList manyCalls(int count, int distinct)
{
    IOSItemList calls;
    for (int i = count - 1; i >= 0; --i) {
        auto c = call(QStringLiteral("Caller %1").arg(i % distinct, 4, 10, QLatin1Char('0')),
            QStringLiteral("+47 %1").arg(i), i % 600, 30, i % 7 == 0);
        calls.append(c);
    }
    return calls;
}

QStringList namesOf(const IOSItemList &items)
{
    QStringList names;
    for (const IOSBaseItemPtr &item : items)
        names << IOSBaseModel::stringValue(item, QStringLiteral("name"));
    return names;
}

// What the table shows in the name column of a row.
QString shownName(RightListViewController *list, qint64 row)
{
    VXTableView *table = list->tableView();
    table->scrollRowToVisible(row);
    auto *cell = qobject_cast<RightImageTextCellView *>(
        table->viewAtColumn(table->columnWithIdentifier("name"), row));
    return cell ? cell->cellText()->text() : QStringLiteral("<no cell>");
}

// Deleted first, each part by name; equal names in the order given.
IOSItemList expectedByName(const IOSItemList &items, bool ascending)
{
    IOSItemList deleted;
    IOSItemList kept;
    for (const IOSBaseItemPtr &item : items)
        (item->isDeleted() ? deleted : kept).append(item);
    for (IOSItemList *part : {&deleted, &kept}) {
        std::stable_sort(
            part->begin(), part->end(), [ascending](const IOSBaseItemPtr &a, const IOSBaseItemPtr &b) {
                const int c
                    = IOSBaseModel::stringValue(a, "name").compare(IOSBaseModel::stringValue(b, "name"));
                return ascending ? c < 0 : c > 0;
            });
    }
    return deleted + kept;
}

struct Pane : PaneWindow
{
    RightListViewController *show(IOSBaseModel *model, IOSDataType type)
    {
        pane.showDataWithModel(model, entityFor(type));
        [&] { QTRY_COMPARE(pane.searchesInFlight(), 0); }();
        return pane.listViewController();
    }
    void search(const QString &text)
    {
        pane.searchBar()->setText(text);
        if (text.isEmpty())
            Q_EMIT pane.searchBar()->textEdited(text);
        else
            QTest::keyClick(pane.searchBar(), Qt::Key_Return);
        QTRY_COMPARE(pane.searchesInFlight(), 0);
    }
};

void clickHeader(RightListViewController *list, const QString &identifier)
{
    QHeaderView *header = list->tableView()->headerView();
    const int logical = header->logicalIndex(list->tableView()->columnWithIdentifier(identifier));
    const int x = header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

void clickCheckBox(RightListViewController *list, qint64 row)
{
    VXTableView *table = list->tableView();
    table->scrollRowToVisible(row);
    auto *cell = qobject_cast<RightCheckCellView *>(
        table->viewAtColumn(table->columnWithIdentifier("selected"), row));
    QVERIFY(cell);
    QTest::mouseClick(cell->checkButton(), Qt::LeftButton);
}

// Holds the sorts of long lists at their start: the first two wait for their
// own gate, later ones run.
struct SortGates
{
    SortGates()
    {
        RightListViewController::setSortStartHookForTesting([this] {
            const int n = entered.fetch_add(1);
            if (n < 2)
                gates[n].acquire();
        });
    }
    ~SortGates()
    {
        gates[0].release(1000);
        gates[1].release(1000);
        RightListViewController::setSortStartHookForTesting({});
    }
    std::atomic<int> entered {0};
    QSemaphore gates[2];
};

} // namespace

class TestLongList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listKeepsOrderAndTakesClicksWhileSorting();
    void laterClickDropsEarlierSort();
    void searchDuringSortShowsSearchResult();
    void sortCompletesThroughEventLoop();
    void newContentsDropLateSort();
    void sortedOrder_data();
    void sortedOrder();
    void sortByTwoColumns_data();
    void sortByTwoColumns();
    void checkAllWithSearch_data();
    void checkAllWithSearch();
};

void TestLongList::listKeepsOrderAndTakesClicksWhileSorting()
{
    const int count = int(RightListViewController::MaxSyncSortRows) + 500;
    IOSCallHistoryModel model;
    model.setItems(manyCalls(count, 900));
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);
    const IOSItemList before = list->contents();
    QCOMPARE(before.size(), qint64(count));
    const QString firstShown = shownName(list, 0);

    SortGates gates;
    clickHeader(list, "name");
    QTRY_COMPARE(gates.entered.load(), 1);
    QVERIFY(list->isSorting());
    // The old order stays, in the records and on screen.
    QCoreApplication::processEvents();
    QCOMPARE(list->contents(), before);
    QCOMPARE(shownName(list, 0), firstShown);
    // A click meanwhile checks the row the user sees.
    const IOSBaseItemPtr clicked = before.at(3);
    clickCheckBox(list, 3);
    QCOMPARE(clicked->isSelected(), 1);
    QCOMPARE(p.host.states.last(), qint64(-1));
    QVERIFY(list->isSorting());

    gates.gates[0].release();
    QTRY_VERIFY(!list->isSorting());
    const IOSItemList sorted = list->contents();
    QCOMPARE(namesOf(sorted), namesOf(expectedByName(before, true)));
    // Equal names keep the order they had (a stable sort).
    QCOMPARE(sorted, expectedByName(before, true));
    QCOMPARE(shownName(list, 0), IOSBaseModel::stringValue(sorted.first(), "name"));
    QCOMPARE(clicked->isSelected(), 1);
}

void TestLongList::laterClickDropsEarlierSort()
{
    const int count = int(RightListViewController::MaxSyncSortRows) + 500;
    IOSCallHistoryModel model;
    model.setItems(manyCalls(count, 50));
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);
    const IOSItemList before = list->contents();

    SortGates gates;
    clickHeader(list, "name"); // ascending
    QTRY_COMPARE(gates.entered.load(), 1);
    clickHeader(list, "name"); // descending
    QCOMPARE(list->tableView()->sortDescriptors().first().ascending, false);
    // Sorts run one after another: when the second starts, the first has
    // ended and anything it sent is waiting for the GUI thread.
    gates.gates[0].release();
    QTRY_COMPARE(gates.entered.load(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(list->contents(), before);
    QVERIFY(list->isSorting());

    gates.gates[1].release();
    QTRY_VERIFY(!list->isSorting());
    QCOMPARE(list->contents(), expectedByName(before, false));
    QCOMPARE(shownName(list, 0), IOSBaseModel::stringValue(list->contents().first(), "name"));
}

void TestLongList::searchDuringSortShowsSearchResult()
{
    // Half the calls match the search: its result is long too.
    const int count = int(RightListViewController::MaxSyncSortRows) * 3;
    IOSCallHistoryModel model;
    model.setItems(manyCalls(count, 20));
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);

    SortGates gates;
    clickHeader(list, "name");
    QTRY_COMPARE(gates.entered.load(), 1);
    p.search("caller 001");
    const IOSItemList found = list->contents();
    QCOMPARE(found, model.filteredItems());
    QVERIFY(found.size() > RightListViewController::MaxSyncSortRows);
    QVERIFY(!list->isSorting());
    // A sort of the result; once it starts, the sort of the rows before the
    // search has ended, and it changed nothing.
    clickHeader(list, "name");
    gates.gates[0].release();
    QTRY_COMPARE(gates.entered.load(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(list->contents(), found);
    gates.gates[1].release();
    QTRY_VERIFY(!list->isSorting());
    QCOMPARE(list->contents(), expectedByName(found, false));
}

void TestLongList::sortCompletesThroughEventLoop()
{
    // Large enough that a sort takes many turns of the event loop.
    IOSCallHistoryModel model;
    model.setItems(manyCalls(60000, 4000));
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);
    const IOSItemList before = list->contents();

    clickHeader(list, "name");
    const IOSItemList shownAtClick = list->contents();
    // The click on a box is handled whether or not the order has come.
    const IOSBaseItemPtr clicked = shownAtClick.at(2);
    clickCheckBox(list, 2);
    QCOMPARE(clicked->isSelected(), 1);
    QTRY_VERIFY(!list->isSorting());
    QCOMPARE(list->contents(), expectedByName(before, true));
    QCOMPARE(clicked->isSelected(), 1);
    // The other way round.
    clickHeader(list, "name");
    QTRY_VERIFY(!list->isSorting());
    QCOMPARE(list->contents(), expectedByName(before, false));
}

void TestLongList::newContentsDropLateSort()
{
    // The scan's end reloads the list with the model's items: a sort of the
    // rows before it is not shown.
    const int count = int(RightListViewController::MaxSyncSortRows) + 500;
    IOSCallHistoryModel model;
    model.setItems(manyCalls(count, 50));
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);

    SortGates gates;
    clickHeader(list, "name");
    QTRY_COMPARE(gates.entered.load(), 1);
    const IOSItemList fresh = manyCalls(count + 10, 70);
    model.setItems(fresh);
    p.pane.parseDataDidFinished();
    QTRY_COMPARE(p.pane.searchesInFlight(), 0);
    QCOMPARE(list->contents(), fresh);
    QVERIFY(!list->isSorting());
    // A sort of the new rows: once it starts, the dropped one has ended and
    // anything it sent was handled.
    clickHeader(list, "name");
    gates.gates[0].release();
    QTRY_COMPARE(gates.entered.load(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(list->contents(), fresh);
    QCOMPARE(shownName(list, 0), IOSBaseModel::stringValue(fresh.first(), "name"));
    gates.gates[1].release();
    QTRY_VERIFY(!list->isSorting());
    QCOMPARE(list->tableView()->sortDescriptors().first().ascending, false);
    QCOMPARE(list->contents(), expectedByName(fresh, false));
}

void TestLongList::sortedOrder_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("values");
    // Values of equal rank share a group; the groups in ascending order.
    QTest::addColumn<QList<QStringList>>("ascending");
    QTest::addColumn<int>("repeat");

    // Texts compare case-folded; "-" stands for a call without a name.
    const QStringList names {"Øyvind", "banana", "", "Ωμέγα", "Apple", "юрий", "-", "øst", "Анна", "άλφα",
        "apple", "Banana", "Βήτα", "Zoe", "中村", "BANANA"};
    const QList<QStringList> byName {{"", "-"}, {"Apple", "apple"}, {"banana", "Banana", "BANANA"}, {"Zoe"},
        {"øst"}, {"Øyvind"}, {"άλφα"}, {"Βήτα"}, {"Ωμέγα"}, {"Анна"}, {"юрий"}, {"中村"}};
    // Durations compare as numbers, not as their texts ("10:00" < "1:01").
    const QStringList seconds {"600", "5", "61", "0", "90.5", "61", "3599", "0"};
    const QList<QStringList> bySeconds {{"0"}, {"5"}, {"61"}, {"90.5"}, {"600"}, {"3599"}};
    for (const int repeat : {1, int(RightListViewController::MaxSyncSortRows) / 8 + 1}) {
        const char *size = repeat == 1 ? "short" : "long";
        QTest::addRow("names, %s", size) << "name" << names << byName << repeat;
        QTest::addRow("durations, %s", size) << "strDuration" << seconds << bySeconds << repeat;
    }
}

// A header click orders the rows by the column, each way round; rows of
// equal rank keep the order they had (a stable sort), whether the list is
// sorted at once or off the GUI thread.
void TestLongList::sortedOrder()
{
    QFETCH(QString, column);
    QFETCH(QStringList, values);
    QFETCH(QList<QStringList>, ascending);
    QFETCH(int, repeat);
    IOSItemList calls;
    QHash<const IOSBaseItem *, QString> valueOf;
    for (int r = 0; r < repeat; ++r) {
        for (int i = 0; i < values.size(); ++i) {
            const QString value = values.at(i);
            const bool byName = column == "name";
            auto c = call(byName && value != "-" ? value : QStringLiteral("Caller"),
                QStringLiteral("+47 %1").arg(r), i, byName ? 30 : value.toDouble());
            if (byName && value == "-")
                c->setName(QString());
            valueOf.insert(c.get(), value);
            calls << c;
        }
    }
    QVERIFY((calls.size() > RightListViewController::MaxSyncSortRows) == (repeat > 1));
    IOSCallHistoryModel model;
    model.setItems(calls);
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);

    for (const bool up : {true, false}) {
        clickHeader(list, column);
        QTRY_VERIFY(!list->isSorting());
        QCOMPARE(list->tableView()->sortDescriptors().first().ascending, up);
        QList<QStringList> groups = ascending;
        if (!up)
            std::reverse(groups.begin(), groups.end());
        IOSItemList expected;
        for (const QStringList &group : std::as_const(groups)) {
            for (const IOSBaseItemPtr &c : std::as_const(calls)) {
                if (group.contains(valueOf.value(c.get())))
                    expected << c;
            }
        }
        QCOMPARE(expected.size(), calls.size());
        const IOSItemList shown = list->contents();
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (shown.at(i) != expected.at(i))
                QFAIL(qPrintable(
                    QStringLiteral("row %1: \"%2\", expected \"%3\"")
                        .arg(i)
                        .arg(valueOf.value(shown.at(i).get()), valueOf.value(expected.at(i).get()))));
        }
    }
}

void TestLongList::sortByTwoColumns_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("short") << 60;
    QTest::newRow("long") << int(RightListViewController::MaxSyncSortRows) + 500;
}

// A click on a second column sorts by it, rows equal there by the first
// column; a click on it again turns only it round.
void TestLongList::sortByTwoColumns()
{
    QFETCH(int, count);
    IOSCallHistoryModel model;
    model.setItems(manyCalls(count, 40));
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);
    const IOSItemList before = list->contents();
    const auto expected = [&before](bool nameAscending) {
        IOSItemList rows = before;
        std::stable_sort(
            rows.begin(), rows.end(), [nameAscending](const IOSBaseItemPtr &a, const IOSBaseItemPtr &b) {
                const int byName
                    = IOSBaseModel::stringValue(a, "name").compare(IOSBaseModel::stringValue(b, "name"));
                if (byName != 0)
                    return nameAscending ? byName < 0 : byName > 0;
                return IOSBaseModel::stringValue(a, "location")
                           .compare(IOSBaseModel::stringValue(b, "location"))
                    < 0;
            });
        std::stable_partition(
            rows.begin(), rows.end(), [](const IOSBaseItemPtr &c) { return c->isDeleted() != 0; });
        return rows;
    };

    clickHeader(list, "location");
    QTRY_VERIFY(!list->isSorting());
    clickHeader(list, "name");
    QTRY_VERIFY(!list->isSorting());
    QCOMPARE(list->contents(), expected(true));
    clickHeader(list, "name");
    QTRY_VERIFY(!list->isSorting());
    QCOMPARE(list->contents(), expected(false));
    // After a search the rows are in the model's order again: a sort uses
    // both columns still.
    p.search("caller 001");
    const IOSItemList found = list->contents();
    QVERIFY(found.size() < before.size());
    clickHeader(list, "name");
    QTRY_VERIFY(!list->isSorting());
    IOSItemList expectedFound;
    for (const IOSBaseItemPtr &c : expected(true)) {
        if (found.contains(c))
            expectedFound << c;
    }
    QCOMPARE(list->contents(), expectedFound);
}

void TestLongList::checkAllWithSearch_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("short") << 40;
    // Long enough that the box reads the rows' flags off the GUI thread.
    QTest::newRow("long") << int(RightListViewController::LongListRows) + 10000;
}

// The check-all box checks the rows the search shows (and, for
// conversations, their shown messages); the type reads as partly checked.
void TestLongList::checkAllWithSearch()
{
    QFETCH(int, count);
    IOSCallHistoryModel model;
    model.setItems(manyCalls(count, 20));
    Pane p;
    RightListViewController *list = p.show(&model, IOSDataTypeCallHistory);
    p.search("caller 0003");
    const IOSItemList shown = list->contents();
    QCOMPARE(shown.size(), qint64(count / 20));
    QTest::mouseClick(list->checkAllBtn(), Qt::LeftButton);
    QCOMPARE(p.host.states.last(), qint64(-1));
    QCOMPARE(list->checkAllBtn()->stateValue(), qint64(1));
    for (const IOSBaseItemPtr &item : model.items())
        QCOMPARE(item->isSelected(), shown.contains(item) ? 1 : 0);
    // Cleared: the whole list, partly checked; all, then none.
    p.search(QString());
    QCOMPARE(list->contents().size(), qint64(count));
    QTRY_COMPARE(list->checkAllBtn()->stateValue(), qint64(-1));
    QTest::mouseClick(list->checkAllBtn(), Qt::LeftButton);
    QCOMPARE(p.host.states.last(), qint64(1));
    QCOMPARE(list->checkAllBtn()->stateValue(), qint64(1));
    for (const IOSBaseItemPtr &item : model.items())
        QCOMPARE(item->isSelected(), 1);
    QTest::mouseClick(list->checkAllBtn(), Qt::LeftButton);
    QCOMPARE(p.host.states.last(), qint64(0));
    for (const IOSBaseItemPtr &item : model.items())
        QCOMPARE(item->isSelected(), 0);
    // One row checked by its box: the whole list reads as partly checked.
    clickCheckBox(list, 1);
    QCOMPARE(p.host.states.last(), qint64(-1));
    QTRY_COMPARE(list->checkAllBtn()->stateValue(), qint64(-1));

    // Conversations: the shown ones and their shown messages.
    const int sessions = count / 4;
    IOSItemList chats;
    for (int i = 0; i < sessions; ++i)
        chats << ChatFixture::session(QStringLiteral("Chat %1").arg(i, 5, 10, QLatin1Char('0')),
            {ChatFixture::message(QStringLiteral("hello %1").arg(i), true, false, false),
                ChatFixture::message(
                    i % 2 ? QStringLiteral("odd") : QStringLiteral("even"), true, false, false)});
    IOSSocialModel messages(IOSDataTypeSMS);
    messages.setItems(chats);
    list = p.show(&messages, IOSDataTypeSMS);
    p.search("odd");
    QCOMPARE(list->contents().size(), qint64(sessions / 2));
    QTest::mouseClick(list->checkAllBtn(), Qt::LeftButton);
    QCOMPARE(p.host.states.last(), qint64(-1));
    for (int i = 0; i < sessions; ++i) {
        const auto chat = item_cast<IOSBaseSessionItem>(chats.at(i));
        QCOMPARE(chat->isSelected(), i % 2);
        for (const IOSBaseItemPtr &m : chat->filteredContents())
            QCOMPARE(m->isSelected(), i % 2);
    }
}

QTEST_MAIN(TestLongList)
#include "tst_longlist.moc"
