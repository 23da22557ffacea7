#include "IOSVoiceMailItem.h"

QVariant IOSVoiceMailItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("voiceMailId"))
        return QVariant::fromValue(voiceMailId());
    if (key == QLatin1StringView("sender"))
        return QVariant::fromValue(sender());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    if (key == QLatin1StringView("strDate"))
        return QVariant::fromValue(strDate());
    if (key == QLatin1StringView("duration"))
        return QVariant::fromValue(duration());
    if (key == QLatin1StringView("strDuration"))
        return QVariant::fromValue(strDuration());
    if (key == QLatin1StringView("localpath"))
        return QVariant::fromValue(localpath());
    if (key == QLatin1StringView("devicePath"))
        return QVariant::fromValue(devicePath());
    if (key == QLatin1StringView("isRead"))
        return QVariant::fromValue(isRead());
    return IOSBaseItem::valueForKey(key);
}
