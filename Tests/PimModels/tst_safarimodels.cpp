// Safari bookmark and history models: search, order by title, and their
// pages, where only http, https and mailto addresses become links.

#include "PimFixture.h"

#include "DataManager/IOSSafariBookmarkModel.h"
#include "DataManager/IOSSafariHisrotyModel.h"

#include "Sifterkit/IOSSafariHistoryItem.h"
#include "Sifterkit/IOSSafariItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace FileFixture;
using namespace PimFixture;

namespace {

// Returned as a shared pointer so that a test can keep its own handle and set the deleted flag on
// the item before or after a model takes it. The selection state is stored as the number 1 or 0,
// not as a bool.
std::shared_ptr<IOSSafariItem> bookmark(
    const QString &title, const QString &location, const QString &url, bool selected = true)
{
    auto item = std::make_shared<IOSSafariItem>();
    item->setTitle(title);
    item->setLocation(location);
    item->setUrl(url);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// History items take no location here, which is why the history page checked below has two columns
// where the bookmark page has three.
std::shared_ptr<IOSSafariHistoryItem> visit(const QString &title, const QString &url, bool selected = true)
{
    auto item = std::make_shared<IOSSafariHistoryItem>();
    item->setTitle(title);
    item->setUrl(url);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// In the search tables below, type 0 gives the items not marked deleted, type 1 the deleted ones,
// and type 2 does not shut deleted ones out.
SearchCondition condition(const QString &text, int existingType)
{
    SearchCondition c;
    c.setText(text);
    c.setExistingType(existingType);
    return c;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot with a _data twin once for each row of
// its table. The class has no fields: every test builds its own items and models, so rows and
// tests can run in any order.
class TestSafariModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bookmarkSearch_data();
    void bookmarkSearch();
    void listOrBookmarkBar_data();
    void listOrBookmarkBar();
    void historySearch_data();
    void historySearch();
    void sortByTitle();
    void bookmarkPage();
    void historyPage();
    void links_data();
    void links();
    void exportResult_data();
    void exportResult();
};

// The expected titles stand in the order in which the items were given to the model, so a search
// must filter without reordering. Text is looked for in the title, the address and the location,
// and the location counts both as stored and as shown on the page.
void TestSafariModels::bookmarkSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty text") << "" << 0 << QStringList {"Article", "News", "Docs"};
    QTest::newRow("title") << "news" << 0 << QStringList {"News"};
    // The stored location, com.apple.ReadingList, has no space in it, so this text can match only
    // through the shown name.
    QTest::newRow("reading list, shown name") << "reading list" << 0 << QStringList {"Article"};
    // The stored name has capitals and the search text has none: this row also needs the search to
    // ignore case.
    QTest::newRow("reading list, stored name") << "com.apple.readinglist" << 0 << QStringList {"Article"};
    QTest::newRow("favourites bar, shown name") << "favorites" << 0 << QStringList {"News"};
    QTest::newRow("favourites bar, stored name") << "bookmarksbar" << 0 << QStringList {"News"};
    QTest::newRow("folder") << "work" << 0 << QStringList {"Docs"};
    QTest::newRow("url") << "qt.io" << 0 << QStringList {"Docs"};
    QTest::newRow("deleted only") << "" << 1 << QStringList {"Gone"};
    // Type 2 lets the deleted item through, and then the text still decides: no other item has
    // "gone" in its texts.
    QTest::newRow("all by text") << "gone" << 2 << QStringList {"Gone"};
}

void TestSafariModels::bookmarkSearch()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);
    // Location and address stay empty so that only the title can match a search text. The item is
    // added last, and rows of type 0 must leave it out.
    auto gone = bookmark("Gone", "", "");
    gone->setIsDeleted(1);
    IOSSafariBookmarkModel model;
    model.setItems({bookmark("Article", "com.apple.ReadingList", "https://a.example"),
        bookmark("News", "BookmarksBar", "https://n.example"), bookmark("Docs", "Work", "https://doc.qt.io"),
        gone});
    int calls = 0;
    model.searchWithCondition(condition(text, existingType), [&] { ++calls; });
    // The callback must have run exactly once, and before the search call returned, since no event
    // loop turns in between. The lambda holds a reference to a local counter, so a later call
    // would reach a dead variable.
    QCOMPARE(calls, 1);
    QCOMPARE(titles(model.filteredItems()), expected);
}

