// The call history, FaceTime and Viber call models: SIM, state and text
// search, order by date, and the table pages (cells, colours, durations,
// folder and page names, cancel) read back with an HTML parser.

#include "ExportCheck.h"

#include "DataManager/HtmlBase.h"
#include "DataManager/IOSCallHistoryModel.h"
#include "DataManager/IOSFaceTimeModel.h"
#include "DataManager/IOSViberCallHistoryModel.h"

#include "Sifterkit/IOSCallHistoryItem.h"
#include "Sifterkit/IOSCallItem.h"
#include "Foundation/Localizable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The data tables carry this as a plain int, and the tests turn it back with Kind(kind), so it
// needs no metatype declaration.
enum Kind { Calls, FaceTime, Viber };

// Filled by position in braces throughout the tests, so the order of the fields matters: a field
// added in the middle would shift every later value.
struct Call
{
    QString name;
    QString phone;
    QString strDate;
    QString location;
    // The value the SIM filter is compared with: searching for "SIM-A" has to find the records
    // that hold "SIM-A" here.
    QString belong;
    bool faceTime = false;
    bool deleted = false;
};

// Builds the item class that the model of this kind works on. A Viber item takes no location, SIM
// or FaceTime flag, so those fields of the call are dropped, and the Viber rows below expect an
// empty location cell and no effect from a SIM. Only the date text is set here; sortByDate() adds
// the real date itself.
IOSBaseItemPtr record(Kind kind, const Call &c)
{
    if (kind == Viber) {
        auto v = std::make_shared<IOSCallItem>();
        v->setName(c.name);
        v->setPhone(c.phone);
        v->setStrDate(c.strDate);
        // Stored as the untranslated key. The exported cell has to show "Entrant", the text set
        // for it in initTestCase().
        v->setStrType("Incoming");
        v->setIsDeleted(c.deleted ? 1 : 0);
        return v;
    }
    auto r = std::make_shared<IOSCallHistoryItem>();
    r->setName(c.name);
    r->setPhone(c.phone);
    r->setStrDate(c.strDate);
    r->setLocation(c.location);
    r->setBelong(c.belong);
    r->setIsFaceTime(c.faceTime);
    r->setStrType("Incoming");
    r->setIsDeleted(c.deleted ? 1 : 0);
    return r;
}

// The final nullptr is reached only by a value outside the enum; callers use the model without
// testing it.
std::unique_ptr<IOSBaseModel> makeModel(Kind kind)
{
    switch (kind) {
    case Calls:
        return std::make_unique<IOSCallHistoryModel>();
    case FaceTime:
        return std::make_unique<IOSFaceTimeModel>();
    case Viber:
        return std::make_unique<IOSViberCallHistoryModel>();
    }
    return nullptr;
}

// Four records chosen so that each filter separates them: two share SIM-A, one has no SIM, only
// Bob is deleted, and the first and third are FaceTime calls. Every phone is different, so the
// tests use it to identify a record. Changing a value here changes the expected lists in
// search_data().
IOSItemList fixture(Kind kind)
{
    return {record(kind, {"Ann", "+1 555 0100", "2024-03-01 09:00", "Paris", "SIM-A", true, false}),
        record(kind, {"Bob", "+1 555 0199", "2024-03-02 10:00", "Berlin", "SIM-B", false, true}),
        record(kind, {QString(), "0044 20 7946", "2024-03-03 11:00", QString(), QString(), true, false}),
        record(kind, {"Unknown", "777", "2024-03-04 12:00", "Oslo", "SIM-A", false, false})};
}

// Reads the phone by property name instead of casting, so the same helper serves both item
// classes. The order of the list is kept, which lets the callers check order as well as content.
QStringList phones(const IOSItemList &list)
{
    QStringList out;
    for (const auto &item : list)
        out << IOSBaseModel::stringValue(item, QStringLiteral("phone"));
    return out;
}

// The rows of the page's table as lists of cell texts, header first (the
// pages hold one table without nesting).
QList<QStringList> rowsOf(const ExportCheck::Page &page)
{
    QList<QStringList> rows;
    for (const auto &element : page.elements()) {
        // Each "tr" opens a new list and the cells that follow go into the last one, so this
        // depends on elements() giving the tags in document order. Cells before the first row are
        // skipped, as there is no list to put them in.
        if (element.tag == "tr")
            rows.append(QStringList());
        else if ((element.tag == "td" || element.tag == "th") && !rows.isEmpty())
            rows.last() << element.text;
    }
    return rows;
}

} // namespace

