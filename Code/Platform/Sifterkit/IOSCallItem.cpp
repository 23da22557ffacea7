#include "IOSCallItem.h"

QVariant IOSCallItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("phone"))
        return QVariant::fromValue(phone());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    if (key == QLatin1StringView("strDate"))
        return QVariant::fromValue(strDate());
    if (key == QLatin1StringView("type"))
        return QVariant::fromValue(type());
    if (key == QLatin1StringView("strType"))
        return QVariant::fromValue(strType());
    if (key == QLatin1StringView("duration"))
        return QVariant::fromValue(duration());
    if (key == QLatin1StringView("strDuration"))
        return QVariant::fromValue(strDuration());
    return IOSBaseItem::valueForKey(key);
}
