#include "IOSBookItem.h"

QVariant IOSBookItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("author"))
        return QVariant::fromValue(author());
    if (key == QLatin1StringView("strSize"))
        return QVariant::fromValue(strSize());
    if (key == QLatin1StringView("size"))
        return QVariant::fromValue(size());
    if (key == QLatin1StringView("localPath"))
        return QVariant::fromValue(localPath());
    if (key == QLatin1StringView("devicePath"))
        return QVariant::fromValue(devicePath());
    return IOSBaseItem::valueForKey(key);
}
