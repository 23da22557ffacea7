// The account chat model: which account is shown and searched (by index, also
// when two accounts share a display text), whole-session search, order of
// sessions and accounts, per-message selection and the page divided by account.

#include "ChatFixture.h"
#include "ExportCheck.h"

#include "DataManager/HtmlBase.h"
#include "DataManager/IOSAccountModel.h"
#include "DataManager/MessagesRecvToHtmlObj.h"

#include <QTemporaryDir>
#include <QTest>

using namespace ChatFixture;

namespace {

// Keeps the order of the list, so the comparisons also check sorting.
QStringList namesOf(const IOSItemList &list)
{
    QStringList names;
    for (const auto &item : list)
        names << IOSBaseModel::stringValue(item, QStringLiteral("name"));
    return names;
}

// Gives the session an hour on one fixed day, so only the hours decide the order; a negative hour
// leaves it undated. Returns the same session, which lets calls be nested in a list.
std::shared_ptr<IOSBaseSessionItem> dated(std::shared_ptr<IOSBaseSessionItem> s, int hour)
{
    if (hour >= 0)
        s->setRecentDate(QDateTime(QDate(2024, 3, 1), QTime(hour, 0)));
    return s;
}

// State 2 takes existing and deleted entries alike, 0 only existing and 1 only deleted ones.
SearchCondition condition(const QString &account, const QString &text = QString(), qint32 state = 2)
{
    SearchCondition c;
    c.setAccount(account);
    c.setText(text);
    c.setExistingType(state);
    return c;
}

} // namespace

// The tests share three accounts built by init(), or set their own when they need other dates or
// selections. Two of the accounts have the same text, so many checks turn on the shown index set
// before the call.
class TestAccountModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void accountLookup_data();
    void accountLookup();
    void search_data();
    void search();
    void shownAccountBeforeSearch();
    void newItemsForgetSearch();
    void sortSessionsAndAccounts();
    void selectionAndSize();
    void lastSelectedPerAccount();
    void exportDividedByAccount();

private:
    // They stand at indexes 0, 1 and 2 in the model, the numbers used by the "shown" and
    // "expected" columns.
    std::shared_ptr<IOSAccountItem> m_alice, m_bob1, m_bob2;
    IOSAccountModel m_model {IOSDataTypeWeChat};
};

void TestAccountModel::init()
{
    // Alice: a chat named Family (no message mentions it), a chat with a
    // deleted message, a deleted chat and an empty chat.
    m_alice = account("Alice",
        {session("Family", {message("see you at eight")}),
            session("Work", {message("report due"), message("old", true, true)}),
            session("Gone", {message("deleted chat", true, true)}, true), session("Empty", {})});
    // Two accounts with the same display text, each with its own chats.
    m_bob1 = account("Bob", {session("First Bob chat", {message("hello from one")})});
    m_bob2 = account("Bob", {session("Second Bob chat", {message("hello from two")})});
    // Selection is read from the messages, so clearing each message leaves all three accounts
    // without anything selected.
    for (const auto &a : {m_alice, m_bob1, m_bob2}) {
        for (const auto &s : a->items())
            for (const auto &m : item_cast<IOSBaseSessionItem>(s)->contents())
                m->setSelected(0);
    }
    m_model.setItems({m_alice, m_bob1, m_bob2});
    m_model.setCurrentAccountIndex(0);
}

