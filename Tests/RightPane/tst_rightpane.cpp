// The right pane and its item list, driven as a user would: typing a search
// and reading the rows (or the no-match view), the deleted/existing filter,
// the account filter of a chat app whose two accounts share a display name,
// sorting by every column, checking rows by click, Space and Shift-click, the
// note detail and the detail panes the list hosts; and a whole scan of a
// fixture backup shown through the results screen.

#include "BackupFixture.h"
#include "PipelineDoubles.h"
#include "RightPaneFixture.h"
#include "SampleBackup.h"

#include "Results/AppDataTypeEntity.h"
#include "Results/DataDisplayViewController.h"
#include "Results/LeftDataViewController.h"
#include "Results/RightDetailViewController.h"
#include "ResultViews/RWMessageListModel.h"
#include "ResultViews/RightCheckCellView.h"
#include "ResultViews/RightContactsViewController.h"
#include "ResultViews/RightImageTextCellView.h"
#include "ResultViews/RightListViewController.h"
#include "ResultViews/RightMessageCellView.h"
#include "ResultViews/RightMessageViewController.h"
#include "ResultViews/RightSearchNoMatchViewController.h"
#include "ResultViews/RightWeChatContactViewController.h"
#include "ResultViews/private/DetailTextField.h"
#include "ResultViews/private/PanePictures.h"
#include "ResultViews/private/RightCellWidgets.h"
#include "AppShared/KPMCommonFunction.h"
#include "Controls/QKBaseTableCellView.h"
#include "Controls/QKCheckBoxBtn.h"
#include "Controls/VXButton.h"
#include "DataManager/IOSAccountContactModel.h"
#include "DataManager/IOSAccountModel.h"
#include "DataManager/IOSAttachmentModel.h"
#include "DataManager/IOSCallHistoryModel.h"
#include "DataManager/IOSContactModel.h"
#include "DataManager/IOSNoteModel.h"
#include "DataManager/IOSSafariHisrotyModel.h"

#include "Sifterkit/IOSWeChatContactItem.h"
#include "Foundation/Localizable.h"
#include "Foundation/NotificationCenter.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

using namespace RightPaneFixture;
using ChatFixture::account;
using ChatFixture::message;
using ChatFixture::session;

namespace {

// The data-type rows of the application's resource, with their table settings.
LeftDataViewController &typeList()
{
    static LeftDataViewController *list = [] {
        auto *l = new LeftDataViewController;
        l->setupDataTypeWithSelectedType(IOSDataTypeAll);
        return l;
    }();
    return *list;
}

AppDataTypeEntity *entityFor(IOSDataType type)
{
    return typeList().entityForType(type);
}

// The text a cell of the list shows (the row must be in sight).
QString cellText(RightListViewController *list, const QString &identifier, qint64 row)
{
    VXTableView *table = list->tableView();
    table->scrollRowToVisible(row);
    QWidget *cell = table->viewAtColumn(table->columnWithIdentifier(identifier), row);
    if (auto *text = qobject_cast<RightImageTextCellView *>(cell))
        return text->cellText()->text();
    if (auto *message = qobject_cast<RightMessageCellView *>(cell))
        return message->cellName()->text();
    return QStringLiteral("<no cell>");
}

QStringList columnTexts(RightListViewController *list, const QString &identifier)
{
    QStringList texts;
    for (qint64 row = 0; row < list->tableView()->numberOfRows(); ++row)
        texts << cellText(list, identifier, row);
    return texts;
}

// Clicks in the middle of a cell of the list.
void clickCell(
    RightListViewController *list, const QString &identifier, qint64 row, Qt::KeyboardModifiers mods = {})
{
    VXTableView *table = list->tableView();
    table->scrollRowToVisible(row);
    QWidget *cell = table->viewAtColumn(table->columnWithIdentifier(identifier), row);
    QVERIFY2(cell, qPrintable(identifier));
    QPoint at(cell->width() / 2, cell->height() / 2);
    if (identifier == QLatin1String("selected"))
        at = QPoint(cell->width() - 4, 4); // beside the box, on the cell
    QTest::mouseClick(cell, Qt::LeftButton, mods, at);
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

void clickHeader(RightListViewController *list, const QString &identifier)
{
    VXTableView *table = list->tableView();
    QHeaderView *header = table->headerView();
    const int visual = table->columnWithIdentifier(identifier);
    const int logical = header->logicalIndex(visual);
    const int x = header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

QStringList filterNames(QKComboBox *box)
{
    QStringList names;
    for (const ComboBoxItemPtr &item : box->itemArray())
        names << item->name;
    return names;
}

QStringList namesOf(const IOSItemList &items, const QString &key = QStringLiteral("name"))
{
    QStringList names;
    for (const IOSBaseItemPtr &item : items)
        names << IOSBaseModel::stringValue(item, key);
    return names;
}

// A pane in a window, its scan ended, with a host for its reports.
struct Pane : PaneWindow
{
    void show(IOSBaseModel *model, IOSDataType type)
    {
        pane.showDataWithModel(model, entityFor(type));
        QTRY_COMPARE(pane.searchesInFlight(), 0);
    }
    RightListViewController *list() const { return pane.listViewController(); }
    qint64 rows() const { return list() ? list()->tableView()->numberOfRows() : -1; }
    void search(const QString &text)
    {
        QLineEdit *field = pane.searchBar();
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(pane.searchesInFlight(), 0);
    }
    void choose(QKComboBox *box, qint64 row)
    {
        QVERIFY(box->view()->isVisible());
        QTest::mouseClick(box->view(), Qt::LeftButton, {}, QPoint(20, 10));
        QTRY_VERIFY(box->itemHasShowed());
        VXTableView *table = box->tableView();
        QWidget *cell = table->viewAtColumn(0, row);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(10, cell->height() / 2));
        QTRY_COMPARE(pane.searchesInFlight(), 0);
    }
    bool noMatchShown() const
    {
        return pane.noMatchViewController() && pane.shownView() == pane.noMatchViewController()->view();
    }
};

} // namespace

class TestRightPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void searchShowsMatchesAndNoMatch();
    void unchangedSearchIsSkipped();
    void stateFilter();
    void stateFilterShowsWholeCounts();
    void deletedMessagesAndDetailFollowingSearch();
    void accountsWithOneDisplayName();
    void noAccountsNoAccountFilter();
    void allAccountsOfCalls();
    void sortByEachColumn_data();
    void sortByEachColumn();
    void checkRowsByClickSpaceAndShift();
    void checkAllAndSelectAll();
    void noteDetail();
    void notePicturesLoadOffTheGuiThread();
    void detailPanesAndPlainText();
    void rememberedRow_data();
    void rememberedRow();
    void columnTitlesAndIcons();
    void highlightWithoutDetail();
    void folderLevel();
};

