/*
 * Plays the part of connected iOS devices from folders on disk, so that the rest of the program
 * can list, back up, restore and change them without hardware. Devices enter through a direct
 * connect or through a timer that scans a watched folder; both paths meet in one list of entries
 * guarded by m_lock. Methods ending in Locked expect the caller to hold that lock, and listener
 * events are raised from them while it is held, so a listener must not call back into a locking
 * method on the same thread. Long operations take a snapshot under the lock, release it, then hand
 * the work to SimulatedBackup or SimulatedContacts. An operation finds its entry by the device
 * object itself, so an object from before a restart counts as no longer connected.
 */
#include "SimulatedDeviceBackend.h"

#include "private/SimulatedBackup.h"
#include "private/SimulatedContacts.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

namespace {

const QString kDeviceJson = QStringLiteral("device.json");
const QString kMediaFolder = QStringLiteral("media");
// The device's backup password as the device itself keeps it, written back on
// every change so that the device keeps it across processes.
const QString kPasswordState = QStringLiteral("password-state.json");

// A missing key and a value that is not a string both give an empty string, so a number written
// where text is expected counts as absent.
QString jsonText(const QJsonObject &json, const char *key)
{
    return json.value(QLatin1String(key)).toString();
}

// Only a JSON number counts; a missing key or a quoted "5" gives the fallback. The value passes
// through a double, so a fraction is cut off (2.9 gives 2) and integers beyond 2^53 may lose their
// last digits.
qint64 jsonInt(const QJsonObject &json, const char *key, qint64 fallback)
{
    const QJsonValue value = json.value(QLatin1String(key));
    return value.isDouble() ? static_cast<qint64>(value.toDouble()) : fallback;
}

// Both ends are included. The test relies on the state constants being contiguous from
// DeviceStateNone to DeviceStateLocked, so a state added outside that range would be rejected
// here.
bool isKnownState(qint64 state)
{
    return state >= DeviceStateNone && state <= DeviceStateLocked;
}

} // namespace

SimulatedDeviceBackend::SimulatedDeviceBackend(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // The interval is set but the timer is not started; setWatchFolder starts it once there is a
    // folder to look at.
    m_timer->setInterval(1000);
    // The call is qualified because this class declares its own connect(), which hides QObject's.
    QObject::connect(m_timer, &QTimer::timeout, this, &SimulatedDeviceBackend::pollWatchFolder);
}

SimulatedDeviceBackend::~SimulatedDeviceBackend() = default;

void SimulatedDeviceBackend::setListener(IOSDeviceBackendListener *listener)
{
    // Events are raised under this same lock, so once the call returns no event to the previous
    // listener is still running on another thread and none will follow.
    QMutexLocker locker(&m_lock);
    m_listener = listener;
}

// Takes no lock and touches no entry. Either output may be null, and both are written only after
// all checks have passed, so a false result leaves the caller's values as they were.
bool SimulatedDeviceBackend::readDeviceJson(const QString &folder, QJsonObject *json, IOSDeviceInfo *info)
{
    QFile file(QDir(folder).filePath(kDeviceJson));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A file caught half written normally fails to parse and ends here; pollWatchFolder then tries
    // again on a later look.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject object = doc.object();
    const QString udid = jsonText(object, "udid");
    if (udid.isEmpty())
        return false;
    // The UDID and serial number name folders (backups, exports); anything
    // but their expected form is refused.
    const QString serial = jsonText(object, "serialNumber");
    // The UDID is required, while an empty serial number is accepted; only a serial number that is
    // present has to pass the form check.
    if (!DeviceFolderName::isSafe(udid) || (!serial.isEmpty() && !DeviceFolderName::isSafe(serial))) {
        VXLog::shared()->writeData(QStringLiteral(
            "[error] simulated device refused: its UDID or serial number is not in the expected form (%1)")
                                       .arg(folder));
        return false;
    }

    if (json)
        *json = object;
    if (info) {
        info->deviceName = jsonText(object, "name");
        info->deviceModel = jsonText(object, "model");
        info->deviceType = jsonText(object, "productType");
        info->UDID = udid;
        const QString ecid = jsonText(object, "ecid");
        // Without a textual "ecid" the UDID serves as the identity, so this field is never empty.
        info->identify = ecid.isEmpty() ? udid : ecid;
        info->serialNumber = jsonText(object, "serialNumber");
        info->iOSVersion = jsonText(object, "iOSVersion");
        const qint64 state = jsonInt(object, "state", DeviceStateNormal);
        // Two cases differ here: a missing or non-numeric "state" means a normal device, while a
        // number outside the known range becomes DeviceStateNone.
        info->deviceState = isKnownState(state) ? static_cast<qint32>(state) : DeviceStateNone;
        info->capacity = qMax<qint64>(0, jsonInt(object, "capacity", 0));
        // Free space is held between 0 and the capacity set just above, so that line must run
        // first. With a capacity of 64 and freeBytes of 100 the result is 64; without a capacity
        // it is 0.
        info->freeCapacity = qBound<qint64>(0, jsonInt(object, "freeBytes", 0), info->capacity);
    }
    return true;
}