// Qt Test runs initTestCase() once before the other slots. A slot ending in _data fills a table,
// and the slot of the same name then runs once for each of its rows, fetching the columns by name
// and type.
class TestCallModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void search_data();
    void search();
    void sortByDate_data();
    void sortByDate();
    void exportCells_data();
    void exportCells();
    void pageNames_data();
    void pageNames();
    void cancelAfterFirstRow();
    void nothingSelectedOrUnwritable();
};

// Each translation differs from its key, so a page or search that used the raw key would be
// noticed. The column headings and "Call History" get no translation here, and the tests expect
// them unchanged.
void TestCallModels::initTestCase()
{
    Localizable::setStringForTesting("Unknown", "Inconnu");
    Localizable::setStringForTesting("Incoming", "Entrant");
    Localizable::setStringForTesting("FaceTime", "Appels FaceTime");
    Localizable::setStringForTesting("Viber Calls", "Appels Viber");
}

void TestCallModels::search_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sim");
    QTest::addColumn<QString>("text");
    // 0 keeps the records that are not deleted, 1 the deleted ones and 2 both.
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("found");

    // In fixture order, since comparing two string lists also compares the order of their entries.
    const QStringList all {"+1 555 0100", "+1 555 0199", "0044 20 7946", "777"};
    QTest::newRow("calls: everything") << int(Calls) << QString() << QString() << 2 << all;
    QTest::newRow("calls: SIM A only, never one without SIM")
        << int(Calls) << "SIM-A" << QString() << 2 << QStringList {"+1 555 0100", "777"};
    // Ann is on SIM-A too but her location is Paris, so only a search that demands both conditions
    // returns 777 alone.
    QTest::newRow("calls: SIM and text") << int(Calls) << "SIM-A"
                                         << "oslo" << 2 << QStringList {"777"};
    QTest::newRow("calls: name any case")
        << int(Calls) << QString() << "ANN" << 2 << QStringList {"+1 555 0100"};
    QTest::newRow("calls: phone fragment")
        << int(Calls) << QString() << "0199" << 2 << QStringList {"+1 555 0199"};
    QTest::newRow("calls: date text")
        << int(Calls) << QString() << "03-03" << 2 << QStringList {"0044 20 7946"};
    QTest::newRow("calls: location") << int(Calls) << QString() << "berl" << 2 << QStringList {"+1 555 0199"};
    // No name and no location read as the localized "Unknown".
    QTest::newRow("calls: localized Unknown")
        << int(Calls) << QString() << "inconnu" << 2 << QStringList {"0044 20 7946", "777"};
    // All four records have the type shown as "Entrant", so an empty result proves that the type
    // is left out of the text search.
    QTest::newRow("calls: kind not searched") << int(Calls) << QString() << "entrant" << 2 << QStringList {};
    QTest::newRow("calls: existing") << int(Calls) << QString() << QString() << 0
                                     << QStringList {"+1 555 0100", "0044 20 7946", "777"};
    QTest::newRow("calls: deleted") << int(Calls) << QString() << QString() << 1
                                    << QStringList {"+1 555 0199"};
    QTest::newRow("FaceTime: only FaceTime records")
        << int(FaceTime) << QString() << QString() << 2 << QStringList {"+1 555 0100", "0044 20 7946"};
    // SIM-A alone would give Ann and 777; 777 is not a FaceTime call, which leaves Ann.
    QTest::newRow("FaceTime: SIM filter still applies")
        << int(FaceTime) << "SIM-A" << QString() << 2 << QStringList {"+1 555 0100"};
    QTest::newRow("Viber: phone fragment")
        << int(Viber) << QString() << "7946" << 2 << QStringList {"0044 20 7946"};
    // record() gives Viber items no SIM, so a model that did apply the filter could not return all
    // four.
    QTest::newRow("Viber: SIM ignored") << int(Viber) << "SIM-A" << QString() << 2 << all;
    QTest::newRow("Viber: kind not searched") << int(Viber) << QString() << "entrant" << 2 << QStringList {};
    // Unlike the call history, neither the record without a name nor the one stored as "Unknown"
    // may be found by the translated word.
    QTest::newRow("Viber: no Unknown stand-in")
        << int(Viber) << QString() << "inconnu" << 2 << QStringList {};
    QTest::newRow("Viber: deleted") << int(Viber) << QString() << QString() << 1
                                    << QStringList {"+1 555 0199"};
}