void TestRightPane::searchShowsMatchesAndNoMatch()
{
    IOSSafariHisrotyModel model;
    model.setItems({visit("Kovamir docs", "https://example.com/docs", 3),
        visit("Weather", "https://weather.example.org", 4),
        visit("Docs mirror", "https://mirror.example.net/docs", 5)});
    Pane p;
    p.show(&model, IOSDataTypeSafariHistory);
    QCOMPARE(p.rows(), qint64(3));

    p.search("DOCS");
    QCOMPARE(p.rows(), qint64(2));
    QCOMPARE(columnTexts(p.list(), "title"), (QStringList {"Kovamir docs", "Docs mirror"}));
    // The term is marked in the shown text.
    auto *cell = qobject_cast<RightImageTextCellView *>(
        p.list()->tableView()->viewAtColumn(p.list()->tableView()->columnWithIdentifier("title"), 0));
    QVERIFY(cell);
    QCOMPARE(cell->cellText()->attributedText().ranges.size(), 1);
    QCOMPARE(cell->cellText()->attributedText().ranges.first().start, 8);

    p.search("nothing like this");
    QVERIFY(p.noMatchShown());
    QCOMPARE(p.pane.noMatchViewController()->tipsLabel()->text(), QStringLiteral("No results found!"));
    QVERIFY(p.pane.noMatchViewController()->tipsLabel()->isVisible());
    // The list is kept and comes back with the next search that finds rows.
    QVERIFY(p.list());

    // Clearing the field searches at once.
    p.pane.searchBar()->setFocus();
    p.pane.searchBar()->selectAll();
    QTest::keyClick(p.pane.searchBar(), Qt::Key_Backspace);
    QTRY_COMPARE(p.pane.searchesInFlight(), 0);
    QCOMPARE(p.pane.shownView(), p.list()->view());
    QCOMPARE(p.rows(), qint64(3));

    // Leaving the field with a changed text puts the searched text back.
    p.search("weather");
    QCOMPARE(p.rows(), qint64(1));
    QTest::keyClicks(p.pane.searchBar(), " more");
    p.list()->tableView()->setFocus();
    QCOMPARE(p.pane.searchBar()->text(), QStringLiteral("weather"));
    QCOMPARE(p.rows(), qint64(1));
}

// History whose searches are counted.
class CountingHistory : public IOSSafariHisrotyModel
{
public:
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override
    {
        ++searches;
        IOSSafariHisrotyModel::searchWithCondition(condition, completion);
    }
    std::atomic<int> searches {0};
};

// Choosing the filter entry that is chosen, with the field empty, or ending
// the same search again runs no second search.
void TestRightPane::unchangedSearchIsSkipped()
{
    CountingHistory model;
    model.setItems({visit("Kovamir docs", "https://example.com/docs", 3),
        visit("Weather", "https://weather.example.org", 4)});
    Pane p;
    p.show(&model, IOSDataTypeSafariHistory);
    QCOMPARE(model.searches.load(), 1);
    // The entry already chosen, with the field empty.
    p.choose(p.pane.leftFilter(), 0);
    QCOMPARE(model.searches.load(), 1);
    p.search("docs");
    QCOMPARE(model.searches.load(), 2);
    p.search("docs");
    QCOMPARE(model.searches.load(), 2);
    p.search(QString());
    QCOMPARE(model.searches.load(), 3);
    QCOMPARE(p.rows(), qint64(2));
}

void TestRightPane::stateFilter()
{
    IOSContactModel model;
    model.setItems({contact("Gone One", true), contact("Gone Two", true), contact("Ann"), contact("Bea"),
        contact("Cid")});
    Pane p;
    p.show(&model, IOSDataTypeContact);
    QKComboBox *filter = p.pane.leftFilter();
    QVERIFY(filter->view()->isVisible());
    QCOMPARE(filterNames(filter),
        (QStringList {"Show All Data(5)", "Show Only Deleted(2)", "Show Only Existing(3)"}));
    QCOMPARE(p.rows(), qint64(5));

    p.choose(filter, 1);
    QCOMPARE(p.pane.leftFilterIndex(), qint64(1));
    QCOMPARE(columnTexts(p.list(), "displayName"), (QStringList {"Gone One", "Gone Two"}));
    p.choose(filter, 2);
    QCOMPARE(columnTexts(p.list(), "displayName"), (QStringList {"Ann", "Bea", "Cid"}));
    // With a search on top.
    p.search("b");
    QCOMPARE(columnTexts(p.list(), "displayName"), QStringList {"Bea"});
    p.choose(filter, 0);
    QCOMPARE(p.rows(), qint64(1));

    // While a scan runs a choice does nothing.
    p.host.parsing = true;
    p.choose(filter, 1);
    QCOMPARE(p.pane.leftFilterIndex(), qint64(0));
}

