// Voicemail model: search over sender, date and duration texts, newest-first
// order, and the export of audio files named after sender and date.

#include "FileFixture.h"

#include "DataManager/IOSVoiceMailModel.h"

#include "Sifterkit/IOSVoiceMailItem.h"

#include <QTest>

using namespace FileFixture;

namespace {

// Sets the date as text and leaves the item's real date unset, so items built here suit searching
// and export but not ordering. The selection is stored as 1 or 0, and an empty localpath stands
// for a voicemail without audio.
IOSBaseItemPtr voicemail(const QString &sender, const QString &strDate,
    const QString &strDuration = QString(), const QString &localpath = QString(), bool selected = true)
{
    auto item = std::make_shared<IOSVoiceMailItem>();
    item->setSender(sender);
    item->setStrDate(strDate);
    item->setStrDuration(strDuration);
    item->setLocalpath(localpath);
    item->setSelected(selected ? 1 : 0);
    return item;
}

// Reduces the items to their senders, so that one list comparison checks both which items are
// there and in what order.
QStringList senders(const IOSItemList &items)
{
    return valuesOf<IOSVoiceMailItem>(items, &IOSVoiceMailItem::sender);
}

} // namespace

class TestVoiceMailModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data();
    void search();
    void sortNewestFirstUndatedLast();
    void exportName_data();
    void exportName();
    void exportNamesAndCopies();
    void exportResult_data();
    void exportResult();
    void cancelStopsCopying();
    void nothingSelectedDoesNothing();
    void hostileNamesStayInside();
};

// Each row runs against the three voicemails built in search(). The expected lists follow the
// order in which those items are given to the model, not their dates.
void TestVoiceMailModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("existingType");
    QTest::addColumn<QStringList>("expected");
    const QStringList all {"+1 555 0100", "Alice", "Bob"};
    QTest::newRow("empty text keeps all") << "" << 0 << all;
    QTest::newRow("sender") << "555" << 0 << QStringList {"+1 555 0100"};
    QTest::newRow("sender, other case") << "ALICE" << 0 << QStringList {"Alice"};
    QTest::newRow("date text") << "2020/01" << 0 << QStringList {"Alice"};
    // "01:30" is Alice's duration and occurs in none of the three dates, so a hit proves that
    // durations are searched as well.
    QTest::newRow("duration text only") << "01:30" << 0 << QStringList {"Alice"};
    // The durations 00:45 and 00:12 contain "00:". Alice's date ends in "08:00" with no colon
    // after it, so she must not appear.
    QTest::newRow("shared part keeps item order") << "00:" << 0 << QStringList {"+1 555 0100", "Bob"};
    QTest::newRow("no match") << "zzz" << 0 << QStringList {};
    // The state filter is not read: a deleted voicemail is found with
    // "existing only".
    QTest::newRow("state filter ignored") << "bob" << 1 << QStringList {"Bob"};
}

