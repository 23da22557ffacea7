#include "IOSVoiceMailItem.h"

QVariant IOSVoiceMailItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSVoiceMailItem)
    return IOSBaseItem::valueForKey(key);
}
