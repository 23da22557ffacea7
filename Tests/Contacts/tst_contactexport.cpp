// The contact exports read back: every vCard file with a strict vCard 3.0
// reader and compared field by field with its contact, the CSV file with a
// strict RFC 4180 reader, the HTML page with libxml2's parser; results,
// progress, cancelling and hostile names.

#include "ContactFixture.h"
#include "CsvReader.h"
#include "ExportCheck.h"
#include "VCardReader.h"

#include "DataManager/IOSContactModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace ContactFixture;
using ContactPtr = std::shared_ptr<IOSContactItem>;
// Lets a contact pointer travel through a QTest data column, as vcardRoundTrip_data() and QFETCH
// need.
Q_DECLARE_METATYPE(ContactPtr)

namespace {

// What the callbacks of one export reported. The results are a list, not one number, so that a
// result reported twice or not at all shows up in the comparison.
struct ExportRun
{
    int progressCalls = 0;
    QList<qint64> results;
};

// Runs the model's export and records its callbacks. The progress callback answers true to cancel:
// with cancelAfter 1 that happens at the first call, with the default of -1 not at all. Both
// callbacks refer to the local run, so they have to be called before exportToLocal() returns.
ExportRun runExport(IOSContactModel &model, const QString &folder, quint64 type, int cancelAfter = -1)
{
    ExportRun run;
    model.exportToLocal(
        folder, type,
        [&](qint64 amount, qint64 total) {
            // One contact per call and a total of 0 are expected here. Other values are only
            // logged, because a QVERIFY inside this lambda could not return its bool.
            if (amount != 1 || total != 0)
                qWarning("unexpected progress (%lld, %lld)", amount, total);
            ++run.progressCalls;
            return cancelAfter >= 0 && run.progressCalls >= cancelAfter;
        },
        [&](qint64 result) { run.results << result; });
    return run;
}

// These three paths are where the tests expect the writers' output below the export root; the
// folder layout is spelled out here and in the file lists of exportResults_data().
QString vcfFolder(const QString &root)
{
    return root + QStringLiteral("/Contacts/VCF");
}
QString csvPath(const QString &root)
{
    return root + QStringLiteral("/Contacts/CSV/Contacts.csv");
}
QString pagePath(const QString &root)
{
    return root + QStringLiteral("/Contacts/HTML/Contact.html");
}

// Hidden files are listed too, so that a card whose name begins with a dot is counted. A folder
// that does not exist gives an empty list.
QStringList vcfFiles(const QString &root)
{
    return QDir(vcfFolder(root)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every file below root stays below root.
void verifyConfined(const QString &root)
{
    // Canonical paths have links and ".." resolved, so both sides compare by their real place. The
    // slash added to the base below keeps a neighbour such as /tmp/ab from passing as a part of
    // /tmp/a.
    const QString base = QDir(root).canonicalPath();
    for (const QString &rel : ExportCheck::filesBelow(root)) {
        const QString canonical = QFileInfo(root + QLatin1Char('/') + rel).canonicalFilePath();
        QVERIFY2(canonical.startsWith(base + QLatin1Char('/')), qPrintable(rel));
    }
}

// The values of the item groups that hold property name, with their labels.
QList<QPair<QString, QString>> groupedValues(const VCardReader::Card &card, const QString &name)
{
    // Keeps the order of the card, so comparing the list also checks the order of the entries.
    // Properties without a group are left out.
    QList<QPair<QString, QString>> out;
    for (const VCardReader::Property &p : card.all(name)) {
        if (!p.group.isEmpty())
            out << qMakePair(p.text(), card.label(p.group));
    }
    return out;
}

// Field-by-field comparison of one card with its contact.
void compareCard(const VCardReader::Card &card, const IOSContactItem &c)
{
    // A failed check returns from this helper only, though the test is marked as failed; the call
    // is therefore best the last step of a test, as in vcardRoundTrip().
    QVERIFY2(card.ok(), qPrintable(card.errors.join(QLatin1Char('\n'))));
    // N has the order family, given, middle, prefix, suffix, which differs from the order of the
    // shown name below.
    QCOMPARE(card.one("N").fields(), (QStringList {c.last(), c.first(), c.middle(), c.prefix(), c.suffix()}));
    // The shown name puts the middle name last: prefix Dr, first Ann, last Smith and middle B give
    // "Dr Ann Smith B". Empty parts are dropped, so no double spaces arise.
    QStringList nameParts;
    for (const QString &part : {c.prefix(), c.first(), c.last(), c.suffix(), c.middle()}) {
        if (!part.isEmpty())
            nameParts << part;
    }
    // A card without a personal name is its company's (FN may not be empty).
    const bool company = nameParts.isEmpty() && !c.organization().isEmpty();
    // The last resort for FN when neither a personal name nor an organisation is there: the
    // display name, or "Unknown" if that is empty as well.
    const QString nameless = c.displayName().isEmpty() ? QStringLiteral("Unknown") : c.displayName();
    QCOMPARE(card.one("FN").text(),
        company                   ? c.organization()
            : nameParts.isEmpty() ? nameless
                                  : nameParts.join(QLatin1Char(' ')));
    // A missing property reads as an empty text, so this and the next comparisons also accept that
    // the property is absent when the contact's field is empty.
    QCOMPARE(card.one("X-ABShowAs").text(), company ? QStringLiteral("COMPANY") : QString());
    QCOMPARE(card.one("NICKNAME").text(), c.nickName());
    QCOMPARE(card.one("X-MAIDENNAME").text(), c.maidenName());
    QCOMPARE(card.one("X-PHONETIC-FIRST-NAME").text(), c.phoneticFirst());
    QCOMPARE(card.one("X-PHONETIC-LAST-NAME").text(), c.phoneticLast());
    if (c.organization().isEmpty() && c.department().isEmpty())
        QVERIFY(card.all("ORG").isEmpty()); // no empty property
    else
        QCOMPARE(card.one("ORG").fields(), (QStringList {c.organization(), c.department()}));
    // The reader turns "\n" into a bare line feed, and a CR in the file would be an error, so a
    // CRLF in the contact's note must come back as LF.
    QCOMPARE(card.one("TITLE").text(), c.jopTitle());
    QCOMPARE(
        card.one("NOTE").text(), QString(c.note()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A birthday that does not match this format is expected to leave no BDAY value: "01-31-1990
    // 00:00:00" becomes 1990-01-31, while "1990/01/31" gives nothing.
    const QDateTime birthday = QDateTime::fromString(c.birthday(), QStringLiteral("MM-dd-yyyy HH:mm:ss"));
    QCOMPARE(card.one("BDAY").text(),
        birthday.isValid() ? birthday.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    const VCardReader::Property alt = card.one("X-ALTBDAY");
    // The name is compared as well, because a property written with an empty value would pass the
    // comparison of the text alone.
    QCOMPARE(alt.name, c.alt_birthday().isEmpty() ? QString() : QStringLiteral("X-ALTBDAY"));
    QCOMPARE(alt.text(), c.alt_birthday());
    // The list is indexed by the birthday type, so place 0 only fills the gap. A type outside 1 to
    // 3 expects no CALSCALE.
    static const QStringList scales = {QString(), "hebrew", "islamic", "chinese"};
    const QString scale
        = c.birthdayType() >= 1 && c.birthdayType() <= 3 ? scales.at(c.birthdayType()) : QString();
    QCOMPARE(alt.params.value("CALSCALE").value(0), scale);

    // The expected list follows two rules that hold for phones below as well: an entry with an
    // empty value is left out, and an entry without a label gets the "other" label.
    QList<QPair<QString, QString>> emails;
    for (const auto &e : c.emailInfos()) {
        if (!e.email().isEmpty())
            emails << qMakePair(
                e.email(), e.orgLabel().isEmpty() ? QStringLiteral("_$!<Other>!$_") : e.orgLabel());
    }
    QCOMPARE(groupedValues(card, "EMAIL"), emails);
    QList<QPair<QString, QString>> phones;
    for (const auto &p : c.phoneInfos()) {
        if (!p.phoneNumber().isEmpty())
            phones << qMakePair(
                p.phoneNumber(), p.orgLabel().isEmpty() ? QStringLiteral("_$!<Other>!$_") : p.orgLabel());
    }
    QCOMPARE(groupedValues(card, "TEL"), phones);
    // Unlike e-mails and phones, an address is written even if all its parts are empty, so the
    // counts must agree. The sizes are compared first, which keeps the index valid for both lists.
    const QList<VCardReader::Property> adrs = card.all("ADR");
    QCOMPARE(adrs.size(), c.addressInfos().size());
    for (qsizetype i = 0; i < adrs.size(); ++i) {
        const IOSContactAddressInfo &a = c.addressInfos().at(i);
        // The first two of the seven parts of ADR are the post office box and the extended
        // address, which a contact here does not supply.
        QCOMPARE(adrs.at(i).fields(),
            (QStringList {QString(), QString(), a.street(), a.city(), a.state(), a.zip(), a.country()}));
    }

    const VCardReader::Property photo = card.one("PHOTO");
    if (c.imageData().isEmpty()) {
        QVERIFY(photo.name.isEmpty());
    } else {
        // The picture is base64 text, whose alphabet has no backslash, comma or semicolon, so the
        // raw value is decoded without unescaping.
        QCOMPARE(photo.params.value("ENCODING"), QStringList {"b"});
        QCOMPARE(QByteArray::fromBase64(photo.rawValue.toLatin1()), c.imageData());
    }
    // REV must name UTC; a time without zone would read as local time and fail the check of the
    // time spec. The hour of tolerance only shows that the stamp is from this run, not a fixed
    // one.
    const QDateTime rev = QDateTime::fromString(card.one("REV").text(), Qt::ISODate);
    QVERIFY(rev.isValid());
    QCOMPARE(rev.timeSpec(), Qt::UTC);
    QVERIFY(qAbs(rev.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
}

} // namespace

// QTest calls the private slots in the order declared here and runs a test once for each row of
// the slot with its name and "_data". Tests make their own temporary folder and model, so none
// depends on the files of another.
class TestContactExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vcardRoundTrip_data();
    void vcardRoundTrip();
    void vcardGroupsAndNumbers();
    void vcardFileNames();
    void csvRoundTrip();
    void htmlPage();
    void htmlPictures();
    void exportResults_data();
    void exportResults();
    void cancelDuringPage();
    void cancelEachWriter();
    void failedCardsGivePart();
    void companyCardAndNoEmptyProperty();
    void addressTypesFromLabels();
    void csvFormulaGuard_data();
    void csvFormulaGuard();
    void unlabelledEmailOneLabel();
    void pageAddressInReadingOrder();
};

// Each row is one contact that vcardRoundTrip() exports alone. Adding a row needs no expected
// values, since compareCard() derives them from the contact.
void TestContactExport::vcardRoundTrip_data()
{
    QTest::addColumn<ContactPtr>("contact");

    // Puts the characters with a meaning in vCard (semicolon, comma, backslash, line break) into
    // the fields, where a missing or doubled escape would shift components or change the text.
    auto punct = contact("Semi;colon", "An;n", "Sm,ith");
    punct->setMiddle("back\\slash");
    punct->setPrefix("Dr.");
    punct->setSuffix("Jr\nII");
    punct->setOrganization("Acme, Inc; Ltd");
    punct->setDepartment("R\\D");
    punct->setNote("line one\nline two, with ; and \\\r\nline three");
    // As a nickname this text must stay inside its value; read as a line of its own it would end
    // the card early.
    punct->setNickName("END:VCARD");
    // The second e-mail has no address and must vanish from the card; the third has no label and
    // must get the "other" one.
    punct->setEmailInfos({email("a;b@example.org", "Work", "_$!<Work>!$_"), email("", "Home"),
        email("c@example.org", "", "")});
    punct->setPhoneInfos({phone("+1 (555) 123-4567"), phone("555,1", "Custom", "my:label;x")});
    punct->setAddressInfos({address("1 Main St\nApt 2", "Spring;field", "IL", "62701", "USA")});
    QTest::newRow("separators and line breaks in every field") << punct;

    // Long multi-byte texts have to be folded between characters, not inside one. The organisation
    // has 7 times 12, or 84 characters, which is 252 octets in UTF-8 and more than three lines of
    // 75.
    auto scripts = contact("山田 太郎", "太郎", "山田");
    scripts->setPhoneticFirst("たろう");
    scripts->setPhoneticLast("やまだ");
    scripts->setJopTitle("Инженер");
    scripts->setNote(QString("مرحبا بالعالم ").repeated(20) + QString::fromUtf8("😀").repeated(30));
    scripts->setOrganization(QString("東京都千代田区").repeated(12));
    QTest::newRow("non-Latin scripts, folded long lines") << scripts;

    // With neither names nor organisation, FN is expected to be "Unknown", as it may not be empty.
    auto empty = contact("");
    QTest::newRow("no name at all") << empty;

    auto onlyFirst = contact("Ann", "Ann");
    QTest::newRow("only a first name") << onlyFirst;

    auto gregorian = contact("Greg", "Greg");
    gregorian->setBirthday("01-31-1990 00:00:00");
    QTest::newRow("Gregorian birthday") << gregorian;
    // Indexed by the birthday type from 1 to 3, so the first entry is not used.
    const QStringList alt = {"", "5750-05-12", "1410-07-05", "4687-01-05"};
    for (int type = 1; type <= 3; ++type) {
        auto c = contact(QStringLiteral("Alt %1").arg(type), "Alt");
        c->setBirthday("03-15-1990 00:00:00");
        c->setAlt_birthday(alt.at(type));
        c->setBirthdayType(type);
        QTest::newRow(qPrintable(QStringLiteral("other calendar %1").arg(type))) << c;
    }
    // The slashes do not fit the stored format; the card must come out without BDAY and otherwise
    // be complete.
    auto badDate = contact("Bad", "Bad");
    badDate->setBirthday("1990/01/31");
    QTest::newRow("birthday that does not read") << badDate;

    auto pictured = contact("Pic", "Pic");
    pictured->setImageData(pngPicture(Qt::red, 64));
    QTest::newRow("picture") << pictured;
}

// Writes one contact, reads the file back and compares. The writers answer 2 when everything was
// written, 1 for a part and 0 for nothing, which all tests below rely on. The empty braces pass no
// progress callback.
void TestContactExport::vcardRoundTrip()
{
    QFETCH(ContactPtr, contact);
    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToVCF(dir.path(), list({contact}), {}), qint64(2));
    const QStringList files = vcfFiles(dir.path());
    QCOMPARE(files.size(), 1);
    // A leading dot would hide the file from the user on Unix systems.
    QVERIFY2(!files.first().startsWith(QLatin1Char('.')), qPrintable(files.first()));
    compareCard(VCardReader::parseFile(vcfFolder(dir.path()) + QLatin1Char('/') + files.first()), *contact);
}

// Checks how the entries are numbered as item groups and which of them get a group, a TYPE or a
// label. The numbers run on across all kinds of entries, so adding an entry to this contact shifts
// the ones after it.
void TestContactExport::vcardGroupsAndNumbers()
{
    auto c = contact("Groups", "G");
    // Home and Work are expected as a TYPE without a group; only "Blog", a label of the user's
    // own, needs a group to carry it.
    c->setUrlInfos({url("home.example.org", "Home", "_$!<Home>!$_"), url("blog.example.org", "Blog", "Blog"),
        url("work.example.org", "Work", "_$!<Work>!$_")});
    c->setEmailInfos({email("g@example.org")});
    c->setPhoneInfos({phone("123")});
    // The first Skype entry has no user name and must leave no trace, neither a property nor a
    // used number.
    c->setImInfos({im("Skype", ""), im("Skype", "gskype"), im("My Chat", "me", "My Chat;x")});
    // A blank address is still written and takes a number, in contrast to the blank IM entry. Its
    // label "default" is expected to come out as the "other" label.
    c->setAddressInfos({address("", "", "", "", "", "Home", "default")});
    c->setDateInfos({date("07-04-2010 00:00:00", "July 4", "default", "default")});
    c->setRelateNameInfos({relation("Mum", "Mother", "")});
    c->setSocialInfos({social("Facebook", "g.fb", "https://facebook.com/g"),
        social("twitter", "g", "https://t/g"), social("", "x", "https://x/g")});

    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToVCF(dir.path(), list({c}), {}), qint64(2));
    const VCardReader::Card card
        = VCardReader::parseFile(vcfFolder(dir.path()) + QStringLiteral("/Groups.vcf"));
    QVERIFY2(card.ok(), qPrintable(card.errors.join(QLatin1Char('\n'))));

    // e-mail 1, phone 2, address 3, the labelled URL 4, IMs 5 and 6 (the
    // one without a user takes no number), date 7, related name 8.
    QCOMPARE(card.one("EMAIL").group, QStringLiteral("item1"));
    QCOMPARE(card.one("TEL").group, QStringLiteral("item2"));
    QCOMPARE(card.one("ADR").group, QStringLiteral("item3"));
    // Six semicolons separate the seven empty parts of the address.
    QCOMPARE(card.one("ADR").rawValue, QStringLiteral(";;;;;;"));
    QCOMPARE(card.label("item3"), QStringLiteral("_$!<Other>!$_"));
    QCOMPARE(card.group("item3").size(), 2); // ADR and its label; no empty properties
    const QList<VCardReader::Property> urls = card.all("URL");
    QCOMPARE(urls.size(), 3);
    QCOMPARE(urls.at(0).group, QString());
    QCOMPARE(urls.at(0).params.value("TYPE"), QStringList {"HOME"});
    QCOMPARE(urls.at(1).group, QStringLiteral("item4"));
    QCOMPARE(card.label("item4"), QStringLiteral("Blog"));
    QCOMPARE(urls.at(2).params.value("TYPE"), QStringList {"WORK"});
    QCOMPARE(card.one("X-SKYPE").group, QStringLiteral("item5"));
    QCOMPARE(card.one("X-SKYPE").text(), QStringLiteral("gskype"));
    const QList<VCardReader::Property> impp = card.all("IMPP");
    // The two IM entries with a user have an IMPP each; Skype has the older X-SKYPE property
    // besides, in the same card.
    QCOMPARE(impp.size(), 2);
    QCOMPARE(impp.at(1).group, QStringLiteral("item6"));
    // Type and scheme follow the label "My Chat;x" and not the service "My Chat", the scheme in
    // lower case. The semicolon in the parameter also shows that the writer puts it in quotes,
    // since the reader would end a plain value there.
    QCOMPARE(impp.at(1).params.value("X-SERVICE-TYPE"), QStringList {"My Chat;x"});
    QCOMPARE(impp.at(1).text(), QStringLiteral("my chat;x:me"));
    QCOMPARE(card.label("item6"), QStringLiteral("My Chat;x"));
    QCOMPARE(card.one("X-ABDATE").group, QStringLiteral("item7"));
    QCOMPARE(card.one("X-ABDATE").text(), QStringLiteral("2010-07-04"));
    // Starts as true so that the check proves label() has cleared it. The date's label "default"
    // gives no label at all, unlike the same label on the address.
    bool labelled = true;
    card.label("item7", &labelled);
    QVERIFY(!labelled);
    QCOMPARE(card.one("X-ABRELATEDNAMES").group, QStringLiteral("item8"));
    // An unlabelled related name carries the "other" label, as every entry.
    QCOMPARE(card.label("item8", &labelled), QStringLiteral("_$!<Other>!$_"));
    QVERIFY(labelled);

    const QList<VCardReader::Property> profiles = card.all("X-SOCIALPROFILE");
    QCOMPARE(profiles.size(), 3);
    // The service name "Facebook" is expected in lower case as TYPE. The third profile has no
    // service name and therefore carries no parameters, only its address.
    QCOMPARE(profiles.at(0).params.value("TYPE"), QStringList {"facebook"});
    QCOMPARE(profiles.at(0).params.value("X-USER"), QStringList {"g.fb"});
    QCOMPARE(profiles.at(1).params.value("TYPE"), QStringList {"twitter"});
    QVERIFY(profiles.at(2).params.isEmpty());
    QCOMPARE(profiles.at(2).text(), QStringLiteral("https://x/g"));
}

// Exports names that collide, contain path separators or line breaks, are empty or are too long,
// and checks the file names that result. A file from before must be left as it was.
void TestContactExport::vcardFileNames()
{
    QTemporaryDir dir;
    QDir().mkpath(vcfFolder(dir.path()));
    {
        // The inner block closes the file, so that its content is on disk before the export runs.
        QFile earlier(vcfFolder(dir.path()) + QStringLiteral("/Anna.vcf"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("left from an earlier export");
    }
    // Dots, slashes and line breaks are expected to be dropped: "Dr. J/K" becomes "Dr JK",
    // "../../escape" becomes "escape" and "a\nb\rc" becomes "abc". The second long name uses a
    // character of three octets.
    const QList<ContactPtr> contacts
        = {contact("Anna"), contact("Anna"), contact("Dr. J/K"), contact("../../escape"), contact("a\nb\rc"),
            contact(""), contact(QString(150, QLatin1Char('x'))), contact(QString(150, QChar(0x4E00)))};
    IOSContactModel model;
    QCOMPARE(model._recvToVCF(dir.path(), list(contacts), {}), qint64(2));
    const QStringList files = vcfFiles(dir.path());
    // Anna.vcf is taken already, so both contacts of that name get a number, starting at 1.
    QVERIFY(files.contains("Anna(1).vcf"));
    QVERIFY(files.contains("Anna(2).vcf"));
    QVERIFY(files.contains("Dr JK.vcf"));
    QVERIFY(files.contains("escape.vcf"));
    QVERIFY(files.contains("abc.vcf"));
    QVERIFY(files.contains("Unknown.vcf"));
    // Long names keep their first 100 characters, within the file system's
    // limit on the bytes of a name.
    QVERIFY(files.contains(QString(100, QLatin1Char('x')) + ".vcf"));
    const QStringList cjk = files.filter(QString(QChar(0x4E00)));
    QCOMPARE(cjk.size(), 1);
    QVERIFY(cjk.first().endsWith(".vcf"));
    // One hundred of these characters and ".vcf" would take 304 octets, so this name must be cut
    // further than the Latin one. At most 83 characters fit in 255 octets; the check below sees
    // that not much more than needed is cut.
    QVERIFY(cjk.first().toUtf8().size() <= 255);
    QVERIFY(cjk.first().size() > 50);
    // The earlier file and one file for each of the eight contacts; a lower number would mean that
    // one card replaced another.
    QCOMPARE(files.size(), 9);
    QFile earlier(vcfFolder(dir.path()) + QStringLiteral("/Anna.vcf"));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("left from an earlier export"));
    verifyConfined(dir.path());
}

// Exports two contacts with different numbers of entries. The table needs enough columns for the
// larger number of each kind, and the other contact's cells there stay empty.
void TestContactExport::csvRoundTrip()
{
    auto a = contact("Ann", "Ann", "Smith");
    a->setPrefix("Dr");
    a->setMiddle("B");
    a->setBirthday("01-31-1990 00:00:00");
    a->setNote("note, with \"quotes\"\nand a second line");
    a->setOrganization("Acme, Inc");
    // A text that a spreadsheet would take for a formula is expected back with an apostrophe in
    // front; csvFormulaGuard() covers the rule in detail.
    a->setJopTitle("=HYPERLINK(\"http://evil\")");
    // Three label and value cases in one list: "default" and "label_defalut x" both read as Other,
    // and the entry without an address still keeps its pair of columns, with the value empty. In a
    // vCard such an entry is left out.
    a->setEmailInfos({email("a@x.org", "default"), email("", "Work"), email("@handle", "label_defalut x")});
    a->setPhoneInfos({phone("+1 555 0100")});
    a->setAddressInfos({address("1 Main St", "Spring, field", "IL", "62701", "USA")});
    a->setDateInfos({date("12-25-2000 00:00:00", "Dec 25")});
    a->setImInfos({im("Skype", "-ann")});
    auto b = contact("Bo", "Bo", "Berg");
    b->setUrlInfos({url("http://bo.example.org")});
    b->setRelateNameInfos({relation("Mum")});

    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToCSV(dir.path(), list({a, b}), {}), qint64(2));
    const CsvReader::Table table = CsvReader::parseFile(csvPath(dir.path()));
    QVERIFY2(table.ok(), qPrintable(table.error));
    QCOMPARE(table.records.size(), 3);
    // The first record is the header, so the contacts a and b are rows 1 and 2 for the lookups
    // below.
    const QStringList header = table.records.at(0);
    for (const QStringList &record : table.records)
        QCOMPARE(record.size(), header.size());
    // 29 + 3 e-mail pairs + 1 IM triple + 1 phone pair + 1 address + 8 org
    // + 1 relation + 1 website + 1 event pair.
    QCOMPARE(header.size(), 29 + 6 + 3 + 2 + 9 + 8 + 2 + 2 + 2);
    QCOMPARE(header.last(), QStringLiteral("Event 1 - Value"));
    // Finds a cell by its column name. A missing column would give index -1, so the lambda answers
    // a marker text instead, and the comparison fails with the column's name in view.
    const auto field = [&](int row, const QString &column) {
        const qsizetype i = header.indexOf(column);
        return i < 0 ? QStringLiteral("<no column %1>").arg(column) : table.records.at(row).at(i);
    };
    // The same order as FN in the vCard, with the middle name last.
    QCOMPARE(field(1, "Name"), QStringLiteral("Dr Ann Smith B"));
    QCOMPARE(field(1, "Given Name"), QStringLiteral("Ann"));
    QCOMPARE(field(1, "Additional Name"), QStringLiteral("B"));
    QCOMPARE(field(1, "Family Name"), QStringLiteral("Smith"));
    QCOMPARE(field(1, "Birthday"), QStringLiteral("01/31/1990"));
    QCOMPARE(field(1, "Notes"), a->note());
    QCOMPARE(field(1, "Group Membership"), QStringLiteral("* myContacts"));
    QCOMPARE(field(1, "Organization 1 - Name"), QStringLiteral("Acme, Inc"));
    QCOMPARE(field(1, "Organization 1 - Title"), QStringLiteral("'=HYPERLINK(\"http://evil\")"));
    QCOMPARE(field(1, "E-mail 1 - Type"), QStringLiteral("Other"));
    QCOMPARE(field(1, "E-mail 1 - Value"), QStringLiteral("a@x.org"));
    QCOMPARE(field(1, "E-mail 2 - Type"), QStringLiteral("Work"));
    QCOMPARE(field(1, "E-mail 2 - Value"), QString());
    QCOMPARE(field(1, "E-mail 3 - Type"), QStringLiteral("Other"));
    QCOMPARE(field(1, "E-mail 3 - Value"), QStringLiteral("'@handle"));
    QCOMPARE(field(1, "Phone 1 - Value"), QStringLiteral("+1 555 0100")); // a phone number is no formula
    QCOMPARE(field(1, "IM 1 - Service"), QStringLiteral("Skype"));
    QCOMPARE(field(1, "IM 1 - Value"), QStringLiteral("'-ann"));
    // The formatted address joins its parts with line feeds, so this cell also shows that line
    // breaks and commas survive inside quotes.
    QCOMPARE(field(1, "Address 1 - Formatted"), QStringLiteral("1 Main St\nSpring, field\nIL\n62701\nUSA"));
    QCOMPARE(field(1, "Address 1 - City"), QStringLiteral("Spring, field"));
    QCOMPARE(field(1, "Address 1 - Postal Code"), QStringLiteral("62701"));
    QCOMPARE(field(1, "Event 1 - Type"), QStringLiteral("Anniversary"));
    QCOMPARE(field(1, "Event 1 - Value"), QStringLiteral("12/25/2000"));
    QCOMPARE(field(2, "Name"), QStringLiteral("Bo Berg"));
    // The three pairs exist because of the first contact; this one has no e-mails, so even the
    // type cells must be empty and not say Other.
    for (int k = 1; k <= 3; ++k) {
        QCOMPARE(field(2, QStringLiteral("E-mail %1 - Type").arg(k)), QString());
        QCOMPARE(field(2, QStringLiteral("E-mail %1 - Value").arg(k)), QString());
    }
    QCOMPARE(field(2, "Address 1 - Street"), QString());
    QCOMPARE(field(2, "Website 1 - Value"), QStringLiteral("http://bo.example.org"));
    QCOMPARE(field(2, "Relation 1 - Value"), QStringLiteral("Mum"));
    QCOMPARE(field(2, "Relation 1 - Type"), QStringLiteral("Mother"));
}

// Exports an existing, a deleted and an almost empty contact and checks texts, links and colours
// in the parsed page. Counts and positions below depend on the order of the three contacts.
void TestContactExport::htmlPage()
{
    // Contains tags, an apostrophe and an ampersand, which must appear on the page as text.
    auto existing = contact("<b>Ann</b>", "<b>Ann</b>", "O'Hara & Sons");
    existing->setPrefix("Dr");
    existing->setNote("line <one>\nline \"two\"");
    existing->setMaidenName("Maid");
    existing->setPhoneInfos({phone("555 0100", "Mobile"), phone("", "Home")});
    existing->setEmailInfos({email("ann@example.org", "iCloud")});
    // One address without a scheme, one with https and one that merely contains "http" at its end,
    // which must not be enough to make it a link.
    existing->setUrlInfos({url("www.example.org", "Home"), url("https://secure.example.org", "default"),
        url("javascript:alert(1)//http", "Work")});
    existing->setSocialInfos({social("twitter", "@ann", "twitter.com/ann")});
    // Both birthdays are set, the type 3 standing for the Chinese calendar, so the page has to
    // show two separate rows.
    existing->setAlt_birthday("4687-01-05");
    existing->setBirthdayType(3);
    existing->setDisplayBirthday("January 31");
    existing->setAddressInfos({address("Main <St>", "Town", "ST", "123", "Land", "label_defalut")});
    auto deleted = contact("Gone", "Gone");
    deleted->setIsDeleted(1);
    // One phone gives the deleted contact exactly one row, on which the count of red texts below
    // is based.
    deleted->setPhoneInfos({phone("999")});
    auto bare = contact("Bare", "Bare");

    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToHtml(dir.path(), list({existing, deleted, bare}), {}), qint64(2));
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pagePath(dir.path()));
    QVERIFY(page.ok());
    QVERIFY2(page.isClosed(), qPrintable(page.errors().join(QLatin1Char('\n'))));
    QVERIFY2(page.missingReferences().isEmpty(), qPrintable(page.missingReferences().join(QLatin1Char(' '))));
    // The parser would find a b element if the tags in the name had been written unescaped.
    QVERIFY(page.elements("b").isEmpty());
    QVERIFY(page.elements("script").isEmpty());
    QVERIFY(page.containsText("Dr <b>Ann</b> O'Hara & Sons"));
    QVERIFY(page.containsText("line <one>"));
    QVERIFY(page.containsText("line \"two\""));
    // One table for each contact, the deleted one included.
    QCOMPARE(page.elements("table").size(), 3);

    // Label and value texts.
    for (const char *text : {"Mobile Phone", "iCloud Email", "Maiden Name", "Chinese Birthday", "Birthday",
             "Other Address", "Note", "Home Page"})
        QVERIFY2(!page.elementsWithText("font", QString::fromUtf8(text)).isEmpty(), text);
    QVERIFY(page.elementsWithText("font", "Home").isEmpty()); // an empty phone shows no row

    // Links: a scheme is added, https kept, anything else is shown as text.
    QStringList hrefs;
    for (const ExportCheck::Element &a : page.elements("a"))
        hrefs << a.attributes.value("href");
    // The list is compared in page order: the two web addresses, then the social profile. The
    // address with the javascript scheme has to be missing here and is looked for as plain text
    // next.
    QCOMPARE(hrefs,
        (QStringList {"http://www.example.org", "https://secure.example.org", "http://twitter.com/ann"}));
    QVERIFY(page.containsText("javascript:alert(1)//http"));
    QCOMPARE(page.elementsWithText("a", "@ann").size(), 1);

    // Colours by state: every font of the deleted contact's table is red.
    const QList<ExportCheck::Element> tables = page.elements("table");
    int red = 0, grey = 0;
    for (const ExportCheck::Element &font : page.elements("font")) {
        const QString color = font.attributes.value("color");
        if (color == QLatin1String("#F82400")) {
            ++red;
            // The index gives the place of an element in the page, so a font between the second
            // and the third table belongs to the deleted contact, the second in the list.
            QVERIFY(font.index > tables.at(1).index && font.index < tables.at(2).index);
        } else if (color == QLatin1String("#2b2b2c")) {
            ++grey;
        }
    }
    QCOMPARE(red, 3); // name cell, label and value of the one phone row
    QVERIFY(grey > 10);
    // The bare contact's name cell holds its name and no empty lines.
    const QList<ExportCheck::Element> bareName = page.elementsWithText("font", "Bare");
    QCOMPARE(bareName.size(), 1);
    // A dash or a doubled line break in the name cell would mean that an empty title, department
    // or organisation had been written as a line of its own.
    QVERIFY(!page.raw().contains("<br /> - "));
    QVERIFY(!page.raw().contains("<br /><br />"));
}

// Checks that pictures get files of their own even if the display names are equal, contain a path
// or match the name of the default picture.
void TestContactExport::htmlPictures()
{
    const QByteArray red = pngPicture(Qt::red), blue = pngPicture(Qt::blue);
    auto a = contact("Twin", "A");
    a->setImageData(red);
    auto b = contact("Twin", "B");
    b->setImageData(blue);
    auto hostile = contact("../../../outside", "C");
    hostile->setImageData(red);
    // The picture of a contact called "user" would fall on media/user.png, the default picture, if
    // names were not kept apart.
    auto user = contact("user", "D");
    user->setImageData(blue);
    auto none = contact("None", "E");

    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToHtml(dir.path(), list({a, b, hostile, user, none}), {}), qint64(2));
    // The folder of the page, against which its relative picture addresses are resolved.
    const QString html = QFileInfo(pagePath(dir.path())).absolutePath();
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pagePath(dir.path()));
    QVERIFY2(page.missingReferences().isEmpty(), qPrintable(page.missingReferences().join(QLatin1Char(' '))));
    const QList<ExportCheck::Element> images = page.elements("img");
    QCOMPARE(images.size(), 5);
    QStringList sources;
    for (const ExportCheck::Element &img : images)
        sources << QUrl::fromPercentEncoding(img.attributes.value("src").toUtf8());
    // A set drops repetitions, so its size of 5 proves that the sources all differ.
    QCOMPARE(QSet<QString>(sources.begin(), sources.end()).size(), 5);
    // Colours in the order of the contacts. Equal colours belong to different contacts, so the
    // pixel check finds a twin's picture that overwrote the other, and the set above covers the
    // rest.
    const QList<QColor> expected = {Qt::red, Qt::blue, Qt::red, Qt::blue};
    for (int i = 0; i < 4; ++i) {
        const QImage shown(html + QLatin1Char('/') + sources.at(i));
        QVERIFY2(!shown.isNull(), qPrintable(sources.at(i)));
        QCOMPARE(shown.pixelColor(0, 0), expected.at(i));
        QVERIFY(sources.at(i).startsWith("media/"));
        // One slash means that the file lies directly in the media folder, with no part of a
        // contact's name acting as a folder.
        QCOMPARE(sources.at(i).count(QLatin1Char('/')), 1);
    }
    // The contact without a picture refers to the default one, which must exist as a readable
    // image.
    QCOMPARE(sources.at(4), QStringLiteral("media/user.png"));
    QVERIFY(!QImage(html + QStringLiteral("/media/user.png")).isNull());
    verifyConfined(dir.path());
}

