/*
 * Keeps a table of USB-attached iOS devices, keyed by UDID, and turns daemon events and periodic
 * checks into connect, state and disconnect calls on a listener. Events from libusbmuxd go into a
 * queue that a watcher thread empties; it probes the device without holding a lock, then applies
 * the result to the table under m_lock. The same thread polls for devices waiting on trust or an
 * unlock and for devices in recovery mode, which it matches to their earlier UDID by chip id.
 * Operations called from elsewhere first check that the device object is still the one in the
 * table.
 */
#include "LibimobiledeviceBackend.h"

#include "private/DeviceConnection.h"

#include "QKBaseLib/VXLog.h"

#include <QDateTime>
#include <QMutexLocker>

#include <csignal>
#include <cstdlib>
#include <usbmuxd.h>

namespace {

void onUsbmuxEvent(const usbmuxd_event_t *event, void *user)
{
    // libusbmuxd's thread, holding its listener lock: only queue the event.
    auto *backend = static_cast<LibimobiledeviceBackend *>(user);
    // fromLatin1 makes a copy of the UDID, so nothing queued points into the library's event once
    // this callback returns.
    backend->queueEvent(event->event, QString::fromLatin1(event->device.udid),
        event->device.conn_type == CONNECTION_TYPE_USB);
}

// A missing key and a value that is not a string both give an empty text, so callers test
// isEmpty() to keep what they already had.
QString textOf(const QVariantMap &values, const char *key)
{
    const QVariant value = values.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

// What one round of questions to a device brought, filled without touching the table. While
// reachable is false, applyProbe ignores the rest and the device stays as it was.
struct LibimobiledeviceBackend::Probe
{
    bool reachable = false;
    bool denied = false;
    IOSDeviceInfo info;
    // Stays 0 unless the paired session succeeded, and 0 keeps applyProbe from recording the chip.
    quint64 ecid = 0;
};

// Signal handling belongs to the whole process, so a write to a closed pipe or socket elsewhere in
// the application also returns EPIPE instead of raising the signal.
LibimobiledeviceBackend::LibimobiledeviceBackend()
{
    // A device that goes mid-exchange closes its connection; the write that
    // finds it closed must fail, not end the application with SIGPIPE (the
    // library writes TLS records with plain write()).
    std::signal(SIGPIPE, SIG_IGN);
}

// A std::thread destroyed while still joinable terminates the program, and the subscription holds
// a bare pointer to this object, so both must end before the members go.
LibimobiledeviceBackend::~LibimobiledeviceBackend()
{
    stop();
}

void LibimobiledeviceBackend::setListener(IOSDeviceBackendListener *listener)
{
    // The listener is not owned. The calls made here happen under m_lock, so once this returns
    // none of them is still running on the previous listener. For the same reason a listener must
    // not call back into a method that takes m_lock, which is not recursive.
    QMutexLocker locker(&m_lock);
    m_listener = listener;
}

void LibimobiledeviceBackend::setRecoveryModeLink(std::unique_ptr<RecoveryModeLink> link)
{
    QMutexLocker locker(&m_lock);
    m_recovery = std::move(link);
}

void LibimobiledeviceBackend::setTimeouts(const Timeouts &timeouts)
{
    QMutexLocker locker(&m_lock);
    m_timeouts = timeouts;
}

QString LibimobiledeviceBackend::serviceAddress()
{
    const QByteArray address = qgetenv("USBMUXD_SOCKET_ADDRESS");
    // A variable that is set but empty counts as not set.
    return address.isEmpty() ? QStringLiteral("UNIX:/var/run/usbmuxd") : QString::fromLocal8Bit(address);
}

// The path without its prefix: "UNIX:/var/run/usbmuxd" loses 5 characters and gives
// "/var/run/usbmuxd", while "localhost:27015" gives an empty string.
QString LibimobiledeviceBackend::hostServiceSocket() const
{
    const QString address = serviceAddress();
    // A TCP address has no file to look for.
    return address.startsWith(QLatin1String("UNIX:")) ? address.mid(5) : QString();
}

QString LibimobiledeviceBackend::hostServiceProblem() const
{
    return m_serviceReachable.load() ? QString()
                                     : QStringLiteral("no connection service: install and start usbmuxd");
}

void LibimobiledeviceBackend::start()
{
    // The exchange makes a second start() do nothing until stop() has run, so there is one
    // subscription and one watcher at a time.
    if (m_started.exchange(true))
        return;
    {
        // A start after a stop would otherwise find m_quit still true and the new watcher would
        // return at once.
        QMutexLocker locker(&m_queueLock);
        m_quit = false;
    }
    // The daemon is looked for at its address every second rather than
    // through a watch of the system's socket folder, which would never see
    // an address of USBMUXD_SOCKET_ADDRESS appear.
    libusbmuxd_set_use_inotify(0);
    {
        // A link set beforehand is kept; the default is created just when none was given.
        QMutexLocker locker(&m_lock);
        if (!m_recovery)
            m_recovery = RecoveryModeLink::createIrecovery();
    }
    // Assuming the daemon is there makes the first check report just the bad case: an absent
    // daemon is a change and is logged and announced, a present one passes silently.
    m_serviceReachable = true;
    checkService();
    usbmuxd_subscription_context_t context = nullptr;
    if (usbmuxd_events_subscribe(&context, onUsbmuxEvent, this) == 0)
        m_subscription = context;
    else
        VXLog::shared()->writeData(QStringLiteral("[error] device events: could not subscribe to usbmuxd"));
    // Started last, so the recovery link and the subscription are in place before the first round.
    // Events that arrive earlier wait in the queue.
    m_watcher = std::thread([this] { watch(); });
    VXLog::shared()->writeData(
        QStringLiteral(">>> real devices: watching usbmuxd at %1").arg(serviceAddress()));
}

// The order matters: first no new events, then no watcher, and then the table is emptied. The
// devices can be reported gone without a probe adding one back in between.
void LibimobiledeviceBackend::stop()
{
    if (!m_started.exchange(false))
        return;
    if (m_subscription) {
        usbmuxd_events_unsubscribe(static_cast<usbmuxd_subscription_context_t>(m_subscription));
        m_subscription = nullptr;
    }
    {
        QMutexLocker locker(&m_queueLock);
        m_quit = true;
        m_wake.wakeAll();
    }
    // Joined without m_lock or m_queueLock held, because the watcher may need either one to finish
    // its round.
    if (m_watcher.joinable())
        m_watcher.join();
    QMutexLocker locker(&m_lock);
    for (const QString &udid : std::as_const(m_order)) {
        const Entry entry = m_entries.value(udid);
        // An entry without a device was never announced, so there is nothing to report gone.
        if (!entry.device)
            continue;
        // Set before the listener is told, so that anyone still holding the device sees it is
        // gone.
        entry.device->setDeviceState(DeviceStateNone);
        if (m_listener)
            m_listener->backendDeviceDisconnected(entry.device);
    }
    m_entries.clear();
    m_order.clear();
}

void LibimobiledeviceBackend::queueEvent(int event, const QString &udid, bool usb)
{
    // Devices the daemon finds on the network are left alone: a backup over
    // Wi-Fi is not offered.
    if (!usb || udid.isEmpty())
        return;
    // This queue has its own lock, which the watcher releases before it handles events; the
    // library's thread therefore does not wait behind a slow probe.
    QMutexLocker locker(&m_queueLock);
    m_events.append({event, udid});
    m_wake.wakeAll();
}

// Body of the watcher thread. New events are handled at once, while the checks keep to their own
// interval. With pollMs 1000, an event 300 ms after a check is handled without a new check (300 <
// 1000), and the next wait then runs up to another 1000 ms.
void LibimobiledeviceBackend::watch()
{
    // Zero makes the first round that gets past the wait run the checks.
    qint64 lastPoll = 0;
    while (true) {
        QList<QPair<int, QString>> events;
        int pollMs = 0;
        {
            // Read anew each round, so a call to setTimeouts takes effect without a restart.
            QMutexLocker locker(&m_lock);
            pollMs = m_timeouts.pollMs;
        }
        {
            QMutexLocker locker(&m_queueLock);
            // Testing the queue under its lock before waiting catches an event queued while the
            // last round was busy; its wake-up would otherwise be missed.
            if (!m_quit && m_events.isEmpty())
                m_wake.wait(&m_queueLock, QDeadlineTimer(pollMs));
            if (m_quit)
                return;
            // Takes the whole batch and leaves the queue empty, so the events are handled in
            // arrival order with the lock released.
            events.swap(m_events);
        }
        for (const auto &[event, udid] : std::as_const(events))
            handleEvent(event, udid);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - lastPoll >= pollMs) {
            lastPoll = now;
            checkService();
            pollWaitingDevices();
            pollRecoveryDevices();
        }
    }
}

void LibimobiledeviceBackend::checkService()
{
    char *buid = nullptr;
    // Reading the daemon's own id needs an answer from the daemon but no attached device. On
    // failure buid stays null, which free() accepts.
    const bool reachable = usbmuxd_read_buid(&buid) == 0;
    std::free(buid);
    // The exchange returns the previous answer, so the log and the listener hear of changes and
    // not of each check.
    if (m_serviceReachable.exchange(reachable) == reachable)
        return;
    VXLog::shared()->writeData(reachable
            ? QStringLiteral(">>> usbmuxd answers at %1").arg(serviceAddress())
            : QStringLiteral("[warning] usbmuxd does not answer at %1").arg(serviceAddress()));
    QMutexLocker locker(&m_lock);
    if (m_listener)
        m_listener->backendHostServiceChanged();
}

void LibimobiledeviceBackend::handleEvent(int event, const QString &udid)
{
    if (event == UE_DEVICE_ADD) {
        {
            QMutexLocker locker(&m_lock);
            // Back from recovery mode: the device in recovery goes, the
            // device the daemon lists comes.
            if (m_entries.contains(udid) && m_entries.value(udid).ecid != 0)
                dropEntryLocked(udid);
            // A repeated add for a listed device is ignored, which keeps its device object and
            // avoids a second connect call.
            if (m_entries.contains(udid))
                return;
            // The empty entry holds the place while the probe runs unlocked. If the probe does not
            // reach the device, pollWaitingDevices finds the entry and tries again.
            m_entries.insert(udid, Entry());
            m_order.append(udid);
        }
        applyProbe(udid, probe(udid), true);
        return;
    }
    if (event != UE_DEVICE_REMOVE)
        return;
    QMutexLocker locker(&m_lock);
    if (m_entries.value(udid).ecid != 0)
        return; // already found in recovery mode
    dropEntryLocked(udid);
}

// The caller holds m_lock. An unknown UDID is harmless: take() returns a default entry without a
// device, and the method ends without a report.
void LibimobiledeviceBackend::dropEntryLocked(const QString &udid)
{
    const Entry entry = m_entries.take(udid);
    m_order.removeAll(udid);
    if (!entry.device)
        return;
    entry.device->setDeviceState(DeviceStateNone);
    VXLog::shared()->writeData(QStringLiteral(">>> device unplugged: %1").arg(udid));
    if (m_listener)
        m_listener->backendDeviceDisconnected(entry.device);
}

void LibimobiledeviceBackend::pollRecoveryDevices()
{
    // Held for the whole pass, so the list of found devices is compared with a table that does not
    // change meanwhile.
    QMutexLocker locker(&m_lock);
    if (!m_recovery)
        return;
    const QList<RecoveryModeDevice> found = m_recovery->devices();
    QHash<quint64, RecoveryModeDevice> byChip;
    for (const RecoveryModeDevice &device : found)
        byChip.insert(device.ecid, device);
    // Gone from recovery mode (restarted, unplugged).
    for (const QString &udid : QStringList(m_order)) {
        // The loop walks a copy of m_order because dropEntryLocked removes from the original.
        // Entries with ecid 0 belong to the daemon and are left alone here.
        const Entry &entry = m_entries[udid];
        if (entry.ecid != 0 && !byChip.contains(entry.ecid))
            dropEntryLocked(udid);
    }
    for (const RecoveryModeDevice &device : found) {
        const qint32 state = device.dfu ? DeviceStateDFU : DeviceStateRecovery;
        // A device once probed in normal mode gets its recorded UDID and name back; an unknown
        // chip gives an empty info.
        IOSDeviceInfo info = m_chips.value(device.ecid);
        // The number is padded to 16 hexadecimal digits: chip 0x1A2B becomes
        // "ecid-0000000000001a2b", so the same chip gets the same name at each poll.
        if (info.UDID.isEmpty()) {
            // Never seen in normal mode: named after its chip.
            info.UDID = QStringLiteral("ecid-%1").arg(device.ecid, 16, 16, QLatin1Char('0'));
            info.identify = info.UDID;
            info.serialNumber = device.serialNumber;
            info.deviceType = device.productType;
        }
        auto it = m_entries.find(info.UDID);
        // Already listed by this method. A move between DFU and recovery is reported as a state
        // change on the same device object, not as a new connection.
        if (it != m_entries.end() && it->ecid == device.ecid) {
            if (it->device && it->device->deviceState() != state) {
                it->device->setDeviceState(state);
                if (m_listener)
                    m_listener->backendDeviceStateChanged(it->device);
            }
            continue;
        }
        if (it != m_entries.end())
            continue; // the daemon lists it still (or again): it wins
        Entry entry;
        entry.ecid = device.ecid;
        info.deviceState = state;
        // The recorded info still carries the sizes from normal mode, which cannot be read in this
        // state.
        info.capacity = 0;
        info.freeCapacity = 0;
        entry.device = std::make_shared<IOSDevice>(this, info);
        m_entries.insert(info.UDID, entry);
        m_order.append(info.UDID);
        VXLog::shared()->writeData(
            QStringLiteral(">>> device in %1 mode: %2").arg(device.dfu ? "DFU" : "recovery", info.UDID));
        if (m_listener)
            m_listener->backendDeviceConnected(entry.device);
    }
}

// Collects the UDIDs under the lock and probes after releasing it, since a probe talks to the
// device. One that is unplugged in between is dropped by applyProbe.
void LibimobiledeviceBackend::pollWaitingDevices()
{
    QStringList waiting;
    {
        QMutexLocker locker(&m_lock);
        for (const QString &udid : std::as_const(m_order)) {
            const Entry &entry = m_entries[udid];
            // Not yet reached, or waiting for trust or an unlock; a refusal
            // waits for the device to be plugged in again.
            if (!entry.device
                || (!entry.denied
                    && (entry.device->deviceState() == DeviceStateUntrusted
                        || entry.device->deviceState() == DeviceStateLocked)))
                waiting.append(udid);
        }
    }
    for (const QString &udid : std::as_const(waiting))
        applyProbe(udid, probe(udid), true);
}

// Asks in two steps: an unpaired connection for the basic facts, then a paired one whose error
// code decides the state. It changes no table, so the watcher and isDeviceTrusted can both use it;
// applyProbe stores the outcome.
LibimobiledeviceBackend::Probe LibimobiledeviceBackend::probe(const QString &udid) const
{
    Probe result;
    result.info.UDID = udid;
    result.info.identify = udid;
    {
        // What the device tells before it trusts the computer.
        DeviceConnection basic;
        if (basic.open(udid, false) != LOCKDOWN_E_SUCCESS)
            return result;
        result.reachable = true;
        result.info.deviceName = basic.value(nullptr, "DeviceName").toString();
        result.info.deviceType = basic.value(nullptr, "ProductType").toString();
        result.info.iOSVersion = basic.value(nullptr, "ProductVersion").toString();
    }
    DeviceConnection paired;
    lockdownd_error_t error = paired.open(udid, true);
    if (error == LOCKDOWN_E_INVALID_HOST_ID) {
        // The device forgot this computer: ask it to trust it again.
        DeviceConnection again;
        if (again.open(udid, false) == LOCKDOWN_E_SUCCESS)
            error = lockdownd_pair(again.lockdown(), nullptr);
        // A successful pairing still counts as waiting for this round; the next poll opens the
        // paired session and finds the device normal. If the second connection could not be
        // opened, the old error stays and ends in the default case.
        if (error == LOCKDOWN_E_SUCCESS)
            error = LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING;
    }
    switch (error) {
    case LOCKDOWN_E_SUCCESS: {
        result.info.deviceState = DeviceStateNormal;
        // Null for both domain and key asks for all general values at once. The basic facts read
        // earlier are replaced just where this answer has a text.
        const QVariantMap values = paired.value(nullptr, nullptr).toMap();
        if (!textOf(values, "DeviceName").isEmpty())
            result.info.deviceName = textOf(values, "DeviceName");
        if (!textOf(values, "ProductType").isEmpty())
            result.info.deviceType = textOf(values, "ProductType");
        if (!textOf(values, "ProductVersion").isEmpty())
            result.info.iOSVersion = textOf(values, "ProductVersion");
        result.info.serialNumber = textOf(values, "SerialNumber");
        result.ecid = values.value(QStringLiteral("UniqueChipID")).toULongLong();
        const QVariantMap disk = paired.value("com.apple.disk_usage", nullptr).toMap();
        // Not below 0, because the capacity is the upper bound for the free space below and qBound
        // needs its minimum not to exceed its maximum.
        result.info.capacity = qMax<qint64>(0, disk.value(QStringLiteral("TotalDiskCapacity")).toLongLong());
        const QVariant available = disk.contains(QStringLiteral("AmountDataAvailable"))
            ? disk.value(QStringLiteral("AmountDataAvailable"))
            : disk.value(QStringLiteral("TotalDataAvailable"));
        // With a capacity of 64000000000, a claimed 70000000000 free becomes 64000000000. When the
        // disk values are missing, both numbers are 0.
        result.info.freeCapacity = qBound<qint64>(0, available.toLongLong(), result.info.capacity);
        break;
    }
    case LOCKDOWN_E_PASSWORD_PROTECTED:
        result.info.deviceState = DeviceStateLocked;
        break;
    case LOCKDOWN_E_USER_DENIED_PAIRING:
        result.denied = true;
        result.info.deviceState = DeviceStateUntrusted;
        break;
    case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
    case LOCKDOWN_E_MISSING_PAIR_RECORD:
    case LOCKDOWN_E_INVALID_PAIR_RECORD:
    case LOCKDOWN_E_PAIRING_FAILED:
        result.info.deviceState = DeviceStateUntrusted;
        break;
    default:
        VXLog::shared()->writeData(
            QStringLiteral("[warning] device %1: %2").arg(udid, DeviceConnection::lockdownErrorText(error)));
        // Any other error counts as not reached: the table keeps its state, and a device not yet
        // announced is tried again at the next poll.
        result.reachable = false;
        break;
    }
    return result;
}

// Brings a probe result into the table. The first one that reached the device creates and
// announces it; later ones update the same object, and the listener is called just when the state
// differs.
void LibimobiledeviceBackend::applyProbe(const QString &udid, const Probe &result, bool report)
{
    QMutexLocker locker(&m_lock);
    auto it = m_entries.find(udid);
    if (it == m_entries.end() || !result.reachable)
        return; // gone meanwhile, or to be tried again at the next poll
    Entry &entry = it.value();
    entry.denied = result.denied;
    if (result.ecid != 0) {
        // Remembered by chip id so that pollRecoveryDevices can find the UDID later. The entry's
        // own ecid stays 0, since a nonzero one marks a device in recovery or DFU mode.
        IOSDeviceInfo known = result.info;
        known.deviceState = DeviceStateNone;
        m_chips.insert(result.ecid, known);
    }
    if (!entry.device) {
        entry.device = std::make_shared<IOSDevice>(this, result.info);
        VXLog::shared()->writeData(QStringLiteral(">>> device connected: %1 state %2%3")
                                       .arg(udid)
                                       .arg(result.info.deviceState)
                                       .arg(result.denied ? QStringLiteral(" (trust refused)") : QString()));
        if (report && m_listener)
            m_listener->backendDeviceConnected(entry.device);
        return;
    }
    const qint32 old = entry.device->deviceState();
    IOSDeviceInfo info = result.info;
    if (info.deviceName.isEmpty())
        info.deviceName = entry.device->deviceName();
    // A probe does not fill in the model, so the one already on the device is carried over instead
    // of being wiped by setInfo.
    info.deviceModel = entry.device->deviceModel();
    // The old state goes in with the new details, and the change itself is made by setDeviceState
    // below.
    info.deviceState = old;
    entry.device->setInfo(info);
    if (result.info.deviceState == old)
        return;
    entry.device->setDeviceState(result.info.deviceState);
    VXLog::shared()->writeData(
        QStringLiteral(">>> device %1: state %2 -> %3").arg(udid).arg(old).arg(result.info.deviceState));
    if (report && m_listener)
        m_listener->backendDeviceStateChanged(entry.device);
}

QList<IOSDevicePtr> LibimobiledeviceBackend::devices() const
{
    QMutexLocker locker(&m_lock);
    QList<IOSDevicePtr> result;
    for (const QString &udid : m_order) {
        // Entries still waiting for their first successful probe have no device and are left out.
        if (const IOSDevicePtr &device = m_entries.value(udid).device)
            result.append(device);
    }
    return result;
}

quint64 LibimobiledeviceBackend::chipIdOf(const IOSDevice &device) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_entries.constFind(device.UDID());
    // The pointer must match as well as the UDID: after a replug the table holds a new object, and
    // the old one no longer counts as connected.
    if (it == m_entries.constEnd() || it->device.get() != &device)
        return 0;
    if (it->ecid != 0)
        return it->ecid;
    // The map is keyed by chip, so a device in normal mode is looked up by walking it for the
    // UDID.
    for (auto chip = m_chips.constBegin(); chip != m_chips.constEnd(); ++chip) {
        if (chip->UDID == device.UDID())
            return chip.key();
    }
    return 0;
}

