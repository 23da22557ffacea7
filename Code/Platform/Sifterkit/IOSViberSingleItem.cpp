#include "IOSViberSingleItem.h"

QVariant IOSViberSingleItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("noticeType"))
        return QVariant::fromValue(noticeType());
    return IOSBaseSingleItem::valueForKey(key);
}
