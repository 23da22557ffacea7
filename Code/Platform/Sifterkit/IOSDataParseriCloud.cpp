// The parser's iCloud operations: the JSON answers of the iCloud client
// (format in docs/platform.md, "Skyvault") become item records.
#include "IOSDataParser.h"

#include "IOSAttachmentItem.h"
#include "IOSCalendarItem.h"
#include "IOSPhotoItem.h"

#include "Foundation/Dispatch.h"
#include "Foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A file of the download still to be fetched, or fetched.
struct PendingFile
{
    QString key; // "note/<guid>", "photo/<guid>": its entry in the files index
    QString url;
    QString name;
    qint64 size = -1; // the record's length, -1 when it gives none
    bool isVideo = false;
    std::function<void(const QString &)> setPath;
};

constexpr const char *kFilesIndex = "DownloadedFiles.json";
constexpr qsizetype kParallelDownloads = 4;

QDateTime dateValue(const QJsonValue &value)
{
    if (value.isString())
        return QDateTime::fromString(value.toString(), Qt::ISODate);
    if (value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()));
    return QDateTime();
}

QString dateText(const QDateTime &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QJsonObject objectOf(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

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
    const QString known = standard.value(label.trimmed().toLower());
    return known.isEmpty() ? label : QStringLiteral("_$!<%1>!$_").arg(known);
}

// The {label, field} entries of a contact answer as label infos.
template <typename Info>
QList<Info> labelled(const QJsonValue &entries, void (Info::*setField)(const QString &))
{
    QList<Info> infos;
    for (const QJsonValue &entry : entries.toArray()) {
        Info info;
        info.setTitle(text(entry.toObject(), "label"));
        info.setOrgLabel(storedContactLabel(info.title()));
        (info.*setField)(text(entry.toObject(), "field"));
        infos.append(info);
    }
    return infos;
}

// A record's "size": its length in bytes, or -1 when it gives none.
qint64 recordSize(const QJsonObject &record)
{
    const QJsonValue size = record.value(QStringLiteral("size"));
    return size.isDouble() && size.toDouble() >= 0 ? size.toInteger(-1) : qint64(-1);
}

QString extensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// A reminder of either store version.
IOSReminderItemPtr reminderItem(const QJsonObject &r, const QString &list)
{
    auto item = std::make_shared<IOSReminderItem>();
    item->setTitle(text(r, "title"));
    item->setList(list);
    item->setNote(text(r, "notes"));
    item->setUrl(text(r, "url"));
    item->setCompleted(r.value(QStringLiteral("completed")).toBool());
    item->setRemindDate(dateValue(r.value(QStringLiteral("dueDate"))));
    item->setStrRemindDate(dateText(item->remindDate()));
    item->setPriority(r.value(QStringLiteral("priority")).toInt());
    item->setHasFlag(r.value(QStringLiteral("flagged")).toBool());
    item->setIsDeleted(r.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
    return item;
}

// A relative path from a saved files index, resolved inside folder, or empty.
QString insidePath(const QString &folder, const QString &relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return QString();
    const QString clean = QDir::cleanPath(relative);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return QString();
    const QString path = QDir(folder).filePath(clean);
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty() || root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return QString();
    return real;
}

QMutex g_stateLock; // guards m_iCloud of the parser

} // namespace

struct IOSDataParser::iCloudParse
{
    QMutex lock;
    iCloudFileDownloader downloader;
    QString contactSavePath;
    IOSItemList contacts;
    QList<IOSiCloudContactIconPtr> icons;
    qsizetype iconsDone = 0;
    QHash<QString, QString> calendarNames;
    IOSItemList events;
    QList<IOSiCloudNotePtr> notes;
    QHash<QString, IOSiCloudNotePtr> noteByAttachment; // saved downloads: attachment -> note
    QHash<QString, IOSiCloudNotePtr> noteByMedia;
    struct Attachment
    {
        IOSAttachmentItemPtr item;
        IOSiCloudNotePtr note;
        QString guid;
        QString mediaUUID;
        bool matched = false;
    };
    QList<Attachment> attachments;
    QHash<QString, QJsonObject> media;
    IOSItemList noteAttachments;
    IOSItemList reminders;
    QList<IOSiCloudReminderPtr> newReminders;
    QHash<QString, IOSPhotoItemPtr> photoByGuid;
    IOSItemList photos;
    IOSItemList videos;
    QList<PendingFile> pending;
    QJsonObject filesIndex;
};

void IOSDataParser::setupiCloudParser()
{
    QMutexLocker lock(&g_stateLock);
    auto state = std::make_shared<iCloudParse>();
    if (m_iCloud)
        state->downloader = m_iCloud->downloader;
    m_iCloud = state;
    m_stopped = false;
}

void IOSDataParser::releaseiCloudParser()
{
    QMutexLocker lock(&g_stateLock);
    if (m_iCloud) {
        auto downloader = m_iCloud->downloader;
        m_iCloud = std::make_shared<iCloudParse>();
        m_iCloud->downloader = downloader;
    }
}

void IOSDataParser::setiCloudFileDownloader(const iCloudFileDownloader &downloader)
{
    QMutexLocker lock(&g_stateLock);
    if (!m_iCloud)
        m_iCloud = std::make_shared<iCloudParse>();
    m_iCloud->downloader = downloader;
}

namespace {
template <typename State> std::shared_ptr<State> stateOf(std::shared_ptr<State> &field)
{
    QMutexLocker lock(&g_stateLock);
    if (!field)
        field = std::make_shared<State>();
    return field;
}
} // namespace

void IOSDataParser::reportiCloud(const IOSItemList &items, IOSDataType type)
{
    if (isStopped() || items.isEmpty())
        return;
    // The downloads run on a worker; the delegate and the models it fills live
    // on the GUI thread, so the report goes there as the local scan's do. The
    // delegate is the guarded copy of now: one gone before the report runs
    // gets none.
    Dispatch::onMain(this, [this, delegate = m_delegate, items, type] {
        if (isStopped())
            return;
        if (IOSDataParserDelegate *d = delegate.get())
            d->dataParserDidFetchedData(this, items, type);
    });
}

void IOSDataParser::startParseiCloudContactWithJSON(const QByteArray &json, const QString &savePath)
{
    auto st = stateOf(m_iCloud);
    IOSItemList all;
    {
        QMutexLocker lock(&st->lock);
        st->contactSavePath = savePath;
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("contacts")).toArray()) {
            const QJsonObject c = value.toObject();
            auto item = std::make_shared<IOSContactItem>();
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
            if (birthday.isValid()) {
                item->setBirthday(
                    birthday.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(" 00:00:00"));
                item->setDisplayBirthday(birthday.toString(QStringLiteral("yyyy-MM-dd")));
            }
            QString display = QStringList {item->first(), item->last()}.join(QLatin1Char(' ')).trimmed();
            item->setDisplayName(display.isEmpty() ? item->organization() : display);
            item->setPhoneInfos(labelled<IOSContactPhoneInfo>(
                c.value(QStringLiteral("phones")), &IOSContactPhoneInfo::setPhoneNumber));
            item->setEmailInfos(labelled<IOSContactEmailInfo>(
                c.value(QStringLiteral("emails")), &IOSContactEmailInfo::setEmail));
            item->setUrlInfos(
                labelled<IOSContactUrlInfo>(c.value(QStringLiteral("urls")), &IOSContactUrlInfo::setUrl));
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
            const QString iconUrl
                = c.value(QStringLiteral("photo")).toObject().value(QStringLiteral("url")).toString();
            if (!iconUrl.isEmpty()) {
                auto icon = std::make_shared<IOSiCloudContactIcon>();
                icon->item = item;
                icon->contactId = text(c, "contactId");
                icon->iconUrl = iconUrl;
                st->icons.append(icon);
            }
            st->contacts.append(item);
        }
        all = st->contacts;
    }
    reportiCloud(all, IOSDataTypeContact);
}

