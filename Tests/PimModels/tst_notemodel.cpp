// Note model: search over title, date, body and text runs, newest first, the
// text-run conversion, and the page with the attachments in place.

#include "PimFixture.h"

#include "DataManager/IOSNoteModel.h"

#include "Sifterkit/IOSAttachmentItem.h"
#include "Sifterkit/IOSNoteItem.h"

#include <QTest>

using namespace FileFixture;
using namespace PimFixture;

namespace {

// Drives the note model through search, sorting, text-run conversion and export, and checks what
// comes out. The helpers build items, setItems hands them to a model, and then searchTitles or a
// Recorder runs it and keeps what it reports. Export tests parse the written note.html and stop at
// any pageProblem before they look at rows, cells or copied files. Each test builds its own items
// and model, and its own Sandbox where files are written, so no test depends on another having run
// first.
std::shared_ptr<IOSNoteItem> note(
    const QString &title, const QList<IOSNoteContent> &contents = {}, bool selected = true)
{
    auto item = std::make_shared<IOSNoteItem>();
    item->setTitle(title);
    item->setContents(contents);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// The name is made to differ from the device path's file name: "/n/a/IMG.jpg" gets the name
// "named-IMG.jpg". The export tests expect "media/IMG.jpg", so a page or copy that took its name
// from the item would fail them.
IOSNoteContent attachment(int type, const QString &localPath, const QString &devicePath)
{
    auto item = std::make_shared<IOSAttachmentItem>();
    item->setType(type);
    item->setLocalPath(localPath);
    item->setDevicePath(devicePath);
    item->setName(QStringLiteral("named-") + QFileInfo(devicePath).fileName());
    return item;
}

QString pageOf(const Sandbox &box)
{
    return box.exportFolder() + "/Notes/HTML/note.html";
}

} // namespace

class TestNoteModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void sortNewestFirstUndatedLast();
    void htmlFromTextRun_data();
    void htmlFromTextRun();
    void exportPage();
    void exportAttachments();
    void exportResult_data();
    void exportResult();
    void hostileNamesStayInside();
};

void TestNoteModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");
    // The existing type picks by deletion state: 0 leaves the deleted note out, 1 gives only
    // deleted ones, 2 does not filter. Empty text matches every note that passes this choice, so
    // "Gone" is missing here.
    QTest::newRow("empty text") << "" << 0 << QStringList {"Shopping", "Trip", "Unknown"};
    QTest::newRow("title") << "SHOP" << 0 << QStringList {"Shopping"};
    QTest::newRow("date text") << "2020-12" << 0 << QStringList {"Trip"};
    QTest::newRow("body text") << "passport" << 0 << QStringList {"Trip"};
    QTest::newRow("only in a text run") << "eggs" << 0 << QStringList {"Shopping"};
    QTest::newRow("attachment name is not searched") << "receipt" << 0 << QStringList {};
    // The title is taken as stored, not looked up.
    QTest::newRow("stored title Unknown") << "unknown" << 0 << QStringList {"Unknown"};
    QTest::newRow("deleted only") << "" << 1 << QStringList {"Gone"};
    QTest::newRow("deleted by text, all") << "gone" << 2 << QStringList {"Gone"};
}

void TestNoteModel::search()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);
    // The attachment stands between two text runs, so finding "eggs" shows that the search goes on
    // past an attachment to the later runs.
    auto shopping = note(
        "Shopping", {QStringLiteral("milk"), attachment(1, "", "/n/receipt.jpg"), QStringLiteral("eggs")});
    auto trip = note("Trip");
    trip->setStrDate("2020-12-24 08:00");
    trip->setRichText("Pack passport");
    auto gone = note("Gone");
    gone->setIsDeleted(1);
    IOSNoteModel model;
    model.setItems({shopping, trip, note("Unknown"), gone});
    const SearchOutcome outcome = searchTitles(model, text, existingType);
    // The outcome must be reported exactly once, also for the row that matches nothing.
    QCOMPARE(outcome.calls, 1);
    QCOMPARE(outcome.titles, expected);
}

void TestNoteModel::sortNewestFirstUndatedLast()
{
    // The dates are one minute apart, 09:00 for "a" and 08:59 for "b", and the input is in the
    // reverse of the expected order, so a sort that leaves the list alone fails.
    const QDateTime base(QDate(2021, 6, 1), QTime(9, 0), Qt::UTC);
    auto make = [](const QString &title, const QDateTime &date) {
        auto item = note(title);
        // Sorting is tested on the date value; the search and page tests set the date text
        // instead. A new test has to set the one its subject reads.
        item->setDate(date);
        return IOSBaseItemPtr(item);
    };
    IOSNoteModel model;
    QCOMPARE(titles(model.sortItems({make("none", {}), make("b", base.addSecs(-60)), make("a", base)})),
        (QStringList {"a", "b", "none"}));
}

