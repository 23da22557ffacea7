/*
 * Filters the events of a widget, which also owns the filter, and calls the stored function at
 * each Show event, then lets the event through to the widget.
 */
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

// Runs a function just before the watched widget is shown.
class ShowWatcher : public QObject
{
public:
    ShowWatcher(QObject *watched, std::function<void()> onShow)
        : QObject(watched)
        , m_onShow(std::move(onShow))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Show && m_onShow)
            m_onShow();
        return false;
    }

private:
    std::function<void()> m_onShow;
};