IOSDevicePtr SimulatedDeviceBackend::connect(const QString &folder)
{
    QMutexLocker locker(&m_lock);
    return connectLocked(folder, false);
}

// Loads the description, returns the existing device if the UDID is already listed, and otherwise
// builds and appends an entry and then tells the listener. The caller holds m_lock. Null means
// that device.json could not be used.
IOSDevicePtr SimulatedDeviceBackend::connectLocked(const QString &folder, bool fromWatcher)
{
    QJsonObject json;
    IOSDeviceInfo info;
    // Entries store the absolute path because pollWatchFolder finds them by comparing path
    // strings, and it builds its own paths in the same form.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (!readDeviceJson(absolute, &json, &info)) {
        VXLog::shared()->writeData(
            QStringLiteral("[warning] simulated device without a usable device.json: %1").arg(absolute));
        return nullptr;
    }
    const int existing = indexOfUdidLocked(info.UDID);
    // The second connect of a UDID raises no event and changes nothing in the entry, even when it
    // comes from another folder.
    if (existing >= 0)
        return m_entries.at(existing).device;

    Entry entry;
    entry.folder = absolute;
    entry.json = json;
    entry.fromWatcher = fromWatcher;
    entry.trustPollsLeft = static_cast<int>(jsonInt(json, "trustAfterPolls", -1));
    const QFileInfo jsonInfo(QDir(absolute).filePath(kDeviceJson));
    // Time and size together are the stamp by which pollWatchFolder decides that device.json has
    // not changed since it was read.
    entry.jsonTime = jsonInfo.lastModified();
    entry.jsonSize = jsonInfo.size();
    entry.backupEncrypted = json.value(QLatin1String("backupEncrypted")).toBool();
    entry.backupPassword = entry.backupEncrypted ? jsonText(json, "backupPassword") : QString();
    // device.json's account of the password is filled in first, then replaced by the saved state
    // if that one is newer; the order matters because readPasswordState leaves the entry alone
    // when it has nothing better.
    readPasswordState(&entry);
    entry.device = std::make_shared<IOSDevice>(this, info);
    m_entries.append(entry);

    VXLog::shared()->writeData(
        QStringLiteral(">>> simulated device connected: %1 state %2").arg(info.UDID).arg(info.deviceState));
    // The entry is already in the list at this point, so the device is fully registered before the
    // listener hears of it.
    if (m_listener)
        m_listener->backendDeviceConnected(entry.device);
    return entry.device;
}

bool SimulatedDeviceBackend::disconnect(const QString &udid)
{
    QMutexLocker locker(&m_lock);
    // An unknown UDID gives index -1, which disconnectLocked turns into false. A device whose
    // folder is still being watched is connected again at the next look unless its device.json
    // says "connected": false.
    return disconnectLocked(indexOfUdidLocked(udid));
}

void SimulatedDeviceBackend::disconnectAll()
{
    QMutexLocker locker(&m_lock);
    while (!m_entries.isEmpty())
        disconnectLocked(m_entries.size() - 1);
}

// Removes the entry, marks the device as gone and then tells the listener. Indexes of later
// entries shift down by one, so callers must look up again any index they held.
bool SimulatedDeviceBackend::disconnectLocked(int index)
{
    if (index < 0 || index >= m_entries.size())
        return false;
    // The entry is moved out into a local, which keeps the device object alive until the listener
    // has been told.
    const Entry entry = m_entries.takeAt(index);
    // The state is set before the event so that a listener sees the device as gone. copyDeviceFile
    // also watches this state between chunks and stops a running copy on it.
    entry.device->setDeviceState(DeviceStateNone);
    VXLog::shared()->writeData(
        QStringLiteral(">>> simulated device disconnected: %1").arg(entry.device->UDID()));
    if (m_listener)
        m_listener->backendDeviceDisconnected(entry.device);
    return true;
}