QList<IOSiCloudContactIconPtr> IOSDataParser::needDownloadIconContacts()
{
    auto st = stateOf(m_iCloud);
    QMutexLocker lock(&st->lock);
    return st->icons;
}

void IOSDataParser::contactFetchedData()
{
    auto st = stateOf(m_iCloud);
    IOSItemList all;
    {
        QMutexLocker lock(&st->lock);
        if (st->iconsDone < st->icons.size()) {
            const IOSiCloudContactIconPtr icon = st->icons.at(st->iconsDone++);
            QFile file(icon->iconPath);
            if (!icon->iconPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
                const QByteArray data = file.readAll();
                icon->item->setImageData(data);
                icon->item->setThumbData(data);
                if (!icon->contactId.isEmpty() && !st->contactSavePath.isEmpty())
                    st->filesIndex.insert(QStringLiteral("contact/") + icon->contactId,
                        QDir(st->contactSavePath).relativeFilePath(icon->iconPath));
            }
        }
        if (st->iconsDone < st->icons.size())
            return;
        if (!st->contactSavePath.isEmpty()) {
            QSaveFile index(QDir(st->contactSavePath).filePath(QLatin1String(kFilesIndex)));
            if (index.open(QIODevice::WriteOnly)) {
                index.write(QJsonDocument(st->filesIndex).toJson(QJsonDocument::Compact));
                index.commit();
            }
        }
        all = st->contacts;
    }
    reportiCloud(all, IOSDataTypeContact);
}

