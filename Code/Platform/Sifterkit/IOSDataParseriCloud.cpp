// The parser's iCloud operations: the JSON answers of the iCloud client
// (format in docs/platform.md, "Skyvault") become item records.
#include "IOSDataParser.h"

#include "IOSCalendarItem.h"
#include "private/ParseUtil.h"
#include "private/iCloudParseState.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace iCloudParsing;

namespace {

// Takes the two date forms the answers use: a string is read as an ISO date, a number as
// milliseconds since 1970, so 86400000 is one day after the epoch. A missing value, a null or a
// malformed string gives an invalid date, which callers must expect.
QDateTime dateValue(const QJsonValue &value)
{
    if (value.isString())
        return QDateTime::fromString(value.toString(), Qt::ISODate);
    if (value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()));
    return QDateTime();
}

// An invalid date becomes an empty string, so an item without a date gets empty display text.
QString dateText(const QDateTime &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Malformed JSON, or a top level that is not an object, yields an empty object. The loops over its
// arrays then run zero times: a bad answer adds nothing and raises no error here.
QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// A missing key and a value that is not a string both give an empty string; numbers are not
// converted to text.
QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Keeps the non-empty strings of an array in their order: ["a", "", 5] gives just "a". A value
// that is not an array gives an empty list.
QStringList texts(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &entry : value.toArray()) {
        if (entry.isString() && !entry.toString().isEmpty())
            list.append(entry.toString());
    }
    return list;
}

// An account's label as the phone stores it: the standard labels in their
// "_$!<Name>!$_" form, a label of the user's own as it is.
QString storedContactLabel(const QString &label)
{
    // The keys must be lower case, because the lookup below lowers the label first. Being static,
    // the table is built once, on the first call.
    static const QHash<QString, QString> standard {{QStringLiteral("mobile"), QStringLiteral("Mobile")},
        {QStringLiteral("home"), QStringLiteral("Home")}, {QStringLiteral("work"), QStringLiteral("Work")},
        {QStringLiteral("other"), QStringLiteral("Other")}, {QStringLiteral("main"), QStringLiteral("Main")},
        {QStringLiteral("home fax"), QStringLiteral("HomeFAX")},
        {QStringLiteral("work fax"), QStringLiteral("WorkFAX")},
        {QStringLiteral("pager"), QStringLiteral("Pager")},
        {QStringLiteral("homepage"), QStringLiteral("HomePage")},
        {QStringLiteral("school"), QStringLiteral("School")}};
    if (label.isEmpty())
        return label;
    // Trimming and lowering serve the lookup alone: " Home Fax " finds "HomeFAX" and becomes
    // "_$!<HomeFAX>!$_", while an unknown label such as "Gym" goes back with its own case and
    // spacing.
    const QString known = standard.value(label.trimmed().toLower());
    return known.isEmpty() ? label : QStringLiteral("_$!<%1>!$_").arg(known);
}

// The {label, field} entries of a contact answer as label infos.
template <typename Info>
QList<Info> labelled(const QJsonValue &entries, void (Info::*setField)(const QString &))
{
    // The setter passed in decides where "field" goes, so phones, emails and urls share this loop.
    // An entry without a "field" still yields an info, with an empty value.
    QList<Info> infos;
    for (const QJsonValue &entry : entries.toArray()) {
        Info info;
        info.setTitle(text(entry.toObject(), "label"));
        // The title keeps the label as the answer spells it; the stored form goes beside it and is
        // derived from the title, so the title has to be set first.
        info.setOrgLabel(storedContactLabel(info.title()));
        (info.*setField)(text(entry.toObject(), "field"));
        infos.append(info);
    }
    return infos;
}

// A record's "size": its length in bytes, or -1 when it gives none.
qint64 recordSize(const QJsonObject &record)
{
    // A size given as a string counts as none, and so does a fraction: toInteger falls back to -1
    // for 10.5. Zero is a real size, distinct from -1.
    const QJsonValue size = record.value(QStringLiteral("size"));
    return size.isDouble() && size.toDouble() >= 0 ? size.toInteger(-1) : qint64(-1);
}