// An empty text means the shown account. Otherwise the shown account wins if its text is equal,
// and else the first equal one: "Bob" gives 2 while index 2 is shown, but 1 while Alice is.
void TestAccountModel::accountLookup_data()
{
    QTest::addColumn<quint64>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // index into the accounts, -1 none

    QTest::newRow("empty text: the shown account") << quint64(2) << QString() << 2;
    QTest::newRow("empty text, first shown") << quint64(0) << QString() << 0;
    // The lookup falls back to the first account here, whereas the list of sessions stays empty
    // for an index past the end.
    QTest::newRow("empty text, index past the end: first") << quint64(7) << QString() << 0;
    QTest::newRow("same text, second shown") << quint64(2) << "Bob" << 2;
    QTest::newRow("same text, first shown") << quint64(1) << "Bob" << 1;
    QTest::newRow("other account shown: first match") << quint64(0) << "Bob" << 1;
    // Account texts are compared with case, unlike the text searched for in sessions.
    QTest::newRow("exact text only") << quint64(0) << "bob" << -1;
    QTest::newRow("no such account") << quint64(0) << "Carol" << -1;
}

void TestAccountModel::accountLookup()
{
    QFETCH(quint64, shown);
    QFETCH(QString, text);
    QFETCH(int, expected);
    const QList<std::shared_ptr<IOSAccountItem>> accounts {m_alice, m_bob1, m_bob2};
    m_model.setCurrentAccountIndex(shown);
    const auto found = m_model.matchedAccountItemWithAccount(text);
    // Compares pointers and not texts, as the two Bobs would look equal otherwise.
    QCOMPARE(found, expected < 0 ? nullptr : accounts.at(expected));
}

// The filtered count is in messages and not in sessions. For Alice with empty text it is 1 for
// Family, 2 for Work and 1 for Gone, so 4 in three sessions.
void TestAccountModel::search_data()
{
    QTest::addColumn<quint64>("shown");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("sessions");
    QTest::addColumn<qint64>("filteredCount");

    QTest::newRow("empty text: sessions with messages")
        << quint64(0) << "Alice" << QString() << 2 << QStringList {"Family", "Work", "Gone"} << qint64(4);
    // No message holds "fam", so the session is found by its name alone.
    QTest::newRow("session name, any case") << quint64(0) << "Alice"
                                            << "fam" << 2 << QStringList {"Family"} << qint64(1);
    // Only one of the two messages in Work holds the word, yet the count is 2: a hit brings in the
    // whole session.
    QTest::newRow("message text") << quint64(0) << "Alice"
                                  << "REPORT" << 2 << QStringList {"Work"} << qint64(2);
    // The sender matches in every session that has a message, so only Empty is missing.
    QTest::newRow("sender") << quint64(0) << "Alice"
                            << "555 0100" << 2 << QStringList {"Family", "Work", "Gone"} << qint64(4);
    // Deleted conversations and the deleted messages of kept ones.
    QTest::newRow("deleted messages and sessions")
        << quint64(0) << "Alice" << QString() << 1 << QStringList {"Work", "Gone"} << qint64(2);
    // "Empty" has no message but its name holds the text; "Work" shows its
    // existing message only.
    QTest::newRow("existing sessions only")
        << quint64(0) << "Alice"
        << "e" << 0 << QStringList {"Family", "Work", "Empty"} << qint64(2);
    QTest::newRow("unknown account: nothing")
        << quint64(0) << "Nobody" << QString() << 2 << QStringList {} << qint64(0);
    // Both Bobs have a message with "hello"; the shown index alone picks the account.
    QTest::newRow("same name, second chosen") << quint64(2) << "Bob"
                                              << "hello" << 2 << QStringList {"Second Bob chat"} << qint64(1);
    QTest::newRow("same name, first chosen") << quint64(1) << "Bob"
                                             << "hello" << 2 << QStringList {"First Bob chat"} << qint64(1);
    QTest::newRow("empty account text: shown account")
        << quint64(1) << QString() << QString() << 2 << QStringList {"First Bob chat"} << qint64(1);
}

void TestAccountModel::search()
{
    QFETCH(quint64, shown);
    QFETCH(QString, account);
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(QStringList, sessions);
    QFETCH(qint64, filteredCount);

    // Has to come before the search, which uses the shown index to choose between accounts of
    // equal text.
    m_model.setCurrentAccountIndex(shown);
    bool called = false;
    m_model.searchWithCondition(condition(account, text, state), [&] { called = true; });
    QVERIFY(called);
    QCOMPARE(namesOf(m_model.filteredItems()), sessions);
    QCOMPARE(m_model.filteredCount(), filteredCount);
}

