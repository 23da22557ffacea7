#include "IOSBaseSessionItem.h"

QVariant IOSBaseSessionItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("sessionId"))
        return QVariant::fromValue(sessionId());
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("identifier"))
        return QVariant::fromValue(identifier());
    if (key == QLatin1StringView("isGroup"))
        return QVariant::fromValue(isGroup());
    if (key == QLatin1StringView("members"))
        return QVariant::fromValue(members());
    if (key == QLatin1StringView("image"))
        return QVariant::fromValue(image());
    if (key == QLatin1StringView("recentDate"))
        return QVariant::fromValue(recentDate());
    if (key == QLatin1StringView("recentMessage"))
        return QVariant::fromValue(recentMessage());
    if (key == QLatin1StringView("service"))
        return QVariant::fromValue(service());
    if (key == QLatin1StringView("contents"))
        return QVariant::fromValue(contents());
    if (key == QLatin1StringView("filteredContents"))
        return QVariant::fromValue(filteredContents());
    if (key == QLatin1StringView("selectedContents"))
        return QVariant::fromValue(selectedContents());
    if (key == QLatin1StringView("rawData"))
        return QVariant::fromValue(rawData());
    return IOSBaseItem::valueForKey(key);
}
