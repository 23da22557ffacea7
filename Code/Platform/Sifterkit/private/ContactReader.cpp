#include "IOSContactItem.h"
#include "IOSDataParser.h"
#include "ParseContext.h"
#include "ParseUtil.h"

#include "Foundation/SqliteDatabase.h"

#include <QHash>
#include <QTimeZone>

#include <algorithm>

namespace {

const QString kDomain = QStringLiteral("HomeDomain");

// "_$!<Mobile>!$_" -> "Mobile"; a free label stays as it is.
QString labelTitle(const QString &label)
{
    // Each marker is 4 characters, so the 14 of "_$!<Mobile>!$_" leave mid(4, 6). The two markers
    // can't overlap, so a label passing both tests has at least 8 characters and the length is
    // never negative.
    if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
        return label.mid(4, label.size() - 8);
    return label;
}

QString birthdayText(const QDateTime &date)
{
    // Formatted in UTC so that the machine's time zone can't move a birthday to the day before or
    // after. An invalid date gives an empty text.
    return date.isValid() ? date.toUTC().toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")) : QString();
}

QString birthdayDisplay(const QDateTime &date)
{
    return date.isValid() ? date.toUTC().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// A date stored as seconds since 2001 in a text column; invalid when empty.
QDateTime textDate(const QString &text)
{
    // Text that is not a number fails the conversion just as empty text does, so both give an
    // invalid date, while "0" is a real date: the start of 2001.
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    return ok ? ParseUtil::dateFrom2001(seconds) : QDateTime();
}

// The parts of one multi-value row, such as "Street" or "City", by key name. If a key occurs
// twice, the entry read last wins.
struct EntryValues
{
    QHash<QString, QString> byKey;
};

// Without any name part, the first non-empty one of organization, nickname, first phone number and
// first e-mail address is used. The result is empty if the contact has none of them.
QString composeName(const IOSContactItem &c)
{
    // The trimmed name parts joined by spaces, built in place: a contact with
    // one part shares its text.
    QString name;
    for (const QString &part : {c.prefix(), c.first(), c.middle(), c.last(), c.suffix()}) {
        const QStringView trimmed = QStringView(part).trimmed();
        if (trimmed.isEmpty())
            continue;
        // Plain assignment shares the string's data, which is right only if trimming removed
        // nothing. A first name "Ann " goes through the append below instead, and with the last
        // name "Lee" gives "Ann Lee".
        if (name.isEmpty() && trimmed.size() == part.size()) {
            name = part;
            continue;
        }
        if (!name.isEmpty())
            name += QLatin1Char(' ');
        name += trimmed;
    }
    if (name.isEmpty())
        name = c.organization();
    if (name.isEmpty())
        name = c.nickName();
    if (name.isEmpty() && !c.phoneInfos().isEmpty())
        name = c.phoneInfos().constFirst().phoneNumber();
    if (name.isEmpty() && !c.emailInfos().isEmpty())
        name = c.emailInfos().constFirst().email();
    return name;
}

} // namespace

namespace {

// The phases of reading the address book: the people, the entries of their
// multi-values, the multi-values (phones, addresses and the rest, and what is
// left of deleted contacts), then the pictures.
struct ContactStore
{
    // Both are references, so the context and the open database must outlive the store.
    const ParseContext &context;
    SqliteDatabase &db;
    // Holds the same objects as the ordered list: this one finds a person by ROWID, the list keeps
    // the query's order, which a hash doesn't.
    QHash<qint64, std::shared_ptr<IOSContactItem>> byId;
    QList<std::shared_ptr<IOSContactItem>> ordered;
    // Keyed by the UID of the multi-value row that the entries belong to, not by contact.
    QHash<qint64, EntryValues> entries;
    // Contacts made up from leftover values, keyed by the record id of the person who is gone.
    QHash<qint64, std::shared_ptr<IOSContactItem>> orphans;
    // People found in the database's free space and log (deleted records on).
    const DeletedRows *recovered = nullptr;