void TestRightPane::stateFilterShowsWholeCounts()
{
    // Longer words of another language: the chosen entry shows whole, with
    // its count.
    const QStringList keys {QStringLiteral("Show All Data"), QStringLiteral("Show Only Deleted"),
        QStringLiteral("Show Only Existed")};
    const QStringList longer {QStringLiteral("Alle gefundenen Daten anzeigen"),
        QStringLiteral("Nur gelöschte Daten anzeigen"), QStringLiteral("Nur vorhandene Daten anzeigen")};
    QStringList before;
    for (int i = 0; i < 3; ++i) {
        before.append(NSLocalizedString(keys.at(i)));
        Localizable::setStringForTesting(keys.at(i), longer.at(i));
    }
    const auto restore = qScopeGuard([&] {
        for (int i = 0; i < 3; ++i)
            Localizable::setStringForTesting(keys.at(i), before.at(i));
    });
    IOSContactModel model;
    model.setItems({contact("Gone One", true), contact("Ann"), contact("Bea")});
    Pane p;
    p.show(&model, IOSDataTypeContact);
    QKComboBox *filter = p.pane.leftFilter();
    for (int row = 0; row < 3; ++row) {
        p.choose(filter, row);
        QLabel *shown = filter->itemInfoText();
        QVERIFY(shown->text().endsWith(QLatin1Char(')')));
        QVERIFY2(shown->fontMetrics().horizontalAdvance(shown->text()) <= shown->width(),
            qPrintable(QStringLiteral("%1 in %2 px").arg(shown->text()).arg(shown->width())));
    }
    // The account filter beside it starts after it.
    QVERIFY(filter->view()->geometry().right() < p.pane.rightFilter()->view()->geometry().left()
        || !p.pane.rightFilter()->view()->isVisible());
}

// "Show Only Deleted" lists the kept conversations that hold deleted
// messages and shows just those; after each search the detail pane shows the
// item of the selected row, not the one chosen before.
void TestRightPane::deletedMessagesAndDetailFollowingSearch()
{
    IOSContactModel contacts;
    contacts.setItems({contact("Ann"), contact("Bea")});
    Pane p;
    p.show(&contacts, IOSDataTypeContact);
    clickCell(p.list(), "displayName", 0);
    QCOMPARE(p.list()->contactsViewCtl()->headNameLabel()->text(), QStringLiteral("Ann"));
    // The match lands on the row chosen before.
    p.search("bea");
    QCOMPARE(columnTexts(p.list(), "displayName"), QStringList {"Bea"});
    QVERIFY(p.list()->contactsViewCtl());
    QCOMPARE(p.list()->contactsViewCtl()->headNameLabel()->text(), QStringLiteral("Bea"));

    auto gone = message("gone for good", true, true);
    gone->setSendDate(QDateTime(QDate(2024, 3, 2), QTime(9, 0), Qt::UTC));
    auto kept = session("Carl", {message("hello"), gone, message("bye")});
    kept->setRecentMessage(QStringLiteral("bye"));
    kept->setRecentDate(QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC));
    auto other = session("Dora", {message("nothing deleted here")});
    IOSSocialModel model(IOSDataTypeSMS);
    model.setItems({other, kept});
    p.show(&model, IOSDataTypeSMS);
    QCOMPARE(p.rows(), qint64(2));
    const auto rowOf
        = [&p](const QString &name) { return qint64(columnTexts(p.list(), "SocialMessages").indexOf(name)); };
    clickCell(p.list(), "SocialMessages", rowOf("Dora"));
    QCOMPARE(p.list()->messageViewCtl()->items(), IOSBaseItemPtr(other));

    QKComboBox *filter = p.pane.leftFilter();
    QCOMPARE(filterNames(filter).at(1), QStringLiteral("Show Only Deleted(1)"));
    p.choose(filter, 1);
    QVERIFY(!p.noMatchShown());
    QCOMPARE(columnTexts(p.list(), "SocialMessages"), QStringList {"Carl"});
    RightMessageViewController *chat = p.list()->messageViewCtl();
    QVERIFY(chat);
    QCOMPARE(chat->items(), IOSBaseItemPtr(kept));
    QCOMPARE(chat->messageModel()->rowCount(), 1);
    QCOMPARE(chat->messageModel()->data(chat->messageModel()->index(0), Qt::DisplayRole).toString(),
        QStringLiteral("gone for good"));
    // The row's preview and date are of the deleted message the pane shows.
    const auto carlRow = [&p, &rowOf] {
        RightListViewController *list = p.list();
        return qobject_cast<RightMessageCellView *>(list->tableView()->viewAtColumn(
            list->tableView()->columnWithIdentifier(QStringLiteral("SocialMessages")), rowOf("Carl")));
    };
    QVERIFY(carlRow());
    QCOMPARE(carlRow()->cellContents()->text(), QStringLiteral("gone for good"));
    QCOMPARE(carlRow()->cellTime()->text(), QStringLiteral("2024/03/02"));

    // "Existing only" shows the other messages of the same conversation.
    p.choose(filter, 2);
    QCOMPARE(p.rows(), qint64(2));
    clickCell(p.list(), "SocialMessages", rowOf("Carl"));
    chat = p.list()->messageViewCtl();
    QCOMPARE(chat->items(), IOSBaseItemPtr(kept));
    QCOMPARE(chat->messageModel()->rowCount(), 2);

    // All messages again: the newest of all.
    p.choose(filter, 0);
    QCOMPARE(carlRow()->cellContents()->text(), QStringLiteral("bye"));
    QCOMPARE(carlRow()->cellTime()->text(), QStringLiteral("2024/03/05"));
    // A search that leaves one conversation shows its chat.
    p.search("nothing deleted");
    QCOMPARE(p.rows(), qint64(1));
    QCOMPARE(p.list()->messageViewCtl()->items(), IOSBaseItemPtr(other));
}

