/*
 * Checks the list model behind one data type: its type predicates, the filtered view over the full
 * list, counts, account lists, grouping, sorting and reads during a concurrent replace. Most tests
 * build records with makeItem() or sized(), load them with setItems() and compare names, so the
 * expected lists pin the order as well as the content. Accounts and groups are cached in the
 * model, so a test that wants them worked out again first passes std::nullopt to their setter.
 * Each _data slot feeds the slot of the same name row by row.
 */
#include "TestItem.h"

#include "DataManager/IOSBaseModel.h"

#include "Foundation/Localizable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A model of the shape the per-type models take: its own text test on top
// of the state filter.
class NameSearchModel : public IOSBaseModel
{
public:
    using IOSBaseModel::IOSBaseModel;
    // Filters synchronously: when this returns, the result is in the filtered list and the
    // completion has been called. search() relies on both. An empty function is accepted.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override
    {
        searchItems(condition);
        if (completion)
            completion();
    }

protected:
    // Both tests must pass: the base class judges the deleted state, then the name must match the
    // text. For deleted records and "al", "Alpha" fails the first, "beta" the second, and "alps"
    // is left. Empty text lets every name through.
    bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const override
    {
        return IOSBaseModel::itemMatchesCondition(item, condition)
            && matchText(stringValue(item, QStringLiteral("name")), condition.text());
    }
};

// The size goes into the table after the caller's values, so the argument replaces a "size" given
// there. The record is made as not deleted.
IOSBaseItemPtr sized(const QString &name, qint64 size, QVariantMap values = {})
{
    values.insert(QStringLiteral("size"), size);
    return makeItem(name, 0, values);
}

} // namespace

// Each slot builds its own model, so no items, filter or cache pass from one test to the next.
class TestBaseModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void predicates_data();
    void predicates();
    void itemsAndSearchResult();
    void counts();
    void selectedItems();
    void accounts_data();
    void accounts();
    void search_data();
    void search();
    void baseSearchNeverCompletes();
    void attachmentGroups();
    void appGroups_data();
    void appGroups();
    void photoGroups();
    void groupCache();
    void sizeOrderKeepsTies();
    void replaceWhileReading();
};

// The predicate column holds a short name that predicates() turns into a method call; a row for a
// new name needs a branch there too.
void TestBaseModel::predicates_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<QString>("predicate");
    QTest::addColumn<bool>("expected");
    QTest::newRow("sms attachment is attachment")
        << quint64(IOSDataTypeSMSAttachment) << "attachment" << true;
    QTest::newRow("icloud drive is attachment") << quint64(IOSDataTypeiCloudDisk) << "attachment" << true;
    QTest::newRow("sms is not attachment") << quint64(IOSDataTypeSMS) << "attachment" << false;
    QTest::newRow("app audio is app") << quint64(IOSDataTypeAppAudio) << "app" << true;
    // The predicate wants exactly one app type. A plain bitwise AND against the app bits would
    // answer true for this mask.
    QTest::newRow("two app bits are not app")
        << quint64(IOSDataTypeAppAudio | IOSDataTypeAppVideo) << "app" << false;
    QTest::newRow("book is not app") << quint64(IOSDataTypeBook) << "app" << false;
    QTest::newRow("photo one by one") << quint64(IOSDataTypePhoto) << "oneByOne" << true;
    QTest::newRow("wechat contact one by one") << quint64(IOSDataTypeWeChatContact) << "oneByOne" << true;
    QTest::newRow("app document one by one") << quint64(IOSDataTypeAppDocument) << "oneByOne" << true;
    QTest::newRow("sms not one by one") << quint64(IOSDataTypeSMS) << "oneByOne" << false;
    QTest::newRow("viber deleted filter") << quint64(IOSDataTypeViber) << "deletedFilter" << true;
    QTest::newRow("voicemail no deleted filter") << quint64(IOSDataTypeVoiceMail) << "deletedFilter" << false;
    QTest::newRow("facetime is call") << quint64(IOSDataTypeFaceTime) << "call" << true;
    QTest::newRow("viber call is call") << quint64(IOSDataTypeViberCallHistory) << "call" << true;
    QTest::newRow("voicemail not call") << quint64(IOSDataTypeVoiceMail) << "call" << false;
    QTest::newRow("kik is chat") << quint64(IOSDataTypeKik) << "chat" << true;
    QTest::newRow("wechat contact not chat") << quint64(IOSDataTypeWeChatContact) << "chat" << false;
    QTest::newRow("note has no cell image") << quint64(IOSDataTypeNote) << "cellImage" << false;
    QTest::newRow("contact has cell image") << quint64(IOSDataTypeContact) << "cellImage" << true;
}