void TestCallModels::search()
{
    QFETCH(int, kind);
    QFETCH(QString, sim);
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(QStringList, found);

    auto model = makeModel(Kind(kind));
    model->setItems(fixture(Kind(kind)));
    SearchCondition c;
    c.setSimCard(sim);
    c.setText(text);
    c.setExistingType(state);
    bool called = false;
    model->searchWithCondition(c, [&] { called = true; });
    // Checked right after the call without running an event loop, so the search has to call back
    // before it returns.
    QVERIFY(called);
    QCOMPARE(phones(model->filteredItems()), found);
    QCOMPARE(model->filteredCount(), found.size());
}

// Each number is an hour of one day, and any negative number stands for a record without a date.
// Using -1 and -2 keeps two undated records distinguishable.
void TestCallModels::sortByDate_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("hours"); // -1: no date
    QTest::addColumn<QList<int>>("expected");

    for (Kind kind : {Calls, Viber}) {
        const QByteArray k = kind == Calls ? "calls: " : "Viber: ";
        // The explicit QByteArray matters where the build lets + return a string builder, which
        // has no constData().
        QTest::newRow(QByteArray(k + "newest first, undated last").constData())
            << int(kind) << QList<int> {9, -1, 10} << QList<int> {10, 9, -1};
        // The 8 moves ahead of both undated records, while -1 stays before -2, so the sort has to
        // be stable for them.
        QTest::newRow(QByteArray(k + "two undated keep their order").constData())
            << int(kind) << QList<int> {-1, 8, -2} << QList<int> {8, -1, -2};
        // Hour 0 is midnight, a real date, and must not be taken for a missing one.
        QTest::newRow(QByteArray(k + "already ordered").constData())
            << int(kind) << QList<int> {23, 12, 0} << QList<int> {23, 12, 0};
    }
}

void TestCallModels::sortByDate()
{
    QFETCH(int, kind);
    QFETCH(QList<int>, hours);
    QFETCH(QList<int>, expected);

    // The phone carries the hour so that undated records stay apart.
    IOSItemList items;
    for (int hour : hours) {
        auto item = record(
            Kind(kind), {QString(), QString::number(hour), QString(), QString(), QString(), false, false});
        // A default QDateTime is invalid and plays the missing date. The date text stays empty in
        // all records, so the order can come only from this value.
        const QDateTime date = hour >= 0 ? QDateTime(QDate(2024, 3, 1), QTime(hour, 0)) : QDateTime();
        // The cast gives null for a Viber item, which then takes the other branch.
        if (auto c = item_cast<IOSCallHistoryItem>(item))
            c->setDate(date);
        else
            item_cast<IOSCallItem>(item)->setDate(date);
        items << item;
    }
    auto model = makeModel(Kind(kind));
    QStringList want;
    for (int hour : expected)
        want << QString::number(hour);
    QCOMPARE(phones(model->sortItems(items)), want);
}

