// App file model: one folder per app, search by app or inside one app, and
// the export into one subfolder per app domain.

#include "FileFixture.h"

#include "DataManager/IOSAppFileModel.h"
#include "DataManager/IOSDataManager.h"

#include "Sifterkit/IOSAppFileItem.h"

#include <QTest>

using namespace FileFixture;

namespace {

// The extension is taken from the name, so "IMG_1.JPG" gets "JPG" and "b" gets none; the search
// test relies on it. Files are unselected unless the caller says otherwise.
std::shared_ptr<IOSAppFileItem> appFile(const QString &domain, const QString &name,
    const QString &localPath = QString(), qint64 size = 0, bool selected = false)
{
    auto item = std::make_shared<IOSAppFileItem>();
    item->setAppDomain(domain);
    item->setName(name);
    item->setExtension(QFileInfo(name).suffix());
    item->setLocalPath(localPath);
    item->setSize(size);
    item->setSelected(selected ? 1 : 0);
    return item;
}

QStringList names(const IOSItemList &items)
{
    return valuesOf<IOSAppFileItem>(items, &IOSAppFileItem::name);
}

} // namespace

// Each test sets up its own model, and the export tests each get their own sandbox. Results read
// as 2 when every selected file was written, 1 when only some were, and 0 when none was.
class TestAppFileModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void factoryAndGroupsByApp_data();
    void factoryAndGroupsByApp();
    void search_data();
    void search();
    void exportOneSelectedPhoto();
    void exportResult_data();
    void exportResult();
    void cancelLeavesLaterAppsUntouched();
    void nothingSelected();
    void hostileDomainsAndNamesStayInside();
};

// The sizes are chosen so that the two orders differ: by name the files run A, b, c, and by size,
// largest first, they run A (30), c (20), b (10).
void TestAppFileModel::factoryAndGroupsByApp_data()
{
    QTest::addColumn<IOSDataType>("type");
    QTest::addColumn<quint64>("groupType");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QString>("folder");
    // Files: "b" 10 bytes, "A" 30 bytes, "c" 20 bytes, all of one app.
    QTest::newRow("photos by name") << IOSDataType(IOSDataTypeAppPhoto) << quint64(1)
                                    << QStringList {"A", "b", "c"} << "App Photos";
    QTest::newRow("audios by size") << IOSDataType(IOSDataTypeAppAudio) << quint64(3)
                                    << QStringList {"A", "c", "b"} << "App Audios";
    QTest::newRow("videos by size") << IOSDataType(IOSDataTypeAppVideo) << quint64(2)
                                    << QStringList {"A", "c", "b"} << "App Videos";
    QTest::newRow("documents by size") << IOSDataType(IOSDataTypeAppDocument) << quint64(4)
                                       << QStringList {"A", "c", "b"} << "App Documents";
}

