#include "IOSWeChatSingleItem.h"

QVariant IOSWeChatSingleItem::valueForKey(const QString &key) const
{
    return IOSBaseSingleItem::valueForKey(key);
}
