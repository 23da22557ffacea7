#include "IOSAttachmentItem.h"

QVariant IOSAttachmentItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("type"))
        return QVariant::fromValue(type());
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("extension"))
        return QVariant::fromValue(extension());
    if (key == QLatin1StringView("mediaType"))
        return QVariant::fromValue(mediaType());
    if (key == QLatin1StringView("mimeType"))
        return QVariant::fromValue(mimeType());
    if (key == QLatin1StringView("strSize"))
        return QVariant::fromValue(strSize());
    if (key == QLatin1StringView("size"))
        return QVariant::fromValue(size());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    if (key == QLatin1StringView("localPath"))
        return QVariant::fromValue(localPath());
    if (key == QLatin1StringView("thumbPath"))
        return QVariant::fromValue(thumbPath());
    if (key == QLatin1StringView("devicePath"))
        return QVariant::fromValue(devicePath());
    if (key == QLatin1StringView("thumb"))
        return QVariant::fromValue(thumb());
    if (key == QLatin1StringView("resolvedThumbPath"))
        return QVariant::fromValue(resolvedThumbPath());
    if (key == QLatin1StringView("isVisible"))
        return QVariant::fromValue(isVisible());
    if (key == QLatin1StringView("isDragHighlighted"))
        return QVariant::fromValue(isDragHighlighted());
    return IOSBaseItem::valueForKey(key);
}