void TestNoteModel::htmlFromTextRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    // Each space turns into its own entity, because HTML would otherwise collapse the two spaces
    // into one.
    QTest::newRow("less-than, two spaces, line break") << "a<b  c\nd"
                                                       << "a&lt;b&nbsp;&nbsp;c<br>d";
    // The ampersand is escaped once only. If "&" were replaced after the other characters, the
    // "&gt;" and "&nbsp;" already written would turn into "&amp;gt;" and "&amp;nbsp;".
    QTest::newRow("greater-than and ampersand") << "x > y & z"
                                                << "x&nbsp;&gt;&nbsp;y&nbsp;&amp;&nbsp;z";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                    << "a<br>b";
    // A paragraph separator gives two breaks, where a line separator or a line feed gives one.
    QTest::newRow("paragraph separator") << QString("a") + QChar(0x2029) + "b"
                                         << "a<br><br>b";
    QTest::newRow("typographic spaces")
        << QString(QChar(0x2002)) + QChar(0x2003) + QChar(0x2009) << "&ensp;&emsp;&thinsp;";
    QTest::newRow("joiners") << QString(QChar(0x200C)) + QChar(0x200D) << "&zwnj;&zwj;";
    QTest::newRow("markup is escaped") << "<script>"
                                       << "&lt;script&gt;";
    QTest::newRow("empty") << ""
                           << "";
}

void TestNoteModel::htmlFromTextRun()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(IOSNoteModel::htmlFromTextRun(text), html);
}

void TestNoteModel::exportPage()
{
    Sandbox box;
    auto first = note("Ideas", {QStringLiteral("one <two>\nthree"), QStringLiteral("& more")});
    first->setStrDate("2021-01-01 10:00");
    auto unknown = note("Unknown");
    unknown->setIsDeleted(1);
    IOSNoteModel model;
    model.setItems({first, unknown, note("skipped", {}, false)});
    // The total counts selected notes: three are set, "skipped" is not selected, which leaves 2.
    // The deleted note counts like any other.
    QCOMPARE(model.totalSize(), 2);
    Recorder rec;
    rec.run(model, box.exportFolder());
    // The list holds one value, so the end is reported once. The value is an outcome and not a
    // count: exportAttachments gets 2 for a single note.
    QCOMPARE(rec.results, QList<qint64> {2});
    // Progress comes as one step per note, not as a running total: two notes give {1, 0} twice
    // rather than {1, 0} and {2, 0}.
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{1, 0}, {1, 0}}));

    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(page.elements("style").first().text.contains(".myimg img"));
    const QList<Row> table = rows(page);
    QCOMPARE(table.size(), 3);
    QCOMPARE(texts(table[0]), (QStringList {"Title", "Date", "Notes"}));
    QCOMPARE(table[0][0].colour, "#4D4D4D");
    QCOMPARE(table[1][0].text, "Ideas");
    QCOMPARE(table[1][1].text, "2021-01-01 10:00");
    const QString nbsp(QChar(0xA0));
    // The text as typed: spaces as non-breaking spaces, the line break as br.
    QCOMPARE(table[1][2].text, "one" + nbsp + "<two>three\n&" + nbsp + "more\n");
    // One break comes from the line feed inside the first run, and one follows each of the two
    // runs: 1 + 2 = 3.
    QCOMPARE(table[1][2].inside("br").size(), 3);
    QCOMPARE(table[1][1].colour, "#4D4D4D");
    QCOMPARE(table[2][0].text, "Unknown");
    // The deleted note is told apart by its title colour; the row itself is exported like the
    // others.
    QCOMPARE(table[2][0].colour, "#F82400");
}