// Type 255 stands for all formats, 0 for CSV and 1 for HTML; type 2 is expected to write nothing
// and answer 0. The progress count is contacts times formats: two selected contacts in three
// formats give 6 calls, in one format 2.
void TestContactExport::exportResults_data()
{
    QTest::addColumn<quint64>("type");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<qint64>("result");
    QTest::addColumn<int>("progressCalls");
    QTest::addColumn<QStringList>("files");

    const QStringList all = {"Contacts/CSV/Contacts.csv", "Contacts/HTML/Contact.html",
        "Contacts/HTML/media/user.png", "Contacts/VCF/A.vcf", "Contacts/VCF/B.vcf"};
    QTest::newRow("all formats") << quint64(255) << true << qint64(2) << 6 << all;
    QTest::newRow("CSV") << quint64(0) << true << qint64(2) << 2 << QStringList {"Contacts/CSV/Contacts.csv"};
    QTest::newRow("HTML") << quint64(1) << true << qint64(2) << 2
                          << QStringList {"Contacts/HTML/Contact.html", "Contacts/HTML/media/user.png"};
    QTest::newRow("no vCard-only type") << quint64(2) << true << qint64(0) << 0 << QStringList {};
    QTest::newRow("nothing selected") << quint64(255) << false << qint64(0) << 0 << QStringList {};
}

