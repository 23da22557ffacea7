#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

// One chat-app account: its conversations (`items`) or its contacts.
class IOSAccountItem : public IOSBaseItem
{
public:
    IOSAccountItem() = default;
    const char *className() const override { return "IOSAccountItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(QString, name, setName)
    IOS_ITEM_FIELD(QString, displayAccount, setDisplayAccount)
    // conversations
    IOS_ITEM_GUARDED_FIELD(IOSItemList, items, setItems)
    IOS_ITEM_GUARDED_FIELD(IOSItemList, contacts, setContacts)
    IOS_ITEM_GUARDED_FIELD(IOSItemList, selectedItems, setSelectedItems)
    IOS_ITEM_FIELD(qint64, sessionSelectedIndex, setSessionSelectedIndex)
    IOS_ITEM_FIELD(qint64, contactsSelectedIndex, setContactsSelectedIndex)
};

using IOSAccountItemPtr = std::shared_ptr<IOSAccountItem>;
