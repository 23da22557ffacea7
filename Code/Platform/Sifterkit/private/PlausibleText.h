#pragma once

#include <QtGlobal>

class QString;

// Whether carved bytes read as text a row could hold.
namespace PlausibleText {

// Decodes cleanly and has no control characters but tab, line feed and
// carriage return, nor U+FFFD, U+FFFE or U+FFFF.
bool text(const QString &text, bool decodeError);
// The same test on UTF-8 bytes, without decoding them.
bool utf8(const uchar *p, qint64 size);

} // namespace PlausibleText
