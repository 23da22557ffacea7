#include "IOSWhatsappSingleItem.h"

QVariant IOSWhatsappSingleItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSWhatsappSingleItem)
    return IOSBaseSingleItem::valueForKey(key);
}
