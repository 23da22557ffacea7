/*
 * Provides the real clock, built on Qt timers and thread sleeps, and a manual one whose time moves
 * only when advance is called. One shared instance is in use at a time, swapped under clockLock.
 * In the manual clock, m_lock covers the time and the sleepers that background threads touch,
 * while the queue of calls has no lock and belongs to the GUI thread.
 */
#include "RepairClock.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

QMutex clockLock;

// Built on first use. Callers hold clockLock, since the reference gives direct access to the
// shared pointer.
std::shared_ptr<RepairClock> &clockInUse()
{
    static std::shared_ptr<RepairClock> clock = std::make_shared<RepairClock>();
    return clock;
}

} // namespace

void RepairClock::after(int msecs, QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(msecs, context, std::move(fn));
}

void RepairClock::sleepFor(int msecs, const std::atomic<bool> *stop)
{
    // Short slices so a stop is seen promptly.
    QDeadlineTimer deadline(qMax(0, msecs));
    // A 50 ms pause sleeps about 20, 20 and 10 ms. The lower bound of 1 keeps the last slice from
    // becoming a sleep of 0, which would spin.
    while (!deadline.hasExpired() && !(stop && stop->load()))
        QThread::msleep(
            static_cast<unsigned long>(qMin<qint64>(20, qMax<qint64>(1, deadline.remainingTime()))));
}

// Returns a shared copy, so a clock replaced meanwhile lives on until its last user lets go.
std::shared_ptr<RepairClock> RepairClock::current()
{
    QMutexLocker locker(&clockLock);
    return clockInUse();
}

void RepairClock::setCurrent(std::shared_ptr<RepairClock> clock)
{
    QMutexLocker locker(&clockLock);
    clockInUse() = clock ? std::move(clock) : std::make_shared<RepairClock>();
}

void ManualRepairClock::after(int msecs, QObject *context, std::function<void()> fn)
{
    // The rising order number keeps calls with the same due time in the order they were scheduled.
    m_calls.push_back({now() + std::max(0, msecs), m_order++, context, std::move(fn)});
}

void ManualRepairClock::sleepFor(int msecs, const std::atomic<bool> *stop)
{
    if (msecs <= 0)
        return;
    QMutexLocker locker(&m_lock);
    const qint64 due = m_now + msecs;
    ++m_sleepers;
    const auto entry = m_sleeperDues.insert(due);
    m_changed.wakeAll();
    // Setting *stop does not signal m_changed, so the wait ends every 20 ms to look at the flag
    // again.
    while (!m_released && m_now < due && !(stop && stop->load()))
        m_changed.wait(&m_lock, QDeadlineTimer(20));
    // Erases by iterator, not by value: two sleepers may share a due time, and only this one's
    // entry may go.
    m_sleeperDues.erase(entry);
    --m_sleepers;
}

// With sleepers due at 300 and 500 and a call due at 400 it gives 300. It reads m_now directly
// because now() would lock the non-recursive m_lock again.
qint64 ManualRepairClock::nextDue() const
{
    QMutexLocker locker(&m_lock);
    qint64 due = m_sleeperDues.empty() ? -1 : *m_sleeperDues.begin();
    for (const Call &call : m_calls) {
        if (due < 0 || call.due < due)
            due = call.due;
    }
    return due < 0 ? m_now : due;
}

int ManualRepairClock::sleepers() const
{
    QMutexLocker locker(&m_lock);
    return m_sleepers;
}

qint64 ManualRepairClock::now() const
{
    QMutexLocker locker(&m_lock);
    return m_now;
}

void ManualRepairClock::setNow(qint64 now)
{
    QMutexLocker locker(&m_lock);
    m_now = now;
    m_changed.wakeAll();
}

void ManualRepairClock::releaseAll()
{
    QMutexLocker locker(&m_lock);
    m_released = true;
    m_changed.wakeAll();
}

// If a call due at 100 schedules itself again every 100, advance(250) from 0 runs it at 100 and
// 200, leaves the one due at 300 pending and ends at 250.
void ManualRepairClock::advance(int msecs)
{
    const qint64 end = now() + std::max(0, msecs);
    for (;;) {
        // The earliest call due by the end; calls it schedules join the run.
        auto next = std::min_element(m_calls.begin(), m_calls.end(),
            [](const Call &a, const Call &b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        if (next == m_calls.end() || next->due > end)
            break;
        // Taken out of the queue before it runs, because fn may call after(), which can move the
        // vector's elements. m_lock is not held while fn runs, so fn may use the clock.
        Call call = std::move(*next);
        m_calls.erase(next);
        setNow(call.due);
        if (call.context)
            call.fn();
    }
    setNow(end);
}
