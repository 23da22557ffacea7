/*
 * Paints its own background by filling the exposed area with white on each paint event.
 */
#include "RepairSystemBaseView.h"

#include <QPaintEvent>
#include <QPainter>

RepairSystemBaseView::RepairSystemBaseView(QWidget *parent)
    : QWidget(parent)
{ }

void RepairSystemBaseView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
}
