// Book model: search by name and size text, progress in bytes, and the plain
// copies of the selected books with their result.

#include "PimFixture.h"

#include "DataManager/IOSBookModel.h"

#include "Sifterkit/IOSBookItem.h"

#include <QTest>

using namespace FileFixture;

namespace {

// Builds one book with its byte size and its size text set separately: 2048 gives the text "2048
// B", which the search test relies on. An empty localPath stands for a book without a file to
// copy.
IOSBaseItemPtr book(const QString &name, qint64 size, const QString &localPath = QString(),
    bool selected = true, const QString &devicePath = QString())
{
    auto item = std::make_shared<IOSBookItem>();
    item->setName(name);
    item->setSize(size);
    item->setStrSize(QStringLiteral("%1 B").arg(size));
    item->setLocalPath(localPath);
    item->setDevicePath(devicePath);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// The cast result is used unchecked, so the list may hold nothing but IOSBookItem entries.
QStringList names(const IOSItemList &items)
{
    QStringList out;
    for (const IOSBaseItemPtr &item : items)
        out.append(item_cast<IOSBookItem>(item)->name());
    return out;
}

} // namespace

// Each test fills a fresh model. The export tests also make a Sandbox for sources and output, and
// a Recorder that gathers progress pairs and final results, where 2 means complete, 1 partial and
// 0 nothing copied.
class TestBookModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void keepsReportedOrder();
    void exportCopiesWithBytesProgress();
    void exportResult_data();
    void exportResult();
    void cancelStopsCopying();
    void hostileNamesStayInside();
};

void TestBookModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty text") << "" << 0 << QStringList {"Moby Dick.epub", "Notes.pdf", "Old.epub"};
    QTest::newRow("name") << "moby" << 0 << QStringList {"Moby Dick.epub"};
    QTest::newRow("extension in several") << ".EPUB" << 0 << QStringList {"Moby Dick.epub", "Old.epub"};
    // "204" occurs in "2048 B" but neither in "1000 B" nor "99 B", and no book name holds digits,
    // so a hit can come from the size text alone.
    QTest::newRow("digits of the size text") << "204" << 0 << QStringList {"Notes.pdf"};
    // Books have no state filter: a deleted book is found with "existing only".
    QTest::newRow("state filter not applied") << "old" << 0 << QStringList {"Old.epub"};
    QTest::newRow("no match") << "zzz" << 2 << QStringList {};
}

void TestBookModel::search()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);
    // The one deleted book. It must still turn up under filter 0 in the rows "empty text",
    // "extension in several" and "state filter not applied".
    auto old = book("Old.epub", 99);
    old->setIsDeleted(1);
    IOSBookModel model;
    model.setItems({book("Moby Dick.epub", 1000), book("Notes.pdf", 2048), old});
    SearchCondition condition;
    condition.setText(text);
    condition.setExistingType(existingType);
    // Checked straight after the call, so the handler has to run exactly once before
    // searchWithCondition returns.
    int calls = 0;
    model.searchWithCondition(condition, [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(names(model.filteredItems()), expected);
}

// Sorting by name, with or without regard to case, would give A, b, c, so the unchanged b, A, c
// shows that sortItems leaves the order alone.
void TestBookModel::keepsReportedOrder()
{
    IOSBookModel model;
    QCOMPARE(
        names(model.sortItems({book("b", 1), book("A", 2), book("c", 3)})), (QStringList {"b", "A", "c"}));
}

void TestBookModel::exportCopiesWithBytesProgress()
{
    Sandbox box;
    const QString ten = box.makeSource("ten", 10);
    const QString thirty = box.makeSource("thirty", 30);
    const QString twin = box.makeSource("twin", 12);
    // Its file name carries neither title nor extension, so "Poems.epub" in the output can only
    // come from the device path.
    const QString hashed = box.makeSource("b2/b2f1c0ffee", 7);
    IOSBookModel model;
    model.setItems({book("Guide.epub", 10, ten), book("Story.pdf", 30, thirty), book("Guide.epub", 12, twin),
        // Backups keep files under hashed names: a nameless book
        // takes its device path's file name.
        book("", 7, hashed, true, "/var/mobile/Media/Books/Poems.epub"),
        book("Not selected.epub", 5, box.makeSource("x"), false)});
    // 10 + 30 + 12 + 7 = 59; the unselected book's 5 bytes are left out.
    QCOMPARE(model.totalSize(), 59);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    // Each pair holds the size of the book just handled and the total. The first number is a step,
    // not a running sum: the third pair is 12, not 52.
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{10, 59}, {30, 59}, {12, 59}, {7, 59}}));
    const QString folder = box.exportFolder() + "/Books/";
    // Listed by name rather than in export order: "(" sorts before ".", so Guide(1).epub precedes
    // Guide.epub.
    QCOMPARE(filesBelow(box.exportFolder()),
        (QStringList {"Books/Guide(1).epub", "Books/Guide.epub", "Books/Poems.epub", "Books/Story.pdf"}));
    // The first Guide.epub in the list keeps the plain name and the later one gets the number;
    // comparing contents shows that neither replaced the other.
    QCOMPARE(readFile(folder + "Guide.epub"), readFile(ten));
    QCOMPARE(readFile(folder + "Guide(1).epub"), readFile(twin));
    QCOMPARE(readFile(folder + "Story.pdf"), readFile(thirty));
    QCOMPARE(readFile(folder + "Poems.epub"), readFile(hashed));
}

