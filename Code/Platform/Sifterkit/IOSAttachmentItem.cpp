/*
 * Looks a key up among the attachment's fields, then in the base.
 */
#include "IOSAttachmentItem.h"

QVariant IOSAttachmentItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSAttachmentItem)
    return IOSBaseItem::valueForKey(key);
}
