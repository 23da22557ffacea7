/*
 * Shakes the window by animating its "pos" property through a list of key points around the
 * starting position.
 */
#include "QKShakeWindow.h"

#include <QPropertyAnimation>

#include <cmath>

void QKShakeWindow::beginShakeAnimation()
{
    if (m_animation) {
        // A shake already running keeps its origin; the new one starts there.
        m_animation->stop();
        move(m_origin);
        delete m_animation;
    }
    m_origin = pos();
    const double x = m_origin.x();
    const int y = m_origin.y();
    // A window 440 wide gives 4.4, rounded to 4 pixels each way.
    const double offset = width() * double(0.01f);
    QList<QPoint> path;
    path.append(m_origin);
    for (int i = 0; i < 20; ++i) {
        path.append(QPoint(int(std::lround(x - offset)), y));
        path.append(QPoint(int(std::lround(x + offset)), y));
    }
    path.append(m_origin);

    auto *animation = new QPropertyAnimation(this, "pos", this);
    animation->setDuration(500);
    // The 42 points make 41 equal steps, about 12 ms each.
    for (int i = 0; i < path.size(); ++i)
        animation->setKeyValueAt(double(i) / double(path.size() - 1), path.at(i));
    const QPoint origin = m_origin;
    connect(animation, &QAbstractAnimation::finished, this, [this, origin] { move(origin); });
    m_animation = animation;
    // Emitted before the start, so listeners can connect first.
    Q_EMIT shakeStarted(animation);
    animation->start();
}