void TestAccountModel::shownAccountBeforeSearch()
{
    // Before any search the shown account's full list appears, including Empty, which a search
    // with empty text leaves out.
    QCOMPARE(namesOf(m_model.filteredItems()), (QStringList {"Family", "Work", "Gone", "Empty"}));
    // Counted in messages over all accounts: 4 for Alice and 1 for each Bob. The deleted ones are
    // "old" and "deleted chat".
    QCOMPARE(m_model.count(), 6);
    QCOMPARE(m_model.deletedCount(), 2);
    QCOMPARE(m_model.filteredDeletedCount(), 2);
    m_model.setCurrentAccountIndex(2);
    QCOMPARE(namesOf(m_model.filteredItems()), QStringList {"Second Bob chat"});
    // An index the list does not reach shows nothing rather than failing.
    m_model.setCurrentAccountIndex(3);
    QCOMPARE(m_model.filteredItems(), IOSItemList());
    QCOMPARE(m_model.filteredCount(), 0);

    // With no accounts there is no first one to fall back to, so even the empty text finds
    // nothing.
    IOSAccountModel empty(IOSDataTypeKik);
    QCOMPARE(empty.filteredItems(), IOSItemList());
    QVERIFY(!empty.matchedAccountItemWithAccount(QString()));
}

void TestAccountModel::newItemsForgetSearch()
{
    m_model.searchWithCondition(condition("Alice", "fam"), {});
    QCOMPARE(namesOf(m_model.filteredItems()), QStringList {"Family"});
    // Forgetting the result through the base shows the account's list again.
    IOSBaseModel *base = &m_model;
    // Having no result is different from having an empty one: without a result the model shows the
    // account's own four sessions.
    base->setFilteredItems(std::nullopt);
    QVERIFY(!base->hasFilteredItems());
    QCOMPARE(base->filteredItems().size(), 4);
    // Searches again so that setItems has a result to drop.
    m_model.searchWithCondition(condition("Alice", "fam"), {});
    QVERIFY(base->hasFilteredItems());
    // A new scan's accounts: the earlier scan's conversations never show.
    const auto carol = account("Carol", {session("Carol chat", {message("new scan")})});
    m_model.setItems({carol});
    QCOMPARE(namesOf(m_model.filteredItems()), QStringList {"Carol chat"});
    QCOMPARE(m_model.filteredCount(), 1);
}

void TestAccountModel::sortSessionsAndAccounts()
{
    // Deleted sessions come first, then kept ones, the newest first within each group: 12 and 7,
    // then 11 and 8. The undated session goes last.
    const auto bob = account("bob",
        {dated(session("b-old", {}), 8), dated(session("b-gone", {}, true), 7),
            dated(session("b-undated", {}), -1), dated(session("b-new", {}), 11),
            dated(session("b-gone-new", {}, true), 12)});
    const auto alice = account("Alice", {});
    const auto carol = account("carol", {});
    // Returns the accounts in a new order, but sorts the sessions inside each account, so bob is
    // read again below.
    const IOSItemList sorted = m_model.sortItems({bob, alice, carol});
    QCOMPARE(sorted, (IOSItemList {alice, bob, carol}));
    QCOMPARE(namesOf(bob->items()), (QStringList {"b-gone-new", "b-gone", "b-new", "b-old", "b-undated"}));
}

