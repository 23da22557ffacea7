/*
 * Looks a key up among the event's fields, then in the base.
 */
#include "IOSCalendarItem.h"

QVariant IOSCalendarItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSCalendarItem)
    return IOSBaseItem::valueForKey(key);
}