void TestRightPane::accountsWithOneDisplayName()
{
    // An account without a text first, then Alice and two accounts that both
    // read "Bob", each with its own chats.
    auto nameless = account(QString(), {session("Hidden chat", {message("never listed")})});
    auto alice = account("Alice",
        {session("Family", {message("see you"), message("old", true, true)}),
            session("Work", {message("report")})});
    auto bob1 = account("Bob", {session("First Bob chat", {message("one")})});
    auto bob2 = account(
        "Bob", {session("Second Bob chat", {message("two"), message("three", true, true), message("four")})});
    IOSAccountModel model(IOSDataTypeWeChat);
    model.setItems({nameless, alice, bob1, bob2});
    Pane p;
    p.show(&model, IOSDataTypeWeChat);
    QKComboBox *accounts = p.pane.rightFilter();
    QVERIFY(accounts->view()->isVisible());
    QCOMPARE(filterNames(accounts), (QStringList {"Alice", "Bob", "Bob"}));
    // The account without a text is not listed, so the first listed one is shown.
    QCOMPARE(model.currentAccountIndex(), quint64(1));
    QCOMPARE(namesOf(p.list()->contents()), (QStringList {"Family", "Work"}));
    QCOMPARE(filterNames(p.pane.leftFilter()).first(), QStringLiteral("Show All Data(3)"));

    struct Case
    {
        qint64 row;
        quint64 index;
        QStringList chats;
        QString all;
        QString deleted;
    };
    const QList<Case> cases {{1, 2, {"First Bob chat"}, "Show All Data(1)", "Show Only Deleted(0)"},
        {2, 3, {"Second Bob chat"}, "Show All Data(3)", "Show Only Deleted(1)"},
        {0, 1, {"Family", "Work"}, "Show All Data(3)", "Show Only Deleted(1)"},
        {2, 3, {"Second Bob chat"}, "Show All Data(3)", "Show Only Deleted(1)"}};
    for (const Case &c : cases) {
        p.choose(accounts, c.row);
        QCOMPARE(p.pane.rightFilterIndex(), c.row);
        QCOMPARE(model.currentAccountIndex(), c.index);
        QCOMPARE(namesOf(p.list()->contents()), c.chats);
        QCOMPARE(columnTexts(p.list(), "SocialMessages"), c.chats);
        QCOMPARE(filterNames(p.pane.leftFilter()).at(0), c.all);
        QCOMPARE(filterNames(p.pane.leftFilter()).at(1), c.deleted);
        QCOMPARE(accounts->itemInfoText()->text(), c.row ? QStringLiteral("Bob") : QStringLiteral("Alice"));
    }
    // A search stays inside the chosen account.
    p.search("one");
    QVERIFY(p.noMatchShown());
    p.choose(accounts, 1);
    QCOMPARE(namesOf(p.list()->contents()), QStringList {"First Bob chat"});
}

void TestRightPane::noAccountsNoAccountFilter()
{
    // A chat app backed up without any of its data: no account to choose.
    IOSAccountModel model(IOSDataTypeWeChat);
    Pane p;
    p.show(&model, IOSDataTypeWeChat);
    QVERIFY(!p.pane.rightFilter()->view()->isVisible());
    QCOMPARE(p.rows(), qint64(0));
}

void TestRightPane::allAccountsOfCalls()
{
    IOSCallHistoryModel model;
    model.setItems({call("Ann", "+47 1", 1, 30, false, "SIM 1"), call("Bo", "+47 2", 2, 40, false, "SIM 2"),
        call("Cy", "+47 3", 3, 50, false, "SIM 1"), call("Di", "+47 4", 4, 60, false, QString())});
    Pane p;
    p.show(&model, IOSDataTypeCallHistory);
    QKComboBox *accounts = p.pane.rightFilter();
    QCOMPARE(filterNames(accounts), (QStringList {"All Accounts(2)", "SIM 1", "SIM 2"}));
    QCOMPARE(p.rows(), qint64(4));
    p.choose(accounts, 1);
    QCOMPARE(namesOf(p.list()->contents()), (QStringList {"Ann", "Cy"}));
    p.choose(accounts, 2);
    QCOMPARE(namesOf(p.list()->contents()), QStringList {"Bo"});
    p.choose(accounts, 0);
    QCOMPARE(p.rows(), qint64(4));
}

void TestRightPane::sortByEachColumn_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("ascending"); // names, deleted first
    // Calls: Eve (deleted, 09:05, 200 s), Ann (09:01, 90 s), Bob (deleted,
    // 09:02, 5 s), Cat (09:04, 600 s), Dan (09:03, 61 s).
    QTest::newRow("name") << "name" << QStringList {"Bob", "Eve", "Ann", "Cat", "Dan"};
    QTest::newRow("phone") << "phone" << QStringList {"Eve", "Bob", "Dan", "Cat", "Ann"};
    QTest::newRow("date") << "strDate" << QStringList {"Bob", "Eve", "Ann", "Dan", "Cat"};
    QTest::newRow("type") << "strType" << QStringList {"Eve", "Bob", "Ann", "Dan", "Cat"};
    QTest::newRow("location") << "location" << QStringList {"Eve", "Bob", "Dan", "Ann", "Cat"};
    QTest::newRow("duration") << "strDuration" << QStringList {"Bob", "Eve", "Dan", "Ann", "Cat"};
}

void TestRightPane::sortByEachColumn()
{
    QFETCH(QString, column);
    QFETCH(QStringList, ascending);
    IOSCallHistoryModel model;
    model.setItems({call("Eve", "+47 09", 5, 200, true), call("Ann", "+47 99", 1, 90),
        call("Bob", "+47 10", 2, 5, true), call("Cat", "+47 50", 4, 600), call("Dan", "+47 20", 3, 61)});
    Pane p;
    p.show(&model, IOSDataTypeCallHistory);
    clickHeader(p.list(), column);
    QCOMPARE(namesOf(p.list()->contents()), ascending);
    QCOMPARE(columnTexts(p.list(), "name"), ascending);
    // Again: the other way round, deleted calls still first.
    clickHeader(p.list(), column);
    const QStringList descending = namesOf(p.list()->contents());
    QCOMPARE(QStringList(descending.mid(0, 2)).size(), 2);
    for (const QString &name : descending.mid(0, 2))
        QVERIFY2(name == "Eve" || name == "Bob", qPrintable(descending.join(',')));
    QStringList existing = ascending.mid(2);
    std::reverse(existing.begin(), existing.end());
    if (column != "strType" && column != "location") // those have ties that keep their order
        QCOMPARE(descending.mid(2), existing);
}

