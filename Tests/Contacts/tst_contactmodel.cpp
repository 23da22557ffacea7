// The contact model's order and search, the label texts its pages show, and
// its place in the orchestrator's model factory.

#include "ContactFixture.h"

#include "DataManager/ContactLabels.h"
#include "DataManager/IOSContactModel.h"
#include "DataManager/IOSDataManager.h"

#include "Foundation/Localizable.h"

#include <QLocale>
#include <QTest>

using namespace ContactFixture;

// Checks a contact model through Qt Test: rows from the _data slots feed the slot of the same
// name, which builds contacts with the fixture helpers, runs the model or the label functions and
// compares the result with the row. Sorting and searching are judged by the order of the returned
// contacts, each identified by its note or display name. The default QLocale is the state shared
// between slots, so it is set before sorting and reset after each row. The remaining slots compare
// label texts and lists, the total size, and the type that the factory returns.
class TestContactModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each data row, even a failed one. The default locale is
    // process-wide, so without the reset the last sorting row would leak its language into later
    // tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void sortByName_data();
    void sortByName();
    void search_data();
    void search();
    void labels_data();
    void labels();
    void labelLists();
    void totalSizeAndFactory();
};

void TestContactModel::sortByName_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // Folding makes "émile" compare as "emile", which precedes "Eve" because m comes before v. A
    // plain code point sort would put "adam" after "Zoe" and "émile" last.
    QTest::newRow("case and accents fold") << "en_US" << QStringList {"Zoe", "émile", "Eve", "adam", "Bob"}
                                           << QStringList {"adam", "Bob", "émile", "Eve", "Zoe"};
    QTest::newRow("Swedish puts Ö after Z")
        << "sv_SE" << QStringList {"Öberg", "Zorn", "Olsson"} << QStringList {"Olsson", "Zorn", "Öberg"};
    QTest::newRow("German puts Ö with O")
        << "de_DE" << QStringList {"Zorn", "Olsson", "Öberg"} << QStringList {"Öberg", "Olsson", "Zorn"};
    // Digits compare character by character and sort before letters.
    QTest::newRow("numbers") << "en_US" << QStringList {"Anna 9", "Adam", "Anna 10", "007 Agent"}
                             << QStringList {"007 Agent", "Adam", "Anna 10", "Anna 9"};
    QTest::newRow("empty names last, in given order")
        << "en_US" << QStringList {"", "Bob", "#1", "", "Al"} << QStringList {"#1", "Al", "Bob", "", ""};
    // Both contacts show as "Ann". If the tag took part in the comparison, "Ann#a" would come
    // first, so the unchanged order shows a stable sort on the name alone.
    QTest::newRow("equal names keep their order")
        << "en_US" << QStringList {"Ann#b", "Ann#a"} << QStringList {"Ann#b", "Ann#a"};
}

void TestContactModel::sortByName()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    // sortItems receives no locale, so the language under test has to be in place before the model
    // is built and used.
    QLocale::setDefault(QLocale(locale));

    // "Name#tag" contacts show as "Name" with a tag that tells equal names apart.
    IOSItemList items;
    for (const QString &name : names) {
        // Section 0 is the text before the first '#', or the whole string when there is none:
        // "Ann#b" gives "Ann". The note keeps the full string so the result can be read back.
        auto c = contact(name.section(QLatin1Char('#'), 0, 0));
        c->setNote(name);
        // For "#1" the part before '#' is empty, which would make the contact nameless. Restoring
        // the full string keeps it a real name, sorted ahead of the letters.
        if (name.startsWith(QLatin1Char('#')))
            c->setDisplayName(name);
        items << c;
    }
    IOSContactModel model;
    const IOSItemList sorted = model.sortItems(items);
    QCOMPARE(sorted.size(), items.size());
    QStringList got;
    for (const IOSBaseItemPtr &item : sorted)
        got << item_cast<IOSContactItem>(item)->note();
    QCOMPARE(got, expected);
}

