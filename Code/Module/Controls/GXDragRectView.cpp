/*
 * Paints a translucent band over the rectangle last given to setDragRect(), which schedules the
 * repaint; an empty rectangle paints nothing.
 */
#include "GXDragRectView.h"

#include <QPainter>

GXDragRectView::GXDragRectView(QWidget *parent)
    : GXFlippedView(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GXDragRectView::setDragRect(const QRectF &rect)
{
    m_dragRect = rect;
    update();
}

void GXDragRectView::paintEvent(QPaintEvent *)
{
    if (m_dragRect.isEmpty())
        return;
    QPainter painter(this);
    const QColor colour(22, 149, 247, 128);
    painter.fillRect(m_dragRect, colour);
    painter.setPen(QPen(colour, 1.0));
    // A 1-wide pen is centred on its path, so the inset keeps the frame inside the fill: edges 10
    // and 20 are stroked along 10.5 and 19.5.
    painter.drawRect(m_dragRect.adjusted(0.5, 0.5, -0.5, -0.5));
}