QString extensionOf(const QString &name)
{
    // The dot must not be the first character: ".hidden" has no extension, "a.tar.gz" has "gz",
    // and a name ending in a dot gives an empty one.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// A reminder of either store version.
IOSReminderItemPtr reminderItem(const QJsonObject &r, const QString &list)
{
    // Shared by the older nested answer and the newer flat one. The list name is passed in because
    // the reminder's own object is not asked for it.
    auto item = std::make_shared<IOSReminderItem>();
    item->setTitle(text(r, "title"));
    item->setList(list);
    item->setNote(text(r, "notes"));
    item->setUrl(text(r, "url"));
    item->setCompleted(r.value(QStringLiteral("completed")).toBool());
    // This is the due date; an alarm parsed later may replace it. The text on the next line is
    // made from the stored date, so the two setters must stay in this order.
    item->setRemindDate(dateValue(r.value(QStringLiteral("dueDate"))));
    item->setStrRemindDate(dateText(item->remindDate()));
    item->setPriority(r.value(QStringLiteral("priority")).toInt());
    item->setHasFlag(r.value(QStringLiteral("flagged")).toBool());
    item->setIsDeleted(r.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
    return item;
}

} // namespace

// Appends to the contacts already held, so an answer may come in several parts. Contacts with a
// photo address are also queued as icons, whose pictures arrive later through contactFetchedData.
// The lock is released before the report is asked for.
void IOSDataParser::startParseiCloudContactWithJSON(const QByteArray &json, const QString &savePath)
{
    auto st = stateOf(m_iCloud);
    {
        QMutexLocker lock(&st->lock);
        // Kept for contactFetchedData, which writes the index into this folder and stores icon
        // paths relative to it. The path of the latest call counts.
        st->contactSavePath = savePath;
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("contacts")).toArray()) {
            const QJsonObject c = value.toObject();
            auto item = std::make_shared<IOSContactItem>();
            // Numbers run on across calls: with 40 contacts held, the next one gets 41. This
            // relies on the item being appended at the end of the loop body, after its number is
            // taken.
            item->setContactId(st->contacts.size() + 1);
            item->setFirst(text(c, "firstName"));
            item->setLast(text(c, "lastName"));
            item->setMiddle(text(c, "middleName"));
            item->setPrefix(text(c, "prefix"));
            item->setSuffix(text(c, "suffix"));
            item->setNickName(text(c, "nickName"));
            item->setOrganization(text(c, "companyName"));
            item->setDepartment(text(c, "department"));
            item->setJopTitle(text(c, "jobTitle"));
            item->setNote(text(c, "notes"));
            const QDate birthday = QDate::fromString(text(c, "birthday"), Qt::ISODate);
            // Without a full ISO date both birthday fields stay unset. Otherwise "1990-04-12" is
            // stored as "04-12-1990 00:00:00" and displayed as "1990-04-12".
            if (birthday.isValid()) {
                item->setBirthday(
                    birthday.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(" 00:00:00"));
                item->setDisplayBirthday(birthday.toString(QStringLiteral("yyyy-MM-dd")));
            }
            // Trimming removes the joining space when one of the names is missing. With both
            // missing the result is empty, and the company name is displayed instead.
            QString display = QStringList {item->first(), item->last()}.join(QLatin1Char(' ')).trimmed();
            item->setDisplayName(display.isEmpty() ? item->organization() : display);
            item->setPhoneInfos(labelled<IOSContactPhoneInfo>(
                c.value(QStringLiteral("phones")), &IOSContactPhoneInfo::setPhoneNumber));
            item->setEmailInfos(labelled<IOSContactEmailInfo>(
                c.value(QStringLiteral("emails")), &IOSContactEmailInfo::setEmail));
            item->setUrlInfos(
                labelled<IOSContactUrlInfo>(c.value(QStringLiteral("urls")), &IOSContactUrlInfo::setUrl));
            // Addresses cannot go through labelled(), since their "field" is an object of several
            // parts and not a single string.
            QList<IOSContactAddressInfo> addresses;
            for (const QJsonValue &a : c.value(QStringLiteral("streetAddresses")).toArray()) {
                const QJsonObject field = a.toObject().value(QStringLiteral("field")).toObject();
                IOSContactAddressInfo info;
                info.setTitle(text(a.toObject(), "label"));
                info.setOrgLabel(storedContactLabel(info.title()));
                info.setStreet(text(field, "street"));
                info.setCity(text(field, "city"));
                info.setState(text(field, "state"));
                info.setZip(text(field, "postalCode"));
                info.setCountry(text(field, "country"));
                info.setCountryCode(text(field, "countryCode"));
                addresses.append(info);
            }
            item->setAddressInfos(addresses);
            item->setIsDeleted(c.value(QStringLiteral("isDeleted")).toBool() ? 1 : 0);
            // A contact without a "photo" object passes through empty values to an empty address,
            // and no icon is queued for it.
            const QString iconUrl
                = c.value(QStringLiteral("photo")).toObject().value(QStringLiteral("url")).toString();
            if (!iconUrl.isEmpty()) {
                auto icon = std::make_shared<IOSiCloudContactIcon>();
                // The icon shares the item that goes into the contact list, so image data set on
                // it later shows up in that list. The contactId here is the answer's own text ID,
                // not the running number given to the item.
                icon->item = item;
                icon->contactId = text(c, "contactId");
                icon->iconUrl = iconUrl;
                st->icons.append(icon);
            }
            st->contacts.append(item);
        }
    }
    reportiCloud(IOSDataTypeContact);
}

