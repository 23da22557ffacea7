#pragma once

#include "Handsetlink/IOSDeviceBackend.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantMap>
#include <QWaitCondition>

#include <memory>

class DeviceIdentity;
class LoopbackChannel;
class SimulatedDeviceBackend;

// One change of the device list, as the multiplexer's listeners receive it.
struct MuxEvent
{
    enum Type { Attached, Detached, Paired };
    Type type = Attached;
    quint32 deviceId = 0;
    QVariantMap properties; // Attached only
};

// What the loopback device knows: the devices the simulated backend has
// connected, each under a multiplexer device number while it is visible to
// hosts (normal, untrusted or locked; not in recovery or DFU), the services
// started on virtual ports, the hosts each device trusts, and the host side's
// own store (pair records by UDID, the system BUID). Thread-safe.
class LoopbackRegistry : public IOSDeviceBackendListener
{
public:
    // The port lockdownd answers on.
    static constexpr quint16 LockdownPort = 62078;

    explicit LoopbackRegistry(SimulatedDeviceBackend *backend);
    ~LoopbackRegistry() override;

    SimulatedDeviceBackend *backend() const { return m_backend; }

    void backendDeviceConnected(const IOSDevicePtr &device) override;
    void backendDeviceDisconnected(const IOSDevicePtr &device) override;
    void backendDeviceStateChanged(const IOSDevicePtr &device) override;

    // Attached events of every visible device, in attach order; *next (when
    // given) becomes the sequence number of the first event after them.
    QList<MuxEvent> attachedDevices(qint64 *next = nullptr) const;
    IOSDevicePtr deviceForId(quint32 deviceId) const;
    quint32 idForUdid(const QString &udid) const;
    // Events after sequence number *next (counted from 0); waits up to
    // timeoutMs for one. *next moves past the events answered.
    QList<MuxEvent> eventsSince(qint64 *next, int timeoutMs) const;
    qint64 eventCount() const;

    // A connection to the device: closed when the device goes away.
    void addChannel(quint32 deviceId, const std::shared_ptr<LoopbackChannel> &channel);

    // A service started by lockdownd: the port a host connects to, once.
    quint16 openServicePort(quint32 deviceId, const QString &service);
    QString takeServicePort(quint32 deviceId, quint16 port);

    // The device's side of pairing.
    std::shared_ptr<DeviceIdentity> identity(const QString &udid);
    void addTrustedHost(const QString &udid, const QString &hostId, const QVariantMap &record);
    QVariantMap trustedHost(const QString &udid, const QString &hostId) const;
    void removeTrustedHost(const QString &udid, const QString &hostId);

    // The host's side: what the multiplexer keeps for its clients.
    QString systemBuid() const { return m_buid; }
    QByteArray pairRecord(const QString &udid) const;
    void savePairRecord(const QString &udid, const QByteArray &data, quint32 deviceId);
    bool deletePairRecord(const QString &udid);

    // Notifications the device posts to the hosts that observe them.
    void postNotification(quint32 deviceId, const QString &name);
    // The device's notifications after sequence number *next; waits up to
    // timeoutMs for one.
    QStringList notificationsSince(quint32 deviceId, qint64 *next, int timeoutMs) const;
    qint64 notificationCount() const;

    // The sync lock of a device (its file service's lock file): one owner
    // at a time; false when another owner holds it.
    bool lockFile(const QString &udid, const void *owner);
    void unlockFile(const QString &udid, const void *owner);
    void releaseFileLocks(const void *owner);

    // Closes every connection (the server stops).
    void closeAll();

private:
    struct Entry
    {
        quint32 id = 0;
        IOSDevicePtr device;
        QList<std::weak_ptr<LoopbackChannel>> channels;
        QHash<quint16, QString> servicePorts;
    };

    static bool isVisible(qint32 state);
    void attachLocked(const IOSDevicePtr &device);
    void detachLocked(const IOSDevice *device);
    void pushLocked(const MuxEvent &event);
    static QVariantMap propertiesOf(const Entry &entry);

    SimulatedDeviceBackend *m_backend;
    mutable QMutex m_lock;
    mutable QWaitCondition m_changed;
    QList<Entry> m_attached;
    QList<MuxEvent> m_events;
    QList<QPair<quint32, QString>> m_notifications;
    QHash<QString, const void *> m_fileLocks;
    quint32 m_nextId = 1;
    quint16 m_nextPort = 49152;
    QHash<QString, std::shared_ptr<DeviceIdentity>> m_identities;
    QHash<QString, QHash<QString, QVariantMap>> m_trustedHosts;
    QHash<QString, QByteArray> m_pairRecords;
    QString m_buid;
};