void TestBaseModel::predicates()
{
    QFETCH(quint64, type);
    QFETCH(QString, predicate);
    QFETCH(bool, expected);
    const IOSBaseModel model(type);
    // Stays false when no branch below knows the name.
    bool actual = false;
    if (predicate == QLatin1String("attachment"))
        actual = model.isAttachmentType();
    else if (predicate == QLatin1String("app"))
        actual = model.isAppType();
    else if (predicate == QLatin1String("oneByOne"))
        actual = model.isOneByOneParseDataType();
    else if (predicate == QLatin1String("deletedFilter"))
        actual = model.isShowDeletedFilterDataType();
    else if (predicate == QLatin1String("call"))
        actual = model.iosDataTypeIsCallHistory();
    else if (predicate == QLatin1String("chat"))
        actual = model.isSocialMessage();
    else if (predicate == QLatin1String("cellImage"))
        actual = model.iosDataTypeNeedCellImage();
    QCOMPARE(actual, expected);
}

// The search result is optional. While it is unset, filteredItems() answers with the whole list;
// once set, it is the answer, whatever its length.
void TestBaseModel::itemsAndSearchResult()
{
    IOSBaseModel model(IOSDataTypeNote);
    QCOMPARE(model.count(), 0);
    const IOSItemList all {
        makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b")), makeItem(QStringLiteral("c"))};
    model.setItems(all);
    QVERIFY(!model.hasFilteredItems());
    QCOMPARE(itemNames(model.filteredItems()), itemNames(all));

    model.setFilteredItems(IOSItemList {all[1]});
    QCOMPARE(itemNames(model.filteredItems()), QStringList {QStringLiteral("b")});
    model.setFilteredItems(IOSItemList {});
    QCOMPARE(model.filteredItems().size(), 0); // an empty result is a result
    // std::nullopt takes the result away, so all three records show again, where the empty list
    // above showed none.
    model.setFilteredItems(std::nullopt);
    QCOMPARE(model.filteredItems().size(), 3);

    model.setFilteredItems(IOSItemList {all[1]});
    // New items drop the old search result. Otherwise the filtered view would still show "b",
    // which is no longer in the list.
    model.setItems(IOSItemList {all[2]});
    QVERIFY(!model.hasFilteredItems());
    QCOMPARE(itemNames(model.filteredItems()), QStringList {QStringLiteral("c")});

    // A reader's snapshot stays whole when the list is replaced or appended to.
    const IOSItemList snapshot = model.items();
    // The model grows to 1 + 3 = 4 while the snapshot stays at 1. "c" is now in the list twice, as
    // appending does not remove duplicates.
    model.appendItems(all);
    QCOMPARE(snapshot.size(), 1);
    QCOMPARE(model.count(), 4);
}

void TestBaseModel::counts()
{
    IOSBaseModel model(IOSDataTypeCalendar);
    // Any nonzero deleted value counts as deleted: 1 and -1 do, 0 does not, which gives 2 of 3.
    model.setItems({makeItem(QStringLiteral("d"), 1), makeItem(QStringLiteral("u"), -1),
        makeItem(QStringLiteral("e"), 0)});
    QCOMPARE(model.count(), 3);
    QCOMPARE(model.deletedCount(), 2);
    QCOMPARE(model.filteredCount(), 3);
    QCOMPARE(model.filteredDeletedCount(), 2);
    // Only "u" is left in the filter, and its -1 still counts as deleted, so both filtered counts
    // are 1.
    model.setFilteredItems(IOSItemList {model.items()[1]});
    QCOMPARE(model.filteredCount(), 1);
    QCOMPARE(model.filteredDeletedCount(), 1);
    QCOMPARE(model.totalSize(), 0);
    // The stores never change what the getters answer.
    model.setCount(99);
    model.setTotalSize(99);
    QCOMPARE(model.count(), 3);
    QCOMPARE(model.totalSize(), 0);

    // App types count their filtered groups.
    IOSBaseModel apps(IOSDataTypeAppDocument);
    apps.setItems({sized(QStringLiteral("a"), 1, {{QStringLiteral("appDomain"), QStringLiteral("one")}}),
        sized(QStringLiteral("b"), 1, {{QStringLiteral("appDomain"), QStringLiteral("two")}}),
        sized(QStringLiteral("c"), 1, {{QStringLiteral("appDomain"), QStringLiteral("one")}})});
    // Three records in the domains "one", "two" and "one" make two groups, so the answer is 2 and
    // not 3.
    QCOMPARE(apps.filteredCount(), 2);
    // An empty group list is kept as a result, like an empty search result; it is not taken as a
    // missing cache and rebuilt from the items.
    apps.setFilteredGroupItems(GroupItemList {});
    QCOMPARE(apps.filteredCount(), 0);
}

void TestBaseModel::selectedItems()
{
    IOSBaseModel model(IOSDataTypeNote);
    const IOSItemList all {
        makeItem(QStringLiteral("a")), makeItem(QStringLiteral("b")), makeItem(QStringLiteral("c"))};
    model.setItems(all);
    // The model shares the records with this list, so a flag set after setItems() is still seen.
    // "c" is selected before "a", yet the answer follows the order of the list, not that of the
    // selection.
    all[2]->setSelected(1);
    all[0]->setSelected(1);
    QCOMPARE(itemNames(model.selectedItems()), (QStringList {QStringLiteral("a"), QStringLiteral("c")}));
}

// Where accounts come from depends on the type: messages give the "belong" of each entry under
// "contents", calls give their own "belong", and Kik records give "displayAccount".
void TestBaseModel::accounts_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<IOSItemList>("items");
    QTest::addColumn<QStringList>("expected");

    // The messages are wrapped in a QVariant as an IOSItemList, the type the "contents" value has
    // to hold for the model to find them. Each string becomes the "belong" of one message.
    auto chat = [](const QStringList &belongs) {
        IOSItemList messages;
        for (const QString &b : belongs)
            messages.append(makeItem(QStringLiteral("m"), 0, {{QStringLiteral("belong"), b}}));
        return makeItem(
            QStringLiteral("chat"), 0, {{QStringLiteral("contents"), QVariant::fromValue(messages)}});
    };
    // Names are gathered across both chats: "+2" occurs in each but is listed once, and the empty
    // one is dropped.
    QTest::newRow("messages: unique, sorted")
        << quint64(IOSDataTypeSMS)
        << IOSItemList {chat({QStringLiteral("+2"), QString(), QStringLiteral("b@x")}),
               chat({QStringLiteral("+2"), QStringLiteral("A@x")})}
        << QStringList {QStringLiteral("+2"), QStringLiteral("A@x"), QStringLiteral("b@x")};
    QTest::newRow("messages: all belong empty")
        << quint64(IOSDataTypeSMS) << IOSItemList {chat({QString(), QString()})} << QStringList {};
    auto call = [](const QString &b) {
        return makeItem(QStringLiteral("c"), 0, {{QStringLiteral("belong"), b}});
    };
    // Uniqueness is case-sensitive, so "b" and "B" both stay and only the repeated "b" goes. Plain
    // code point order would put "B" first; the expected order does not.
    QTest::newRow("call history") << quint64(IOSDataTypeCallHistory)
                                  << IOSItemList {call(QStringLiteral("b")), call(QString()),
                                         call(QStringLiteral("B")), call(QStringLiteral("b"))}
                                  << QStringList {QStringLiteral("b"), QStringLiteral("B")};
    auto account = [](const QString &a) {
        return makeItem(QStringLiteral("k"), 0, {{QStringLiteral("displayAccount"), a}});
    };
    // Sorted, but not made unique as the message and call lists are: two records of "zed" give two
    // entries.
    QTest::newRow("kik keeps duplicates")
        << quint64(IOSDataTypeKik)
        << IOSItemList {account(QStringLiteral("zed")), account(QStringLiteral("amy")),
               account(QStringLiteral("zed"))}
        << QStringList {QStringLiteral("amy"), QStringLiteral("zed"), QStringLiteral("zed")};
    // The record has a "belong", but the type of the model decides, and notes have no accounts.
    QTest::newRow("other type") << quint64(IOSDataTypeNote) << IOSItemList {call(QStringLiteral("b"))}
                                << QStringList {};
}

