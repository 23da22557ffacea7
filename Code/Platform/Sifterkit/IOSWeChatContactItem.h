#pragma once

#include "IOSBaseItem.h"
#include "IOSItemFields.h"
#include <QImage>

// A WeChat contact.
class IOSWeChatContactItem : public IOSBaseItem
{
public:
    IOSWeChatContactItem() = default;
    const char *className() const override { return "IOSWeChatContactItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_GUARDED_FIELD(QImage, headImg, setHeadImg)
    IOS_ITEM_FIELD(QString, displayName, setDisplayName)
    IOS_ITEM_FIELD(QString, wx_id, setWx_id)
    IOS_ITEM_FIELD(QString, aliasName, setAliasName)
    IOS_ITEM_FIELD(QString, name, setName)
};

using IOSWeChatContactItemPtr = std::shared_ptr<IOSWeChatContactItem>;
