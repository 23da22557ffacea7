#include "IOSiCloudDiskItem.h"

QVariant IOSiCloudDiskItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("type"))
        return QVariant::fromValue(type());
    if (key == QLatin1StringView("size"))
        return QVariant::fromValue(size());
    if (key == QLatin1StringView("strSize"))
        return QVariant::fromValue(strSize());
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("path"))
        return QVariant::fromValue(path());
    if (key == QLatin1StringView("extension"))
        return QVariant::fromValue(extension());
    if (key == QLatin1StringView("isiCloudDisk"))
        return QVariant::fromValue(isiCloudDisk());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    return IOSBaseItem::valueForKey(key);
}
