#pragma once

#include "IOSBaseSingleItem.h"
#include "IOSItemFields.h"

// A Viber message; `noticeType` 20 to 32 names the kind of a notice.
class IOSViberSingleItem : public IOSBaseSingleItem
{
public:
    IOSViberSingleItem() = default;
    const char *className() const override { return "IOSViberSingleItem"; }
    QVariant valueForKey(const QString &key) const override;

    IOS_ITEM_FIELD(int, noticeType, setNoticeType)
};

using IOSViberSingleItemPtr = std::shared_ptr<IOSViberSingleItem>;
