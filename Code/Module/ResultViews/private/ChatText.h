#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>

class QPainter;

// Measuring and drawing of the plain texts of chat bubbles, one layout for
// both so a bubble is always as large as the text drawn in it. Line breaks in
// the text are kept; lines wrap at word boundaries, and a word longer than
// the line (an address, a row of emoji) wraps inside the word instead of
// running out of its bubble. The text is never read as markup.
namespace ChatText {

// Size of the text laid out in the font within the width (0 × 0 for the
// empty text).
QSizeF measure(const QFont &font, qreal maxWidth, const QString &text);

// Draws the text from the top left of rect, wrapped to its width and clipped
// to its height; formats (ranges of the text, such as the search highlight)
// are drawn over it.
void draw(QPainter *painter, const QRectF &rect, const QFont &font, const QColor &color, const QString &text,
    const QList<QTextLayout::FormatRange> &formats = {});

// The ranges that mark the search term in the text.
QList<QTextLayout::FormatRange> searchHighlight(const QString &text);

// The one line of text, with "…" in place of its tail when it is wider than
// the width.
QString elided(const QFont &font, qreal width, const QString &text);

} // namespace ChatText
