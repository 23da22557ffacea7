/*
 * Looks a key up among the note's own fields, then in IOSBaseItem.
 */
#include "IOSNoteItem.h"

QVariant IOSNoteItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSNoteItem)
    return IOSBaseItem::valueForKey(key);
}
