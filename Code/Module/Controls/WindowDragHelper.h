#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves the top-level window of a view while the user drags on the view's
// background. Asks the window system first; where it cannot move windows
// itself the window follows the pointer.
class WindowDragHelper
{
public:
    // Call from mousePressEvent / mouseMoveEvent / mouseReleaseEvent; each
    // answers whether it handled the event.
    bool press(QWidget *view, QMouseEvent *event);
    bool move(QWidget *view, QMouseEvent *event);
    bool release(QWidget *view, QMouseEvent *event);
    // Starts moving the window now, as if the left button had been pressed
    // at globalPressed (for views that start a move only once the pointer
    // has travelled, so a press stays free for a double click).
    void start(QWidget *view, const QPoint &globalPressed);

private:
    bool m_dragging = false;
    QPoint m_offset;
};
