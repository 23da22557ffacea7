/*
 * Answers a lookup by key from the call's own field list, then from the base record.
 */
#include "IOSCallItem.h"

QVariant IOSCallItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSCallItem)
    return IOSBaseItem::valueForKey(key);
}
