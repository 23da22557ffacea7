// Calendar model: search over every text of an event, newest-first order, and
// the page with its copied attachments. Also the page helpers the other page
// models share (links, numbered copies).

#include "PimFixture.h"

#include "DataManager/ExportPath.h"
#include "DataManager/HtmlBase.h"
#include "DataManager/IOSCalendarModel.h"
#include "DataManager/IOSDataManager.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSCalendarItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace FileFixture;
using namespace PimFixture;

namespace {

// The export copies from localPath and names the copy after devicePath, or after name when
// devicePath is empty. The search looks at name.
IOSBaseItemPtr attachment(
    const QString &localPath, const QString &devicePath, const QString &name = QString())
{
    auto item = std::make_shared<IOSAttachmentItem>();
    item->setLocalPath(localPath);
    item->setDevicePath(devicePath);
    item->setName(name);
    return item;
}

// Returns the concrete type so that tests can go on setting calendar fields. The deleted flag is
// not set, so the event counts as existing until a test changes that.
std::shared_ptr<IOSCalendarItem> calEvent(const QString &title, bool selected = true)
{
    auto item = std::make_shared<IOSCalendarItem>();
    item->setTitle(title);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// Where the page lands as long as that name is free in the export folder.
QString pageOf(const Sandbox &box)
{
    return box.exportFolder() + "/Calendar/HTML/Calendar.html";
}

} // namespace

// Besides the model, this covers the HtmlBase helpers and the model factory. Exported pages are
// parsed back and split into rows, so expected values are the plain texts after unescaping, not
// the markup. In those rows index 0 is the heading, and columns follow the heading order, with URL
// at 4 and Attachment at 7.
class TestCalendarModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void sortNewestFirstUndatedLast();
    void linkMarkup_data();
    void linkMarkup();
    void copyNumbered();
    void exportPage();
    void exportAttachmentsSameName();
    void exportResult_data();
    void exportResult();
    void cancelClosesPage();
    void hostileTextsAndNames();
    void factoryMakesPageModels();
};

// The filter values are 0 for existing events, 1 for deleted ones and 2 for both. Expected titles
// keep the order in which the events were set, and "" is the untitled event.
void TestCalendarModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty text, existing") << "" << 0 << QStringList {"Dentist", "", "Standup"};
    QTest::newRow("empty text, all") << "" << 2 << QStringList {"Dentist", "", "Standup", "Party"};
    QTest::newRow("deleted only") << "" << 1 << QStringList {"Party"};
    QTest::newRow("title, other case") << "DENT" << 0 << QStringList {"Dentist"};
    // An event without a title is found by the word "Unknown", while its stored title stays empty,
    // which is why "" is expected.
    QTest::newRow("untitled matches Unknown") << "unknown" << 0 << QStringList {""};
    QTest::newRow("start text") << "2021-03-04" << 0 << QStringList {"Dentist"};
    QTest::newRow("end text") << "11:30" << 0 << QStringList {"Dentist"};
    QTest::newRow("location") << "main st" << 0 << QStringList {"Standup"};
    QTest::newRow("url") << "meet.example" << 0 << QStringList {"Standup"};
    QTest::newRow("notes") << "bring card" << 0 << QStringList {"Dentist"};
    QTest::newRow("calendar name") << "work" << 0 << QStringList {"Standup"};
    QTest::newRow("participant") << "carol" << 0 << QStringList {"Standup"};
    QTest::newRow("attachment name") << "agenda" << 0 << QStringList {"Standup"};
    QTest::newRow("deleted event by text") << "cake" << 1 << QStringList {"Party"};
    QTest::newRow("deleted event, existing filter") << "cake" << 0 << QStringList {};
    QTest::newRow("no match") << "zzz" << 2 << QStringList {};
}

void TestCalendarModel::search()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);
    auto dentist = calEvent("Dentist");
    dentist->setStrStartDate("2021-03-04 11:00");
    dentist->setStrEndDate("2021-03-04 11:30");
    dentist->setNote("Bring card");
    auto untitled = calEvent("");
    auto standup = calEvent("Standup");
    standup->setLocation("1 Main St");
    standup->setUrl("https://meet.example.com/x");
    standup->setCalendar("Work");
    // The empty first participant makes the search go on to the second one; the nameless first
    // attachment below does the same for attachments.
    standup->setParticipants({"", "Carol"});
    standup->setAttachments({attachment("", "", ""), attachment("/x/a.pdf", "", "Agenda.pdf")});
    auto party = calEvent("Party");
    party->setNote("cake");
    party->setIsDeleted(1);
    IOSCalendarModel model;
    model.setItems({dentist, untitled, standup, party});
    // The outcome holds the titles left in filteredItems and how often the handler ran, read as
    // soon as the search call returns.
    const SearchOutcome outcome = searchTitles(model, text, existingType);
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.titles, expected);
}

