/*
 * Checks the model of Drive files: its groups, its export to a folder, its search and the layout
 * of a saved download. Each case starts with a fresh temporary folder, in which makeFile writes
 * real files and builds the items that describe them. The items go in through appendItems, and the
 * outcome is read from the model's groups or, after an export or copy, from the paths filesBelow
 * finds on disk.
 */
#include "ICloudTestEnv.h"

#include "DataManager/ExportPath.h"
#include "DataManager/IOSiCloudDiskModel.h"

#include "Sifterkit/IOSiCloudDiskItem.h"
#include "Foundation/Localizable.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// fileName is the name on disk and name the one the item shows, so a test can make the two differ.
// The file is filled with size bytes, so the size the item states is the size on disk. folder has
// to exist already.
IOSiCloudDiskItemPtr makeFile(const QString &folder, const QString &fileName, const QString &name, int kind,
    const QString &extension, qint64 size, bool selected = true, bool fromAccount = true)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(int(size), 'a'));
    auto item = std::make_shared<IOSiCloudDiskItem>();
    item->setPath(path);
    item->setName(name);
    item->setType(kind);
    item->setExtension(extension);
    item->setSize(size);
    item->setSelected(selected ? 1 : 0);
    item->setIsiCloudDisk(fromAccount);
    return item;
}

// QDirIterator gives no fixed order, so the relative paths are sorted before a test compares them
// with a literal list.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

class tst_iCloudDiskModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void groupsByKind();
    void exportNames_data();
    void exportNames();
    void exportSameNamesAndCancel();
    void search();
    void savedDownloadLayout();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_files;
};

// QtTest calls this before each test function and data row. Replacing m_dir deletes the folder of
// the case before, so no file is carried over.
void tst_iCloudDiskModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_files = m_dir->filePath(QStringLiteral("files"));
    QDir().mkpath(m_files);
    // The label differs from its key, which tells the two apart on disk: exports are expected
    // under "iCloud Drive", savedDownloadLayout under the untranslated "iCloud Disk".
    Localizable::setStringForTesting(QStringLiteral("iCloud Disk"), QStringLiteral("iCloud Drive"));
}

void tst_iCloudDiskModel::groupsByKind()
{
    IOSiCloudDiskModel model;
    model.appendItems(
        {makeFile(m_files, "a", "a.doc", 3, "doc", 10), makeFile(m_files, "b", "b.jpg", 0, "jpg", 5),
            makeFile(m_files, "c", "c.pdf", 3, "pdf", 30), makeFile(m_files, "d", "d.xyz", 9, "xyz", 1)});
    // Item kinds and group types are numbered differently: kinds 3, 0, 3 and 9 give groups 4, 1
    // and 6, listed by rising type rather than by order of arrival.
    const GroupItemList groups = model.groupItems();
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups[0]->type(), quint64(1));
    QCOMPARE(groups[1]->type(), quint64(4));
    QCOMPARE(groups[2]->type(), quint64(6)); // kind 9 lands with the others
    QCOMPARE(IOSBaseModel::stringValue(groups[1]->items().first(), "name"),
        QStringLiteral("c.pdf")); // largest first
    QCOMPARE(model.selectedGroups().size(), 3);
    QCOMPARE(model.totalSize(), qint64(46));
}

void tst_iCloudDiskModel::exportNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name with extension") << "x1"
                                         << "report.pdf"
                                         << "pdf"
                                         << "Document/report.pdf";
    QTest::newRow("no extension, item's own") << "notes"
                                              << "notes"
                                              << "txt"
                                              << "Document/notes.txt";
    QTest::newRow("no extension, the file's") << "notes.rtf"
                                              << "notes"
                                              << ""
                                              << "Document/notes.rtf";
    // The expected name comes from safeFileName too, so the row checks that the name is made safe
    // and stays below Document, not how it is rewritten.
    QTest::newRow("hostile name") << "x2"
                                  << "../../../evil.pdf"
                                  << "pdf"
                                  << "Document/" + ExportPath::safeFileName("../../../evil.pdf");
}

