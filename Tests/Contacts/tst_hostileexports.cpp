// Exports into a folder that already holds files or links: an earlier export
// is never replaced, and nothing is written through a link, whatever the link
// points at. The contacts come from a scanned backup built from the real
// address-book schema; the photos from files of a backup folder.

#include "BackupFixture.h"
#include "CsvReader.h"
#include "VCardReader.h"

#include "DataManager/IOSContactModel.h"
#include "DataManager/IOSDataManager.h"
#include "DataManager/IOSPhotoModel.h"

#include "Sifterkit/IOSPhotoItem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QByteArray kUserBytes = QByteArrayLiteral("the user's own file");
const QByteArray kEarlierBytes = QByteArrayLiteral("written by an earlier export");

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry below folder, links included (not followed).
QStringList entriesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

class TestHostileExports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void nothingReplacedOrFollowed_data();
    void nothingReplacedOrFollowed();
    void vCardCarriesOnlyWhatTheContactHas();

private:
    IOSContactModel *contacts() const { return qobject_cast<IOSContactModel *>(m_manager->contactModel()); }

    QTemporaryDir m_box;
    std::unique_ptr<IOSDataManager> m_manager;
};

void TestHostileExports::initTestCase()
{
    BackupFixture fixture(m_box.path() + "/backup", QStringLiteral("14.2"));
    auto &book = fixture.database(QStringLiteral("HomeDomain"),
        QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"), {QStringLiteral("AddressBook.sqlitedb")});
    book.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First, Last) VALUES (1, 'Ann', 'Lee')"));
    book.exec(
        QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES "
                       "(1, 3, 0, NULL, '+1 (919) 208-4530')"));
    fixture.write();

    m_manager = std::make_unique<IOSDataManager>();
    m_manager->setDataSource(DataDisplaySourceITunes);
    m_manager->setSelectedDataType(IOSDataTypeContact);
    m_manager->startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(!m_manager->isParsing(), 30000);
    auto *model = qobject_cast<IOSContactModel *>(m_manager->contactModel());
    QVERIFY(model);
    QCOMPARE(model->count(), qint64(1));
    model->items().first()->setSelected(1);
}

// What is planted in the export folder before the export, and what must
// hold afterwards. Paths are relative to the export folder; "USER" is a file
// of the user's outside it, "USERDIR" a folder of the user's outside it.
void TestHostileExports::nothingReplacedOrFollowed_data()
{
    QTest::addColumn<QString>("kind"); // "contacts" or "photos"
    QTest::addColumn<QString>("planted"); // the entry planted
    QTest::addColumn<QString>("pointsAt"); // "USER", "USERDIR" or "" (a file of an earlier export)
    QTest::addColumn<bool>("writtenWhole"); // the export's result is "everything written"
    QTest::addColumn<QString>("newFile"); // the file this export wrote instead ("" for none)

    QTest::newRow("CSV name taken by an earlier export") << "contacts"
                                                         << "Contacts/CSV/Contacts.csv"
                                                         << "" << true << "Contacts/CSV/Contacts(1).csv";
    QTest::newRow("page name taken by an earlier export") << "contacts"
                                                          << "Contacts/HTML/Contact.html"
                                                          << "" << true << "Contacts/HTML/Contact(1).html";
    QTest::newRow("CSV is a link to a user file") << "contacts"
                                                  << "Contacts/CSV/Contacts.csv"
                                                  << "USER" << true << "Contacts/CSV/Contacts(1).csv";
    QTest::newRow("page is a link to a user file") << "contacts"
                                                   << "Contacts/HTML/Contact.html"
                                                   << "USER" << true << "Contacts/HTML/Contact(1).html";
    QTest::newRow("type folder is a link to a user folder") << "contacts"
                                                            << "Contacts"
                                                            << "USERDIR" << false << "";
    QTest::newRow("vCard folder is a link to a user folder")
        << "contacts"
        << "Contacts/VCF"
        << "USERDIR" << false << "Contacts/CSV/Contacts.csv";
    QTest::newRow("CSV folder is a link to a user folder")
        << "contacts"
        << "Contacts/CSV"
        << "USERDIR" << false << "Contacts/HTML/Contact.html";
    QTest::newRow("photo folder is a link to a user folder") << "photos"
                                                             << "Photos"
                                                             << "USERDIR" << false << "";
    QTest::newRow("photo name taken by a link to a user file") << "photos"
                                                               << "Photos/IMG_0001.JPG"
                                                               << "USER" << true << "Photos/IMG_0001(1).JPG";
}

