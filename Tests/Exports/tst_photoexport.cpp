// The photo model: ordering, search and counts through its groups, and its
// export from files and straight from the scanned device.

#include "ExportCheck.h"

#include "DataManager/IOSPhotoModel.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Sifterkit/IOSPhotoItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the parent folders first, because QFile::open does not make missing ones. The path comes
// back even when the file could not be opened, so a call can sit inside the arguments of photo();
// a failed write then shows up later as a missing source.
QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// A file that cannot be opened reads as empty, the same as an empty file. Callers therefore
// compare against text that is not empty, so a missing file fails the comparison.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The defaults make a selected photo of size 10 with no paths, which is enough for the sorting and
// search tests. Export tests pass paths, and pass false for an item that must stay behind.
IOSPhotoItemPtr photo(const QString &name, const QString &local = QString(), const QString &thumb = QString(),
    qint64 size = 10, bool selected = true)
{
    auto p = std::make_shared<IOSPhotoItem>();
    p->setName(name);
    p->setLocalPath(local);
    p->setThumbPath(thumb);
    p->setSize(size);
    p->setSelected(selected ? 1 : 0);
    return p;
}

// Keeps every call rather than the last one, so a test can tell a completion that came once from
// one that came twice or not at all.
struct ExportRun
{
    QList<std::pair<qint64, qint64>> progress;
    QList<qint64> results;
};

// Both handlers write into a local that is returned straight after the export call, so the model
// has to report before exportToLocal returns. With cancelAfter at -1 the export is never
// cancelled.
ExportRun runExport(IOSPhotoModel &model, const QString &folder, int cancelAfter = -1)
{
    ExportRun run;
    // The progress call is recorded before the limit is tested, so the call that cancels is itself
    // in the list. With cancelAfter 1, the first call makes the size 1, 1 >= 1 holds, and the
    // handler answers true.
    model.exportToLocal(
        folder, 255,
        [&](qint64 amount, qint64 total) {
            run.progress.append({amount, total});
            return cancelAfter >= 0 && run.progress.size() >= cancelAfter;
        },
        [&](qint64 result) { run.results.append(result); });
    return run;
}

// The backend hangs off the one shared device manager, so a connected device outlives the test
// that connected it until cleanup() runs.
SimulatedDeviceBackend *backend()
{
    return IOSDeviceManager::shareManager()->simulatedBackend();
}

// Builds a simulated phone from a folder. device.json has to be in place before connect(), which
// is handed only the folder. The tests put the phone's files under media/ in the same folder, and
// a photo's device path is relative to that. The manager may list the device only later, so
// callers wait with QTRY_ before exporting.
IOSDevicePtr connectDevice(const QString &folder, const QString &udid)
{
    QJsonObject json;
    json.insert("udid", udid);
    json.insert("name", QString("Phone " + udid));
    json.insert("productType", "iPhone10,3");
    json.insert("serialNumber", QString("SN" + udid));
    json.insert("iOSVersion", "16.4.1");
    json.insert("state", 1);
    writeFile(folder + "/device.json", QJsonDocument(json).toJson());
    return backend()->connect(folder);
}

} // namespace

// Each test builds its own model and temporary folder, so the device manager is the only state the
// tests share. Export results read as 2 when every selected photo was written from its original, 1
// when only part was or a thumbnail stood in, and 0 when nothing was written.
class TestPhotoExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void sortNewestFirst();
    void searchAndCountThroughGroups();
    void exportFromFiles_data();
    void exportFromFiles();
    void thumbnailKeepsItsFormat();
    void nothingSelected();
    void hostileNamesStayInside();
    void videoFolder();
    void exportFromScannedDevice();
    void otherDeviceNeverServesFiles();
    void unknownScannedDevice();
};

// Qt Test runs this after every test function and every data row. The wait lets the event loop run
// until the manager's list is empty; without it a phone from one test could still serve files in
// the next.
void TestPhotoExport::cleanup()
{
    backend()->disconnectAll();
    QTRY_VERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
}

