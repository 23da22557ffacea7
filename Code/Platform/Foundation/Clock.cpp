/*
 * Holds one clock per room and hands it out under a lock, and implements both the real clock and
 * the manual one. The real clock leans on Qt timers and short thread sleeps. The manual clock
 * keeps its own time: calls queue up in a list that only the GUI thread touches, while sleeping
 * threads wait on a condition. Advancing it runs the due calls one by one and wakes sleepers each
 * time the time is set.
 */
#include "Clock.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

QMutex slotsLock;

std::shared_ptr<Clock> &installed(Clock::Room room)
{
    // Built on first use with a real clock in every room, so no slot starts null. The reference
    // returned must be used under slotsLock.
    static std::array<std::shared_ptr<Clock>, Clock::RoomCount> clocks = [] {
        std::array<std::shared_ptr<Clock>, Clock::RoomCount> real;
        for (std::shared_ptr<Clock> &clock : real)
            clock = std::make_shared<Clock>();
        return real;
    }();
    return clocks[std::size_t(room)];
}

} // namespace

void Clock::after(int msecs, QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(msecs, context, std::move(fn));
}

void Clock::sleepFor(int msecs, const std::atomic<bool> *stop)
{
    // Short slices so a stop is seen promptly.
    QDeadlineTimer deadline(qMax(0, msecs));
    while (!deadline.hasExpired() && !(stop && stop->load()))
        QThread::msleep(
            static_cast<unsigned long>(qMin<qint64>(20, qMax<qint64>(1, deadline.remainingTime()))));
}

qint64 Clock::now() const
{
    // Shared by all real clocks and started by the first call, so times count from that moment.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

std::shared_ptr<Clock> Clock::current(Room room)
{
    QMutexLocker locker(&slotsLock);
    return installed(room);
}

void Clock::setCurrent(Room room, std::shared_ptr<Clock> clock)
{
    QMutexLocker locker(&slotsLock);
    installed(room) = clock ? std::move(clock) : std::make_shared<Clock>();
}

ManualClock::ManualClock(Sleeps sleeps)
    : m_sleeps(sleeps)
{ }

void ManualClock::after(int msecs, QObject *context, std::function<void()> fn)
{
    // The running order number breaks ties, so calls due at the same millisecond run in the order
    // they were scheduled.
    m_calls.push_back({now() + std::max(0, msecs), m_order++, context, std::move(fn)});
}

void ManualClock::sleepFor(int msecs, const std::atomic<bool> *stop)
{
    if (msecs <= 0)
        return;
    QMutexLocker locker(&m_lock);
    if (m_sleeps == Sleeps::PassAtOnce) {
        m_now += msecs;
        return;
    }
    const qint64 due = m_now + msecs;
    ++m_sleepers;
    const auto entry = m_sleeperDues.insert(due);
    m_changed.wakeAll();
    // Changing the stop flag does not signal the condition, so the wait ends every 20 ms to look
    // at it again.
    while (!m_released && m_now < due && !(stop && stop->load()))
        m_changed.wait(&m_lock, QDeadlineTimer(20));
    // Erasing by iterator removes one entry; erasing by value would also drop other sleepers due
    // at the same time.
    m_sleeperDues.erase(entry);
    --m_sleepers;
}

qint64 ManualClock::now() const
{
    QMutexLocker locker(&m_lock);
    return m_now;
}

int ManualClock::pending() const
{
    return int(std::count_if(
        m_calls.begin(), m_calls.end(), [](const Call &call) { return !call.context.isNull(); }));
}

int ManualClock::sleepers() const
{
    QMutexLocker locker(&m_lock);
    return m_sleepers;
}

qint64 ManualClock::nextDue() const
{
    QMutexLocker locker(&m_lock);
    qint64 due = m_sleeperDues.empty() ? -1 : *m_sleeperDues.begin();
    for (const Call &call : m_calls) {
        if (due < 0 || call.due < due)
            due = call.due;
    }
    return due < 0 ? m_now : due;
}

void ManualClock::releaseAll()
{
    QMutexLocker locker(&m_lock);
    m_released = true;
    m_changed.wakeAll();
}

void ManualClock::setNow(qint64 now)
{
    QMutexLocker locker(&m_lock);
    m_now = now;
    m_changed.wakeAll();
}

void ManualClock::advance(int msecs)
{
    const qint64 end = now() + std::max(0, msecs);
    for (;;) {
        // The earliest call due by the end; calls it schedules join the run.
        auto next = std::min_element(m_calls.begin(), m_calls.end(),
            [](const Call &a, const Call &b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        if (next == m_calls.end() || next->due > end)
            break;
        // The call is taken out of the list before it runs, because it may schedule another, and
        // growing the vector would invalidate the iterator.
        Call call = std::move(*next);
        m_calls.erase(next);
        // Time stands at the call's own due time while it runs: a call due at 30 that schedules
        // another after 10 gets 40, which still runs if this advance ends at 40 or later.
        setNow(call.due);
        if (call.context)
            call.fn();
    }
    setNow(end);
}