// The mapping from a stored location to the name shown on the page. The two special folders are
// renamed; other text, the empty string included, comes back as it is.
void TestSafariModels::listOrBookmarkBar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("reading list") << "com.apple.ReadingList"
                                  << "Reading List";
    QTest::newRow("favourites") << "BookmarksBar"
                                << "Favorites";
    QTest::newRow("other") << "Work"
                           << "Work";
    // The search ignores case but this mapping does not: the lower-case spelling is treated as an
    // ordinary folder name.
    QTest::newRow("case matters") << "bookmarksbar"
                                  << "bookmarksbar";
    QTest::newRow("empty") << ""
                           << "";
}

void TestSafariModels::listOrBookmarkBar()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(IOSSafariBookmarkModel::listOrBookmarkBar(text), expected);
}

// History is searched by title and address. The deleted visit appears only in the row of type 1,
// and a text that matches nothing gives an empty list even when deleted visits are let in.
void TestSafariModels::historySearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty text") << "" << 0 << QStringList {"Home", "Search"};
    QTest::newRow("title") << "HOME" << 0 << QStringList {"Home"};
    QTest::newRow("url") << "q=kittens" << 0 << QStringList {"Search"};
    QTest::newRow("shared part") << "example" << 0 << QStringList {"Home", "Search"};
    QTest::newRow("deleted only") << "" << 1 << QStringList {"Private"};
    QTest::newRow("no match") << "zzz" << 2 << QStringList {};
}

