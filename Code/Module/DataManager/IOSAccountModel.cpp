/*
 * Works on a tree of accounts holding sessions holding messages, of which one account is shown at
 * a time. Full counts and the selection walk all accounts; the filtered list is the stored search
 * result or, when none is stored, the shown account's list from accountListOf(). A search stores
 * its sessions under a lock and then calls completion, and setItems() drops that result before new
 * accounts go to the base class. The selection is also written back into the account and session
 * items, where totalSize() picks it up.
 */
#include "IOSAccountModel.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

IOSItemList sessionsOf(const IOSBaseItemPtr &item)
{
    const auto account = item_cast<IOSAccountItem>(item);
    return account ? account->items() : IOSItemList();
}

} // namespace

IOSAccountModel::IOSAccountModel(IOSDataType type, QObject *parent)
    : IOSSocialModel(type, parent)
{ }

qint64 IOSAccountModel::totalSize() const
{
    qint64 n = 0;
    // selectedItems() refreshes the stored selection of each account it returns, and the sum below
    // reads that selection. Two accounts with 3 and 2 chosen sessions give 5, however many
    // messages are chosen in them.
    for (const IOSBaseItemPtr &item : selectedItems()) {
        const auto account = item_cast<IOSAccountItem>(item);
        if (!account)
            continue;
        const IOSItemList sessions = account->items();
        if (!sessions.isEmpty() && item_cast<IOSBaseSessionItem>(sessions.first()))
            n += account->selectedItems().size();
    }
    return n;
}

qint64 IOSAccountModel::count() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &account : items()) {
        for (const IOSBaseItemPtr &item : sessionsOf(account)) {
            if (const auto session = item_cast<IOSBaseSessionItem>(item))
                n += session->contents().size();
        }
    }
    return n;
}

qint64 IOSAccountModel::deletedCount() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &account : items()) {
        for (const IOSBaseItemPtr &item : sessionsOf(account)) {
            if (const auto session = item_cast<IOSBaseSessionItem>(item))
                n += deletedIn(session->contents());
        }
    }
    return n;
}

qint64 IOSAccountModel::filteredCount() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &item : filteredItems()) {
        // Counts messages, not sessions: a session with 10 messages, 2 of them in
        // filteredContents, adds 2.
        if (const auto session = item_cast<IOSBaseSessionItem>(item))
            n += session->filteredContents().size();
    }
    return n;
}

qint64 IOSAccountModel::filteredDeletedCount() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &item : filteredItems()) {
        if (const auto session = item_cast<IOSBaseSessionItem>(item))
            n += deletedIn(session->filteredContents());
    }
    return n;
}

std::shared_ptr<IOSAccountItem> IOSAccountModel::currentAccount() const
{
    // Fetched once, so the range test and at() work on the same list. The index is set
    // independently of the items and can lie past the end once a shorter list arrives; with no
    // accounts the test fails for every index.
    const IOSItemList accounts = items();
    const quint64 index = currentAccountIndex();
    if (index >= quint64(accounts.size()))
        return nullptr;
    return item_cast<IOSAccountItem>(accounts.at(qsizetype(index)));
}

IOSItemList IOSAccountModel::accountListOf(const std::shared_ptr<IOSAccountItem> &account) const
{
    return account ? account->items() : IOSItemList();
}

qint64 IOSAccountModel::deletedIn(const IOSItemList &list)
{
    return std::count_if(list.cbegin(), list.cend(),
        [](const IOSBaseItemPtr &item) { return item && item->isDeleted() != 0; });
}

IOSItemList IOSAccountModel::selectedIn(const IOSItemList &list)
{
    IOSItemList chosen;
    for (const IOSBaseItemPtr &item : list) {
        if (item && item->isSelected() != 0)
            chosen.append(item);
    }
    return chosen;
}

IOSItemList IOSAccountModel::deletedFirst(const IOSItemList &list)
{
    IOSItemList deleted;
    IOSItemList existing;
    // Null entries are treated as existing. With B and D deleted, the list A, B, C, D becomes B,
    // D, A, C.
    for (const IOSBaseItemPtr &item : list)
        (item && item->isDeleted() != 0 ? deleted : existing).append(item);
    return deleted + existing;
}

IOSItemList IOSAccountModel::sortedByDisplayAccount(const IOSItemList &accounts)
{
    IOSItemList sorted = accounts;
    std::stable_sort(sorted.begin(), sorted.end(), [](const IOSBaseItemPtr &a, const IOSBaseItemPtr &b) {
        return QString::compare(stringValue(a, QStringLiteral("displayAccount")),
                   stringValue(b, QStringLiteral("displayAccount")), Qt::CaseInsensitive)
            < 0;
    });
    return sorted;
}

bool IOSAccountModel::hasFilteredItems() const
{
    QMutexLocker lock(&m_filteredLock);
    // A search that found nothing still answers yes here, which is why the result is an optional
    // rather than a list tested for emptiness.
    return m_filtered.has_value();
}