    // False when the scan was stopped.
    bool readPersons()
    {
        const QString t = QStringLiteral("ABPerson");
        QStringList columns {QStringLiteral("ROWID")};
        // The order of these names fixes the column numbers read below: ROWID is 0, First is 1,
        // Birthday 10 and AlternateBirthday 21. Add new names at the end, or renumber the reads.
        for (const char *name : {"First", "Last", "Middle", "FirstPhonetic", "MiddlePhonetic", "LastPhonetic",
                 "Organization", "Department", "Note", "Birthday", "JobTitle", "Nickname", "Prefix", "Suffix",
                 "CreationDate", "ModificationDate", "FirstPronunciation", "LastPronunciation",
                 "OrganizationPhonetic", "PreviousFamilyName", "AlternateBirthday"})
            columns << db.columnOr(t, QLatin1String(name));
        const QString sqlFull = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
            + QStringLiteral(" FROM ABPerson ORDER BY ROWID");

        // At least 1, as it divides the row number when progress is reported.
        const qint64 total = qMax<qint64>(1, db.count(QStringLiteral("SELECT count(*) FROM ABPerson")));
        {
            SqliteQuery q(db, sqlFull);
            qint64 row = 0;
            while (q.step()) {
                auto c = std::make_shared<IOSContactItem>();
                c->setContactId(q.int64(0));
                if (recovered && recovered->contains(QStringLiteral("ABPerson"), q.int64(0)))
                    c->setIsDeleted(1);
                c->setFirst(q.text(1));
                c->setLast(q.text(2));
                c->setMiddle(q.text(3));
                c->setPhoneticFirst(q.text(4));
                c->setPhoneticMiddle(q.text(5));
                c->setPhoneticLast(q.text(6));
                c->setOrganization(q.text(7));
                c->setDepartment(q.text(8));
                c->setNote(q.text(9));
                // One stored value feeds two texts: the full one with the time, and the short one
                // for display.
                const QDateTime birthday = textDate(q.text(10));
                c->setBirthday(birthdayText(birthday));
                c->setDisplayBirthday(birthdayDisplay(birthday));
                c->setJopTitle(q.text(11));
                c->setNickName(q.text(12));
                c->setPrefix(q.text(13));
                c->setSuffix(q.text(14));
                // A null date leaves the field unset instead of being converted to a date.
                if (!q.isNull(15))
                    c->setCreationDate(ParseUtil::dateFrom2001(q.real(15)));
                if (!q.isNull(16))
                    c->setModificationDate(ParseUtil::dateFrom2001(q.real(16)));
                c->setPronunciationFirst(q.text(17));
                c->setPronunciationLast(q.text(18));
                c->setPhoneticORG(q.text(19));
                c->setMaidenName(q.text(20));
                c->setAlt_birthday(q.text(21));
                byId.insert(c->contactId(), c);
                ordered.append(c);
                // Every 1024 rows. This phase fills the first half of the progress: row 1024 of
                // 4096 reports 0.5 * 0.25 = 0.125.
                if ((++row & 1023) == 0) {
                    if (context.stopped())
                        return false;
                    context.progress(0.5f * float(row) / float(total));
                }
            }
            if (q.failed())
                context.error(IOSDataTypeContact, IOSDataParserErrorDatabaseCorrupt);
        }

        return true;
    }

    // Must run before readMultiValues, which looks up the finished entries by UID.
    void readEntries()
    {
        // Entries of multi-values (addresses, IM and social profiles) by parent.
        if (db.hasTable(QStringLiteral("ABMultiValueEntry"))) {
            // The left join keeps entries whose key row is missing.
            SqliteQuery q(db,
                QStringLiteral("SELECT e.parent_id, k.value, e.value FROM ABMultiValueEntry e "
                               "LEFT JOIN ABMultiValueEntryKey k ON k.ROWID = e.key"));
            while (q.step())
                entries[q.int64(0)].byKey.insert(q.text(1), q.text(2));
        }
    }

    // Label titles repeat from row to row: one shared text each.
    QHash<QString, QString> titles;

    // Makes an info of the wanted kind with its readable title and its original label already set.
    // Any type with a default constructor, setTitle and setOrgLabel will do. Both texts come from
    // the cache, so a thousand "Mobile" rows share one pair of strings.
    template <typename Info> Info labelled(const QString &label)
    {
        auto it = titles.constFind(label);
        if (it == titles.constEnd())
            it = titles.insert(label, labelTitle(label));
        Info info;
        info.setTitle(*it);
        info.setOrgLabel(it.key());
        return info;
    }

    // The contact of a multi-value row; when its person is gone, what is left
    // of a deleted contact (none when deleted ones are not wanted).
    IOSContactItem *ownerOf(qint64 record)
    {
        // The pointer returned is borrowed: byId or orphans keeps the item alive. Items live on
        // the heap, so growth of either hash doesn't move them.
        if (auto found = byId.constFind(record); found != byId.constEnd())
            return found->get();
        if (!context.parseDeleted)
            return nullptr;
        // The lookup inserts a null pointer for a new record, which is filled in just below. Later
        // rows with the same record id then find that contact and add to it.
        std::shared_ptr<IOSContactItem> &c = orphans[record];
        if (!c) {
            c = std::make_shared<IOSContactItem>();
            c->setContactId(record);
            c->setIsDeleted(1);
        }
        return c.get();
    }

