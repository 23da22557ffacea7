#include "IOSViberSingleItem.h"

QVariant IOSViberSingleItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSViberSingleItem)
    return IOSBaseSingleItem::valueForKey(key);
}
