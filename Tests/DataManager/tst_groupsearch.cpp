/*
 * Runs Qt Test over the data manager's filtering and grouping: matching an item by its deleted
 * state, matching text against a search string, comparing search conditions, and the lists a group
 * holds. Three of the checks are driven by tables: a slot ending in _data adds columns and rows,
 * and the slot of the same name without the ending then runs once per row. Columns are fetched by
 * name, so a name or type changed in one of the pair has to change in the other. The two group
 * checks have no table and build their own items.
 */
#include "TestItem.h"

#include "DataManager/GroupItem.h"
#include "DataManager/IOSBaseModel.h"
#include "DataManager/SearchCondition.h"

#include <QtTest>

class TestGroupsAndSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void existingType_data();
    void existingType();
    void matchText_data();
    void matchText();
    void conditionEqual_data();
    void conditionEqual();
    void groupKeepsOwnCopy();
    void groupFilteredItems();
};

// Filter 2 accepts the three states tried, odd 5 included. Filter 0 refuses state 1, and filter 1
// refuses states 0 and 2, so 1 asks for exactly "deleted" and not for "anything but 0". State -1
// passes under both 0 and 1. Filters 3 and -1 match nothing, even with states that 0 and 1 accept.
void TestGroupsAndSearch::existingType_data()
{
    QTest::addColumn<qint32>("filter");
    QTest::addColumn<qint64>("deleted");
    QTest::addColumn<bool>("matches");
    // Values are streamed in the exact type of their column, hence qint64(0): a plain 0 is an int
    // and would not fit the qint64 column.
    QTest::newRow("all/existing") << 2 << qint64(0) << true;
    QTest::newRow("all/deleted") << 2 << qint64(1) << true;
    QTest::newRow("all/odd state") << 2 << qint64(5) << true;
    QTest::newRow("existing/existing") << 0 << qint64(0) << true;
    QTest::newRow("existing/deleted") << 0 << qint64(1) << false;
    QTest::newRow("existing/undecided") << 0 << qint64(-1) << true;
    QTest::newRow("deleted/deleted") << 1 << qint64(1) << true;
    QTest::newRow("deleted/existing") << 1 << qint64(0) << false;
    QTest::newRow("deleted/undecided") << 1 << qint64(-1) << true;
    QTest::newRow("deleted/odd state") << 1 << qint64(2) << false;
    QTest::newRow("unknown filter") << 3 << qint64(0) << false;
    QTest::newRow("negative filter") << -1 << qint64(-1) << false;
}

void TestGroupsAndSearch::existingType()
{
    QFETCH(qint32, filter);
    QFETCH(qint64, deleted);
    QFETCH(bool, matches);
    QCOMPARE(IOSBaseModel::matchExistingType(filter, makeItem(QStringLiteral("x"), deleted)), matches);
}

// The needle decides first: a null or empty one matches, even against a null text, while a real
// needle finds nothing in a null text.
void TestGroupsAndSearch::matchText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matches");
    QTest::newRow("no needle, no text") << QString() << QString() << true;
    QTest::newRow("empty needle") << QStringLiteral("abc") << QStringLiteral("") << true;
    QTest::newRow("no text") << QString() << QStringLiteral("a") << false;
    QTest::newRow("case-insensitive") << QStringLiteral("Hello World") << QStringLiteral("o w") << true;
    QTest::newRow("upper needle") << QStringLiteral("hello") << QStringLiteral("ELL") << true;
    QTest::newRow("missing") << QStringLiteral("hello") << QStringLiteral("xyz") << false;
    // Case folding has to reach beyond ASCII: the needle's C3 A9 must match the C3 89 that begins
    // the text, and its T the small t after it. The escapes keep the row independent of the source
    // file's encoding.
    QTest::newRow("non-latin") << QString::fromUtf8("\xC3\x89t\xC3\xA9") << QString::fromUtf8("\xC3\xA9T")
                               << true;
}

void TestGroupsAndSearch::matchText()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(bool, matches);
    QCOMPARE(IOSBaseModel::matchText(text, needle), matches);
}

