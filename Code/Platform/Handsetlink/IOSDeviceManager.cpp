/*
 * Keeps the list of connected devices and passes their arrivals, departures and state changes to a
 * delegate on the GUI thread. Backend callbacks may come from other threads: they update m_devices
 * under m_lock and, once listening has started, queue an event through deliver. Devices that
 * arrive earlier are just collected, and startDeviceListener announces them. Model names missing
 * from a device are filled from a table that updateJsonDevInfo loads. Lock order matters here:
 * fillModelName takes m_lock itself, so it is called without the lock held.
 */
#include "IOSDeviceManager.h"

#include "CompositeDeviceBackend.h"
#include "LibimobiledeviceBackend.h"
#include "SimulatedDeviceBackend.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/Dispatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

IOSDeviceManager *IOSDeviceManager::shareManager()
{
    // Made on first use, from whichever thread asks first; it lives on the GUI
    // thread so that its timers and queued events run there.
    static IOSDeviceManager *instance = [] {
        auto *manager = new IOSDeviceManager;
        if (QCoreApplication *app = QCoreApplication::instance(); app && manager->thread() != app->thread()) {
            // moveToThread takes an object's children along but not what it holds by pointer, so
            // the simulated backend needs a move of its own.
            manager->moveToThread(app->thread());
            if (auto *simulated = manager->simulatedBackend())
                simulated->moveToThread(app->thread());
        }
        // An unset or empty variable leaves the watch folder alone. Devices reported this early
        // wait in m_devices until the listener starts.
        const QByteArray folder = qgetenv(SimulatedDeviceBackend::EnvironmentVariable);
        if (!folder.isEmpty())
            manager->simulatedBackend()->setWatchFolder(QString::fromLocal8Bit(folder));
        return manager;
    }();
    return instance;
}

IOSDeviceManager::IOSDeviceManager()
    : m_backend(std::make_unique<CompositeDeviceBackend>())
{
    m_backend->setListener(this);
}

IOSDeviceManager::~IOSDeviceManager()
{
    // The backend is a member and outlives this body, so it is detached first and cannot call back
    // into a half-destroyed manager.
    m_backend->setListener(nullptr);
}

IOSDeviceBackend *IOSDeviceManager::backend() const
{
    return m_backend.get();
}

SimulatedDeviceBackend *IOSDeviceManager::simulatedBackend() const
{
    return m_backend->simulated();
}

LibimobiledeviceBackend *IOSDeviceManager::realBackend() const
{
    return m_backend->real();
}

QString IOSDeviceManager::hostServiceProblem() const
{
    return m_backend->hostServiceProblem();
}

void IOSDeviceManager::backendHostServiceChanged()
{
    // Queued because the backend may call from any thread; the signal is then emitted on the
    // manager's own thread.
    QMetaObject::invokeMethod(this, &IOSDeviceManager::hostServiceChanged, Qt::QueuedConnection);
}

void IOSDeviceManager::setDelegate(QObject *object, IOSDeviceManagerDelegate *delegate)
{
    QMutexLocker locker(&m_delegateLock);
    m_delegate.set(object, delegate);
}

IOSDeviceManagerDelegate *IOSDeviceManager::delegate() const
{
    QMutexLocker locker(&m_delegateLock);
    return m_delegate.get();
}

bool IOSDeviceManager::updateJsonDevInfo(const QString &path)
{
    const std::optional<DeviceModelTable::Map> table = DeviceModelTable::load(path);
    if (!table) {
        VXLog::shared()->writeData(QStringLiteral("[warning] device-model table not loaded: %1").arg(path));
        return false;
    }
    QList<IOSDevicePtr> devices;
    {
        QMutexLocker locker(&m_lock);
        // Merges rather than replaces: a product type in the new file overrides the old name, and
        // types missing from it keep theirs. A file that fails to load changes nothing.
        for (auto it = table->begin(); it != table->end(); ++it)
            m_modelTable.insert(it.key(), it.value());
        devices = m_devices;
    }
    for (const IOSDevicePtr &device : devices)
        fillModelName(device);
    return true;
}

QString IOSDeviceManager::modelNameForProductType(const QString &productType) const
{
    QMutexLocker locker(&m_lock);
    return m_modelTable.value(productType);
}

void IOSDeviceManager::fillModelName(const IOSDevicePtr &device) const
{
    // A model name that did not come from the table is kept. An empty or table-made name may be
    // replaced, which lets a newly loaded table correct earlier names.
    if (!device || (!device->deviceModel().isEmpty() && !device->isDeviceModelFromTable()))
        return;
    const QString model = modelNameForProductType(device->deviceType());
    if (!model.isEmpty() && model != device->deviceModel())
        device->setDeviceModelFromTable(model);
}

void IOSDeviceManager::startDeviceListener()
{
    {
        QMutexLocker locker(&m_lock);
        if (m_listening)
            return;
    }
    // Outside the lock: a backend that starts may report devices at once.
    m_backend->start();
    QMutexLocker locker(&m_lock);
    // Checked again because the lock was released around start() and another thread may have
    // finished starting meanwhile. Without this, the devices present would be announced twice.
    if (m_listening)
        return;
    // The flag and the loop below share one hold of the lock. A device added before it is
    // announced by the loop, and one added after it finds the flag set and announces itself, so
    // none is missed or doubled.
    m_listening = true;
    VXLog::shared()->writeData(
        QStringLiteral(">>> device listener started, %1 device(s) present").arg(m_devices.size()));
    for (const IOSDevicePtr &device : std::as_const(m_devices))
        deliver(Event::Connect, device);
}

