/*
 * Animates a number along an easing curve using a repeating timer. fromNumber() stores the run and
 * starts the timer, each tick lets changeNumber() add the time that really passed, and
 * computeNumber() maps that time to a value. When the duration is reached, the timer is dropped
 * and the blocks get the exact end value.
 */
#include "RWCounterEngine.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cmath>

// The ends are returned as they are because the exponentials only come close: at 0 the formula
// would give about 0.0005. Both halves meet at 0.5, and t = 0.25 gives about 0.016.
double RWBufferFunctionEaseInOut(double t)
{
    if (t == 0 || t == 1)
        return t;
    if (t < 0.5)
        return 0.5 * std::pow(2, 20 * t - 10);
    return 1 - 0.5 * std::pow(2, 10 - 20 * t);
}

double RWBufferFunctionEaseIn(double t)
{
    return t == 0 ? t : std::pow(2, 10 * (t - 1));
}

double RWBufferFunctionEaseOut(double t)
{
    return t == 1 ? 1 : 1 - std::pow(2, -10 * t);
}

double RWBufferFunctionLinear(double t)
{
    return t;
}

RWCounterEngine::RWCounterEngine(QObject *parent)
    : QObject(parent)
{ }

RWCounterEngine::~RWCounterEngine()
{
    cleanTimer();
}

RWCounterEngine *RWCounterEngine::counterEngine(QObject *parent)
{
    return new RWCounterEngine(parent);
}

double RWCounterEngine::mediaTime() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1e9;
}

void RWCounterEngine::fromNumber(double starNumber, double endNumber, double durationTime,
    quint64 animationOptions, const NumberBlock &currentNumber, const NumberBlock &completion)
{
    cleanTimer();
    // With nothing to animate, the blocks given are called before this returns; they are not
    // stored and no timer starts.
    if (starNumber == endNumber) {
        if (currentNumber)
            currentNumber(endNumber);
        if (completion)
            completion(endNumber);
        return;
    }
    m_starNumber = starNumber;
    m_endNumber = endNumber;
    m_durationTime = durationTime;
    setAnimationOptions(animationOptions);
    if (currentNumber)
        m_currentNumber = currentNumber;
    if (completion)
        m_completion = completion;
    m_lastTime = mediaTime();

    // The first tick comes at once, then every 33,333,336 ns.
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The interval of 0 serves the first tick only; the conversion to whole milliseconds then
        // makes it 33.
        if (m_timer && m_timer->interval() == 0)
            m_timer->setInterval(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(33333336)));
        changeNumber();
    });
    m_timer->start();
}

void RWCounterEngine::setAnimationOptions(quint64 animationOptions)
{
    switch (animationOptions) {
    case RWCounterAnimationOptionEaseInOut:
        m_currentBufferFunction = RWBufferFunctionEaseInOut;
        break;
    case RWCounterAnimationOptionEaseIn:
        m_currentBufferFunction = RWBufferFunctionEaseIn;
        break;
    case RWCounterAnimationOptionEaseOut:
        m_currentBufferFunction = RWBufferFunctionEaseOut;
        break;
    case RWCounterAnimationOptionLinear:
        m_currentBufferFunction = RWBufferFunctionLinear;
        break;
    default:
        break;
    }
}

void RWCounterEngine::changeNumber()
{
    const double now = mediaTime();
    // Adding measured time means a late tick jumps ahead instead of lengthening the run.
    m_progressTime += now - m_lastTime;
    m_lastTime = now;
    if (m_progressTime >= m_durationTime) {
        // Dropped before the blocks run, so they already see isRunning() as false.
        cleanTimer();
        if (m_currentNumber)
            m_currentNumber(m_endNumber);
        if (m_completion)
            m_completion(m_endNumber);
        return;
    }
    if (m_currentNumber)
        m_currentNumber(computeNumber());
}

// From 0 to 200 over 2 seconds, linear, 0.5 seconds in: fraction 0.25, value 50. A duration of 0
// counts as finished.
double RWCounterEngine::computeNumber() const
{
    const double fraction = m_durationTime > 0 ? m_progressTime / m_durationTime : 1;
    return m_starNumber + m_currentBufferFunction(fraction) * (m_endNumber - m_starNumber);
}

void RWCounterEngine::cleanTimer()
{
    if (!m_timer)
        return;
    m_timer->stop();
    // deleteLater() is needed because this can run inside the timer's own timeout signal.
    m_timer->deleteLater();
    m_timer = nullptr;
    m_progressTime = 0;
}