void TestVoiceMailModel::search()
{
    QFETCH(QString, text);
    QFETCH(int, existingType);
    QFETCH(QStringList, expected);
    IOSVoiceMailModel model;
    auto deleted = voicemail("Bob", "2019/07/07 07:07", "00:12");
    deleted->setIsDeleted(1);
    model.setItems({voicemail("+1 555 0100", "2021/05/03 10:20", "00:45"),
        voicemail("Alice", "2020/01/01 08:00", "01:30"), deleted});
    SearchCondition condition;
    condition.setText(text);
    condition.setExistingType(existingType);
    // The counter is compared right after the call with no event loop in between, so the callback
    // has to run exactly once before searchWithCondition returns.
    int calls = 0;
    model.searchWithCondition(condition, [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(senders(model.filteredItems()), expected);
    // This holds for the "no match" row too: the flag tells that a search has been applied, not
    // that it found something.
    QVERIFY(model.hasFilteredItems());
}

// Besides the date order this checks that ties keep their input order: "new" stays before "new
// twin", and "undated1" before "undated2". An unstable sort could swap them.
void TestVoiceMailModel::sortNewestFirstUndatedLast()
{
    IOSVoiceMailModel model;
    // Sets the real date, which voicemail() leaves out. An empty QDateTime makes the item undated.
    auto make = [](const QString &name, const QDateTime &date) {
        auto item = std::make_shared<IOSVoiceMailItem>();
        item->setSender(name);
        item->setDate(date);
        return IOSBaseItemPtr(item);
    };
    const QDateTime base(QDate(2022, 3, 1), QTime(12, 0), Qt::UTC);
    const IOSItemList input {make("undated1", {}), make("old", base.addDays(-10)), make("new", base),
        make("undated2", {}), make("new twin", base), make("middle", base.addDays(-1))};
    QCOMPARE(senders(model.sortItems(input)),
        (QStringList {"new", "new twin", "middle", "old", "undated1", "undated2"}));
}

void TestVoiceMailModel::exportName_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("strDate");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("devicePath");
    QTest::addColumn<QString>("expected");
    // Sender and date are joined with an underscore, and slashes and colons become hyphens, so
    // 2021/05/03 10:20 turns into 2021-05-03 10-20. The extension is .m4a although the source ends
    // in .amr.
    QTest::newRow("slashes and colons") << "+1 555 0100"
                                        << "2021/05/03 10:20"
                                        << "/s/1.amr"
                                        << ""
                                        << "+1 555 0100_2021-05-03 10-20.m4a";
    // With no date the underscore stays, which gives "a-b_" before the extension.
    QTest::newRow("slash in the sender") << "a/b"
                                         << ""
                                         << "/s/1.amr"
                                         << ""
                                         << "a-b_.m4a";
    // A backup stores the audio under a hashed name without extension.
    QTest::newRow("no sender, device path") << ""
                                            << "2021/05/03"
                                            << "/b/20/20ed83be"
                                            << "/var/mobile/Library/Voicemail/7.amr"
                                            << "7.amr";
    // Without a sender the date is not used at all: the file name of the source is taken as it is,
    // including its .amr ending.
    QTest::newRow("no sender, local name") << ""
                                           << "2021/05/03"
                                           << "/s/1.amr"
                                           << ""
                                           << "1.amr";
}

void TestVoiceMailModel::exportName()
{
    QFETCH(QString, sender);
    QFETCH(QString, strDate);
    QFETCH(QString, source);
    QFETCH(QString, devicePath);
    QFETCH(QString, expected);
    QCOMPARE(IOSVoiceMailModel::exportName(sender, strDate, source, devicePath), expected);
}

// Follows four voicemails through a whole export: two that share sender and date, one without a
// sender, and one that is not selected.
void TestVoiceMailModel::exportNamesAndCopies()
{
    Sandbox box;
    const QString a = box.makeSource("a.amr");
    const QString b = box.makeSource("b.amr");
    const QString c = box.makeSource("1234.amr");
    const QString d = box.makeSource("d.amr");
    IOSVoiceMailModel model;
    model.setItems({voicemail("+1 555 0100", "2021/05/03 10:20", "", a),
        voicemail("+1 555 0100", "2021/05/03 10:20", "", b), voicemail("", "2021/05/04 09:00", "", c),
        voicemail("Carol", "2021/05/05 09:00", "", d, false)});
    // The total counts the selected voicemails, not bytes: three of the four are selected.
    QCOMPARE(model.totalSize(), 3);

    Recorder rec;
    rec.run(model, box.exportFolder());
    // The result is a code and not a number of files: three files are copied and 2 is reported.
    // The rows of exportResult_data show 1 for a partial export and 0 when nothing was copied.
    QCOMPARE(rec.results, QList<qint64> {2});
    // Each voicemail reports one unit done and a total of 0, so a caller can't work out a
    // percentage from these pairs alone.
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{1, 0}, {1, 0}, {1, 0}}));

    const QString folder = box.exportFolder() + "/Voicemail";
    QCOMPARE(filesBelow(folder),
        (QStringList {
            "+1 555 0100_2021-05-03 10-20(1).m4a", "+1 555 0100_2021-05-03 10-20.m4a", "1234.amr"}));
    // The first item keeps the plain name and the second gets "(1)". Comparing the contents proves
    // that the copies were not swapped or overwritten.
    QCOMPARE(readFile(folder + "/+1 555 0100_2021-05-03 10-20.m4a"), readFile(a));
    QCOMPARE(readFile(folder + "/+1 555 0100_2021-05-03 10-20(1).m4a"), readFile(b));
    QCOMPARE(readFile(folder + "/1234.amr"), readFile(c));
}

