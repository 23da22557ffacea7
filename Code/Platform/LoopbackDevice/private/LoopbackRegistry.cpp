/*
 * Follows the backend's device callbacks and keeps the list of attached devices, together with
 * append-only logs of events and notifications. Sessions read these logs with a cursor of their
 * own: the position in the log is the sequence number, so entries must never be removed or
 * reordered. One mutex guards the changing state and one wait condition serves both logs. State
 * tied to a connection (number, channels, service ports) lives in the Entry and goes with it,
 * while identities, trusted hosts and pair records are keyed by UDID and outlast a detach.
 */
#include "LoopbackRegistry.h"

#include "DeviceIdentity.h"
#include "LoopbackChannel.h"

#include <QDeadlineTimer>
#include <QUuid>

// The BUID is made once per registry, so it stays the same for its lifetime and differs in the
// next one.
LoopbackRegistry::LoopbackRegistry(SimulatedDeviceBackend *backend)
    : m_backend(backend)
    , m_buid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{ }

LoopbackRegistry::~LoopbackRegistry() = default;

bool LoopbackRegistry::isVisible(qint32 state)
{
    return state == DeviceStateNormal || state == DeviceStateUntrusted || state == DeviceStateLocked;
}

QVariantMap LoopbackRegistry::propertiesOf(const Entry &entry)
{
    const QString udid = entry.device->UDID();
    return {
        {QStringLiteral("ConnectionSpeed"), 480000000},
        {QStringLiteral("ConnectionType"), QStringLiteral("USB")},
        {QStringLiteral("DeviceID"), entry.id},
        {QStringLiteral("LocationID"), 0},
        {QStringLiteral("ProductID"), 0x12a8},
        {QStringLiteral("SerialNumber"), udid},
        {QStringLiteral("USBSerialNumber"), udid},
    };
}

// Methods ending in Locked expect the caller to hold m_lock; the mutex is not recursive, so taking
// it again here would deadlock.
void LoopbackRegistry::pushLocked(const MuxEvent &event)
{
    m_events.append(event);
    m_changed.wakeAll();
}

// A change between two visible states, such as untrusted to normal, arrives here again and must
// keep the device's number and channels. A device that was detached gets a new number. Counting
// starts at 1, which leaves 0 free to mean "no device".
void LoopbackRegistry::attachLocked(const IOSDevicePtr &device)
{
    for (const Entry &entry : std::as_const(m_attached)) {
        if (entry.device == device)
            return;
    }
    Entry entry;
    entry.id = m_nextId++;
    entry.device = device;
    m_attached.append(entry);
    pushLocked({MuxEvent::Attached, entry.id, propertiesOf(entry)});
}

void LoopbackRegistry::detachLocked(const IOSDevice *device)
{
    for (int i = 0; i < m_attached.size(); ++i) {
        if (m_attached.at(i).device.get() != device)
            continue;
        // Taking the entry out also drops its service ports, so a port opened before the detach
        // can't be used after it.
        const Entry entry = m_attached.takeAt(i);
        // Pulling the cable ends every connection to the device.
        for (const std::weak_ptr<LoopbackChannel> &weak : entry.channels) {
            // The registry holds channels weakly: a session that has already ended is skipped, and
            // the registry never prolongs a connection's life.
            if (const std::shared_ptr<LoopbackChannel> channel = weak.lock())
                channel->close();
        }
        pushLocked({MuxEvent::Detached, entry.id, {}});
        return;
    }
}

void LoopbackRegistry::backendDeviceConnected(const IOSDevicePtr &device)
{
    QMutexLocker locker(&m_lock);
    if (isVisible(device->deviceState()))
        attachLocked(device);
}

void LoopbackRegistry::backendDeviceDisconnected(const IOSDevicePtr &device)
{
    QMutexLocker locker(&m_lock);
    detachLocked(device.get());
}

void LoopbackRegistry::backendDeviceStateChanged(const IOSDevicePtr &device)
{
    QMutexLocker locker(&m_lock);
    if (isVisible(device->deviceState()))
        attachLocked(device);
    else
        detachLocked(device.get());
}

