/*
 * Answers key lookups from the account's field list, then from IOSBaseItem.
 */
#include "IOSAccountItem.h"

QVariant IOSAccountItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSAccountItem)
    return IOSBaseItem::valueForKey(key);
}