void TestBookModel::exportResult_data()
{
    // Per selected book: "p" a present file, "m" a missing file, "e" no path.
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("progressCalls");
    QTest::addColumn<int>("copies");
    QTest::addColumn<qint64>("result");
    QTest::newRow("all present") << "pp" << 2 << 2 << qint64(2);
    // A missing file still reports progress but yields no copy, so two calls go with one file and
    // the result drops to partial.
    QTest::newRow("one missing") << "pm" << 2 << 1 << qint64(1);
    QTest::newRow("only one, missing") << "m" << 1 << 0 << qint64(0);
    // An empty path is passed over before progress is reported, yet it still makes the result
    // partial.
    QTest::newRow("empty path skipped without progress") << "ep" << 1 << 1 << qint64(1);
    QTest::newRow("nothing selected") << "" << 0 << 0 << qint64(0);
}

void TestBookModel::exportResult()
{
    QFETCH(QString, kinds);
    QFETCH(int, progressCalls);
    QFETCH(int, copies);
    QFETCH(qint64, result);
    Sandbox box;
    // An unselected book with a present file leads each list. If selection were ignored, each row
    // would show one copy too many.
    IOSItemList items {book("unselected.epub", 3, box.makeSource("u"), false)};
    for (int i = 0; i < kinds.size(); ++i) {
        // Stays empty for "e". For "m" it gets a path at which no file is made.
        QString path;
        if (kinds[i] == 'p')
            path = box.makeSource(QStringLiteral("b%1").arg(i));
        else if (kinds[i] == 'm')
            path = box.source(QStringLiteral("gone%1").arg(i));
        items.append(book(QStringLiteral("book%1.epub").arg(i), 100 + i, path));
    }
    IOSBookModel model;
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {result});
    QCOMPARE(rec.progress.size(), progressCalls);
    QCOMPARE(filesBelow(box.exportFolder()).size(), copies);
}

void TestBookModel::cancelStopsCopying()
{
    Sandbox box;
    IOSBookModel model;
    model.setItems({book("a.epub", 1, box.makeSource("a")), book("b.epub", 2, box.makeSource("b"))});
    Recorder rec;
    rec.cancelAt = 1;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), 1);
    QCOMPARE(rec.results, QList<qint64> {1});
    QCOMPARE(filesBelow(box.exportFolder()), QStringList {"Books/a.epub"});
}

void TestBookModel::hostileNamesStayInside()
{
    Sandbox box;
    // The explicit length 13 keeps the null character and what follows it; without it the string
    // would end at "nul". The last name has 305 characters, more than the 255 that common file
    // systems allow.
    const QStringList hostile {"../../../escape.epub", "/etc/passwd", "..", ".", "", "..\\..\\x.epub",
        QString::fromUtf8("nul\0byte.epub", 13), ".hidden.epub", QString(300, 'a') + ".epub"};
    IOSItemList items;
    QList<QByteArray> contents;
    for (int i = 0; i < hostile.size(); ++i) {
        const QString source = box.makeSource(QStringLiteral("h%1").arg(i));
        contents.append(readFile(source));
        items.append(book(hostile[i], 1, source));
    }
    IOSBookModel model;
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(box.strayFiles(), QStringList {});
    const QStringList written = filesBelow(box.exportFolder());
    // One file per book: no name may be dropped, and no two may end up as the same file.
    QCOMPARE(written.size(), hostile.size());
    QList<QByteArray> copied;
    for (const QString &file : written) {
        // Exactly one slash means directly in Books: "Books/x.epub" passes, "Books/a/x.epub" does
        // not.
        QVERIFY2(file.startsWith("Books/") && file.count('/') == 1, qPrintable(file));
        QVERIFY2(!QFileInfo(file).fileName().startsWith('.'), qPrintable(file));
        copied.append(readFile(box.exportFolder() + "/" + file));
    }
    // The replacement names are left open, so the copies are matched by their bytes instead.
    for (const QByteArray &content : contents)
        QVERIFY(copied.contains(content));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBookModel)
#include "tst_bookmodel.moc"
