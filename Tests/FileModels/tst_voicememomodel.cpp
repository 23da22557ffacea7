// Voice memo model: search over title, date, size and duration texts, and the
// export of memos under their titles with progress in bytes.

#include "FileFixture.h"

#include "DataManager/IOSVoiceMemoModel.h"

#include "Sifterkit/IOSVoiceMemoItem.h"

#include <QTest>

using namespace FileFixture;

namespace {

// Returns the concrete type, so that callers can go on to set dates and texts. The size is just
// the number stored in the item: it isn't measured from the file, and some tests pass figures that
// differ from the file's length.
std::shared_ptr<IOSVoiceMemoItem> memo(
    const QString &title, const QString &localPath = QString(), qint64 size = 0, bool selected = true)
{
    auto item = std::make_shared<IOSVoiceMemoItem>();
    item->setTitle(title);
    item->setLocalPath(localPath);
    item->setSize(size);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// Keeps the order of the items, so comparisons of titles also check sorting.
QStringList titles(const IOSItemList &items)
{
    return valuesOf<IOSVoiceMemoItem>(items, &IOSVoiceMemoItem::title);
}

} // namespace

class TestVoiceMemoModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void sortNewestFirstUndatedLast();
    void exportName_data();
    void exportName();
    void exportCopiesWithProgressInBytes();
    void exportResult_data();
    void exportResult();
    void cancelStopsCopying();
    void hostileTitlesStayInside();
};

// The expected titles refer to the three memos built in search(), in the order in which they are
// set there.
void TestVoiceMemoModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << "" << QStringList {"New Recording", "Lecture", "Idea"};
    QTest::newRow("title, other case") << "recording" << QStringList {"New Recording"};
    // Only Lecture has a date text that begins with 2021-06; the other two memos date from 2022
    // and 2020.
    QTest::newRow("date text") << "2021-06" << QStringList {"Lecture"};
    QTest::newRow("size text") << "2.5 MB" << QStringList {"Idea"};
    QTest::newRow("duration text") << "01:02:03" << QStringList {"Lecture"};
    // The sizes 120 KB and 900 KB match and 2.5 MB does not. Both hits keep their item order.
    QTest::newRow("shared part") << "KB" << QStringList {"New Recording", "Lecture"};
    QTest::newRow("none") << "nothing" << QStringList {};
}

