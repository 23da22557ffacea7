/*
 * Keeps one shared clock that can be replaced, and implements a second clock that is moved by
 * hand. The real clock passes its actions to QTimer; the manual one queues them with a due time
 * and runs them only inside advance.
 */
#include "DeviceScreenClock.h"

#include <QTimer>

#include <algorithm>

namespace {

std::shared_ptr<DeviceScreenClock> &installed()
{
    static std::shared_ptr<DeviceScreenClock> clock;
    return clock;
}

} // namespace

void DeviceScreenClock::singleShot(int msecs, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(msecs, context, std::move(action));
}

std::shared_ptr<DeviceScreenClock> DeviceScreenClock::current()
{
    std::shared_ptr<DeviceScreenClock> &clock = installed();
    // Made on first use, and again after setCurrent(nullptr) has emptied the slot.
    if (!clock)
        clock = std::make_shared<DeviceScreenClock>();
    return clock;
}

void DeviceScreenClock::setCurrent(std::shared_ptr<DeviceScreenClock> clock)
{
    installed() = std::move(clock);
}

void ManualScreenClock::singleShot(int msecs, QObject *context, std::function<void()> action)
{
    // A negative wait counts as 0; the running order number lets actions due at the same moment
    // run in the order they were added.
    m_pending.append({m_now + qMax(0, msecs), m_order++, context, std::move(action)});
}

void ManualScreenClock::advance(int msecs)
{
    const qint64 target = m_now + qMax(0, msecs);
    for (;;) {
        auto next
            = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
                  return a.due != b.due ? a.due < b.due : a.order < b.order;
              });
        if (next == m_pending.end() || next->due > target)
            break;
        // Copied and erased before it runs, because the action may append to m_pending and so
        // invalidate the iterator.
        const Pending due = *next;
        m_pending.erase(next);
        // Time stands at the due moment while the action runs. In advance(100) from 0, an action
        // due at 30 that schedules 50 more is followed by one at 80 in the same call; had it
        // scheduled 80, that one would wait at 110.
        m_now = due.due;
        if (due.context)
            due.action();
    }
    m_now = target;
}

int ManualScreenClock::pendingCount() const
{
    return int(std::count_if(
        m_pending.begin(), m_pending.end(), [](const Pending &p) { return !p.context.isNull(); }));
}