bool SimulatedDeviceBackend::setState(const QString &udid, qint32 state)
{
    // Unknown states are refused before the lock is taken. A known state is reported even when it
    // equals the current one.
    if (!isKnownState(state))
        return false;
    QMutexLocker locker(&m_lock);
    const int index = indexOfUdidLocked(udid);
    if (index < 0)
        return false;
    reportStateLocked(m_entries[index], state);
    return true;
}

void SimulatedDeviceBackend::reportStateLocked(Entry &entry, qint32 state)
{
    entry.device->setDeviceState(state);
    if (m_listener)
        m_listener->backendDeviceStateChanged(entry.device);
}

bool SimulatedDeviceBackend::updateFromJson(const QString &udid)
{
    QMutexLocker locker(&m_lock);
    return updateLocked(indexOfUdidLocked(udid));
}

// Re-reads device.json into an existing entry, keeping the device object. On false the entry is
// unchanged, so a broken file does not cost a connected device its facts.
bool SimulatedDeviceBackend::updateLocked(int index)
{
    if (index < 0)
        return false;
    Entry &entry = m_entries[index];
    QJsonObject json;
    IOSDeviceInfo info;
    if (!readDeviceJson(entry.folder, &json, &info))
        return false;

    const IOSDeviceInfo old = entry.device->info();
    // The device stays the same device: its UDID and identity do not change,
    // and a model name found in the model table is kept.
    info.UDID = old.UDID;
    // Both identity fields are overwritten with the old ones, so editing the UDID in device.json
    // has no effect until the device is connected anew.
    info.identify = old.identify;
    if (info.deviceModel.isEmpty())
        info.deviceModel = old.deviceModel;

    // A password change made on the device stays unless device.json changes its own account of it.
    if (json.value(QLatin1String("backupEncrypted")) != entry.json.value(QLatin1String("backupEncrypted"))
        || json.value(QLatin1String("backupPassword")) != entry.json.value(QLatin1String("backupPassword"))) {
        // The comparison is between the new device.json and the one read before, not with the
        // entry's current password. If a password was set through changeBackupPassword and only
        // the name is edited in the file, both accounts match and the password stays.
        entry.backupEncrypted = json.value(QLatin1String("backupEncrypted")).toBool();
        entry.backupPassword = entry.backupEncrypted ? jsonText(json, "backupPassword") : QString();
        // The saved state is rewritten as well, so that it agrees with the entry when the device
        // is next connected.
        writePasswordState(entry);
    }
    entry.json = json;
    // The countdown starts over from the file on each re-read, whatever had been counted before.
    entry.trustPollsLeft = static_cast<int>(jsonInt(json, "trustAfterPolls", -1));
    const QFileInfo jsonInfo(QDir(entry.folder).filePath(kDeviceJson));
    entry.jsonTime = jsonInfo.lastModified();
    entry.jsonSize = jsonInfo.size();

    const qint32 newState = info.deviceState;
    // The old state is put back for setInfo, and the new one goes through reportStateLocked, so a
    // change of state reaches the listener as an event. States set by setState or
    // enterRecoveryMode give way to the file's state here.
    info.deviceState = old.deviceState;
    entry.device->setInfo(info);
    if (newState != old.deviceState)
        reportStateLocked(entry, newState);
    return true;
}

QString SimulatedDeviceBackend::deviceFolder(const IOSDevice &device) const
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    return index < 0 ? QString() : m_entries.at(index).folder;
}

QJsonObject SimulatedDeviceBackend::deviceJson(const IOSDevice &device) const
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    return index < 0 ? QJsonObject() : m_entries.at(index).json;
}

void SimulatedDeviceBackend::setWatchFolder(const QString &folder)
{
    // A QTimer may only be started and stopped from its own thread, so a call from elsewhere is
    // queued to this object's thread. Such a call returns before the folder has changed.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, folder] { setWatchFolder(folder); }, Qt::QueuedConnection);
        return;
    }
    {
        // The lock covers only this block because pollWatchFolder takes it again below, and a
        // QMutex is not recursive.
        QMutexLocker locker(&m_lock);
        m_watchFolder = folder.isEmpty() ? QString() : QFileInfo(folder).absoluteFilePath();
        // Forgetting the refused stamps gives each description a fresh read under the new setting.
        m_unusable.clear();
    }
    if (folder.isEmpty()) {
        // Devices already connected stay connected when watching stops. Switching to a different
        // folder, by contrast, drops the watched devices outside it at the first look.
        m_timer->stop();
        return;
    }
    VXLog::shared()->writeData(QStringLiteral(">>> watching simulated devices in %1").arg(folder));
    m_timer->start();
    // Looks at once instead of waiting a full interval for the first tick.
    pollWatchFolder();
}