// The undated photo is passed first and must come out last, and the two dated ones are passed
// oldest first, so a sort that leaves its input alone fails.
void TestPhotoExport::sortNewestFirst()
{
    auto none = photo("none");
    auto old = photo("old");
    old->setDate(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    auto recent = photo("recent");
    recent->setDate(QDateTime(QDate(2021, 5, 3), QTime(0, 0), Qt::UTC));
    IOSPhotoModel model;
    const IOSItemList sorted = model.sortItems({none, old, recent});
    QCOMPARE(sorted, (IOSItemList {recent, old, none}));
}

// The deleted photo gets no group title and forms a group of its own beside "March" and "April",
// which makes three groups for four photos.
void TestPhotoExport::searchAndCountThroughGroups()
{
    auto d1 = photo("IMG_0001.JPG");
    d1->setIsDeleted(1);
    auto a1 = photo("IMG_0002.JPG");
    a1->setGroupTitle("March");
    auto a2 = photo("beach.JPG");
    a2->setGroupTitle("March");
    auto b1 = photo("IMG_0003.JPG");
    b1->setGroupTitle("April");
    IOSPhotoModel model;
    model.setItems({d1, a1, a2, b1});
    QCOMPARE(model.groupItems().size(), 3);
    QCOMPARE(model.count(), 4);
    QCOMPARE(model.deletedCount(), 1);

    // Existing type 0 asks for existing photos, 1 for deleted ones and 2 for both. The lower-case
    // text has to find the upper-case IMG_ names.
    SearchCondition c;
    c.setText("img");
    c.setExistingType(0);
    bool called = false;
    // The flag is read right after the call, so the search must finish and report before it
    // returns.
    model.searchWithCondition(c, [&] { called = true; });
    QVERIFY(called);
    // Existing IMG_ items are in "March" and "April"; counts cover the whole groups.
    QCOMPARE(model.filteredGroupItems().size(), 2);
    // "beach.JPG" does not match and is missing from the group's filtered items, yet the next
    // check still counts it: two photos in "March" and one in "April" give 3.
    QCOMPARE(model.filteredGroupItems().first()->filteredItems(), (IOSItemList {a1}));
    QCOMPARE(model.filteredCount(), 3);
    QCOMPARE(model.filteredDeletedCount(), 0);

    // Only the untitled group holds a deleted photo, so both counts drop to 1. The empty
    // completion handler must be accepted.
    c.setExistingType(1);
    model.searchWithCondition(c, {});
    QCOMPARE(model.filteredCount(), 1);
    QCOMPARE(model.filteredDeletedCount(), 1);

    // Type 2 lets both states through, so the zero is owed to the text alone.
    c.setText("no such photo");
    c.setExistingType(2);
    model.searchWithCondition(c, {});
    QCOMPARE(model.filteredCount(), 0);
}

// The names in "written" must stand in the order in which filesBelow lists them. Here that is
// character code order: "(" sorts before "." and capitals before small letters.
void TestPhotoExport::exportFromFiles_data()
{
    QTest::addColumn<QStringList>("names");
    // Per item: "local", "thumb" (only a thumbnail) or "none".
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("cancelAfter");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<QStringList>("written");

    // Clashes are judged without regard to case: "img_0001.jpg" is the third of its name, so it
    // gets (2) but keeps its own spelling. The .pic file is written with the extension .png.
    QTest::newRow("all copied, same names kept apart")
        << QStringList {"IMG_0001.JPG", "IMG_0001.JPG", "raw.pic", "img_0001.jpg"}
        << QStringList {"local", "local", "local", "local"} << -1 << qint64(2)
        << QStringList {"IMG_0001(1).JPG", "IMG_0001.JPG", "img_0001(2).jpg", "raw.png"};
    // A thumbnail stands in for a missing original: named as a thumbnail,
    // counted as a part.
    QTest::newRow("thumbnail for a missing original")
        << QStringList {"IMG_0001.JPG", "img_0002.jpg"} << QStringList {"local", "thumb"} << -1 << qint64(1)
        << QStringList {"IMG_0001.JPG", "img_0002_thumbnail"};
    // A photo with neither file lowers the result to 1 and leaves nothing in the folder, but it
    // still gets its progress call.
    QTest::newRow("second item has no file")
        << QStringList {"a.jpg", "b.jpg"} << QStringList {"local", "none"} << -1 << qint64(1)
        << QStringList {"a.jpg"};
    // The progress call comes after the copy, so a.jpg is already written when the handler
    // cancels. The result is then 1, although nothing failed.
    QTest::newRow("cancel after the first of three")
        << QStringList {"a.jpg", "b.jpg", "c.jpg"} << QStringList {"local", "local", "local"} << 1
        << qint64(1) << QStringList {"a.jpg"};
    QTest::newRow("nothing there") << QStringList {"a.jpg"} << QStringList {"none"} << -1 << qint64(0)
                                   << QStringList {};
}

// Checks that the copy's extension follows the thumbnail's content. Neither name can supply it:
// the photo is called .HEIC and the thumbnail file has no extension.
void TestPhotoExport::thumbnailKeepsItsFormat()
{
    // The camera roll's original is a HEIC file; the backup holds only its
    // JPEG thumbnail (as the photo database's thumbnail files are).
    QTemporaryDir tmp;
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString thumb = tmp.filePath("src/5005.JPG");
    QDir().mkpath(tmp.filePath("src"));
    QVERIFY(picture.save(thumb, "JPEG"));
    // The picture is saved with an extension first and loses it here, so the format can be found
    // only by looking into the file.
    QFile::rename(thumb, tmp.filePath("src/5005"));
    IOSPhotoModel model;
    model.setItems({photo("IMG_0001.HEIC", tmp.filePath("src/missing"), tmp.filePath("src/5005"), 100)});
    const QString out = tmp.filePath("export");
    QCOMPARE(runExport(model, out).results, QList<qint64> {1});
    QCOMPARE(ExportCheck::filesBelow(out + "/Photos"), QStringList {"IMG_0001_thumbnail.jpg"});
    QCOMPARE(QImageReader(out + "/Photos/IMG_0001_thumbnail.jpg").format(), QByteArray("jpeg"));
}

void TestPhotoExport::exportFromFiles()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, files);
    QFETCH(int, cancelAfter);
    QFETCH(qint64, result);
    QFETCH(QStringList, written);

    QTemporaryDir tmp;
    IOSItemList items;
    qint64 total = 0;
    // Sizes of 100 + i tell the items apart in the progress calls. Four items make a total of 100
    // + 101 + 102 + 103 = 406, and files that are missing count towards it too.
    for (int i = 0; i < names.size(); ++i) {
        const QString local = files.at(i) == "local" ? writeFile(tmp.filePath(QString("src/l%1").arg(i)), "L")
                                                     : tmp.filePath("src/missing");
        const QString thumb = files.at(i) == "thumb" ? writeFile(tmp.filePath(QString("src/t%1").arg(i)), "T")
                                                     : tmp.filePath("src/missing");
        items << photo(names.at(i), local, thumb, 100 + i);
        total += 100 + i;
    }
    // An unselected photo with a real file behind it. If the model took it in, the total would be
    // 5 too high and an extra file would appear.
    items << photo("not selected.jpg", writeFile(tmp.filePath("src/x"), "X"), QString(), 5, false);
    IOSPhotoModel model;
    model.setItems(items);
    QCOMPARE(model.totalSize(), total);

    const QString out = tmp.filePath("export");
    const ExportRun run = runExport(model, out, cancelAfter);
    QCOMPARE(run.results, QList<qint64> {result});
    // Without a cancel there is one call per selected photo, whether or not a file was found. Each
    // call carries that photo's own size rather than a running sum: with three photos the first
    // call is (100, 303).
    const int expectedCalls = cancelAfter >= 0 ? cancelAfter : int(names.size());
    QCOMPARE(run.progress.size(), expectedCalls);
    for (int i = 0; i < run.progress.size(); ++i)
        QCOMPARE(run.progress.at(i), (std::pair<qint64, qint64>(100 + i, total)));
    QCOMPARE(ExportCheck::filesBelow(out + "/Photos"), written);
}

