#include "IOSSafariHistoryItem.h"

QVariant IOSSafariHistoryItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSSafariHistoryItem)
    return IOSBaseItem::valueForKey(key);
}
