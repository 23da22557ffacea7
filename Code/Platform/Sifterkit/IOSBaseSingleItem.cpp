#include "IOSBaseSingleItem.h"

QVariant IOSBaseSingleItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSBaseSingleItem)
    return IOSBaseItem::valueForKey(key);
}
