#include "IOSNoteItem.h"

QVariant IOSNoteItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("noteId"))
        return QVariant::fromValue(noteId());
    if (key == QLatin1StringView("title"))
        return QVariant::fromValue(title());
    if (key == QLatin1StringView("date"))
        return QVariant::fromValue(date());
    if (key == QLatin1StringView("creationDate"))
        return QVariant::fromValue(creationDate());
    if (key == QLatin1StringView("strDate"))
        return QVariant::fromValue(strDate());
    if (key == QLatin1StringView("folder"))
        return QVariant::fromValue(folder());
    if (key == QLatin1StringView("richText"))
        return QVariant::fromValue(richText());
    if (key == QLatin1StringView("contents"))
        return QVariant::fromValue(contents());
    if (key == QLatin1StringView("attachments"))
        return QVariant::fromValue(attachments());
    return IOSBaseItem::valueForKey(key);
}
