#pragma once

#include "IOSBaseSingleItem.h"
#include "IOSItemFields.h"

// A WhatsApp message; `noticeType` 20 to 32 names the kind of a notice.
class IOSWhatsappSingleItem : public IOSBaseSingleItem
{
public:
    IOSWhatsappSingleItem() = default;
    const char *className() const override { return "IOSWhatsappSingleItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(int, noticeType, setNoticeType)
};

using IOSWhatsappSingleItemPtr = std::shared_ptr<IOSWhatsappSingleItem>;
