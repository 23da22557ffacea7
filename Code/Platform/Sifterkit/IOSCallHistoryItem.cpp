#include "IOSCallHistoryItem.h"

QVariant IOSCallHistoryItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSCallHistoryItem)
    return IOSBaseItem::valueForKey(key);
}
