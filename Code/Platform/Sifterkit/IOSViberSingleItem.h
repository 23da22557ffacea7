#pragma once

#include "IOSBaseSingleItem.h"
#include "IOSItemFields.h"

// The fields of IOSViberSingleItem, listed once: they declare the record and answer
// its valueForKey.
#define IOS_FIELDS_IOSViberSingleItem(X) X(FIELD, int, noticeType, setNoticeType, )

// A Viber message; `noticeType` 20 to 32 names the kind of a notice.
class IOSViberSingleItem : public IOSBaseSingleItem
{
public:
    IOSViberSingleItem() = default;
    const char *className() const override { return "IOSViberSingleItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_DECLARE_FIELDS(IOS_FIELDS_IOSViberSingleItem)
};

using IOSViberSingleItemPtr = std::shared_ptr<IOSViberSingleItem>;
