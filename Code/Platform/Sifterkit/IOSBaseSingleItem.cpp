#include "IOSBaseSingleItem.h"

QVariant IOSBaseSingleItem::valueForKey(const QString &key) const
{
    if (key == QLatin1StringView("messageId"))
        return QVariant::fromValue(messageId());
    if (key == QLatin1StringView("text"))
        return QVariant::fromValue(text());
    if (key == QLatin1StringView("isNotice"))
        return QVariant::fromValue(isNotice());
    if (key == QLatin1StringView("strNotice"))
        return QVariant::fromValue(strNotice());
    if (key == QLatin1StringView("from"))
        return QVariant::fromValue(from());
    if (key == QLatin1StringView("to"))
        return QVariant::fromValue(to());
    if (key == QLatin1StringView("isAttachment"))
        return QVariant::fromValue(isAttachment());
    if (key == QLatin1StringView("attachment"))
        return QVariant::fromValue(attachment());
    if (key == QLatin1StringView("attachments"))
        return QVariant::fromValue(attachments());
    if (key == QLatin1StringView("isReceived"))
        return QVariant::fromValue(isReceived());
    if (key == QLatin1StringView("isSendSuccess"))
        return QVariant::fromValue(isSendSuccess());
    if (key == QLatin1StringView("isiMessage"))
        return QVariant::fromValue(isiMessage());
    if (key == QLatin1StringView("service"))
        return QVariant::fromValue(service());
    if (key == QLatin1StringView("belong"))
        return QVariant::fromValue(belong());
    if (key == QLatin1StringView("strSendDate"))
        return QVariant::fromValue(strSendDate());
    if (key == QLatin1StringView("sendDate"))
        return QVariant::fromValue(sendDate());
    if (key == QLatin1StringView("readDate"))
        return QVariant::fromValue(readDate());
    if (key == QLatin1StringView("sessionIdentifier"))
        return QVariant::fromValue(sessionIdentifier());
    if (key == QLatin1StringView("rawData"))
        return QVariant::fromValue(rawData());
    return IOSBaseItem::valueForKey(key);
}
