/*
 * Shows, counts, searches, sorts and exports the contacts held by accounts, reusing the base
 * model's account choice and its stored search result. The full counts walk all accounts, while
 * the filtered counts read filteredItems(), which falls back through accountListOf() to the shown
 * account's contacts. A search stores its matches with setFilteredItems() before it calls
 * completion. An export first lets selectedItems() record the chosen contacts in each account,
 * then hands those accounts to the page writer.
 */
#include "IOSAccountContactModel.h"

#include "private/AccountContactPageWriter.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSWeChatContactItem.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

// An item that is not an account gives an empty list, so the counting loops need no check of their
// own.
IOSItemList contactsOf(const IOSBaseItemPtr &item)
{
    const auto account = item_cast<IOSAccountItem>(item);
    return account ? account->contacts() : IOSItemList();
}

} // namespace

IOSAccountContactModel::IOSAccountContactModel(IOSDataType type, QObject *parent)
    : IOSAccountModel(type, parent)
{ }

qint64 IOSAccountContactModel::totalSize() const
{
    return 0;
}

qint64 IOSAccountContactModel::count() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &account : items())
        n += contactsOf(account).size();
    return n;
}

qint64 IOSAccountContactModel::deletedCount() const
{
    qint64 n = 0;
    for (const IOSBaseItemPtr &account : items())
        n += deletedIn(contactsOf(account));
    return n;
}

qint64 IOSAccountContactModel::filteredCount() const
{
    return filteredItems().size();
}

qint64 IOSAccountContactModel::filteredDeletedCount() const
{
    return deletedIn(filteredItems());
}

// The base filteredItems() calls this when no search result is stored; the override is what makes
// that shared fallback yield contacts instead of sessions.
IOSItemList IOSAccountContactModel::accountListOf(const std::shared_ptr<IOSAccountItem> &account) const
{
    return account ? account->contacts() : IOSItemList();
}

qint64 IOSAccountContactModel::lastSelected() const
{
    const auto account = currentAccount();
    return account ? account->contactsSelectedIndex() : 0;
}

void IOSAccountContactModel::setLastSelected(qint64 row)
{
    if (const auto account = currentAccount())
        account->setContactsSelectedIndex(row);
}

IOSItemList IOSAccountContactModel::selectedItems() const
{
    IOSItemList result;
    for (const IOSBaseItemPtr &item : items()) {
        const auto account = item_cast<IOSAccountItem>(item);
        if (!account)
            continue;
        const IOSItemList chosen = selectedIn(account->contacts());
        if (chosen.isEmpty())
            continue;
        // The returned list carries accounts, not contacts, so the choice travels inside the
        // account item. An account skipped above keeps whatever an earlier call stored, so rely on
        // selectedItems only for accounts returned by this call.
        account->setSelectedItems(chosen);
        result.append(item);
    }
    return result;
}

bool IOSAccountContactModel::_contactSearchField(const IOSBaseItemPtr &item, const QString &text)
{
    // Tested before the cast, so with an empty text even an item that is not a contact passes.
    if (text.isEmpty())
        return true;
    const auto contact = item_cast<IOSWeChatContactItem>(item);
    if (!contact)
        return false;
    return matchText(contact->name(), text) || matchText(contact->aliasName(), text)
        || matchText(contact->wx_id(), text);
}

IOSItemList IOSAccountContactModel::matchedContacts(
    const IOSItemList &contacts, const std::function<bool(const IOSBaseItemPtr &)> &block)
{
    IOSItemList kept;
    for (const IOSBaseItemPtr &contact : contacts) {
        if (block(contact))
            kept.append(contact);
    }
    return kept;
}

void IOSAccountContactModel::searchWithCondition(
    const SearchCondition &condition, const std::function<void()> &completion)
{
    const auto account = matchedAccountItemWithAccount(condition.account());
    const QString text = condition.text().toLower();
    const qint32 state = condition.existingType();
    const IOSItemList found
        = matchedContacts(account ? account->contacts() : IOSItemList(), [&](const IOSBaseItemPtr &contact) {
              return matchExistingType(state, contact) && _contactSearchField(contact, text);
          });
    // When no account matches, an empty list is stored. That still counts as a search result, so
    // the view stays empty instead of falling back to the shown account as it would after
    // std::nullopt.
    setFilteredItems(found);
    if (completion)
        completion();
}

// Although const, this writes the new contact order into the shared account items; only the order
// of the accounts themselves is confined to the returned list.
IOSItemList IOSAccountContactModel::sortItems(const IOSItemList &items) const
{
    // The user's language order; the plain "C" locale would compare code
    // points (every capital before "a", "É" after "Z"), so it falls back to
    // the common Latin order.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    for (const IOSBaseItemPtr &item : items) {
        const auto account = item_cast<IOSAccountItem>(item);
        if (!account)
            continue;
        IOSItemList contacts = account->contacts();
        // Stable, so contacts whose names compare equal keep their incoming order.
        std::stable_sort(
            contacts.begin(), contacts.end(), [&](const IOSBaseItemPtr &a, const IOSBaseItemPtr &b) {
                return collator.compare(stringValue(a, QStringLiteral("displayName")),
                           stringValue(b, QStringLiteral("displayName")))
                    < 0;
            });
        // The split must follow the name sort, because it keeps the order within each part: Anna,
        // Ben (deleted), Carl, Dora (deleted) become Ben, Dora, Anna, Carl.
        account->setContacts(deletedFirst(contacts));
    }
    return sortedByDisplayAccount(items);
}

void IOSAccountContactModel::exportToLocal(const QString &path, quint64,
    const ProgressHandler &progressHandler, const CompletionHandler &completionHandler)
{
    const qint64 result = recvToHtml(path, selectedItems(), progressHandler);
    if (completionHandler)
        completionHandler(result);
}

qint64 IOSAccountContactModel::recvToHtml(
    const QString &path, const IOSItemList &accounts, const ProgressHandler &progressHandler)
{
    return AccountContactPageWriter::write(path, accounts, progressHandler);
}