bool IOSDeviceManager::isListening() const
{
    QMutexLocker locker(&m_lock);
    return m_listening;
}

QList<IOSDevicePtr> IOSDeviceManager::devices() const
{
    QMutexLocker locker(&m_lock);
    return m_devices;
}

IOSDevicePtr IOSDeviceManager::deviceWithIdentify(const QString &identify) const
{
    QMutexLocker locker(&m_lock);
    // The returned pointer shares ownership, so the device object stays valid for the caller even
    // if it is unplugged and leaves the list.
    for (const IOSDevicePtr &device : m_devices) {
        if (device->identify() == identify)
            return device;
    }
    return nullptr;
}

int IOSDeviceManager::enterRecoveryMode(const IOSDevicePtr &device)
{
    if (!device)
        return -1;
    const int result = m_backend->enterRecoveryMode(*device); // the device's own backend answers
    VXLog::shared()->writeData(
        QStringLiteral(">>> enterRecoveryMode %1: %2").arg(device->identify()).arg(result));
    return result;
}

int IOSDeviceManager::exitRecoveryMode(const IOSDevicePtr &device)
{
    if (!device)
        return -1;
    const int result = m_backend->exitRecoveryMode(*device);
    VXLog::shared()->writeData(
        QStringLiteral(">>> exitRecoveryMode %1: %2").arg(device->identify()).arg(result));
    return result;
}

int IOSDeviceManager::restoreErrorCode(const QString &logPath) const
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    static const QRegularExpression errorLine(QStringLiteral("^ERROR:\\s*(-?\\d+)\\s*$"));
    QString last;
    // Only the last non-blank line counts. A log ending in "ERROR: 21" gives 21, but the same line
    // followed by "Done" gives 0, as does an empty log. -1 is returned when the log cannot be
    // opened.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            last = line;
    }
    const QRegularExpressionMatch match = errorLine.match(last);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void IOSDeviceManager::resetForTesting()
{
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.clear();
    }
    // Done before m_lock is taken, because disconnecting can report back through
    // backendDeviceDisconnected, which locks it too.
    if (SimulatedDeviceBackend *simulated = simulatedBackend()) {
        simulated->setWatchFolder(QString());
        simulated->disconnectAll();
    }
    QMutexLocker locker(&m_lock);
    m_devices.clear();
    m_modelTable.clear();
    m_listening = false;
    // Events already queued carry the old number and are dropped on arrival, so they cannot reach
    // a delegate set after the reset.
    ++m_generation;
}

void IOSDeviceManager::backendDeviceConnected(const IOSDevicePtr &device)
{
    // Filled before the device is listed and announced, so the receiver of the connect event can
    // already read the name.
    fillModelName(device);
    QMutexLocker locker(&m_lock);
    // Compares pointers, not identifiers: the same object reported twice is listed once, while a
    // new object for the same handset counts as another device.
    if (m_devices.contains(device))
        return;
    m_devices.append(device);
    if (m_listening)
        deliver(Event::Connect, device);
}

void IOSDeviceManager::backendDeviceDisconnected(const IOSDevicePtr &device)
{
    device->setDeviceState(DeviceStateNone);
    QMutexLocker locker(&m_lock);
    // A device that is not listed produces no event, so a repeated disconnect is reported once.
    if (!m_devices.removeOne(device))
        return;
    if (m_listening)
        deliver(Event::DisConnect, device);
}

void IOSDeviceManager::backendDeviceStateChanged(const IOSDevicePtr &device)
{
    fillModelName(device);
    QMutexLocker locker(&m_lock);
    if (m_listening && m_devices.contains(device))
        deliver(Event::StateChanged, device);
}

void IOSDeviceManager::deliver(Event event, const IOSDevicePtr &device)
{
    // Called with m_lock held so that events are queued in the order they
    // happened; the receiver runs later, on the GUI thread.
    Dispatch::toMain(this, [this, event, device, generation = m_generation] {
        {
            // The lock is held just for this comparison. The receiver runs without it and may call
            // back into methods such as devices().
            QMutexLocker locker(&m_lock);
            if (generation != m_generation)
                return;
        }
        // The delegate is looked up on delivery, so an event queued before setDelegate goes to the
        // new one. devicesChanged is emitted even when there is none.
        if (IOSDeviceManagerDelegate *receiver = delegate()) {
            switch (event) {
            case Event::Connect:
                receiver->iOSDeviceManagerDeviceConnect(this, device);
                break;
            case Event::DisConnect:
                receiver->iOSDeviceManagerDeviceDisConnect(this, device);
                break;
            case Event::StateChanged:
                receiver->iOSDeviceManagerDeviceStateChanged(this, device);
                break;
            }
        }
        Q_EMIT devicesChanged();
    });
}