void IOSDataParser::startParseiCloudCalendarWithJSON(const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    IOSItemList all;
    {
        QMutexLocker lock(&st->lock);
        const QJsonObject answer = objectOf(json);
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
            item->setCalendar(st->calendarNames.value(text(e, "pGuid")));
            item->setParticipants(texts(e.value(QStringLiteral("invitees"))));
            item->setIsAllDay(e.value(QStringLiteral("allDay")).toBool());
            item->setIsDeleted(e.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
            st->events.append(item);
        }
        all = st->events;
    }
    reportiCloud(all, IOSDataTypeCalendar);
}

QList<IOSiCloudNotePtr> IOSDataParser::startParseiCloudNoteWithJSON(const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    QList<IOSiCloudNotePtr> parsed;
    IOSItemList all;
    {
        QMutexLocker lock(&st->lock);
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("notes")).toArray()) {
            const QJsonObject n = value.toObject();
            auto note = std::make_shared<IOSiCloudNote>();
            note->guid = text(n, "guid");
            note->attachmentUUIDs = texts(n.value(QStringLiteral("attachmentUUIDs")));
            note->mediaUUIDs = n.value(QStringLiteral("mediaUUIDs")).toArray().toVariantList();
            auto item = std::make_shared<IOSNoteItem>();
            item->setNoteId(st->notes.size() + 1);
            item->setTitle(text(n, "title"));
            item->setFolder(text(n, "folderName"));
            item->setRichText(text(n, "body"));
            item->setContents({text(n, "body")});
            item->setCreationDate(dateValue(n.value(QStringLiteral("createdDate"))));
            item->setDate(dateValue(n.value(QStringLiteral("modifiedDate"))));
            item->setStrDate(dateText(item->date()));
            item->setIsDeleted(n.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
            note->item = item;
            for (const QString &id : std::as_const(note->attachmentUUIDs))
                st->noteByAttachment.insert(id, note);
            for (const QVariant &media : std::as_const(note->mediaUUIDs))
                st->noteByMedia.insert(media.toMap().value(QStringLiteral("MediaUUID")).toString(), note);
            st->notes.append(note);
            parsed.append(note);
        }
        for (const IOSiCloudNotePtr &note : std::as_const(st->notes))
            all.append(note->item);
    }
    reportiCloud(all, IOSDataTypeNote);
    return parsed;
}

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
        attachment.note = note ? note : st->noteByAttachment.value(attachment.guid);
        auto item = std::make_shared<IOSAttachmentItem>();
        item->setName(text(a, "name"));
        item->setExtension(extensionOf(item->name()));
        item->setMimeType(text(a, "typeUTI"));
        item->setSize(qint64(a.value(QStringLiteral("size")).toDouble()));
        if (attachment.note)
            item->setDate(attachment.note->item->date());
        attachment.item = item;
        st->attachments.append(attachment);
    }
}