void TestHostileExports::nothingReplacedOrFollowed()
{
    QFETCH(QString, kind);
    QFETCH(QString, planted);
    QFETCH(QString, pointsAt);
    QFETCH(bool, writtenWhole);
    QFETCH(QString, newFile);

    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    const QString user = dir.filePath("user.txt");
    const QString userDir = dir.filePath("userdir");
    writeFile(user, kUserBytes);
    QVERIFY(QDir().mkpath(userDir));
    const QString plantedPath = out + '/' + planted;
    QVERIFY(QDir().mkpath(QFileInfo(plantedPath).absolutePath()));
    if (pointsAt.isEmpty())
        writeFile(plantedPath, kEarlierBytes);
    else
        QVERIFY(QFile::link(pointsAt == "USER" ? user : userDir, plantedPath));

    QList<qint64> results;
    IOSPhotoModel photos;
    if (kind == "contacts") {
        contacts()->exportToLocal(out, 255, {}, [&](qint64 r) { results << r; });
    } else {
        QCOMPARE(photos.exportFolderName(), QStringLiteral("Photos"));
        const QString source = dir.filePath("backup/DCIM/IMG_0001.JPG");
        writeFile(source, QByteArrayLiteral("\xff\xd8 a picture"));
        auto photo = std::make_shared<IOSPhotoItem>();
        photo->setName(QStringLiteral("IMG_0001.JPG"));
        photo->setLocalPath(source);
        photo->setSize(12);
        photo->setSelected(1);
        photos.setItems({photo});
        photos.exportToLocal(out, 255, {}, [&](qint64 r) { results << r; });
    }
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first() == IOSDataOperation::ExportAll, writtenWhole);

    // Nothing of the user's changed, nothing landed in the user's folder,
    // and an earlier export's file keeps its content.
    QCOMPARE(readFile(user), kUserBytes);
    QVERIFY2(entriesBelow(userDir).isEmpty(), qPrintable(entriesBelow(userDir).join(", ")));
    if (pointsAt.isEmpty())
        QCOMPARE(readFile(plantedPath), kEarlierBytes);
    else
        QVERIFY(QFileInfo(plantedPath).isSymLink());
    if (!newFile.isEmpty()) {
        const QFileInfo written(out + '/' + newFile);
        QVERIFY2(written.isFile() && !written.isSymLink() && written.size() > 0, qPrintable(newFile));
    }
    if (newFile.endsWith(".csv")) {
        const CsvReader::Table table = CsvReader::parseFile(out + '/' + newFile);
        QVERIFY2(table.ok(), qPrintable(table.error));
    }
}

// A card carries the picture lines only with a picture, and no fixed lines
// that the contact never had.
void TestHostileExports::vCardCarriesOnlyWhatTheContactHas()
{
    QTemporaryDir dir;
    QList<qint64> results;
    contacts()->exportToLocal(dir.path(), 255, {}, [&](qint64 r) { results << r; });
    QCOMPARE(results, QList<qint64> {IOSDataOperation::ExportAll});
    const QStringList cards = QDir(dir.filePath("Contacts/VCF")).entryList(QDir::Files);
    QCOMPARE(cards.size(), 1);
    const QString path = dir.filePath("Contacts/VCF/" + cards.first());
    const VCardReader::Card card = VCardReader::parseFile(path);
    QVERIFY2(card.ok(), qPrintable(card.errors.join("; ")));
    const QByteArray text = readFile(path);
    for (const char *line : {"X-IMAGETYPE", "X-IMAGEHASH", "X-ACTIVITY-ALERT", "PHOTO"})
        QVERIFY2(!text.contains(line), line);
}

QTEST_MAIN(TestHostileExports)
#include "tst_hostileexports.moc"