QString SimulatedDeviceBackend::watchFolder() const
{
    QMutexLocker locker(&m_lock);
    return m_watchFolder;
}

void SimulatedDeviceBackend::setPollInterval(int msecs)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, msecs] { setPollInterval(msecs); }, Qt::QueuedConnection);
        return;
    }
    // The floor of 10 ms keeps a zero or negative value from making the timer fire without pause.
    m_timer->setInterval(qMax(10, msecs));
}

// Compares the folders on disk with the entries and connects, updates or disconnects to match. It
// reads only direct subfolders that hold a device.json, and skips those whose time and size are as
// last seen.
void SimulatedDeviceBackend::pollWatchFolder()
{
    QMutexLocker locker(&m_lock);
    if (m_watchFolder.isEmpty())
        return;

    const QDir root(m_watchFolder);
    QStringList present;
    // A watched folder that no longer exists gives an empty list, so the last step then
    // disconnects the devices that came from it.
    const QFileInfoList folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &folderInfo : folders) {
        const QString folder = folderInfo.absoluteFilePath();
        const QFileInfo jsonInfo(QDir(folder).filePath(kDeviceJson));
        if (!jsonInfo.isFile())
            continue;
        // Noted before the file is parsed: a device whose device.json is briefly broken stays
        // connected, while one whose device.json is deleted is dropped below.
        present.append(folder);

        const int index = indexOfFolderLocked(folder);
        if (index >= 0 && m_entries.at(index).jsonTime == jsonInfo.lastModified()
            && m_entries.at(index).jsonSize == jsonInfo.size())
            continue; // unchanged

        // A description that was refused is read again only once it changes.
        const QPair<QDateTime, qint64> stamp {jsonInfo.lastModified(), jsonInfo.size()};
        // This skip is for folders without an entry. A connected device with a broken description
        // is read again on each look until it can be used.
        if (index < 0 && m_unusable.value(folder) == stamp)
            continue;
        QJsonObject json;
        if (!readDeviceJson(folder, &json, nullptr)) {
            m_unusable.insert(folder, stamp); // half written, broken or refused: look again when it changes
            continue;
        }
        m_unusable.remove(folder);
        // A missing "connected" means true, so only an explicit false keeps a device away or
        // removes it.
        const bool connected = json.value(QLatin1String("connected")).toBool(true);
        if (index < 0) {
            if (connected)
                connectLocked(folder, true);
        } else if (!connected) {
            disconnectLocked(index);
        } else {
            updateLocked(index);
        }
    }

    // Folders that went away take their devices with them.
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        // Walking from the end lets an entry be removed without shifting those still to be
        // visited. Devices connected through connect() are not tied to the watched folder and are
        // left alone.
        if (m_entries.at(i).fromWatcher && !present.contains(m_entries.at(i).folder))
            disconnectLocked(i);
    }
}

// Takes over only the two capacity figures. The entry's JSON and stamp stay as they were, so a
// changed device.json is still noticed by the next look.
void SimulatedDeviceBackend::refreshInfo(IOSDevice &device)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    if (index < 0)
        return;
    IOSDeviceInfo info;
    if (readDeviceJson(m_entries.at(index).folder, nullptr, &info))
        device.setCapacity(info.capacity, info.freeCapacity);
}

// Each call on an untrusted device counts as one poll. With "trustAfterPolls": 3 the first two
// calls answer false (3 to 2, 2 to 1), and the third reaches 0, reports DeviceStateNormal and
// answers true; a value of 0 trusts on the first call.
bool SimulatedDeviceBackend::isDeviceTrusted(IOSDevice &device)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    if (index < 0)
        return false;
    Entry &entry = m_entries[index];
    // Anything other than the untrusted state answers true here, without using up a poll.
    if (device.deviceState() != DeviceStateUntrusted)
        return true;
    if (entry.trustPollsLeft < 0)
        return false; // trusts only when a test or device.json says so
    if (entry.trustPollsLeft > 0)
        --entry.trustPollsLeft;
    if (entry.trustPollsLeft > 0)
        return false;
    // Back to -1, so that a device made untrusted again later does not trust by itself.
    entry.trustPollsLeft = -1;
    reportStateLocked(entry, DeviceStateNormal);
    return true;
}

