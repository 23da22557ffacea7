#include "IOSSafariItem.h"

QVariant IOSSafariItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("title"))
        return QVariant::fromValue(title());
    if (key == QLatin1StringView("location"))
        return QVariant::fromValue(location());
    if (key == QLatin1StringView("url"))
        return QVariant::fromValue(url());
    return IOSBaseItem::valueForKey(key);
}