void TestVoiceMailModel::exportResult_data()
{
    // Per voicemail: "p" a present file, "m" a missing file, "e" no path.
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<int>("progressCalls");
    QTest::addColumn<int>("copies");
    QTest::addColumn<qint64>("result");
    QTest::newRow("all present") << "pp" << 2 << 2 << qint64(2);
    // The empty path is skipped without a progress call, while the missing file still makes one.
    // That gives two calls, one copy and the partial result 1.
    QTest::newRow("empty, missing, present") << "emp" << 2 << 1 << qint64(1);
    QTest::newRow("all missing") << "mm" << 2 << 0 << qint64(0);
    // The result is still reported when there was nothing to copy, unlike an export with no
    // selection, which reports nothing.
    QTest::newRow("only empty paths") << "ee" << 0 << 0 << qint64(0);
}

void TestVoiceMailModel::exportResult()
{
    QFETCH(QString, kinds);
    QFETCH(int, progressCalls);
    QFETCH(int, copies);
    QFETCH(qint64, result);
    Sandbox box;
    IOSItemList items;
    for (int i = 0; i < kinds.size(); ++i) {
        // Turns one letter of the row into a path, so "emp" yields three voicemails named s0, s1
        // and s2, each with its own kind of source.
        const QString path = box.sourceOfKind(kinds[i], QStringLiteral("v%1.amr").arg(i));
        items.append(voicemail(QStringLiteral("s%1").arg(i), "2021/01/01", "", path));
    }
    IOSVoiceMailModel model;
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), progressCalls);
    QCOMPARE(rec.results, QList<qint64> {result});
    QCOMPARE(filesBelow(box.exportFolder() + "/Voicemail").size(), copies);
}

// Cancelling at the first progress report leaves the file copied by then in place and ends with 1,
// the same code as a partial export.
void TestVoiceMailModel::cancelStopsCopying()
{
    Sandbox box;
    IOSVoiceMailModel model;
    model.setItems({voicemail("a", "1", "", box.makeSource("a")),
        voicemail("b", "2", "", box.makeSource("b")), voicemail("c", "3", "", box.makeSource("c"))});
    Recorder rec;
    rec.cancelAt = 1;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), 1);
    QCOMPARE(rec.results, QList<qint64> {1});
    // Sender "a" and date "1" give "a_1", and .m4a is added although the source has no extension.
    QCOMPARE(filesBelow(box.exportFolder()), QStringList {"Voicemail/a_1.m4a"});
}

// With no selected item the export ends silently: no result, no progress, and not even the target
// folder is created.
void TestVoiceMailModel::nothingSelectedDoesNothing()
{
    Sandbox box;
    IOSVoiceMailModel model;
    model.setItems({voicemail("a", "1", "", box.makeSource("a"), false)});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QVERIFY(rec.results.isEmpty());
    QVERIFY(rec.progress.isEmpty());
    QVERIFY(foldersBelow(box.exportFolder()).isEmpty());
}

void TestVoiceMailModel::hostileNamesStayInside()
{
    Sandbox box;
    // The explicit length 8 keeps the zero byte inside the name, as 3 + 1 + 4 bytes; without it
    // the string would end at "nul".
    const QStringList hostile {
        "../../../escape", "/tmp/abs", "..", ".", "", "\\..\\x", QString::fromUtf8("nul\0byte", 8), "..\n"};
    IOSItemList items;
    QList<QByteArray> contents;
    for (int i = 0; i < hostile.size(); ++i) {
        const QString source = box.makeSource(QStringLiteral("h%1").arg(i));
        contents.append(readFile(source));
        // The dates carry path parts as well, "/" for even and "../.." for odd items, since the
        // date also goes into the file name.
        items.append(voicemail(hostile[i], i % 2 ? "../.." : "/", "", source));
    }
    IOSVoiceMailModel model;
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(box.strayFiles(), QStringList {});
    const QStringList written = filesBelow(box.exportFolder());
    // One file per voicemail, so names that become equal after cleaning must not overwrite each
    // other.
    QCOMPARE(written.size(), hostile.size());
    QList<QByteArray> copied;
    for (const QString &file : written) {
        // The single slash means that the file lies directly in the Voicemail folder, with no
        // subfolder made from a sender or date.
        QVERIFY2(file.startsWith("Voicemail/") && file.count('/') == 1, qPrintable(file));
        copied.append(readFile(box.exportFolder() + "/" + file));
    }
    // The cleaned names are left open by this test, so the copies are matched with their sources
    // by content.
    for (const QByteArray &content : contents)
        QVERIFY(copied.contains(content));
}

QTEST_GUILESS_MAIN(TestVoiceMailModel)
#include "tst_voicemailmodel.moc"