// Hands out the whole icon list, handled entries included. The entries are shared: an iconPath set
// on one of them is what contactFetchedData reads later.
QList<IOSiCloudContactIconPtr> IOSDataParser::needDownloadIconContacts()
{
    auto st = stateOf(m_iCloud);
    QMutexLocker lock(&st->lock);
    return st->icons;
}

// To be called once per queued icon, in list order, after its iconPath has been set. Calls before
// the last one return early; the last writes the index and reports the contacts. With three icons,
// the third call does so; with none, the first call does.
void IOSDataParser::contactFetchedData()
{
    auto st = stateOf(m_iCloud);
    {
        QMutexLocker lock(&st->lock);
        if (st->iconsDone < st->icons.size()) {
            // The counter moves on before the file is tried, so an icon whose download failed
            // still counts and cannot hold back the final report.
            const IOSiCloudContactIconPtr icon = st->icons.at(st->iconsDone++);
            QFile file(icon->iconPath);
            if (!icon->iconPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
                const QByteArray data = file.readAll();
                // The same bytes serve as picture and thumbnail; no smaller one is made.
                icon->item->setImageData(data);
                icon->item->setThumbData(data);
                // An index entry needs both an ID for its key and a folder for the relative path.
                // Without either, the image data is still set on the contact.
                if (!icon->contactId.isEmpty() && !st->contactSavePath.isEmpty())
                    st->filesIndex.insert(QStringLiteral("contact/") + icon->contactId,
                        QDir(st->contactSavePath).relativeFilePath(icon->iconPath));
            }
        }
        if (st->iconsDone < st->icons.size())
            return;
        if (!st->contactSavePath.isEmpty()) {
            // QSaveFile writes to a temporary file and puts it in place on commit, so a failed
            // write leaves an earlier index untouched. Without the commit nothing would be saved.
            QSaveFile index(QDir(st->contactSavePath).filePath(QLatin1String(kFilesIndex)));
            if (index.open(QIODevice::WriteOnly)) {
                index.write(QJsonDocument(st->filesIndex).toJson(QJsonDocument::Compact));
                index.commit();
            }
        }
    }
    reportiCloud(IOSDataTypeContact);
}

