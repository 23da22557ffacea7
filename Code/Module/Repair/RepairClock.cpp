#include "RepairClock.h"

#include <QTimer>

#include <algorithm>

namespace {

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

std::shared_ptr<RepairClock> RepairClock::current()
{
    return clockInUse();
}

void RepairClock::setCurrent(std::shared_ptr<RepairClock> clock)
{
    clockInUse() = clock ? std::move(clock) : std::make_shared<RepairClock>();
}

void ManualRepairClock::after(int msecs, QObject *context, std::function<void()> fn)
{
    m_calls.push_back({m_now + std::max(0, msecs), m_order++, context, std::move(fn)});
}

void ManualRepairClock::advance(int msecs)
{
    const qint64 end = m_now + std::max(0, msecs);
    for (;;) {
        // The earliest call due by the end; calls it schedules join the run.
        auto next = std::min_element(m_calls.begin(), m_calls.end(),
            [](const Call &a, const Call &b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        if (next == m_calls.end() || next->due > end)
            break;
        Call call = std::move(*next);
        m_calls.erase(next);
        m_now = call.due;
        if (call.context)
            call.fn();
    }
    m_now = end;
}
