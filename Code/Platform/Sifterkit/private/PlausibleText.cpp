#include "PlausibleText.h"

#include <QString>

namespace PlausibleText {

// Text a row could hold: decodes cleanly and has no control characters but
// tab, line feed and carriage return.
bool text(const QString &text, bool decodeError)
{
    if (decodeError)
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return false;
        if (u == 0xfffd || u == 0xffff || u == 0xfffe)
            return false;
    }
    return true;
}

// The same test on UTF-8 bytes, without decoding them: well-formed (no
// overlong form, surrogate or code point past U+10FFFF), no control
// characters but tab, line feed and carriage return, no U+FFFD, U+FFFE or
// U+FFFF.
bool utf8(const uchar *p, qint64 size)
{
    const uchar *end = p + size;
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++p;
            continue;
        }
        int n = 0;
        quint32 code = 0;
        if (c >= 0xc2 && c <= 0xdf) {
            n = 1;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            n = 2;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            n = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3f);
        }
        if ((n == 2 && code < 0x800) || (n == 3 && (code < 0x10000 || code > 0x10ffff))
            || (code >= 0xd800 && code <= 0xdfff) || code == 0xfffd || code == 0xfffe || code == 0xffff)
            return false;
        p += n + 1;
    }
    return true;
}

} // namespace PlausibleText