void IOSDataParser::startParseiCloudNoteMediasForItem(const IOSiCloudNotePtr &note, const QByteArray &json)
{
    Q_UNUSED(note);
    auto st = stateOf(m_iCloud);
    QMutexLocker lock(&st->lock);
    for (const QJsonValue &value : objectOf(json).value(QStringLiteral("media")).toArray())
        st->media.insert(text(value.toObject(), "MediaUUID"), value.toObject());
}

void IOSDataParser::startMatchingAttachments()
{
    auto st = stateOf(m_iCloud);
    IOSItemList notes;
    IOSItemList attachments;
    {
        QMutexLocker lock(&st->lock);
        for (iCloudParse::Attachment &attachment : st->attachments) {
            if (attachment.matched)
                continue;
            attachment.matched = true;
            const QJsonObject media = st->media.value(attachment.mediaUUID);
            IOSAttachmentItemPtr item = attachment.item;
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
                file.size
                    = recordSize(media) >= 0 ? recordSize(media) : (item->size() > 0 ? item->size() : -1);
                file.setPath = [item](const QString &path) { item->setLocalPath(path); };
                st->pending.append(file);
            }
        }
        for (const IOSiCloudNotePtr &note : std::as_const(st->notes))
            notes.append(note->item);
        attachments = st->noteAttachments;
    }
    reportiCloud(notes, IOSDataTypeNote);
    reportiCloud(attachments, IOSDataTypeNoteAttachment);
}

void IOSDataParser::startParseLowVersioniCloudReminderListWithJSON(const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    IOSItemList all;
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
        all = st->reminders;
    }
    reportiCloud(all, IOSDataTypeReminder);
}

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
    QHash<QString, QString> listOf;
    for (const IOSiCloudReminderListPtr &list : lists) {
        for (const QString &id : std::as_const(list->reminderUUIDs))
            listOf.insert(id, list->title);
    }
    QList<IOSiCloudReminderPtr> parsed;
    IOSItemList all;
    {
        QMutexLocker lock(&st->lock);
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("reminders")).toArray()) {
            const QJsonObject r = value.toObject();
            auto reminder = std::make_shared<IOSiCloudReminder>();
            reminder->guid = text(r, "guid");
            reminder->alarmsUUIDArr = texts(r.value(QStringLiteral("alarmsUUIDArr")));
            reminder->item = reminderItem(r, listOf.value(reminder->guid));
            st->newReminders.append(reminder);
            parsed.append(reminder);
        }
        for (const IOSiCloudReminderPtr &reminder : std::as_const(st->newReminders))
            all.append(reminder->item);
    }
    reportiCloud(all, IOSDataTypeReminder);
    return parsed;
}

void IOSDataParser::startParseiCloudReminderAlarmsInfoForItem(
    const IOSiCloudReminderPtr &reminder, const QByteArray &json)
{
    auto st = stateOf(m_iCloud);
    IOSItemList all;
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
            if (!owner)
                continue;
            const QDateTime date = dateValue(a.value(QStringLiteral("date")));
            if (date.isValid()) {
                owner->item->setRemindDate(date);
                owner->item->setStrRemindDate(dateText(date));
            }
            if (!text(a, "location").isEmpty())
                owner->item->setLocation(text(a, "location"));
            if (!text(a, "locationTitle").isEmpty())
                owner->item->setLocationTitle(text(a, "locationTitle"));
        }
        for (const IOSiCloudReminderPtr &r : std::as_const(st->newReminders))
            all.append(r->item);
    }
    reportiCloud(all, IOSDataTypeReminder);
}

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
    IOSItemList photos;
    IOSItemList videos;
    {
        QMutexLocker lock(&st->lock);
        const bool deletedAlbum = album && album->type == 3; // "Recently Deleted"
        for (const QJsonValue &value : objectOf(json).value(QStringLiteral("records")).toArray()) {
            const QJsonObject r = value.toObject();
            const QString guid = text(r, "guid");
            if (IOSPhotoItemPtr known = st->photoByGuid.value(guid)) {
                if (deletedAlbum || r.value(QStringLiteral("deleted")).toBool())
                    known->setIsDeleted(1);
                continue; // one record, several albums
            }
            auto item = std::make_shared<IOSPhotoItem>();
            item->setName(text(r, "name"));
            item->setIsVideo(r.value(QStringLiteral("isVideo")).toBool());
            item->setDate(dateValue(r.value(QStringLiteral("createdDate"))));
            item->setSize(qint64(r.value(QStringLiteral("size")).toDouble()));
            item->setDuration(r.value(QStringLiteral("duration")).toDouble());
            item->setAlbumName(album ? album->name : QString());
            item->setIsDeleted(deletedAlbum || r.value(QStringLiteral("deleted")).toBool() ? 1 : 0);
            st->photoByGuid.insert(guid, item);
            (item->isVideo() ? st->videos : st->photos).append(item);
            const QString url = text(r, "url");
            if (!url.isEmpty()) {
                PendingFile file;
                file.key = QStringLiteral("photo/") + guid;
                file.url = url;
                file.name = item->name().isEmpty() ? guid : item->name();
                file.size = recordSize(r);
                file.isVideo = item->isVideo();
                file.setPath = [item](const QString &path) { item->setLocalPath(path); };
                st->pending.append(file);
            }
        }
        photos = st->photos;
        videos = st->videos;
    }
    reportiCloud(photos, IOSDataTypePhoto);
    reportiCloud(videos, IOSDataTypePhotoVideo);
}

