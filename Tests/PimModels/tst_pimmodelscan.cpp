// From a scanned backup to exported pages: the notes and Safari bookmarks of a
// backup reach their models through the orchestrator; the note page shows the
// body with the picture copied byte for byte from the backup, and the Safari
// page links only web addresses.

#include "BackupFixture.h"
#include "PimFixture.h"

#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSNoteModel.h"
#include "DataManager/IOSSafariBookmarkModel.h"

#include <QTest>

using namespace FileFixture;
using namespace PimFixture;

// Takes a small made-up backup through the whole chain, from database rows to an exported page.
// Each test fills its databases and writes the fixture first, then sets source and data type on an
// IOSDataManager and starts the parse. The parse finishes later, so the test waits on the manager
// and on the model's count before it selects items and exports them. The parsed page is then
// compared with what went into the backup.
class TestPimModelScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scannedNotesExportBack();
    void scannedBookmarksExportBack();
};

void TestPimModelScan::scannedNotesExportBack()
{
    Sandbox box;
    BackupFixture fixture(box.root() + "/backup");
    const QString domain = QStringLiteral("AppDomainGroup-group.com.apple.notes");
    auto &db = fixture.database(
        domain, QStringLiteral("NoteStore.sqlite"), {QStringLiteral("NoteStore-ios17.sqlite")}, true);
    // Core Data stores dates as seconds since the start of 2001 in UTC, not since 1970. This
    // moment is 8158 days and 10 hours later, that is 704887200.
    const double at = BackupFixture::seconds2001(QDateTime(QDate(2023, 5, 4), QTime(10, 0), Qt::UTC));
    // The folder type is what marks a note as deleted: note 11 is put into folder 2 below and
    // carries no other sign of deletion.
    db.exec(QStringLiteral(
        "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE2, ZFOLDERTYPE) VALUES (1, 'Notes', 0), "
        "(2, 'Recently Deleted', 1)"));
    // Character 0xFFFC in the body holds the place of an attachment, and "ATT-1" names the one
    // that belongs there. Body and note refer to each other, so ZNOTE here and ZNOTEDATA in the
    // next insert must agree.
    db.exec(QStringLiteral("INSERT INTO ZICNOTEDATA (Z_PK, ZNOTE, ZDATA) VALUES (1, 10, ?1), (2, 11, ?2)"),
        {BackupFixture::noteBody(
             QString(QStringLiteral("Shopping\nmilk <2> ")) + QChar(0xFFFC) + QStringLiteral(" eggs"),
             {QStringLiteral("ATT-1")}),
            BackupFixture::noteBody(QStringLiteral("Old idea"))});
    // Both notes take the same ?1 as their date, so the date cannot decide their order.
    db.exec(QStringLiteral(
                "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZTITLE1, ZMODIFICATIONDATE1, ZFOLDER, ZNOTEDATA) "
                "VALUES (10, 'Shopping', ?1, 1, 1), (11, 'Old idea', ?1, 2, 2)"),
        {at});
    // The picture is found in steps: ATT-1 is row 20, its ZMEDIA leads to row 21, and that row's
    // identifier and file name appear in the path of the file added below. Changing one of these
    // values breaks the chain.
    db.exec(QStringLiteral(
        "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZIDENTIFIER, ZTYPEUTI, ZNOTE, ZMEDIA) VALUES "
        "(20, 'ATT-1', 'public.jpeg', 10, 21)"));
    db.exec(QStringLiteral(
        "INSERT INTO ZICCLOUDSYNCINGOBJECT (Z_PK, ZIDENTIFIER, ZFILENAME) VALUES (21, 'MEDIA-1', "
        "'photo.jpg')"));
    const QByteArray picture
        = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9") + contentFor("photo");
    fixture.addFile(domain, QStringLiteral("Accounts/LocalAccount/Media/MEDIA-1/1_ABC/photo.jpg"), picture);
    fixture.write();

    IOSDataManager manager;
    manager.setDataSource(DataDisplaySourceITunes);
    manager.setSelectedDataType(IOSDataTypeNote);
    // The model is fetched before the parse and used after it, so the manager has to fill this
    // same object. A wrong type makes the cast null, and the check stops the test before the
    // pointer is used.
    auto *model = qobject_cast<IOSNoteModel *>(manager.noteModel());
    QVERIFY(model);
    manager.startParseWithBackupPath(fixture.folder());
    // The macro keeps the event loop running while it waits, which a plain sleep would not do; it
    // gives up after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isParsing(), 30000);
    // This waits again, since items may reach the model only after parsing has ended.
    QTRY_COMPARE(model->count(), 2);
    // The deleted note comes first.
    QCOMPARE(model->items().first()->isDeleted(), 1);
    for (const IOSBaseItemPtr &item : model->items())
        item->setSelected(1);

    Recorder rec;
    rec.run(*model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    const ExportCheck::Page page = ExportCheck::Page::parseFile(box.exportFolder() + "/Notes/HTML/note.html");
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<Row> table = rows(page);
    QCOMPARE(table.size(), 3);
    QCOMPARE(table[1][0].text, "Old idea");
    QCOMPARE(table[1][0].colour, "#F82400");
    // Row 0 is the header and row 1 the deleted note, so row 2 is "Shopping".
    const Cell body = table[2][2];
    QVERIFY2(body.text.contains("<2>"), qPrintable(body.text));
    QVERIFY(body.text.contains("eggs"));
    const QList<ExportCheck::Element> images = body.inside("img");
    QCOMPARE(images.size(), 1);
    const QString src = images.first().attributes.value("src");
    // The src is relative to the page, so the page's folder is put in front of it before reading.
    QCOMPARE(readFile(box.exportFolder() + "/Notes/HTML/" + src), picture);
}

void TestPimModelScan::scannedBookmarksExportBack()
{
    Sandbox box;
    BackupFixture fixture(box.root() + "/backup", QStringLiteral("14.8"));
    auto &bookmarks = fixture.database(QStringLiteral("HomeDomain"),
        QStringLiteral("Library/Safari/Bookmarks.db"), {QStringLiteral("Safari-Bookmarks-ios14.db")});
    const QString insert = QStringLiteral("INSERT INTO bookmarks (id, parent, type, title, url, order_index, "
                                          "deleted) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // The rows form a tree through their parent ids: the root, two folders below it, and one
    // bookmark in each folder. Type 1 is a folder and type 0 a bookmark, so only two of the five
    // rows become items.
    bookmarks.exec(insert, {0, QVariant(), 1, QStringLiteral("Root"), QVariant(), 0, 0});
    bookmarks.exec(insert, {1, 0, 1, QStringLiteral("BookmarksBar"), QVariant(), 0, 0});
    bookmarks.exec(insert, {2, 0, 1, QStringLiteral("com.apple.ReadingList"), QVariant(), 1, 0});
    bookmarks.exec(
        insert, {3, 1, 0, QStringLiteral("news <b>"), QStringLiteral("https://news.example.com/"), 0, 0});
    // This address must reach the page as text but never as a link, which the checks at the end
    // compare with the https bookmark.
    bookmarks.exec(insert, {4, 2, 0, QStringLiteral("Script"), QStringLiteral("javascript:alert(1)"), 0, 0});
    fixture.write();

    IOSDataManager manager;
    manager.setDataSource(DataDisplaySourceITunes);
    manager.setSelectedDataType(IOSDataTypeSafariBookmark);
    auto *model = qobject_cast<IOSSafariBookmarkModel *>(manager.safariBookmarkModel());
    QVERIFY(model);
    manager.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isParsing(), 30000);
    QTRY_COMPARE(model->count(), 2);
    for (const IOSBaseItemPtr &item : model->items())
        item->setSelected(1);

    Recorder rec;
    rec.run(*model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    const ExportCheck::Page page
        = ExportCheck::Page::parseFile(box.exportFolder() + "/Safari/HTML/Safari.html");
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<Row> table = rows(page);
    QCOMPARE(table.size(), 3);
    // Ordered by title, case-insensitively.
    QCOMPARE(texts(table[1]), (QStringList {"news <b>", "Favorites", "https://news.example.com/"}));
    QCOMPARE(table[1][2].inside("a").first().attributes.value("href"), "https://news.example.com/");
    QCOMPARE(texts(table[2]), (QStringList {"Script", "Reading List", "javascript:alert(1)"}));
    QVERIFY(table[2][2].inside("a").isEmpty());
    // The title "news <b>" would leave a b element in the page if it were written without
    // escaping.
    QVERIFY(page.elements("b").isEmpty());
}

QTEST_GUILESS_MAIN(TestPimModelScan)
#include "tst_pimmodelscan.moc"
