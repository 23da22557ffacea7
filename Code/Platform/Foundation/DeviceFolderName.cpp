/*
 * Accepts a text only when it is non-empty and made of ASCII letters, digits and hyphens; dots,
 * slashes and accented letters fail.
 */
#include "DeviceFolderName.h"

namespace DeviceFolderName {

bool isSafe(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok
            = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace DeviceFolderName
