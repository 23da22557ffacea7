// From a scanned backup to exported contacts: the address book of a backup
// built from the real schema is scanned by the orchestrator, and the contact
// model's export of what it found is read back with the strict readers.

#include "BackupFixture.h"
#include "ContactFixture.h"
#include "CsvReader.h"
#include "ExportCheck.h"
#include "VCardReader.h"

#include "DataManager/IOSContactModel.h"
#include "DataManager/IOSDataManager.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Builds an address book in a temporary backup folder, lets IOSDataManager scan it, exports the
// contacts found and parses the vCard, CSV and HTML output again. One test follows a company
// without a personal name and with unlabelled values, the other three people whose names and note
// hold characters that are awkward in a format or a file name. The order is fixed: fill the
// databases, write the fixture, choose source and data type, start the scan, wait for its end,
// select the items, export. Each test has its own folder and manager, so they share no state.
class TestContactScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scannedContactsExportBack();
    void companyCardFromAddressBook();
};

void TestContactScan::companyCardFromAddressBook()
{
    // A company card as the address book stores it (Kind 1, no personal
    // name) with an e-mail and a phone number whose label is NULL.
    QTemporaryDir box;
    BackupFixture fixture(box.path() + "/backup", QStringLiteral("14.2"));
    const QString home = QStringLiteral("HomeDomain");
    auto &book = fixture.database(home, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    book.exec(QStringLiteral("INSERT INTO ABPerson (ROWID, First, Last, Organization, Kind) VALUES "
                             "(1, NULL, NULL, 'Acme Corp', 1)"));
    // Property 3 is the phone number and 4 the e-mail, as the TEL and EMAIL checks below show.
    // Both rows belong to person 1 through record_id.
    book.exec(
        QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES "
                       "(1, 3, 0, NULL, '+1 (919) 208-4530'), (1, 4, 1, NULL, 'info@acme.example')"));
    fixture.write();

    IOSDataManager manager;
    manager.setDataSource(DataDisplaySourceITunes);
    manager.setSelectedDataType(IOSDataTypeContact);
    auto *model = qobject_cast<IOSContactModel *>(manager.contactModel());
    QVERIFY(model);
    manager.startParseWithBackupPath(fixture.folder());
    // The scan goes on after the start call returns, so this runs the event loop until it ends,
    // for at most 30 seconds. Reading the model earlier could find it incomplete.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isParsing(), 30000);
    QCOMPARE(model->count(), qint64(1));
    model->items().first()->setSelected(1);
    const QString out = box.path() + "/out";
    QList<qint64> results;
    model->exportToLocal(out, 255, {}, [&](qint64 result) { results << result; });
    // Comparing the whole list also fails if the callback ran twice or not at all. Nothing waits
    // here, so the result must be reported before exportToLocal() returns.
    QCOMPARE(results, QList<qint64> {2});

    const QStringList files = QDir(out + "/Contacts/VCF").entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    const VCardReader::Card card = VCardReader::parseFile(out + "/Contacts/VCF/" + files.first());
    QVERIFY2(card.ok(), qPrintable(card.errors.join("; ")));
    QCOMPARE(card.one("FN").text(), QStringLiteral("Acme Corp"));
    QCOMPARE(card.one("X-ABSHOWAS").text(), QStringLiteral("COMPANY"));
    QVERIFY(card.all("BDAY").isEmpty());
    // The label is not part of the EMAIL line; it is looked up through the group that ties the two
    // lines together. A NULL label must come out as the built-in Other label here and as plain
    // "Other" in the CSV.
    QCOMPARE(card.label(card.one("EMAIL").group), QStringLiteral("_$!<Other>!$_"));
    QCOMPARE(card.label(card.one("TEL").group), QStringLiteral("_$!<Other>!$_"));

    const CsvReader::Table table = CsvReader::parseFile(out + "/Contacts/CSV/Contacts.csv");
    QVERIFY2(table.ok(), qPrintable(table.error));
    // Columns are found by their header text, so their order may change, but a renamed header
    // makes indexOf() return -1, which is no valid index for at().
    const QStringList header = table.records.first();
    QCOMPARE(table.records.at(1).at(header.indexOf("Phone 1 - Value")), QStringLiteral("+1 (919) 208-4530"));
    QCOMPARE(table.records.at(1).at(header.indexOf("Phone 1 - Type")), QStringLiteral("Other"));
    QCOMPARE(table.records.at(1).at(header.indexOf("E-mail 1 - Type")), QStringLiteral("Other"));

    const ExportCheck::Page page = ExportCheck::Page::parseFile(out + "/Contacts/HTML/Contact.html");
    QVERIFY(page.ok());
    QVERIFY(page.elementsWithText("font", "Unknown").isEmpty());
    QCOMPARE(page.elementsWithText("font", "Other Email").size(), 1);
    QVERIFY(page.raw().contains("Acme Corp"));
}

