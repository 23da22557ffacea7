// Reminder model: search over its texts and its done state, newest alarm
// first, and the page with the attachments in their own column.

#include "PimFixture.h"

#include "DataManager/IOSReminderModel.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSReminderItem.h"

#include <QTest>

using namespace FileFixture;
using namespace PimFixture;

namespace {

// Drives the reminder model through search, sorting, priority names and export. The helpers build
// reminders and attachments, setItems hands them to a model, and searchTitles or a Recorder runs
// it and keeps what it reports. Export tests parse Reminder.html, stop at any pageProblem, and
// then check cells by column position, so a change in column order touches several of them. Each
// test makes its own items and model, and a Sandbox where files are written.
std::shared_ptr<IOSReminderItem> reminder(const QString &title, bool selected = true)
{
    auto item = std::make_shared<IOSReminderItem>();
    item->setTitle(title);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// No name is set, so the names expected in the media folder can only come from the paths.
IOSBaseItemPtr attachment(int type, const QString &localPath, const QString &devicePath)
{
    auto item = std::make_shared<IOSAttachmentItem>();
    item->setType(type);
    item->setLocalPath(localPath);
    item->setDevicePath(devicePath);
    return item;
}

QString pageOf(const Sandbox &box)
{
    return box.exportFolder() + "/Reminders/HTML/Reminder.html";
}

} // namespace

class TestReminderModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void sortNewestFirstUndatedLast();
    void priorityText_data();
    void priorityText();
    void exportRows();
    void exportAttachmentRow();
    void exportResult_data();
    void exportResult();
    void hostileTextsAndNames();
};

void TestReminderModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");
    // The deleted reminder "Old" is missing because type 0 leaves deleted items out; 1 gives only
    // those, and 2 does not filter by deletion.
    QTest::newRow("empty text") << "" << 0 << QStringList {"Milk", "Call mum"};
    QTest::newRow("title") << "milk" << 0 << QStringList {"Milk"};
    QTest::newRow("alarm text") << "07:15" << 0 << QStringList {"Call mum"};
    QTest::newRow("list") << "groceries" << 0 << QStringList {"Milk"};
    QTest::newRow("location") << "station" << 0 << QStringList {"Call mum"};
    QTest::newRow("notes") << "semi-skimmed" << 0 << QStringList {"Milk"};
    QTest::newRow("url") << "shop.example" << 0 << QStringList {"Milk"};
    // "Complete" is inside "Incomplete": every reminder matches it.
    QTest::newRow("complete matches both states") << "complete" << 0 << QStringList {"Milk", "Call mum"};
    // This text tells the states apart, since "Complete" does not contain it. Only the reminder
    // that is not done matches.
    QTest::newRow("incomplete") << "incomplete" << 0 << QStringList {"Call mum"};
    QTest::newRow("deleted only") << "" << 1 << QStringList {"Old"};
    QTest::newRow("all states by text") << "old" << 2 << QStringList {"Old"};
    // Type 2 lets all three reminders through, so the empty result comes from the text alone. It
    // must still be reported once.
    QTest::newRow("no match") << "zzz" << 2 << QStringList {};
}

void TestReminderModel::search()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);
    // Each search word occurs in one field of one reminder, apart from the status words. A row
    // that fails therefore points to the field that is no longer searched.
    auto milk = reminder("Milk");
    milk->setList("Groceries");
    milk->setNote("semi-skimmed");
    milk->setUrl("https://shop.example.com");
    milk->setCompleted(true);
    auto call = reminder("Call mum");
    call->setStrRemindDate("2021-05-01 07:15");
    call->setLocation("Station");
    auto old = reminder("Old");
    old->setIsDeleted(1);
    IOSReminderModel model;
    model.setItems({milk, call, old});
    const SearchOutcome outcome = searchTitles(model, text, existingType);
    // One call per search, however many reminders match, so a caller may treat the first answer as
    // the final one.
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.titles, expected);
}

void TestReminderModel::sortNewestFirstUndatedLast()
{
    const QDateTime base(QDate(2022, 1, 1), QTime(9, 0), Qt::UTC);
    auto make = [](const QString &title, const QDateTime &date) {
        auto item = reminder(title);
        item->setRemindDate(date);
        return IOSBaseItemPtr(item);
    };
    IOSReminderModel model;
    // Undated reminders stand at both ends of the input and must end up last in the order they
    // came, "none" before "none2". This needs a stable sort.
    QCOMPARE(titles(model.sortItems(
                 {make("none", {}), make("old", base), make("new", base.addDays(2)), make("none2", {})})),
        (QStringList {"new", "old", "none", "none2"}));
}