void TestRightPane::checkRowsByClickSpaceAndShift()
{
    IOSContactModel model;
    IOSItemList people;
    for (int i = 0; i < 12; ++i)
        people << contact(QStringLiteral("Person %1").arg(i, 2, 10, QLatin1Char('0')));
    model.setItems(people);
    Pane p;
    p.show(&model, IOSDataTypeContact);
    RightListViewController *list = p.list();
    auto checked = [&] {
        QList<int> rows;
        for (int r = 0; r < list->contents().size(); ++r)
            if (list->contents().at(r)->isSelected())
                rows << r;
        return rows;
    };

    // A click on a row's box checks it and reports a mixed type.
    clickCheckBox(list, 2);
    QCOMPARE(checked(), QList<int> {2});
    QCOMPARE(p.host.states.last(), qint64(-1));
    QCOMPARE(list->checkAllBtn()->stateValue(), qint64(-1));
    // A click on the check cell beside the box toggles it as well.
    clickCell(list, "selected", 2);
    QCOMPARE(checked(), QList<int> {});
    QCOMPARE(p.host.states.last(), qint64(0));

    // Selecting a row by a click never checks it; Space does.
    clickCell(list, "displayName", 8);
    QCOMPARE(list->tableView()->selectedRow(), qint64(8));
    QCOMPARE(checked(), QList<int> {});
    list->tableView()->setFocus();
    QTest::keyClick(list->tableView(), Qt::Key_Space);
    QCOMPARE(checked(), QList<int> {8});
    QTest::keyClick(list->tableView(), Qt::Key_Space);
    QCOMPARE(checked(), QList<int> {});

    // Shift-click from row 8 to row 3 checks rows 3 to 8 and nothing else.
    clickCell(list, "displayName", 3, Qt::ShiftModifier);
    QCOMPARE(checked(), (QList<int> {3, 4, 5, 6, 7, 8}));
    QCOMPARE(p.host.states.last(), qint64(-1));
    auto *box = qobject_cast<RightCheckCellView *>(list->tableView()->viewAtColumn(0, 5));
    QVERIFY(box);
    QCOMPARE(box->checkButton()->stateValue(), qint64(1));

    // Without a selected row a Shift-click checks nothing.
    list->tableView()->deselectAll();
    for (const auto &item : list->contents())
        item->setSelected(0);
    clickCell(list, "displayName", 10, Qt::ShiftModifier);
    QCOMPARE(checked(), QList<int> {});

    // While a scan runs the boxes are off limits.
    p.host.parsing = true;
    p.list()->reloadData();
    clickCell(list, "selected", 1);
    QCOMPARE(checked(), QList<int> {});
}

void TestRightPane::checkAllAndSelectAll()
{
    // Conversations: checking one checks its filtered messages too.
    auto first = session("Anna", {message("a"), message("b")});
    auto second = session("Ben", {message("c")});
    for (const auto &s : {first, second})
        for (const auto &m : s->contents())
            m->setSelected(0);
    IOSSocialModel model(IOSDataTypeSMS);
    model.setItems({first, second});
    Pane p;
    p.show(&model, IOSDataTypeSMS);
    RightListViewController *list = p.list();
    QCOMPARE(p.rows(), qint64(2));

    clickCheckBox(list, 0);
    QCOMPARE(first->isSelected(), 1);
    for (const auto &m : first->contents())
        QCOMPARE(m->isSelected(), 1);
    QCOMPARE(second->contents().first()->isSelected(), 0);

    // A mixed conversation box: a click checks the conversation and its messages.
    first->contents().first()->setSelected(0);
    first->setSelected(-1);
    list->reloadData();
    clickCheckBox(list, 0);
    QCOMPARE(first->isSelected(), 1);
    QCOMPARE(first->contents().first()->isSelected(), 1);

    // The check-all box: on, then off for every conversation and message;
    // the open conversation redraws its boxes.
    clickCell(list, "SocialMessages", 0);
    QVERIFY(list->messageViewCtl());
    QSignalSpy redrawn(list->messageViewCtl()->messageModel(), &QAbstractItemModel::dataChanged);
    QTest::mouseClick(list->checkAllBtn(), Qt::LeftButton);
    QCOMPARE(p.host.states.last(), qint64(1));
    QVERIFY(!redrawn.isEmpty());
    QCOMPARE(second->contents().first()->isSelected(), 1);
    QTest::mouseClick(list->checkAllBtn(), Qt::LeftButton);
    QCOMPARE(p.host.states.last(), qint64(0));
    for (const auto &s : {first, second})
        for (const auto &m : s->contents())
            QCOMPARE(m->isSelected(), 0);

    // Select All: ignored during a scan, checks every row after it.
    p.host.parsing = true;
    NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
    QCOMPARE(first->isSelected(), 0);
    p.host.parsing = false;
    const int reports = p.host.states.size();
    NotificationCenter::defaultCenter()->postNotification(QString::fromLatin1(SelectAllNotification));
    QCOMPARE(first->isSelected(), 1);
    QCOMPARE(second->isSelected(), 1);
    QCOMPARE(p.host.states.size(), reports + 1);
    QCOMPARE(p.host.states.last(), qint64(1));
}