void IOSDataParser::startParseiCloudCalendarWithJSON(const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    {
        QMutexLocker lock(&st->lock);
        const QJsonObject answer = objectOf(json);
        // Collections are read before events because an event names its calendar by "pGuid" alone.
        // The names stay in the shared state, so a later answer holding just events can still be
        // resolved.
        for (const QJsonValue &value : answer.value(QStringLiteral("collections")).toArray())
            st->calendarNames.insert(text(value.toObject(), "guid"), text(value.toObject(), "title"));
        for (const QJsonValue &value : answer.value(QStringLiteral("events")).toArray()) {
            const QJsonObject e = value.toObject();
            auto item = std::make_shared<IOSCalendarItem>();
            item->setTitle(text(e, "title"));
            item->setStartDate(dateValue(e.value(QStringLiteral("startDate"))));
            item->setEndDate(dateValue(e.value(QStringLiteral("endDate"))));
            item->setStrStartDate(dateText(item->startDate()));
            item->setStrEndDate(dateText(item->endDate()));
            item->setLocation(text(e, "location"));
            item->setUrl(text(e, "url"));
            item->setNote(text(e, "notes"));
            // The name is copied into the event now; a "pGuid" not known by this time leaves the
            // calendar name empty.
            item->setCalendar(st->calendarNames.value(text(e, "pGuid")));
            item->setParticipants(texts(e.value(QStringLiteral("invitees"))));
            item->setIsAllDay(e.value(QStringLiteral("allDay")).toBool());
            item->setIsDeleted(e.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
            st->events.append(item);
        }
    }
    reportiCloud(IOSDataTypeCalendar);
}

// Returns the notes of this answer, while the shared state gathers those of earlier calls too. The
// returned notes can be passed on to the attachment operation.
QList<IOSiCloudNotePtr> IOSDataParser::startParseiCloudNoteWithJSON(const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    QList<IOSiCloudNotePtr> parsed;
    {
        QMutexLocker lock(&st->lock);
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("notes")).toArray()) {
            const QJsonObject n = value.toObject();
            auto note = std::make_shared<IOSiCloudNote>();
            note->guid = text(n, "guid");
            note->attachmentUUIDs = texts(n.value(QStringLiteral("attachmentUUIDs")));
            // Media entries are objects, not plain IDs, so they are kept as variants and opened as
            // maps further down to get at "MediaUUID".
            note->mediaUUIDs = n.value(QStringLiteral("mediaUUIDs")).toArray().toVariantList();
            auto item = std::make_shared<IOSNoteItem>();
            item->setNoteId(st->notes.size() + 1);
            item->setTitle(text(n, "title"));
            item->setFolder(text(n, "folderName"));
            item->setRichText(text(n, "body"));
            // The body is the first content piece; startMatchingAttachments appends the
            // attachments behind it.
            item->setContents({text(n, "body")});
            item->setCreationDate(dateValue(n.value(QStringLiteral("createdDate"))));
            item->setDate(dateValue(n.value(QStringLiteral("modifiedDate"))));
            item->setStrDate(dateText(item->date()));
            item->setIsDeleted(n.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
            note->item = item;
            // Lets an attachment answer that comes without a note find its owner by the
            // attachment's guid.
            for (const QString &id : std::as_const(note->attachmentUUIDs))
                st->noteByAttachment.insert(id, note);
            for (const QVariant &media : std::as_const(note->mediaUUIDs))
                st->noteByMedia.insert(media.toMap().value(QStringLiteral("MediaUUID")).toString(), note);
            st->notes.append(note);
            parsed.append(note);
        }
    }
    reportiCloud(IOSDataTypeNote);
    return parsed;
}

