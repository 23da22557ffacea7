/*
 * Looks a key up among the attachment's own fields first, then in the base record.
 */
#include "IOSChatAttachmentItem.h"

QVariant IOSChatAttachmentItem::valueForKey(const QString &key) const
{
    IOS_ITEM_VALUE_FOR_KEYS(IOS_FIELDS_IOSChatAttachmentItem)
    return IOSBaseItem::valueForKey(key);
}
