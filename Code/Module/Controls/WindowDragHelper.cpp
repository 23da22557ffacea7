#include "WindowDragHelper.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool WindowDragHelper::press(QWidget *view, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return false;
    QWidget *top = view->window();
    m_dragging = false;
    if (QWindow *handle = top->windowHandle(); handle && handle->startSystemMove())
        return true;
    m_dragging = true;
    m_offset = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
    return true;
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