// Collects attachments without reporting them: name, size and download address may still have to
// come from the media answer, which startMatchingAttachments joins to them.
void IOSDataParser::startParseiCloudNoteAttachmentsForItem(
    const IOSiCloudNotePtr &note, const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    QMutexLocker lock(&st->lock);
    for (const QJsonValue &value : objectOf(json).value(QStringLiteral("attachments")).toArray()) {
        const QJsonObject a = value.toObject();
        iCloudParse::Attachment attachment;
        attachment.guid = text(a, "guid");
        attachment.mediaUUID = text(a, "mediaUUID");
        // A note passed in wins over the lookup. With neither, the owner stays null and the
        // attachment is kept without one.
        attachment.note = note ? note : st->noteByAttachment.value(attachment.guid);
        auto item = std::make_shared<IOSAttachmentItem>();
        item->setName(text(a, "name"));
        item->setExtension(extensionOf(item->name()));
        item->setMimeType(text(a, "typeUTI"));
        // A missing size becomes 0, which startMatchingAttachments takes as not given and fills
        // from the media record.
        item->setSize(qint64(a.value(QStringLiteral("size")).toDouble()));
        // An attachment takes over its note's date, which came from the note's "modifiedDate".
        if (attachment.note)
            item->setDate(attachment.note->item->date());
        attachment.item = item;
        st->attachments.append(attachment);
    }
}

// Stores the media objects whole, keyed by "MediaUUID". The note is not needed, because an
// attachment finds its medium through its own mediaUUID.
void IOSDataParser::startParseiCloudNoteMediasForItem(const IOSiCloudNotePtr &note, const QByteArray &json)
{
    Q_UNUSED(note);
    auto st = stateOf(m_iCloud);
    QMutexLocker lock(&st->lock);
    for (const QJsonValue &value : objectOf(json).value(QStringLiteral("media")).toArray())
        st->media.insert(text(value.toObject(), "MediaUUID"), value.toObject());
}

// Joins attachments, media and notes, and queues the files to download. Call it once the
// attachment and media answers are in: an attachment is handled a single time, whether or not its
// medium was found.
void IOSDataParser::startMatchingAttachments()
{
    auto st = stateOf(m_iCloud);
    {
        QMutexLocker lock(&st->lock);
        // Taken by reference so that the matched mark stays in the list. Without the mark, a
        // second call would add the attachment to its note and to the downloads again.
        for (iCloudParse::Attachment &attachment : st->attachments) {
            if (attachment.matched)
                continue;
            attachment.matched = true;
            // An unknown mediaUUID gives an empty object: the fallbacks below then change nothing,
            // and with no address no download is queued.
            const QJsonObject media = st->media.value(attachment.mediaUUID);
            IOSAttachmentItemPtr item = attachment.item;
            // What the attachment says itself wins; the medium fills the gaps. The name comes
            // before the extension, which is derived from it: an unnamed attachment whose medium
            // is "scan.pdf" gets "pdf".
            if (item->name().isEmpty())
                item->setName(text(media, "name"));
            if (item->extension().isEmpty())
                item->setExtension(extensionOf(item->name()));
            if (item->size() == 0)
                item->setSize(qint64(media.value(QStringLiteral("size")).toDouble()));
            if (attachment.note) {
                IOSItemList list = attachment.note->item->attachments();
                list.append(item);
                attachment.note->item->setAttachments(list);
                // The attachment goes into the note twice, in its attachment list and in its
                // contents, where it follows the body text.
                QList<IOSNoteContent> contents = attachment.note->item->contents();
                contents.append(item);
                attachment.note->item->setContents(contents);
            }
            st->noteAttachments.append(item);
            const QString url = text(media, "url");
            if (!url.isEmpty()) {
                PendingFile file;
                file.key = QStringLiteral("note/") + attachment.guid;
                file.url = url;
                file.name = item->name().isEmpty() ? attachment.guid : item->name();
                // The expected size is the medium's if given, else the attachment's if above 0,
                // else -1 for unknown. A medium without a size and an attachment of 0 thus give
                // -1, not an expected length of 0.
                file.size
                    = recordSize(media) >= 0 ? recordSize(media) : (item->size() > 0 ? item->size() : -1);
                // Capturing the shared pointer keeps the item alive until the download, and the
                // path lands in the same item the lists already hold.
                file.setPath = [item](const QString &path) { item->setLocalPath(path); };
                st->pending.append(file);
            }
        }
    }
    reportiCloud(IOSDataTypeNote);
    reportiCloud(IOSDataTypeNoteAttachment);
}

