#include "IOSReminderItem.h"

QVariant IOSReminderItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("title"))
        return QVariant::fromValue(title());
    if (key == QLatin1StringView("list"))
        return QVariant::fromValue(list());
    if (key == QLatin1StringView("url"))
        return QVariant::fromValue(url());
    if (key == QLatin1StringView("note"))
        return QVariant::fromValue(note());
    if (key == QLatin1StringView("completed"))
        return QVariant::fromValue(completed());
    if (key == QLatin1StringView("remindDate"))
        return QVariant::fromValue(remindDate());
    if (key == QLatin1StringView("strRemindDate"))
        return QVariant::fromValue(strRemindDate());
    if (key == QLatin1StringView("hasFlag"))
        return QVariant::fromValue(hasFlag());
    if (key == QLatin1StringView("priority"))
        return QVariant::fromValue(priority());
    if (key == QLatin1StringView("location"))
        return QVariant::fromValue(location());
    if (key == QLatin1StringView("locationTitle"))
        return QVariant::fromValue(locationTitle());
    if (key == QLatin1StringView("attachments"))
        return QVariant::fromValue(attachments());
    return IOSBaseItem::valueForKey(key);
}