void TestCalendarModel::sortNewestFirstUndatedLast()
{
    // A fixed UTC time keeps the day offsets independent of the local time zone and its clock
    // changes.
    const QDateTime base(QDate(2022, 3, 1), QTime(12, 0), Qt::UTC);
    // Returns the base pointer so that the results can be listed directly as an IOSItemList.
    auto make = [](const QString &title, const QDateTime &date) {
        auto item = calEvent(title);
        item->setStartDate(date);
        return IOSBaseItemPtr(item);
    };
    IOSCalendarModel model;
    // The input is neither in the expected order nor its reverse, and the undated event comes
    // first, so it must be moved to the end. Its empty date is an invalid QDateTime.
    const IOSItemList sorted = model.sortItems({make("undated", {}), make("old", base.addDays(-3)),
        make("new", base), make("middle", base.addDays(-1))});
    QCOMPARE(titles(sorted), (QStringList {"new", "middle", "old", "undated"}));
}

void TestCalendarModel::linkMarkup_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("href"); // empty: shown as text only
    // The "&" has to be escaped in the markup and come back as a plain "&" once parsed.
    QTest::newRow("https") << "https://example.com/a?b=1&c=2"
                           << "https://example.com/a?b=1&c=2";
    QTest::newRow("no scheme gets http") << "www.example.com/x"
                                         << "http://www.example.com/x";
    // A generic URL parser takes "example.com" before the colon for a scheme. The port must not be
    // misread that way, or the link would be lost.
    QTest::newRow("host with port, no scheme") << "example.com:8080/x"
                                               << "http://example.com:8080/x";
    QTest::newRow("mailto") << "mailto:a@example.com"
                            << "mailto:a@example.com";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    // Schemes are compared without regard to case, so capitals must not get a script address
    // through.
    QTest::newRow("javascript, upper case") << "JavaScript:alert('x')"
                                            << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("data") << "data:text/html,<script>x</script>"
                          << "";
    // Not a valid address: shown as text, never as an attribute.
    QTest::newRow("quote breaking out") << "http://e.com/\" onclick=\"x"
                                        << "";
}

void TestCalendarModel::linkMarkup()
{
    QFETCH(QString, url);
    QFETCH(QString, href);
    // The address serves as both link target and visible text, so one string shows how each place
    // is escaped.
    const QString markup = HtmlBase::linkMarkup(url, url);
    // The fragment is wrapped in a minimal page so that the parser can read it. Parsing undoes the
    // escaping, and the checks can use the raw address.
    const ExportCheck::Page page
        = ExportCheck::Page::parseText(("<html><body><p>" + markup + "</p></body></html>").toUtf8());
    const QList<ExportCheck::Element> links = page.elements("a");
    if (href.isEmpty()) {
        QVERIFY(links.isEmpty());
    } else {
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().attributes.value("href"), href);
        // href must be the sole attribute; a quote that ended the value early would show up here
        // as a second one.
        QVERIFY(links.first().attributes.size() == 1);
    }
    // The address is always shown as stored.
    QCOMPARE(page.elements("p").first().text, url);
}

