#pragma once

#include "Foundation/Dispatch.h"
#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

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
    // A report for a delegate; dropped when the delegate is gone or released
    // by then. The call runs under the delivery lock, so release() can wait
    // for it.
    template <typename Delegate>
    void reportTo(const WeakDelegate<Delegate> &delegate, std::function<void(Delegate *)> call)
    {
        report([this, delegate, call = std::move(call)] {
            std::lock_guard lock(m_deliveryLock);
            if (isReleased(delegate.object()))
                return;
            if (Delegate *receiver = delegate.get())
                call(receiver);
        });
    }
    // For a receiver that is going (its destructor calls this before any of
    // its members go): waits until a report being handed to it has returned,
    // and no later report reaches it. The report thread reads the delegate's
    // guard while the receiver's own destructor runs on its thread, so the
    // guard alone cannot keep a report out of a half-destroyed receiver.
    void release(QObject *receiver);
    // Waits until every operation and report queued so far is done (tests, quit).
    bool waitForDone(int msecs = -1);

    static void setInline(bool on);
    static bool isInline();

private:
    bool isReleased(const QObject *receiver) const;

    // Held while a report runs its receiver. Recursive: an inline report may
    // destroy its own receiver.
    std::recursive_mutex m_deliveryLock;
    // Receivers being destroyed; an entry reads null once its object is gone.
    mutable std::mutex m_releasedLock;
    QList<QPointer<QObject>> m_released;
    std::unique_ptr<DispatchQueue> m_work;
    std::unique_ptr<DispatchQueue> m_reports;
};
