#include "IOSSafariHistoryItem.h"

QVariant IOSSafariHistoryItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("title"))
        return QVariant::fromValue(title());
    if (key == QLatin1StringView("url"))
        return QVariant::fromValue(url());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    if (key == QLatin1StringView("strDate"))
        return QVariant::fromValue(strDate());
    if (key == QLatin1StringView("visitCount"))
        return QVariant::fromValue(visitCount());
    return IOSBaseItem::valueForKey(key);
}