    // Values kept in entries of their own (addresses, IM and social profiles).
    void addEntryValue(
        IOSContactItem &c, int property, const QString &label, const QString &value, const EntryValues &entry)
    {
        // The numbers are the property values that addValue passes on: 5 address, 13 IM, 46 social
        // profile. A new kind needs a case in both switches.
        switch (property) {
        case 5: {
            auto info = labelled<IOSContactAddressInfo>(label);
            info.setStreet(entry.byKey.value(QStringLiteral("Street")));
            info.setSubLocality(entry.byKey.value(QStringLiteral("SubLocality")));
            info.setCity(entry.byKey.value(QStringLiteral("City")));
            info.setState(entry.byKey.value(QStringLiteral("State")));
            info.setZip(entry.byKey.value(QStringLiteral("ZIP")));
            info.setCountry(entry.byKey.value(QStringLiteral("Country")));
            info.setCountryCode(entry.byKey.value(QStringLiteral("CountryCode")));
            c.appendAddressInfos(info);
            break;
        }
        case 13: {
            auto info = labelled<IOSContactIMInfo>(label);
            info.setService(entry.byKey.value(QStringLiteral("service")));
            // The row's own value is used only if there is no "username" entry at all; an entry
            // that is present but empty still wins. The URL of a social profile works the same
            // way.
            info.setUsername(entry.byKey.value(QStringLiteral("username"), value));
            c.appendImInfos(info);
            break;
        }
        case 46: {
            auto info = labelled<IOSContactSocialInfo>(label);
            info.setService(entry.byKey.value(QStringLiteral("service")));
            info.setUsername(entry.byKey.value(QStringLiteral("username")));
            info.setUrl(entry.byKey.value(QStringLiteral("url"), value));
            c.appendSocialInfos(info);
            break;
        }
        default:
            break;
        }
    }

    // One multi-value row: a phone, e-mail, address, date, IM, URL, related
    // name or social profile of its contact.
    void addValue(IOSContactItem &c, int property, const QString &label, const QString &value, qint64 uid)
    {
        // A property with no case here is skipped without an error.
        switch (property) {
        case 3: {
            auto info = labelled<IOSContactPhoneInfo>(label);
            info.setPhoneNumber(value);
            c.appendPhoneInfos(info);
            break;
        }
        case 4: {
            auto info = labelled<IOSContactEmailInfo>(label);
            info.setEmail(value);
            c.appendEmailInfos(info);
            break;
        }
        case 12: {
            auto info = labelled<IOSContactDateInfo>(label);
            const QDateTime date = textDate(value);
            info.setDate(birthdayText(date));
            info.setDisplayDate(birthdayDisplay(date));
            c.appendDateInfos(info);
            break;
        }
        case 22: {
            auto info = labelled<IOSContactUrlInfo>(label);
            info.setUrl(value);
            c.appendUrlInfos(info);
            break;
        }
        case 23: {
            auto info = labelled<IOSContactRelateNameInfo>(label);
            info.setRelateName(value);
            c.appendRelateNameInfos(info);
            break;
        }
        case 5:
        case 13:
        case 46: {
            // One shared empty set for rows without entries. Such a row still adds its info: an
            // address with empty fields, or an IM or social profile that falls back to the row's
            // value.
            static const EntryValues none;
            const auto entry = entries.constFind(uid);
            addEntryValue(c, property, label, value, entry == entries.constEnd() ? none : *entry);
            break;
        }
        default:
            break;
        }
    }

    // False when the scan was stopped.
    bool readMultiValues()
    {
        // Rows whose contact is gone are what is left of a deleted contact.
        if (!db.hasTable(QStringLiteral("ABMultiValue")))
            return true;
        const bool labels = db.hasTable(QStringLiteral("ABMultiValueLabel"));
        // Both queries give the same five columns in the same order, with NULL for the label if
        // there is no label table, so one loop serves both. Sorting by UID within a record fixes
        // the order of a contact's values, and so which phone number composeName takes as the
        // first.
        SqliteQuery q(db,
            labels ? QStringLiteral(
                "SELECT mv.UID, mv.record_id, mv.property, l.value, mv.value FROM ABMultiValue mv "
                "LEFT JOIN ABMultiValueLabel l ON l.ROWID = mv.label ORDER BY mv.record_id, mv.UID")
                   : QStringLiteral("SELECT UID, record_id, property, NULL, value FROM ABMultiValue ORDER BY "
                                    "record_id, UID"));
        qint64 row = 0;
        while (q.step()) {
            if ((++row & 4095) == 0 && context.stopped())
                return false;
            // Without an owner, which happens if the person is gone and deleted data is not
            // wanted, the row is dropped.
            if (IOSContactItem *c = ownerOf(q.int64(1)))
                addValue(*c, int(q.int64(2)), q.text(3), q.text(4), q.int64(0));
        }
        if (q.failed())
            context.error(IOSDataTypeContact, IOSDataParserErrorDatabaseCorrupt);
        return true;
    }

