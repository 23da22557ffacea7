#pragma once

#include "FullSizeWindow.h"

#include <QPointer>
#include <QPropertyAnimation>

// A window that can shake sideways once, like a rejected password field.
class QKShakeWindow : public FullSizeWindow
{
    Q_OBJECT
public:
    using FullSizeWindow::FullSizeWindow;

    // Runs the window 1 % of its width left and right of its position, 20
    // times, within half a second, and leaves it where it started. A shake
    // still running is replaced.
    void beginShakeAnimation();
    // The running (or last) shake; tests watch it.
    QPropertyAnimation *shakeAnimation() const { return m_animation; }

Q_SIGNALS:
    void shakeStarted(QPropertyAnimation *animation);

private:
    QPointer<QPropertyAnimation> m_animation;
    QPoint m_origin;
};
