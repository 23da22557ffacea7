/*
 * Fills a fixture backup with a small fixed set of records, by inserting rows into databases built
 * from named schemas and adding the files that some rows refer to. Each add function sets up its
 * own databases and needs none of the others to have run. Rows within a function are tied together
 * by literal ids and paths, so a changed id must change in every statement that uses it. Event,
 * alarm and due times are hour offsets from kDate, which keeps the data the same on every run.
 */
#include "DetailPaneSamples.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>

namespace {

const QString kHome = QStringLiteral("HomeDomain");

// Negative hours lie before kDate. The hours are widened to 64 bits before the multiplication, so
// the product cannot overflow an int. For example, at(14) is 2023-05-05 00:00 UTC.
double at(int hours)
{
    return BackupFixture::seconds2001(DetailPaneSamples::kDate.addSecs(qint64(hours) * 3600));
}

} // namespace

namespace DetailPaneSamples {

// The hash is taken over the UTF-8 bytes and comes back as 32 digits.
QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Writes a tag byte, a length byte and the value for each field. The tag is the field number
// shifted left by 3, plus 2 for length-delimited: 1 gives 0x0a, 2 gives 0x12, 3 gives 0x1a. Only
// one length byte is written, so a value must stay below 128 bytes, where a varint would need a
// second. An empty value still gets its tag and a zero length: "Bo" with nothing else becomes 0a
// 02 'B' 'o' 12 00 1a 00.
QByteArray weChatRemark(const QByteArray &nickname, const QByteArray &alias, const QByteArray &note)
{
    QByteArray out;
    const QList<std::pair<char, QByteArray>> fields = {{'\x0a', nickname}, {'\x12', alias}, {'\x1a', note}};
    for (const auto &[tag, value] : fields) {
        out += tag;
        out += char(value.size());
        out += value;
    }
    return out;
}

QByteArray png(const QColor &color, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer sits directly on bytes, so what save() encodes lands in the returned array
    // without a temporary file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void addContacts(BackupFixture &fixture)
{
    auto &book = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
        {QStringLiteral("AddressBook.sqlitedb")});
    // The ROWIDs are what the label column of ABMultiValue refers to below. Built-in labels carry
    // the _$!<...>!$_ wrapper; 'Boat' has none, as a label typed by the user.
    book.exec(QStringLiteral(
        "INSERT INTO ABMultiValueLabel (ROWID, value) VALUES (1, '_$!<Work>!$_'), (2, '_$!<Mobile>!$_'), "
        "(3, 'Boat'), (4, '_$!<Home>!$_'), (5, '_$!<HomePage>!$_'), (6, '_$!<Anniversary>!$_'), "
        "(7, '_$!<Mother>!$_')"));
    // Noon UTC falls on 15 March in every zone from UTC-12 to just under UTC+12, while midnight
    // would already show 14 March west of Greenwich.
    const double birthday = BackupFixture::seconds2001(QDateTime(QDate(1990, 3, 15), QTime(12, 0), Qt::UTC));
    // The tags in the organisation and the note are plain stored text, so a pane that shows them
    // in bold or italics has not escaped them. Format 'f' with 0 decimals writes the birthday as
    // whole seconds; the default format would round it to six digits with an exponent.
    book.exec(
        QStringLiteral("INSERT INTO ABPerson (ROWID, First, Last, Organization, Note, Birthday) VALUES "
                       "(1, 'Ann', 'Lee', 'Acme <b>Corp</b>', ?1, ?2), (2, 'Bo', 'Chen', NULL, NULL, NULL)"),
        {QStringLiteral("Met at the <i>fair</i>; likes sailing"), QString::number(birthday, 'f', 0)});
    // In the rows below, property selects the kind of value: 3 phone, 4 e-mail, 5 postal address,
    // 12 date, 22 web address, 23 related person. The identifier counts from 0 within one property
    // of one person.
    const QString value
        = QStringLiteral("INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // Phones in stored order work, mobile, custom, unlabelled.
    book.exec(value, {1, 1, 3, 0, 1, QStringLiteral("+1 555 0101")});
    book.exec(value, {2, 1, 3, 1, 2, QStringLiteral("+1 555 0102")});
    book.exec(value, {3, 1, 3, 2, 3, QStringLiteral("+1 555 0103")});
    book.exec(value, {4, 1, 3, 3, QVariant(), QStringLiteral("+1 555 0104")});
    book.exec(value, {5, 1, 4, 0, 1, QStringLiteral("ann@acme.example")});
    book.exec(value, {6, 1, 4, 1, 4, QStringLiteral("ann@home.example")});
    book.exec(value, {7, 1, 22, 0, 5, QStringLiteral("https://ann.example/")});
    // A postal address has no value of its own. Its parts are the ABMultiValueEntry rows whose
    // parent_id is this UID, 8, and whose key is a ROWID of ABMultiValueEntryKey.
    book.exec(value, {8, 1, 5, 0, 4, QVariant()});
    // 365 days before kDate, which is 2022-05-04.
    book.exec(value, {9, 1, 12, 0, 6, QString::number(at(-24 * 365), 'f', 0)});
    book.exec(value, {10, 1, 23, 0, 7, QStringLiteral("May Lee")});
    book.exec(value, {11, 2, 3, 0, 2, QStringLiteral("+1 555 0200")});
    book.exec(QStringLiteral("INSERT INTO ABMultiValueEntryKey (ROWID, value) VALUES (1, 'Street'), (2, "
                             "'City'), (3, 'ZIP'), (4, 'Country')"));
    book.exec(QStringLiteral("INSERT INTO ABMultiValueEntry (parent_id, key, value) VALUES (8, 1, '12 "
                             "Harbour Rd'), (8, 2, 'Portsmouth'), "
                             "(8, 3, 'PO1 2AB'), (8, 4, 'United Kingdom')"));
    auto &images = fixture.database(kHome, QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb"),
        {QStringLiteral("AddressBookImages.sqlitedb")});
    images.exec(QStringLiteral("INSERT INTO ABFullSizeImage (record_id, data) VALUES (1, ?1)"),
        {png(QColor(70, 140, 210), 64, 64)});
}

void addCalendar(BackupFixture &fixture)
{
    auto &db = fixture.database(kHome, QStringLiteral("Library/Calendar/Calendar.sqlitedb"),
        {QStringLiteral("Calendar.sqlitedb"), QStringLiteral("Calendar-more-ios14.sqlitedb")}, true);
    db.exec(QStringLiteral(
        "INSERT INTO Calendar (ROWID, title) VALUES (1, 'Work'), (2, 'DEFAULT_CALENDAR_NAME')"));
    db.exec(QStringLiteral("INSERT INTO Location (ROWID, title, address) VALUES (1, 'Room 4', '1 Main St')"));
    db.exec(QStringLiteral("INSERT INTO Identity (ROWID, display_name) VALUES (1, 'Bo Lee')"));
    const QString item = QStringLiteral(
        "INSERT INTO CalendarItem (ROWID, summary, start_date, end_date, all_day, calendar_id, "
        "location_id, description, url, entity_type) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 2)");
    db.exec(item,
        {1, QStringLiteral("Planning"), at(0), at(1), 0, 1, 1, QStringLiteral("Bring the <b>notes</b>"),
            QStringLiteral("https://example.com/plan")});
    // Runs from 5 May 00:00 to 6 May 00:00 UTC, so the end is the midnight after the single day.
    // The script address contrasts with the https one above: a pane can be tested for turning only
    // one of them into a link.
    db.exec(item,
        {2, QStringLiteral("Holiday"), at(14), at(38), 1, 2, QVariant(), QVariant(),
            QStringLiteral("javascript:alert(1)")});
    db.exec(
        QStringLiteral("INSERT INTO Alarm (trigger_date, calendaritem_owner_id) VALUES (?1, 1)"), {at(-1)});
    // The first invitee gets a name through Identity 1 and has a mailto: prefix; the second has no
    // identity, which leaves the bare address as the only thing to show.
    db.exec(QStringLiteral(
        "INSERT INTO Participant (owner_id, identity_id, email) VALUES (1, 1, 'mailto:bo@example.com'), "
        "(1, NULL, 'cy@example.com')"));
    // The size matches the 13 bytes of the file added below, and local_path is relative to
    // Library/Calendar. Keep row and file in step.
    db.exec(QStringLiteral("INSERT INTO AttachmentFile (ROWID, filename, local_path, file_size) VALUES "
                           "(1, 'agenda.pdf', 'Attachments/ABC/agenda.pdf', 13)"));
    db.exec(QStringLiteral("INSERT INTO Attachment (file_id, owner_id) VALUES (1, 1)"));
    fixture.addFile(
        kHome, QStringLiteral("Library/Calendar/Attachments/ABC/agenda.pdf"), QByteArray("%PDF-1.4 tiny"));
}

void addReminders(BackupFixture &fixture)
{
    const QString stores = QStringLiteral("Library/Reminders/Container_v1/Stores/");
    auto &db = fixture.database(
        kHome, stores + QStringLiteral("Data-0A1B.sqlite"), {QStringLiteral("Reminders-ios15.sqlite")}, true);
    db.exec(
        QStringLiteral("INSERT INTO ZREMCDBASELIST (Z_PK, ZNAME, ZMARKEDFORDELETION) VALUES (1, 'Home', 0)"));
    const QString insert = QStringLiteral(
        "INSERT INTO ZREMCDREMINDER (Z_PK, ZTITLE, ZNOTES, ZCOMPLETED, ZFLAGGED, ZPRIORITY, ZLIST, "
        "ZDUEDATE, ZMARKEDFORDELETION) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0)");
    // Priority 1 is the store's high priority.
    db.exec(insert, {1, QStringLiteral("Call Ann"), QStringLiteral("about Sunday"), 0, 1, 1, 1, at(2)});
    db.exec(insert, {2, QStringLiteral("Pay rent"), QVariant(), 1, 0, 0, 1, QVariant()});
    // Alarm, place and picture all go into ZREMCDOBJECT, tied to reminder 1 by ZREMINDER and told
    // apart here only by which columns are filled. The alarm is one hour before the due time
    // at(2).
    db.exec(QStringLiteral("INSERT INTO ZREMCDOBJECT (ZREMINDER, ZABSOLUTEDATE) VALUES (1, ?1)"), {at(1)});
    db.exec(QStringLiteral("INSERT INTO ZREMCDOBJECT (ZREMINDER, ZTITLE, ZADDRESS, ZLATITUDE, ZLONGITUDE) "
                           "VALUES (1, 'Home', '2 Elm Rd', 1.0, 2.0)"));
    db.exec(QStringLiteral(
        "INSERT INTO ZREMCDOBJECT (ZREMINDER, ZFILENAME, ZCKIDENTIFIER) VALUES (1, 'lease.jpg', 'X1')"));
    // The path is made of the row's ZCKIDENTIFIER as folder and its ZFILENAME as name, so both
    // must match the insert above.
    fixture.addFile(
        kHome, stores + QStringLiteral("Files/X1/lease.jpg"), png(QColor(230, 120, 60), 400, 300));
}

void addWeChat(BackupFixture &fixture)
{
    const QString domain = QStringLiteral("AppDomain-com.tencent.xin");
    // The account folder is named by the hash of the account's own id, which gets no Friend row.
    const QString folder = QStringLiteral("Documents/%1/").arg(md5Hex(QStringLiteral("wxid_me")));
    auto &contacts = fixture.database(domain, folder + QStringLiteral("DB/WCDB_Contact.sqlite"),
        {QStringLiteral("WeChat-Contact-ios15.sqlite")});
    const QString friendRow
        = QStringLiteral("INSERT INTO Friend (userName, dbContactRemark) VALUES (?1, ?2)");
    contacts.exec(friendRow, {QStringLiteral("wxid_ann"), weChatRemark("Annie", "ann88", "Ann (work)")});
    contacts.exec(friendRow, {QStringLiteral("wxid_bo"), weChatRemark("Bo", "", "")});
}

} // namespace DetailPaneSamples