int SimulatedDeviceBackend::enterRecoveryMode(IOSDevice &device)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    if (index < 0 || device.deviceState() == DeviceStateNone || device.deviceState() == DeviceStateDFU)
        return -1;
    // Scripted: the device refuses, or accepts and never gets there.
    const QJsonObject script = m_entries.at(index).json.value(QLatin1String("script")).toObject();
    const int refused = static_cast<int>(jsonInt(script, "enterRecoveryResult", 0));
    // A non-zero scripted code is handed to the caller as it stands, before any state changes.
    if (refused != 0)
        return refused;
    if (!script.value(QLatin1String("enterRecoveryReaches")).toBool(true))
        return 0;
    // A device already in recovery mode gets the answer 0 but no second event.
    if (device.deviceState() != DeviceStateRecovery)
        reportStateLocked(m_entries[index], DeviceStateRecovery);
    return 0;
}

int SimulatedDeviceBackend::exitRecoveryMode(IOSDevice &device)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    if (index < 0 || device.deviceState() != DeviceStateRecovery)
        return -1;
    // Scripted: the exit fails (the device stays in recovery mode).
    const QJsonObject script = m_entries.at(index).json.value(QLatin1String("script")).toObject();
    const int failed = static_cast<int>(jsonInt(script, "exitRecoveryResult", 0));
    if (failed != 0)
        return failed;
    // Back to what the device says of itself, unless that is a boot mode; a
    // scripted state wins (3: the device comes back in recovery mode).
    qint64 state = jsonInt(m_entries.at(index).json, "state", DeviceStateNormal);
    // Only the untrusted and locked states survive from device.json. If the file itself says
    // recovery, the device still comes back as normal.
    if (state != DeviceStateUntrusted && state != DeviceStateLocked)
        state = DeviceStateNormal;
    const qint64 scripted = jsonInt(script, "exitRecoveryState", -1);
    // DeviceStateNone is excluded along with unknown values, since it would mark a listed device
    // as gone; -1 stands for nothing scripted.
    if (scripted > DeviceStateNone && isKnownState(scripted))
        state = scripted;
    if (script.value(QLatin1String("exitRecoveryReconnects")).toBool()) {
        // The device restarts: it leaves and comes back as a new connection,
        // already in its new state when the connect event is read.
        const QString folder = m_entries.at(index).folder;
        restartLocked(index);
        // The restart removed the old entry and appended a new one, so the old index no longer
        // applies. Nothing is found if device.json could not be read on the way back, and the
        // answer is still 0.
        const int again = indexOfFolderLocked(folder);
        if (again >= 0)
            m_entries[again].device->setDeviceState(static_cast<qint32>(state));
        return 0;
    }
    if (state != device.deviceState())
        reportStateLocked(m_entries[index], static_cast<qint32>(state));
    return 0;
}

// Resolves the path inside the media folder and copies in chunks through a temporary file. The
// lock is held only while the root folder is looked up, so a long copy does not block other calls.
int SimulatedDeviceBackend::copyDeviceFile(
    IOSDevice &device, const QString &devicePath, const QString &localFilePath)
{
    QString root;
    {
        QMutexLocker locker(&m_lock);
        const int index = indexOfDeviceLocked(device);
        if (index < 0 || device.deviceState() == DeviceStateNone)
            return DeviceFileExportNoDevice;
        root = QDir(m_entries.at(index).folder).filePath(kMediaFolder);
    }
    if (devicePath.isEmpty() || localFilePath.isEmpty())
        return DeviceFileExportRefusedPath;

    // Device paths are relative to the device's media folder; nothing may
    // lead out of it, neither ".." nor a link.
    QString relative = devicePath;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Empty parts are dropped, so "/DCIM\100APPLE//a.jpg" becomes "DCIM/100APPLE/a.jpg". A path
    // with ".." is refused even if it would end up inside the folder again.
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QStringLiteral("..")) || relative.contains(QChar(0)))
        return DeviceFileExportRefusedPath;

    // The root is resolved too, because it may itself lie behind a link; otherwise the prefix test
    // below would compare a resolved path with an unresolved one. An empty result means that the
    // folder does not exist.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return DeviceFileExportNoSuchFile;
    const QFileInfo source(QDir(canonicalRoot).filePath(parts.join(QLatin1Char('/'))));
    if (!source.exists())
        return DeviceFileExportNoSuchFile;
    const QString canonicalSource = source.canonicalFilePath();
    // The slash belongs to the test: without it a link into a sibling such as "media2" would pass
    // as being inside "media".
    if (!canonicalSource.startsWith(canonicalRoot + QLatin1Char('/')))
        return DeviceFileExportRefusedPath;
    if (!QFileInfo(canonicalSource).isFile())
        return DeviceFileExportNoSuchFile;

    QFile in(canonicalSource);
    if (!in.open(QIODevice::ReadOnly))
        return DeviceFileExportNoSuchFile;
    // QSaveFile replaces the target only on commit, so an early return leaves an existing file at
    // that path untouched.
    QSaveFile out(localFilePath);
    if (!out.open(QIODevice::WriteOnly))
        return DeviceFileExportWriteFailed;
    QByteArray buffer;
    while (!in.atEnd()) {
        // Reads at most 1 MiB at a time, which bounds memory and sets how often a disconnect is
        // noticed. An empty source skips the loop and is committed as an empty file.
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError)
            return DeviceFileExportNoSuchFile;
        if (out.write(buffer) != buffer.size()) {
            out.cancelWriting();
            return DeviceFileExportWriteFailed;
        }
        if (device.deviceState() == DeviceStateNone) {
            out.cancelWriting();
            return DeviceFileExportNoDevice;
        }
    }
    return out.commit() ? DeviceFileExportCopied : DeviceFileExportWriteFailed;
}

