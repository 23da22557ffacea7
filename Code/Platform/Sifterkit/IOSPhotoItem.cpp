#include "IOSPhotoItem.h"

QVariant IOSPhotoItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("isVideo"))
        return QVariant::fromValue(isVideo());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    if (key == QLatin1StringView("groupTitle"))
        return QVariant::fromValue(groupTitle());
    if (key == QLatin1StringView("size"))
        return QVariant::fromValue(size());
    if (key == QLatin1StringView("duration"))
        return QVariant::fromValue(duration());
    if (key == QLatin1StringView("albumName"))
        return QVariant::fromValue(albumName());
    if (key == QLatin1StringView("thumbPath"))
        return QVariant::fromValue(thumbPath());
    if (key == QLatin1StringView("localPath"))
        return QVariant::fromValue(localPath());
    if (key == QLatin1StringView("devicePath"))
        return QVariant::fromValue(devicePath());
    if (key == QLatin1StringView("isAdjustments"))
        return QVariant::fromValue(isAdjustments());
    if (key == QLatin1StringView("adjusLocalPath"))
        return QVariant::fromValue(adjusLocalPath());
    if (key == QLatin1StringView("adjusDevicePath"))
        return QVariant::fromValue(adjusDevicePath());
    if (key == QLatin1StringView("thumb"))
        return QVariant::fromValue(thumb());
    if (key == QLatin1StringView("resolveThumbPath"))
        return QVariant::fromValue(resolveThumbPath());
    if (key == QLatin1StringView("isVisible"))
        return QVariant::fromValue(isVisible());
    return IOSBaseItem::valueForKey(key);
}
