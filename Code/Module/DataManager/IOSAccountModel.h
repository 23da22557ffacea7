#pragma once

#include "IOSSocialModel.h"

#include <QMutex>

#include <atomic>
#include <optional>

class IOSAccountItem;

// The chats of the apps whose data comes per app account (Kik, LINE, WeChat).
// Items are accounts, each holding its sessions. The right pane shows one
// account at a time (currentAccountIndex); counts span every account; the
// export writes one chat page divided by account.
//
// The shown account is chosen by its index, never by its display text alone:
// two accounts may carry the same display text.
class IOSAccountModel : public IOSSocialModel
{
    Q_OBJECT
public:
    explicit IOSAccountModel(IOSDataType type = IOSDataTypeWeChat, QObject *parent = nullptr);

    // Number of selected sessions over the accounts with a selection.
    qint64 totalSize() const override;
    // Messages of every session of every account.
    qint64 count() const override;
    qint64 deletedCount() const override;
    qint64 filteredCount() const override;
    qint64 filteredDeletedCount() const override;

    // The last search result, else the sessions of the shown account, else
    // nothing (no accounts, or an index past the last account).
    IOSItemList filteredItems() const override;
    // std::nullopt forgets the result, so the shown account's list is used.
    void setFilteredItems(const std::optional<IOSItemList> &items) override;
    bool hasFilteredItems() const override;

    // The last selected row of the shown account; 0 without accounts.
    qint64 lastSelected() const override;
    void setLastSelected(qint64 row) override;

    // The accounts with at least one selected message; sets each one's
    // selectedItems and each session's selectedContents.
    IOSItemList selectedItems() const override;

    // Searches the sessions of one account (see accountForCondition) by
    // state, message texts and session name.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Sessions of each account newest first, deleted ones first; accounts by
    // display text, case-insensitive.
    IOSItemList sortItems(const IOSItemList &items) const override;
    // New accounts: the last search result is forgotten, so a new scan never
    // shows the sessions of an earlier one.
    void setItems(const IOSItemList &items) override;

    // The account a search covers: empty text gives the shown account (the
    // first one when the index is past the end); otherwise the shown account
    // when its display text equals the text, else the first account with that
    // display text; nullptr when none matches or there are no accounts.
    std::shared_ptr<IOSAccountItem> matchedAccountItemWithAccount(const QString &account) const;

    quint64 currentAccountIndex() const { return m_currentAccountIndex.load(std::memory_order_relaxed); }
    void setCurrentAccountIndex(quint64 index)
    {
        m_currentAccountIndex.store(index, std::memory_order_relaxed);
    }

protected:
    // The account at currentAccountIndex, or nullptr.
    std::shared_ptr<IOSAccountItem> currentAccount() const;
    // The list shown when no search result is stored.
    virtual IOSItemList accountListOf(const std::shared_ptr<IOSAccountItem> &account) const;

    // Number of deleted items in list.
    static qint64 deletedIn(const IOSItemList &list);
    // The selected items of list, in order.
    static IOSItemList selectedIn(const IOSItemList &list);
    // The deleted items of list, then the others, each in list order.
    static IOSItemList deletedFirst(const IOSItemList &list);
    // Accounts by their display text, ignoring case; equal ones keep their order.
    static IOSItemList sortedByDisplayAccount(const IOSItemList &accounts);

private:
    std::atomic<quint64> m_currentAccountIndex {0};
    mutable QMutex m_filteredLock;
    std::optional<IOSItemList> m_filtered;
};
