#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QWidget>

int runLayoutTests(int argc, char *argv[]);
int runItemCollectionViewTests(int argc, char *argv[]);
int runGridCollectionViewTests(int argc, char *argv[]);

// Sends one mouse event to widget as the window system would, with the
// buttons that are held after it.
inline void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &pos, Qt::MouseButton button,
    Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void click(QWidget *widget, const QPointF &pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, modifiers);
}

inline void doubleClick(QWidget *widget, const QPointF &pos)
{
    click(widget, pos);
    sendMouse(widget, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// Press at from, drag through the points, release at the last one.
inline void drag(QWidget *widget, const QPointF &from, const QList<QPointF> &through,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
    for (const QPointF &p : through)
        sendMouse(widget, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, modifiers);
    sendMouse(widget, QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last(), Qt::LeftButton,
        Qt::NoButton, modifiers);
}

// A scroll area without frame or scroll bars: the viewport is size.
inline void configureArea(QScrollArea &area, QSize size)
{
    area.setFrameShape(QFrame::NoFrame);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.resize(size);
}
