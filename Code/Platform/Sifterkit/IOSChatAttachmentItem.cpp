#include "IOSChatAttachmentItem.h"

QVariant IOSChatAttachmentItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("type"))
        return QVariant::fromValue(type());
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("strSize"))
        return QVariant::fromValue(strSize());
    if (key == QLatin1StringView("size"))
        return QVariant::fromValue(size());
    if (key == QLatin1StringView("mediaType"))
        return QVariant::fromValue(mediaType());
    if (key == QLatin1StringView("mimeType"))
        return QVariant::fromValue(mimeType());
    if (key == QLatin1StringView("extension"))
        return QVariant::fromValue(extension());
    if (key == QLatin1StringView("localPath"))
        return QVariant::fromValue(localPath());
    if (key == QLatin1StringView("thumbPath"))
        return QVariant::fromValue(thumbPath());
    if (key == QLatin1StringView("devicePath"))
        return QVariant::fromValue(devicePath());
    if (key == QLatin1StringView("thumb"))
        return QVariant::fromValue(thumb());
    if (key == QLatin1StringView("video"))
        return QVariant::fromValue(video());
    if (key == QLatin1StringView("voice"))
        return QVariant::fromValue(voice());
    if (key == QLatin1StringView("callDuration"))
        return QVariant::fromValue(callDuration());
    if (key == QLatin1StringView("contact"))
        return QVariant::fromValue(contact());
    if (key == QLatin1StringView("location"))
        return QVariant::fromValue(location());
    if (key == QLatin1StringView("money"))
        return QVariant::fromValue(money());
    if (key == QLatin1StringView("news"))
        return QVariant::fromValue(news());
    if (key == QLatin1StringView("link"))
        return QVariant::fromValue(link());
    return IOSBaseItem::valueForKey(key);
}