void TestContactScan::scannedContactsExportBack()
{
    QTemporaryDir box;
    BackupFixture fixture(box.path() + "/backup", QStringLiteral("14.2"));
    const QString home = QStringLiteral("HomeDomain");
    auto &book = fixture.database(home, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    // The multi-value rows below refer to this label by the number 1, so it has to stay the first
    // one inserted.
    book.exec(QStringLiteral("INSERT INTO ABMultiValueLabel (value) VALUES ('_$!<Mobile>!$_')"));
    // Person 1 carries the semicolon, comma and backslash that vCard escapes, person 2 has
    // non-ASCII names, and person 3 a name that would climb out of the folder if used as a path.
    // The note is bound as ?1 so that its line feed reaches the database as it is.
    book.exec(QStringLiteral(
                  "INSERT INTO ABPerson (ROWID, First, Last, Middle, Note, Organization, Birthday) VALUES "
                  "(1, 'An;n', 'Sm,ith', 'back\\slash', ?1, 'Acme, Inc', '-63072000'),"
                  "(2, '太郎', '山田', NULL, NULL, NULL, NULL),"
                  "(3, '../../x', NULL, NULL, NULL, NULL, NULL)"),
        {QStringLiteral("first line\nsecond; line")});
    book.exec(
        QStringLiteral("INSERT INTO ABMultiValue (record_id, property, identifier, label, value) VALUES "
                       "(1, 3, 0, 1, '+1 555 0100'), (2, 4, 0, 1, 'taro@example.jp')"));
    auto &images = fixture.database(home, QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb"),
        {QStringLiteral("AddressBookImages.sqlitedb")});
    const QByteArray picture = ContactFixture::pngPicture(Qt::green, 16);
    // The picture belongs to person 2 alone, which is why exactly one PHOTO is expected further
    // down.
    images.exec(QStringLiteral("INSERT INTO ABFullSizeImage (record_id, data) VALUES (2, ?1)"), {picture});
    fixture.write();

    IOSDataManager manager;
    manager.setDataSource(DataDisplaySourceITunes);
    manager.setSelectedDataType(IOSDataTypeContact);
    auto *model = qobject_cast<IOSContactModel *>(manager.contactModel());
    QVERIFY(model);
    manager.startParseWithBackupPath(fixture.folder());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isParsing(), 30000);
    QCOMPARE(model->count(), qint64(3));
    for (const IOSBaseItemPtr &item : model->items())
        item->setSelected(1);

    const QString out = box.path() + "/out";
    QList<qint64> results;
    int progress = 0;
    model->exportToLocal(
        out, 255,
        [&](qint64, qint64) {
            ++progress;
            // The export runs on to its end when the callback returns false, as the result and the
            // count below show.
            return false;
        },
        [&](qint64 result) { results << result; });
    QCOMPARE(results, QList<qint64> {2});
    // Nine calls fit three contacts in each of three formats.
    QCOMPARE(progress, 9);

    // Every card reads strictly and carries its contact's name parts, note
    // and picture.
    const QString vcf = out + "/Contacts/VCF";
    // Hidden files are listed too, so a card whose file name began with a dot would still be
    // counted.
    const QStringList files = QDir(vcf).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 3);
    int pictures = 0;
    // Contacts are matched to cards by content, not by file name: for each contact all the files
    // are read until the end, and the card whose N has the same five parts, family name first, is
    // its own. Three different names keep the match unambiguous.
    for (const IOSBaseItemPtr &item : model->items()) {
        const auto c = item_cast<IOSContactItem>(item);
        QString found;
        for (const QString &file : files) {
            const VCardReader::Card card = VCardReader::parseFile(vcf + "/" + file);
            QVERIFY2(card.ok(), qPrintable(file + ": " + card.errors.join("; ")));
            if (card.one("N").fields()
                == QStringList {c->last(), c->first(), c->middle(), c->prefix(), c->suffix()}) {
                found = file;
                QCOMPARE(card.one("NOTE").text(), c->note());
                // value(0) gives an empty string when there is no field, so contacts without an
                // organization compare equal as well.
                QCOMPARE(card.one("ORG").fields().value(0), c->organization());
                if (!c->imageData().isEmpty()) {
                    ++pictures;
                    QCOMPARE(QByteArray::fromBase64(card.one("PHOTO").rawValue.toLatin1()), picture);
                }
            }
        }
        QVERIFY2(!found.isEmpty(), qPrintable(c->displayName()));
    }
    // Without this count the test would pass even if the scan had lost the picture, since the
    // comparison above is skipped for empty image data.
    QCOMPARE(pictures, 1);

    const CsvReader::Table table = CsvReader::parseFile(out + "/Contacts/CSV/Contacts.csv");
    QVERIFY2(table.ok(), qPrintable(table.error));
    // One header record and three contacts.
    QCOMPARE(table.records.size(), 4);
    const QStringList header = table.records.first();
    const QStringList notes = [&] {
        QStringList n;
        // Starts at 1 to skip the header record.
        for (qsizetype i = 1; i < table.records.size(); ++i)
            n << table.records.at(i).at(header.indexOf("Notes"));
        return n;
    }();
    // The line feed inside the note must survive as quoted data. The check does not depend on the
    // order of the contacts.
    QVERIFY(notes.contains("first line\nsecond; line"));

    const ExportCheck::Page page = ExportCheck::Page::parseFile(out + "/Contacts/HTML/Contact.html");
    QVERIFY(page.isClosed());
    QVERIFY(page.missingReferences().isEmpty());
    QCOMPARE(page.elements("table").size(), 3);
    // Looks at the whole temporary folder, not just the export. Taken literally from
    // out/Contacts/VCF, the name ../../x would end up as out/x, which matches neither prefix and
    // fails here.
    for (const QString &file : ExportCheck::filesBelow(box.path()))
        QVERIFY2(file.startsWith("out/Contacts/") || file.startsWith("backup"), qPrintable(file));
}

// Unlike the guiless variant used for the readers, this creates a full application object before
// the tests run.
QTEST_MAIN(TestContactScan)
#include "tst_contactscan.moc"
