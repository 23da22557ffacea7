/*
 * Looks a key up among the conversation's fields, then in the base.
 */
#include "IOSBaseSessionItem.h"

QVariant IOSBaseSessionItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSBaseSessionItem)
    return IOSBaseItem::valueForKey(key);
}