// The list is worked out from the items on the first call and kept after that. A list set from
// outside takes its place and is returned as it stands, even if the items say otherwise.
void TestBaseModel::accounts()
{
    QFETCH(quint64, type);
    QFETCH(IOSItemList, items);
    QFETCH(QStringList, expected);
    IOSBaseModel model(type);
    model.setItems(items);
    QCOMPARE(model.accounts(), expected);
    // Cached until reset.
    model.setAccounts(QStringList {QStringLiteral("kept")});
    QCOMPARE(model.accounts(), QStringList {QStringLiteral("kept")});
    // Clears the kept list, so the next call goes back to the items.
    model.setAccounts(std::nullopt);
    QCOMPARE(model.accounts(), expected);
}

// The state column is the value for setExistingType(): 2 lets all records through, 0 the existing
// ones and 1 the deleted ones. The expected names keep the order of the items, as a search filters
// and does not sort.
void TestBaseModel::search_data()
{
    QTest::addColumn<qint32>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all, no text") << 2 << QString() << QStringList {"Alpha", "beta", "Gamma", "alps"};
    // "alps" has a deleted value of -1 and is in both this row and the next: it passes as existing
    // and as deleted. "beta", with 1, passes only as deleted.
    QTest::newRow("existing") << 0 << QString() << QStringList {"Alpha", "Gamma", "alps"};
    QTest::newRow("deleted") << 1 << QString() << QStringList {"beta", "alps"};
    QTest::newRow("text any case") << 2 << QStringLiteral("AL") << QStringList {"Alpha", "alps"};
    QTest::newRow("text and deleted") << 1 << QStringLiteral("al") << QStringList {"alps"};
    QTest::newRow("nothing") << 2 << QStringLiteral("zz") << QStringList {};
}