// Two conditions are equal when the four texts and the state agree, with case counting in the
// texts and no text null on either side.
void TestGroupsAndSearch::conditionEqual_data()
{
    // Texts: a null QString is absent.
    QTest::addColumn<QStringList>("mine"); // text, simCard, account, folderName
    QTest::addColumn<QStringList>("theirs");
    QTest::addColumn<int>("myState");
    QTest::addColumn<int>("theirState");
    QTest::addColumn<bool>("equal");
    const QString absent;
    // Empty but not null, unlike the default-constructed string above. QString's == calls the two
    // equal, so only isNull() tells an absent text from an empty one.
    const QString empty = QStringLiteral("");
    QTest::newRow("two new conditions") << QStringList {absent, absent, absent, absent}
                                        << QStringList {absent, absent, absent, absent} << 0 << 0 << false;
    QTest::newRow("all empty texts") << QStringList {empty, empty, empty, empty}
                                     << QStringList {empty, empty, empty, empty} << 2 << 2 << true;
    QTest::newRow("state differs") << QStringList {empty, empty, empty, empty}
                                   << QStringList {empty, empty, empty, empty} << 0 << 1 << false;
    QTest::newRow("same texts") << QStringList {QStringLiteral("ab"), empty, QStringLiteral("me"),
        QStringLiteral(
            "f")} << QStringList {QStringLiteral("ab"), empty, QStringLiteral("me"), QStringLiteral("f")}
                                << 1 << 1 << true;
    QTest::newRow("text differs") << QStringList {QStringLiteral("ab"), empty, empty, empty}
                                  << QStringList {QStringLiteral("abc"), empty, empty, empty} << 0 << 0
                                  << false;
    QTest::newRow("account differs") << QStringList {empty, empty, QStringLiteral("a"), empty}
                                     << QStringList {empty, empty, QStringLiteral("b"), empty} << 0 << 0
                                     << false;
    // Only the folder on one side is null and its partner is empty, so a plain QString comparison
    // would find these conditions equal; the expected result is false.
    QTest::newRow("my folder absent") << QStringList {empty, empty, empty, absent}
                                      << QStringList {empty, empty, empty, empty} << 0 << 0 << false;
    QTest::newRow("case matters") << QStringList {QStringLiteral("A"), empty, empty, empty}
                                  << QStringList {QStringLiteral("a"), empty, empty, empty} << 0 << 0
                                  << false;
}

// Builds both conditions the same way from the row, then compares them in one direction, mine
// against theirs.
void TestGroupsAndSearch::conditionEqual()
{
    QFETCH(QStringList, mine);
    QFETCH(QStringList, theirs);
    QFETCH(int, myState);
    QFETCH(int, theirState);
    QFETCH(bool, equal);
    // Texts are taken by position, so a row must list four of them in the order text, SIM card,
    // account, folder; a shorter list would be indexed past its end.
    auto make = [](const QStringList &texts, int state) {
        SearchCondition c;
        c.setText(texts[0]);
        c.setSimCard(texts[1]);
        c.setAccount(texts[2]);
        c.setFolderName(texts[3]);
        c.setExistingType(state);
        return c;
    };
    const SearchCondition a = make(mine, myState);
    const SearchCondition b = make(theirs, theirState);
    QCOMPARE(a.isEqual(b), equal);
    const bool anyAbsent
        = std::any_of(mine.cbegin(), mine.cend(), [](const QString &t) { return t.isNull(); });
    if (anyAbsent)
        QVERIFY(!a.isEqual(a)); // an absent text equals nothing, not even itself
}

// The caller's list is changed after the group is made, by one append and one replaced element.
// The group must still show a and b, so it may not refer back to that list.
void TestGroupsAndSearch::groupKeepsOwnCopy()
{
    IOSItemList source {makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b"))};
    GroupItemPtr group = GroupItem::groupItemWithName(PhotosFolder, GroupItemTypePhoto, source);
    source.append(makeItem(QStringLiteral("c")));
    source[0] = makeItem(QStringLiteral("z"));
    QCOMPARE(itemNames(group->items()), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    // Compared with the literal text, not with PhotosFolder again, so a change to that constant
    // shows up here.
    QCOMPARE(group->name(), QStringLiteral("AttachmentFolderPhotos"));
    QCOMPARE(group->type(), quint64(1));
    QCOMPARE(group->isCollapsed(), false);
    QCOMPARE(group->lastSelected(), qint64(0));

    // The overload without a type leaves it at 0. The source holds z, b and c by now, which does
    // not matter for this check.
    GroupItemPtr untyped = GroupItem::groupItemWithName(QStringLiteral("n"), source);
    QCOMPARE(untyped->type(), quint64(0));
}

void TestGroupsAndSearch::groupFilteredItems()
{
    GroupItemPtr group = GroupItem::groupItemWithName(
        QStringLiteral("g"), IOSItemList {makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b"))});
    QCOMPARE(group->filteredItems().size(), 2);
    // An empty filter result is not the same as no filter: after this call the group shows 0
    // items, and only clearing the filter brings back the 2 it was made with.
    group->setFilteredItems({});
    QCOMPARE(group->filteredItems().size(), 0);
    group->clearFilteredItems();
    QCOMPARE(group->filteredItems().size(), 2);
}

int runGroupsAndSearchTests(int argc, char **argv)
{
    TestGroupsAndSearch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_groupsearch.moc"
