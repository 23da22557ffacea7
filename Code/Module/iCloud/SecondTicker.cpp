/*
 * Gives a countdown its beat, from a repeating QTimer or from a clock moved by hand. create() asks
 * the installed factory first, so a factory set later leaves tickers already made as they are.
 */
#include "SecondTicker.h"

#include <QTimer>

namespace {
SecondTicker::Factory &factory()
{
    static SecondTicker::Factory instance;
    return instance;
}
} // namespace

SecondTicker *SecondTicker::create(QObject *parent)
{
    if (factory())
        return factory()(parent);
    return new TimerSecondTicker(parent);
}

void SecondTicker::setFactoryForTesting(Factory f)
{
    factory() = std::move(f);
}

TimerSecondTicker::TimerSecondTicker(QObject *parent)
    : SecondTicker(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &SecondTicker::tick);
}

void TimerSecondTicker::start()
{
    m_timer->start();
    Q_EMIT tick();
}

void TimerSecondTicker::pause()
{
    m_timer->stop();
}

bool TimerSecondTicker::isRunning() const
{
    return m_timer->isActive();
}

void ManualSecondTicker::start()
{
    m_running = true;
    Q_EMIT tick();
}

void ManualSecondTicker::advance(int seconds)
{
    // The running flag is read before each tick, so advance(10) gives three ticks if a slot pauses
    // on the third.
    for (int i = 0; i < seconds && m_running; ++i)
        Q_EMIT tick();
}