IOSItemList IOSAccountModel::filteredItems() const
{
    {
        // The inner block copies the result under the lock and releases it before the fallback.
        // accountListOf() is virtual and the mutex is not recursive, so an override that called
        // hasFilteredItems() with the lock held would deadlock.
        QMutexLocker lock(&m_filteredLock);
        if (m_filtered)
            return *m_filtered;
    }
    return accountListOf(currentAccount());
}

void IOSAccountModel::setFilteredItems(const std::optional<IOSItemList> &items)
{
    QMutexLocker lock(&m_filteredLock);
    m_filtered = items;
}

qint64 IOSAccountModel::lastSelected() const
{
    const auto account = currentAccount();
    return account ? account->sessionSelectedIndex() : 0;
}

void IOSAccountModel::setLastSelected(qint64 row)
{
    if (const auto account = currentAccount())
        account->setSessionSelectedIndex(row);
}

IOSItemList IOSAccountModel::selectedItems() const
{
    IOSItemList result;
    for (const IOSBaseItemPtr &item : items()) {
        const auto account = item_cast<IOSAccountItem>(item);
        if (!account)
            continue;
        IOSItemList chosenSessions;
        for (const IOSBaseItemPtr &sessionItem : account->items()) {
            const auto session = item_cast<IOSBaseSessionItem>(sessionItem);
            if (!session)
                continue;
            const IOSItemList chosen = selectedIn(session->contents());
            if (chosen.isEmpty())
                continue;
            // Recorded on the shared session, since the caller gets only accounts back. Sessions
            // without a chosen message are skipped and keep their earlier selectedContents, so
            // reach a session through its account's selectedItems, not through items().
            session->setSelectedContents(chosen);
            chosenSessions.append(sessionItem);
        }
        if (chosenSessions.isEmpty())
            continue;
        account->setSelectedItems(chosenSessions);
        result.append(item);
    }
    return result;
}

std::shared_ptr<IOSAccountItem> IOSAccountModel::matchedAccountItemWithAccount(const QString &account) const
{
    const IOSItemList accounts = items();
    if (accounts.isEmpty())
        return nullptr;
    const quint64 index = currentAccountIndex();
    const auto shown = index < quint64(accounts.size())
        ? item_cast<IOSAccountItem>(accounts.at(qsizetype(index)))
        : nullptr;
    // The first account stands in when the index is past the end or the item there is not an
    // account.
    if (account.isEmpty())
        return shown ? shown : item_cast<IOSAccountItem>(accounts.first());
    // Tested before the scan because display texts can repeat: with accounts A, B, A and index 2,
    // the text A must give the third account, while the scan alone would give the first.
    if (shown && shown->displayAccount() == account)
        return shown;
    for (const IOSBaseItemPtr &item : accounts) {
        const auto candidate = item_cast<IOSAccountItem>(item);
        if (candidate && candidate->displayAccount() == account)
            return candidate;
    }
    return nullptr;
}

void IOSAccountModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const auto account = matchedAccountItemWithAccount(condition.account());
    const IOSItemList candidates = account ? account->items() : IOSItemList();
    const QString text = condition.text();
    const QString lowerText = text.toLower();
    const qint32 state = condition.existingType();
    const IOSItemList found = matchedSessions(
        candidates, state, [&](const IOSBaseSessionItem &session, const IOSItemList &messages) {
            if (std::any_of(messages.cbegin(), messages.cend(),
                    [&](const IOSBaseItemPtr &m) { return IOSSocialModel::matchText(text, m); }))
                return true;
            // The test for an empty text is needed because contains() answers yes for an empty
            // string, which would keep even a session handed over with no messages.
            return !text.isEmpty() && session.name().toLower().contains(lowerText);
        });
    setFilteredItems(found);
    if (completion)
        completion();
}

IOSItemList IOSAccountModel::sortItems(const IOSItemList &items) const
{
    for (const IOSBaseItemPtr &item : items) {
        const auto account = item_cast<IOSAccountItem>(item);
        if (!account)
            continue;
        // The base version is named explicitly: an unqualified call would come back to this
        // override and treat the sessions as accounts. Deleted sessions are moved to the front
        // afterwards, so both parts keep the order that sort gave them.
        account->setItems(deletedFirst(IOSSocialModel::sortItems(account->items())));
    }
    return sortedByDisplayAccount(items);
}

void IOSAccountModel::setItems(const IOSItemList &items)
{
    // Done before the new accounts are stored; the other way round, a reader in between could get
    // the old search result together with the new accounts.
    setFilteredItems(std::nullopt);
    for (const IOSBaseItemPtr &item : items) {
        const auto account = item_cast<IOSAccountItem>(item);
        if (!account)
            continue;
        for (const IOSBaseItemPtr &sessionItem : account->items()) {
            const auto session = item_cast<IOSBaseSessionItem>(sessionItem);
            // Before any search the filtered list is the account's plain sessions, and
            // filteredCount() would add 0 for a session whose filteredContents were empty. A
            // session that already has filtered messages keeps them.
            if (session && session->filteredContents().isEmpty())
                session->setFilteredContents(session->contents());
        }
    }
    IOSBaseModel::setItems(items);
}
