#include "IOSWeChatContactItem.h"

QVariant IOSWeChatContactItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSWeChatContactItem)
    return IOSBaseItem::valueForKey(key);
}