    // Looks contacts up in byId alone, so those made from leftover values get no picture. A backup
    // without the image database is no error, and the contacts are then delivered without
    // pictures.
    void readPictures()
    {
        // Pictures: read lazily by the records, decoded when first shown.
        SqliteDatabase images;
        if (context.backup->find(kDomain, QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb"))) {
            if (openBackupDatabase(context, images, kDomain,
                    QStringLiteral("Library/AddressBook/AddressBookImages.sqlitedb"), IOSDataTypeContact)) {
                if (images.hasTable(QStringLiteral("ABFullSizeImage"))) {
                    SqliteQuery q(images, QStringLiteral("SELECT record_id, data FROM ABFullSizeImage"));
                    while (q.step()) {
                        // value() gives a null pointer for an unknown id, so a picture without a
                        // person is passed over.
                        if (auto c = byId.value(q.int64(0)))
                            c->setImageData(q.blob(1));
                    }
                }
                if (images.hasTable(QStringLiteral("ABThumbnailImage"))) {
                    // The smallest format of each contact.
                    SqliteQuery q(images,
                        QStringLiteral(
                            "SELECT record_id, data FROM ABThumbnailImage ORDER BY record_id, format DESC"));
                    // Formats come in falling order and each row overwrites the one before, so
                    // with formats 2 and 0 the picture of format 0 remains. Changing the sort
                    // order changes which one is kept.
                    while (q.step()) {
                        if (auto c = byId.value(q.int64(0)))
                            c->setThumbData(q.blob(1));
                    }
                }
            }
        }
    }

    // Call this after readMultiValues, since composing a name may need the phones and e-mails.
    // People come first in ROWID order, then the leftover contacts by record id.
    IOSItemList result() const
    {
        IOSItemList result;
        result.reserve(ordered.size() + orphans.size());
        for (const auto &c : std::as_const(ordered)) {
            c->setDisplayName(composeName(*c));
            result.append(c);
        }
        // The hash gives its keys in no fixed order; sorting makes the result the same from run to
        // run.
        QList<qint64> orphanIds = orphans.keys();
        std::sort(orphanIds.begin(), orphanIds.end());
        for (qint64 id : std::as_const(orphanIds)) {
            // value() returns a copy of the shared pointer, and binding it to a const reference
            // keeps that copy alive for the whole loop body.
            const auto &c = orphans.value(id);
            c->setDisplayName(composeName(*c));
            result.append(c);
        }
        return result;
    }
};

} // namespace

void Readers::contacts(const ParseContext &context)
{
    SqliteDatabase db;
    // Deleted people with the phones, addresses and entries that went with them.
    DeletedRows recovered;
    // Describes how the tables hang together: a multi-value's record_id points to a person, and an
    // entry's parent_id points to the UID of a multi-value.
    const DeletedRows::Plan plan {{QStringLiteral("ABPerson")},
        {{QStringLiteral("ABMultiValue"), QStringLiteral("record_id"), QStringLiteral("ABPerson"), {}},
            {QStringLiteral("ABMultiValueEntry"), QStringLiteral("parent_id"), QStringLiteral("ABMultiValue"),
                QStringLiteral("UID")}}};
    if (!openBackupDatabase(context, db, kDomain, QStringLiteral("Library/AddressBook/AddressBook.sqlitedb"),
            IOSDataTypeContact, &recovered, plan)) {
        // An empty list is still delivered when the database can't be opened or has no people
        // table, unlike after a stop, when nothing is.
        context.items(IOSDataTypeContact, {});
        return;
    }
    if (!db.hasTable(QStringLiteral("ABPerson"))) {
        context.error(IOSDataTypeContact, IOSDataParserErrorUnknownSchema);
        context.items(IOSDataTypeContact, {});
        return;
    }
    // The values are matched to the members by position, so a member added to ContactStore or
    // moved within it needs the same change here.
    ContactStore store {context, db, {}, {}, {}, {}, &recovered, {}};
    if (!store.readPersons())
        return;
    store.readEntries();
    if (!store.readMultiValues())
        return;
    // A fixed step: reading the entries and multi-values reports no progress of its own, so the
    // value jumps here from 0.5 or less.
    context.progress(0.8f);
    store.readPictures();
    context.items(IOSDataTypeContact, store.result());
}