void TestSafariModels::historySearch()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);
    auto hidden = visit("Private", "https://p.example");
    hidden->setIsDeleted(1);
    IOSSafariHisrotyModel model;
    model.setItems(
        {visit("Home", "https://example.com"), visit("Search", "https://s.example.com/?q=kittens"), hidden});
    int calls = 0;
    model.searchWithCondition(condition(text, existingType), [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(titles(model.filteredItems()), expected);
}

// Titles are compared without regard to case and an empty title comes first. "Alpha" and "alpha"
// are equal in this order and keep the places they had to each other in the input, while "beta",
// given first, ends last.
void TestSafariModels::sortByTitle()
{
    IOSSafariBookmarkModel bookmarks;
    QCOMPARE(titles(bookmarks.sortItems({bookmark("beta", "", ""), bookmark("Alpha", "", ""),
                 bookmark("alpha", "", ""), bookmark("", "", "")})),
        (QStringList {"", "Alpha", "alpha", "beta"}));
    // Two visits of one page sit together, in the order reported.
    auto first = visit("Page", "https://e.com/1");
    auto second = visit("page", "https://e.com/2");
    IOSSafariHisrotyModel history;
    const IOSItemList sorted = history.sortItems({first, visit("Other", "https://o.com"), second});
    QCOMPARE(titles(sorted), (QStringList {"Other", "Page", "page"}));
    // The list must hold the very object that was passed in, not a copy. The cast to the base
    // pointer gives both sides of the comparison the same type.
    QCOMPARE(sorted[1], IOSBaseItemPtr(first));
}

// Three selected bookmarks and one unselected go through a full export, and the page is then
// parsed again. Angle brackets and the ampersand must be escaped on writing, or the parsed cells
// would not equal the stored texts.
void TestSafariModels::bookmarkPage()
{
    Sandbox box;
    auto removed = bookmark("Unknown", "BookmarksBar", "javascript:alert(document.cookie)");
    removed->setIsDeleted(1);
    IOSSafariBookmarkModel model;
    model.setItems({bookmark("Read <later>", "com.apple.ReadingList", "example.com/a?x=1&y=2"), removed,
        bookmark(QString("Zero") + QChar(0x200B) + "Width", "Work", ""), bookmark("skipped", "", "", false)});
    // The unselected fourth bookmark does not count, and the export below likewise reports
    // progress three times and writes three rows after the header.
    QCOMPARE(model.totalSize(), 3);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(rec.progress.size(), 3);

    const ExportCheck::Page page
        = ExportCheck::Page::parseFile(box.exportFolder() + "/Safari/HTML/Safari.html");
    const QString problem = pageProblem(page);
    // A failed check returns from the slot, so the cells below are read only from a page in which
    // no problem was found.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(page.elements("title").first().text, "Safari");
    const QList<Row> table = rows(page);
    QCOMPARE(table.size(), 4);
    QCOMPARE(texts(table[0]), (QStringList {"Title", "Location", "URL"}));
    QCOMPARE(texts(table[1]), (QStringList {"Read <later>", "Reading List", "example.com/a?x=1&y=2"}));
    QCOMPARE(table[1][0].colour, "#2b2b2b");
    QCOMPARE(table[1][2].inside("a").first().attributes.value("href"), "http://example.com/a?x=1&y=2");
    QCOMPARE(texts(table[2]), (QStringList {"Unknown", "Favorites", "javascript:alert(document.cookie)"}));
    // A deleted item is told apart by its title colour: #FF6100 here against #2b2b2b for the first
    // row.
    QCOMPARE(table[2][0].colour, "#FF6100");
    QVERIFY(table[2][2].inside("a").isEmpty());
    // Format characters are dropped from the shown texts; no address, no link.
    QCOMPARE(texts(table[3]), (QStringList {"ZeroWidth", "Work", ""}));
    QVERIFY(table[3][2].inside("a").isEmpty());
    // Counted over the whole page, so a link outside the address cells would fail too.
    QCOMPARE(page.elements("a").size(), 1);
}

// The same round trip for history. With no location column the address is in cell 1, where the
// bookmark page has it in cell 2.
void TestSafariModels::historyPage()
{
    Sandbox box;
    auto removed = visit("Gone <i>", "file:///etc/passwd");
    removed->setIsDeleted(1);
    IOSSafariHisrotyModel model;
    model.setItems({visit("Unknown", "www.example.com/x"), removed, visit("Mail", "mailto:a@example.com")});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    // The first number stays 1 for all three visits: each report is a step, not a running total.
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{1, 0}, {1, 0}, {1, 0}}));

    const ExportCheck::Page page
        = ExportCheck::Page::parseFile(box.exportFolder() + "/Safari History/HTML/SafariHistory.html");
    const QString problem = pageProblem(page);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The title "Gone <i>" would create an element here if it were written without escaping.
    QVERIFY(page.elements("i").isEmpty());
    const QList<Row> table = rows(page);
    QCOMPARE(table.size(), 4);
    QCOMPARE(texts(table[0]), (QStringList {"Title", "URL"}));
    // Linked with http:// in front, shown as stored.
    QCOMPARE(texts(table[1]), (QStringList {"Unknown", "www.example.com/x"}));
    QCOMPARE(table[1][1].inside("a").first().attributes.value("href"), "http://www.example.com/x");
    QCOMPARE(texts(table[2]), (QStringList {"Gone <i>", "file:///etc/passwd"}));
    QCOMPARE(table[2][0].colour, "#FF6100");
    QVERIFY(table[2][1].inside("a").isEmpty());
    QCOMPARE(table[3][1].inside("a").first().attributes.value("href"), "mailto:a@example.com");
}

void TestSafariModels::links_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("linked");
    QTest::newRow("http") << "http://example.com" << true;
    QTest::newRow("https") << "https://example.com/p" << true;
    QTest::newRow("mailto") << "mailto:x@example.com" << true;
    QTest::newRow("no scheme") << "example.com" << true;
    QTest::newRow("javascript") << "javascript:void(0)" << false;
    QTest::newRow("file") << "file:///Users/me/secret.txt" << false;
    QTest::newRow("data") << "data:text/html;base64,PHNjcmlwdD4=" << false;
    QTest::newRow("vbscript") << "vbscript:msgbox(1)" << false;
    // The scheme is allowed but the host between the second and third slash is empty, so checking
    // the scheme alone would not be enough.
    QTest::newRow("http without host") << "http:///etc" << false;
}

