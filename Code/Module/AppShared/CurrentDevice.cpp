/*
 * Holds the device in use and the scanned device behind one mutex. The lock covers only the
 * reading or swapping of a pointer; signals, state queries and identity comparisons run outside
 * it.
 */
#include "CurrentDevice.h"

#include "Handsetlink/IOSDeviceManager.h"

#include <QCoreApplication>

CurrentDevice *CurrentDevice::shared()
{
    // The static initializer runs once even when threads race here. A worker may be the first
    // caller, and only the thread that owns an object can push it to another, so the move happens
    // right at creation.
    static CurrentDevice *instance = [] {
        auto *owner = new CurrentDevice;
        if (QCoreApplication *app = QCoreApplication::instance(); app && owner->thread() != app->thread())
            owner->moveToThread(app->thread());
        return owner;
    }();
    return instance;
}

bool CurrentDevice::isSameDevice(const IOSDevicePtr &a, const IOSDevicePtr &b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    const QString left = a->identify().isEmpty() ? a->UDID() : a->identify();
    const QString right = b->identify().isEmpty() ? b->UDID() : b->identify();
    // Two devices that tell no ID at all would compare equal as strings; the empty check keeps
    // them apart.
    return !left.isEmpty() && left == right;
}

IOSDevicePtr CurrentDevice::device() const
{
    QMutexLocker locker(&m_lock);
    return m_device;
}

void CurrentDevice::setDevice(const IOSDevicePtr &device)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_device == device)
            return;
        m_device = device;
    }
    // Emitted after the lock is released: a directly connected slot may call device(), and this
    // mutex is not recursive.
    Q_EMIT deviceChanged(device);
}

IOSDevicePtr CurrentDevice::scannedDevice() const
{
    QMutexLocker locker(&m_lock);
    return m_scanned;
}

void CurrentDevice::setScannedDevice(const IOSDevicePtr &device)
{
    QMutexLocker locker(&m_lock);
    m_scanned = device;
}

IOSDevicePtr CurrentDevice::scannedDeviceIfConnected() const
{
    const IOSDevicePtr scanned = scannedDevice();
    if (!scanned)
        return {};
    if (scanned->deviceState() != DeviceStateNone)
        return scanned;
    // The stored object has gone stale, so look for a live one of the same phone.
    for (const IOSDevicePtr &device : IOSDeviceManager::shareManager()->devices()) {
        if (device && device->deviceState() != DeviceStateNone && isSameDevice(device, scanned))
            return device;
    }
    return {};
}