void TestBaseModel::search()
{
    QFETCH(qint32, state);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    NameSearchModel model(IOSDataTypeNote);
    model.setItems({makeItem(QStringLiteral("Alpha")), makeItem(QStringLiteral("beta"), 1),
        makeItem(QStringLiteral("Gamma")), makeItem(QStringLiteral("alps"), -1)});
    SearchCondition condition;
    condition.setExistingType(state);
    condition.setText(text);
    bool completed = false;
    // The lambda writes to a local by reference, which works because NameSearchModel calls it
    // before it returns.
    model.searchWithCondition(condition, [&] { completed = true; });
    QVERIFY(completed);
    QCOMPARE(itemNames(model.filteredItems()), expected);
}

// The base class leaves searching to its subclasses: its searchWithCondition() neither calls the
// completion nor sets a search result. Code that waits for the completion needs a model that
// overrides the method, as NameSearchModel does.
void TestBaseModel::baseSearchNeverCompletes()
{
    IOSBaseModel model(IOSDataTypeNote);
    model.setItems({makeItem(QStringLiteral("a"))});
    bool completed = false;
    model.searchWithCondition(SearchCondition(), [&] { completed = true; });
    QVERIFY(!completed);
    QVERIFY(!model.hasFilteredItems());
}

// An attachment's group follows from its "type" value: 1 and 7 go to photos, 2 to videos, 5 to
// archives and 9 to the others. Type 4 is split by "mediaType", where 3 means audio and 4
// documents.
void TestBaseModel::attachmentGroups()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Makes a real file, since grouping leaves out records with nothing on disk. Its one byte
    // plays no part in the order, which follows the "size" value. An empty path comes back if the
    // file can't be opened.
    auto file = [&](const QString &name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("x");
        return path;
    };
    auto attachment = [&](const QString &name, int kind, qint64 size, QVariantMap extra = {}) {
        // A file is made only when the caller names neither path. A case that gives its own paths
        // can therefore point to a file that does not exist.
        if (!extra.contains(QStringLiteral("localPath")) && !extra.contains(QStringLiteral("thumbPath")))
            extra.insert(QStringLiteral("localPath"), file(name));
        extra.insert(QStringLiteral("type"), kind);
        return sized(name, size, extra);
    };
    IOSBaseModel model(IOSDataTypeSMSAttachment);
    model.setItems({
        attachment(QStringLiteral("doc"), 9, 5),
        attachment(QStringLiteral("small.jpg"), 1, 10),
        attachment(QStringLiteral("gif"), 7, 30),
        attachment(QStringLiteral("clip"), 2, 1),
        attachment(QStringLiteral("voice"), 4, 1, {{QStringLiteral("mediaType"), 3}}),
        attachment(QStringLiteral("zip"), 5, 1),
        attachment(QStringLiteral("pdf"), 4, 1, {{QStringLiteral("mediaType"), 4}}),
        attachment(QStringLiteral("thumbonly"), 1, 20,
            {{QStringLiteral("localPath"), dir.filePath(QStringLiteral("gone"))},
                {QStringLiteral("thumbPath"), file(QStringLiteral("thumb"))}}),
        attachment(QStringLiteral("lost"), 1, 99,
            {{QStringLiteral("localPath"), dir.filePath(QStringLiteral("gone"))}}),
    });
    // A missing localPath alone does not drop a record: "thumbonly" stays because its thumbPath
    // exists. "lost" has neither and is left out, though its size of 99 would put it first among
    // the photos.
    const GroupItemList groups = model.groupItems();
    QStringList names;
    QList<quint64> types;
    for (const GroupItemPtr &g : groups) {
        names.append(g->name());
        types.append(g->type());
    }
    // The order of the groups is fixed and does not follow the records: "doc" is loaded first, but
    // its group comes last.
    QCOMPARE(names,
        (QStringList {
            PhotosFolder, VideosFolder, AudiosFolder, DocumentsFolder, ArchivesFolder, OthersFolder}));
    QCOMPARE(types, (QList<quint64> {1, 2, 3, 4, 5, 6}));
    // Largest first; the item without file or thumbnail is in no group.
    QCOMPARE(itemNames(groups[0]->items()), (QStringList {"gif", "thumbonly", "small.jpg"}));
    QCOMPARE(itemNames(groups[2]->items()), QStringList {"voice"});
    QCOMPARE(itemNames(groups[3]->items()), QStringList {"pdf"});
    QCOMPARE(itemNames(groups[5]->items()), QStringList {"doc"});
    // Groups are counted, not files: eight records were placed, in six groups.
    QCOMPARE(model.filteredCount(), 6);
}