void TestNoteModel::exportAttachments()
{
    Sandbox box;
    // Only files made with makeSource exist. The paths taken from source() further down are never
    // created and stand for attachments absent from the disk.
    const QString photo = box.makeSource("photo");
    const QString video = box.makeSource("video");
    const QString photo2 = box.makeSource("photo2");
    const QString local = box.makeSource("local-only.pdf");
    IOSNoteModel model;
    model.setItems({note("Files",
        {attachment(1, photo, "/n/a/IMG.jpg"), attachment(2, video, "/n/a/clip.mov"),
            attachment(7, box.source("gone"), "/n/a/lost.jpg"),
            attachment(4, box.source("gone2"), "/n/a/lost.pdf"),
            attachment(2, box.source("gone3"), "/n/a/lost.mov"), attachment(1, photo2, "/n/b/IMG.jpg"),
            attachment(4, local, "")})});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Row 0 is the header, so row 1 is the only note, and column 2 holds its contents.
    const Cell body = rows(page).at(1).at(2);
    QStringList hrefs, srcs;
    for (const ExportCheck::Element &a : body.inside("a"))
        hrefs.append(a.attributes.value("href"));
    for (const ExportCheck::Element &img : body.inside("img"))
        srcs.append(img.attributes.value("src"));
    // Present files are linked and shown as the copies themselves (a video
    // too); missing ones show their kind's icon, a picture the photo icon;
    // the second IMG.jpg is numbered; no device path: the local file's name.
    const QStringList expected {"media/IMG.jpg", "media/clip.mov", "media/pic_photo_preview.png",
        "media/pic_app_document.png", "media/preview_video.png", "media/0_IMG.jpg", "media/local-only.pdf"};
    // Links and pictures must give the same list, in the order of the contents. For a missing file
    // the link therefore leads to the icon too.
    QCOMPARE(hrefs, expected);
    QCOMPARE(srcs, expected);
    // Each of the seven attachments is followed by one break, whether its file was found or not.
    QCOMPARE(body.inside("br").size(), 7);
    const QString media = box.exportFolder() + "/Notes/HTML/media/";
    // Comparing the bytes shows which source went to which name; with two files called IMG.jpg,
    // the names alone would not reveal a swap or an overwrite.
    QCOMPARE(readFile(media + "IMG.jpg"), readFile(photo));
    QCOMPARE(readFile(media + "clip.mov"), readFile(video));
    QCOMPARE(readFile(media + "0_IMG.jpg"), readFile(photo2));
    QCOMPARE(readFile(media + "local-only.pdf"), readFile(local));
}

void TestNoteModel::exportResult_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("rows");
    // The row count includes the header, so two notes make 3 rows, and a run cancelled after the
    // first makes 2. A count of -1 means that no page may exist.
    QTest::newRow("all") << 2 << 0 << qint64(2) << 3;
    QTest::newRow("cancelled after the first") << 2 << 1 << qint64(1) << 2;
    QTest::newRow("nothing selected") << 0 << 0 << qint64(0) << -1;
}

void TestNoteModel::exportResult()
{
    QFETCH(int, selected);
    QFETCH(int, cancelAt);
    QFETCH(qint64, result);
    QFETCH(int, rows);
    Sandbox box;
    IOSNoteModel model;
    // The number selects notes from the front: 2 selects both, 0 neither.
    model.setItems({note("a", {}, selected > 0), note("b", {}, selected > 1)});
    Recorder rec;
    rec.cancelAt = cancelAt;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {result});
    // With nothing selected the export must leave no file at all, icons included, so there is no
    // page to parse.
    if (rows < 0) {
        QCOMPARE(filesBelow(box.exportFolder()), QStringList {});
        return;
    }
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The fetched variable hides the fixture function of the same name, hence the qualified call.
    QCOMPARE(PimFixture::rows(page).size(), rows);
}

void TestNoteModel::hostileNamesStayInside()
{
    Sandbox box;
    // The paths climb upwards, end in "..", hold nothing but a separator, mix in backslashes,
    // start with a dot, or contain quotes and angle brackets that would break out of an attribute.
    const QStringList hostile {
        "/n/../../../../escape.jpg", "/n/..", "/", "../x\\..\\y.jpg", "/n/.bashrc", "/n/a\"b'<c>.jpg"};
    QList<IOSNoteContent> contents;
    QList<QByteArray> sources;
    for (int i = 0; i < hostile.size(); ++i) {
        const QString source = box.makeSource(QStringLiteral("h%1").arg(i));
        // The contents are kept because the test does not fix the names of the copies; each copy
        // is recognised by its bytes.
        sources.append(readFile(source));
        contents.append(attachment(1, source, hostile[i]));
    }
    contents.append(QStringLiteral("<img src=x onerror=alert(1)>"));
    IOSNoteModel model;
    model.setItems({note("<script>t</script>", contents)});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(box.strayFiles(), QStringList {});
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pageOf(box));
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(page.elements("script").isEmpty());
    // The attachments bring img elements of their own, so the test looks for the attribute from
    // the text run rather than for the absence of images.
    for (const ExportCheck::Element &img : page.elements("img"))
        QVERIFY(!img.attributes.contains("onerror"));
    QList<QByteArray> copied;
    for (const QString &file : filesBelow(box.exportFolder() + "/Notes/HTML/media")) {
        // The listed paths are relative to the media folder, so a slash would mean that a device
        // path had created a subfolder.
        QVERIFY2(!file.contains('/'), qPrintable(file));
        copied.append(readFile(box.exportFolder() + "/Notes/HTML/media/" + file));
    }
    // An awkward name must not cost the user the file: every source has to be among the copies.
    // Other files in the folder do no harm to this check.
    for (const QByteArray &content : sources)
        QVERIFY(copied.contains(content));
}

QTEST_GUILESS_MAIN(TestNoteModel)
#include "tst_notemodel.moc"
