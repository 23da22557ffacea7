/*
 * Draws the ring and runs its spinner: a single timer, alive only while the widget is shown,
 * advances the angle that paintEvent uses when the progress is negative.
 */
#include "VXFCircleProgress.h"

#include <QPainter>
#include <QTimerEvent>

VXFCircleProgress::VXFCircleProgress(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void VXFCircleProgress::setColors(const QColor &background, const QColor &progress)
{
    m_background = background;
    m_color = progress;
    update();
}

void VXFCircleProgress::setProgress(double progress)
{
    m_progress = progress < 0 ? -1 : qMin(progress, 1.0);
    update();
}

void VXFCircleProgress::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.setPen(QPen(m_background, 3));
    painter.drawEllipse(ring);
    painter.setPen(QPen(m_color, 3, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree anticlockwise from three o'clock, so 90 * 16 starts at
    // the top and a negative span runs clockwise: a progress of 0.25 gives -1440, a quarter turn.
    if (m_progress < 0)
        painter.drawArc(ring, (90 - m_angle) * 16, -90 * 16);
    else
        painter.drawArc(ring, 90 * 16, -int(m_progress * 360 * 16));
}

void VXFCircleProgress::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    // Twelve degrees every 40 ms make a full turn in 1.2 seconds. With a known progress the angle
    // still advances, but no repaint is asked for.
    m_angle = (m_angle + 12) % 360;
    if (m_progress < 0)
        update();
}

void VXFCircleProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_timer)
        m_timer = startTimer(40);
}

void VXFCircleProgress::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
}
