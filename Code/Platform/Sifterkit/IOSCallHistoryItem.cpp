#include "IOSCallHistoryItem.h"

QVariant IOSCallHistoryItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("callId"))
        return QVariant::fromValue(callId());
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
    if (key == QLatin1StringView("location"))
        return QVariant::fromValue(location());
    if (key == QLatin1StringView("duration"))
        return QVariant::fromValue(duration());
    if (key == QLatin1StringView("strDuration"))
        return QVariant::fromValue(strDuration());
    if (key == QLatin1StringView("belong"))
        return QVariant::fromValue(belong());
    if (key == QLatin1StringView("isFaceTime"))
        return QVariant::fromValue(isFaceTime());
    if (key == QLatin1StringView("isVideo"))
        return QVariant::fromValue(isVideo());
    return IOSBaseItem::valueForKey(key);
}
