#include "IOSAccountItem.h"

QVariant IOSAccountItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("name"))
        return QVariant::fromValue(name());
    if (key == QLatin1StringView("displayAccount"))
        return QVariant::fromValue(displayAccount());
    if (key == QLatin1StringView("items"))
        return QVariant::fromValue(items());
    if (key == QLatin1StringView("contacts"))
        return QVariant::fromValue(contacts());
    if (key == QLatin1StringView("selectedItems"))
        return QVariant::fromValue(selectedItems());
    if (key == QLatin1StringView("sessionSelectedIndex"))
        return QVariant::fromValue(sessionSelectedIndex());
    if (key == QLatin1StringView("contactsSelectedIndex"))
        return QVariant::fromValue(contactsSelectedIndex());
    return IOSBaseItem::valueForKey(key);
}
