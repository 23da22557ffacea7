#pragma once

#include "IOSBaseSingleItem.h"
#include "IOSItemFields.h"

// The fields of IOSWhatsappSingleItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSWhatsappSingleItem(X) X(FIELD, int, noticeType, setNoticeType, )

// A WhatsApp message; `noticeType` 20 to 32 names the kind of a notice.
class IOSWhatsappSingleItem : public IOSBaseSingleItem
{
public:
    IOSWhatsappSingleItem() = default;
    const char *className() const override { return "IOSWhatsappSingleItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSWhatsappSingleItem)
};

using IOSWhatsappSingleItemPtr = std::shared_ptr<IOSWhatsappSingleItem>;
