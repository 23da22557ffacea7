#include "DeviceOperationQueue.h"

#include <QDeadlineTimer>

#include <atomic>

namespace {
std::atomic<bool> inlineMode{false};
}

DeviceOperationQueue::DeviceOperationQueue(const QString &name)
    : m_work(std::make_unique<DispatchQueue>(name + QStringLiteral(".work")))
    , m_reports(std::make_unique<DispatchQueue>(name + QStringLiteral(".reports")))
{
}

void DeviceOperationQueue::run(std::function<void()> work)
{
    if (isInline())
        work();
    else
        m_work->async(std::move(work));
}

void DeviceOperationQueue::report(std::function<void()> fn)
{
    if (isInline())
        fn();
    else
        m_reports->async(std::move(fn));
}

bool DeviceOperationQueue::waitForDone(int msecs)
{
    // Work first: it queues the last reports.
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    if (!m_work->waitForDone(deadline.isForever() ? -1 : int(deadline.remainingTime())))
        return false;
    return m_reports->waitForDone(deadline.isForever() ? -1 : int(deadline.remainingTime()));
}

void DeviceOperationQueue::setInline(bool on)
{
    inlineMode = on;
}

bool DeviceOperationQueue::isInline()
{
    return inlineMode.load();
}
