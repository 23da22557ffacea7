/*
 * Paints a vertical black fade over the whole widget, alpha rising from 0 to 255. Mouse events
 * pass through to what lies beneath the strip.
 */
#include "PreviewGradientView.h"

#include <QLinearGradient>
#include <QPainter>

PreviewGradientView::PreviewGradientView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PreviewGradientView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.save();
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, 255));
    painter.fillRect(rect(), gradient);
    painter.restore();
}
