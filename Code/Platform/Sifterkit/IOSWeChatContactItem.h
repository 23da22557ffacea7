#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"

#include <QImage>

// The fields of IOSWeChatContactItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSWeChatContactItem(X)                                                                   \
    X(GUARDED, QImage, headImg, setHeadImg, )                                                                \
    X(FIELD, QString, displayName, setDisplayName, )                                                         \
    X(FIELD, QString, wx_id, setWx_id, )                                                                     \
    X(FIELD, QString, aliasName, setAliasName, )                                                             \
    X(FIELD, QString, name, setName, )

// A WeChat contact.
class IOSWeChatContactItem : public IOSBaseItem
{
public:
    IOSWeChatContactItem() = default;
    const char *className() const override { return "IOSWeChatContactItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_GUARD
    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSWeChatContactItem)
};

using IOSWeChatContactItemPtr = std::shared_ptr<IOSWeChatContactItem>;
