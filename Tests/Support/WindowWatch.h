#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Widget-test helpers for windows that open on their own.

// Runs action on the modal window once it shows (or with none after 10 s),
// for answering a window whose caller waits in its modal run.
inline void whenModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
        QWidget *modal = QApplication::activeModalWidget();
        if ((!modal || !modal->isVisible()) && !deadline->hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            action(modal);
    });
    timer->start();
}

// The visible top-level windows of a class with an object name.
template <typename T> QList<T *> visibleWindows(const QString &objectName)
{
    QList<T *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<T *>(w);
            window && window->objectName() == objectName && window->isVisible())
            found.append(window);
    }
    return found;
}

// Every window of a name that was shown while the recorder lived.
class ShowRecorder : public QObject
{
public:
    explicit ShowRecorder(const QString &name)
        : m_name(name)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ShowRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
    int shows = 0;
    // Runs as each such window shows, before it is painted.
    std::function<void()> onShow;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() && watched->objectName() == m_name) {
            ++shows;
            if (onShow)
                onShow();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_name;
};
