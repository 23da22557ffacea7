#include "IOSWeChatContactItem.h"

QVariant IOSWeChatContactItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("headImg"))
        return QVariant::fromValue(headImg());
    if (key == QLatin1StringView("displayName"))
        return QVariant::fromValue(displayName());
    if (key == QLatin1StringView("wx_id"))
        return QVariant::fromValue(wx_id());
    if (key == QLatin1StringView("aliasName"))
        return QVariant::fromValue(aliasName());
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    return IOSBaseItem::valueForKey(key);
}
