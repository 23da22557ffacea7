#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// The time a part of the application waits on: calls run later on the GUI
// thread (after), pauses of a background thread (sleepFor) and a monotonic
// time (now). The real clock uses Qt's timers; tests install ManualClock and
// move time on by hand.
//
// Each part that waits has its own installation slot (a room), so a test that
// drives one part's time by hand never freezes another's waits: a manual
// repair clock leaves the device layer's pauses alone unless the test installs
// it there too.
class Clock
{
public:
    enum Room {
        DeviceLayer, // the device layer's pauses between the steps of an operation
        DeviceScreens, // the device, connection and chat-app screens' timers
        Repair, // the repair screens' polls, ticks, watchdog and run pauses
        RoomCount
    };

    virtual ~Clock() = default;
    // Runs fn once on the GUI thread after msecs; dropped when context is gone.
    virtual void after(int msecs, QObject *context, std::function<void()> fn);
    // Blocks the calling (background) thread for msecs, or until *stop turns
    // true (stop may be null).
    virtual void sleepFor(int msecs, const std::atomic<bool> *stop);
    // Milliseconds on a monotonic clock. Any thread.
    virtual qint64 now() const;

    // The clock installed in room (never null). Any thread.
    static std::shared_ptr<Clock> current(Room room);
    // nullptr installs the real clock. Any thread.
    static void setCurrent(Room room, std::shared_ptr<Clock> clock);
};

// Time passes only through advance(): due calls run in time order (also those
// scheduled while it advances) and sleeping threads wake once their time has
// come. With Sleeps::PassAtOnce a sleep never blocks and moves time on itself.
class ManualClock : public Clock
{
public:
    enum class Sleeps { WaitForAdvance, PassAtOnce };
    explicit ManualClock(Sleeps sleeps = Sleeps::WaitForAdvance);

    void after(int msecs, QObject *context, std::function<void()> fn) override;
    void sleepFor(int msecs, const std::atomic<bool> *stop) override;
    qint64 now() const override;
    // GUI thread.
    void advance(int msecs);
    // Calls not yet run whose context still exists.
    int pending() const;
    // Threads blocked in sleepFor now.
    int sleepers() const;
    // The earliest time a sleeping thread or a call is due (now when none).
    qint64 nextDue() const;
    // Every sleep, now and later, returns at once (ends a test's runs).
    void releaseAll();

private:
    struct Call
    {
        qint64 due = 0;
        quint64 order = 0;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    void setNow(qint64 now);

    const Sleeps m_sleeps;
    mutable QMutex m_lock; // guards m_now, m_sleepers, m_sleeperDues, m_released
    QWaitCondition m_changed;
    qint64 m_now = 0;
    int m_sleepers = 0;
    std::multiset<qint64> m_sleeperDues;
    bool m_released = false;
    quint64 m_order = 0;
    std::vector<Call> m_calls; // GUI thread
};