// With nothing selected neither handler is called and the export folder is not even created. The
// message and app file models differ here: they report 0.
void TestPhotoExport::nothingSelected()
{
    QTemporaryDir tmp;
    IOSPhotoModel model;
    model.setItems({photo("a.jpg", writeFile(tmp.filePath("a"), "A"), QString(), 1, false)});
    const ExportRun run = runExport(model, tmp.filePath("export"));
    QVERIFY(run.results.isEmpty());
    QVERIFY(run.progress.isEmpty());
    QVERIFY(!QFileInfo::exists(tmp.filePath("export")));
}

void TestPhotoExport::hostileNamesStayInside()
{
    QTemporaryDir tmp;
    // Covers climbing paths, separators, a name that is only an extension, names that differ in
    // case alone, an empty name and "..". The two long names are 259 bytes each, so they must be
    // shortened and then still kept apart.
    const QStringList names = {"../../x.png", "a/b.jpg", "a/b.jpg", ".pic", "Case.JPG", "case.jpg",
        QString(255, 'p') + ".jpg", QString(255, 'p') + ".jpg", "", ".."};
    IOSItemList items;
    for (int i = 0; i < names.size(); ++i)
        items << photo(names.at(i), writeFile(tmp.filePath(QString("src/%1").arg(i)), QByteArray::number(i)));
    IOSPhotoModel model;
    model.setItems(items);
    // The folder lies three levels down so that an escape stays within reach of the check:
    // "../../x.png" taken from export/Photos would land in x/y, where the listing of the whole
    // temporary folder finds it.
    const QString out = tmp.filePath("x/y/export");
    QCOMPARE(runExport(model, out).results, QList<qint64> {2});
    const QStringList copied = ExportCheck::filesBelow(out + "/Photos");
    QCOMPARE(copied.size(), names.size());
    QSet<QString> folded, contents;
    for (const QString &name : copied) {
        QVERIFY2(!name.contains('/') && !name.startsWith('.'), qPrintable(name));
        QVERIFY(name.toUtf8().size() <= 255);
        // Names are compared case-folded, because "Case.JPG" and "case.jpg" would overwrite each
        // other on a file system that ignores case. The contents are the item numbers, so ten
        // different ones prove that each source was copied once.
        folded.insert(name.toCaseFolded());
        contents.insert(QString::fromLatin1(readFile(out + "/Photos/" + name)));
    }
    QCOMPARE(folded.size(), names.size());
    QCOMPARE(contents.size(), names.size());
    QStringList outside = ExportCheck::filesBelow(tmp.path());
    outside.removeIf(
        [](const QString &p) { return p.startsWith("src/") || p.startsWith("x/y/export/Photos/"); });
    QCOMPARE(outside, QStringList());
}

