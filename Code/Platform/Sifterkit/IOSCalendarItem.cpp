#include "IOSCalendarItem.h"

QVariant IOSCalendarItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("title"))
        return QVariant::fromValue(title());
    if (key == QLatin1StringView("startDate"))
        return QVariant::fromValue(startDate());
    if (key == QLatin1StringView("endDate"))
        return QVariant::fromValue(endDate());
    if (key == QLatin1StringView("strStartDate"))
        return QVariant::fromValue(strStartDate());
    if (key == QLatin1StringView("strEndDate"))
        return QVariant::fromValue(strEndDate());
    if (key == QLatin1StringView("location"))
        return QVariant::fromValue(location());
    if (key == QLatin1StringView("url"))
        return QVariant::fromValue(url());
    if (key == QLatin1StringView("note"))
        return QVariant::fromValue(note());
    if (key == QLatin1StringView("calendar"))
        return QVariant::fromValue(calendar());
    if (key == QLatin1StringView("participants"))
        return QVariant::fromValue(participants());
    if (key == QLatin1StringView("attachments"))
        return QVariant::fromValue(attachments());
    if (key == QLatin1StringView("isAllDay"))
        return QVariant::fromValue(isAllDay());
    return IOSBaseItem::valueForKey(key);
}
