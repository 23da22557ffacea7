#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

// The queues of the application: the GUI thread, the global pool, named pools
// limited to a number of threads, and delayed calls.
class Dispatch
{
public:
    // Runs fn on the GUI thread, queued, with receiver as context: when the
    // receiver is destroyed before the call runs, the call is dropped.
    // receiver nullptr: the application is the context. A receiver living on
    // another thread is checked through a QPointer when the call runs; it must
    // not be destroyed concurrently with that. Every member is thread-safe.
    static void toMain(QObject *receiver, std::function<void()> fn);
    // Same, but when called on the GUI thread it runs at once.
    static void onMain(QObject *receiver, std::function<void()> fn);
    // Runs fn on the GUI thread and waits for it (never call from the GUI thread
    // while it waits on the caller).
    static void toMainBlocking(std::function<void()> fn);
    static bool isMainThread();
    // Runs fn on the global pool.
    static void async(std::function<void()> fn);
    // Runs fn once after ms milliseconds on the receiver's thread; dropped when
    // the receiver is gone.
    static void after(int ms, QObject *receiver, std::function<void()> fn);
};

// A named pool that runs at most maxThreads tasks at once (1: a serial queue,
// tasks run in the order queued). Thread-safe. The destructor waits for every
// queued task (call cancelPending() first to drop those not started); a task
// must therefore not wait on the thread that destroys its queue.
class DispatchQueue
{
public:
    explicit DispatchQueue(const QString &name, int maxThreads = 1);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue &) = delete;
    DispatchQueue &operator=(const DispatchQueue &) = delete;

    QString name() const;
    void async(std::function<void()> fn);
    // Removes the tasks that have not started yet.
    void cancelPending();
    // Waits for every queued task; msecs < 0 waits without limit.
    bool waitForDone(int msecs = -1);
    int activeCount() const;

private:
    QString m_name;
    std::unique_ptr<QThreadPool> m_pool;
};
