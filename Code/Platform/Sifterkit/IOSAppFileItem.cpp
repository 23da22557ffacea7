/*
 * Answers key lookups from the file's field list, then from IOSBaseItem.
 */
#include "IOSAppFileItem.h"

QVariant IOSAppFileItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSAppFileItem)
    return IOSBaseItem::valueForKey(key);
}