void TestVoiceMemoModel::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    auto a = memo("New Recording");
    a->setStrDate("2022-01-02 10:00");
    a->setStrSize("120 KB");
    a->setStrDuration("00:12");
    auto b = memo("Lecture");
    b->setStrDate("2021-06-30 09:00");
    b->setStrSize("900 KB");
    b->setStrDuration("01:02:03");
    auto c = memo("Idea");
    c->setStrDate("2020-12-24 18:00");
    c->setStrSize("2.5 MB");
    c->setStrDuration("00:05");
    c->setIsDeleted(1);
    IOSVoiceMemoModel model;
    model.setItems({a, b, c});
    SearchCondition condition;
    condition.setText(text);
    condition.setExistingType(0); // not read: the deleted memo is found too
    // Checked straight after the search without running an event loop, so the callback must have
    // been called once by the time the search returns.
    int calls = 0;
    model.searchWithCondition(condition, [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(titles(model.filteredItems()), expected);
}

void TestVoiceMemoModel::sortNewestFirstUndatedLast()
{
    const QDateTime base(QDate(2023, 5, 1), QTime(8, 0), Qt::UTC);
    // Places a memo a number of days from the fixed base, with negative numbers for earlier days.
    // The base is in UTC, so the time zone of the machine has no influence.
    auto dated = [&](const QString &title, int days) {
        auto item = memo(title);
        item->setDate(base.addDays(days));
        return IOSBaseItemPtr(item);
    };
    IOSVoiceMemoModel model;
    // The undated memo comes first in the input, so it has to be moved to reach its expected place
    // at the end.
    const IOSItemList input {memo("undated"), dated("old", -3), dated("new", 2), dated("today", 0)};
    QCOMPARE(titles(model.sortItems(input)), (QStringList {"new", "today", "old", "undated"}));
}

void TestVoiceMemoModel::exportName_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("devicePath");
    QTest::addColumn<QString>("expected");
    // The title gives the name and the source gives the extension; the source's own name is
    // dropped.
    QTest::newRow("extension added") << "New Recording"
                                     << "/x/20220102 100000.m4a"
                                     << ""
                                     << "New Recording.m4a";
    // The comparison of extensions ignores case, and the title's own spelling is kept, so no
    // second .m4a is added.
    QTest::newRow("title already has it") << "Talk.M4A"
                                          << "/x/a.m4a"
                                          << ""
                                          << "Talk.M4A";
    // The "5" after the dot is part of the title and not an extension, so .m4a must still be
    // added.
    QTest::newRow("dot inside title") << "Meeting 10.5"
                                      << "/x/a.m4a"
                                      << ""
                                      << "Meeting 10.5.m4a";
    // When neither path has an extension, the title is used alone and none is made up.
    QTest::newRow("source without extension") << "Memo"
                                              << "/x/recording"
                                              << ""
                                              << "Memo";
    // A backup keeps the recording under a hashed name without extension.
    QTest::newRow("extension from the device path") << "Lecture"
                                                    << "/b/99/992df473"
                                                    << "/var/mobile/Media/Recordings/x.m4a"
                                                    << "Lecture.m4a";
    // Without a title the name on the device is preferred to the hashed local name, which would
    // tell the user nothing.
    QTest::newRow("no title, device path name") << ""
                                                << "/b/99/992df473"
                                                << "/var/mobile/Media/Recordings/x.m4a"
                                                << "x.m4a";
    QTest::newRow("no title keeps source name") << ""
                                                << "/x/a.m4a"
                                                << ""
                                                << "a.m4a";
}

void TestVoiceMemoModel::exportName()
{
    QFETCH(QString, title);
    QFETCH(QString, source);
    QFETCH(QString, devicePath);
    QFETCH(QString, expected);
    QCOMPARE(IOSVoiceMemoModel::exportName(title, source, devicePath), expected);
}

// Exports two memos with the same title, one without a title and one that is not selected, and
// checks progress, names and contents together.
void TestVoiceMemoModel::exportCopiesWithProgressInBytes()
{
    Sandbox box;
    const QString a = box.makeSource("one.m4a", 1000);
    const QString b = box.makeSource("two.m4a", 3000);
    const QString c = box.makeSource("20230101 101010.m4a", 10);
    const QString unselected = box.makeSource("three.m4a", 50);
    IOSVoiceMemoModel model;
    model.setItems({memo("New Recording", a, 1000), memo("New Recording", b, 3000), memo("", c, 10),
        memo("Other", unselected, 50, false)});
    // 1000 + 3000 + 10 = 4010. The 50 bytes of the unselected memo are left out.
    QCOMPARE(model.totalSize(), 4010);

    Recorder rec;
    rec.run(model, box.exportFolder());
    // The first number of each pair is the size of that memo and not a running sum; the second is
    // the total of the selection. A caller has to add up the first numbers to get the overall
    // progress.
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{1000, 4010}, {3000, 4010}, {10, 4010}}));
    QCOMPARE(rec.results, QList<qint64> {2});
    const QString folder = box.exportFolder() + "/Voice Memos";
    QCOMPARE(filesBelow(folder),
        (QStringList {"20230101 101010.m4a", "New Recording(1).m4a", "New Recording.m4a"}));
    // Of the two equal titles the first keeps the plain name and the second gets "(1)"; the
    // contents show which source went where.
    QCOMPARE(readFile(folder + "/New Recording.m4a"), readFile(a));
    QCOMPARE(readFile(folder + "/New Recording(1).m4a"), readFile(b));
    QCOMPARE(readFile(folder + "/20230101 101010.m4a"), readFile(c));
}

