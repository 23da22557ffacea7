#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;

// The look of one column header: a vertical gradient (top first), a line
// colour for the separators and the bottom border, the title's font and
// colour, and a leading offset of the title. Drawn by VXTableView's header.
class VXTableHeaderCell
{
public:
    enum class SortArrow { None, Ascending, Descending };
    struct DrawOptions
    {
        SortArrow arrow = SortArrow::None;
        bool showSortArrow = true;
        bool sortArrowRightAlign = false;
        bool titleMiddleAlign = false;
        bool bottomBorder = false;
        bool reverse = false; // right to left: the title keeps to the right
        bool lastColumn = false;
    };

    VXTableHeaderCell();

    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color) { m_lineColor = color; }
    // Two colours, top and bottom; one colour fills flat; none: white.
    QList<QColor> gradientColors() const { return m_gradientColors; }
    void setGradientColors(const QList<QColor> &colors) { m_gradientColors = colors; }
    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color) { m_textColor = color; }
    double leadingOffset() const { return m_leadingOffset; }
    void setLeadingOffset(double offset) { m_leadingOffset = offset; }

    // Where the title goes inside rect, and where the arrow goes.
    QRect titleRect(const QRect &rect, const QString &title, const DrawOptions &options) const;
    QRect arrowRect(const QRect &rect, const QString &title, const DrawOptions &options) const;
    void draw(QPainter *painter, const QRect &rect, const QString &title, const DrawOptions &options) const;

    static constexpr int ArrowWidth = 8;
    static constexpr int Padding = 6;

private:
    QColor m_lineColor {0xD9, 0xD9, 0xD9};
    QList<QColor> m_gradientColors {QColor(0xFE, 0xFE, 0xFE), QColor(0xF2, 0xF2, 0xF2)};
    QFont m_font;
    QColor m_textColor {0x33, 0x33, 0x33};
    double m_leadingOffset = 0;
};
