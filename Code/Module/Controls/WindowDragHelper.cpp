/*
 * Drags a window in one of two ways. start offers the drag to the window system, and only if that
 * declines does it set m_dragging, the flag without which move and release ignore events.
 */
#include "WindowDragHelper.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool WindowDragHelper::press(QWidget *view, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    start(view, event->globalPosition().toPoint());
    return true;
}

void WindowDragHelper::start(QWidget *view, const QPoint &globalPressed)
{
    QWidget *top = view->window();
    m_dragging = false;
    if (QWindow *handle = top->windowHandle(); handle && handle->startSystemMove())
        return;
    m_dragging = true;
    // Measured from the frame corner, because QWidget::move positions the frame: pressed at (120,
    // 90) with the frame at (100, 50), the offset is (20, 40).
    m_offset = globalPressed - top->frameGeometry().topLeft();
}

bool WindowDragHelper::move(QWidget *view, QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return false;
    view->window()->move(event->globalPosition().toPoint() - m_offset);
    return true;
}

bool WindowDragHelper::release(QWidget *, QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return false;
    m_dragging = false;
    return true;
}
