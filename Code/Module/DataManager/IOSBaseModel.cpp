/*
 * Keeps the item list of one data type and derives the search result, groups and account names
 * from it. Groups and accounts are computed on first request and cached until reset. Searches go
 * through searchItems(), which asks itemMatchesCondition() about each item and stores what passes.
 * All lists share m_lock, which is not recursive, so code that holds it must not call a getter
 * that locks; building and searching therefore work on copies with the lock released. Photo groups
 * are built from the search result, so after a new search they need setGroupItems(std::nullopt) to
 * follow it.
 */
#include "IOSBaseModel.h"

#include "DisplayText.h"

#include "Sifterkit/IOSBaseSessionItem.h"
#include "Sifterkit/IOSBaseSingleItem.h"
#include "Sifterkit/IOSCallHistoryItem.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// These masks are tested with &: a type belongs to a set as soon as it shares one bit with it, and
// type 0 belongs to none.
constexpr IOSDataType kAttachmentTypes = IOSDataTypeNoteAttachment | IOSDataTypeSMSAttachment
    | IOSDataTypeWhatsAppAttachment | IOSDataTypeKikAttachment | IOSDataTypeLineAttachment
    | IOSDataTypeViberAttachment | IOSDataTypeWeChatAttachment | IOSDataTypeCalendarAttachment
    | IOSDataTypeReminderAttachment | IOSDataTypeiCloudDisk;
// Comes on top of the attachment and app types; isOneByOneParseDataType() joins the three sets.
constexpr IOSDataType kOneByOneExtraTypes = IOSDataTypePhoto | IOSDataTypePhotoVideo | IOSDataTypeVoiceMail
    | IOSDataTypeContact | IOSDataTypeCalendar | IOSDataTypeNote | IOSDataTypeKik | IOSDataTypeLine
    | IOSDataTypeWeChat | IOSDataTypeWeChatContact | IOSDataTypeiCloudDisk;
constexpr IOSDataType kDeletedFilterTypes = IOSDataTypePhoto | IOSDataTypePhotoVideo | IOSDataTypeContact
    | IOSDataTypeCallHistory | IOSDataTypeFaceTime | IOSDataTypeSafariBookmark | IOSDataTypeSafariHistory
    | IOSDataTypeCalendar | IOSDataTypeReminder | IOSDataTypeNote | IOSDataTypeSMS | IOSDataTypeKik
    | IOSDataTypeViber | IOSDataTypeViberCallHistory | IOSDataTypeWeChat | IOSDataTypeWeChatContact;
constexpr IOSDataType kAccountChatTypes
    = IOSDataTypeKik | IOSDataTypeLine | IOSDataTypeWeChat | IOSDataTypeWeChatContact;

constexpr IOSDataType kPhotoTypes = IOSDataTypePhoto | IOSDataTypePhotoVideo;
// IOSDataTypeAppPhoto is left out, so buildAppGroups() orders its files by name instead of size.
constexpr IOSDataType kAppSizeOrderedTypes
    = IOSDataTypeAppAudio | IOSDataTypeAppVideo | IOSDataTypeAppDocument;