int IOSDataParser::startDownloadFilesWithType(qint32 category, const QString &path)
{
    auto st = stateOf(m_iCloud);
    QList<PendingFile> work;
    iCloudFileDownloader downloader;
    {
        QMutexLocker lock(&st->lock);
        downloader = st->downloader;
        QList<PendingFile> keep;
        for (const PendingFile &file : std::as_const(st->pending)) {
            const bool note = file.key.startsWith(QLatin1String("note/"));
            const bool wanted
                = note ? (category & 0x100) : (file.isVideo ? (category & 0x4) : (category & 0x2));
            (wanted ? work : keep).append(file);
        }
        st->pending = keep;
    }
    // A few downloads at a time: each waits mostly on the network.
    std::atomic<qsizetype> next {0};
    std::atomic<int> failed {0};
    auto fetch = [&] {
        for (qsizetype i = next++; i < work.size(); i = next++) {
            const PendingFile &file = work.at(i);
            if (isStopped() || !downloader) {
                ++failed;
                continue;
            }
            const bool note = file.key.startsWith(QLatin1String("note/"));
            const QString folder
                = QDir(path).filePath(note ? QStringLiteral("Notes") : QStringLiteral("Photos"));
            const QString local = downloader(file.url, folder, file.name, file.size);
            if (local.isEmpty()) {
                ++failed;
                continue;
            }
            file.setPath(local);
            QMutexLocker lock(&st->lock);
            st->filesIndex.insert(file.key, QDir(path).relativeFilePath(local));
        }
    };
    // Threads of their own, so what a download keeps per thread goes with them.
    std::vector<std::thread> workers;
    for (qsizetype k = 0; k < qMin<qsizetype>(kParallelDownloads, work.size()); ++k)
        workers.emplace_back(fetch);
    for (std::thread &worker : workers)
        worker.join();
    IOSItemList notes;
    IOSItemList attachments;
    IOSItemList photos;
    IOSItemList videos;
    {
        QMutexLocker lock(&st->lock);
        if (!work.isEmpty()) {
            QSaveFile index(QDir(path).filePath(QLatin1String(kFilesIndex)));
            if (index.open(QIODevice::WriteOnly)) {
                index.write(QJsonDocument(st->filesIndex).toJson(QJsonDocument::Compact));
                index.commit();
            }
        }
        for (const IOSiCloudNotePtr &note : std::as_const(st->notes))
            notes.append(note->item);
        attachments = st->noteAttachments;
        photos = st->photos;
        videos = st->videos;
    }
    if (category & 0x100) {
        reportiCloud(notes, IOSDataTypeNote);
        reportiCloud(attachments, IOSDataTypeNoteAttachment);
    }
    if (category & 0x2)
        reportiCloud(photos, IOSDataTypePhoto);
    if (category & 0x4)
        reportiCloud(videos, IOSDataTypePhotoVideo);
    return failed.load();
}

