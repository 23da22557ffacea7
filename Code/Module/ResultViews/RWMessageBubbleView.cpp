/*
 * Paints a rounded bubble in layers: fill, optional picture, then border. The setters only store a
 * value and request a repaint; paintEvent() does all the work.
 */
#include "RWMessageBubbleView.h"

#include <QPainter>
#include <QPainterPath>

RWMessageBubbleView::RWMessageBubbleView(QWidget *parent)
    : QWidget(parent)
{ }

void RWMessageBubbleView::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void RWMessageBubbleView::setProportional(bool proportional)
{
    m_proportional = proportional;
    update();
}

void RWMessageBubbleView::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void RWMessageBubbleView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void RWMessageBubbleView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset puts the 1-pixel border on pixel centres, inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, m_background);
    if (!m_image.isNull()) {
        painter.setClipPath(path);
        if (m_proportional) {
            QSizeF size = m_image.size();
            // A 200 by 100 picture in a 100 by 100 area becomes 100 by 50, centred, with the fill
            // showing above and below.
            size.scale(r.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2,
                                  size.width(), size.height()),
                m_image);
        } else {
            painter.drawImage(r, m_image);
        }
        // The clip must end here, or it would cut off the outer half of the border.
        painter.setClipping(false);
    }
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.drawPath(path);
}
