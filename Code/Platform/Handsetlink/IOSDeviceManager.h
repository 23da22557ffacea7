#pragma once

#include "DeviceModelTable.h"
#include "IOSDevice.h"
#include "IOSDeviceBackend.h"
#include "IOSDeviceManagerDelegate.h"

#include "Foundation/WeakDelegate.h"

#include <QList>
#include <QMutex>
#include <QObject>

#include <memory>

class CompositeDeviceBackend;
class LibimobiledeviceBackend;
class SimulatedDeviceBackend;

// The device manager: the connected devices, their events and recovery mode.
// One instance, living on the GUI thread.
class IOSDeviceManager : public QObject, private IOSDeviceBackendListener
{
    Q_OBJECT
public:
    static IOSDeviceManager *shareManager();

    // Any thread.
    template <typename T> void setDelegate(T *delegate)
    {
        QMutexLocker locker(&m_delegateLock);
        m_delegate.set(delegate);
    }
    void setDelegate(QObject *object, IOSDeviceManagerDelegate *delegate);
    IOSDeviceManagerDelegate *delegate() const;

    // Loads a device-model table and merges it over the one in use; devices
    // that do not report a model name take theirs from it. False when the file is not a
    // table (the table in use stays).
    bool updateJsonDevInfo(const QString &path);
    // Model name for a product type from the table in use; empty when unknown.
    QString modelNameForProductType(const QString &productType) const;

    // Device events start; devices already present are announced now.
    void startDeviceListener();
    bool isListening() const;

    // The connected devices in connection order.
    QList<IOSDevicePtr> devices() const;
    IOSDevicePtr deviceWithIdentify(const QString &identify) const;

    // 0 accepted.
    int enterRecoveryMode(const IOSDevicePtr &device);
    int exitRecoveryMode(const IOSDevicePtr &device);
    // Reads a restore log: 0 no error, the n of a last line "ERROR: n"
    // (-1001 a stalled DFU restore), -1 when the log cannot be read.
    int restoreErrorCode(const QString &logPath) const;

    // Tests: unplugs every simulated device, forgets the delegate, the model
    // table and the started listener, and drops events not yet delivered.
    void resetForTesting();

    IOSDeviceBackend *backend() const;
    SimulatedDeviceBackend *simulatedBackend() const;
    // Null when real devices are switched off (KOVAMIR_REAL_DEVICES=0).
    LibimobiledeviceBackend *realBackend() const;
    // What keeps devices from being reached, for the screens ("" when
    // nothing does); hostServiceChanged tells when it changes (GUI thread).
    QString hostServiceProblem() const;

Q_SIGNALS:
    void hostServiceChanged();
    // After every device event was handed to the delegate (GUI thread): for
    // screens that list every connected device, not only the current one.
    void devicesChanged();

public:
    ~IOSDeviceManager() override;

private:
    IOSDeviceManager();

    void backendDeviceConnected(const IOSDevicePtr &device) override;
    void backendDeviceDisconnected(const IOSDevicePtr &device) override;
    void backendDeviceStateChanged(const IOSDevicePtr &device) override;
    void backendHostServiceChanged() override;

    enum class Event { Connect, DisConnect, StateChanged };
    void deliver(Event event, const IOSDevicePtr &device);
    void fillModelName(const IOSDevicePtr &device) const;

    mutable QMutex m_delegateLock;
    WeakDelegate<IOSDeviceManagerDelegate> m_delegate;

    mutable QMutex m_lock; // guards the members below
    QList<IOSDevicePtr> m_devices;
    DeviceModelTable::Map m_modelTable;
    bool m_listening = false;
    quint64 m_generation = 0; // events of an earlier generation are dropped

    std::unique_ptr<CompositeDeviceBackend> m_backend;
};
