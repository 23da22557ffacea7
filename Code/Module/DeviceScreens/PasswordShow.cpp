/*
 * Compares the version with fixed bounds: 15.8 and 16.1 answer true, 15.7 and 16.0.3 answer false.
 */
#include "PasswordShow.h"

#include "AppShared/GlobalFunction.h"

bool PasswordShow::needShowPasswordWindow(const QString &iOSVersion)
{
    auto atLeast = [&iOSVersion](const char *version) {
        return GlobalFunction::compareVersion(iOSVersion, QString::fromLatin1(version)) >= 0;
    };
    return atLeast("16.1") || (atLeast("15.7.1") && !atLeast("16.0"));
}
