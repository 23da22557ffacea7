/*
 * Checks a name one UTF-16 unit at a time against fixed control and formatting characters,
 * stopping at the first hit; surrogate halves match none of them.
 */
#include "FileNameMarks.h"

bool FileNameMarks::isUnsafe(char16_t u)
{
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
        return true;
    return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e)
        || (u >= 0x2066 && u <= 0x2069) || u == 0x2028 || u == 0x2029 || u == 0xfeff || u == 0x206a
        || u == 0x206b || u == 0x206e || u == 0x206f || u == 0xfff9 || u == 0xfffa || u == 0xfffb;
}

bool FileNameMarks::contains(const QString &name)
{
    for (QChar c : name) {
        if (isUnsafe(c.unicode()))
            return true;
    }
    return false;
}