void TestCallModels::exportCells_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("cells");
    // The expected colour of the font element around the duration; deleted records expect #FF6100
    // on both kinds of page.
    QTest::addColumn<QString>("colour");

    QTest::newRow("calls: plain") << int(Calls) << "Ann"
                                  << "00:01:05" << false
                                  << QStringList {"Ann", "+1 555", "2024-03-01", "Entrant", "Paris",
                                         "00:01:05"}
                                  << "#2b2b2c";
    QTest::newRow("calls: no duration")
        << int(Calls) << "Ann" << QString() << false
        << QStringList {"Ann", "+1 555", "2024-03-01", "Entrant", "Paris", ""} << "#2b2b2c";
    QTest::newRow("calls: hours") << int(Calls) << "Ann"
                                  << "02:00:00" << true
                                  << QStringList {"Ann", "+1 555", "2024-03-01", "Entrant", "Paris",
                                         "02:00:00"}
                                  << "#FF6100";
    // The parser returns decoded text, so the cell equals the stored name only if the page escaped
    // its markup.
    QTest::newRow("calls: markup stays text")
        << int(Calls) << "<b>Eve</b> & 'co'"
        << "<1s>" << false
        << QStringList {"<b>Eve</b> & 'co'", "+1 555", "2024-03-01", "Entrant", "Paris", "<1s>"} << "#2b2b2c";
    QTest::newRow("calls: stored Unknown localized")
        << int(Calls) << "Unknown"
        << "00:00:07" << false
        << QStringList {"Inconnu", "+1 555", "2024-03-01", "Entrant", "Paris", "00:00:07"} << "#2b2b2c";
    // An empty name is left empty on the page, although a search for "inconnu" finds such a
    // record; only a stored "Unknown" is translated here.
    QTest::newRow("calls: no name stays empty")
        << int(Calls) << QString() << "00:00:07" << false
        << QStringList {"", "+1 555", "2024-03-01", "Entrant", "Paris", "00:00:07"} << "#2b2b2c";
    // The record is created with "Paris", but a Viber item does not receive it. The normal colour
    // also differs from the call history in its last digit, #2b2b2b against #2b2b2c.
    QTest::newRow("Viber: location empty")
        << int(Viber) << "Ann"
        << "00:10:00" << false << QStringList {"Ann", "+1 555", "2024-03-01", "Entrant", "", "00:10:00"}
        << "#2b2b2b";
    QTest::newRow("Viber: deleted") << int(Viber) << "Unknown"
                                    << "00:00:01" << true
                                    << QStringList {"Inconnu", "+1 555", "2024-03-01", "Entrant", "",
                                           "00:00:01"}
                                    << "#FF6100";
}

void TestCallModels::exportCells()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(QString, duration);
    QFETCH(bool, deleted);
    QFETCH(QStringList, cells);
    QFETCH(QString, colour);

    auto item = record(Kind(kind), {name, "+1 555", "2024-03-01", "Paris", "SIM-A", false, deleted});
    if (auto c = item_cast<IOSCallHistoryItem>(item))
        c->setStrDuration(duration);
    else
        item_cast<IOSCallItem>(item)->setStrDuration(duration);
    // The export writes selected records only; without this it would answer 0 and leave no page.
    item->setSelected(1);
    auto model = makeModel(Kind(kind));
    model->setItems({item});
    QCOMPARE(model->totalSize(), 1);

    QTemporaryDir tmp;
    qint64 result = -1;
    int progress = 0;
    dynamic_cast<IOSDataOperation *>(model.get())
        ->exportToLocal(
            tmp.path(), 255,
            [&](qint64 a, qint64 t) {
                // Counts only a report whose arguments are 1 and 0, so a final count of 1 means
                // that exactly one such report came for the single record. Returning false lets
                // the export go on; true would cancel it.
                progress += a == 1 && t == 0;
                return false;
            },
            [&](qint64 r) { result = r; });
    // 2 is the answer for a complete export, 1 for one cancelled part way and 0 when nothing was
    // written.
    QCOMPARE(result, 2);
    QCOMPARE(progress, 1);
    const QStringList files = ExportCheck::filesBelow(tmp.path());
    QCOMPARE(files.size(), 1);
    const auto page = ExportCheck::Page::parseFile(tmp.path() + '/' + files.first());
    QVERIFY2(page.isClosed(), qPrintable(page.unbalancedTag()));
    // The name "<b>Eve</b>" would create a b element if it reached the page unescaped.
    QVERIFY(page.elements("b").isEmpty());
    const QList<QStringList> rows = rowsOf(page);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), (QStringList {"Name", "Phone", "Date", "Type", "Location", "Duration"}));
    QCOMPARE(rows.at(1), cells);
    // Cell 5 is the duration. An empty duration can match other empty font elements too, so the
    // last match is taken, as the duration is the last column.
    const auto fonts = page.elementsWithText("font", cells.at(5));
    QVERIFY(!fonts.isEmpty());
    QCOMPARE(fonts.last().attributes.value("color"), colour);
}

void TestCallModels::pageNames_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");

    QTest::newRow("calls") << int(Calls) << "Call History/HTML/Call History.html"
                           << "Call History";
    // The FaceTime page is named after "FaceTime" but titled "Call History".
    QTest::newRow("FaceTime") << int(FaceTime) << "Appels FaceTime/HTML/Appels FaceTime.html"
                              << "Call History";
    // Folder and title follow the translation, but the file name ViberCall.html is fixed.
    QTest::newRow("Viber") << int(Viber) << "Appels Viber/HTML/ViberCall.html"
                           << "Appels Viber";
}

