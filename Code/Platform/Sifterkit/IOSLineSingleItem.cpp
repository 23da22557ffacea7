/*
 * Passes each key on to IOSBaseSingleItem, with none added.
 */
#include "IOSLineSingleItem.h"

QVariant IOSLineSingleItem::valueForKey(const QString &key) const
{
    return IOSBaseSingleItem::valueForKey(key);
}
