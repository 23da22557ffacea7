#include "Dispatch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace {

QObject *mainContext()
{
    return QCoreApplication::instance();
}

} // namespace

bool Dispatch::isMainThread()
{
    QObject *app = mainContext();
    return !app || QThread::currentThread() == app->thread();
}

void Dispatch::toMain(QObject *receiver, std::function<void()> fn)
{
    if (!fn)
        return;
    QObject *app = mainContext();
    if (!app)
        return;
    if (!receiver) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
        return;
    }
    if (receiver->thread() == app->thread()) {
        // The receiver is the context: Qt drops the call when it is destroyed first.
        QMetaObject::invokeMethod(receiver, std::move(fn), Qt::QueuedConnection);
        return;
    }
    // A receiver living on another thread: run on the GUI thread anyway, and
    // only while the receiver still exists.
    QPointer<QObject> guard(receiver);
    QMetaObject::invokeMethod(
        app,
        [guard, fn = std::move(fn)] {
            if (guard)
                fn();
        },
        Qt::QueuedConnection);
}

void Dispatch::onMain(QObject *receiver, std::function<void()> fn)
{
    if (!fn)
        return;
    if (isMainThread()) {
        fn();
        return;
    }
    toMain(receiver, std::move(fn));
}

void Dispatch::toMainBlocking(std::function<void()> fn)
{
    if (!fn)
        return;
    QObject *app = mainContext();
    if (!app || isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::BlockingQueuedConnection);
}

void Dispatch::async(std::function<void()> fn)
{
    if (!fn)
        return;
    QThreadPool::globalInstance()->start(std::move(fn));
}

void Dispatch::after(int ms, QObject *receiver, std::function<void()> fn)
{
    if (!fn)
        return;
    QObject *context = receiver ? receiver : mainContext();
    if (!context)
        return;
    ms = qMax(0, ms);
    if (QThread::currentThread() == context->thread()) {
        QTimer::singleShot(ms, context, std::move(fn));
        return;
    }
    // A timer must be started on the thread its context lives in: post its
    // creation there (dropped with the context).
    QMetaObject::invokeMethod(
        context,
        [ms, context, fn = std::move(fn)]() mutable { QTimer::singleShot(ms, context, std::move(fn)); },
        Qt::QueuedConnection);
}

DispatchQueue::DispatchQueue(const QString &name, int maxThreads)
    : m_name(name)
    , m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setObjectName(name);
    m_pool->setMaxThreadCount(qMax(1, maxThreads));
}

DispatchQueue::~DispatchQueue()
{
    // Tasks already queued still run: their owners may wait on their results.
    m_pool->waitForDone();
}

QString DispatchQueue::name() const
{
    return m_name;
}

void DispatchQueue::async(std::function<void()> fn)
{
    if (fn)
        m_pool->start(std::move(fn));
}

void DispatchQueue::cancelPending()
{
    m_pool->clear();
}

bool DispatchQueue::waitForDone(int msecs)
{
    return m_pool->waitForDone(msecs);
}

int DispatchQueue::activeCount() const
{
    return m_pool->activeThreadCount();
}
