#include "IOSiCloudDiskItem.h"

QVariant IOSiCloudDiskItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSiCloudDiskItem)
    return IOSBaseItem::valueForKey(key);
}
