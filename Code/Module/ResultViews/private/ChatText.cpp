/*
 * Wraps, measures, draws and shortens plain text with QTextLayout. Measuring and drawing pass
 * through the same newline conversion and the same line loop, so equal font and width give equal
 * line breaks. No state is kept between calls: each builds its own layout. The search ranges index
 * the caller's text and can go straight to drawing, because the conversion keeps the length.
 */
#include "ChatText.h"

#include "AppShared/KPMCommonFunction.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace {

// Line breaks of any kind become line separators, which the text layout
// breaks at; the length stays the same so ranges of the text still apply
// (the carriage return of a CR LF pair becomes a zero-width space).
QString layoutText(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        // The look-ahead sees the next character before the loop rewrites it. "a\r\nb" becomes a,
        // U+200B, U+2028, b: still four characters, with one break instead of two.
        if (c == QLatin1Char('\r'))
            out[i] = (i + 1 < out.size() && out.at(i + 1) == QLatin1Char('\n')) ? QChar(0x200B)
                                                                                : QChar(QChar::LineSeparator);
        else if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator)
            out[i] = QChar::LineSeparator;
    }
    return out;
}

// Lays the text out and calls lineBlock for each line with its top.
template <typename Block>
QSizeF layout(QTextLayout &textLayout, const QFont &font, qreal maxWidth, Block lineBlock)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    textLayout.setTextOption(option);
    textLayout.setFont(font);
    const qreal leading = QFontMetricsF(font).leading();
    // Starting one leading below zero cancels the leading added before the first line, so leading
    // counts between lines only. With leading 2 and three lines of 16 the height is 3 × 16 + 2 × 2
    // = 52. With no line at all it stays negative, hence the clamp to 0 at the end.
    qreal height = -leading;
    qreal width = 0;
    textLayout.beginLayout();
    for (;;) {
        QTextLine line = textLayout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(maxWidth);
        height += leading;
        line.setPosition(QPointF(0, height));
        lineBlock(line);
        height += line.height();
        width = qMax(width, line.naturalTextWidth());
    }
    textLayout.endLayout();
    return QSizeF(qMin(width, maxWidth), qMax<qreal>(height, 0));
}

} // namespace

QSizeF ChatText::measure(const QFont &font, qreal maxWidth, const QString &text)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    QTextLayout textLayout(layoutText(text));
    return layout(textLayout, font, maxWidth, [](QTextLine &) {});
}

void ChatText::draw(QPainter *painter, const QRectF &rect, const QFont &font, const QColor &color,
    const QString &text, const QList<QTextLayout::FormatRange> &formats)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    QTextLayout textLayout(layoutText(text));
    layout(textLayout, font, rect.width(), [](QTextLine &) {});
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    painter->setPen(color);
    painter->setFont(font);
    // The formats go in as selections at draw time, after the lines are set, so a highlight cannot
    // move a line break away from what was measured.
    textLayout.draw(painter, rect.topLeft(), QList<QTextLayout::FormatRange>(formats));
    painter->restore();
}

QString ChatText::elided(const QFont &font, qreal width, const QString &text)
{
    QString line = text;
    // Replaced one for one, so a CR LF pair leaves two spaces.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QFontMetricsF(font).elidedText(line, Qt::ElideRight, width);
}

QList<QTextLayout::FormatRange> ChatText::searchHighlight(const QString &text)
{
    if (KPMCommonFunction::searchConditionString().isEmpty())
        return {};
    return KPMCommonFunction::setupSearchConditionHighlight(QVariant(text)).ranges;
}