bool LibimobiledeviceBackend::knows(const IOSDevice &device) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_entries.constFind(device.UDID());
    return it != m_entries.constEnd() && it->device.get() == &device;
}

bool LibimobiledeviceBackend::isTrustDenied(const IOSDevice &device) const
{
    QMutexLocker locker(&m_lock);
    const auto it = m_entries.constFind(device.UDID());
    return it != m_entries.constEnd() && it->device.get() == &device && it->denied;
}

bool LibimobiledeviceBackend::isDeviceTrusted(IOSDevice &device)
{
    // Any state other than untrusted is answered without contacting the device: false when it is
    // gone, true otherwise.
    if (device.deviceState() != DeviceStateUntrusted)
        return device.deviceState() != DeviceStateNone;
    if (!knows(device) || isTrustDenied(device))
        return false;
    // Probes on the caller's thread, so the call lasts as long as the device takes to answer. A
    // change of state is reported to the listener as if the watcher had found it.
    applyProbe(device.UDID(), probe(device.UDID()), true);
    return device.deviceState() == DeviceStateNormal;
}

void LibimobiledeviceBackend::refreshInfo(IOSDevice &device)
{
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return;
    DeviceConnection connection;
    if (connection.open(device.UDID(), true) != LOCKDOWN_E_SUCCESS)
        return;
    const QVariantMap disk = connection.value("com.apple.disk_usage", nullptr).toMap();
    const qint64 capacity = disk.value(QStringLiteral("TotalDiskCapacity")).toLongLong();
    const QVariant available = disk.contains(QStringLiteral("AmountDataAvailable"))
        ? disk.value(QStringLiteral("AmountDataAvailable"))
        : disk.value(QStringLiteral("TotalDataAvailable"));
    // A missing or zero capacity leaves the sizes already known in place.
    if (capacity > 0)
        device.setCapacity(capacity, qBound<qint64>(0, available.toLongLong(), capacity));
}