void TestRightPane::noteDetail()
{
    auto picture = std::make_shared<IOSAttachmentItem>();
    picture->setType(1);
    picture->setName("photo.jpg");
    IOSNoteModel model;
    // Stored deleted first, as a scan stores them.
    model.setItems({note("Old note", {QStringLiteral("was deleted")}, true),
        note("Shopping", {QStringLiteral("Buy <b>milk</b> & bread"), picture, QStringLiteral("Then home")}),
        note("Only a title", {}), note(QString(), {QString()}, true)});
    Pane p;
    p.show(&model, IOSDataTypeNote);
    RightListViewController *list = p.list();
    QVERIFY(list->detailBox()->isVisible());
    QCOMPARE(columnTexts(list, "Notes"), (QStringList {"Old note", "Shopping", "Only a title", ""}));

    clickCell(list, "Notes", 1);
    QTextEdit *text = list->rightTextView();
    QTRY_VERIFY(text->isVisible());
    const QString shown = text->toPlainText();
    // Scanned text is plain: the tags stay as typed.
    QVERIFY2(shown.contains("Buy <b>milk</b> & bread"), qPrintable(shown));
    QVERIFY(shown.contains("Then home"));
    QVERIFY(shown.indexOf("Buy") < shown.indexOf("Then home"));
    QCOMPARE(list->imageContents().size(), 1);
    QVERIFY(text->isReadOnly());

    clickCell(list, "Notes", 2);
    QCOMPARE(text->toPlainText(), QStringLiteral("Only a title"));
    QCOMPARE(model.lastSelected(), qint64(2));
    // An untitled deleted note whose text is gone says so.
    clickCell(list, "Notes", 3);
    QCOMPARE(text->toPlainText(), QStringLiteral("This deleted note has no text left that could be read."));

    // A search marks the term in the note text as well.
    p.search("milk");
    QCOMPARE(p.rows(), qint64(1));
    clickCell(list, "Notes", 0);
    QCOMPARE(KPMCommonFunction::searchConditionString(), QStringLiteral("milk"));
    QVERIFY(text->toPlainText().contains("milk"));
}

// The first picture of a note pane, as shown: the picture and its size.
QPair<QImage, QSize> shownNotePicture(QTextEdit *text)
{
    QTextDocument *document = text->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextImageFormat format = it.fragment().charFormat().toImageFormat();
            if (format.isValid())
                return {document->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>(),
                    QSizeF(format.width(), format.height()).toSize()};
        }
    }
    return {};
}

void TestRightPane::notePicturesLoadOffTheGuiThread()
{
    QTemporaryDir dir;
    auto withPicture = [&](const char *title, QColor colour) {
        auto picture = std::make_shared<IOSAttachmentItem>();
        picture->setType(1);
        picture->setName(QString::fromLatin1(title) + QStringLiteral(".png"));
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(colour);
        image.save(dir.filePath(picture->name()));
        picture->setLocalPath(dir.filePath(picture->name()));
        return note(title, {QStringLiteral("Before"), picture});
    };
    IOSNoteModel model;
    // The list opens on its first row: a note without a picture.
    model.setItems({note("Plain", {QStringLiteral("Text")}), withPicture("Red", Qt::red),
        withPicture("Blue", Qt::blue)});
    Pane p;
    p.show(&model, IOSDataTypeNote);
    RightListViewController *list = p.list();
    // Every read waits to be let go and notes the thread it runs on.
    QSemaphore entered;
    QSemaphore gate;
    QMutex mutex;
    QList<QThread *> threads;
    const VisibleItemsLoader::Decoder read = list->notePictures()->decoder();
    list->notePictures()->loader()->setDecoder([&](const IOSBaseItemPtr &attachment) {
        {
            QMutexLocker locker(&mutex);
            threads << QThread::currentThread();
        }
        entered.release();
        gate.acquire();
        return read(attachment);
    });

    // The stand-in first, 150 by 150, while the picture is read.
    clickCell(list, "Notes", 1);
    QTextEdit *text = list->rightTextView();
    QTRY_VERIFY(text->isVisible());
    QVERIFY(entered.tryAcquire(1, 10000));
    QCOMPARE(shownNotePicture(text).second, QSize(150, 150));
    QVERIFY(text->toPlainText().contains("Before"));

    // The other note while the first picture is read: the late picture does
    // not enter the other note.
    clickCell(list, "Notes", 2);
    gate.release();
    // The second read has begun, so the first picture has been posted.
    QVERIFY(entered.tryAcquire(1, 10000));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(shownNotePicture(text).second, QSize(150, 150));
    gate.release();
    list->notePictures()->loader()->waitForIdle();
    QTRY_COMPARE(shownNotePicture(text).second, QSize(200, 100));
    const QImage shown = shownNotePicture(text).first;
    QCOMPARE(shown.pixelColor(100, 50), QColor(Qt::blue));
    QCOMPARE(threads.size(), 2);
    for (QThread *thread : std::as_const(threads))
        QVERIFY(thread != QCoreApplication::instance()->thread());

    // Back to the first: its picture, read before, shows at once.
    clickCell(list, "Notes", 1);
    QCOMPARE(shownNotePicture(text).first.pixelColor(100, 50), QColor(Qt::red));
    QCOMPARE(threads.size(), 2);
}