// The wanted name is tried first, then 1_, 2_ and so on until one is free. The copies stay in the
// folder between calls, so each expected name depends on the calls before it.
void TestCalendarModel::copyNumbered()
{
    Sandbox box;
    const QString a = box.makeSource("a.jpg");
    const QString b = box.makeSource("b.jpg");
    const QString c = box.makeSource("c.jpg");
    ExportPath folder(box.exportFolder() + "/m");
    // Takes the first numbered name in advance, so the second copy has to skip from a.jpg past
    // 1_a.jpg to 2_a.jpg.
    QVERIFY(writeFile(box.exportFolder() + "/m/1_a.jpg", "taken"));
    QCOMPARE(QFileInfo(HtmlBase::copyNumbered(folder, a, "a.jpg")).fileName(), "a.jpg");
    QCOMPARE(QFileInfo(HtmlBase::copyNumbered(folder, b, "a.jpg")).fileName(), "2_a.jpg");
    // Names that differ only in case count as taken, since on some file systems they are the same
    // file. A.JPG therefore moves past 1_ and 2_ to 3_, keeping its own capitals.
    QCOMPARE(QFileInfo(HtmlBase::copyNumbered(folder, c, "A.JPG")).fileName(), "3_A.JPG");
    // A source that does not exist gives an empty path, and the folder listing below shows that it
    // leaves no file behind.
    QVERIFY(HtmlBase::copyNumbered(folder, box.source("gone.jpg"), "gone.jpg").isEmpty());
    QCOMPARE(readFile(box.exportFolder() + "/m/a.jpg"), readFile(a));
    QCOMPARE(readFile(box.exportFolder() + "/m/2_a.jpg"), readFile(b));
    QCOMPARE(readFile(box.exportFolder() + "/m/1_a.jpg"), QByteArray("taken"));
    QCOMPARE(filesBelow(box.exportFolder() + "/m"), (QStringList {"1_a.jpg", "2_a.jpg", "3_A.JPG", "a.jpg"}));
}

void TestCalendarModel::exportPage()
{
    Sandbox box;
    // The source is called just "p1"; the copy's name plan.jpg comes from the attachment's device
    // path.
    const QString photo = box.makeSource("p1");
    auto meeting = calEvent("Meeting <b>");
    meeting->setStrStartDate("2021-01-02 10:00");
    meeting->setStrEndDate("2021-01-02 11:00");
    meeting->setLocation("Room & 1");
    meeting->setUrl("example.com/plan");
    meeting->setCalendar("Work");
    meeting->setParticipants({"Ann", "Bob"});
    meeting->setNote("line 'one'");
    meeting->setAttachments({attachment(photo, "/var/mobile/Attachments/plan.jpg"),
        attachment(box.source("missing"), "/var/mobile/gone.jpg")});
    auto removed = calEvent("Unknown");
    removed->setIsDeleted(1);
    removed->setUrl("javascript:alert(1)");
    auto unselected = calEvent("not exported", false);
    IOSCalendarModel model;
    // The deleted event is put first and the unselected one last, so the page should hold the
    // first two in this order.
    model.setItems({removed, meeting, unselected});
    // Counts selected events, not bytes as the book model does.
    QCOMPARE(model.totalSize(), 2);

    Recorder rec;
    rec.run(model, box.exportFolder());
    // The missing attachment does not lower the result: 2 stands for complete as long as the page
    // was written with its rows.
    QCOMPARE(rec.results, QList<qint64> {2});
    // One step per event, with 0 as the second number, although totalSize is 2.
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{1, 0}, {1, 0}}));

    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    // The helper returns an empty string for a good page; otherwise its text becomes the failure
    // message.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(page.elements("title").first().text, "Calendar");
    QCOMPARE(page.elements("body").size(), 1);
    QVERIFY(page.elements("script").isEmpty());
    // The title "Meeting <b>" must arrive as text. Unescaped, it would open a bold element here.
    QVERIFY(page.elements("b").isEmpty());
    const QList<Row> table = rows(page);
    // The heading plus two events. A failed check leaves the test at once, so the row indexes
    // below are not reached with too few rows.
    QCOMPARE(table.size(), 3);
    QCOMPARE(texts(table[0]),
        (QStringList {"Title", "Start Date Time", "End Date Time", "Location", "URL", "Calendar",
            "Invited People", "Attachment", "Notes"}));

    // The deleted event in the deleted colour; its script address stays text.
    QCOMPARE(texts(table[1]), (QStringList {"Unknown", "", "", "", "javascript:alert(1)", "", "", "", ""}));
    QCOMPARE(table[1][0].colour, "#FF6100");
    QVERIFY(table[1][4].inside("a").isEmpty());

    const Row &row = table[2];
    // Each participant is written with a ";" in front, hence the leading one in ";Ann;Bob". The
    // attachment cell has no text because it holds just a link around or beside an image.
    QCOMPARE(texts(row),
        (QStringList {"Meeting <b>", "2021-01-02 10:00", "2021-01-02 11:00", "Room & 1", "example.com/plan",
            "Work", ";Ann;Bob", "", "line 'one'"}));
    QCOMPARE(row[0].colour, "#2b2b2b");
    QCOMPARE(row[4].inside("a").first().attributes.value("href"), "http://example.com/plan");
    // One attachment copied (the missing one is left out), linked and shown.
    const QList<ExportCheck::Element> links = row[7].inside("a");
    QCOMPARE(links.size(), 1);
    QCOMPARE(links.first().attributes.value("href"), "media/plan.jpg");
    QCOMPARE(links.first().attributes.value("target"), "_blank");
    QCOMPARE(row[7].inside("img").first().attributes.value("src"), "media/plan.jpg");
    QCOMPARE(filesBelow(box.exportFolder()),
        (QStringList {"Calendar/HTML/Calendar.html", "Calendar/HTML/media/plan.jpg"}));
    QCOMPARE(readFile(box.exportFolder() + "/Calendar/HTML/media/plan.jpg"), readFile(photo));
}