// The type given to the constructor picks the subfolder: "Photo Video" here instead of "Photos".
// Listing from the export folder itself checks that name as well.
void TestPhotoExport::videoFolder()
{
    QTemporaryDir tmp;
    IOSPhotoModel model(IOSDataTypePhotoVideo);
    model.setItems({photo("clip.mov", writeFile(tmp.filePath("c"), "C"))});
    QCOMPARE(runExport(model, tmp.filePath("out")).results, QList<qint64> {2});
    QCOMPARE(ExportCheck::filesBelow(tmp.filePath("out")), QStringList {"Photo Video/clip.mov"});
}

void TestPhotoExport::exportFromScannedDevice()
{
    QTemporaryDir tmp;
    const QString devFolder = tmp.filePath("device-a");
    writeFile(devFolder + "/media/DCIM/100APPLE/IMG_0001.JPG", "FROM-DEVICE");
    writeFile(devFolder + "/media/DCIM/101APPLE/IMG_0001.JPG", "FROM-DEVICE-2");
    const IOSDevicePtr device = connectDevice(devFolder, "AAAA-1111");
    QVERIFY(device);
    // The export looks the phone up in the manager, so it must not start before the manager can
    // find it by its identify.
    QTRY_VERIFY(IOSDeviceManager::shareManager()->deviceWithIdentify(device->identify()));

    // This photo has a thumbnail too, so finding FROM-DEVICE in the export shows that the file on
    // the phone goes before the thumbnail.
    auto fromDevice = photo("IMG_0001.JPG", tmp.filePath("nolocal"), writeFile(tmp.filePath("t1"), "THUMB1"));
    fromDevice->setDevicePath("DCIM/100APPLE/IMG_0001.JPG");
    // The same file name in another folder of the device must not overwrite the first.
    auto sameName = photo("IMG_0001.JPG", tmp.filePath("nolocal"));
    sameName->setDevicePath("DCIM/101APPLE/IMG_0001.JPG");
    // The phone has no IMG_0009.JPG, so the copy can come only from the local file.
    auto withLocal = photo("local.jpg", writeFile(tmp.filePath("l"), "LOCAL"));
    withLocal->setDevicePath("DCIM/100APPLE/IMG_0009.JPG");
    auto goneFromDevice = photo("gone.jpg", tmp.filePath("nolocal"), writeFile(tmp.filePath("t2"), "THUMB2"));
    goneFromDevice->setDevicePath("DCIM/100APPLE/IMG_0404.JPG");
    // It has a local file that exists, so the missing device path alone keeps it out of the
    // export. It still gets a progress call, hence five calls for four files.
    auto noDevicePath = photo("nopath.jpg", writeFile(tmp.filePath("n"), "N"));

    IOSPhotoModel model;
    model.setDataSource(DataDisplaySourceDevice);
    model.setDeviceIdentify(device->identify());
    model.setItems({fromDevice, sameName, withLocal, goneFromDevice, noDevicePath});
    const QString out = tmp.filePath("export");
    const ExportRun run = runExport(model, out);
    QCOMPARE(run.progress.size(), 5);
    QCOMPARE(run.results, QList<qint64> {1}); // the item without a device path is not written
    QCOMPARE(readFile(out + "/Photos/IMG_0001.JPG"), QByteArray("FROM-DEVICE"));
    QCOMPARE(readFile(out + "/Photos/IMG_0001(1).JPG"), QByteArray("FROM-DEVICE-2"));
    QCOMPARE(readFile(out + "/Photos/local.jpg"), QByteArray("LOCAL"));
    QCOMPARE(readFile(out + "/Photos/gone_thumbnail"), QByteArray("THUMB2"));
    QCOMPARE(ExportCheck::filesBelow(out).size(), 4);

    // Disconnected: the thumbnail stands in for the file.
    backend()->disconnectAll();
    QTRY_VERIFY(IOSDeviceManager::shareManager()->devices().isEmpty());
    QTemporaryDir tmp2;
    // The same photo is exported again with the phone gone. Its thumbnail holds plain text rather
    // than a picture, and the copy's name gets no extension.
    model.setItems({fromDevice});
    QCOMPARE(runExport(model, tmp2.path()).results, QList<qint64> {1});
    QCOMPARE(readFile(tmp2.filePath("Photos/IMG_0001_thumbnail")), QByteArray("THUMB1"));
}

