/*
 * Parses the bytes of one vCard into properties and collects what breaks the strict format as
 * error texts. parse() checks the raw bytes, unfolds the physical lines into logical ones, hands
 * each to parseLine() and, if no error has come up by then, checks the structure of the card.
 * Values are kept escaped in the properties and are split and unescaped only when text(),
 * components() or fields() is called. The lookups of Card then search the property list in file
 * order.
 */
#include "VCardReader.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace VCardReader {

namespace {

bool isNameChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

// readName() stops at the first character that does not belong to a name, so for its results this
// fails only on an empty text.
bool isName(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

// Splits at separator characters that are not escaped by a backslash.
QStringList splitUnescaped(const QString &value, QChar separator)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash takes the next character along unseen, and both are copied, so the parts can
        // still be unescaped afterwards. Split at ";", the value a\;b;c gives a\;b and c.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            current += c;
            current += value.at(++i);
        } else if (c == separator) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part is added even when empty: an empty value gives one empty part, and ";;;;;;"
    // gives seven.
    parts << current;
    return parts;
}

// Drops the verdict of unescape(); for a malformed escape the text before it comes back.
// Properties in a parsed card have passed that check in parseLine().
QString unescaped(const QString &value)
{
    QString out;
    unescape(value, &out);
    return out;
}

// Parses one unfolded content line; answers an error text or empty.
QString parseLine(const QString &line, Property *property)
{
    // The index i is shared with readName(), which moves it past the name; every step below goes
    // on from where the one before stopped.
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto readName = [&]() {
        const qsizetype start = i;
        while (i < n && isNameChar(line.at(i)))
            ++i;
        return line.mid(start, i - start);
    };
    QString name = readName();
    if (name.isEmpty())
        return QStringLiteral("no property name");
    // Only the dot tells a group from a property name, so the first name is read before its role
    // is known. The group keeps its case, while the property name is stored in upper case.
    if (i < n && line.at(i) == QLatin1Char('.')) {
        property->group = name;
        ++i;
        name = readName();
        if (name.isEmpty())
            return QStringLiteral("no property name after group");
    }
    property->name = name.toUpper();
    while (i < n && line.at(i) == QLatin1Char(';')) {
        ++i;
        const QString param = readName();
        if (!isName(param))
            return QStringLiteral("bad parameter name");
        if (i >= n || line.at(i) != QLatin1Char('='))
            return QStringLiteral("parameter without value: ") + param;
        ++i;
        QStringList values;
        for (;;) {
            QString value;
            // Inside quotes ";", ":" and "," belong to the value, while in a plain value they end
            // it. The quotes themselves are not stored.
            if (i < n && line.at(i) == QLatin1Char('"')) {
                ++i;
                while (i < n && line.at(i) != QLatin1Char('"')) {
                    if (line.at(i).unicode() < 0x20 && line.at(i) != QLatin1Char('\t'))
                        return QStringLiteral("control character in quoted parameter");
                    value += line.at(i++);
                }
                if (i >= n)
                    return QStringLiteral("unterminated quoted parameter");
                ++i;
            } else {
                while (i < n) {
                    const QChar c = line.at(i);
                    if (c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char(','))
                        break;
                    if (c == QLatin1Char('"') || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
                        return QStringLiteral("bad character in parameter value");
                    value += c;
                    ++i;
                }
            }
            values << value;
            if (i < n && line.at(i) == QLatin1Char(',')) {
                ++i;
                continue;
            }
            break;
        }
        // Appending joins repeated parameters, so TYPE=HOME;TYPE=WORK gives the same list as
        // TYPE=HOME,WORK.
        property->params[param.toUpper()] += values;
    }
    if (i >= n || line.at(i) != QLatin1Char(':'))
        return QStringLiteral("no colon after name and parameters");
    property->rawValue = line.mid(i + 1);
    for (QChar c : std::as_const(property->rawValue)) {
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f)
            return QStringLiteral("control character in value");
    }
    // Only the verdict counts here; the property keeps the raw value, because unescaping before
    // the split would lose the difference between "\;" and ";".
    QString dummy;
    if (!unescape(property->rawValue, &dummy))
        return QStringLiteral("malformed escape in value");
    return QString();
}

} // namespace

// The text a\,b\nc becomes "a,b", a line feed and "c". On failure out holds what was read before
// the bad escape. It must not point to value itself, since it is cleared before value is read.
bool unescape(const QString &value, QString *out)
{
    out->clear();
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\')) {
            *out += c;
            continue;
        }
        if (i + 1 >= value.size())
            return false;
        const QChar e = value.at(++i);
        if (e == QLatin1Char('\\') || e == QLatin1Char(',') || e == QLatin1Char(';'))
            *out += e;
        else if (e == QLatin1Char('n') || e == QLatin1Char('N'))
            *out += QLatin1Char('\n');
        else
            return false;
    }
    return true;
}

QString Property::text() const
{
    return unescaped(rawValue);
}

// Splitting comes before unescaping at both levels, or an escaped separator would count as a real
// one: a\,b,c;d gives the lists ("a,b", "c") and ("d").
QList<QStringList> Property::components() const
{
    QList<QStringList> out;
    for (const QString &component : splitUnescaped(rawValue, QLatin1Char(';'))) {
        QStringList values;
        for (const QString &value : splitUnescaped(component, QLatin1Char(',')))
            values << unescaped(value);
        out << values;
    }
    return out;
}