void TestReminderModel::priorityText_data()
{
    QTest::addColumn<qint64>("priority");
    QTest::addColumn<QString>("expected");
    // The values are written as qint64 because Qt Test requires the type of the data to match its
    // column; a plain 1 would be an int.
    QTest::newRow("1") << qint64(1) << "High";
    QTest::newRow("2") << qint64(2) << "Medium";
    QTest::newRow("3") << qint64(3) << "Low";
    // Zero and the values on either side of the range 1 to 3 fall back to "None", so an unexpected
    // number still gives a text.
    QTest::newRow("0") << qint64(0) << "None";
    QTest::newRow("5") << qint64(5) << "None";
    QTest::newRow("-1") << qint64(-1) << "None";
}

void TestReminderModel::priorityText()
{
    QFETCH(qint64, priority);
    QFETCH(QString, expected);
    QCOMPARE(IOSReminderModel::priorityText(priority), expected);
}

void TestReminderModel::exportRows()
{
    Sandbox box;
    auto done = reminder("Pay rent");
    done->setList("Home");
    done->setCompleted(true);
    done->setHasFlag(true);
    done->setPriority(2);
    done->setStrRemindDate("2021-02-01 09:00");
    done->setLocation("Bank");
    done->setUrl("javascript:alert(1)");
    done->setNote("before noon");
    // The empty title and the unset fields show what a bare reminder looks like in the table: the
    // texts stay empty, while status, flag and priority still have a word.
    auto untitled = reminder("");
    untitled->setIsDeleted(1);
    IOSReminderModel model;
    model.setItems({done, untitled, reminder("skipped", false)});
    // Only selected reminders count: three are set, one is not selected, which leaves 2.
    QCOMPARE(model.totalSize(), 2);
    Recorder rec;
    rec.run(model, box.exportFolder());
    // The 2 is the outcome of a finished export, not the number of reminders; exportAttachmentRow
    // gets the same value for one.
    QCOMPARE(rec.results, QList<qint64> {2});
    // Each reminder reports its own step of 1, so a receiver has to add the steps up to get a
    // total.
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{1, 0}, {1, 0}}));

    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(page.elements("body").size() <= 1);
    const QList<Row> table = rows(page);
    // Header, then one row per reminder without attachments.
    QCOMPARE(table.size(), 3);
    QCOMPARE(texts(table[0]),
        (QStringList {"Title", "List", "Status", "Reminder", "Flag Marks", "Priority", "Location", "URL",
            "Notes", "Attachment"}));
    // The first header cell is written without a font element, unlike the second one, so the
    // header cannot be checked with one rule for both.
    QVERIFY(table[0][0].inside("font").isEmpty());
    QCOMPARE(table[0][1].inside("font").size(), 1);
    QCOMPARE(texts(table[1]),
        (QStringList {"Pay rent", "Home", "Complete", "2021-02-01 09:00", "YES", "Medium", "Bank",
            "javascript:alert(1)", "before noon", ""}));
    QCOMPARE(table[1][0].colour, "#2b2b2b");
    // The address is plain text on this page.
    QVERIFY(page.elements("a").isEmpty());
    // An absent title stays empty; the deleted colour marks the row.
    QCOMPARE(texts(table[2]), (QStringList {"", "", "Incomplete", "", "NO", "None", "", "", "", ""}));
    // Every row has as many cells as the header.
    for (const Row &row : table)
        QCOMPARE(row.size(), table[0].size());
    // The deleted colour here is not the one of the note page, which uses #F82400; the two pages
    // cannot share the constant.
    QCOMPARE(table[2][0].colour, "#FF6100");
    // The three icons are always there.
    QCOMPARE(filesBelow(box.exportFolder() + "/Reminders/HTML/media"),
        (QStringList {"pic_app_document.png", "pic_photo_preview.png", "preview_video.png"}));
}

