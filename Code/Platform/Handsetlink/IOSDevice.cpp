#include "IOSDevice.h"

#include "IOSDeviceBackend.h"

IOSDevice::IOSDevice(IOSDeviceBackend *backend, const IOSDeviceInfo &info)
    : m_backend(backend)
    , m_info(info)
    , m_state(info.deviceState)
{ }

#define KV_READ(field)                                                                                       \
    QMutexLocker locker(&m_lock);                                                                            \
    return m_info.field

QString IOSDevice::deviceName() const
{
    KV_READ(deviceName);
}
QString IOSDevice::deviceModel() const
{
    KV_READ(deviceModel);
}
QString IOSDevice::deviceType() const
{
    KV_READ(deviceType);
}
QString IOSDevice::UDID() const
{
    KV_READ(UDID);
}
QString IOSDevice::identify() const
{
    KV_READ(identify);
}
QString IOSDevice::serialNumber() const
{
    KV_READ(serialNumber);
}
QString IOSDevice::iOSVersion() const
{
    KV_READ(iOSVersion);
}
qint64 IOSDevice::capacity() const
{
    KV_READ(capacity);
}
qint64 IOSDevice::freeCapacity() const
{
    KV_READ(freeCapacity);
}

#undef KV_READ

qint64 IOSDevice::usedCapacity() const
{
    QMutexLocker locker(&m_lock);
    return qMax<qint64>(0, m_info.capacity - m_info.freeCapacity);
}

void IOSDevice::refreshInfo()
{
    if (m_backend && deviceState() != DeviceStateNone)
        m_backend->refreshInfo(*this);
}

bool IOSDevice::isDeviceTrusted()
{
    if (deviceState() == DeviceStateNone)
        return false;
    if (m_backend)
        return m_backend->isDeviceTrusted(*this);
    return deviceState() != DeviceStateUntrusted;
}

IOSDeviceInfo IOSDevice::info() const
{
    QMutexLocker locker(&m_lock);
    IOSDeviceInfo copy = m_info;
    copy.deviceState = m_state.load();
    return copy;
}

void IOSDevice::setInfo(const IOSDeviceInfo &info)
{
    {
        QMutexLocker locker(&m_lock);
        if (info.deviceModel != m_info.deviceModel)
            m_modelFromTable = false;
        m_info = info;
    }
    m_state.store(info.deviceState);
}

void IOSDevice::setDeviceModelFromTable(const QString &model)
{
    QMutexLocker locker(&m_lock);
    m_info.deviceModel = model;
    m_modelFromTable = true;
}

bool IOSDevice::isDeviceModelFromTable() const
{
    QMutexLocker locker(&m_lock);
    return m_modelFromTable;
}

void IOSDevice::setCapacity(qint64 capacity, qint64 freeCapacity)
{
    QMutexLocker locker(&m_lock);
    m_info.capacity = capacity;
    m_info.freeCapacity = freeCapacity;
}
