#pragma once

#include "DataDisplaySource.h"
#include "GroupItem.h"
#include "SearchCondition.h"

#include "Sifterkit/IOSBaseItem.h"
#include "Sifterkit/IOSDataType.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

// The items of one data type that a scan found, with their counts, groups,
// last search result, selection and accounts.
//
// Threads: the orchestrator replaces the list on the parser's threads, the
// iCloud Drive roads append on download threads, searches run on a background
// queue and the views read on the GUI thread. Every list (items, search
// result, groups, accounts) is swapped under one lock, so a reader always
// sees a whole old or a whole new list; readers get their own copy (QList
// copies share their data until written).
//
// A model for one type derives from this class and overrides what its type
// needs: sortItems (order of a fetch report), itemMatchesCondition or
// searchWithCondition (search), buildGroupItems (grouping), totalSize, the
// counts, and derives from IOSDataOperation for the export.
class IOSBaseModel : public QObject
{
    Q_OBJECT
public:
    explicit IOSBaseModel(IOSDataType type = 0, QObject *parent = nullptr);
    ~IOSBaseModel() override;

    // Named sets of types (see docs/datamanager.md).
    static bool iosDataTypeIsCallHistory(IOSDataType type);
    static bool iosDataTypeNeedCellImage(IOSDataType type);
    static bool isSocialMessage(IOSDataType type);
    static bool isAttachmentType(IOSDataType type);
    static bool isAppType(IOSDataType type);
    static bool isOneByOneParseDataType(IOSDataType type);
    static bool isShowDeletedFilterDataType(IOSDataType type);
    bool iosDataTypeIsCallHistory() const { return iosDataTypeIsCallHistory(type()); }
    bool iosDataTypeNeedCellImage() const { return iosDataTypeNeedCellImage(type()); }
    bool isSocialMessage() const { return isSocialMessage(type()); }
    bool isAttachmentType() const { return isAttachmentType(type()); }
    bool isAppType() const { return isAppType(type()); }
    bool isOneByOneParseDataType() const { return isOneByOneParseDataType(type()); }
    bool isShowDeletedFilterDataType() const { return isShowDeletedFilterDataType(type()); }

    // State filter: 2 all; 0 existing; 1 deleted; an undecided item (-1)
    // passes 0 and 1; any other filter matches nothing.
    static bool matchExistingType(qint32 existingType, const IOSBaseItemPtr &item);
    // Case-insensitive containment; an empty needle matches everything, an
    // empty text matches no non-empty needle.
    static bool matchText(const QString &text, const QString &needle);

    IOSDataType type() const { return m_type.load(std::memory_order_relaxed); }
    void setType(IOSDataType type) { m_type.store(type, std::memory_order_relaxed); }
    DataDisplaySource dataSource() const { return m_dataSource.load(std::memory_order_relaxed); }
    void setDataSource(DataDisplaySource source) { m_dataSource.store(source, std::memory_order_relaxed); }
    // Last selected row of the list; the account models keep one per account.
    virtual qint64 lastSelected() const { return m_lastSelected.load(std::memory_order_relaxed); }
    virtual void setLastSelected(qint64 row) { m_lastSelected.store(row, std::memory_order_relaxed); }

    virtual qint64 count() const;
    virtual qint64 deletedCount() const;
    // App and attachment types: number of filtered groups; others: number of
    // filtered items.
    virtual qint64 filteredCount() const;
    virtual qint64 filteredDeletedCount() const;
    // The amount that exporting the selection reports (0 in the base).
    virtual qint64 totalSize() const;
    // Stores of the settable counts; the getters above never read them.
    void setCount(qint64 value) { m_countStore = value; }
    void setDeletedCount(qint64 value) { m_deletedCountStore = value; }
    void setFilteredCount(qint64 value) { m_filteredCountStore = value; }
    void setFilteredDeletedCount(qint64 value) { m_filteredDeletedCountStore = value; }
    void setTotalSize(qint64 value) { m_totalSizeStore = value; }

    // A snapshot of the list, in stored order (deleted first).
    IOSItemList items() const;
    // Replaces the list and forgets the stored search result.
    virtual void setItems(const IOSItemList &items);
    // Adds to the end of the list under the list's lock (iCloud Drive).
    // Answers the whole list after the addition.
    IOSItemList appendItems(const IOSItemList &items);

