/*
 * Turns the bytes of a string table into an ordered list of key and value pairs. decode picks the
 * text encoding from the first bytes, Reader then walks the decoded text with one position that
 * only moves forward, and parse drives it through key, '=', value and ';'. The Reader methods
 * report bad input by returning false, which parse turns into a message with a line number while
 * keeping the entries already read.
 */
#include "StringsFile.h"

#include <QStringDecoder>

QString StringsFile::decode(const QByteArray &data)
{
    if (data.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(data.mid(2));
    if (data.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(data.mid(2));
    if (data.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(data.mid(3));
    // UTF-16 without a mark still shows itself by a zero byte next to ASCII.
    if (data.size() >= 2 && data.at(0) != 0 && data.at(1) == 0)
        return QStringDecoder(QStringDecoder::Utf16LE).decode(data);
    // The place of the zero byte gives the byte order: a leading quote is 22 00 in little-endian
    // text and 00 22 in big-endian.
    if (data.size() >= 2 && data.at(0) == 0 && data.at(1) != 0)
        return QStringDecoder(QStringDecoder::Utf16BE).decode(data);
    // Everything else is taken as UTF-8, including empty data; malformed bytes raise no error
    // here.
    return QString::fromUtf8(data);
}

namespace {

class Reader
{
public:
    explicit Reader(const QString &text)
        : m_text(text)
    { }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a null character, which matches none of the punctuation parse
    // compares it with, so those tests need no atEnd check of their own.
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    void advance() { ++m_pos; }
    // Counts from the start of the text at each call, which is affordable because only the failure
    // path asks for it.
    qsizetype line() const { return m_text.left(m_pos).count(QLatin1Char('\n')) + 1; }

    // Skips white space and comments; false on an unclosed comment.
    bool skip()
    {
        while (!atEnd()) {
            const QChar c = peek();
            if (c.isSpace()) {
                advance();
            } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size()
                && m_text.at(m_pos + 1) == QLatin1Char('*')) {
                const qsizetype end = m_text.indexOf(QLatin1String("*/"), m_pos + 2);
                if (end < 0)
                    return false;
                m_pos = end + 2;
            } else if (c == QLatin1Char('/') && m_pos + 1 < m_text.size()
                && m_text.at(m_pos + 1) == QLatin1Char('/')) {
                const qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_pos);
                // A line comment may end with the text instead of a newline; that is not an error.
                m_pos = end < 0 ? m_text.size() : end + 1;
            } else {
                return true;
            }
        }
        // Running out of text counts as success; the caller notices the end through atEnd or peek.
        return true;
    }

    // A quoted string with escapes, or an unquoted word.
    bool readString(QString *out)
    {
        out->clear();
        if (peek() != QLatin1Char('"')) {
            while (!atEnd()) {
                const QChar c = peek();
                if (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')
                    || c == QLatin1Char('-') || c == QLatin1Char('$') || c == QLatin1Char(':')
                    || c == QLatin1Char('/')) {
                    out->append(c);
                    advance();
                } else {
                    break;
                }
            }
            // The character that stopped the word stays unread. An empty word is refused, so a
            // stray '=' where a key belongs becomes "bad key".
            return !out->isEmpty();
        }
        advance();
        while (!atEnd()) {
            const QChar c = peek();
            advance();
            // A quote right after the opening one gives an empty string and true, unlike an empty
            // unquoted word.
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                out->append(c);
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = peek();
            advance();
            switch (e.unicode()) {
            case 'n':
                out->append(QLatin1Char('\n'));
                break;
            case 't':
                out->append(QLatin1Char('\t'));
                break;
            case 'r':
                out->append(QLatin1Char('\r'));
                break;
            case 'a':
                out->append(QChar(7));
                break;
            case 'b':
                out->append(QChar(8));
                break;
            case 'f':
                out->append(QChar(12));
                break;
            case 'v':
                out->append(QChar(11));
                break;
            case 'U':
            case 'u': {
                // mid returns fewer than four characters near the end of the text, so the length
                // is tested as well as the number: a final "41" parses as hex but is refused.
                const QString hex = m_text.mid(m_pos, 4);
                bool ok = false;
                const uint code = hex.toUInt(&ok, 16);
                if (!ok || hex.size() != 4)
                    return false;
                m_pos += 4;
                // Each escape yields one UTF-16 unit. A character beyond FFFF takes two escapes in
                // a row, such as \UD83D\UDE00, whose halves form a surrogate pair in the result.
                out->append(QChar(char16_t(code)));
                break;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                uint code = uint(e.unicode() - '0');
                // Takes at most two more octal digits after the first: \101 goes 1, then 8, then
                // 65, which is 'A'. The largest, \777, is 511 and still fits one unit.
                for (int i = 0; i < 2 && !atEnd() && peek() >= QLatin1Char('0') && peek() <= QLatin1Char('7');
                     ++i) {
                    code = code * 8 + uint(peek().unicode() - '0');
                    advance();
                }
                out->append(QChar(char16_t(code)));
                break;
            }
            default:
                // \" \\ \' and anything else stand for themselves.
                out->append(e);
                break;
            }
        }
        return false;
    }

private:
    const QString m_text;
    qsizetype m_pos = 0;
};

} // namespace

QList<QPair<QString, QString>> StringsFile::parse(const QByteArray &data, QString *error)
{
    QList<QPair<QString, QString>> entries;
    if (error)
        error->clear();
    Reader r(decode(data));
    // The line is where reading stopped: an unclosed comment is reported where it opens, because
    // skip does not move past it, but an unclosed quoted string at the last line of the text.
    auto fail = [&](const char *what) {
        if (error)
            *error = QStringLiteral("%1 at line %2").arg(QLatin1String(what)).arg(r.line());
        return entries;
    };
    for (;;) {
        if (!r.skip())
            return fail("unclosed comment");
        // The text may end only here, between entries; anywhere later in the loop the end is a
        // syntax error.
        if (r.atEnd())
            break;
        QString key;
        if (!r.readString(&key))
            return fail("bad key");
        if (!r.skip())
            return fail("unclosed comment");
        if (r.peek() == QLatin1Char(';')) {
            // "key"; stands for "key" = "key";
            r.advance();
            entries.append({key, key});
            continue;
        }
        if (r.peek() != QLatin1Char('='))
            return fail("expected '='");
        r.advance();
        if (!r.skip())
            return fail("unclosed comment");
        QString value;
        if (!r.readString(&value))
            return fail("bad value");
        if (!r.skip())
            return fail("unclosed comment");
        if (r.peek() != QLatin1Char(';'))
            return fail("expected ';'");
        r.advance();
        // An entry is added only once its ';' has been read, so a half-read one never reaches the
        // result. Repeated keys are all kept, in order.
        entries.append({key, value});
    }
    return entries;
}