// The media folder is shared by the events of a page, so equal names from different events
// collide. The second copy becomes 1_IMG_1.jpg, and its row must point to that name, not to the
// first event's picture.
void TestCalendarModel::exportAttachmentsSameName()
{
    Sandbox box;
    const QString first = box.makeSource("first");
    const QString second = box.makeSource("second");
    auto a = calEvent("a");
    a->setAttachments({attachment(first, "/var/mobile/x/IMG_1.jpg")});
    auto b = calEvent("b");
    // No device path: the attachment's name is used.
    b->setAttachments({attachment(second, "", "IMG_1.jpg")});
    IOSCalendarModel model;
    model.setItems({a, b});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<Row> table = rows(page);
    QCOMPARE(table[1][7].inside("img").first().attributes.value("src"), "media/IMG_1.jpg");
    QCOMPARE(table[2][7].inside("img").first().attributes.value("src"), "media/1_IMG_1.jpg");
    QCOMPARE(readFile(box.exportFolder() + "/Calendar/HTML/media/IMG_1.jpg"), readFile(first));
    QCOMPARE(readFile(box.exportFolder() + "/Calendar/HTML/media/1_IMG_1.jpg"), readFile(second));
}

void TestCalendarModel::exportResult_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("blockPage");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("progressCalls");
    QTest::newRow("two events") << 2 << false << qint64(2) << 2;
    QTest::newRow("nothing selected writes nothing") << 0 << false << qint64(0) << 0;
    // A folder where the page should go: the page cannot be written.
    QTest::newRow("page not writable") << 1 << true << qint64(0) << 1;
}

void TestCalendarModel::exportResult()
{
    QFETCH(int, selected);
    QFETCH(bool, blockPage);
    QFETCH(qint64, result);
    QFETCH(int, progressCalls);
    Sandbox box;
    if (blockPage) {
        // A file where the page's folder belongs: no page can be made (a
        // taken page name alone only gives the page a numbered name).
        const QString htmlFolder = QFileInfo(pageOf(box)).absolutePath();
        // Makes the parent folder alone, so that the name of the page's own folder is still free
        // for the blocking file.
        QVERIFY(QDir().mkpath(QFileInfo(htmlFolder).absolutePath()));
        QFile blocker(htmlFolder);
        // Opening for writing creates the file. It is closed at the end of the block and stays on
        // disk during the export.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    // With one selected event it is this one, with two it is both, with none neither. In the "two
    // events" row the missing attachment must still allow a result of 2.
    auto missingFile = calEvent("with a missing attachment", selected > 0);
    missingFile->setAttachments({attachment(box.source("gone.jpg"), "/d/gone.jpg")});
    IOSCalendarModel model;
    model.setItems({missingFile, calEvent("plain", selected > 1)});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {result});
    QCOMPARE(rec.progress.size(), progressCalls);
    if (selected == 0)
        QCOMPARE(foldersBelow(box.exportFolder()), QStringList {});
}

// The cancel comes with the second progress call, when the row for "two" is already written. The
// page must still get its closing tags, so it holds the heading, "one" and "two", but not "three".
void TestCalendarModel::cancelClosesPage()
{
    Sandbox box;
    IOSCalendarModel model;
    model.setItems({calEvent("one"), calEvent("two"), calEvent("three")});
    Recorder rec;
    rec.cancelAt = 2;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {1}); // a cancel with rows left is a part
    QCOMPARE(rec.progress.size(), 2);
    // Parsed like a finished page: an element left open by the early stop would be reported as a
    // problem.
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<Row> table = rows(page);
    QCOMPARE(table.size(), 3);
    QCOMPARE(table[2][0].text, "two");
}