void TestCallModels::pageNames()
{
    QFETCH(int, kind);
    QFETCH(QString, page);
    QFETCH(QString, title);

    auto model = makeModel(Kind(kind));
    IOSItemList items = fixture(Kind(kind));
    for (const auto &item : items)
        item->setSelected(1);
    model->setItems(items);
    QTemporaryDir tmp;
    qint64 result = -1;
    // The progress callback is left empty here, so the export also has to work without one.
    dynamic_cast<IOSDataOperation *>(model.get())->exportToLocal(tmp.path(), 255, {}, [&](qint64 r) {
        result = r;
    });
    QCOMPARE(result, 2);
    QCOMPARE(ExportCheck::filesBelow(tmp.path()), QStringList {page});
    // The list of files cannot show an empty folder, so the media folder beside the page is
    // checked on its own.
    QVERIFY(QFileInfo(QFileInfo(tmp.path() + '/' + page).absolutePath() + "/media").isDir());
    const auto parsed = ExportCheck::Page::parseFile(tmp.path() + '/' + page);
    QVERIFY2(parsed.isClosed(), qPrintable(parsed.unbalancedTag()));
    QCOMPARE(parsed.elements("title").first().text, title);
    // The heading and four records. This holds for FaceTime too, although two of the four are not
    // FaceTime calls: no search has run, and the selected items are exported as they were set.
    QCOMPARE(rowsOf(parsed).size(), 5);
}

void TestCallModels::cancelAfterFirstRow()
{
    for (Kind kind : {Calls, Viber}) { // FaceTime pages come from the same writer
        auto model = makeModel(kind);
        IOSItemList items = fixture(kind);
        for (const auto &item : items)
            item->setSelected(1);
        model->setItems(items);
        QTemporaryDir tmp;
        qint64 result = -1;
        int calls = 0;
        // The callback returns true on its first call, which comes after Ann's row is written;
        // that is why the page below holds one record and not none.
        dynamic_cast<IOSDataOperation *>(model.get())
            ->exportToLocal(
                tmp.path(), 255, [&](qint64, qint64) { return ++calls == 1; }, [&](qint64 r) { result = r; });
        QCOMPARE(result, 1); // cancelled with rows left: a part
        QCOMPARE(calls, 1);
        const QStringList files = ExportCheck::filesBelow(tmp.path());
        QCOMPARE(files.size(), 1);
        const auto page = ExportCheck::Page::parseFile(tmp.path() + '/' + files.first());
        // A cancelled export still has to write the closing tags of its page.
        QVERIFY(page.isClosed());
        const QList<QStringList> rows = rowsOf(page);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).first(), QStringLiteral("Ann"));
    }
}

void TestCallModels::nothingSelectedOrUnwritable()
{
    for (Kind kind : {Calls, FaceTime, Viber}) {
        auto model = makeModel(kind);
        IOSItemList items = fixture(kind);
        model->setItems(items);
        auto *operation = dynamic_cast<IOSDataOperation *>(model.get());
        QTemporaryDir tmp;
        qint64 result = -1;
        // Starting from -1 shows that the 0 came from the callback and not from the initial value.
        operation->exportToLocal(tmp.path(), 255, {}, [&](qint64 r) { result = r; });
        QCOMPARE(result, 0);
        QCOMPARE(ExportCheck::filesBelow(tmp.path()), QStringList());

        // The destination is a file: no folder, no page, result 0.
        items.first()->setSelected(1);
        const QString blocked = tmp.path() + "/blocked";
        QFile file(blocked);
        // Opening for writing creates an empty file, so no folder can be made at that path.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Reset, or the 0 from the first export would hide a callback that never came.
        result = -1;
        operation->exportToLocal(blocked, 255, {}, [&](qint64 r) { result = r; });
        QCOMPARE(result, 0);
        QCOMPARE(ExportCheck::filesBelow(tmp.path()), QStringList {"blocked"});
    }
}

// Runs with a QCoreApplication only, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCallModels)
#include "tst_callmodels.moc"
