/*
 * Keeps a text and a list of attribute spans, and turns them into the formats a text layout takes.
 * The setters end in addAttribute, which clips the range and appends a span; nothing is merged or
 * removed on the way in. Overlaps are settled on reading, in attributeAt, and runs, formats and
 * the comparison build on that answer. The order of m_spans therefore carries meaning and has to
 * be kept.
 */
#include "AttributedString.h"

#include <QTextCharFormat>

#include <algorithm>
#include <set>

AttributedString::AttributedString(const QString &text)
    : m_text(text)
{ }

AttributedString AttributedString::fromFormatRanges(
    const QString &text, const QList<QTextLayout::FormatRange> &ranges)
{
    AttributedString result(text);
    for (const QTextLayout::FormatRange &range : ranges) {
        const TextRange r {range.start, range.length};
        const QTextCharFormat &format = range.format;
        // format.font() answers a whole font even when the format sets none, so it is taken only
        // if a family, size or weight is present. Otherwise a format with just a colour would
        // cover an earlier font.
        if (format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize)
            || format.hasProperty(QTextFormat::FontPixelSize) || format.hasProperty(QTextFormat::FontWeight))
            result.setFont(format.font(), r);
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            result.setForegroundColor(format.foreground().color(), r);
        if (format.hasProperty(QTextFormat::TextUnderlineStyle)
            || format.hasProperty(QTextFormat::FontUnderline))
            result.setUnderline(format.fontUnderline(), r);
        if (format.hasProperty(QTextFormat::TextUnderlineColor))
            result.setUnderlineColor(format.underlineColor(), r);
        if (format.isAnchor() && !format.anchorHref().isEmpty())
            result.setLink(QUrl(format.anchorHref()), r);
    }
    return result;
}

void AttributedString::addAttribute(Attribute attribute, const QVariant &value, TextRange range)
{
    // In a text of 5 characters {3, 10} becomes {3, 2} and {-2, 4} becomes {0, 2}, while {7, 2}
    // shrinks to nothing and is dropped.
    const qint64 start = std::clamp<qint64>(range.location, 0, length());
    const qint64 end = std::clamp<qint64>(range.end(), start, length());
    if (end <= start || !value.isValid())
        return;
    m_spans.append({attribute, {start, end - start}, value});
}

void AttributedString::append(const AttributedString &other)
{
    // Taken before the text grows: appended to "ab", a span {0, 1} becomes {2, 1}.
    const qint64 offset = length();
    m_text += other.m_text;
    for (Span span : other.m_spans) {
        span.range.location += offset;
        m_spans.append(span);
    }
}

QVariant AttributedString::attributeAt(Attribute attribute, qint64 index) const
{
    // Searched from the newest span back, which is what lets a later span win.
    for (auto it = m_spans.crbegin(); it != m_spans.crend(); ++it) {
        if (it->attribute == attribute && it->range.contains(index))
            return it->value;
    }
    return {};
}

QList<AttributedString::Run> AttributedString::runs(Attribute attribute) const
{
    QList<Run> result;
    for (qint64 i = 0; i < length(); ++i) {
        const QVariant value = attributeAt(attribute, i);
        if (!value.isValid())
            continue;
        // Neighbours with equal values join even when they come from different spans. Font A on
        // {0, 3} with font B set later on {1, 1} gives three runs: A {0, 1}, B {1, 1}, A {2, 1}.
        if (!result.isEmpty() && result.last().range.end() == i && result.last().value == value)
            ++result.last().range.length;
        else
            result.append({{i, 1}, value});
    }
    return result;
}

QList<QTextLayout::FormatRange> AttributedString::formats() const
{
    // Between two neighbouring cuts no span starts or ends, so looking at the first character of a
    // piece is enough. Length 10 with spans {2, 3} and {4, 4} is cut at 0, 2, 4, 5, 8 and 10; the
    // first and last pieces carry nothing and are left out. An empty text has the single cut 0 and
    // gives no formats.
    std::set<qint64> cuts {0, length()};
    for (const Span &span : m_spans) {
        cuts.insert(span.range.location);
        cuts.insert(span.range.end());
    }
    QList<QTextLayout::FormatRange> result;
    for (auto it = cuts.begin(); it != cuts.end() && std::next(it) != cuts.end(); ++it) {
        const qint64 start = *it;
        const qint64 end = *std::next(it);
        if (end <= start)
            continue;
        QTextCharFormat format;
        bool any = false;
        if (const QVariant v = attributeAt(Font, start); v.isValid()) {
            format.setFont(v.value<QFont>(), QTextCharFormat::FontPropertiesAll);
            any = true;
        }
        if (const QVariant v = attributeAt(ForegroundColor, start); v.isValid()) {
            format.setForeground(v.value<QColor>());
            any = true;
        }
        if (const QVariant v = attributeAt(Underline, start); v.isValid()) {
            format.setFontUnderline(v.toBool());
            any = true;
        }
        if (const QVariant v = attributeAt(UnderlineColor, start); v.isValid()) {
            format.setUnderlineColor(v.value<QColor>());
            any = true;
        }
        if (const QVariant v = attributeAt(Link, start); v.isValid()) {
            format.setAnchor(true);
            format.setAnchorHref(v.toUrl().toString());
            any = true;
        }
        if (any)
            result.append({int(start), int(end - start), format});
    }
    return result;
}

bool AttributedString::operator==(const AttributedString &other) const
{
    if (m_text != other.m_text)
        return false;
    // Compares the visible result, not the spans, so texts styled by different steps can be equal.
    // The loop relies on Font being the first and Link the last enum value.
    for (int a = Font; a <= Link; ++a) {
        if (runs(Attribute(a)).size() != other.runs(Attribute(a)).size())
            return false;
        const auto mine = runs(Attribute(a));
        const auto theirs = other.runs(Attribute(a));
        for (int i = 0; i < mine.size(); ++i) {
            if (!(mine[i].range == theirs[i].range) || mine[i].value != theirs[i].value)
                return false;
        }
    }
    return true;
}