// Gathers what a long operation needs while the caller holds m_lock. The raw device pointer is the
// very object the caller passed in, since entries are matched by address, so it is valid for as
// long as the caller keeps that object.
bool SimulatedDeviceBackend::snapshotLocked(const IOSDevice &device, SimulatedBackup::Device *out) const
{
    const int index = indexOfDeviceLocked(device);
    if (index < 0 || device.deviceState() == DeviceStateNone)
        return false;
    const Entry &entry = m_entries.at(index);
    out->device = entry.device.get();
    out->folder = entry.folder;
    out->json = entry.json;
    out->encrypted = entry.backupEncrypted;
    out->password = entry.backupPassword;
    return true;
}

DeviceOperationResult SimulatedDeviceBackend::backupDevice(IOSDevice &device, const QString &parentFolder,
    quint32 categories, bool isMove, DeviceOperationReporter &reporter)
{
    SimulatedBackup::Device snapshot;
    {
        QMutexLocker locker(&m_lock);
        if (!snapshotLocked(device, &snapshot))
            return {1, 0, QString()};
    }
    return SimulatedBackup::backup(snapshot, parentFolder, categories, isMove, reporter);
}

DeviceOperationResult SimulatedDeviceBackend::restoreDevice(
    IOSDevice &device, const QString &backupFolder, int restoreType, DeviceOperationReporter &reporter)
{
    SimulatedBackup::Device snapshot;
    {
        QMutexLocker locker(&m_lock);
        if (!snapshotLocked(device, &snapshot))
            return {1, 0, backupFolder};
    }
    const DeviceOperationResult result
        = SimulatedBackup::restore(snapshot, backupFolder, restoreType, reporter);
    // The lock was free during the restore, so the device may have left by now; the lookup then
    // gives -1 and restartLocked does nothing.
    if (result.result == 0) {
        // A device restarts after a restore: it leaves and comes back as a new object.
        QMutexLocker locker(&m_lock);
        restartLocked(indexOfDeviceLocked(device));
    }
    return result;
}

DeviceOperationResult SimulatedDeviceBackend::restoreWholeBackup(
    IOSDevice &device, const QString &backupFolder, DeviceOperationReporter &reporter)
{
    SimulatedBackup::Device snapshot;
    {
        QMutexLocker locker(&m_lock);
        if (!snapshotLocked(device, &snapshot))
            return {1, 0, backupFolder};
    }
    return SimulatedBackup::restoreCategory(snapshot, backupFolder, 0x1, QStringLiteral("all"), reporter);
}

// The index is taken before the restart and serves as the answer, so true means the device was
// connected, not that it came back.
bool SimulatedDeviceBackend::restartDevice(const QString &udid)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfUdidLocked(udid);
    restartLocked(index);
    return index >= 0;
}