void TestContactModel::search_data()
{
    QTest::addColumn<QString>("text");
    // 0 selects existing contacts, 1 deleted ones and 2 both. Ed's state is -1, so he is expected
    // under all three values.
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty text, all states") << "" << 2 << QStringList {"Ann", "Bo", "Cy", "Di", "Ed"};
    QTest::newRow("empty text, deleted") << "" << 1 << QStringList {"Cy", "Ed"};
    QTest::newRow("empty text, existing") << "" << 0 << QStringList {"Ann", "Bo", "Di", "Ed"};
    QTest::newRow("lower case finds capitalised last name") << "smith" << 2 << QStringList {"Ann"};
    QTest::newRow("inside an e-mail only") << "example.org" << 2 << QStringList {"Bo"};
    // The stored number is "+46 555 12 34"; it matches only once its spaces are dropped, giving
    // "+465551234".
    QTest::newRow("phone digits without spaces") << "5551234" << 2 << QStringList {"Cy"};
    // The search text keeps its space, and "555 1234" occurs neither in the number as stored nor
    // in its form without spaces.
    QTest::newRow("spaces in the search text do not match") << "555 1234" << 2 << QStringList {};
    QTest::newRow("address city") << "uppsala" << 2 << QStringList {"Di"};
    QTest::newRow("im user name") << "skypebo" << 2 << QStringList {"Bo"};
    QTest::newRow("im service") << "skype" << 2 << QStringList {"Bo"};
    QTest::newRow("social profile url") << "twitter.com/cy" << 2 << QStringList {"Cy"};
    QTest::newRow("related name") << "grandma" << 2 << QStringList {"Di"};
    QTest::newRow("date display text") << "march 3" << 2 << QStringList {"Ed"};
    QTest::newRow("note with a line break") << "second" << 2 << QStringList {"Ann"};
    QTest::newRow("nameless contact found as Unknown") << "unknown" << 2 << QStringList {"Ed"};
    // Cy's number matches, but Cy is deleted and type 0 excludes him, so a contact must pass both
    // the text and the state test.
    QTest::newRow("state filter applies to text matches") << "5551234" << 0 << QStringList {};
    QTest::newRow("nothing") << "zzz" << 2 << QStringList {};
}

// Each contact carries its searchable values in different fields, so a row's expected names show
// which field was matched.
void TestContactModel::search()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);

    auto ann = contact("Ann", "Ann", "Smith");
    ann->setNote("first\nsecond");
    auto bo = contact("Bo");
    bo->setEmailInfos({email("bo@Example.org")});
    bo->setImInfos({im("Skype", "skypebo")});
    auto cy = contact("Cy");
    cy->setIsDeleted(1);
    cy->setPhoneInfos({phone("+46 555 12 34")});
    cy->setSocialInfos({social("twitter", "cy", "https://twitter.com/cy")});
    auto di = contact("Di");
    di->setAddressInfos({address("Gatan 1", "Uppsala", "", "75310", "Sweden")});
    di->setRelateNameInfos({relation("Grandma Di")});
    auto ed = contact(""); // a nameless one, undecided state
    ed->setIsDeleted(-1);
    ed->setNote("Ed");
    ed->setDateInfos({date("03-03-2001 00:00:00", "March 3, 2001")});

    IOSContactModel model;
    model.setItems(list({ann, bo, cy, di, ed}));
    SearchCondition condition;
    condition.setText(text);
    condition.setExistingType(existingType);
    bool called = false;
    model.searchWithCondition(condition, [&] { called = true; });
    // Checked straight after the call with no event loop in between, so the callback must have run
    // before searchWithCondition returned.
    QVERIFY(called);
    QStringList got;
    for (const IOSBaseItemPtr &item : model.filteredItems()) {
        const auto c = item_cast<IOSContactItem>(item);
        // Ed has no display name, so his note stands in for it in the expected lists.
        got << (c->displayName().isEmpty() ? c->note() : c->displayName());
    }
    QCOMPARE(got, expected);
    // QCOMPARE needs the same type on both sides, hence the cast of the list size to qint64.
    QCOMPARE(model.filteredCount(), qint64(expected.size()));
}

