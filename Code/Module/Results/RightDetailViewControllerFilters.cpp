// The right pane's filters: the account and state boxes above the lists, the
// search field, and the search they start on the pane's search queue.
#include "RightDetailViewController.h"

#include "AppDataTypeEntity.h"

#include "AppShared/KPMCommonFunction.h"
#include "DataManager/IOSAccountModel.h"

#include "Sifterkit/IOSAccountItem.h"
#include "Sifterkit/IOSBaseSessionItem.h"
#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QLineEdit>

namespace {

// Types whose items belong to accounts and are shown one account at a time. WeChat contacts are
// here but not in AccountMessageTypes, because setupLeftFilter counts contacts for them instead of
// messages.
constexpr IOSDataType AccountTypes
    = IOSDataTypeKik | IOSDataTypeLine | IOSDataTypeWeChat | IOSDataTypeWeChatContact;
constexpr IOSDataType AccountMessageTypes = IOSDataTypeKik | IOSDataTypeLine | IOSDataTypeWeChat;
// For these the right filter lists account texts read from the model below an "All Account" row,
// and the text chosen becomes part of the search condition.
constexpr IOSDataType AllAccountTypes = IOSDataTypeSMS | IOSDataTypeCallHistory;

// How an account text reads in the filter.
QString accountTitle(const QString &account)
{
    // Only the prefix is translated and the rest is kept: "Account2" becomes the local word for
    // "Account" followed by "2". The 7 here and the 3 below are the lengths of the prefixes.
    if (account.startsWith(QLatin1String("Account")))
        return NSLocalizedString(QStringLiteral("Account")) + account.mid(7);
    if (account.startsWith(QLatin1String("SIM")))
        return NSLocalizedString(QStringLiteral("SIM")) + account.mid(3);
    return account;
}

// Each item's index is its position in names. comboBoxSelectedItem reads it back as the filter
// row, so the names must be in row order.
QList<ComboBoxItemPtr> comboItems(const QStringList &names)
{
    QList<ComboBoxItemPtr> items;
    for (qsizetype i = 0; i < names.size(); ++i) {
        ComboBoxItemPtr item = ComboBoxItemObject::itemWithName(names.at(i));
        item->index = i;
        items.append(item);
    }
    return items;
}

// Marks one row and clears the others. A row outside the list, such as the -1 that
// setupRightFilter gets when no account is listed, leaves every item unmarked and the box without
// a new selected row.
void chooseRow(QKComboBox *box, qint64 row)
{
    const QList<ComboBoxItemPtr> items = box->itemArray();
    for (const ComboBoxItemPtr &item : items)
        item->selected = false;
    if (row >= 0 && row < items.size()) {
        items.at(row)->selected = true;
        box->updateSelectedRow(row);
    }
    box->reloadData();
}

} // namespace

// The type bits alone are not enough: the cast also proves that the model is an IOSAccountModel,
// which the static_casts behind this test rely on.
bool RightDetailViewController::isAccountType() const
{
    return m_model && (m_model->type() & AccountTypes) && qobject_cast<IOSAccountModel *>(m_model.data());
}

bool RightDetailViewController::isAccountMessageType() const
{
    return isAccountType() && (m_model->type() & AccountMessageTypes);
}

bool RightDetailViewController::isAllAccountType() const
{
    return m_model && (m_model->type() & AllAccountTypes);
}

// Empty texts are left out, so a position in this list is not a position in the model's own
// accounts. The filter shows text n at row n + 1, below "All Account".
QStringList RightDetailViewController::allAccountTexts() const
{
    QStringList texts;
    if (!m_model)
        return texts;
    for (const QString &account : m_model->accounts()) {
        if (!account.isEmpty())
            texts.append(account);
    }
    return texts;
}

// Puts the model and both filters back to their unfiltered state without starting a search. Pass
// searchFollows as true when the caller starts one next: reading counts and accounts is then left
// to the worker, and searchFinished fills the boxes.
void RightDetailViewController::resetFilter(bool searchFollows)
{
    view();
    if (m_model) {
        m_model->setFilteredItems(std::nullopt);
        m_model->setFilteredGroupItems(std::nullopt);
        m_model->setAccounts(std::nullopt);
    }
    m_searchBar->clear();
    // Without this, a search with the same condition as the one before the reset would be dropped
    // by startFiltering as unchanged.
    m_lastSearchCondition.reset();
    m_leftFilterIndex = 0;
    m_rightFilterIndex = 0;
    KPMCommonFunction::setSearchConditionString(QString());
    m_leftFilter->closeSelectItems();
    m_rightFilter->closeSelectItems();
    setupLeftFilter(ItemCounts(), searchFollows);
    setupRightFilter(searchFollows);
}

