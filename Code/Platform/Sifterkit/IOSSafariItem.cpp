#include "IOSSafariItem.h"

QVariant IOSSafariItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSSafariItem)
    return IOSBaseItem::valueForKey(key);
}