// The connected phone holds a file at the very path the photo names, and the photo has no local
// file or thumbnail. Anything written could only have come from the wrong phone.
void TestPhotoExport::otherDeviceNeverServesFiles()
{
    QTemporaryDir tmp;
    const QString other = tmp.filePath("device-b");
    writeFile(other + "/media/DCIM/100APPLE/IMG_0001.JPG", "SOMEONE-ELSES");
    const IOSDevicePtr device = connectDevice(other, "BBBB-2222");
    QTRY_VERIFY(!IOSDeviceManager::shareManager()->devices().isEmpty());

    auto item = photo("IMG_0001.JPG", tmp.filePath("nolocal"), tmp.filePath("nothumb"));
    item->setDevicePath("DCIM/100APPLE/IMG_0001.JPG");
    IOSPhotoModel model;
    model.setDataSource(DataDisplaySourceDevice);
    model.setDeviceIdentify("AAAA-1111"); // the scanned device is not connected
    model.setItems({item});
    const QString out = tmp.filePath("export");
    QCOMPARE(runExport(model, out).results, QList<qint64> {0});
    QCOMPARE(ExportCheck::filesBelow(out), QStringList());
}

void TestPhotoExport::unknownScannedDevice()
{
    // Without the scanned device's identify, a device serves the files only
    // when it is the one device connected.
    QTemporaryDir tmp;
    writeFile(tmp.filePath("a/media/DCIM/IMG_1.JPG"), "FROM-A");
    writeFile(tmp.filePath("b/media/DCIM/IMG_1.JPG"), "FROM-B");
    QVERIFY(connectDevice(tmp.filePath("a"), "AAAA-1111"));
    QVERIFY(connectDevice(tmp.filePath("b"), "BBBB-2222"));
    // Both phones must be listed before the export. With only one listed, it would count as the
    // single connected device and serve its file.
    QTRY_COMPARE(IOSDeviceManager::shareManager()->devices().size(), 2);

    auto item = photo("IMG_1.JPG", tmp.filePath("nolocal"), writeFile(tmp.filePath("thumb"), "THUMB"));
    item->setDevicePath("DCIM/IMG_1.JPG");
    IOSPhotoModel model;
    model.setDataSource(DataDisplaySourceDevice);
    model.setItems({item});
    QCOMPARE(runExport(model, tmp.filePath("two")).results, QList<qint64> {1});
    QCOMPARE(readFile(tmp.filePath("two/Photos/IMG_1_thumbnail")), QByteArray("THUMB"));

    QVERIFY(backend()->disconnect("BBBB-2222"));
    QTRY_COMPARE(IOSDeviceManager::shareManager()->devices().size(), 1);
    // The same model now finds one phone and takes the original from it, so the choice of device
    // is made anew at each export and not when the items are set.
    QCOMPARE(runExport(model, tmp.filePath("one")).results, QList<qint64> {2});
    QCOMPARE(readFile(tmp.filePath("one/Photos/IMG_1.JPG")), QByteArray("FROM-A"));
}

// No GUI application is needed, since QImage works without one. The core application it creates
// supplies the event loop that the QTRY_ waits run.
QTEST_GUILESS_MAIN(TestPhotoExport)
#include "tst_photoexport.moc"