bool fileExists(const QString &path)
{
    // An existing directory passes as well as a file.
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

IOSBaseModel::IOSBaseModel(IOSDataType type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{ }

IOSBaseModel::~IOSBaseModel() = default;

bool IOSBaseModel::iosDataTypeIsCallHistory(IOSDataType type)
{
    return type == IOSDataTypeCallHistory || type == IOSDataTypeViberCallHistory
        || type == IOSDataTypeFaceTime;
}

bool IOSBaseModel::iosDataTypeNeedCellImage(IOSDataType type)
{
    switch (type) {
    case IOSDataTypeSafariBookmark:
    case IOSDataTypeSafariHistory:
    case IOSDataTypeNote:
    case IOSDataTypeCalendar:
    case IOSDataTypeReminder:
    case IOSDataTypeCallHistory:
    case IOSDataTypeFaceTime:
    case IOSDataTypeViberCallHistory:
        return false;
    default:
        return true;
    }
}

bool IOSBaseModel::isSocialMessage(IOSDataType type)
{
    switch (type) {
    case IOSDataTypeSMS:
    case IOSDataTypeWhatsApp:
    case IOSDataTypeLine:
    case IOSDataTypeViber:
    case IOSDataTypeKik:
    case IOSDataTypeWeChat:
        return true;
    default:
        return false;
    }
}

bool IOSBaseModel::isAttachmentType(IOSDataType type)
{
    return (type & kAttachmentTypes) != 0;
}

bool IOSBaseModel::isAppType(IOSDataType type)
{
    // Compares whole values, unlike the mask tests: a value that combines two app types is not an
    // app type here.
    return type == IOSDataTypeAppPhoto || type == IOSDataTypeAppAudio || type == IOSDataTypeAppVideo
        || type == IOSDataTypeAppDocument;
}

bool IOSBaseModel::isOneByOneParseDataType(IOSDataType type)
{
    return isAttachmentType(type) || isAppType(type) || (type & kOneByOneExtraTypes) != 0;
}

bool IOSBaseModel::isShowDeletedFilterDataType(IOSDataType type)
{
    return (type & kDeletedFilterTypes) != 0;
}

bool IOSBaseModel::matchExistingType(qint32 existingType, const IOSBaseItemPtr &item)
{
    if (!item)
        return false;
    // A null item has already failed, even for filter 2. Flag -1 passes filters 0 and 1, so one
    // undecided item shows up in both views; a flag outside -1, 0 and 1 passes filter 2 alone.
    const qint64 deleted = item->isDeleted();
    switch (existingType) {
    case 2:
        return true;
    case 0:
        return deleted == 0 || deleted == -1;
    case 1:
        return deleted == 1 || deleted == -1;
    default:
        return false;
    }
}

bool IOSBaseModel::matchText(const QString &text, const QString &needle)
{
    if (needle.isEmpty())
        return true;
    if (text.isEmpty())
        return false;
    return text.contains(needle, Qt::CaseInsensitive);
}

qint64 IOSBaseModel::count() const
{
    QMutexLocker lock(&m_lock);
    return m_items.size();
}

qint64 IOSBaseModel::deletedCount() const
{
    const IOSItemList list = items();
    // Undecided items count as deleted here: flags 0, 1 and -1 give 2. The items are read without
    // a null test, so the list must not hold null entries.
    return std::count_if(
        list.cbegin(), list.cend(), [](const IOSBaseItemPtr &item) { return item->isDeleted() != 0; });
}

qint64 IOSBaseModel::filteredCount() const
{
    // For these types the first call may build the groups, which for attachments means looking up
    // files on disk.
    if (isAppType() || isAttachmentType())
        return filteredGroupItems().size();
    return filteredItems().size();
}

qint64 IOSBaseModel::filteredDeletedCount() const
{
    const IOSItemList list = filteredItems();
    return std::count_if(
        list.cbegin(), list.cend(), [](const IOSBaseItemPtr &item) { return item->isDeleted() != 0; });
}

qint64 IOSBaseModel::totalSize() const
{
    return 0;
}

IOSItemList IOSBaseModel::items() const
{
    QMutexLocker lock(&m_lock);
    return m_items;
}

void IOSBaseModel::setItems(const IOSItemList &items)
{
    IOSItemList old;
    {
        QMutexLocker lock(&m_lock);
        old = std::exchange(m_items, items);
        // A result found in the old list would otherwise keep hiding the new one. The cached
        // groups are not reset here; setGroupItems(std::nullopt) does that.
        m_filtered.reset();
        // The account names belong to the list they were read from.
        m_accounts.reset();
    }
    // The old list's last reference, if any, is released outside the lock.
}

IOSItemList IOSBaseModel::appendItems(const IOSItemList &items)
{
    QMutexLocker lock(&m_lock);
    // A stored search result stays in force, so filteredItems() does not show the added items
    // until that result is replaced or forgotten. The copy returned is taken under the same lock
    // and therefore contains this addition.
    m_items.append(items);
    return m_items;
}

IOSItemList IOSBaseModel::filteredItems() const
{
    QMutexLocker lock(&m_lock);
    // An empty stored list is not the same as none: a search without hits shows nothing, while
    // std::nullopt shows all items.
    return m_filtered ? *m_filtered : m_items;
}

bool IOSBaseModel::hasFilteredItems() const
{
    QMutexLocker lock(&m_lock);
    return m_filtered.has_value();
}

void IOSBaseModel::setFilteredItems(const std::optional<IOSItemList> &items)
{
    QMutexLocker lock(&m_lock);
    m_filtered = items;
}

IOSItemList IOSBaseModel::selectedItems() const
{
    const IOSItemList list = items();
    IOSItemList selected;
    for (const IOSBaseItemPtr &item : list) {
        // The check flags of the items decide; the list stored by setSelectedItems() is not
        // consulted.
        if (item->isSelected() != 0)
            selected.append(item);
    }
    return selected;
}

void IOSBaseModel::setSelectedItems(const std::optional<IOSItemList> &items)
{
    QMutexLocker lock(&m_lock);
    m_selectedItems = items;
}

std::optional<IOSItemList> IOSBaseModel::selectedItemsStore() const
{
    QMutexLocker lock(&m_lock);
    return m_selectedItems;
}

QStringList IOSBaseModel::accounts() const
{
    {
        QMutexLocker lock(&m_lock);
        if (m_accounts)
            return *m_accounts;
    }
    // Built with the lock released, because buildAccounts() calls items(), which takes the same
    // lock and would deadlock.
    QStringList built = buildAccounts();
    QMutexLocker lock(&m_lock);
    // Another thread may have stored its names during the build; those are kept and answered, and
    // this result is dropped.
    if (!m_accounts)
        m_accounts = built;
    return *m_accounts;
}

void IOSBaseModel::setAccounts(const std::optional<QStringList> &accounts)
{
    QMutexLocker lock(&m_lock);
    m_accounts = accounts;
}

bool IOSBaseModel::hasAccounts() const
{
    QMutexLocker lock(&m_lock);
    return m_accounts.has_value();
}

QStringList IOSBaseModel::buildAccounts() const
{
    const IOSDataType t = type();
    const IOSItemList list = items();
    QStringList names;
    if (t & kAccountChatTypes) {
        // Each record adds one entry, its displayAccount; the filtering of empty and repeated
        // names in the branches below does not apply here.
        for (const IOSBaseItemPtr &item : list)
            names.append(stringValue(item, QStringLiteral("displayAccount")));
    } else if (t == IOSDataTypeSMS) {
        // Read through the records' own accessors where they have them: a
        // look-up by key name costs more than the rest of this walk, which
        // runs on the GUI thread when the type is shown.
        QSet<QString> seen;
        for (const IOSBaseItemPtr &chat : list) {
            const auto session = item_cast<IOSBaseSessionItem>(chat);
            // A record of another class is read by key instead, so it still contributes its
            // messages.
            const IOSItemList messages
                = session ? session->contents() : itemListValue(chat, QStringLiteral("contents"));
            for (const IOSBaseItemPtr &message : messages) {
                const auto single = item_cast<IOSBaseSingleItem>(message);
                const QString belong
                    = single ? single->belong() : stringValue(message, QStringLiteral("belong"));
                // The set only answers whether a name was seen; names keeps the order of first
                // appearance. The test is case-sensitive, so "Bob" and "bob" both stay.
                if (!belong.isEmpty() && !seen.contains(belong)) {
                    seen.insert(belong);
                    names.append(belong);
                }
            }
        }
    } else if (t == IOSDataTypeCallHistory) {
        QSet<QString> seen;
        for (const IOSBaseItemPtr &call : list) {
            const auto history = item_cast<IOSCallHistoryItem>(call);
            const QString belong = history ? history->belong() : stringValue(call, QStringLiteral("belong"));
            if (!belong.isEmpty() && !seen.contains(belong)) {
                seen.insert(belong);
                names.append(belong);
            }
        }
    }
    // Names that differ only in case compare as equal and end up side by side, in the order they
    // were added.
    std::stable_sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

GroupItemList IOSBaseModel::groupItems() const
{
    {
        QMutexLocker lock(&m_lock);
        if (m_groups)
            return *m_groups;
    }
    // Built with the lock released, since the builders read items() or filteredItems(), which lock
    // again, and may query the disk for each attachment.
    GroupItemList built = buildGroupItems();
    QMutexLocker lock(&m_lock);
    // The first builder wins, so every caller shares the same group objects
    // (the views keep their fold and check state in them).
    if (!m_groups)
        m_groups = built;
    return *m_groups;
}

void IOSBaseModel::setGroupItems(const std::optional<GroupItemList> &groups)
{
    QMutexLocker lock(&m_lock);
    // With std::nullopt the next groupItems() builds new group objects, so state kept in the old
    // ones does not carry over. The filtered groups are stored apart and are not cleared here.
    m_groups = groups;
}

bool IOSBaseModel::hasGroupItems() const
{
    QMutexLocker lock(&m_lock);
    return m_groups.has_value();
}

GroupItemList IOSBaseModel::filteredGroupItems() const
{
    {
        QMutexLocker lock(&m_lock);
        if (m_filteredGroupItems)
            return *m_filteredGroupItems;
    }
    // Reached only when no group search is stored; a stored empty list is answered as it is. The
    // block above has released the lock, which groupItems() takes again.
    return groupItems();
}

void IOSBaseModel::setFilteredGroupItems(const std::optional<GroupItemList> &groups)
{
    QMutexLocker lock(&m_lock);
    m_filteredGroupItems = groups;
}

void IOSBaseModel::searchWithCondition(const SearchCondition &, const std::function<void()> &)
{ }

IOSItemList IOSBaseModel::sortItems(const IOSItemList &items) const
{
    return items;
}

bool IOSBaseModel::itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const
{
    return matchExistingType(condition.existingType(), item);
}

IOSItemList IOSBaseModel::searchItems(const SearchCondition &condition)
{
    // The walk uses a copy and holds no lock, so an override of itemMatchesCondition() may call
    // the locking getters of the model.
    const IOSItemList list = items();
    IOSItemList found;
    for (const IOSBaseItemPtr &item : list) {
        if (itemMatchesCondition(item, condition))
            found.append(item);
    }
    // Goes through the virtual setter, so a model that keeps its own result receives it there.
    setFilteredItems(found);
    return found;
}

QString IOSBaseModel::stringValue(const IOSBaseItemPtr &item, const QString &key)
{
    if (!item)
        return QString();
    const QVariant value = item->valueForKey(key);
    // Only a real string is accepted: a number 5 stored under the key reads as empty, not as "5".
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

qint64 IOSBaseModel::intValue(const IOSBaseItemPtr &item, const QString &key)
{
    if (!item)
        return 0;
    // A missing or non-numeric value gives 0, while a numeric string such as "12" gives 12.
    return item->valueForKey(key).toLongLong();
}

IOSItemList IOSBaseModel::itemListValue(const IOSBaseItemPtr &item, const QString &key)
{
    if (!item)
        return {};
    const QVariant value = item->valueForKey(key);
    // A list that does not convert as a whole is unpacked below entry by entry; entries that are
    // not items are dropped, and any other value gives an empty list.
    if (value.canConvert<IOSItemList>())
        return value.value<IOSItemList>();
    IOSItemList list;
    if (value.metaType().id() == QMetaType::QVariantList) {
        const QVariantList entries = value.toList();
        for (const QVariant &entry : entries) {
            if (entry.canConvert<IOSBaseItemPtr>())
                list.append(entry.value<IOSBaseItemPtr>());
        }
    }
    return list;
}

IOSItemList IOSBaseModel::sortByDateDescending(
    const IOSItemList &items, const std::function<QDateTime(const IOSBaseItemPtr &)> &dateOf)
{
    // Each date read once, as its instant in milliseconds (what QDateTime
    // compares); an invalid date sorts last.
    QList<std::pair<qint64, IOSBaseItemPtr>> keyed;
    keyed.reserve(items.size());
    for (const IOSBaseItemPtr &item : items) {
        const QDateTime date = dateOf(item);
        // Comparing instants puts dates of different time zones in their true order: 12:00 at
        // UTC+2 is 10:00 UTC and comes after 11:00 UTC in this newest-first list.
        keyed.append({date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), item});
    }
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    IOSItemList sorted;
    sorted.reserve(keyed.size());
    for (const auto &entry : std::as_const(keyed))
        sorted.append(entry.second);
    return sorted;
}

void IOSBaseModel::sortBySizeDescending(IOSItemList &items)
{
    // Keys are read once; equal sizes keep their order (a strict weak order
    // with a stable sort).
    QList<std::pair<qint64, IOSBaseItemPtr>> keyed;
    keyed.reserve(items.size());
    for (const IOSBaseItemPtr &item : std::as_const(items))
        keyed.append({intValue(item, QStringLiteral("size")), item});
    // Sizes 5, 9, 5 become 9, then the first 5, then the second. An item without a size counts as
    // 0.
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    // Writes back into the caller's list; if its data is shared, the first write separates it, so
    // other copies keep their order.
    for (qsizetype i = 0; i < keyed.size(); ++i)
        items[i] = keyed[i].second;
}

void IOSBaseModel::sortByNameAscending(IOSItemList &items, const QString &key)
{
    QList<std::pair<QString, IOSBaseItemPtr>> keyed;
    keyed.reserve(items.size());
    for (const IOSBaseItemPtr &item : std::as_const(items))
        keyed.append({stringValue(item, key), item});
    // Compares character by character without regard to case, so "file10" comes before "file2",
    // and items without a name come first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        items[i] = keyed[i].second;
}

GroupItemList IOSBaseModel::buildGroupItems() const
{
    const IOSDataType t = type();
    if (isAttachmentType(t))
        return buildAttachmentGroups(items());
    if (isAppType(t))
        return buildAppGroups(items());
    // Photo groups start from the search result, so a search changes their content. Attachment and
    // app groups start from all items and are narrowed through the filtered groups instead.
    if (t & kPhotoTypes)
        return buildPhotoGroups(filteredItems());
    return {};
}

GroupItemList IOSBaseModel::buildAttachmentGroups(const IOSItemList &list) const
{
    IOSItemList kinds[6];
    for (const IOSBaseItemPtr &item : list) {
        qint64 kind = intValue(item, QStringLiteral("type"));
        // Type 4 is refined by mediaType: 4 with mediaType 2 goes to the videos, 4 with mediaType
        // 4 stays a document, and 4 without a mediaType reads 0 and falls to the others.
        if (kind == 4)
            kind = intValue(item, QStringLiteral("mediaType"));
        // An item with neither file nor thumbnail on disk joins no group, which is why
        // IOSAttachmentModel counts the groups and not the list.
        if (!fileExists(stringValue(item, QStringLiteral("localPath")))
            && !fileExists(stringValue(item, QStringLiteral("thumbPath"))))
            continue;
        int slot;
        switch (kind) {
        case 1:
        case 7:
            slot = 0;
            break;
        case 2:
            slot = 1;
            break;
        case 3:
            slot = 2;
            break;
        case 4:
            slot = 3;
            break;
        case 5:
            slot = 4;
            break;
        default:
            slot = 5;
            break;
        }
        kinds[slot].append(item);
    }
    // The order must match the slots assigned above. The names are keys, localized where they are
    // searched or used as folders.
    const QString names[6]
        = {PhotosFolder, VideosFolder, AudiosFolder, DocumentsFolder, ArchivesFolder, OthersFolder};
    GroupItemList groups;
    for (int i = 0; i < 6; ++i) {
        if (kinds[i].isEmpty())
            continue;
        sortBySizeDescending(kinds[i]);
        // The number follows the slot, not the position among the groups: with only videos and
        // others present, the two groups get 2 and 6.
        groups.append(GroupItem::groupItemWithName(names[i], quint64(i + 1), kinds[i]));
    }
    return groups;
}

GroupItemList IOSBaseModel::buildAppGroups(const IOSItemList &list) const
{
    const IOSDataType t = type();
    quint64 kind = GroupItemTypeNone;
    if (t == IOSDataTypeAppPhoto)
        kind = GroupItemTypePhoto;
    else if (t == IOSDataTypeAppVideo)
        kind = GroupItemTypeVideo;
    else if (t == IOSDataTypeAppAudio)
        kind = GroupItemTypeAudio;
    else if (t == IOSDataTypeAppDocument)
        kind = GroupItemTypeDocument;

    // One group per app, in the order the apps first appear.
    QStringList domains;
    // The hash has no useful order, so domains remembers it. Files of apps B, A, B give group B
    // with the first and third file, then group A. Files without a domain share one group with an
    // empty name.
    QHash<QString, IOSItemList> byDomain;
    for (const IOSBaseItemPtr &item : list) {
        const QString domain = stringValue(item, QStringLiteral("appDomain"));
        auto it = byDomain.find(domain);
        if (it == byDomain.end()) {
            domains.append(domain);
            it = byDomain.insert(domain, {});
        }
        it->append(item);
    }
    GroupItemList groups;
    for (const QString &domain : std::as_const(domains)) {
        // A copy, so the sort below leaves the order in byDomain alone.
        IOSItemList members = byDomain.value(domain);
        if (t & kAppSizeOrderedTypes)
            sortBySizeDescending(members);
        else
            sortByNameAscending(members);
        groups.append(GroupItem::groupItemWithName(domain, kind, members));
    }
    return groups;
}

GroupItemList IOSBaseModel::buildPhotoGroups(const IOSItemList &list) const
{
    GroupItemList groups;
    IOSItemList deleted;
    for (const IOSBaseItemPtr &item : list) {
        // Undecided items (-1) go to this group too; the second loop skips them by the same test,
        // so no photo is lost or listed twice.
        if (item->isDeleted() != 0)
            deleted.append(item);
    }
    if (!deleted.isEmpty())
        groups.append(GroupItem::groupItemWithName(
            NSLocalizedString(QStringLiteral("Deleted")), GroupItemTypeNone, deleted));

    // Runs of existing photos with the same title. The title is compared in
    // its display form, the form the group's name is made of.
    GroupItemPtr current;
    for (const IOSBaseItemPtr &item : list) {
        if (item->isDeleted() != 0)
            continue;
        const QString title
            = DisplayText::returnNotNullString(item->valueForKey(QStringLiteral("groupTitle")));
        // Only the latest run is compared: titles A, B, A make three groups, so the list must
        // arrive ordered by title to give one group per title. A deleted photo between two of the
        // same title does not split their run.
        if (current && current->name() == title) {
            current->items().append(item);
            continue;
        }
        current = GroupItem::groupItemWithName(title, GroupItemTypeNone, IOSItemList {item});
        groups.append(current);
    }
    return groups;
}

void IOSBaseModel::filterGroupsByName(const GroupItemList &groups, const QString &text, bool localized)
{
    // Both sides are raised to upper case, so "pho" finds "Photos" and "strasse" finds "Straße".
    // An empty text keeps every group.
    const QString needle = text.toUpper();
    GroupItemList found;
    for (const GroupItemPtr &group : groups) {
        const QString name = localized ? NSLocalizedString(group->name()) : group->name();
        if (name.toUpper().contains(needle))
            found.append(group);
    }
    // Stores the same group objects, not copies, so a group's state is shared between the full and
    // the filtered view.
    setFilteredGroupItems(found);
}
