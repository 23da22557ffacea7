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

// The clock the repair screens wait on: the trust watcher's polls, the
// progress ticks and watchdog of the repair run (after, GUI thread), and the
// pauses of the repair run's background thread (sleepFor). Tests install
// ManualRepairClock and move time on by hand.
class RepairClock
{
public:
    virtual ~RepairClock() = default;
    // Runs fn once on the GUI thread after msecs; dropped when context is gone.
    virtual void after(int msecs, QObject *context, std::function<void()> fn);
    // Blocks the calling (background) thread for msecs, or until *stop turns
    // true (stop may be null).
    virtual void sleepFor(int msecs, const std::atomic<bool> *stop);

    // The clock in use (nullptr given: the real clock). Any thread.
    static std::shared_ptr<RepairClock> current();
    static void setCurrent(std::shared_ptr<RepairClock> clock);
};

// Time passes only through advance(); due calls run in time order and
// sleeping threads wake once their time has come.
class ManualRepairClock : public RepairClock
{
public:
    void after(int msecs, QObject *context, std::function<void()> fn) override;
    void sleepFor(int msecs, const std::atomic<bool> *stop) override;
    // GUI thread.
    void advance(int msecs);
    int pending() const { return int(m_calls.size()); }
    // Threads blocked in sleepFor now.
    int sleepers() const;
    // The earliest time a sleeping thread or a call is due (now when none).
    qint64 nextDue() const;
    qint64 now() const;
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

    mutable QMutex m_lock; // guards m_now, m_sleepers, m_released
    QWaitCondition m_changed;
    qint64 m_now = 0;
    int m_sleepers = 0;
    std::multiset<qint64> m_sleeperDues;
    bool m_released = false;
    quint64 m_order = 0;
    std::vector<Call> m_calls;
};