void TestReminderModel::exportAttachmentRow()
{
    Sandbox box;
    const QString photo = box.makeSource("photo");
    const QString video = box.makeSource("video");
    const QString document = box.makeSource("doc");
    const QString secondPhoto = box.makeSource("photo2");
    auto item = reminder("With files");
    // Types 1 and 7 are both treated as pictures, 2 is a video and 4 a document. The two IMG.jpg
    // come from different device folders and would collide in the single media folder. The file at
    // "gone" is never created.
    item->setAttachments({attachment(1, photo, "/var/mobile/a/IMG.jpg"),
        attachment(2, video, "/var/mobile/a/clip.mov"), attachment(4, document, "/var/mobile/a/plan.pdf"),
        attachment(7, box.source("gone"), "/var/mobile/a/gone.jpg"),
        attachment(7, secondPhoto, "/var/mobile/b/IMG.jpg")});
    IOSReminderModel model;
    model.setItems({item});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});

    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<Row> table = rows(page);
    // The attachments sit in the row's own Attachment column.
    QCOMPARE(table.size(), 2);
    // Five attachments must not add cells or rows: the reminder's row stays as wide as the header.
    QCOMPARE(table[1].size(), table[0].size());
    // Column 9 is the tenth and last one, "Attachment".
    QCOMPARE(table[1][9].tag, "td");
    QStringList hrefs, srcs;
    for (const ExportCheck::Element &a : table[1][9].inside("a"))
        hrefs.append(a.attributes.value("href"));
    for (const ExportCheck::Element &img : table[1][9].inside("img"))
        srcs.append(img.attributes.value("src"));
    // Links open the copied files; pictures show themselves, the others their
    // kind's icon; the missing file is left out; the second IMG.jpg is numbered.
    QCOMPARE(hrefs, (QStringList {"media/IMG.jpg", "media/clip.mov", "media/plan.pdf", "media/1_IMG.jpg"}));
    QCOMPARE(srcs,
        (QStringList {
            "media/IMG.jpg", "media/preview_video.png", "media/pic_app_document.png", "media/1_IMG.jpg"}));
    const QString media = box.exportFolder() + "/Reminders/HTML/media/";
    // Names alone would not show whether the second IMG.jpg had replaced the first, so each copy
    // is compared with its own source.
    QCOMPARE(readFile(media + "IMG.jpg"), readFile(photo));
    QCOMPARE(readFile(media + "clip.mov"), readFile(video));
    QCOMPARE(readFile(media + "plan.pdf"), readFile(document));
    QCOMPARE(readFile(media + "1_IMG.jpg"), readFile(secondPhoto));
    // The icon has to be a real image and not an empty file, so its first bytes are compared with
    // the start of the PNG signature. The escape ends before the P, which is not a hex digit.
    QVERIFY(readFile(media + "preview_video.png").startsWith("\x89PNG"));
}

void TestReminderModel::exportResult_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("rows");
    // The rows include the header: three reminders make 4, and a cancelled run with one written
    // makes 2. A count of -1 stands for no page at all.
    QTest::newRow("all") << 3 << 0 << qint64(2) << 4;
    QTest::newRow("cancel after the first keeps a closed page") << 3 << 1 << qint64(1) << 2;
    QTest::newRow("nothing selected") << 0 << 0 << qint64(0) << -1;
}

void TestReminderModel::exportResult()
{
    QFETCH(int, selected);
    QFETCH(int, cancelAt);
    QFETCH(qint64, result);
    QFETCH(int, rows);
    Sandbox box;
    IOSItemList items;
    // The first reminders up to the given number are selected, so 3 selects r0 to r2 and 0 selects
    // none.
    for (int i = 0; i < 3; ++i)
        items.append(reminder(QStringLiteral("r%1").arg(i), i < selected));
    IOSReminderModel model;
    model.setItems(items);
    Recorder rec;
    rec.cancelAt = cancelAt;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {result});
    // Without a selection not even the icons may be written, and the test ends here because there
    // is no page to parse.
    if (rows < 0) {
        QCOMPARE(filesBelow(box.exportFolder()), QStringList {});
        return;
    }
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    // This also runs for the cancelled export, so a page cut short must still be complete HTML.
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The qualified name is needed because the fetched variable hides the function.
    QCOMPARE(PimFixture::rows(page).size(), rows);
}

void TestReminderModel::hostileTextsAndNames()
{
    Sandbox box;
    const QString a = box.makeSource("a");
    const QString b = box.makeSource("b");
    const QString c = box.makeSource("c");
    auto item = reminder("<script>x</script>");
    // The quote and bracket at the start would close an attribute and its tag if the note were
    // written there unescaped.
    item->setNote("\"><b>bold</b>");
    // One path climbs out of the folder, one ends in ".." and so has no usable file name, and one
    // is empty.
    item->setAttachments(
        {attachment(1, a, "../../../../up.jpg"), attachment(2, b, "/var/.."), attachment(4, c, "")});
    IOSReminderModel model;
    model.setItems({item});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(box.strayFiles(), QStringList {});
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(page.elements("script").isEmpty());
    QVERIFY(page.elements("b").isEmpty());
    // The title must come back from the parser exactly as it was set: it is escaped, with nothing
    // stripped.
    QCOMPARE(rows(page).at(1).at(0).text, "<script>x</script>");
    // Three slashes are just enough for "Reminders/HTML/media/name", so a fourth would mean a
    // folder created from a device path.
    for (const QString &file : filesBelow(box.exportFolder()))
        QVERIFY2(file.startsWith("Reminders/HTML/") && file.count('/') <= 3, qPrintable(file));
    // Three icons and three copies make 6. A smaller number would mean that an attachment was
    // dropped or that one copy had overwritten another.
    QCOMPARE(filesBelow(box.exportFolder() + "/Reminders/HTML/media").size(), 6);
}

QTEST_GUILESS_MAIN(TestReminderModel)
#include "tst_remindermodel.moc"
