#pragma once

#include "Foundation/Dispatch.h"
#include "Foundation/WeakDelegate.h"

#include <QString>

#include <functional>
#include <memory>

// Runs the operations of one manager, one after another, on a worker thread
// and delivers their reports, in order, on a second worker thread, so an
// operation never waits for its receiver. In inline mode (deterministic
// tests) both run on the calling thread: a start returns after its end report.
class DeviceOperationQueue
{
public:
    explicit DeviceOperationQueue(const QString &name);

    void run(std::function<void()> work);
    void report(std::function<void()> fn);
    // A report for a delegate; dropped when the delegate is gone by then.
    template<typename Delegate>
    void reportTo(const WeakDelegate<Delegate> &delegate, std::function<void(Delegate *)> call)
    {
        report([delegate, call = std::move(call)] {
            if (Delegate *receiver = delegate.get())
                call(receiver);
        });
    }
    // Waits until every operation and report queued so far is done (tests, quit).
    bool waitForDone(int msecs = -1);

    static void setInline(bool on);
    static bool isInline();

private:
    std::unique_ptr<DispatchQueue> m_work;
    std::unique_ptr<DispatchQueue> m_reports;
};
