/*
 * Turns enter, move and leave events into a single mouseEntered or mouseExited per change of
 * m_hover, so repeated events of one kind emit nothing.
 */
#include "RightGridBaseView.h"

#include <QCursor>
#include <QEnterEvent>

RightGridBaseView::RightGridBaseView(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, move events arrive only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

bool RightGridBaseView::mouseIsInside() const
{
    return window() && isVisible() && visibleRegion().contains(mapFromGlobal(QCursor::pos()));
}

void RightGridBaseView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_hover) {
        m_hover = true;
        update();
        Q_EMIT mouseEntered();
    }
}

void RightGridBaseView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    // Catches a pointer already inside when no enter event set the flag.
    if (!m_hover && mouseIsInside()) {
        m_hover = true;
        update();
        Q_EMIT mouseEntered();
    }
}

void RightGridBaseView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hover) {
        m_hover = false;
        update();
        Q_EMIT mouseExited();
    }
}