void TestAppFileModel::factoryAndGroupsByApp()
{
    QFETCH(IOSDataType, type);
    QFETCH(quint64, groupType);
    QFETCH(QStringList, order);
    QFETCH(QString, folder);
    // Takes the model from the manager instead of constructing it, which checks that the manager
    // provides one for each app file type. The cast gives null for a model of another class, so
    // the check after the loop covers a missing model and a wrong one.
    IOSDataManager manager;
    IOSAppFileModel *model = nullptr;
    for (IOSBaseModel *candidate : manager.dataModels()) {
        if (candidate->type() == type)
            model = qobject_cast<IOSAppFileModel *>(candidate);
    }
    QVERIFY(model);

    Sandbox box;
    // The file of com.two stands between those of com.one, so grouping has to gather files that
    // are not next to each other. Only "b" is selected, and only it may be exported.
    model->setItems({appFile("com.one", "b", box.makeSource("b"), 10, true),
        appFile("com.two", "x", box.makeSource("x"), 5), appFile("com.one", "A", box.makeSource("A"), 30),
        appFile("com.one", "c", box.makeSource("c"), 20)});
    const GroupItemList groups = model->groupItems();
    QCOMPARE(groupNames(groups), (QStringList {"com.one", "com.two"}));
    QCOMPARE(groups[0]->type(), groupType);
    QCOMPARE(groups[1]->type(), groupType);
    QCOMPARE(names(groups[0]->items()), order);

    Recorder rec;
    rec.run(*model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(filesBelow(box.exportFolder()), QStringList {folder + "/com.one/b"});
}

// The search works in two ways. With a folder name it looks for files inside one app, and the list
// of apps stays complete. Without one, the text picks apps by their domain and no file is
// searched.
void TestAppFileModel::search_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("filteredGroups");
    QTest::addColumn<QString>("searchedGroup");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<qint64>("filteredCount");
    const QStringList all {"com.example.camera", "com.other.notes", "org.camera.pro"};
    // "camera" is part of two domains, but only the first app is searched; org.camera.pro must
    // stay without filtered files although its z.jpg would match. The extension is matched without
    // regard to case.
    QTest::newRow("part of a domain, extension")
        << "camera"
        << "jpg" << all << "com.example.camera" << QStringList {"IMG_1.JPG"} << qint64(5);
    QTest::newRow("part of a domain, size text")
        << "camera"
        << "2 kb" << all << "com.example.camera" << QStringList {"b.png"} << qint64(5);
    // With an empty text, every file of the app that was found counts as a match.
    QTest::newRow("part of a domain, no text")
        << "pro"
        << "" << all << "org.camera.pro" << QStringList {"z.jpg"} << qint64(5);
    // No domain contains "Camera" with a capital, so no app is searched. The list of apps is still
    // shown in full, with all five files counted.
    QTest::newRow("folder match is case-sensitive")
        << "Camera"
        << "jpg" << all << QString() << QStringList {} << qint64(5);
    // Unlike the folder name, the text ignores case. The two apps it picks hold 3 and 1 files,
    // which gives 4.
    QTest::newRow("text picks apps by domain")
        << ""
        << "CAMERA" << QStringList {"com.example.camera", "org.camera.pro"} << QString() << QStringList {}
        << qint64(4);
    QTest::newRow("text does not pick files")
        << ""
        << "jpg" << QStringList {} << QString() << QStringList {} << qint64(0);
    QTest::newRow("nothing") << ""
                             << "" << all << QString() << QStringList {} << qint64(5);
}

void TestAppFileModel::search()
{
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(QStringList, filteredGroups);
    QFETCH(QString, searchedGroup);
    QFETCH(QStringList, found);
    QFETCH(qint64, filteredCount);
    auto png = appFile("com.example.camera", "b.png");
    // The size text is set by hand, because the search compares against this text and not against
    // the number of bytes.
    png->setStrSize("2 KB");
    IOSAppFileModel model(IOSDataTypeAppPhoto);
    model.setItems({appFile("com.example.camera", "IMG_1.JPG"), png, appFile("com.example.camera", "c.heic"),
        appFile("com.other.notes", "doc.pdf"), appFile("org.camera.pro", "z.jpg")});
    const GroupItemList groups = model.groupItems();
    // Emptied first, so that the expected list of apps can come only from the search. The groups
    // were fetched before this and are inspected afterwards, so the search must put its matches
    // into these same group objects.
    model.setFilteredGroupItems(GroupItemList {});

    SearchCondition condition;
    condition.setFolderName(folder);
    condition.setText(text);
    int calls = 0;
    model.searchWithCondition(condition, [&] { ++calls; });
    QCOMPARE(calls, 1);
    QCOMPARE(groupNames(model.filteredGroupItems()), filteredGroups);
    for (const GroupItemPtr &group : groups) {
        if (group->name() == searchedGroup)
            QCOMPARE(names(group->filteredItems()), found);
        else
            QVERIFY2(!group->hasFilteredItems(), qPrintable(group->name()));
    }
    // Every file of each shown app counts, matching or not.
    QCOMPARE(model.filteredCount(), filteredCount);
}