void RightDetailViewController::setupLeftFilter()
{
    setupLeftFilter(ItemCounts(), false);
}

// Offers all, deleted and existing items, in the row order that startFiltering turns into the
// existing type. Account types are counted here; for others the counts come from a finished search
// if its total still equals the model's, are left out if a search follows, or are read from the
// model.
void RightDetailViewController::setupLeftFilter(const ItemCounts &counts, bool searchFollows)
{
    if (!m_model) {
        m_leftFilter->view()->hide();
        return;
    }
    if (m_model->dataSource() == DataDisplaySourceSocialApp) {
        m_leftFilter->view()->hide();
        return;
    }
    if (!m_model->isShowDeletedFilterDataType()) {
        m_leftFilter->view()->hide();
        // The box is hidden, but its marked row still follows m_leftFilterIndex, which
        // startFiltering goes on reading.
        chooseRow(m_leftFilter, m_leftFilterIndex);
        return;
    }
    const QStringList titles {NSLocalizedString(QStringLiteral("Show All Data")),
        NSLocalizedString(QStringLiteral("Show Only Deleted")),
        NSLocalizedString(QStringLiteral("Show Only Existed"))};
    qint64 count = 0;
    qint64 deleted = 0;
    if (isAccountType()) {
        auto *accounts = static_cast<IOSAccountModel *>(m_model.data());
        const IOSItemList items = accounts->items();
        const quint64 index = accounts->currentAccountIndex();
        // An index past the end gives no account, and the three titles then show a count of 0.
        const auto account
            = index < quint64(items.size()) ? item_cast<IOSAccountItem>(items.at(qsizetype(index))) : nullptr;
        if (account && isAccountMessageType()) {
            // Messages lie two levels down, in the sessions of the account. Items that are not
            // sessions are skipped, and only the current account is counted, not the whole model.
            for (const IOSBaseItemPtr &sessionItem : account->items()) {
                const auto session = item_cast<IOSBaseSessionItem>(sessionItem);
                if (!session)
                    continue;
                for (const IOSBaseItemPtr &message : session->contents()) {
                    ++count;
                    if (message->isDeleted() != 0)
                        ++deleted;
                }
            }
        } else if (account) {
            for (const IOSBaseItemPtr &contact : account->contacts()) {
                ++count;
                if (contact->isDeleted() != 0)
                    ++deleted;
            }
        }
    } else if (counts.count >= 0 && counts.count == m_model->count()) {
        // Read by the search's worker from the same list.
        count = counts.count;
        deleted = counts.deleted;
    } else if (searchFollows) {
        // Counting walks every item: the search that follows counts on its
        // worker, and the entries get their counts when it reports.
        count = -1;
    } else {
        count = m_model->count();
        deleted = m_model->deletedCount();
    }
    QStringList names = titles;
    // A count of -1 means not yet known and leaves the plain titles. Otherwise 10 items of which 3
    // are deleted give (10), (3) and (7) after the titles.
    if (count >= 0) {
        const QString format = QStringLiteral("%1(%2)");
        names = QStringList {format.arg(titles.at(0)).arg(count), format.arg(titles.at(1)).arg(deleted),
            format.arg(titles.at(2)).arg(count - deleted)};
    }
    m_leftFilter->view()->show();
    m_leftFilter->setItemArray(comboItems(names));
    m_leftFilterWidth = filterWidthFor(m_leftFilter, names);
    layoutFilters();
    chooseRow(m_leftFilter, m_leftFilterIndex);
}