// Contact C is not selected in any row, so no A-and-B result may contain a C.vcf or a further
// progress call.
void TestContactExport::exportResults()
{
    QFETCH(quint64, type);
    QFETCH(bool, selected);
    QFETCH(qint64, result);
    QFETCH(int, progressCalls);
    QFETCH(QStringList, files);

    QTemporaryDir dir;
    IOSContactModel model;
    model.setItems(list(
        {contact("A", "A", {}, selected), contact("B", "B", {}, selected), contact("C", "C", {}, false)}));
    // The size is asked before a type is given, so it is 6 for two selected contacts even in the
    // rows that write a single format.
    QCOMPARE(model.totalSize(), selected ? qint64(6) : qint64(0));
    const ExportRun run = runExport(model, dir.path(), type);
    // Comparing with a list of one entry also checks that the result is reported exactly once,
    // even when nothing was exported.
    QCOMPARE(run.results, QList<qint64> {result});
    QCOMPARE(run.progressCalls, progressCalls);
    // Lists are compared in order and in full, so a file left over or an additional one fails as
    // well as a missing one.
    QCOMPARE(ExportCheck::filesBelow(dir.path()), files);
}

// The page comes first among the formats, which is why cancelling at the first progress call
// leaves it as the only output.
void TestContactExport::cancelDuringPage()
{
    QTemporaryDir dir;
    IOSContactModel model;
    model.setItems(list({contact("A", "A"), contact("B", "B"), contact("C", "C")}));
    // Cancelled after the first contact of the page: the page is closed and
    // the cards and the table are not begun.
    const ExportRun run = runExport(model, dir.path(), 255, 1);
    // The result is 1 and not 0, because one contact was written before the cancelling took
    // effect.
    QCOMPARE(run.results, QList<qint64> {1});
    QCOMPARE(run.progressCalls, 1);
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pagePath(dir.path()));
    QVERIFY(page.isClosed());
    // Three contacts were selected; the single table shows that the contact being written was
    // finished and no further one begun.
    QCOMPARE(page.elements("table").size(), 1);
    QCOMPARE(vcfFiles(dir.path()), QStringList {});
    QVERIFY(!QFileInfo::exists(csvPath(dir.path())));
}