void TestRightPane::detailPanesAndPlainText()
{
    IOSContactModel contacts;
    contacts.setItems({contact("<b>Eve</b> & co"), contact("Finn")});
    Pane p;
    p.show(&contacts, IOSDataTypeContact);
    RightListViewController *list = p.list();
    // Names are shown as typed, never as markup.
    QCOMPARE(cellText(list, "displayName", 0), QStringLiteral("<b>Eve</b> & co"));
    auto *cell = qobject_cast<RightImageTextCellView *>(list->tableView()->viewAtColumn(1, 0));
    QVERIFY(cell);
    QCOMPARE(cell->cellText()->textFormat(), Qt::PlainText);
    // A contact row shows a round 40-point icon with the text 50 points in.
    QCOMPARE(cell->textLeadingConstraint(), 50);
    QVERIFY(cell->cellImageView()->isCircular());

    clickCell(list, "displayName", 1);
    QVERIFY(list->contactsViewCtl());
    QVERIFY(list->detailBox()->isAncestorOf(list->contactsViewCtl()->view()));
    QPointer<RightContactsViewController> firstPane = list->contactsViewCtl();
    clickCell(list, "displayName", 0);
    QVERIFY(firstPane.isNull()); // each selection makes a new pane
    QVERIFY(list->contactsViewCtl());

    // Chat-app contacts.
    auto wx = std::make_shared<IOSWeChatContactItem>();
    wx->setDisplayName("Li");
    auto owner = account("Me", {});
    owner->setContacts({wx});
    IOSAccountContactModel chatContacts(IOSDataTypeWeChatContact);
    chatContacts.setItems({owner});
    p.show(&chatContacts, IOSDataTypeWeChatContact);
    QCOMPARE(p.rows(), qint64(1));
    clickCell(p.list(), "displayName", 0);
    QVERIFY(p.list()->wechatContactsViewCtl());

    // Conversations: the chat pane, and a conversation without any name.
    auto nameless = session(QString(), {message("<i>hi</i>")});
    IOSSocialModel messages(IOSDataTypeSMS);
    messages.setItems({nameless});
    p.show(&messages, IOSDataTypeSMS);
    QCOMPARE(cellText(p.list(), "SocialMessages", 0), QStringLiteral("Unknown"));
    clickCell(p.list(), "SocialMessages", 0);
    QVERIFY(p.list()->messageViewCtl());
    QVERIFY(p.list()->detailBox()->isAncestorOf(p.list()->messageViewCtl()->view()));
    // Choosing another type drops the list and its panes.
    QPointer<RightListViewController> old = p.list();
    p.show(&contacts, IOSDataTypeContact);
    QVERIFY(old.isNull());
}

void TestRightPane::rememberedRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("selected");
    QTest::newRow("past the end") << 3 << 7 << 0;
    QTest::newRow("inside") << 20 << 2 << 2;
    QTest::newRow("negative") << 5 << -1 << 0;
}

void TestRightPane::rememberedRow()
{
    QFETCH(int, rows);
    QFETCH(int, remembered);
    QFETCH(int, selected);
    IOSContactModel model;
    IOSItemList people;
    for (int i = 0; i < rows; ++i)
        people << contact(QStringLiteral("P%1").arg(i));
    model.setItems(people);
    model.setLastSelected(remembered);
    Pane p;
    p.show(&model, IOSDataTypeContact);
    QCOMPARE(p.list()->tableView()->selectedRow(), qint64(selected));
    QCOMPARE(p.list()->highlighedIndex(), quint64(selected));
}

void TestRightPane::columnTitlesAndIcons()
{
    IOSCallHistoryModel calls;
    calls.setItems({call("Ann", "+47 1", 1, 30)});
    Pane p;
    p.show(&calls, IOSDataTypeCallHistory);
    VXTableView *table = p.list()->tableView();
    QStringList titles;
    for (VXTableColumn *column : table->tableColumns())
        titles << column->title();
    QCOMPARE(titles,
        (QStringList {
            "", "Name", "Number", "Date & Time", "Type", "Location", NSLocalizedString("call_Duration")}));
    QCOMPARE(table->tableColumnWithIdentifier("strDate")->headerToolTip(), QStringLiteral("Date & Time"));
    // Calls show no picture beside the name.
    auto *cell
        = qobject_cast<RightImageTextCellView *>(table->viewAtColumn(table->columnWithIdentifier("name"), 0));
    QVERIFY(cell);
    QVERIFY(cell->cellImageView()->isHidden());
    QCOMPARE(cell->textLeadingConstraint(), 4);
    // Rows are 30 high without a detail pane, and only rows in sight have cells.
    QCOMPARE(table->rectOfRow(0).height(), 30);

    QCOMPARE(RightListViewController::getColumnTitleWithIdentifier("x", {"a"}, {"call_Name"}), QString());
    QCOMPARE(RightListViewController::attachmentTypeFileImage(7), QStringLiteral("files_photo"));
    QCOMPARE(RightListViewController::attachmentTypeFileImage(5), QString());
    QVERIFY(!RightListViewController::attachmentTypeIsFile(6));
}

void TestRightPane::highlightWithoutDetail()
{
    IOSSafariHisrotyModel model;
    model.setItems({visit("One", "https://one.example", 1), visit("Two", "https://two.example", 2),
        visit("Three", "https://three.example", 3)});
    model.setLastSelected(1);
    Pane p;
    p.show(&model, IOSDataTypeSafariHistory);
    VXTableView *table = p.list()->tableView();
    auto textColor = [&](qint64 row) {
        auto *cell = qobject_cast<RightImageTextCellView *>(
            table->viewAtColumn(table->columnWithIdentifier("title"), row));
        return cell ? cell->cellText()->textColor() : QColor();
    };
    auto hover = [&](qint64 row) {
        auto *cell = qobject_cast<RightCheckCellView *>(table->viewAtColumn(0, row));
        return cell && cell->checkButton()->isHover();
    };
    QCOMPARE(table->selectedRow(), qint64(1));
    QCOMPARE(textColor(1), QColor(Qt::white));
    QVERIFY(hover(1));
    QVERIFY(textColor(0) != QColor(Qt::white));
    QVERIFY(!hover(0));
    clickCell(p.list(), "url", 2);
    QCOMPARE(p.list()->highlighedIndex(), quint64(2));
    QCOMPARE(textColor(2), QColor(Qt::white));
    QVERIFY(textColor(1) != QColor(Qt::white));
    // A reload keeps the look of the selected row.
    p.list()->reloadData();
    QCOMPARE(textColor(2), QColor(Qt::white));
    QVERIFY(hover(2));
}