// Both apps hold files with the same names but different contents, so copying from the wrong app
// would show. The selected file has 100 + 1 = 101 bytes, which is the whole total and the only
// progress amount.
void TestAppFileModel::exportOneSelectedPhoto()
{
    Sandbox box;
    IOSItemList items;
    QString chosen;
    for (const QString &app : {QStringLiteral("com.first"), QStringLiteral("com.second")}) {
        for (int i = 0; i < 3; ++i) {
            const QString source = box.makeSource(app + QStringLiteral("/p%1.jpg").arg(i), 100 + i);
            const bool select = app == QLatin1String("com.first") && i == 1;
            if (select)
                chosen = source;
            items.append(appFile(app, QStringLiteral("p%1.jpg").arg(i), source, 100 + i, select));
        }
    }
    IOSAppFileModel model(IOSDataTypeAppPhoto);
    model.setItems(items);
    QCOMPARE(model.totalSize(), 101);
    QCOMPARE(names(model.selectedItems()), QStringList {"p1.jpg"});
    // The group answers with an optional list, hence value(). Its selection must agree with the
    // model's own.
    QCOMPARE(names(model.groupItems()[0]->selectedItems().value()), QStringList {"p1.jpg"});

    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{101, 101}}));
    // com.second has no selected file, so not even an empty folder is made for it.
    QCOMPARE(foldersBelow(box.exportFolder()), (QStringList {"App Photos", "App Photos/com.first"}));
    QCOMPARE(filesBelow(box.exportFolder()), QStringList {"App Photos/com.first/p1.jpg"});
    QCOMPARE(readFile(box.exportFolder() + "/App Photos/com.first/p1.jpg"), readFile(chosen));
}

void TestAppFileModel::exportResult_data()
{
    // Per selected file: "p" its file is there; "t" no path but a thumbnail;
    // "m" its file is missing and it has no thumbnail.
    QTest::addColumn<QString>("kinds");
    // Only files that were written get a progress call here, so "pm" makes one call and "mm" none.
    // The photo model differs: it also reports items it found no file for.
    QTest::addColumn<int>("progressCalls");
    QTest::addColumn<qint64>("result");
    QTest::newRow("all there") << "pp" << 2 << qint64(2);
    // A copy made from a thumbnail is a file written, like any other.
    QTest::newRow("file and thumbnail") << "pt" << 2 << qint64(2);
    // A thumbnail counts as a full success in this model, hence 2; the photo model would answer 1.
    QTest::newRow("thumbnail only") << "t" << 1 << qint64(2);
    // A missing file is never "all written", however the others went.
    QTest::newRow("thumbnail and missing") << "tm" << 1 << qint64(1);
    QTest::newRow("file and missing") << "pm" << 1 << qint64(1);
    QTest::newRow("missing only") << "mm" << 0 << qint64(0);
}

void TestAppFileModel::exportResult()
{
    QFETCH(QString, kinds);
    QFETCH(int, progressCalls);
    QFETCH(qint64, result);
    Sandbox box;
    IOSItemList items;
    QStringList sources;
    for (int i = 0; i < kinds.size(); ++i) {
        const QString name = QStringLiteral("f%1.mp3").arg(i);
        // Sizes fall from 10 downwards, so sorting by size leaves the files in the order of the
        // letters in "kinds".
        auto item = appFile("com.player", name, QString(), 10 - i, true);
        if (kinds[i] == 'p') {
            item->setLocalPath(box.makeSource(name));
            sources.append(item->localPath());
        } else if (kinds[i] == 't') {
            // The local path stays empty in this case, so the thumbnail is the only source. In the
            // next case a path is set, but no file is there.
            item->setThumbPath(box.makeSource(name + ".thumb"));
            sources.append(item->thumbPath());
        } else {
            item->setLocalPath(box.source(QStringLiteral("gone%1").arg(i)));
        }
        items.append(item);
    }
    IOSAppFileModel model(IOSDataTypeAppAudio);
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress.size(), progressCalls);
    QCOMPARE(rec.results, QList<qint64> {result});
    const QString folder = box.exportFolder() + "/App Audios/com.player/";
    const QStringList written = filesBelow(folder);
    // Equal numbers mean that a missing source leaves no empty file behind. The copies are then
    // matched by content, so the test does not fix the name given to a copy made from a thumbnail.
    QCOMPARE(written.size(), sources.size());
    QList<QByteArray> copies;
    for (const QString &file : written)
        copies.append(readFile(folder + file));
    for (const QString &source : sources)
        QVERIFY(copies.contains(readFile(source)));
}

