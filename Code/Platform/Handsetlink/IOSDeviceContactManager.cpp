/*
 * Runs a contact restore on a worker queue and turns what the device's backend reports into
 * delegate calls. restoreDevice claims m_running on the calling thread; the queued job then posts
 * the begin report, lets the backend write while a local reporter forwards its per-contact
 * results, and posts one end report. Both atomics cross threads: m_running admits a single
 * restore, and m_stopRequested is what the backend reads through the reporter. The delegate is
 * copied once at the start, so setting another one midway does not redirect a running restore.
 */
#include "IOSDeviceContactManager.h"

#include "DeviceOperationQueue.h"
#include "IOSDeviceBackend.h"

#include "QKBaseLib/VXLog.h"

#include <QCoreApplication>

IOSDeviceContactManager *IOSDeviceContactManager::shareManager()
{
    static IOSDeviceContactManager *instance = [] {
        auto *manager = new IOSDeviceContactManager;
        // The first caller may be on a worker thread, so the new object is handed to the
        // application's thread. With no application object yet, it stays on the creating thread.
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

IOSDeviceContactManager::IOSDeviceContactManager()
    : m_queue(std::make_unique<DeviceOperationQueue>(QStringLiteral("com.handsetlink.contacts")))
{ }

IOSDeviceContactManager::~IOSDeviceContactManager() = default;

IOSDeviceContactManagerDelegate *IOSDeviceContactManager::delegate() const
{
    QMutexLocker locker(&m_delegateLock);
    return m_delegate.get();
}

void IOSDeviceContactManager::releaseDelegate(QObject *delegate)
{
    m_queue->release(delegate);
}

void IOSDeviceContactManager::stopRestore()
{
    if (!m_running.load())
        return;
    // This raises a flag and does not wait. The restore ends as stopped if the backend returns
    // result 2, and a backend that finishes first still ends as completed.
    m_stopRequested = true;
    VXLog::shared()->writeData(QStringLiteral(">>> contact restore: stop"));
}

bool IOSDeviceContactManager::waitForDone(int msecs)
{
    return m_queue->waitForDone(msecs);
}

void IOSDeviceContactManager::restoreDevice(
    const IOSDevicePtr &device, const QList<std::shared_ptr<IOSContactItem>> &contacts)
{
    WeakDelegate<IOSDeviceContactManagerDelegate> delegate;
    {
        QMutexLocker locker(&m_delegateLock);
        delegate = m_delegate;
    }
    using Report = std::function<void(IOSDeviceContactManagerDelegate *)>;
    auto post = [this, delegate](Report report) { m_queue->reportTo(delegate, std::move(report)); };
    const qint64 total = contacts.size();
    // exchange tests and sets in one step, so of two simultaneous callers one gets false and goes
    // on while the other gets true. The refused call must leave the flag set, because it belongs
    // to the running restore.
    if (m_running.exchange(true)) {
        // Another restore runs: this one ends at once with nothing written.
        VXLog::shared()->writeData(QStringLiteral("[warning] contact restore while another runs"));
        post([this, total](IOSDeviceContactManagerDelegate *d) {
            d->IOSDeviceContactManagerRestoreDidCompleted(this, 0, total);
        });
        return;
    }
    m_stopRequested = false;
    VXLog::shared()->writeData(QStringLiteral(">>> contact restore: %1 contacts to %2")
                                   .arg(total)
                                   .arg(device ? device->UDID() : QString()));

    class Reporter : public ContactRestoreReporter
    {
    public:
        Reporter(IOSDeviceContactManager *manager, std::function<void(Report)> post)
            : m_manager(manager)
            , m_post(std::move(post))
        { }
        const std::atomic<bool> *stopFlag() const override { return &m_manager->m_stopRequested; }
        void contactRestored(bool ok, qint32 error, qint64 index, qint64 total) override
        {
            // The report captures this copy of the manager pointer rather than the reporter, which
            // lives on the job's stack and can be gone by the time the report is delivered.
            IOSDeviceContactManager *m = m_manager;
            if (ok)
                m_post([m, index, total](IOSDeviceContactManagerDelegate *d) {
                    d->IOSDeviceContactManagerRestoreingSuccessed(m, index, total);
                });
            else
                m_post([m, error, index, total](IOSDeviceContactManagerDelegate *d) {
                    d->IOSDeviceContactManagerRestoreingFailed(m, error, index, total);
                });
        }

    private:
        IOSDeviceContactManager *m_manager;
        std::function<void(Report)> m_post;
    };

    m_queue->run([this, device, contacts, total, post] {
        post([this, total](IOSDeviceContactManagerDelegate *d) {
            d->IOSDeviceContactManagerRestoreDidBegin(this, total);
        });
        Reporter reporter(this, post);
        // Starts as failed with nothing written, which stands when the device is null, has no
        // backend or has gone. The check is made here because the device can leave while the job
        // is queued.
        ContactRestoreResult result {1, 0};
        if (device && device->backend() && device->deviceState() != DeviceStateNone)
            result = device->backend()->restoreContacts(*device, contacts, reporter);
        VXLog::shared()->writeData(QStringLiteral(">>> contact restore ended: result %1, %2 of %3")
                                       .arg(result.result)
                                       .arg(result.succeeded)
                                       .arg(total));
        // Cleared before the end report is posted, so a delegate that starts the next restore from
        // that report is not refused.
        m_running = false;
        m_stopRequested = false;
        if (result.result == 2)
            post([this](
                     IOSDeviceContactManagerDelegate *d) { d->IOSDeviceContactManagerRestoreDidStop(this); });
        else
            post([this, result, total](IOSDeviceContactManagerDelegate *d) {
                d->IOSDeviceContactManagerRestoreDidCompleted(
                    this, result.result == 0 ? result.succeeded : 0, total);
            });
    });
}