// Each address goes through both models, so the two pages must follow the same link rule. Both
// exports can share one sandbox because their pages lie in different folders.
void TestSafariModels::links()
{
    QFETCH(QString, url);
    QFETCH(bool, linked);
    Sandbox box;
    IOSSafariBookmarkModel bookmarks;
    bookmarks.setItems({bookmark("b", "", url)});
    IOSSafariHisrotyModel history;
    history.setItems({visit("h", url)});
    Recorder rec;
    rec.run(bookmarks, box.exportFolder());
    rec.run(history, box.exportFolder());
    // The recorder adds one result per run, so two exports leave two values.
    QCOMPARE(rec.results, (QList<qint64> {2, 2}));
    for (const QString &path : {QStringLiteral("/Safari/HTML/Safari.html"),
             QStringLiteral("/Safari History/HTML/SafariHistory.html")}) {
        const ExportCheck::Page page = ExportCheck::Page::parseFile(box.exportFolder() + path);
        const QString problem = pageProblem(page);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(page.elements("a").size(), linked ? 1 : 0);
        // Row 0 is the header, so row 1 is the single item. The address is the last cell in both
        // tables, which lets one check serve pages of three and of two columns. The text must be
        // there whether it is linked or not.
        QCOMPARE(rows(page).at(1).last().text, url);
    }
}

// The result is 2 for a full export, 1 for one cancelled after some rows and 0 when no page was
// made. The rows column counts the header, so three items give 4, and -1 means that no page may
// exist.
void TestSafariModels::exportResult_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<bool>("blockPages");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("rows");
    QTest::newRow("all") << 3 << 0 << false << qint64(2) << 4;
    // Two items were written before the cancel, so the page has 1 + 2 = 3 rows. It must still
    // parse without a problem, which means its closing part is written after a cancel as well.
    QTest::newRow("cancel after two, page closed") << 3 << 2 << false << qint64(1) << 3;
    QTest::newRow("nothing selected") << 0 << 0 << false << qint64(0) << -1;
    QTest::newRow("page not writable") << 3 << 0 << true << qint64(0) << -1;
}

void TestSafariModels::exportResult()
{
    QFETCH(int, selected);
    QFETCH(int, cancelAt);
    QFETCH(bool, blockPages);
    QFETCH(qint64, result);
    // This local hides the fixture function of the same name, which is why the call at the end is
    // written with its namespace.
    QFETCH(int, rows);
    Sandbox box;
    const QString bookmarkPage = box.exportFolder() + "/Safari/HTML/Safari.html";
    const QString historyPage = box.exportFolder() + "/Safari History/HTML/SafariHistory.html";
    if (blockPages) {
        // A file where each page's folder belongs: no page can be made (a
        // taken page name alone only gives the page a numbered name).
        for (const QString &page : {bookmarkPage, historyPage}) {
            const QString htmlFolder = QFileInfo(page).absolutePath();
            // The folder above is made first, for instance Safari, and then a plain file named
            // HTML is put inside it, where the export would need a folder.
            QVERIFY(QDir().mkpath(QFileInfo(htmlFolder).absolutePath()));
            QFile blocker(htmlFolder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
    }
    IOSItemList bookmarks, visits;
    for (int i = 0; i < 3; ++i) {
        // With 3 every item is selected and with 0 none is, so one loop serves all rows of the
        // table.
        bookmarks.append(bookmark(QStringLiteral("b%1").arg(i), "", "", i < selected));
        visits.append(visit(QStringLiteral("v%1").arg(i), "", i < selected));
    }
    IOSSafariBookmarkModel bookmarkModel;
    bookmarkModel.setItems(bookmarks);
    IOSSafariHisrotyModel historyModel;
    historyModel.setItems(visits);
    // Results add up within a recorder, so each model gets its own and each list must hold exactly
    // one value.
    Recorder first;
    first.cancelAt = cancelAt;
    first.run(bookmarkModel, box.exportFolder());
    Recorder second;
    second.cancelAt = cancelAt;
    second.run(historyModel, box.exportFolder());
    QCOMPARE(first.results, QList<qint64> {result});
    QCOMPARE(second.results, QList<qint64> {result});
    if (rows < 0) {
        QVERIFY(!QFileInfo(bookmarkPage).isFile());
        QVERIFY(!QFileInfo(historyPage).isFile());
        return;
    }
    for (const QString &path : {bookmarkPage, historyPage}) {
        const ExportCheck::Page page = ExportCheck::Page::parseFile(path);
        const QString problem = pageProblem(page);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(PimFixture::rows(page).size(), rows);
    }
}

// The models and the page parser need no window system, so the main function creates no GUI
// application.
QTEST_GUILESS_MAIN(TestSafariModels)
#include "tst_safarimodels.moc"
