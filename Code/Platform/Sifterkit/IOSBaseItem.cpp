/*
 * Answers the keys shared by all records; derived classes call it after their own fields fail to
 * match.
 */
#include "IOSBaseItem.h"

#include <QLatin1StringView>

QVariant IOSBaseItem::valueForKey(const QString &key) const
{
    // Carried as a qint64 rather than a bool, so the undecided state -1 reaches the caller.
    if (key == QLatin1StringView("isDeleted"))
        return QVariant::fromValue(isDeleted());
    if (key == QLatin1StringView("isSelected"))
        return QVariant(isSelected());
    if (key == QLatin1StringView("className"))
        return QVariant(QString::fromLatin1(className()));
    return QVariant();
}
