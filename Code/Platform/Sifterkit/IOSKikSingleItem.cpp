/*
 * Answers keys from IOSBaseSingleItem alone, adding none of its own.
 */
#include "IOSKikSingleItem.h"

QVariant IOSKikSingleItem::valueForKey(const QString &key) const
{
    return IOSBaseSingleItem::valueForKey(key);
}
