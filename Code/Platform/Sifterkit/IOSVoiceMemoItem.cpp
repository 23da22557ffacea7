#include "IOSVoiceMemoItem.h"

QVariant IOSVoiceMemoItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSVoiceMemoItem)
    return IOSBaseItem::valueForKey(key);
}
