#pragma once

#include "IOSAccountModel.h"

// The WeChat contacts of a scan, per WeChat account. Shows one account at a
// time like the account chat model; items are accounts holding contacts. The
// export writes one table page of contacts with their avatars.
class IOSAccountContactModel : public IOSAccountModel
{
    Q_OBJECT
public:
    explicit IOSAccountContactModel(IOSDataType type = IOSDataTypeWeChatContact, QObject *parent = nullptr);

    // Contacts carry no export size of their own.
    qint64 totalSize() const override;
    // Contacts of every account.
    qint64 count() const override;
    qint64 deletedCount() const override;
    // Contacts in filteredItems.
    qint64 filteredCount() const override;
    qint64 filteredDeletedCount() const override;

    // The last selected row of the shown account's contact list.
    qint64 lastSelected() const override;
    void setLastSelected(qint64 row) override;

    // The accounts with at least one selected contact; sets each one's
    // selectedItems to those contacts.
    IOSItemList selectedItems() const override;

    // Keeps the contacts of one account that pass the state filter and whose
    // nickname, alias or WeChat ID contains the text.
    void searchWithCondition(
        const SearchCondition &condition, const std::function<void()> &completion) override;
    // Text test of one contact: yes for an empty text, else the nickname
    // ("name"), alias or WeChat ID contains it, case-insensitively.
    static bool _contactSearchField(const IOSBaseItemPtr &contact, const QString &text);
    // Contacts of each account by display name (localized order), deleted
    // ones first; accounts by display text, case-insensitive.
    IOSItemList sortItems(const IOSItemList &items) const override;
    // The contacts, in order, for which block answers yes.
    static IOSItemList matchedContacts(
        const IOSItemList &contacts, const std::function<bool(const IOSBaseItemPtr &)> &block);

    // Writes <path>/<localized "WeChat Contacts">/HTML/WeChat_Contact.html
    // with the selected contacts of every account and their avatars in media/.
    // Result: 0 nothing selected or the page not written, 2 page written, 1
    // after a cancel (it stops after the account being
    // written).
    void exportToLocal(const QString &path, quint64 type, const ProgressHandler &progressHandler,
        const CompletionHandler &completionHandler) override;

protected:
    IOSItemList accountListOf(const std::shared_ptr<IOSAccountItem> &account) const override;

private:
    // The page writer, private/AccountContactPageWriter.
    static qint64 recvToHtml(
        const QString &path, const IOSItemList &accounts, const ProgressHandler &progressHandler);
};