void TestAppFileModel::cancelLeavesLaterAppsUntouched()
{
    Sandbox box;
    IOSAppFileModel model(IOSDataTypeAppVideo);
    // Sizes add up to 30 + 20 + 10 = 60. The largest file of com.a goes first, so the one progress
    // call is (30, 60).
    model.setItems({appFile("com.a", "1.mov", box.makeSource("1"), 30, true),
        appFile("com.a", "2.mov", box.makeSource("2"), 20, true),
        appFile("com.b", "3.mov", box.makeSource("3"), 10, true)});
    Recorder rec;
    rec.cancelAt = 1;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.progress, (QList<QPair<qint64, qint64>> {{30, 60}}));
    QCOMPARE(rec.results, QList<qint64> {1});
    // The cancel must stop the second file of the same app as well as the next app. No com.b
    // folder exists, so app folders are made only when their turn comes.
    QCOMPARE(foldersBelow(box.exportFolder()), (QStringList {"App Videos", "App Videos/com.a"}));
    QCOMPARE(filesBelow(box.exportFolder()), QStringList {"App Videos/com.a/1.mov"});
}

// Reports 0 and makes no folder, not even the one for the type. The sandbox creates the export
// folder itself, so the check looks below it.
void TestAppFileModel::nothingSelected()
{
    Sandbox box;
    IOSAppFileModel model(IOSDataTypeAppDocument);
    model.setItems({appFile("com.a", "a.pdf", box.makeSource("a"), 3)});
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {0});
    QVERIFY(rec.progress.isEmpty());
    QVERIFY(foldersBelow(box.exportFolder()).isEmpty());
}

void TestAppFileModel::hostileDomainsAndNamesStayInside()
{
    Sandbox box;
    // "a/b" and "a-b" clean to the same name and must still not share a folder.
    const QStringList domains {"../../escape", "/", "..", ".", "", "a/b", "a-b", "..\\..\\c"};
    // Paired with the domains by position, so both lists must have the same length.
    const QStringList fileNames {
        "../../../x.pdf", "/etc/passwd", "..", ".", "", "a/../../b.pdf", ".hidden", "ok.pdf"};
    IOSItemList items;
    QList<QByteArray> contents;
    for (int i = 0; i < domains.size(); ++i) {
        // The sources get plain names, h0 to h7, so the fixture itself cannot write outside src/.
        // The hostile text is only in the domain and the name of the item.
        const QString source = box.makeSource(QStringLiteral("h%1").arg(i));
        contents.append(readFile(source));
        items.append(appFile(domains[i], fileNames[i], source, 1, true));
    }
    IOSAppFileModel model(IOSDataTypeAppDocument);
    model.setItems(items);
    Recorder rec;
    rec.run(model, box.exportFolder());
    QCOMPARE(rec.results, QList<qint64> {2});
    // The export folder is nested in the sandbox, so a file that climbs out by ".." lands where
    // this listing sees it.
    QCOMPARE(box.strayFiles(), QStringList {});
    const QStringList written = filesBelow(box.exportFolder());
    QCOMPARE(written.size(), domains.size());
    QSet<QString> folders;
    for (const QString &file : written) {
        // Two slashes mean exactly type folder, app folder and file. One more would show that a
        // separator in a domain or name had made a folder of its own.
        QVERIFY2(file.count('/') == 2 && file.startsWith("App Documents/"), qPrintable(file));
        QVERIFY2(!QFileInfo(file).fileName().startsWith('.'), qPrintable(file));
        QVERIFY(contents.contains(readFile(box.exportFolder() + "/" + file)));
        folders.insert(file.section('/', 1, 1));
    }
    // Eight domains must give eight folders, including "", ".", ".." and "/", which have no usable
    // name of their own.
    QCOMPARE(folders.size(), domains.size());
}

QTEST_GUILESS_MAIN(TestAppFileModel)
#include "tst_appfilemodel.moc"