void IOSDataParser::startParseiCloudBackupWithPath(const QString &path)
{
    setupiCloudParser();
    auto st = stateOf(m_iCloud);
    const QVariantMap index
        = PropertyList::readFile(QDir(path).filePath(QStringLiteral("BackupInfo.plist"))).toMap();
    // The answers recorded under one key, in the order they came.
    auto answers = [&index, &path](const QString &key) {
        QList<QByteArray> list;
        const QVariant value = index.value(key);
        const QStringList names = value.metaType().id() == QMetaType::QString ? QStringList {value.toString()}
                                                                              : value.toStringList();
        for (const QString &name : names) {
            if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")
                || name == QLatin1String("."))
                continue;
            QFile file(QDir(path).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                list.append(file.readAll());
        }
        return list;
    };
    {
        QFile files(QDir(path).filePath(QLatin1String(kFilesIndex)));
        if (files.open(QIODevice::ReadOnly)) {
            QMutexLocker lock(&st->lock);
            st->filesIndex = QJsonDocument::fromJson(files.readAll()).object();
        }
    }
    const QJsonObject filesIndex = st->filesIndex;
    auto localFile = [&path, &filesIndex](
                         const QString &key) { return insidePath(path, filesIndex.value(key).toString()); };

    for (const QByteArray &json : answers(QStringLiteral("ContactInfo")))
        startParseiCloudContactWithJSON(json, path);
    for (const IOSiCloudContactIconPtr &icon : needDownloadIconContacts()) {
        icon->iconPath = localFile(QStringLiteral("contact/") + icon->contactId);
        contactFetchedData();
    }
    for (const QByteArray &json : answers(QStringLiteral("CalendarInfo")))
        startParseiCloudCalendarWithJSON(json);
    for (const QByteArray &json : answers(QStringLiteral("NotesInfo")))
        startParseiCloudNoteWithJSON(json);
    for (const QByteArray &json : answers(QStringLiteral("NotesAttachmentsInfo")))
        startParseiCloudNoteAttachmentsForItem(nullptr, json);
    for (const QByteArray &json : answers(QStringLiteral("NotesMediasInfo")))
        startParseiCloudNoteMediasForItem(nullptr, json);
    startMatchingAttachments();
    if (index.value(QStringLiteral("ReminderVersion")).toString() == QLatin1String("0")) {
        for (const QByteArray &json : answers(QStringLiteral("LowReminderList")))
            startParseLowVersioniCloudReminderListWithJSON(json);
    } else {
        QList<IOSiCloudReminderListPtr> lists;
        for (const QByteArray &json : answers(QStringLiteral("HeightReminderList")))
            lists.append(startParseiCloudReminderListWithJSON(json));
        for (const QByteArray &json : answers(QStringLiteral("HeightReminderInfos")))
            startParseiCloudRemindersInfoWithJSON(json, lists);
        for (const QByteArray &json : answers(QStringLiteral("HeightReminderAlarmsInfo")))
            startParseiCloudReminderAlarmsInfoForItem(nullptr, json);
    }
    for (const QByteArray &json : answers(QStringLiteral("AlbumsInfo"))) {
        for (const IOSiCloudAlbumRecordPtr &album : startParseiCloudAlbumsWithJSON(json)) {
            for (const QByteArray &photos : answers(album->guid))
                startParseiCloudAlbumPhototsForAlbum(album, photos);
        }
    }
    // The files that were downloaded, found again inside the saved download.
    IOSItemList attachments;
    IOSItemList photos;
    IOSItemList videos;
    {
        QMutexLocker lock(&st->lock);
        for (const PendingFile &file : std::as_const(st->pending)) {
            const QString local = localFile(file.key);
            if (!local.isEmpty())
                file.setPath(local);
        }
        st->pending.clear();
        attachments = st->noteAttachments;
        photos = st->photos;
        videos = st->videos;
    }
    reportiCloud(attachments, IOSDataTypeNoteAttachment);
    reportiCloud(photos, IOSDataTypePhoto);
    reportiCloud(videos, IOSDataTypePhotoVideo);
}