void TestAccountModel::selectionAndSize()
{
    // The last argument is the selected flag: a2 and a3 are selected, a1 is not.
    auto a1 = message("a1", true, false, false);
    auto a2 = message("a2", true, false, true);
    auto a3 = message("a3", true, false, true);
    auto s1 = session("S1", {a1, a2});
    auto s2 = session("S2", {a3});
    auto s3 = session("S3", {message("none", true, false, false)});
    auto accountA = account("A", {s1, s2, s3});
    auto accountB = account("B", {session("B1", {message("b", true, false, false)})});
    accountB->setSelectedItems({});
    m_model.setItems({accountA, accountB});

    // Selection is built upwards from the messages. a2 brings in S1 and a3 brings in S2, which
    // together bring in account A; S3 and account B have no selected message. The total size
    // counts the two messages.
    QCOMPARE(m_model.selectedItems(), IOSItemList {accountA});
    QCOMPARE(accountA->selectedItems(), (IOSItemList {s1, s2}));
    QCOMPARE(s1->selectedContents(), IOSItemList {a2});
    QCOMPARE(m_model.totalSize(), 2);

    // Only the messages change here. That the account disappears shows that the selection is
    // worked out when asked for and not stored from before.
    a2->setSelected(0);
    a3->setSelected(0);
    QCOMPARE(m_model.selectedItems(), IOSItemList());
    QCOMPARE(m_model.totalSize(), 0);
}

// Each account remembers its own row. Alice keeps 3 while the second Bob is shown and given 1, and
// switching back brings the 3 up again.
void TestAccountModel::lastSelectedPerAccount()
{
    m_model.setLastSelected(3);
    m_model.setCurrentAccountIndex(2);
    QCOMPARE(m_model.lastSelected(), 0);
    m_model.setLastSelected(1);
    m_model.setCurrentAccountIndex(0);
    QCOMPARE(m_model.lastSelected(), 3);
    // Through the base, as the views call it.
    IOSBaseModel *base = &m_model;
    QCOMPARE(base->lastSelected(), 3);
    QCOMPARE(m_bob2->sessionSelectedIndex(), 1);

    // Without an account there is nowhere to keep the row, so setting it has no effect and reading
    // gives 0.
    IOSAccountModel empty(IOSDataTypeLine);
    empty.setLastSelected(5);
    QCOMPARE(empty.lastSelected(), 0);
}

void TestAccountModel::exportDividedByAccount()
{
    const auto one = account("First <b>", {session("Chat one", {message("x < y & z")})});
    // Its second session, Quiet, has only an unselected message and must not appear in the page,
    // not even by name.
    const auto two = account("Second",
        {session("Chat two", {message("from two")}), session("Quiet", {message("q", true, false, false)})});
    m_model.setItems({one, two});

    QTemporaryDir tmp;
    QList<qint64> results;
    int progressCalls = 0;
    m_model.exportToLocal(
        tmp.path(), 255,
        [&](qint64, qint64) {
            ++progressCalls;
            // A false answer lets the export go on.
            return false;
        },
        [&](qint64 r) { results << r; });
    QCOMPARE(results, QList<qint64> {2});
    // One call for each of the two accounts, each with one exported chat.
    QCOMPARE(progressCalls, 2);

    // The type's title names both the page's folder and its file.
    const QString title = MessagesRecvToHtmlObj::titleForType(IOSDataTypeWeChat);
    const auto page = ExportCheck::Page::parseFile(HtmlBase::pagePath(tmp.path(), title, title + ".html"));
    QVERIFY(page.ok());
    QVERIFY2(page.isClosed(), qPrintable(page.unbalancedTag()));
    // The account's name must show as text with its angle brackets, while the check for "b"
    // elements proves that it was not taken as markup.
    QCOMPARE(page.elementsWithText("p", "Account: First <b>").size(), 1);
    QCOMPARE(page.elementsWithText("p", "Account: Second").size(), 1);
    QVERIFY(page.elements("b").isEmpty());
    QVERIFY(page.containsText("x < y & z"));
    QVERIFY(page.containsText("from two"));
    QVERIFY(!page.containsText("Quiet"));
    QVERIFY(page.missingReferences().isEmpty());
}

QTEST_GUILESS_MAIN(TestAccountModel)
#include "tst_accountmodel.moc"