void RightDetailViewController::setupRightFilter(bool searchFollows)
{
    // Both row tables are emptied before any return, so a row can't be looked up among the
    // accounts of an earlier model.
    m_accountRowItems.clear();
    m_allAccountTexts.clear();
    if (!m_model) {
        m_rightFilter->view()->hide();
        return;
    }
    if (isAccountType()) {
        // One ordered list of the accounts that have a text; each row maps to
        // its account item, so the row chosen is the account shown.
        auto *accounts = static_cast<IOSAccountModel *>(m_model.data());
        const IOSItemList items = accounts->items();
        QStringList names;
        // Skipped items make rows and item positions differ. With the texts "a", "" and "b" the
        // names are "a" and "b" and m_accountRowItems is {0, 2}, so row 1 stands for item 2.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString text = IOSBaseModel::stringValue(items.at(i), QStringLiteral("displayAccount"));
            if (text.isEmpty())
                continue;
            names.append(accountTitle(text));
            m_accountRowItems.append(i);
        }
        // The shown account must be one the filter lists.
        if (!m_accountRowItems.isEmpty()
            && !m_accountRowItems.contains(qint64(accounts->currentAccountIndex())))
            accounts->setCurrentAccountIndex(quint64(m_accountRowItems.first()));
        // Without an account (an app backed up without data) there is nothing
        // to choose: no empty box.
        m_rightFilter->view()->setVisible(!names.isEmpty());
        m_rightFilter->setEnabled(m_filtersEnabled && !names.isEmpty());
        m_rightFilter->setItemArray(comboItems(names));
        m_rightFilterWidth = filterWidthFor(m_rightFilter, names);
        // The way back from item to row: with {0, 2} and current account 2 this gives row 1. It is
        // -1 when no account is listed, which startFiltering checks for.
        m_rightFilterIndex = m_accountRowItems.indexOf(qint64(accounts->currentAccountIndex()));
        chooseRow(m_rightFilter, m_rightFilterIndex);
    } else if (isAllAccountType()) {
        // Reading the accounts walks every item (and every message): when a
        // search follows, its worker reads them, and the filter lists them
        // when that search reports.
        if (!searchFollows || m_model->hasAccounts())
            m_allAccountTexts = allAccountTexts();
        QStringList names;
        const QString all = NSLocalizedString(QStringLiteral("All Account"));
        // The number counts the accounts, not this row, and is shown only once there are accounts
        // to list.
        names.append(m_allAccountTexts.isEmpty()
                ? all
                : QStringLiteral("%1(%2)").arg(all).arg(m_allAccountTexts.size()));
        for (const QString &account : std::as_const(m_allAccountTexts))
            names.append(accountTitle(account));
        m_rightFilter->view()->show();
        m_rightFilter->setEnabled(m_filtersEnabled);
        m_rightFilter->setItemArray(comboItems(names));
        m_rightFilterWidth = filterWidthFor(m_rightFilter, names);
        chooseRow(m_rightFilter, m_rightFilterIndex);
    } else {
        m_rightFilter->view()->hide();
    }
    const bool leading
        = m_model->type() == IOSDataTypeLine || m_model->dataSource() == DataDisplaySourceSocialApp;
    // With a social app source the state box is hidden, so the account box starts at 12 instead of
    // leaving room for it. The Line type uses the same position.
    m_rightFilterLeading = leading ? 12 : 202;
    layoutFilters();
}

void RightDetailViewController::comboBoxSelectedItem(QKComboBox *box, const ComboBoxItemPtr &item)
{
    // A choice made while data is being parsed is ignored, and the filter indexes stay as they
    // were.
    if (isParsingData() || !item)
        return;
    if (box == m_leftFilter)
        m_leftFilterIndex = item->index;
    else if (box == m_rightFilter)
        m_rightFilterIndex = item->index;
    startFiltering();
}

// ------------------------------------------------------------------ search

void RightDetailViewController::controlTextDidChange()
{
    // Emptying the field searches at once, which brings back the unfiltered list. Other text waits
    // for Return.
    if (m_searchBar->text().isEmpty())
        startFiltering();
}

void RightDetailViewController::controlTextDidEndEditing(bool byReturn)
{
    if (m_searchBar->text().isEmpty())
        return;
    // Leaving the field without Return puts back the text last searched for. After a search for
    // "abc", typing "abcd" and clicking elsewhere shows "abc" again, so the field matches the
    // list.
    if (byReturn)
        startFiltering();
    else
        m_searchBar->setText(KPMCommonFunction::searchConditionString());
}

