/*
 * Defines the record for an account, with its fields kept as rows of one macro list. Each row
 * gives the kind, type, getter and setter names, and for lists the name of an appending method.
 * FIELD rows leave that last argument empty but keep its comma, so the rows all have the same
 * number of arguments.
 */
#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

// The fields of IOSAccountItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSAccountItem(X)                                                                         \
    X(FIELD, QString, name, setName, )                                                                       \
    X(FIELD, QString, displayAccount, setDisplayAccount, )                                                   \
    /* conversations */                                                                                      \
    X(GUARDED_LIST, IOSItemList, items, setItems, appendItems)                                               \
    X(GUARDED_LIST, IOSItemList, contacts, setContacts, appendContacts)                                      \
    X(GUARDED_LIST, IOSItemList, selectedItems, setSelectedItems, appendSelectedItems)                       \
    X(FIELD, qint64, sessionSelectedIndex, setSessionSelectedIndex, )                                        \
    X(FIELD, qint64, contactsSelectedIndex, setContactsSelectedIndex, )

// One chat-app account: its conversations (`items`) or its contacts.
class IOSAccountItem : public IOSBaseItem
{
public:
    IOSAccountItem() = default;
    // A string literal lives as long as the program, so callers may keep the pointer.
    const char *className() const override { return "IOSAccountItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSAccountItem)
};

using IOSAccountItemPtr = std::shared_ptr<IOSAccountItem>;