void TestVoiceMemoModel::exportResult_data()
{
    // Per memo: "p" a present file, "m" a missing file, "e" no path.
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("progressCalls");
    QTest::addColumn<qint64>("result");
    QTest::newRow("all present") << "pp" << 2 << qint64(2);
    // A missing file still reports its bytes as handled.
    QTest::newRow("present and missing") << "pm" << 2 << qint64(1);
    QTest::newRow("missing only") << "m" << 1 << qint64(0);
    // An empty path makes no progress call, yet it lowers the result to 1 although the other memo
    // was copied.
    QTest::newRow("empty path, present") << "ep" << 1 << qint64(1);
}

void TestVoiceMemoModel::exportResult()
{
    QFETCH(QString, kinds);
    QFETCH(int, progressCalls);
    QFETCH(qint64, result);
    Sandbox box;
    IOSItemList items;
    for (int i = 0; i < kinds.size(); ++i) {
        // Each memo gets a path according to its letter and the size 100, so a missing file has a
        // size to report too.
        const QString path = box.sourceOfKind(kinds[i], QStringLiteral("m%1.m4a").arg(i), 100);
        items.append(memo(QStringLiteral("memo %1").arg(i), path, 100));
    }
    IOSVoiceMemoModel model;
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), progressCalls);
    QCOMPARE(rec.results, QList<qint64> {result});
    // The number of copies follows from the row itself, one for each "p", so the table needs no
    // column for it.
    QCOMPARE(filesBelow(box.exportFolder() + "/Voice Memos").size(), int(kinds.count('p')));
}

// Here the cancel comes at the second report: both files handled by then stay, the third is not
// copied, and the result is 1. The stored sizes 1, 2 and 3 play no part in this.
void TestVoiceMemoModel::cancelStopsCopying()
{
    Sandbox box;
    IOSVoiceMemoModel model;
    model.setItems({memo("a", box.makeSource("a.m4a"), 1), memo("b", box.makeSource("b.m4a"), 2),
        memo("c", box.makeSource("c.m4a"), 3)});
    Recorder rec;
    rec.cancelAt = 2;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), 2);
    QCOMPARE(rec.results, QList<qint64> {1});
    QCOMPARE(filesBelow(box.exportFolder()), (QStringList {"Voice Memos/a.m4a", "Voice Memos/b.m4a"}));
}

void TestVoiceMemoModel::hostileTitlesStayInside()
{
    Sandbox box;
    // Covers climbing and absolute paths, names made of dots alone, both kinds of slash, a lone
    // line break and a leading dot.
    const QStringList hostile {
        "../../../escape", "/etc/passwd", "..", ".", "a/../../b", "..\\..\\c", "\n", ".hidden"};
    IOSItemList items;
    QList<QByteArray> contents;
    for (int i = 0; i < hostile.size(); ++i) {
        const QString source = box.makeSource(QStringLiteral("s%1.m4a").arg(i));
        contents.append(readFile(source));
        items.append(memo(hostile[i], source, 1));
    }
    IOSVoiceMemoModel model;
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(box.strayFiles(), QStringList {});
    const QStringList written = filesBelow(box.exportFolder());
    // Eight memos must give eight files, so titles that clean up to the same text still need
    // different names.
    QCOMPARE(written.size(), hostile.size());
    for (const QString &file : written) {
        QVERIFY2(file.startsWith("Voice Memos/") && file.count('/') == 1, qPrintable(file));
        // A leading dot would hide the exported file on Unix systems, so ".hidden" must lose it.
        QVERIFY2(!QFileInfo(file).fileName().startsWith('.'), qPrintable(file));
        // The final names are left open, so a file is accepted when its content is that of one of
        // the sources.
        QVERIFY(contents.contains(readFile(box.exportFolder() + "/" + file)));
    }
}

QTEST_GUILESS_MAIN(TestVoiceMemoModel)
#include "tst_voicememomodel.moc"