QStringList Property::fields() const
{
    QStringList out;
    for (const QString &component : splitUnescaped(rawValue, QLatin1Char(';')))
        out << unescaped(component);
    return out;
}

// Names are stored in upper case and the argument is raised to match, so "X-ABShowAs" finds
// X-ABSHOWAS.
QList<Property> Card::all(const QString &name) const
{
    QList<Property> out;
    for (const Property &p : properties) {
        if (p.name == name.toUpper())
            out << p;
    }
    return out;
}

// Several properties of the name also give the null property, so a test that expects a value fails
// on an unwanted repetition.
Property Card::one(const QString &name) const
{
    const QList<Property> found = all(name);
    return found.size() == 1 ? found.first() : Property();
}

QList<Property> Card::group(const QString &group) const
{
    QList<Property> out;
    for (const Property &p : properties) {
        if (p.group == group)
            out << p;
    }
    return out;
}

// The first label of the group counts. The flag tells a missing label from an empty one, which the
// returned text alone cannot do; it may be null.
QString Card::label(const QString &group, bool *found) const
{
    for (const Property &p : properties) {
        if (p.group == group && p.name == QLatin1String("X-ABLABEL")) {
            if (found)
                *found = true;
            return p.text();
        }
    }
    if (found)
        *found = false;
    return QString();
}

// Problems are gathered instead of stopping at the first, so one run shows them all; only bytes
// that are not UTF-8 end the reading at once.
Card parse(const QByteArray &bytes)
{
    Card card;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        card.errors << QStringLiteral("not UTF-8");
        return card;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        card.errors << QStringLiteral("byte-order mark");
    if (bytes.contains('\r'))
        card.errors << QStringLiteral("carriage return");

    // Every line ends with a line break, the last one too.
    if (!bytes.endsWith('\n'))
        card.errors << QStringLiteral("no line break after the last line");
    QList<QByteArray> physical = bytes.split('\n');
    // Splitting "a\n" gives "a" and an empty rest; without this removal the rest would be reported
    // as an empty line.
    if (bytes.endsWith('\n'))
        physical.removeLast();
    QStringList logical;
    for (qsizetype i = 0; i < physical.size(); ++i) {
        const QByteArray &raw = physical.at(i);
        // The limit counts octets without the line break, not characters: 26 characters of three
        // octets each make 78 and are too many.
        if (raw.size() > 75)
            card.errors << QStringLiteral("line %1 longer than 75 octets").arg(i + 1);
        // Decoding line by line is possible because a fold inside a multi-byte character has
        // already failed the decoding of the whole text above.
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) {
            if (logical.isEmpty())
                card.errors << QStringLiteral("continuation without a line");
            else
                logical.last() += line.mid(1);
        } else if (line.isEmpty()) {
            card.errors << QStringLiteral("empty line %1").arg(i + 1);
        } else {
            logical << line;
        }
    }
    for (const QString &line : std::as_const(logical)) {
        Property property;
        const QString error = parseLine(line, &property);
        if (!error.isEmpty()) {
            card.errors << error + QStringLiteral(": ") + line;
            continue;
        }
        card.properties << property;
    }
    // The checks below rely on positions and counts, and a line left out for an error would make
    // them report faults that are not there.
    if (!card.errors.isEmpty())
        return card;
    if (card.properties.size() < 2 || card.properties.first().name != QLatin1String("BEGIN")
        || card.properties.first().text().toUpper() != QLatin1String("VCARD"))
        card.errors << QStringLiteral("does not start with BEGIN:VCARD");
    else if (card.properties.at(1).name != QLatin1String("VERSION")
        || card.properties.at(1).text() != QLatin1String("3.0"))
        card.errors << QStringLiteral("VERSION:3.0 does not follow BEGIN");
    // The emptiness test is needed again, since the check above records its error and goes on.
    if (card.properties.isEmpty() || card.properties.last().name != QLatin1String("END")
        || card.properties.last().text().toUpper() != QLatin1String("VCARD"))
        card.errors << QStringLiteral("does not end with END:VCARD");
    if (card.all(QStringLiteral("BEGIN")).size() != 1 || card.all(QStringLiteral("END")).size() != 1)
        card.errors << QStringLiteral("more than one card");
    // Five components mean four unescaped semicolons, so a card without any personal name still
    // has to carry N:;;;;.
    if (card.all(QStringLiteral("N")).size() != 1)
        card.errors << QStringLiteral("N missing or repeated");
    if (card.all(QStringLiteral("FN")).size() != 1)
        card.errors << QStringLiteral("FN missing or repeated");
    else if (card.one(QStringLiteral("N")).components().size() != 5)
        card.errors << QStringLiteral("N has not five components");
    return card;
}

// A file that cannot be opened gives a card with an error, so the caller's check of ok() covers
// that case too.
Card parseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Card card;
        card.errors << QStringLiteral("cannot open ") + path;
        return card;
    }
    return parse(file.readAll());
}

} // namespace VCardReader