void TestCalendarModel::hostileTextsAndNames()
{
    Sandbox box;
    // Covers climbing paths, absolute paths, dot names, backslashes, a hidden name, a null
    // character kept by the explicit length 8, and quotes and angle brackets that matter in the
    // markup as well as on disk.
    const QStringList hostile {"../../../escape.jpg", "..", ".", "/etc/passwd", "..\\..\\x.jpg", ".hidden",
        QString::fromUtf8("nul\0byte", 8), "a\"b'c<d>.jpg"};
    IOSItemList attachments;
    QList<QByteArray> contents;
    for (int i = 0; i < hostile.size(); ++i) {
        const QString source = box.makeSource(QStringLiteral("h%1").arg(i));
        contents.append(readFile(source));
        // Half by device path, half by name.
        attachments.append(i % 2 ? attachment(source, "", hostile[i]) : attachment(source, hostile[i]));
    }
    // Each text aims at a different spot: the title at a script element, the calendar name at
    // ending an attribute with a quote, the participant at a plain tag.
    auto evil = calEvent("<script>alert('t')</script>");
    evil->setCalendar("\"><img src=x onerror=alert(1)>");
    evil->setParticipants({"<i>p</i>"});
    evil->setAttachments(attachments);
    IOSCalendarModel model;
    model.setItems({evil});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(box.strayFiles(), QStringList {});

    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The script check covers the title and the "i" check below the participant; the calendar name
    // is compared as text in column 5.
    QVERIFY(page.elements("script").isEmpty());
    QVERIFY(page.elements("i").isEmpty());
    const Row row = rows(page).at(1);
    QCOMPARE(row[0].text, "<script>alert('t')</script>");
    QCOMPARE(row[5].text, "\"><img src=x onerror=alert(1)>");
    // One image per attachment, even for names such as ".." that have no picture extension.
    QCOMPARE(row[7].inside("img").size(), hostile.size());
    for (const ExportCheck::Element &img : page.elements("img"))
        QVERIFY2(!img.attributes.contains("onerror"), qPrintable(img.attributes.value("src")));

    // Every attachment landed directly in the media folder, whole.
    QList<QByteArray> copied;
    for (const QString &file : filesBelow(box.exportFolder())) {
        // The page itself is skipped, so that just the copied attachments are compared.
        if (file.endsWith(".html"))
            continue;
        // Three slashes put a file directly in media; a fourth would mean that a name had created
        // a subfolder.
        QVERIFY2(file.startsWith("Calendar/HTML/media/") && file.count('/') == 3, qPrintable(file));
        copied.append(readFile(box.exportFolder() + "/" + file));
    }
    // Equal counts rule out lost or overwritten copies. The contents are then matched by bytes,
    // since the final names are not fixed here.
    QCOMPARE(copied.size(), contents.size());
    for (const QByteArray &content : contents)
        QVERIFY(copied.contains(content));
}

// Checks that each data type yields its own model class, that the model reports the same type
// back, and that it can be used for exporting.
void TestCalendarModel::factoryMakesPageModels()
{
    const QList<std::pair<IOSDataType, QString>> expected {{IOSDataTypeCalendar, "IOSCalendarModel"},
        {IOSDataTypeReminder, "IOSReminderModel"}, {IOSDataTypeNote, "IOSNoteModel"},
        {IOSDataTypeBook, "IOSBookModel"}, {IOSDataTypeSafariBookmark, "IOSSafariBookmarkModel"},
        {IOSDataTypeSafariHistory, "IOSSafariHisrotyModel"}};
    for (const auto &[type, className] : expected) {
        // No parent is passed, so the unique_ptr is the sole owner and deletes the model at the
        // end of each round.
        std::unique_ptr<IOSBaseModel> model(IOSDataManager::makeModelForType(type, nullptr));
        // The class name comes from Qt's meta object, so the strings above must match the declared
        // names letter for letter.
        QCOMPARE(QString(model->metaObject()->className()), className);
        QCOMPARE(model->type(), type);
        // The cast looks at the object's real type and gives null if the model does not also
        // implement the operation interface.
        QVERIFY(dynamic_cast<IOSDataOperation *>(model.get()));
    }
}

QTEST_GUILESS_MAIN(TestCalendarModel)
#include "tst_calendarmodel.moc"