void TestContactExport::cancelEachWriter()
{
    // Each writer on its own: cancelled after the first of three contacts,
    // it answers 1 (part), never 2.
    IOSContactModel model;
    // The list goes directly to the writers, so no items have to be set in the model.
    const IOSItemList contacts = list({contact("A", "A"), contact("B", "B"), contact("C", "C")});
    const auto cancelAtOnce = [](qint64, qint64) { return true; };
    QTemporaryDir page, csv, cards;
    QCOMPARE(model._recvToHtml(page.path(), contacts, cancelAtOnce), qint64(1));
    QCOMPARE(model._recvToCSV(csv.path(), contacts, cancelAtOnce), qint64(1));
    QCOMPARE(model._recvToVCF(cards.path(), contacts, cancelAtOnce), qint64(1));
    // Cancelled at the last contact: still a cancelled export, never "all".
    QCOMPARE(model._recvToCSV(csv.path(), list({contact("D", "D")}), cancelAtOnce), qint64(1));
}

// Makes the vCard writer fail while the other formats can be written, to tell the answer of one
// writer from that of the whole export.
void TestContactExport::failedCardsGivePart()
{
    QTemporaryDir dir;
    // A file where the vCard folder belongs: no card can be written.
    QDir().mkpath(dir.path() + QStringLiteral("/Contacts"));
    QFile blocker(vcfFolder(dir.path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    // Opening for writing has created an empty file, and it has to stay: its path is the one the
    // writer needs as a folder.
    blocker.close();
    IOSContactModel model;
    model.setItems(list({contact("A", "A")}));
    // The writer alone answers 0, since not one card was written.
    QCOMPARE(model._recvToVCF(dir.path(), model.selectedItems(), {}), qint64(0));
    const ExportRun run = runExport(model, dir.path(), 255);
    // In the whole export the page and the table succeed, so the same failure gives 1, and neither
    // of them may be held back by it.
    QCOMPARE(run.results, QList<qint64> {1});
    QVERIFY(QFileInfo(csvPath(dir.path())).isFile());
    QVERIFY(QFileInfo(pagePath(dir.path())).isFile());
}

// Checks that an organisation stands in for the missing personal name in the card and in the
// table, and that empty fields do not lead to empty properties.
void TestContactExport::companyCardAndNoEmptyProperty()
{
    // A company card as the address book stores it: no personal name, an
    // organisation, no birthday.
    auto company = contact("", "", "");
    company->setOrganization("Acme Corp");
    company->setPhoneInfos({phone("+1 919 208 4530", "Work", "_$!<Work>!$_")});
    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToVCF(dir.path(), list({company}), {}), qint64(2));
    const QStringList files = vcfFiles(dir.path());
    QCOMPARE(files.size(), 1);
    QFile file(vcfFolder(dir.path()) + QLatin1Char('/') + files.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Kept as bytes and passed to parse(), which checks the line ends and line lengths that a text
    // reading could change.
    const QByteArray bytes = file.readAll();
    const VCardReader::Card card = VCardReader::parse(bytes);
    QVERIFY2(card.ok(), qPrintable(card.errors.join(QLatin1Char('\n'))));
    QCOMPARE(card.one("FN").text(), QStringLiteral("Acme Corp"));
    QCOMPARE(card.one("X-ABShowAs").text(), QStringLiteral("COMPANY"));
    QCOMPARE(card.one("N").fields(), (QStringList {"", "", "", "", ""}));
    // The department is empty but its place stays, so ORG still has two components.
    QCOMPARE(card.one("ORG").fields(), (QStringList {"Acme Corp", ""}));
    QVERIFY(card.all("BDAY").isEmpty());
    // The card names this application, not a device's system version.
    QVERIFY2(
        !card.one("PRODID").text().contains(QLatin1String("iOS")), qPrintable(card.one("PRODID").text()));
    // The CSV names it by its company too.
    QCOMPARE(model._recvToCSV(dir.path(), list({company}), {}), qint64(2));
    const CsvReader::Table table = CsvReader::parseFile(csvPath(dir.path()));
    QCOMPARE(table.records.at(1).at(table.records.at(0).indexOf("Name")), QStringLiteral("Acme Corp"));
    // Every property but the structured name has a value.
    for (const VCardReader::Property &property : card.properties) {
        if (property.name != QLatin1String("N"))
            QVERIFY2(!property.rawValue.isEmpty(), qPrintable(property.name));
    }
}

// Home and Work addresses get a TYPE; a custom label and the "other" label must not be forced into
// one of these and are kept as the label of the group.
void TestContactExport::addressTypesFromLabels()
{
    auto c = contact("Ann", "Ann");
    c->setAddressInfos({address("1 Home Rd", "Town", "", "", "", "Home", "_$!<Home>!$_"),
        address("2 Work St", "City", "", "", "", "Work", "_$!<Work>!$_"),
        address("3 Lake Ln", "Shore", "", "", "", "Cottage", "Cottage"),
        address("4 Far Way", "Away", "", "", "", "Other", "_$!<Other>!$_")});
    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToVCF(dir.path(), list({c}), {}), qint64(2));
    const VCardReader::Card card = VCardReader::parseFile(vcfFolder(dir.path()) + QStringLiteral("/Ann.vcf"));
    QVERIFY2(card.ok(), qPrintable(card.errors.join(QLatin1Char('\n'))));
    const QList<VCardReader::Property> adrs = card.all("ADR");
    QCOMPARE(adrs.size(), 4);
    QCOMPARE(adrs.at(0).params.value("TYPE"), QStringList {"HOME"});
    QCOMPARE(adrs.at(1).params.value("TYPE"), QStringList {"WORK"});
    // The absence of the parameter is checked rather than its value, since value() would give an
    // empty list for a TYPE that is there without entries too.
    QVERIFY(!adrs.at(2).params.contains("TYPE"));
    QCOMPARE(card.label(adrs.at(2).group), QStringLiteral("Cottage"));
    QVERIFY(!adrs.at(3).params.contains("TYPE"));
    QCOMPARE(card.label(adrs.at(3).group), QStringLiteral("_$!<Other>!$_"));
}

// Pairs of a field value and the cell expected for it. Texts starting with =, +, -, @, |, a tab or
// a carriage return get an apostrophe in front, unless they look like a number or a phone number,
// which must stay usable as they are.
void TestContactExport::csvFormulaGuard_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("read");
    QTest::newRow("phone number") << "+1 (919) 208-4530"
                                  << "+1 (919) 208-4530";
    QTest::newRow("phone with dashes") << "+44-20-7946-0958"
                                       << "+44-20-7946-0958";
    QTest::newRow("negative number") << "-12.5"
                                     << "-12.5";
    QTest::newRow("formula") << "=1+2"
                             << "'=1+2";
    // Begins like a phone number, but the letters after the plus sign show that it is not one, so
    // the first character alone cannot decide.
    QTest::newRow("plus formula") << "+cmd|' /C calc'!A0"
                                  << "'+cmd|' /C calc'!A0";
    QTest::newRow("minus text") << "-ann"
                                << "'-ann";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    QTest::newRow("pipe") << "|calc"
                          << "'|calc";
    // The leading tab counts by itself; the equals sign stands only in second place here.
    QTest::newRow("tab") << "\t=1+2"
                         << "'\t=1+2";
    QTest::newRow("carriage return") << "\r=1+2"
                                     << "'\r=1+2";
    QTest::newRow("plain text") << "Ann"
                                << "Ann";
}

