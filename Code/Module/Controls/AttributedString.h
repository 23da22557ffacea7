#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <QUrl>
#include <QVariant>

// A character range: start position and length.
struct TextRange
{
    qint64 location = 0;
    qint64 length = 0;

    qint64 end() const { return location + length; }
    bool contains(qint64 index) const { return index >= location && index < end(); }
    bool operator==(const TextRange &) const = default;
};

// Styled text: a string with attribute spans (font, text colour, underline,
// underline colour, link). A later span overrides an earlier one where they
// overlap. A value type; the link field and the text helpers use it.
class AttributedString
{
public:
    enum Attribute { Font, ForegroundColor, Underline, UnderlineColor, Link };

    struct Run
    {
        TextRange range;
        QVariant value;
    };

    AttributedString() = default;
    explicit AttributedString(const QString &text);
    // From text-layout formats (font, text colour, underline, underline
    // colour, anchor address), as the list and detail views keep them.
    static AttributedString fromFormatRanges(
        const QString &text, const QList<QTextLayout::FormatRange> &ranges);

    const QString &string() const { return m_text; }
    qint64 length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Ranges are clipped to the text.
    void addAttribute(Attribute attribute, const QVariant &value, TextRange range);
    void setFont(const QFont &font, TextRange range) { addAttribute(Font, font, range); }
    void setForegroundColor(const QColor &color, TextRange range)
    {
        addAttribute(ForegroundColor, color, range);
    }
    void setUnderline(bool single, TextRange range) { addAttribute(Underline, single, range); }
    void setUnderlineColor(const QColor &color, TextRange range)
    {
        addAttribute(UnderlineColor, color, range);
    }
    void setLink(const QUrl &url, TextRange range) { addAttribute(Link, url, range); }
    void append(const AttributedString &other);
    TextRange fullRange() const { return {0, length()}; }

    // The value of an attribute at a position (invalid when unset).
    QVariant attributeAt(Attribute attribute, qint64 index) const;
    // Maximal runs of equal values of one attribute; positions without it are skipped.
    QList<Run> runs(Attribute attribute) const;
    // The formats for a text layout, over the whole text.
    QList<QTextLayout::FormatRange> formats() const;

    bool operator==(const AttributedString &other) const;

private:
    struct Span
    {
        Attribute attribute;
        TextRange range;
        QVariant value;
    };
    QString m_text;
    QList<Span> m_spans;
};
