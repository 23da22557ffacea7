#include "DeviceOperationQueue.h"

#include <QDeadlineTimer>

#include <atomic>

namespace {
std::atomic<bool> inlineMode {false};
}

DeviceOperationQueue::DeviceOperationQueue(const QString &name)
    : m_work(std::make_unique<DispatchQueue>(name + QStringLiteral(".work")))
    , m_reports(std::make_unique<DispatchQueue>(name + QStringLiteral(".reports")))
{ }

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

void DeviceOperationQueue::release(QObject *receiver)
{
    if (!receiver)
        return;
    {
        // Marked first, so the reports queued behind the one being handed
        // over do not start and keep this waiting.
        std::lock_guard lock(m_releasedLock);
        m_released.removeIf([](const QPointer<QObject> &entry) { return entry.isNull(); });
        m_released.append(receiver);
    }
    std::lock_guard wait(m_deliveryLock);
}

bool DeviceOperationQueue::isReleased(const QObject *receiver) const
{
    if (!receiver)
        return true;
    std::lock_guard lock(m_releasedLock);
    for (const QPointer<QObject> &entry : m_released) {
        if (entry.data() == receiver)
            return true;
    }
    return false;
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
