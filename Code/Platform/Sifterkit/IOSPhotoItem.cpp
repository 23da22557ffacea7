/*
 * Tries the photo's own field names first, then those of IOSBaseItem.
 */
#include "IOSPhotoItem.h"

QVariant IOSPhotoItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSPhotoItem)
    return IOSBaseItem::valueForKey(key);
}