// The records in the first group have the sizes 20 for "c.png", 30 for "B.png" and 5 for "a.png".
// Largest first gives B, c, a, and by name gives a, B, c.
void TestBaseModel::appGroups_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<quint64>("groupType");
    QTest::addColumn<QStringList>("firstGroup");
    // Photos alone go by name, and the order ignores case; a case-sensitive one would put "B.png"
    // before "a.png".
    QTest::newRow("photos by name") << quint64(IOSDataTypeAppPhoto) << quint64(1)
                                    << QStringList {"a.png", "B.png", "c.png"};
    QTest::newRow("videos by size") << quint64(IOSDataTypeAppVideo) << quint64(2)
                                    << QStringList {"B.png", "c.png", "a.png"};
    QTest::newRow("audio by size") << quint64(IOSDataTypeAppAudio) << quint64(3)
                                   << QStringList {"B.png", "c.png", "a.png"};
    QTest::newRow("documents by size")
        << quint64(IOSDataTypeAppDocument) << quint64(4) << QStringList {"B.png", "c.png", "a.png"};
}

void TestBaseModel::appGroups()
{
    QFETCH(quint64, type);
    QFETCH(quint64, groupType);
    QFETCH(QStringList, firstGroup);
    auto file = [](const QString &name, const QString &domain, qint64 size) {
        return sized(name, size, {{QStringLiteral("appDomain"), domain}});
    };
    IOSBaseModel model(type);
    // "x" stands between records of "com.one", yet these end up in one group. App files are
    // gathered by domain over the whole list, unlike photos, where a break in the run starts a new
    // group.
    model.setItems({file(QStringLiteral("c.png"), QStringLiteral("com.one"), 20),
        file(QStringLiteral("x"), QStringLiteral("com.two"), 1),
        file(QStringLiteral("B.png"), QStringLiteral("com.one"), 30),
        file(QStringLiteral("a.png"), QStringLiteral("com.one"), 5)});
    const GroupItemList groups = model.groupItems();
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0]->name(), QStringLiteral("com.one"));
    QCOMPARE(groups[1]->name(), QStringLiteral("com.two"));
    QCOMPARE(groups[0]->type(), groupType);
    QCOMPARE(itemNames(groups[0]->items()), firstGroup);
}