    // The stored search result, or all items when none is stored.
    virtual IOSItemList filteredItems() const;
    virtual bool hasFilteredItems() const;
    // std::nullopt forgets the stored result. The account models keep their
    // own result (the shown account's list stands in for none).
    virtual void setFilteredItems(const std::optional<IOSItemList> &items);

    // The items whose check flag is set, in item order.
    virtual IOSItemList selectedItems() const;
    void setSelectedItems(const std::optional<IOSItemList> &items);

    // Account names found in the items (chat apps, messages, call history),
    // sorted case-insensitively; computed once and kept until reset.
    virtual QStringList accounts() const;
    void setAccounts(const std::optional<QStringList> &accounts);
    // Whether accounts() answers without reading the items.
    bool hasAccounts() const;

    // The groups the grids show, built once and kept until reset with
    // std::nullopt. Empty for types without groups.
    virtual GroupItemList groupItems() const;
    virtual void setGroupItems(const std::optional<GroupItemList> &groups);
    bool hasGroupItems() const;
    // The groups that passed the last search, or all groups.
    GroupItemList filteredGroupItems() const;
    void setFilteredGroupItems(const std::optional<GroupItemList> &groups);
    // Shows the groups whose name (localized when asked) holds text, case
    // insensitively.
    void filterGroupsByName(const GroupItemList &groups, const QString &text, bool localized);

    // Searches the items and stores the result, then calls completion on the
    // calling thread. The base does nothing and never calls completion; the
    // models of the types override it, most through searchItems().
    virtual void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion);

    // The order of a fetch report, before deleted items are put first. The
    // base keeps the order.
    virtual IOSItemList sortItems(const IOSItemList &items) const;

    // Reads a text, number or item list by key from a record; missing
    // properties read as empty.
    static QString stringValue(const IOSBaseItemPtr &item, const QString &key);
    static qint64 intValue(const IOSBaseItemPtr &item, const QString &key);
    static IOSItemList itemListValue(const IOSBaseItemPtr &item, const QString &key);

    // Stable orders used by the groups, exposed for the per-type models.
    static void sortBySizeDescending(IOSItemList &items);
    // Newest first; an item without a date after every dated one; equal dates
    // keep their order. dateOf is read once per item.
    static IOSItemList sortByDateDescending(
        const IOSItemList &items, const std::function<QDateTime(const IOSBaseItemPtr &)> &dateOf);
    static void sortByNameAscending(IOSItemList &items, const QString &key = QStringLiteral("name"));

protected:
    // Whether an item passes the condition. The base applies the state
    // filter only; a model adds its text, account and SIM tests.
    virtual bool itemMatchesCondition(const IOSBaseItemPtr &item, const SearchCondition &condition) const;
    // Runs itemMatchesCondition over the items, stores and answers the result.
    IOSItemList searchItems(const SearchCondition &condition);
    // Builds the groups of the type (attachment kinds, app domains, photo
    // runs); called by groupItems when nothing is cached.
    virtual GroupItemList buildGroupItems() const;
    virtual QStringList buildAccounts() const;

    GroupItemList buildAttachmentGroups(const IOSItemList &items) const;
    GroupItemList buildAppGroups(const IOSItemList &items) const;
    GroupItemList buildPhotoGroups(const IOSItemList &items) const;

    std::optional<IOSItemList> selectedItemsStore() const;

    qint64 m_countStore = 0;
    qint64 m_deletedCountStore = 0;
    qint64 m_filteredCountStore = 0;
    qint64 m_filteredDeletedCountStore = 0;
    qint64 m_totalSizeStore = 0;

private:
    std::atomic<IOSDataType> m_type {0};
    std::atomic<DataDisplaySource> m_dataSource {0};
    std::atomic<qint64> m_lastSelected {0};

    mutable QMutex m_lock;
    IOSItemList m_items;
    std::optional<IOSItemList> m_filtered;
    std::optional<IOSItemList> m_selectedItems;
    mutable std::optional<GroupItemList> m_groups;
    std::optional<GroupItemList> m_filteredGroupItems;
    mutable std::optional<QStringList> m_accounts;
};