// The cursor and the list are taken under one lock. With 3 events logged, *next becomes 3, and a
// following eventsSince starts at exactly the first change this list doesn't show.
QList<MuxEvent> LoopbackRegistry::attachedDevices(qint64 *next) const
{
    QMutexLocker locker(&m_lock);
    if (next)
        *next = m_events.size();
    QList<MuxEvent> list;
    for (const Entry &entry : m_attached)
        list.append({MuxEvent::Attached, entry.id, propertiesOf(entry)});
    return list;
}

IOSDevicePtr LoopbackRegistry::deviceForId(quint32 deviceId) const
{
    QMutexLocker locker(&m_lock);
    for (const Entry &entry : m_attached) {
        if (entry.id == deviceId)
            return entry.device;
    }
    return {};
}

quint32 LoopbackRegistry::idForUdid(const QString &udid) const
{
    QMutexLocker locker(&m_lock);
    for (const Entry &entry : m_attached) {
        if (entry.device->UDID() == udid)
            return entry.id;
    }
    return 0;
}

qint64 LoopbackRegistry::eventCount() const
{
    QMutexLocker locker(&m_lock);
    return m_events.size();
}

QList<MuxEvent> LoopbackRegistry::eventsSince(qint64 *next, int timeoutMs) const
{
    QMutexLocker locker(&m_lock);
    // The wait releases m_lock so that others can append. It is a single wait on a condition that
    // notifications and closeAll() also wake, so the result can be empty before timeoutMs is over;
    // callers must be ready to ask again.
    if (*next >= m_events.size() && timeoutMs > 0)
        m_changed.wait(&m_lock, QDeadlineTimer(timeoutMs));
    QList<MuxEvent> events;
    for (qint64 i = *next; i < m_events.size(); ++i)
        events.append(m_events.at(i));
    *next = m_events.size();
    return events;
}

void LoopbackRegistry::addChannel(quint32 deviceId, const std::shared_ptr<LoopbackChannel> &channel)
{
    QMutexLocker locker(&m_lock);
    for (Entry &entry : m_attached) {
        if (entry.id != deviceId)
            continue;
        // Dropping ended connections on each add keeps the list from growing while a device stays
        // attached.
        entry.channels.removeIf([](const std::weak_ptr<LoopbackChannel> &weak) { return weak.expired(); });
        entry.channels.append(channel);
        return;
    }
    // Detaching uses the same lock, so a new channel is either listed in time to be closed by it
    // or closed here.
    channel->close(); // the device left meanwhile
}

// The counter is shared by the devices, but a port is stored under its own device and found only
// with that number. A result of 0 means the device is no longer attached.
quint16 LoopbackRegistry::openServicePort(quint32 deviceId, const QString &service)
{
    QMutexLocker locker(&m_lock);
    for (Entry &entry : m_attached) {
        if (entry.id != deviceId)
            continue;
        const quint16 port = m_nextPort;
        m_nextPort = m_nextPort >= 65000 ? 49152 : m_nextPort + 1;
        entry.servicePorts.insert(port, service);
        return port;
    }
    return 0;
}

QString LoopbackRegistry::takeServicePort(quint32 deviceId, quint16 port)
{
    QMutexLocker locker(&m_lock);
    for (Entry &entry : m_attached) {
        // Taking the entry makes the port good for one connection; a second call, like one for an
        // unknown port, gets an empty string.
        if (entry.id == deviceId)
            return entry.servicePorts.take(port);
    }
    return {};
}

std::shared_ptr<DeviceIdentity> LoopbackRegistry::identity(const QString &udid)
{
    QMutexLocker locker(&m_lock);
    // Created on first request under the lock, so sessions asking at the same time share one
    // identity for the device.
    std::shared_ptr<DeviceIdentity> &identity = m_identities[udid];
    if (!identity)
        identity = std::make_shared<DeviceIdentity>();
    return identity;
}

