/*
 * Turns an app type number into a bundle identifier through a fixed switch, so 0 and negative
 * numbers end in the default as well.
 */
#include "ChatAppBundle.h"

namespace ChatAppBundle {

QString identifier(qint64 appType)
{
    switch (appType) {
    case 1:
        return QStringLiteral("net.whatsapp.WhatsApp");
    case 2:
        return QStringLiteral("com.viber");
    case 3:
        return QStringLiteral("com.kik.chat");
    case 4:
        return QStringLiteral("jp.naver.line");
    case 5:
        return QStringLiteral("com.tencent.xin");
    default:
        return QString();
    }
}

} // namespace ChatAppBundle