// The older answer nests complete reminders inside their lists, so the list name comes from the
// enclosing collection and neither list IDs nor alarm IDs have to be resolved.
void IOSDataParser::startParseLowVersioniCloudReminderListWithJSON(const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    {
        QMutexLocker lock(&st->lock);
        for (const QJsonValue &collection : objectOf(json).value(QStringLiteral("collections")).toArray()) {
            const QString list = text(collection.toObject(), "title");
            for (const QJsonValue &value :
                collection.toObject().value(QStringLiteral("reminders")).toArray()) {
                const QJsonObject r = value.toObject();
                st->reminders.append(reminderItem(r, list));
            }
        }
    }
    reportiCloud(IOSDataTypeReminder);
}

// Works on its argument alone: no shared state, no lock, no report. The result is meant for
// startParseiCloudRemindersInfoWithJSON, which needs it to name the list of a reminder.
QList<IOSiCloudReminderListPtr> IOSDataParser::startParseiCloudReminderListWithJSON(const QByteArray &json)
{
    QList<IOSiCloudReminderListPtr> lists;
    for (const QJsonValue &value : objectOf(json).value(QStringLiteral("lists")).toArray()) {
        auto list = std::make_shared<IOSiCloudReminderList>();
        list->guid = text(value.toObject(), "guid");
        list->title = text(value.toObject(), "title");
        list->reminderUUIDs = texts(value.toObject().value(QStringLiteral("reminderUUIDs")));
        lists.append(list);
    }
    return lists;
}

QList<IOSiCloudReminderPtr> IOSDataParser::startParseiCloudRemindersInfoWithJSON(
    const QByteArray &json, const QList<IOSiCloudReminderListPtr> &lists)
{
    auto st = stateOf(m_iCloud);
    // Turns "list holds IDs" into "ID belongs to list", so that a reminder finds its list by one
    // lookup. An ID in two lists gets the title of the later one. The entries of lists must not be
    // null.
    QHash<QString, QString> listOf;
    for (const IOSiCloudReminderListPtr &list : lists) {
        for (const QString &id : std::as_const(list->reminderUUIDs))
            listOf.insert(id, list->title);
    }
    QList<IOSiCloudReminderPtr> parsed;
    {
        QMutexLocker lock(&st->lock);
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("reminders")).toArray()) {
            const QJsonObject r = value.toObject();
            auto reminder = std::make_shared<IOSiCloudReminder>();
            reminder->guid = text(r, "guid");
            reminder->alarmsUUIDArr = texts(r.value(QStringLiteral("alarmsUUIDArr")));
            // A reminder that none of the lists names gets an empty list name but is kept.
            reminder->item = reminderItem(r, listOf.value(reminder->guid));
            // Kept in the shared state as well as returned, so that alarms arriving without a
            // reminder can be matched to it.
            st->newReminders.append(reminder);
            parsed.append(reminder);
        }
    }
    reportiCloud(IOSDataTypeReminder);
    return parsed;
}

// Alarms add date and place to reminders parsed earlier, changing their items in place. Given a
// reminder, the alarms are applied to it whatever their guid; given null, the owner is found
// through the alarm IDs the reminders listed.
void IOSDataParser::startParseiCloudReminderAlarmsInfoForItem(
    const IOSiCloudReminderPtr &reminder, const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    {
        QMutexLocker lock(&st->lock);
        QHash<QString, IOSiCloudReminderPtr> byAlarm;
        if (!reminder) {
            for (const IOSiCloudReminderPtr &r : std::as_const(st->newReminders)) {
                for (const QString &id : std::as_const(r->alarmsUUIDArr))
                    byAlarm.insert(id, r);
            }
        }
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("alarms")).toArray()) {
            const QJsonObject a = value.toObject();
            const IOSiCloudReminderPtr owner = reminder ? reminder : byAlarm.value(text(a, "guid"));
            // An alarm that no known reminder lists is passed over.
            if (!owner)
                continue;
            const QDateTime date = dateValue(a.value(QStringLiteral("date")));
            // A valid alarm date replaces the due date, and with several dated alarms the last one
            // stays. An alarm without a date, such as one for a place, leaves the earlier date
            // alone.
            if (date.isValid()) {
                owner->item->setRemindDate(date);
                owner->item->setStrRemindDate(dateText(date));
            }
            // Empty texts are skipped so that they do not wipe a place set by an earlier alarm.
            if (!text(a, "location").isEmpty())
                owner->item->setLocation(text(a, "location"));
            if (!text(a, "locationTitle").isEmpty())
                owner->item->setLocationTitle(text(a, "locationTitle"));
        }
    }
    reportiCloud(IOSDataTypeReminder);
}

