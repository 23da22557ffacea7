#include "DeviceClock.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

namespace {

QMutex clockLock;
std::shared_ptr<DeviceClock> &clockSlot()
{
    static std::shared_ptr<DeviceClock> clock = std::make_shared<DeviceClock>();
    return clock;
}

} // namespace

void DeviceClock::sleepFor(int msecs, const std::atomic<bool> *stop)
{
    // Short slices so a stop is seen promptly.
    QDeadlineTimer deadline(qMax(0, msecs));
    while (!deadline.hasExpired() && !(stop && stop->load()))
        QThread::msleep(
            static_cast<unsigned long>(qMin<qint64>(20, qMax<qint64>(1, deadline.remainingTime()))));
}

std::shared_ptr<DeviceClock> DeviceClock::current()
{
    QMutexLocker locker(&clockLock);
    return clockSlot();
}

void DeviceClock::setCurrent(std::shared_ptr<DeviceClock> clock)
{
    QMutexLocker locker(&clockLock);
    clockSlot() = clock ? std::move(clock) : std::make_shared<DeviceClock>();
}

void InstantDeviceClock::sleepFor(int msecs, const std::atomic<bool> *)
{
    m_elapsed += qMax(0, msecs);
}
