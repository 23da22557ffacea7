#pragma once

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class IOSDeviceBackend;

// Device states.
enum DeviceState : qint32 {
    DeviceStateNone = 0, // not connected or unusable
    DeviceStateNormal = 1, // connected, trusted, unlocked
    DeviceStateDFU = 2,
    DeviceStateRecovery = 3,
    DeviceStateUntrusted = 4, // waiting for "trust this computer"
    DeviceStateLocked = 5, // passcode needed
};

// What a backend knows of a device; copied in and out under the device's lock.
struct IOSDeviceInfo
{
    QString deviceName;
    QString deviceModel;
    QString deviceType;
    QString UDID;
    QString identify;
    QString serialNumber;
    QString iOSVersion;
    qint32 deviceState = DeviceStateNone;
    qint64 capacity = 0;
    qint64 freeCapacity = 0;
};

// One connected device. The same object stands for the device from its
// connection to its departure; every read is safe from any thread. After the
// departure it reads state 0.
class IOSDevice
{
public:
    IOSDevice(IOSDeviceBackend *backend, const IOSDeviceInfo &info);
    IOSDevice(const IOSDevice &) = delete;
    IOSDevice &operator=(const IOSDevice &) = delete;

    QString deviceName() const;
    QString deviceModel() const;
    QString deviceType() const;
    QString UDID() const;
    QString identify() const;
    QString serialNumber() const;
    QString iOSVersion() const;
    qint32 deviceState() const { return m_state.load(); }

    // Bytes; refreshInfo re-reads them from the device.
    qint64 capacity() const;
    qint64 freeCapacity() const;
    qint64 usedCapacity() const;
    void refreshInfo();

    // False while the device waits for "trust this computer".
    bool isDeviceTrusted();

    IOSDeviceInfo info() const;

    // Backend side.
    void setInfo(const IOSDeviceInfo &info);
    void setDeviceState(qint32 state) { m_state.store(state); }
    // A model name taken from the device-model table; a newer table may
    // replace it, while a name the device reports itself stays.
    void setDeviceModelFromTable(const QString &model);
    bool isDeviceModelFromTable() const;
    void setCapacity(qint64 capacity, qint64 freeCapacity);
    IOSDeviceBackend *backend() const { return m_backend; }

private:
    IOSDeviceBackend *m_backend;
    mutable QMutex m_lock;
    IOSDeviceInfo m_info; // deviceState lives in m_state
    bool m_modelFromTable = false;
    std::atomic<qint32> m_state;
};

using IOSDevicePtr = std::shared_ptr<IOSDevice>;