void LoopbackRegistry::addTrustedHost(const QString &udid, const QString &hostId, const QVariantMap &record)
{
    QMutexLocker locker(&m_lock);
    m_trustedHosts[udid].insert(hostId, record);
}

QVariantMap LoopbackRegistry::trustedHost(const QString &udid, const QString &hostId) const
{
    QMutexLocker locker(&m_lock);
    return m_trustedHosts.value(udid).value(hostId);
}

void LoopbackRegistry::removeTrustedHost(const QString &udid, const QString &hostId)
{
    QMutexLocker locker(&m_lock);
    m_trustedHosts[udid].remove(hostId);
}

QByteArray LoopbackRegistry::pairRecord(const QString &udid) const
{
    QMutexLocker locker(&m_lock);
    return m_pairRecords.value(udid);
}

void LoopbackRegistry::savePairRecord(const QString &udid, const QByteArray &data, quint32 deviceId)
{
    QMutexLocker locker(&m_lock);
    m_pairRecords.insert(udid, data);
    // The record is stored in either case; Paired is announced only when deviceId is non-zero and
    // still attached.
    if (deviceId != 0) {
        for (const Entry &entry : std::as_const(m_attached)) {
            if (entry.id == deviceId)
                pushLocked({MuxEvent::Paired, deviceId, {}});
        }
    }
}

bool LoopbackRegistry::deletePairRecord(const QString &udid)
{
    QMutexLocker locker(&m_lock);
    return m_pairRecords.remove(udid) > 0;
}

void LoopbackRegistry::postNotification(quint32 deviceId, const QString &name)
{
    QMutexLocker locker(&m_lock);
    m_notifications.append({deviceId, name});
    m_changed.wakeAll();
}

qint64 LoopbackRegistry::notificationCount() const
{
    QMutexLocker locker(&m_lock);
    return m_notifications.size();
}

// The cursor counts the notifications of all devices, not just this one's. With entries for
// devices 1, 2, 1 and *next at 0, device 1 gets two names and *next becomes 3.
QStringList LoopbackRegistry::notificationsSince(quint32 deviceId, qint64 *next, int timeoutMs) const
{
    QMutexLocker locker(&m_lock);
    if (*next >= m_notifications.size() && timeoutMs > 0)
        m_changed.wait(&m_lock, QDeadlineTimer(timeoutMs));
    QStringList names;
    for (qint64 i = *next; i < m_notifications.size(); ++i) {
        if (m_notifications.at(i).first == deviceId)
            names.append(m_notifications.at(i).second);
    }
    *next = m_notifications.size();
    return names;
}

bool LoopbackRegistry::lockFile(const QString &udid, const void *owner)
{
    QMutexLocker locker(&m_lock);
    const void *holder = m_fileLocks.value(udid);
    // A null holder means the lock is free, so owner must not be null. Locking again with the same
    // owner succeeds but isn't counted: one unlock frees it.
    if (holder && holder != owner)
        return false;
    m_fileLocks.insert(udid, owner);
    return true;
}

void LoopbackRegistry::unlockFile(const QString &udid, const void *owner)
{
    QMutexLocker locker(&m_lock);
    if (m_fileLocks.value(udid) == owner)
        m_fileLocks.remove(udid);
}

// Owners are compared by address only. An owner has to release its locks before it is destroyed,
// or a later object at the same address would pass for the holder.
void LoopbackRegistry::releaseFileLocks(const void *owner)
{
    QMutexLocker locker(&m_lock);
    m_fileLocks.removeIf([owner](const auto &entry) { return entry.value() == owner; });
}

// The devices stay listed and no Detached event is logged; waiting sessions are woken so that they
// can notice the stop early.
void LoopbackRegistry::closeAll()
{
    QMutexLocker locker(&m_lock);
    for (const Entry &entry : std::as_const(m_attached)) {
        for (const std::weak_ptr<LoopbackChannel> &weak : entry.channels) {
            if (const std::shared_ptr<LoopbackChannel> channel = weak.lock())
                channel->close();
        }
    }
    m_changed.wakeAll();
}
