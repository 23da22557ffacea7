/*
 * Holds the state and colours of one cell and paints them as a single rounded shape. Each setter
 * stores its value and calls update(), which queues a repaint, so several changes made in a row
 * can share one paint. paintEvent reads the stored values afresh each time, and no drawn result is
 * kept between paints.
 */
#include "VXCollectionViewCell.h"

#include "VXCollectionViewLayoutAttributes.h"

#include <QPainter>
#include <QPainterPath>

VXCollectionViewCell::VXCollectionViewCell(QWidget *parent)
    : VXCollectionReusableView(parent)
{ }

void VXCollectionViewCell::setSelectable(bool selectable)
{
    m_selectable = selectable;
    update();
}

void VXCollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    if (!selected)
        m_highlighted = false;
    update();
}

void VXCollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void VXCollectionViewCell::setDragHighlighted(bool dragHighlighted)
{
    m_dragHighlighted = dragHighlighted;
    if (!dragHighlighted)
        m_highlighted = false;
    update();
}

void VXCollectionViewCell::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void VXCollectionViewCell::setHighlightedColor(const QColor &color)
{
    m_highlightedColor = color;
    update();
}

void VXCollectionViewCell::setHighlightedRingColor(const QColor &color)
{
    m_highlightedRingColor = color;
    update();
}

void VXCollectionViewCell::setSelectedColor(const QColor &color)
{
    m_selectedColor = color;
    update();
}

void VXCollectionViewCell::setSelectedRingColor(const QColor &color)
{
    m_selectedRingColor = color;
    update();
}

void VXCollectionViewCell::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void VXCollectionViewCell::setBorderWidth(double width)
{
    m_borderWidth = width;
    update();
}

void VXCollectionViewCell::prepareForReuse()
{
    m_selected = false;
    m_highlighted = false;
    m_selectable = false;
    m_highlightedColor = QColor();
    m_selectedColor = QColor();
    m_highlightedRingColor = QColor();
    m_selectedRingColor = QColor();
    update();
}

// The pen is centred on this path, so half of its width falls outside. With a border of 4 on a
// cell of 100 by 50 the shape is (1, 1, 98, 48): the outline reaches 1 past the cell's edge, where
// it is clipped, and 3 inside it.
QRectF VXCollectionViewCell::shapeRect() const
{
    return QRectF(
        m_borderWidth / 4, m_borderWidth / 4, width() - m_borderWidth / 2, height() - m_borderWidth / 2);
}

QString VXCollectionViewCell::description() const
{
    return QStringLiteral("<VXCollectionViewCell>{%1}").arg(VXStringFromRect(QRectF(geometry())));
}

void VXCollectionViewCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect(), m_cornerRadius, m_cornerRadius);
    if (m_backgroundColor.isValid())
        painter.fillPath(shape, m_backgroundColor);
    QColor ring;
    // A cell that is not selectable falls through to the hover branch even when m_selected is set.
    if (m_selectable && (m_selected || m_dragHighlighted)) {
        if (m_selectedColor.isValid())
            painter.fillPath(shape, m_selectedColor);
        ring = m_selectedRingColor;
    } else if (m_highlighted) {
        if (m_highlightedColor.isValid())
            painter.fillPath(shape, m_highlightedColor);
        ring = m_highlightedRingColor;
    }
    // ring is still invalid when neither state applies. The width test matters because a QPen of
    // width 0 draws a one-pixel line, not nothing.
    if (ring.isValid() && m_borderWidth > 0) {
        painter.setPen(QPen(ring, m_borderWidth));
        painter.drawPath(shape);
    }
}