// Puts the same value into the nickname and the phone number: the rule goes by the text, so both
// columns must give the same result.
void TestContactExport::csvFormulaGuard()
{
    QFETCH(QString, value);
    QFETCH(QString, read);
    auto c = contact("Ann", "Ann");
    c->setNickName(value);
    c->setPhoneInfos({phone(value)});
    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToCSV(dir.path(), list({c}), {}), qint64(2));
    const CsvReader::Table table = CsvReader::parseFile(csvPath(dir.path()));
    QVERIFY2(table.ok(), qPrintable(table.error));
    // The header and one contact. The row with a carriage return would break into more records or
    // fail to parse if the cell were not quoted.
    QCOMPARE(table.records.size(), 2);
    const QStringList header = table.records.at(0);
    QCOMPARE(table.records.at(1).at(header.indexOf("Nickname")), read);
    QCOMPARE(table.records.at(1).at(header.indexOf("Phone 1 - Value")), read);
}

// Follows one e-mail without a label through the three formats, which should agree on calling it
// "other" in their own wording.
void TestContactExport::unlabelledEmailOneLabel()
{
    // An address-book e-mail row without a label (its label column NULL).
    auto c = contact("Ann", "Ann");
    c->setEmailInfos({email("ann@example.org", "", "")});
    QTemporaryDir dir;
    IOSContactModel model;
    // The three writers share one root, as each has a folder of its own below Contacts.
    QCOMPARE(model._recvToVCF(dir.path(), list({c}), {}), qint64(2));
    QCOMPARE(model._recvToCSV(dir.path(), list({c}), {}), qint64(2));
    QCOMPARE(model._recvToHtml(dir.path(), list({c}), {}), qint64(2));

    const VCardReader::Card card = VCardReader::parseFile(vcfFolder(dir.path()) + QStringLiteral("/Ann.vcf"));
    QCOMPARE(card.label(card.one("EMAIL").group), QStringLiteral("_$!<Other>!$_"));
    const CsvReader::Table table = CsvReader::parseFile(csvPath(dir.path()));
    QCOMPARE(table.records.at(1).at(table.records.at(0).indexOf("E-mail 1 - Type")), QStringLiteral("Other"));
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pagePath(dir.path()));
    QVERIFY(page.ok());
    QCOMPARE(page.elementsWithText("font", "Other Email").size(), 1);
    // "Unknown" is the word for a missing name and must not turn up as the label of an e-mail.
    QVERIFY(page.elementsWithText("font", "Unknown").isEmpty());
}

// Checks the raw markup, because the order of the parts and the line breaks between them are what
// matters here.
void TestContactExport::pageAddressInReadingOrder()
{
    auto c = contact("Ann Lee", "Ann", "Lee");
    c->setMiddle("");
    c->setJopTitle("Engineer");
    c->setAddressInfos({address("1 Main St", "Springfield", "IL", "62701", "USA")});
    QTemporaryDir dir;
    IOSContactModel model;
    QCOMPARE(model._recvToHtml(dir.path(), list({c}), {}), qint64(2));
    const ExportCheck::Page page = ExportCheck::Page::parseFile(pagePath(dir.path()));
    QVERIFY(page.ok());
    // Given name before family name, as the card's FN; no dash without a department.
    QVERIFY(page.raw().contains("Ann Lee<br />Engineer</font>"));
    // Street, then city, state and postal code on one line, then the country: the five parts make
    // three lines.
    QVERIFY(page.raw().contains("1 Main St<br />Springfield IL 62701<br />USA"));
}

// Supplies main() and runs the slots of the class. Because Q_OBJECT stands in a .cpp file, the moc
// output has to be included after the class; without it the meta-object is missing when linking.
QTEST_MAIN(TestContactExport)
#include "tst_contactexport.moc"