void tst_iCloudDiskModel::exportNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, expected);
    IOSiCloudDiskModel model;
    model.appendItems({makeFile(m_files, fileName, name, 3, extension, 8)});
    const QString out = m_dir->filePath(QStringLiteral("out"));
    // result is read right after the call, so the export has to report its end before it returns;
    // without a report the -1 would remain.
    qint64 result = -1;
    model.exportToLocal(out, 255, nullptr, [&result](qint64 r) { result = r; });
    QCOMPARE(result, qint64(IOSDataOperation::ExportAll));
    QCOMPARE(filesBelow(out), QStringList {QStringLiteral("iCloud Drive/") + expected});
}

void tst_iCloudDiskModel::exportSameNamesAndCancel()
{
    IOSiCloudDiskModel model;
    model.appendItems({makeFile(m_files, "1", "same.jpg", 0, "jpg", 8),
        makeFile(m_files, "2", "same.jpg", 0, "jpg", 7), makeFile(m_files, "3", "song.mp3", 2, "mp3", 6)});
    const QString out = m_dir->filePath(QStringLiteral("out"));
    qint64 result = -1;
    model.exportToLocal(out, 255, nullptr, [&result](qint64 r) { result = r; });
    QCOMPARE(result, qint64(IOSDataOperation::ExportAll)); // two of one name are both kept
    QCOMPARE(filesBelow(out).size(), 3);

    // A cancel in the first group stops the whole export.
    const QString cancelled = m_dir->filePath(QStringLiteral("cancelled"));
    // Returning true from the progress callback asks for the cancel. The file already written
    // stays, and as result still holds ExportAll from the first run, ExportPart also shows that
    // this run reported.
    model.exportToLocal(
        cancelled, 255, [](qint64, qint64) { return true; }, [&result](qint64 r) { result = r; });
    QCOMPARE(result, qint64(IOSDataOperation::ExportPart));
    QCOMPARE(filesBelow(cancelled).size(), 1);
}

void tst_iCloudDiskModel::search()
{
    IOSiCloudDiskModel model;
    model.appendItems({makeFile(m_files, "1", "Beach.jpg", 0, "jpg", 8),
        makeFile(m_files, "2", "city.jpg", 0, "jpg", 7), makeFile(m_files, "3", "song.mp3", 2, "mp3", 6)});
    bool called = false;
    SearchCondition condition;
    condition.setFolderName(PhotosFolder);
    condition.setText(QStringLiteral("BEACH"));
    model.searchWithCondition(condition, [&called] { called = true; });
    QVERIFY(called);
    QCOMPARE(model.groupItems().first()->filteredItems().size(), 1);

    called = false;
    condition.setFolderName(QStringLiteral("NoSuchFolder"));
    model.searchWithCondition(condition, [&called] { called = true; });
    QVERIFY(called);
    QCOMPARE(model.groupItems().first()->filteredItems().size(), 1); // unchanged
}

void tst_iCloudDiskModel::savedDownloadLayout()
{
    IOSiCloudDiskModel model;
    // The three items are unselected, yet all are expected below: a saved copy does not follow the
    // selection. The last argument picks the iCloud or the Local folder, which keeps the two a.jpg
    // apart without a rename.
    model.appendItems({makeFile(m_files, "1", "a.jpg", 0, "jpg", 8, false, true),
        makeFile(m_files, "2", "a.jpg", 0, "jpg", 7, false, false),
        makeFile(m_files, "3", "../x.zip", 4, "zip", 6, false, true)});
    const QString saved = m_dir->filePath(QStringLiteral("saved"));
    IOSiCloudDiskModel::copyBackupFiles(model.backupFiles(), saved);
    QCOMPARE(filesBelow(saved),
        (QStringList {"iCloud Disk/Archive/iCloud/" + ExportPath::safeFileName("../x.zip"),
            "iCloud Disk/Photo/Local/a.jpg", "iCloud Disk/Photo/iCloud/a.jpg"}));
}

int runiCloudDiskModelTests(int argc, char **argv)
{
    tst_iCloudDiskModel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_iclouddiskmodel.moc"
