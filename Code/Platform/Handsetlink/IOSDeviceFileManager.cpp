/*
 * Copies files off a device in two ways: a bulk media export on a worker queue that reports to a
 * delegate, and single-file copies that run on the calling thread and return a code. The bulk
 * export claims m_running, passes the backend a reporter bound to the delegate of that moment, and
 * sends the outcome through one closing function. The single-file calls touch neither the queue
 * nor the two flags, so stopExport does not affect them. Both ways answer with
 * DeviceFileExportNoDevice when the device is null, has no backend or is in the none state.
 */
#include "IOSDeviceFileManager.h"

#include "DeviceOperationQueue.h"
#include "IOSDeviceBackend.h"

#include "QKBaseLib/VXLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// "name.ext", then "name (1).ext", "name (2).ext" ... in folder.
QString freeFileName(const QDir &folder, const QString &fileName)
{
    if (!folder.exists(fileName))
        return folder.filePath(fileName);
    // The number goes before the last suffix: "notes.tar.gz" splits into "notes.tar" and "gz",
    // giving "notes.tar (1).gz". A name without a suffix gets no trailing dot.
    const QFileInfo info(fileName);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        if (!folder.exists(candidate))
            return folder.filePath(candidate);
    }
}

} // namespace

IOSDeviceFileManager *IOSDeviceFileManager::shareManager()
{
    static IOSDeviceFileManager *instance = [] {
        auto *manager = new IOSDeviceFileManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return instance;
}

IOSDeviceFileManager::IOSDeviceFileManager()
    : m_queue(std::make_unique<DeviceOperationQueue>(QStringLiteral("com.handsetlink.export")))
{ }

IOSDeviceFileManager::~IOSDeviceFileManager() = default;

void IOSDeviceFileManager::releaseDelegate(QObject *delegate)
{
    m_queue->release(delegate);
}

namespace {

// Passes an export's steps to the delegate that started it.
class ExportReporter : public DeviceOperationReporter
{
public:
    using Report = std::function<void(IOSDeviceFileManagerDelegate *)>;
    // Queue, stop flag and manager are held as plain pointers, so the manager, which owns the
    // other two, has to outlive the reporter.
    ExportReporter(DeviceOperationQueue *queue, const WeakDelegate<IOSDeviceFileManagerDelegate> &delegate,
        const std::atomic<bool> *stop, IOSDeviceFileManager *manager)
        : m_queue(queue)
        , m_delegate(delegate)
        , m_stop(stop)
        , m_manager(manager)
    { }

    void post(Report report) const { m_queue->reportTo(m_delegate, std::move(report)); }
    const std::atomic<bool> *stopFlag() const override { return m_stop; }
    // The begin report depends on the backend calling this. An export that ends before that, for
    // instance because the device is gone, reports its failure without a begin.
    void began(const QString &) override
    {
        post([m = m_manager](IOSDeviceFileManagerDelegate *d) { d->IOSDeviceFileManagerExportDidBegin(m); });
    }
    void progress(float percent) override
    {
        post([m = m_manager, percent](
                 IOSDeviceFileManagerDelegate *d) { d->IOSDeviceFileManagerExportPercent(m, percent); });
    }

private:
    DeviceOperationQueue *m_queue;
    WeakDelegate<IOSDeviceFileManagerDelegate> m_delegate;
    const std::atomic<bool> *m_stop;
    IOSDeviceFileManager *m_manager;
};

} // namespace

void IOSDeviceFileManager::exportDevice(const IOSDevicePtr &device, int category, const QString &localFolder)
{
    WeakDelegate<IOSDeviceFileManagerDelegate> delegate;
    {
        QMutexLocker locker(&m_delegateLock);
        delegate = m_delegate;
    }
    // Shared because both the queued job and the closing function hold it. It is made before the
    // m_running check so that a refused call can also report its end.
    auto reporter = std::make_shared<ExportReporter>(m_queue.get(), delegate, &m_stopRequested, this);
    // Result 0 becomes the end report and 2 the stop report; other values become a failure
    // carrying the error code. For example, {1, -4} arrives as a failure with error -4.
    auto end = [this, reporter](const DeviceOperationResult &result) {
        reporter->post([m = this, result](IOSDeviceFileManagerDelegate *d) {
            if (result.result == 0)
                d->IOSDeviceFileManagerExportDidEnd(m);
            else if (result.result == 2)
                d->IOSDeviceFileManagerExportDidStop(m);
            else
                d->IOSDeviceFileManagerExportDidFailedError(m, result.error);
        });
    };
    // Claimed in one atomic step, so two threads cannot both start an export. The loser reports a
    // refusal and leaves the flag to the export that holds it.
    if (m_running.exchange(true)) {
        VXLog::shared()->writeData(QStringLiteral("[warning] exportDevice while another export runs"));
        end({1, DeviceFileExportRefusedPath, localFolder});
        return;
    }
    m_stopRequested = false;
    VXLog::shared()->writeData(
        QStringLiteral(">>> exportDevice kind %1 into %2").arg(category).arg(localFolder));
    m_queue->run([this, device, category, localFolder, reporter, end] {
        // The outcome if the device is unusable once the job runs: failed, with the no-device
        // code. The state is tested on the worker because it can change while the job waits.
        DeviceOperationResult result {1, DeviceFileExportNoDevice, localFolder};
        if (device && device->backend() && device->deviceState() != DeviceStateNone)
            result = device->backend()->exportMedia(*device, category, localFolder, *reporter);
        VXLog::shared()->writeData(
            QStringLiteral(">>> export ended: result %1 error %2").arg(result.result).arg(result.error));
        // Released before the closing report, so the delegate can start another export from inside
        // it.
        m_running = false;
        m_stopRequested = false;
        end(result);
    });
}

void IOSDeviceFileManager::stopExport()
{
    if (!m_running.load())
        return;
    // The backend sees this when it next reads the reporter's stop flag; the call itself returns
    // without waiting.
    m_stopRequested = true;
    VXLog::shared()->writeData(QStringLiteral(">>> stopExport"));
}

bool IOSDeviceFileManager::waitForDone(int msecs)
{
    return m_queue->waitForDone(msecs);
}

int IOSDeviceFileManager::exportDevice(
    const IOSDevicePtr &device, const QString &devicePath, const QString &localFolder)
{
    if (!device || !device->backend() || device->deviceState() == DeviceStateNone)
        return DeviceFileExportNoDevice;
    // Takes the last path component as the local name, accepting either slash:
    // "DCIM\100APPLE\IMG_1.JPG" gives "IMG_1.JPG". A path ending in a slash gives an empty name
    // and is refused. The backend still receives devicePath unchanged.
    QString name = devicePath;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        return DeviceFileExportRefusedPath;
    QDir folder(localFolder);
    // An empty folder has to be caught explicitly, since QDir takes an empty path as the current
    // directory and the file would land there.
    if (localFolder.isEmpty() || (!folder.exists() && !folder.mkpath(QStringLiteral("."))))
        return DeviceFileExportWriteFailed;
    const int result = device->backend()->copyDeviceFile(*device, devicePath, freeFileName(folder, name));
    if (result != DeviceFileExportCopied)
        VXLog::shared()->writeData(
            QStringLiteral("[warning] export of %1 failed: %2").arg(devicePath).arg(result));
    return result;
}

int IOSDeviceFileManager::exportDeviceDevicePathLocalFilePath(
    const IOSDevicePtr &device, const QString &devicePath, const QString &localFilePath)
{
    if (!device || !device->backend() || device->deviceState() == DeviceStateNone)
        return DeviceFileExportNoDevice;
    const QFileInfo target(localFilePath);
    // An existing directory cannot be the target file. The parent folders are created first;
    // mkpath also succeeds when they already exist.
    if (localFilePath.isEmpty() || target.isDir() || !QDir().mkpath(target.absolutePath()))
        return DeviceFileExportWriteFailed;
    const int result = device->backend()->copyDeviceFile(*device, devicePath, target.absoluteFilePath());
    if (result != DeviceFileExportCopied)
        VXLog::shared()->writeData(
            QStringLiteral("[warning] export of %1 failed: %2").arg(devicePath).arg(result));
    return result;
}
