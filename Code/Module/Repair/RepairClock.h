#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

// The clock the repair screens wait on (the trust watcher's polls and its
// settle time). Tests install ManualRepairClock and move time on by hand.
class RepairClock
{
public:
    virtual ~RepairClock() = default;
    // Runs fn once on the GUI thread after msecs; dropped when context is gone.
    virtual void after(int msecs, QObject *context, std::function<void()> fn);

    // The clock in use (nullptr given: the real clock). GUI thread.
    static std::shared_ptr<RepairClock> current();
    static void setCurrent(std::shared_ptr<RepairClock> clock);
};

// Time passes only through advance(); due calls run in time order.
class ManualRepairClock : public RepairClock
{
public:
    void after(int msecs, QObject *context, std::function<void()> fn) override;
    void advance(int msecs);
    int pending() const { return int(m_calls.size()); }

private:
    struct Call
    {
        qint64 due = 0;
        quint64 order = 0;
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    qint64 m_now = 0;
    quint64 m_order = 0;
    std::vector<Call> m_calls;
};