// Builds album records without touching the shared state. Their type and name matter when the
// album is passed on with its photo records.
QList<IOSiCloudAlbumRecordPtr> IOSDataParser::startParseiCloudAlbumsWithJSON(const QByteArray &json)
{
    QList<IOSiCloudAlbumRecordPtr> albums;
    for (const QJsonValue &value : objectOf(json).value(QStringLiteral("albums")).toArray()) {
        const QJsonObject a = value.toObject();
        auto album = std::make_shared<IOSiCloudAlbumRecord>();
        album->guid = text(a, "guid");
        album->name = text(a, "name");
        album->type = a.value(QStringLiteral("type")).toInt();
        album->photoCount = qint64(a.value(QStringLiteral("photoCount")).toDouble());
        albums.append(album);
    }
    return albums;
}

void IOSDataParser::startParseiCloudAlbumPhototsForAlbum(
    const IOSiCloudAlbumRecordPtr &album, const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    {
        QMutexLocker lock(&st->lock);
        // The album may be null: its records then count as not deleted by album and get an empty
        // album name.
        const bool deletedAlbum = album && album->type == 3; // "Recently Deleted"
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("records")).toArray()) {
            const QJsonObject r = value.toObject();
            const QString guid = text(r, "guid");
            // A photo listed in several albums stays one item with one download, and keeps the
            // name of the album it was first seen in. The deleted mark can be added here but not
            // taken back: seen first in "Trips" and then in an album of type 3, it remains under
            // "Trips" with the mark set.
            if (IOSPhotoItemPtr known = st->photoByGuid.value(guid)) {
                if (deletedAlbum || r.value(QStringLiteral("deleted")).toBool())
                    known->setIsDeleted(1);
                continue; // one record, several albums
            }
            auto item = std::make_shared<IOSPhotoItem>();
            item->setName(text(r, "name"));
            item->setIsVideo(r.value(QStringLiteral("isVideo")).toBool());
            item->setDate(dateValue(r.value(QStringLiteral("createdDate"))));
            // Grouped by day, as the device's photos are.
            item->setGroupTitle(ParseUtil::displayDay(item->date()));
            item->setSize(qint64(r.value(QStringLiteral("size")).toDouble()));
            item->setDuration(r.value(QStringLiteral("duration")).toDouble());
            item->setAlbumName(album ? album->name : QString());
            item->setIsDeleted(deletedAlbum || r.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
            // Must happen for each new item, or the check above would miss it in the next album.
            // Photos and videos share this table but go into separate lists.
            st->photoByGuid.insert(guid, item);
            (item->isVideo() ? st->videos : st->photos).append(item);
            const QString url = text(r, "url");
            // A record without an address is still listed; it just has nothing to download.
            if (!url.isEmpty()) {
                PendingFile file;
                file.key = QStringLiteral("photo/") + guid;
                file.url = url;
                file.name = item->name().isEmpty() ? guid : item->name();
                file.size = recordSize(r);
                // Photos and videos both use "photo/" keys, so this flag is what tells them apart
                // among the pending files.
                file.isVideo = item->isVideo();
                file.setPath = [item](const QString &path) { item->setLocalPath(path); };
                st->pending.append(file);
            }
        }
    }
    // One answer may hold both kinds, so both lists are reported, even if one of them gained
    // nothing.
    reportiCloud(IOSDataTypePhoto);
    reportiCloud(IOSDataTypePhotoVideo);
}
