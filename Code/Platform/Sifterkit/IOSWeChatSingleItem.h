#pragma once

#include "IOSBaseSingleItem.h"
#include "IOSItemFields.h"

// A WeChat message.
class IOSWeChatSingleItem : public IOSBaseSingleItem
{
public:
    IOSWeChatSingleItem() = default;
    const char *className() const override { return "IOSWeChatSingleItem"; }
    QVariant valueForKey(const QString &key) const override;
};

using IOSWeChatSingleItemPtr = std::shared_ptr<IOSWeChatSingleItem>;
