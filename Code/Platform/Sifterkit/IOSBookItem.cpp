/*
 * Looks a key up among the book's fields, then in the base.
 */
#include "IOSBookItem.h"

QVariant IOSBookItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSBookItem)
    return IOSBaseItem::valueForKey(key);
}