void TestContactModel::labels_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<qint64>("kind");
    QTest::addColumn<QString>("shown");

    QTest::newRow("phone Mobile") << "Mobile" << qint64(0) << "Mobile Phone";
    QTest::newRow("phone home fax any case and spaces") << "home FaX" << qint64(0) << "Home Fax";
    QTest::newRow("e-mail iCloud") << "iCloud" << qint64(1) << "iCloud Email";
    QTest::newRow("web page Home") << "Home" << qint64(2) << "Home Page";
    QTest::newRow("web page homepage") << "homepage" << qint64(2) << "HomePage";
    QTest::newRow("address Work, translated typo") << "Work" << qint64(3) << "Work Address";
    // The key is spelled this way in the data and must match exactly. Its text depends on the
    // kind: "Other Phone" for 0, "Other Address" for 3, and the key itself for kinds without
    // labels.
    QTest::newRow("default label of a phone") << "label_defalut" << qint64(0) << "Other Phone";
    QTest::newRow("default label of an address") << "label_defalut" << qint64(3) << "Other Address";
    // A label outside the standard set is the user's own text and comes back untouched.
    QTest::newRow("custom label unchanged") << "Summer house" << qint64(0) << "Summer house";
    QTest::newRow("kind without labels") << "Mobile" << qint64(4) << "Mobile";
    QTest::newRow("default label of a kind without labels")
        << "label_defalut" << qint64(4) << "label_defalut";
    QTest::newRow("unknown kind behaves like none") << "label_defalut" << qint64(42) << "label_defalut";
    QTest::newRow("related name") << "Younger Sister" << qint64(6) << "Younger sister";
    QTest::newRow("social") << "LinkedIn" << qint64(7) << "LinkedIn";
    QTest::newRow("im") << "Google Talk" << qint64(8) << "Google Talk";
    QTest::newRow("empty") << "" << qint64(0) << "Unknown";
}

void TestContactModel::labels()
{
    QFETCH(QString, label);
    QFETCH(qint64, kind);
    QFETCH(QString, shown);
    QCOMPARE(ContactLabels::convertContactLocalizedStrWithOrgLable(label, kind), shown);
}

void TestContactModel::labelLists()
{
    // The range runs one step past both ends of 0 to 8, so out-of-range kinds are covered as well.
    for (qint64 kind = -1; kind <= 9; ++kind) {
        const QStringList standard = ContactLabels::standardLableStringWithType(kind);
        const QStringList display = ContactLabels::localLableStringWithContactLableTyle(kind);
        // The two lists must stay equally long for every kind, including the empty ones.
        QCOMPARE(display.size(), standard.size());
        if (kind == 4 || kind < 0 || kind > 8) {
            QVERIFY(standard.isEmpty());
            continue;
        }
        // Stops the test before last() is called, since last() on an empty list is undefined.
        QVERIFY(!standard.isEmpty());
        QCOMPARE(standard.last(), QStringLiteral("Other"));
    }
}

void TestContactModel::totalSizeAndFactory()
{
    IOSContactModel model;
    model.setItems(list({contact("A"), contact("B", {}, {}, false), contact("C")}));
    QCOMPARE(model.totalSize(), qint64(6));

    // The unique_ptr owns the returned model and deletes it even when a failing check leaves the
    // function early.
    std::unique_ptr<IOSBaseModel> made(IOSDataManager::makeModelForType(IOSDataTypeContact, nullptr));
    QVERIFY(dynamic_cast<IOSContactModel *>(made.get()));
    // The pointer is typed as the base model, so this run-time cast yields null unless the created
    // object also implements IOSDataOperation.
    QVERIFY(dynamic_cast<IOSDataOperation *>(made.get()));
    QCOMPARE(made->type(), IOSDataTypeContact);
}

QTEST_GUILESS_MAIN(TestContactModel)
#include "tst_contactmodel.moc"
