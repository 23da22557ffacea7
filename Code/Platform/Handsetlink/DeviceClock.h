#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// The clock the device layer waits on between the steps of an operation.
// Tests install InstantDeviceClock so scripted delays pass at once.
class DeviceClock
{
public:
    virtual ~DeviceClock() = default;
    // Waits msecs or until *stop turns true (stop may be null).
    virtual void sleepFor(int msecs, const std::atomic<bool> *stop);

    // The clock in use; settable from any thread (nullptr: the real clock).
    static std::shared_ptr<DeviceClock> current();
    static void setCurrent(std::shared_ptr<DeviceClock> clock);
};

// Never waits; adds every delay to elapsed().
class InstantDeviceClock : public DeviceClock
{
public:
    void sleepFor(int msecs, const std::atomic<bool> *stop) override;
    qint64 elapsed() const { return m_elapsed.load(); }

private:
    std::atomic<qint64> m_elapsed {0};
};