void SimulatedDeviceBackend::readPasswordState(Entry *entry)
{
    // The device's own account wins over device.json's only when written
    // after it: a test or developer who rewrites device.json sets it anew.
    const QFileInfo state(QDir(entry->folder).filePath(kPasswordState));
    const QFileInfo description(QDir(entry->folder).filePath(kDeviceJson));
    // On equal times device.json wins; the saved state has to be strictly newer.
    if (!state.isFile() || state.lastModified() <= description.lastModified())
        return;
    QFile file(state.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    // Text that is not valid JSON yields an empty object, which also fails this test, so the entry
    // keeps device.json's account.
    if (!object.value(QLatin1String("backupEncrypted")).isBool())
        return;
    entry->backupEncrypted = object.value(QLatin1String("backupEncrypted")).toBool();
    entry->backupPassword = entry->backupEncrypted ? jsonText(object, "backupPassword") : QString();
}

void SimulatedDeviceBackend::writePasswordState(const Entry &entry)
{
    QJsonObject object;
    object.insert(QStringLiteral("backupEncrypted"), entry.backupEncrypted);
    if (entry.backupEncrypted)
        object.insert(QStringLiteral("backupPassword"), entry.backupPassword);
    QSaveFile file(QDir(entry.folder).filePath(kPasswordState));
    // A failure is only logged: the entry in memory keeps the new state, but a later process will
    // not see it.
    if (!file.open(QIODevice::WriteOnly)) {
        VXLog::shared()->writeData(
            QStringLiteral("[warning] simulated device state not written in %1").arg(entry.folder));
        return;
    }
    // Only the device's owner reads it, as device.json.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Written after the permissions are narrowed, so the password does not enter a file that still
    // has wider ones.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!file.commit())
        VXLog::shared()->writeData(
            QStringLiteral("[warning] simulated device state not written in %1").arg(entry.folder));
}

// Disconnects and reconnects from the same folder, which raises both events and creates a new
// device object. The new entry starts with zero password changes, so "passcodeAnswers" is read
// from its beginning again.
void SimulatedDeviceBackend::restartLocked(int index)
{
    if (index < 0)
        return;
    // A full copy, because disconnectLocked removes the entry whose folder and password are still
    // needed.
    const Entry old = m_entries.at(index);
    disconnectLocked(index);
    if (connectLocked(old.folder, old.fromWatcher)) {
        // A new entry is appended at the end. The password held in memory is put back over what
        // connectLocked read from the files.
        Entry &entry = m_entries.last();
        entry.backupEncrypted = old.backupEncrypted;
        entry.backupPassword = old.backupPassword;
    }
}

DeviceOperationResult SimulatedDeviceBackend::exportMedia(
    IOSDevice &device, int kind, const QString &localFolder, DeviceOperationReporter &reporter)
{
    SimulatedBackup::Device snapshot;
    {
        QMutexLocker locker(&m_lock);
        if (!snapshotLocked(device, &snapshot))
            return {1, DeviceFileExportNoDevice, localFolder};
    }
    // The backend passes itself along, so the lock has to be released first: a call back to
    // copyDeviceFile takes it again.
    return SimulatedBackup::exportMedia(snapshot, kind, localFolder, *this, reporter);
}

ContactRestoreResult SimulatedDeviceBackend::restoreContacts(IOSDevice &device,
    const QList<std::shared_ptr<IOSContactItem>> &contacts, ContactRestoreReporter &reporter)
{
    SimulatedBackup::Device snapshot;
    {
        QMutexLocker locker(&m_lock);
        if (!snapshotLocked(device, &snapshot))
            return {1, 0};
    }
    return SimulatedContacts::restore(snapshot, contacts, reporter);
}

// Answers from the entry's live state rather than device.json, so a change made through
// changeBackupPassword shows at once. A device that is not connected answers 0, the same as one
// without a password.
int SimulatedDeviceBackend::isBackupEncrypted(IOSDevice &device)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    return index >= 0 && m_entries.at(index).backupEncrypted ? 1 : 0;
}

int SimulatedDeviceBackend::isFindMyIphone(IOSDevice &device)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    return index >= 0 && m_entries.at(index).json.value(QLatin1String("findMyIphone")).toBool() ? 1 : 0;
}

