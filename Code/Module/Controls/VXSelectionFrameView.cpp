/*
 * Paints a dimmed, outlined box over the widget's whole area, so its size alone decides what is
 * drawn.
 */
#include "VXSelectionFrameView.h"

#include <QPainter>

#include <cmath>

VXSelectionFrameView::VXSelectionFrameView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXSelectionFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Half-pixel insets centre the pen on pixels: width 100 gives edges at 0.5 and 99.5.
    const QRectF r(0.5, 0.5, std::floor(float(width())) - 1, std::floor(float(height())) - 1);
    painter.fillRect(r, QColor::fromRgbF(0, 0, 0, 0.15f));
    painter.setPen(QPen(Qt::white, 1.0));
    painter.drawRect(r);
}