void TestBaseModel::photoGroups()
{
    // The deleted group is named by the localised text for "Deleted", so the string has to be set
    // before groupItems() builds the groups.
    Localizable::setStringForTesting(QStringLiteral("Deleted"), QStringLiteral("Supprim\u00e9s"));
    // An invalid title leaves "groupTitle" out of the table altogether, which is not the same as
    // storing an empty one: the lookup then goes on to the base class.
    auto photo = [](const QString &name, const QVariant &title, qint64 deleted = 0) {
        QVariantMap values;
        if (title.isValid())
            values.insert(QStringLiteral("groupTitle"), title);
        return makeItem(name, deleted, values);
    };
    IOSBaseModel model(IOSDataTypePhoto);
    // "d1" and "u1" carry the title "Mai" but go to the deleted group in front, as 1 and -1 both
    // count as deleted. The other six make the runs p1 p2, p3, p4 and n1 n2, so there are five
    // groups in all.
    model.setItems({photo("d1", QStringLiteral("Mai"), 1), photo("u1", QStringLiteral("Mai"), -1),
        photo("p1", QStringLiteral("Mai")), photo("p2", QStringLiteral("Mai")),
        photo("p3", QStringLiteral("Juin")), photo("p4", QStringLiteral("Mai")), photo("n1", QVariant()),
        photo("n2", QVariant())});
    GroupItemList groups = model.groupItems();
    QStringList names;
    for (const GroupItemPtr &g : groups)
        names.append(g->name());
    // Runs of one title make one group each; a title met again later starts
    // a new group; items without a title share one run.
    QCOMPARE(names, (QStringList {QStringLiteral("Supprim\u00e9s"), "Mai", "Juin", "Mai", ""}));
    QCOMPARE(itemNames(groups[0]->items()), (QStringList {"d1", "u1"}));
    QCOMPARE(itemNames(groups[1]->items()), (QStringList {"p1", "p2"}));
    QCOMPARE(itemNames(groups[4]->items()), (QStringList {"n1", "n2"}));
    for (const GroupItemPtr &g : groups)
        QCOMPARE(g->type(), quint64(0));

    // Built from the search result at the time of the first call.
    model.setGroupItems(std::nullopt);
    // Index 4 is "p3", the only record titled "Juin".
    model.setFilteredItems(IOSItemList {model.items()[4]});
    groups = model.groupItems();
    // The deleted group is made only when there are deleted records; here there are none, so the
    // title group stands alone.
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0]->name(), QStringLiteral("Juin"));
}

void TestBaseModel::groupCache()
{
    IOSBaseModel model(IOSDataTypeAppPhoto);
    model.setItems({sized(QStringLiteral("a"), 1, {{QStringLiteral("appDomain"), QStringLiteral("d")}})});
    const GroupItemList first = model.groupItems();
    first[0]->setIsCollapsed(true);
    // The same group objects until the cache is cleared, so view state sticks.
    QCOMPARE(model.groupItems()[0].get(), first[0].get());
    // New items do not clear the groups, so the next call still answers "d" although the list
    // holds only "e". Code that replaces the items must also pass std::nullopt to setGroupItems()
    // for the groups to follow.
    model.setItems({sized(QStringLiteral("b"), 1, {{QStringLiteral("appDomain"), QStringLiteral("e")}})});
    QCOMPARE(model.groupItems()[0]->name(), QStringLiteral("d"));
    model.setGroupItems(std::nullopt);
    QCOMPARE(model.groupItems()[0]->name(), QStringLiteral("e"));
    // The rebuilt group is a new object, so the collapsed state set on the old one is gone.
    QVERIFY(!model.groupItems()[0]->isCollapsed());

    IOSBaseModel notes(IOSDataTypeNote);
    notes.setItems({makeItem(QStringLiteral("n"))});
    // A type without grouping gives an empty list, not one group with all the records.
    QVERIFY(notes.groupItems().isEmpty());
}