// Turns the field, both filters and the open folder into one condition and, if it differs from the
// last, searches on the queue. The worker reports to the main thread, where searchFinished updates
// the pane.
void RightDetailViewController::startFiltering()
{
    if (!m_model)
        return;
    const QString text = m_searchBar->text().trimmed().toLower();
    // Rows 0, 1 and 2 (all, deleted, existing) become 2, 1 and 0. An index outside these rows
    // gives 0, the same as the row for existing items.
    const qint32 existingType
        = m_leftFilterIndex >= 0 && m_leftFilterIndex <= 2 ? qint32(2 - m_leftFilterIndex) : 0;
    QString account;
    if (isAccountType()) {
        if (m_rightFilterIndex >= 0 && m_rightFilterIndex < m_accountRowItems.size()) {
            const qint64 itemIndex = m_accountRowItems.at(m_rightFilterIndex);
            auto *accounts = static_cast<IOSAccountModel *>(m_model.data());
            const IOSItemList items = accounts->items();
            if (itemIndex < items.size()) {
                account = IOSBaseModel::stringValue(items.at(itemIndex), QStringLiteral("displayAccount"));
                // The model's current account changes here, before the test for an unchanged
                // search, and setupLeftFilter later counts that account.
                accounts->setCurrentAccountIndex(quint64(itemIndex));
            }
        }
    } else if (isAllAccountType()) {
        // Row 0 is "All Account" and leaves the account empty. Row 2 takes text 1, because the
        // texts start one row down.
        if (m_rightFilterIndex > 0 && m_rightFilterIndex - 1 < m_allAccountTexts.size())
            account = m_allAccountTexts.at(m_rightFilterIndex - 1);
    }
    QString folderName;
    if (m_hasEnterFolder && m_groupItem && (m_model->isAttachmentType() || m_model->isAppType()))
        folderName = m_groupItem->name();
    // An empty field, no account and no folder are empty texts, never absent
    // ones: an absent text equals nothing, and an unchanged search would run
    // again.
    const auto present = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    SearchCondition condition;
    condition.setText(present(text));
    condition.setExistingType(existingType);
    condition.setAccount(present(account));
    condition.setFolderName(present(folderName));
    condition.setSimCard(present(account));
    // The row is compared as well as the condition: two accounts can have the same display text,
    // and switching between them would otherwise look like no change.
    if (m_lastSearchCondition && m_lastSearchCondition->isEqual(condition)
        && m_lastSearchAccountRow == m_rightFilterIndex)
        return;
    // Kept before the search has run, so repeating the request while it is still under way starts
    // no second one.
    m_lastSearchCondition = condition;
    m_lastSearchAccountRow = m_rightFilterIndex;
    KPMCommonFunction::setSearchConditionString(text);
    // Numbers the searches so that late results can be told apart. If 4 and 5 are both queued, the
    // report of 4 finds m_searchGeneration at 5 and is not shown.
    const quint64 generation = ++m_searchGeneration;
    ++m_searchesInFlight;
    IOSBaseModel *model = m_model.data();
    // The pane may be destroyed while the worker runs. The pointer then turns null, and it is
    // tested on the main thread just before searchFinished is called.
    QPointer<RightDetailViewController> self(this);
    // What the filters show next is read on the worker too (it walks every
    // item): the state filter's counts, and the accounts the model keeps.
    const bool countsWanted = !isAccountType() && m_model->isShowDeletedFilterDataType()
        && m_model->dataSource() != DataDisplaySourceSocialApp;
    const bool accountsWanted = isAllAccountType();
    m_searchQueue->async([self, model, condition, generation, countsWanted, accountsWanted] {
        VXLog::shared()->writeData(QStringLiteral("[info] search: %1").arg(condition.text()));
        model->searchWithCondition(condition, [self, generation, model, countsWanted, accountsWanted] {
            if (accountsWanted)
                model->accounts();
            ItemCounts counts;
            if (countsWanted) {
                counts.count = model->count();
                counts.deleted = model->deletedCount();
            }
            Dispatch::toMain(nullptr, [self, generation, counts] {
                if (self)
                    self->searchFinished(generation, counts);
            });
        });
    });
}

void RightDetailViewController::searchFinished(quint64 generation, const ItemCounts &counts)
{
    // Comes before the generation test because outdated searches were counted when they started
    // and must be counted off too.
    if (m_searchesInFlight > 0)
        --m_searchesInFlight;
    // Searches run one after another; only the last one's result is shown.
    if (generation != m_searchGeneration || !m_model)
        return;
    // Inside a folder only that folder's matches decide whether the no-match view appears, even if
    // other folders have some.
    const qint64 count = m_hasEnterFolder && m_groupItem ? qint64(m_groupItem->filteredItems().size())
                                                         : m_model->filteredCount();
    if (count == 0) {
        showNoMatchView();
    } else {
        const QList<ViewController *> children {m_listViewController.data(), m_gridViewController.data(),
            m_photosViewController.data(), m_attachPhotoViewController.data(),
            m_iCloudDiskListViewController.data(), m_iCloudDiskPhotosViewController.data()};
        // Shows the first child that exists and stops, so the order of the list decides if there
        // are several.
        for (ViewController *child : children) {
            if (child) {
                showChild(child);
                break;
            }
        }
    }
    reloadData(true);
    // No search follows now, so the box must get its numbers: those of the worker if they still
    // fit, else a fresh count.
    setupLeftFilter(counts, false);
    setupRightFilter();
}
