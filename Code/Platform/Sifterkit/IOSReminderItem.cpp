#include "IOSReminderItem.h"

QVariant IOSReminderItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSReminderItem)
    return IOSBaseItem::valueForKey(key);
}
