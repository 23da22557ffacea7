/*
 * Works out where a column header's title and sort arrow go, and paints them over the background
 * and lines. draw() takes its positions from titleRect() and arrowRect(), and an arrow that
 * follows the title is placed from titleRect() too. All three therefore need the same rectangle,
 * title and options to agree. Nothing is stored while drawing; what varies between calls comes in
 * through the arguments.
 */
#include "VXTableHeaderCell.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

VXTableHeaderCell::VXTableHeaderCell()
{
    m_font.setPixelSize(12);
}

QRect VXTableHeaderCell::titleRect(const QRect &rect, const QString &title, const DrawOptions &options) const
{
    const int lead = int(m_leadingOffset) + Padding;
    // Space is set aside below only for an arrow held at the far edge; otherwise the arrow is
    // placed from the finished title rectangle.
    const int arrowSpace
        = options.showSortArrow && options.arrow != SortArrow::None ? ArrowWidth + Padding : 0;
    // The leading offset counts from the right when reversed. A rect 100 wide with no offset
    // leaves 88, or 74 once a far-edge arrow takes its 8 + 6.
    QRect area = rect.adjusted(options.reverse ? Padding : lead, 0, options.reverse ? -lead : -Padding, 0);
    if (options.sortArrowRightAlign && arrowSpace) {
        if (options.reverse)
            area.setLeft(area.left() + arrowSpace);
        else
            area.setRight(area.right() - arrowSpace);
    }
    // The title gets 2 spare pixels but no more than the area, and a column too narrow for its
    // padding gives 0 instead of a negative width.
    const int textWidth
        = std::min(QFontMetrics(m_font).horizontalAdvance(title) + 2, std::max(0, area.width()));
    int x;
    // Centring a title 40 wide in an area 88 wide that starts at 6 gives x = 30. The reversed case
    // adds 1 because QRect::right() is the last pixel inside, not the edge after it.
    if (options.titleMiddleAlign)
        x = area.left() + (area.width() - textWidth) / 2;
    else if (options.reverse)
        x = area.right() + 1 - textWidth;
    else
        x = area.left();
    return QRect(x, rect.top(), textWidth, rect.height());
}

QRect VXTableHeaderCell::arrowRect(const QRect &rect, const QString &title, const DrawOptions &options) const
{
    // The empty rectangle is not valid, which is how draw() knows to skip the arrow.
    if (!options.showSortArrow || options.arrow == SortArrow::None)
        return {};
    const int y = rect.center().y() - 2;
    int x;
    if (options.sortArrowRightAlign) {
        x = options.reverse ? rect.left() + Padding : rect.right() - Padding - ArrowWidth;
    } else {
        const QRect t = titleRect(rect, title, options);
        // A title at x 6 and 40 wide has right() 45, so the arrow starts at 45 + 1 + 6 = 52.
        x = options.reverse ? t.left() - Padding - ArrowWidth : t.right() + 1 + Padding;
    }
    return QRect(x, y, ArrowWidth, 5);
}

void VXTableHeaderCell::draw(
    QPainter *painter, const QRect &rect, const QString &title, const DrawOptions &options) const
{
    // Paired with restore() at the end, so the font, pen and render hint set here do not reach the
    // caller's later drawing.
    painter->save();
    if (m_gradientColors.size() >= 2) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, m_gradientColors.at(0));
        gradient.setColorAt(1, m_gradientColors.at(1));
        painter->fillRect(rect, gradient);
    } else {
        painter->fillRect(rect, m_gradientColors.isEmpty() ? QColor(Qt::white) : m_gradientColors.first());
    }
    // A fully transparent line colour turns off both the separator and the bottom border.
    if (m_lineColor.alpha() > 0) {
        // Separator at the trailing edge, but not after the last column.
        if (!options.lastColumn) {
            const int x = options.reverse ? rect.left() : rect.right();
            painter->fillRect(QRect(x, rect.top() + 6, 1, std::max(0, rect.height() - 12)), m_lineColor);
        }
        if (options.bottomBorder)
            painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), m_lineColor);
    }
    painter->setFont(m_font);
    painter->setPen(m_textColor);
    const QRect t = titleRect(rect, title, options);
    const QString shown = QFontMetrics(m_font).elidedText(title, Qt::ElideRight, t.width());
    // Left alignment also serves the centred and reversed cases, since titleRect() has already
    // moved the rectangle.
    painter->drawText(t, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    const QRect a = arrowRect(rect, title, options);
    if (a.isValid()) {
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Ascending points up and descending points down. The added 1 makes up for QRect's
        // inclusive edges, so the triangle's base spans the full 8 pixels.
        if (options.arrow == SortArrow::Ascending) {
            path.moveTo(a.left(), a.bottom() + 1);
            path.lineTo(a.right() + 1, a.bottom() + 1);
            path.lineTo(a.center().x() + 0.5, a.top());
        } else {
            path.moveTo(a.left(), a.top());
            path.lineTo(a.right() + 1, a.top());
            path.lineTo(a.center().x() + 0.5, a.bottom() + 1);
        }
        path.closeSubpath();
        painter->fillPath(path, m_textColor);
    }
    painter->restore();
}