// Works in two locked phases with the passcode prompt between them, during which the lock is free.
// The script can end the call early; otherwise the password rules are applied to the entry and the
// result is saved.
int SimulatedDeviceBackend::changeBackupPassword(IOSDevice &device, bool add, const QString &password)
{
    SimulatedBackup::Device snapshot;
    int call = 0;
    {
        QMutexLocker locker(&m_lock);
        if (!snapshotLocked(device, &snapshot))
            return BackupPasswordNoDevice;
        // The lookup cannot fail here, since the snapshot just succeeded under the same lock. Each
        // call is counted, including those later refused.
        call = m_entries[indexOfDeviceLocked(device)].passwordChanges++;
    }
    int done = BackupPasswordDone;
    // From iOS 13 the device asks for its passcode first; the script answers,
    // per call when "passcodeAnswers" lists an answer for this call.
    if (device.iOSVersion().section(QLatin1Char('.'), 0, 0).toInt() >= 13) {
        DeviceOperationReporter waiting;
        SimulatedBackup::stepDelay(snapshot.json, waiting);
        const QJsonArray answers = snapshot.json.value(QLatin1String("script"))
                                       .toObject()
                                       .value(QLatin1String("passcodeAnswers"))
                                       .toArray();
        // With ["ignore", 5] the first call reports an ignored prompt, the second returns 5, and
        // later calls fall back to "passcodeAnswer".
        const QJsonValue listed = call < answers.size() ? answers.at(call) : QJsonValue();
        // A number is a result code of the device's own, answered unchanged.
        if (listed.isDouble())
            return listed.toInt();
        const QString answer = listed.isString()
            ? listed.toString()
            : SimulatedBackup::scriptText(snapshot.json, "passcodeAnswer");
        if (answer == QLatin1String("ignore"))
            return BackupPasswordPromptIgnored;
        if (answer == QLatin1String("timeout"))
            return BackupPasswordPromptTimedOut;
        if (answer == QLatin1String("refuse"))
            return BackupPasswordRefused;
        // The change is still carried out below; only the code returned at the end differs. An
        // answer matching none of these words lets the change go ahead as well.
        if (answer == QLatin1String("acceptLate"))
            done = BackupPasswordDoneLate;
    }
    QMutexLocker locker(&m_lock);
    // Looked up again because the device may have been disconnected or restarted while the prompt
    // was waiting.
    const int index = indexOfDeviceLocked(device);
    if (index < 0 || device.deviceState() == DeviceStateNone)
        return BackupPasswordNoDevice;
    Entry &entry = m_entries[index];
    if (add) {
        // A device with a password keeps it until it is removed with that password.
        if (entry.backupEncrypted || password.isEmpty())
            return BackupPasswordRefused;
        entry.backupEncrypted = true;
        // Removing a password from a device that has none skips both branches: the given password
        // is not checked and the call still reports success.
        entry.backupPassword = password;
    } else if (entry.backupEncrypted) {
        if (password != entry.backupPassword)
            return BackupPasswordRefused;
        entry.backupEncrypted = false;
        entry.backupPassword.clear();
    }
    writePasswordState(entry);
    return done;
}

// Returns a new object for the first app in device.json with that identifier, or null when there
// is none or the device is not connected.
DeviceAppPtr SimulatedDeviceBackend::appWithIdentifier(
    IOSDevice &device, const QString &identifier, bool loadAppSize)
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfDeviceLocked(device);
    if (index < 0)
        return nullptr;
    const QJsonArray apps = m_entries.at(index).json.value(QLatin1String("apps")).toArray();
    for (const QJsonValue &value : apps) {
        const QJsonObject app = value.toObject();
        if (jsonText(app, "identifier") != identifier)
            continue;
        auto result = std::make_shared<DeviceApp>();
        result->identify = identifier;
        result->appName = jsonText(app, "name");
        result->version = jsonText(app, "version");
        // Without loadAppSize the size fields keep the defaults of DeviceApp; with it, negative
        // sizes are raised to 0.
        if (loadAppSize) {
            result->appSize = qMax<qint64>(0, jsonInt(app, "appSize", 0));
            result->documentSize = qMax<qint64>(0, jsonInt(app, "documentSize", 0));
        }
        return result;
    }
    return nullptr;
}

QString SimulatedDeviceBackend::hostServiceSocket() const
{
    QMutexLocker locker(&m_lock);
    return m_hostServiceSocket;
}

void SimulatedDeviceBackend::setHostServiceSocket(const QString &path)
{
    QMutexLocker locker(&m_lock);
    m_hostServiceSocket = path;
}

bool SimulatedDeviceBackend::backupPasswordState(
    const QString &udid, bool *encrypted, QString *password) const
{
    QMutexLocker locker(&m_lock);
    const int index = indexOfUdidLocked(udid);
    if (index < 0)
        return false;
    *encrypted = m_entries.at(index).backupEncrypted;
    *password = m_entries.at(index).backupPassword;
    return true;
}

int SimulatedDeviceBackend::indexOfUdidLocked(const QString &udid) const
{
    // An empty UDID matches nothing, so callers get the same -1 as for an unknown device.
    if (udid.isEmpty())
        return -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).device->UDID() == udid)
            return i;
    }
    return -1;
}

// Compares addresses, not UDIDs. After a restart the old object no longer matches although the new
// one has the same UDID, so calls made with it are answered as for a disconnected device.
int SimulatedDeviceBackend::indexOfDeviceLocked(const IOSDevice &device) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).device.get() == &device)
            return i;
    }
    return -1;
}

// An exact string comparison, which works because both sides are absolute paths made by QFileInfo.
int SimulatedDeviceBackend::indexOfFolderLocked(const QString &folder) const
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).folder == folder)
            return i;
    }
    return -1;
}