void TestRightPane::folderLevel()
{
    auto file = [](const QString &name, int kind, qint64 size) {
        auto a = std::make_shared<IOSAttachmentItem>();
        a->setName(name);
        a->setType(kind);
        a->setExtension(name.section('.', -1));
        a->setSize(size);
        a->setStrSize(QStringLiteral("%1 KB").arg(size / 1024));
        return a;
    };
    IOSAttachmentModel model(IOSDataTypeSMSAttachment);
    const IOSItemList files {file("report.pdf", 4, 40960), file("notes.txt", 4, 2048)};
    model.setItems(files);
    const GroupItemPtr documents
        = GroupItem::groupItemWithName(DocumentsFolder, GroupItemTypeDocument, files);
    model.setGroupItems(GroupItemList {documents});
    Pane p;
    p.show(&model, IOSDataTypeSMSAttachment);
    QVERIFY(p.pane.gridViewController());
    QVERIFY(!p.list());

    // The grid opens a folder: its items as a list with a back bar.
    p.pane.cellViewDoubleClickWithGroup(
        documents, &model, entityFor(IOSDataTypeSMSAttachment)->tableSettings);
    QVERIFY(p.pane.hasEnterFolder());
    QVERIFY(!p.pane.gridViewController());
    RightListViewController *list = p.list();
    QVERIFY(list && list->isSecondLevel());
    QVERIFY(list->backView()->isVisible());
    QCOMPARE(list->backLabel()->text(), NSLocalizedString(DocumentsFolder));
    VXTableView *table = list->tableView();
    QCOMPARE(table->tableColumnWithIdentifier("name")->title(), QStringLiteral("File Name"));
    QCOMPARE(table->tableColumnWithIdentifier("strSize")->title(), QStringLiteral("Size"));
    QCOMPARE(columnTexts(list, "name"), (QStringList {"report.pdf", "notes.txt"}));
    auto *cell
        = qobject_cast<RightImageTextCellView *>(table->viewAtColumn(table->columnWithIdentifier("name"), 0));
    QVERIFY(cell);
    QCOMPARE(cell->cellImageView()->imageName(), QStringLiteral("files_file"));
    QCOMPARE(cell->textLeadingConstraint(), 24);

    // Checking a file sets the folder's state; the type's state follows the folders.
    clickCheckBox(list, 0);
    QCOMPARE(documents->state(), qint64(-1));
    QCOMPARE(p.host.states.last(), qint64(-1));
    clickCheckBox(list, 1);
    QCOMPARE(documents->state(), qint64(1));
    QCOMPARE(p.host.states.last(), qint64(1));

    // Back: a new folder grid.
    list->backButton()->setSendDelay(0);
    QTest::mouseClick(list->backButton(), Qt::LeftButton);
    QTRY_VERIFY(p.pane.gridViewController());
    QVERIFY(!p.pane.hasEnterFolder());
    QVERIFY(!p.list());
}

// A fixture backup scanned through the results screen: the contacts list,
// its search and the call list with its titles.
class TestRightPaneScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scannedTypes();

private:
    QTemporaryDir m_box;
};

void TestRightPaneScan::scannedTypes()
{
    BackupFixture fixture(m_box.path() + "/scan");
    SampleBackup::addContacts(fixture, 7);
    SampleBackup::addCalls(fixture, 12);
    SampleBackup::addMessages(fixture, 40, 4);
    fixture.write();
    TestOwner owner(DataDisplaySourceITunes);
    DataDisplayViewController screen(&owner, nullptr);
    screen.view()->resize(1100, 700);
    screen.view()->show();
    screen.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(owner.ends > 0, 30000);
    RightDetailViewController *pane = screen.rightDetailViewController();
    LeftDataViewController *types = screen.leftDataViewController();
    auto choose = [&](IOSDataType type) {
        const qint64 row = types->indexForType(type);
        types->tableView()->scrollRowToVisible(row);
        QWidget *cell = types->tableView()->viewAtColumn(0, row);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() / 2));
        QTRY_VERIFY(pane->currentDataModel() && pane->currentDataModel()->type() == type);
        QTRY_COMPARE(pane->searchesInFlight(), 0);
    };

    choose(IOSDataTypeContact);
    RightListViewController *list = pane->listViewController();
    QVERIFY(list);
    QCOMPARE(list->tableView()->numberOfRows(), qint64(7));
    QVERIFY(pane->leftFilter()->isViewLoaded() && pane->leftFilter()->view()->isVisible());
    pane->searchBar()->setFocus();
    QTest::keyClicks(pane->searchBar(), "first3");
    QTest::keyClick(pane->searchBar(), Qt::Key_Return);
    QTRY_COMPARE(pane->searchesInFlight(), 0);
    QCOMPARE(list->tableView()->numberOfRows(), qint64(1));
    QVERIFY(cellText(list, "displayName", 0).contains("First3"));

    choose(IOSDataTypeCallHistory);
    list = pane->listViewController();
    // As many rows as the type list counts (FaceTime calls have their own type).
    QCOMPARE(list->tableView()->numberOfRows(), types->entityForType(IOSDataTypeCallHistory)->count);
    QVERIFY(list->tableView()->numberOfRows() > 5);
    QCOMPARE(list->tableView()->tableColumnWithIdentifier("phone")->title(), QStringLiteral("Number"));
    // The search field was reset with the new type.
    QVERIFY(pane->searchBar()->text().isEmpty());

    choose(IOSDataTypeSMS);
    list = pane->listViewController();
    QCOMPARE(list->tableView()->numberOfRows(), qint64(4));
    clickCell(list, "SocialMessages", 0);
    QVERIFY(list->messageViewCtl());
    // Checking a conversation reaches the type list's row.
    clickCheckBox(list, 0);
    QTRY_COMPARE(types->entityForType(IOSDataTypeSMS)->checkState, qint64(-1));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestRightPane pane;
        status |= QTest::qExec(&pane, argc, argv);
    }
    {
        TestRightPaneScan scan;
        status |= QTest::qExec(&scan, argc, argv);
    }
    return status;
}

#include "tst_rightpane.moc"
