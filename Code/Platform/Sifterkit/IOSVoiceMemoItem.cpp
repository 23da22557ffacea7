#include "IOSVoiceMemoItem.h"

QVariant IOSVoiceMemoItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("title"))
        return QVariant::fromValue(title());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    if (key == QLatin1StringView("strDate"))
        return QVariant::fromValue(strDate());
    if (key == QLatin1StringView("size"))
        return QVariant::fromValue(size());
    if (key == QLatin1StringView("strSize"))
        return QVariant::fromValue(strSize());
    if (key == QLatin1StringView("duration"))
        return QVariant::fromValue(duration());
    if (key == QLatin1StringView("strDuration"))
        return QVariant::fromValue(strDuration());
    if (key == QLatin1StringView("localPath"))
        return QVariant::fromValue(localPath());
    if (key == QLatin1StringView("devicePath"))
        return QVariant::fromValue(devicePath());
    return IOSBaseItem::valueForKey(key);
}