void TestBaseModel::sizeOrderKeepsTies()
{
    // Many equal keys: a comparator that never answers "equal" breaks the
    // sort; this one keeps equal sizes in their order.
    IOSItemList items;
    // The 67 multiples of three, 0 to 198, get size 7 and the other 133 get size 3. Sorted, the
    // list must read 0, 3, 6 and so on to 198, then 1, 2, 4, 5 and so on to 199.
    for (int i = 0; i < 200; ++i)
        items.append(sized(QString::number(i), i % 3 == 0 ? 7 : 3));
    IOSBaseModel::sortBySizeDescending(items);
    QStringList expected;
    for (int i = 0; i < 200; i += 3)
        expected.append(QString::number(i));
    for (int i = 0; i < 200; ++i) {
        if (i % 3 != 0)
            expected.append(QString::number(i));
    }
    QCOMPARE(itemNames(items), expected);

    // Case is ignored and ties keep their order: "A" stood before "a", and "b" before "B". A
    // case-sensitive sort would give A, B, a, b.
    IOSItemList named {makeItem("b"), makeItem("A"), makeItem("a"), makeItem("B")};
    IOSBaseModel::sortByNameAscending(named);
    QCOMPARE(itemNames(named), (QStringList {"A", "a", "b", "B"}));
}

void TestBaseModel::replaceWhileReading()
{
    // One thread replaces the list (as the store does on the parser's
    // thread) while this one reads: every read is one whole list.
    auto makeList = [](const QString &prefix, int n) {
        IOSItemList list;
        for (int i = 0; i < n; ++i)
            list.append(makeItem(prefix + QString::number(i)));
        return list;
    };
    const IOSItemList a = makeList(QStringLiteral("a"), 100);
    const IOSItemList b = makeList(QStringLiteral("b"), 300);
    // An app type, so that groupItems() has groups to build and the loop also exercises the group
    // cache; a note model would return an empty list at once.
    IOSBaseModel model(IOSDataTypeAppPhoto);
    model.setItems(a);
    // Set by this thread and read by the writer, hence atomic.
    std::atomic<bool> stop {false};
    QThread *writer = QThread::create([&] {
        for (int i = 0; !stop.load(); ++i) {
            // Items and filter get different lists, so a reader may see either. Between the two
            // calls the filter is unset and filteredItems() falls back to the new items, which is
            // a whole list as well. The promise covers each read by itself, not two reads in a
            // row.
            model.setItems(i % 2 ? a : b);
            model.setFilteredItems(i % 2 ? b : a);
            model.setGroupItems(std::nullopt);
        }
    });
    writer->start();
    for (int i = 0; i < 3000; ++i) {
        const IOSItemList seen = i % 2 ? model.items() : model.filteredItems();
        const bool whole = (seen.size() == 100 && itemName(seen.last()) == QLatin1String("a99"))
            || (seen.size() == 300 && itemName(seen.last()) == QLatin1String("b299"));
        if (!whole) {
            // QFAIL returns from this function, and the writer uses its locals by reference, so
            // the thread has to end before that.
            stop = true;
            writer->wait();
            delete writer;
            QFAIL("a reader saw a torn list");
        }
        // Read while the writer keeps clearing the cache, so groups are rebuilt here again and
        // again from whichever list is current. The records are given no "appDomain" that could
        // split them into several groups.
        const GroupItemList groups = model.groupItems();
        QVERIFY(groups.size() <= 1);
    }
    stop = true;
    // A QThread must not be deleted while it runs, so the wait comes before the delete.
    writer->wait();
    delete writer;
}

// Called from main(); returns the result of qExec(), which is zero when no test failed.
int runBaseModelTests(int argc, char **argv)
{
    TestBaseModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_basemodel.moc"