int LibimobiledeviceBackend::enterRecoveryMode(IOSDevice &device)
{
    if (!knows(device) || device.deviceState() == DeviceStateNone || device.deviceState() == DeviceStateDFU)
        return -1;
    // Already there, so the request counts as accepted.
    if (device.deviceState() == DeviceStateRecovery)
        return 0;
    DeviceConnection connection;
    if (connection.open(device.UDID(), true) != LOCKDOWN_E_SUCCESS)
        return -1;
    // 0 means the device took the request, not that it has arrived: the daemon reports it gone,
    // and a later poll lists it again as a recovery device.
    return lockdownd_enter_recovery(connection.lockdown()) == LOCKDOWN_E_SUCCESS ? 0 : -1;
}

// Works just for a device that pollRecoveryDevices listed and whose state is recovery; one in DFU
// mode gets -1.
int LibimobiledeviceBackend::exitRecoveryMode(IOSDevice &device)
{
    quint64 ecid = 0;
    {
        QMutexLocker locker(&m_lock);
        const auto it = m_entries.constFind(device.UDID());
        if (it == m_entries.constEnd() || it->device.get() != &device || it->ecid == 0 || !m_recovery
            || device.deviceState() != DeviceStateRecovery)
            return -1;
        // The chip id is copied out so that the lock is free during the exchanges with the boot
        // loader.
        ecid = it->ecid;
    }
    // The boot loader starts the system at its next start, that is kept, and
    // the device restarts; it then comes back through usbmuxd.
    int error = m_recovery->setEnvironment(ecid, QStringLiteral("auto-boot"), QStringLiteral("true"));
    // Each step runs only if the one before answered 0, so the device is not restarted with a
    // setting that was not saved.
    if (error == 0)
        error = m_recovery->saveEnvironment(ecid);
    if (error == 0)
        error = m_recovery->reboot(ecid);
    if (error != 0) {
        VXLog::shared()->writeData(
            QStringLiteral("[error] leaving recovery mode: %1 answered %2").arg(device.UDID()).arg(error));
        return -1;
    }
    return 0;
}

// 0 is also the answer when the device cannot be asked, so it does not prove that backups are
// unencrypted.
int LibimobiledeviceBackend::isBackupEncrypted(IOSDevice &device)
{
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return 0;
    DeviceConnection connection;
    if (connection.open(device.UDID(), true) != LOCKDOWN_E_SUCCESS)
        return 0;
    return connection.value("com.apple.mobile.backup", "WillEncrypt").toBool() ? 1 : 0;
}

// As with isBackupEncrypted, 0 covers both a clear no and a device that is locked, untrusted or
// gone.
int LibimobiledeviceBackend::isFindMyIphone(IOSDevice &device)
{
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return 0;
    DeviceConnection connection;
    if (connection.open(device.UDID(), true) != LOCKDOWN_E_SUCCESS)
        return 0;
    return connection.value("com.apple.fmip", "IsAssociated").toBool() ? 1 : 0;
}
