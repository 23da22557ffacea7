/*
 * Draws a plain rectangular widget from stored fill, corner, border and shadow values. The setters
 * only store a value and call update(), so several changes made in a row can share one repaint.
 * paintEvent() reads them all and paints fill, shadow line and border in that order, which leaves
 * the border on top.
 */
#include "VXTView.h"

#include <QPainter>
#include <QPainterPath>

VXTView::VXTView(QWidget *parent)
    : QWidget(parent)
{ }

void VXTView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void VXTView::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    update();
}

void VXTView::setBorder(const QColor &color, double width)
{
    m_borderColor = color;
    m_borderWidth = std::max(0.0, width);
    update();
}

void VXTView::setShadow(const QColor &color, const QPoint &offset)
{
    m_shadowColor = color;
    m_shadowOffset = offset;
    update();
}

void VXTView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half the width lies on each side. A border of 2 insets the
    // path by 1, and the whole stroke stays inside the widget.
    const double inset = m_borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(
        QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius, m_cornerRadius);
    if (m_backgroundColor.isValid())
        painter.fillPath(path, m_backgroundColor);
    if (m_shadowColor.isValid() && !m_shadowOffset.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        // An offset of (0, -3) in a view 40 high gives a thickness of 3 and fills rows 37 to 39.
        const int thickness = std::max(std::abs(m_shadowOffset.y()), std::abs(m_shadowOffset.x()));
        if (m_shadowOffset.y() < 0)
            painter.fillRect(QRect(0, height() - thickness, width(), thickness), m_shadowColor);
        else if (m_shadowOffset.y() > 0)
            painter.fillRect(QRect(0, 0, width(), thickness), m_shadowColor);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    if (m_borderWidth > 0 && m_borderColor.isValid()) {
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.drawPath(path);
    }
}
