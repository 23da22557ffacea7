/*
 * Runs a connected device's operations over its lockdown services: listing user apps, making and
 * restoring full backups, changing the backup password and writing contacts. Timeouts are copied
 * while m_lock is held and the lock is dropped before the slow device traffic starts, so a long
 * backup does not block other users of the lock. Backup and restore share BackupServiceRun, which
 * announces the sync, starts and greets the service, and settles the result: 0 done, 1 failed, 2
 * stopped by the user. A contact restore chains both: runBackup() into a temporary folder, an edit
 * of that copy, then runRestore() of it, with its reports held until the outcome is known.
 */
#include "LibimobiledeviceBackend.h"

#include "private/BackupSession.h"
#include "private/DeviceConnection.h"
#include "private/SimulatedBackup.h"
#include "private/SimulatedContacts.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QUuid>

#include <libimobiledevice/notification_proxy.h>

namespace {

// The two caps cover different cases: the app cap bounds memory when pages keep bringing entries,
// and the page cap ends the loop when pages keep arriving that add nothing to the list.
constexpr int kMaxApps = 50000;
constexpr int kMaxAppPages = 10000;

// Copies the limits by value, so a caller can release m_lock and keep using them. passcodePromptMs
// is not among them; changeBackupPassword() reads it separately under the same lock.
DeviceLinkLimits limitsOf(const LibimobiledeviceBackend::Timeouts &timeouts)
{
    DeviceLinkLimits limits;
    limits.idleMs = timeouts.idleMs;
    limits.firstByteMs = timeouts.firstByteMs;
    limits.messageMs = timeouts.messageMs;
    return limits;
}

} // namespace

DeviceLinkLimits LibimobiledeviceBackend::linkLimits() const
{
    return limitsOf(m_timeouts);
}

namespace {

// The sync notifications a backup client posts, and the device's own
// notices it listens to while the backup runs.
class SyncNotices
{
public:
    // The notices are optional: if the notification service or its client cannot be had, m_client
    // stays null, the destructor does nothing, and the backup or restore goes on without them.
    SyncNotices(const DeviceConnection &connection, DeviceOperationReporter &reporter)
        : m_reporter(reporter)
    {
        lockdownd_service_descriptor_t service = nullptr;
        if (lockdownd_start_service(connection.lockdown(), NP_SERVICE_NAME, &service) != LOCKDOWN_E_SUCCESS
            || !service) {
            // A descriptor may have been allocated even though the call reported an error, so it
            // is freed here too.
            if (service)
                lockdownd_service_descriptor_free(service);
            return;
        }
        if (np_client_new(connection.device(), service, &m_client) != NP_E_SUCCESS)
            m_client = nullptr;
        // The descriptor is only needed to create the client, and it belongs to this code whether
        // or not that worked.
        lockdownd_service_descriptor_free(service);
        if (!m_client)
            return;
        // The library walks this array up to the null entry, so the terminator has to stay last
        // when a name is added.
        const char *observed[]
            = {"com.apple.LocalAuthentication.ui.presented", NP_SYNC_CANCEL_REQUEST, nullptr};
        // Observing and setting the callback come before the posts, so a notice the device sends
        // in answer to the sync starting is not missed.
        np_observe_notifications(m_client, observed);
        np_set_notify_callback(m_client, &SyncNotices::notice, this);
        np_post_notification(m_client, NP_SYNC_WILL_START);
        np_post_notification(m_client, NP_SYNC_LOCK_REQUEST);
        np_post_notification(m_client, NP_SYNC_DID_START);
    }
    ~SyncNotices()
    {
        if (!m_client)
            return;
        // The callback goes first: it holds a raw pointer to this object, and a notice must not
        // arrive while the object is being torn down. Only then is the end of the sync posted and
        // the client freed.
        np_set_notify_callback(m_client, nullptr, nullptr);
        np_post_notification(m_client, NP_SYNC_DID_FINISH);
        np_client_free(m_client);
    }
    bool cancelled() const { return m_cancelled.load(); }

private:
    // Called by libimobiledevice on its own worker thread, not on the one running the backup. It
    // therefore does no more than set the atomic flag or tell the reporter, and the channel's stop
    // check picks the flag up later.
    static void notice(const char *name, void *user)
    {
        auto *self = static_cast<SyncNotices *>(user);
        if (!name)
            return;
        if (qstrcmp(name, NP_SYNC_CANCEL_REQUEST) == 0)
            self->m_cancelled = true;
        else
            self->m_reporter.passcodeShowed(); // the device asks its owner for the passcode
    }

    np_client_t m_client = nullptr;
    DeviceOperationReporter &m_reporter;
    // Written on the notification thread and read by the thread that runs the session, hence
    // atomic.
    std::atomic<bool> m_cancelled {false};
};

// The backup service of a device on an open connection, with the sync
// notices a backup client posts, greeted and ready for a request.
class BackupServiceRun
{
public:
    // Keeps references only, so the connection, device and reporter must outlive this object. The
    // sync notices go out here already, before start() asks for the backup service.
    BackupServiceRun(DeviceConnection &connection, IOSDevice &device, DeviceOperationReporter &reporter)
        : m_connection(connection)
        , m_device(device)
        , m_reporter(reporter)
        , m_notices(connection, reporter)
    { }

    // Starts the service and greets it: 0, else the run's result (2 for the
    // user's Stop) with what went wrong in *error.
    int start(const DeviceLinkLimits &limits, const BackupSession::Setup &setup, QString *error)
    {
        lockdownd_error_t started = LOCKDOWN_E_SUCCESS;
        m_transport = m_connection.startService("com.apple.mobilebackup2", true, &started);
        if (!m_transport) {
            *error = QStringLiteral("the backup service did not start: %1")
                         .arg(DeviceConnection::lockdownErrorText(started));
            return 1;
        }
        // The preparing phase ends only once the service is really running; a failed start returns
        // above without telling the reporter that the operation began.
        m_reporter.readyCompleted();
        m_reporter.began(setup.folder);
        IOSDevice *target = &m_device;
        DeviceOperationReporter *reporter = &m_reporter;
        SyncNotices *notices = &m_notices;
        // The channel asks this whether to give up. Three things end a transfer: the user's Stop,
        // a cancel on the device, and the device going away. finish() later tells them apart,
        // because the session's result alone does not.
        m_channel = std::make_unique<DeviceLinkChannel>(*m_transport, [reporter, notices, target] {
            return reporter->isStopRequested() || notices->cancelled()
                || target->deviceState() == DeviceStateNone;
        });
        m_channel->setLimits(limits);
        m_session = std::make_unique<BackupSession>(*m_channel, setup);
        if (m_session->greet() == DeviceLinkStatus::Ok)
            return 0;
        *error = m_channel->lastError() + m_session->lastError();
        // A greeting broken off by Stop counts as 2 only while the device is still there. If the
        // user pressed Stop and then pulled the cable, the answer is 1, the same rule finish()
        // applies.
        return m_reporter.isStopRequested() && m_device.deviceState() != DeviceStateNone ? 2 : 1;
    }
    BackupSession &session() { return *m_session; }
    DeviceLinkChannel &channel() { return *m_channel; }
    // A session's result as the user sees it: 2 only for the user's own Stop.
    DeviceOperationResult finish(DeviceOperationResult result) const
    {
        if (result.result == 2
            && (m_device.deviceState() == DeviceStateNone || !m_reporter.isStopRequested()))
            result.result = 1; // unplugged, or cancelled on the device
        return result;
    }

private:
    DeviceConnection &m_connection;
    IOSDevice &m_device;
    DeviceOperationReporter &m_reporter;
    // Declaration order matters, as members are destroyed in reverse: the session goes before the
    // channel it uses, the channel before its transport, and the notices last. The channel's stop
    // check points at the notices, and the end of the sync is posted only after the backup service
    // has been let go.
    SyncNotices m_notices;
    std::unique_ptr<DeviceLinkTransport> m_transport;
    std::unique_ptr<DeviceLinkChannel> m_channel;
    std::unique_ptr<BackupSession> m_session;
};

// Builds the Info.plist of a backup from the device's lockdown values, the backend's own knowledge
// of the device and the app list. runRestore() later reads "Target Identifier" from it to learn
// which device the backup came from.
QVariantMap infoPlist(
    const DeviceConnection &connection, const IOSDevice &device, const QList<DeviceApp> &apps)
{
    // Without a domain and a key, lockdown returns its whole default domain as one dictionary, so
    // a single request serves all the copies below.
    const QVariantMap values = connection.value(nullptr, nullptr).toMap();
    QVariantMap info;
    // A value the device does not have is left out instead of written empty; a tablet without a
    // phone number simply gets no "Phone Number" key.
    auto copy = [&](const char *from, const char *to) {
        const QVariant value = values.value(QLatin1String(from));
        if (value.isValid())
            info.insert(QLatin1String(to), value);
    };
    copy("BuildVersion", "Build Version");
    copy("DeviceName", "Device Name");
    copy("DeviceName", "Display Name");
    copy("IntegratedCircuitCardIdentity", "ICCID");
    copy("InternationalMobileEquipmentIdentity", "IMEI");
    copy("MobileEquipmentIdentifier", "MEID");
    copy("PhoneNumber", "Phone Number");
    copy("ProductType", "Product Type");
    copy("ProductVersion", "Product Version");
    copy("SerialNumber", "Serial Number");
    // Id128 gives the 32 hex digits without braces or dashes. A new GUID is made for each backup,
    // even of the same device.
    info.insert(QStringLiteral("GUID"), QUuid::createUuid().toString(QUuid::Id128).toUpper());
    info.insert(QStringLiteral("Last Backup Date"), QDateTime::currentDateTimeUtc());
    if (!device.deviceModel().isEmpty())
        info.insert(QStringLiteral("Product Name"), device.deviceModel());
    info.insert(QStringLiteral("Target Identifier"), device.UDID());
    info.insert(QStringLiteral("Target Type"), QStringLiteral("Device"));
    info.insert(QStringLiteral("Unique Identifier"), device.UDID().toUpper());
    QVariantList installed;
    for (const DeviceApp &app : apps)
        installed.append(app.identify);
    info.insert(QStringLiteral("Installed Applications"), installed);
    return info;
}

// Asks the installation proxy for the user's apps and gathers its paged answer. Failure is not
// reported separately: no service or a failed send gives an empty list, and a connection lost
// midway gives the apps received so far.
QList<DeviceApp> browseApps(const DeviceConnection &connection, const DeviceLinkLimits &limits, bool sizes)
{
    QList<DeviceApp> apps;
    // startService() is not callable on a const connection, while infoPlist() and this function
    // take theirs as const; the cast bridges that.
    std::unique_ptr<DeviceLinkTransport> transport
        = const_cast<DeviceConnection &>(connection)
              .startService("com.apple.mobile.installation_proxy", false);
    if (!transport)
        return apps;
    DeviceLinkChannel channel(*transport);
    channel.setLimits(limits);
    QVariantMap options;
    options.insert(QStringLiteral("ApplicationType"), QStringLiteral("User"));
    options.insert(QStringLiteral("ReturnAttributes"),
        QStringList {QStringLiteral("CFBundleIdentifier"), QStringLiteral("CFBundleDisplayName"),
            QStringLiteral("CFBundleName"), QStringLiteral("CFBundleShortVersionString"),
            QStringLiteral("CFBundleVersion"), QStringLiteral("StaticDiskUsage"),
            QStringLiteral("DynamicDiskUsage")});
    QVariantMap command;
    command.insert(QStringLiteral("Command"), QStringLiteral("Browse"));
    command.insert(QStringLiteral("ClientOptions"), options);
    if (channel.sendMessage(command) != DeviceLinkStatus::Ok)
        return apps;
    // Pages of the list until the device says it is complete; a list that
    // never ends is cut off.
    for (int page = 0; page < kMaxAppPages && apps.size() < kMaxApps; ++page) {
        QVariant reply;
        if (channel.receiveMessage(&reply, limits.idleMs) != DeviceLinkStatus::Ok)
            break;
        const QVariantMap body = reply.toMap();
        for (const QVariant &entry : body.value(QStringLiteral("CurrentList")).toList()) {
            const QVariantMap app = entry.toMap();
            DeviceApp item;
            item.identify = app.value(QStringLiteral("CFBundleIdentifier")).toString();
            // The identifier is what callers look an app up by, so an entry without one is
            // dropped. The cap is checked again here because a single page can carry the list past
            // it.
            if (item.identify.isEmpty() || apps.size() >= kMaxApps)
                continue;
            item.appName = app.value(QStringLiteral("CFBundleDisplayName")).toString();
            if (item.appName.isEmpty())
                item.appName = app.value(QStringLiteral("CFBundleName")).toString();
            item.version = app.value(QStringLiteral("CFBundleShortVersionString")).toString();
            if (item.version.isEmpty())
                item.version = app.value(QStringLiteral("CFBundleVersion")).toString();
            if (sizes) {
                // Negative sizes are raised to 0, so sums over the list cannot shrink. When sizes
                // is false both fields keep their defaults, although the request names the same
                // attributes either way.
                item.appSize = qMax<qint64>(0, app.value(QStringLiteral("StaticDiskUsage")).toLongLong());
                item.documentSize
                    = qMax<qint64>(0, app.value(QStringLiteral("DynamicDiskUsage")).toLongLong());
            }
            apps.append(item);
        }
        const QString status = body.value(QStringLiteral("Status")).toString();
        // An error from the proxy ends the list as well; entries already taken from this and
        // earlier pages are kept.
        if (status == QLatin1String("Complete") || body.contains(QStringLiteral("Error")))
            break;
    }
    return apps;
}

} // namespace

// An empty list can mean no apps, an unknown or unready device, or a failed connection; the caller
// cannot tell which from the result.
QList<DeviceApp> LibimobiledeviceBackend::installedApps(IOSDevice &device, bool loadAppSize)
{
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return {};
    DeviceConnection connection;
    if (connection.open(device.UDID(), true) != LOCKDOWN_E_SUCCESS)
        return {};
    QMutexLocker locker(&m_lock);
    const DeviceLinkLimits limits = limitsOf(m_timeouts);
    locker.unlock();
    return browseApps(connection, limits, loadAppSize);
}

// Each call fetches the complete list from the device, so looking up many apps this way is slow.
// The result is a separate copy of the entry, or null if the identifier is not found or the list
// could not be read.
DeviceAppPtr LibimobiledeviceBackend::appWithIdentifier(
    IOSDevice &device, const QString &identifier, bool loadAppSize)
{
    for (const DeviceApp &app : installedApps(device, loadAppSize)) {
        if (app.identify == identifier)
            return std::make_shared<DeviceApp>(app);
    }
    return nullptr;
}

DeviceOperationResult LibimobiledeviceBackend::backupDevice(IOSDevice &device, const QString &parentFolder,
    quint32 categories, bool isMove, DeviceOperationReporter &reporter)
{
    // The device sends its whole backup whatever is chosen; the chosen
    // categories are what the scan reads of it.
    Q_UNUSED(categories);
    VXLog *log = VXLog::shared();
    const QString udid = device.UDID();
    if (!knows(device) || device.deviceState() != DeviceStateNormal) {
        log->writeData(QStringLiteral("[error] backup refused: %1 is not connected and trusted").arg(udid));
        return {1, 0, QString()};
    }
    // The UDID becomes a folder name below, and that folder is deleted before the backup, so a
    // UDID that could lead out of parentFolder must be stopped here.
    if (!DeviceFolderName::isSafe(udid)) {
        log->writeData(
            QStringLiteral("[error] backup refused: the device's UDID is not in its expected form"));
        return {1, 0, QString()};
    }
    if (parentFolder.isEmpty() || !QDir().mkpath(parentFolder)) {
        log->writeData(QStringLiteral("[error] backup refused: no usable folder %1").arg(parentFolder));
        return {1, 0, QString()};
    }
    reporter.readyBegined();
    // A plain backup goes to parentFolder/UDID, so a later one of the same device uses the same
    // place. A move gets its folder from newBackupFolder() instead.
    const QString folder
        = isMove ? SimulatedBackup::newBackupFolder(parentFolder, udid) : QDir(parentFolder).filePath(udid);
    // Whatever was in the folder is removed first, so files of an earlier backup cannot mix with
    // the new ones. From here on that earlier backup is gone, even if the new one fails.
    if (!SimulatedBackup::removeEntry(folder) || !QDir().mkpath(folder)) {
        log->writeData(QStringLiteral("[error] backup: could not prepare %1").arg(folder));
        return {1, 0, QString()};
    }
    const DeviceOperationResult result = runBackup(device, folder, reporter);
    log->writeData(QStringLiteral(">>> backup of %1 into %2: result %3 error %4")
                       .arg(udid, folder)
                       .arg(result.result)
                       .arg(result.error));
    return result;
}

// Does the backup into a folder that already exists. It checks neither knows() nor the device
// state, so its callers, backupDevice() and restoreContacts(), do that first.
DeviceOperationResult LibimobiledeviceBackend::runBackup(
    IOSDevice &device, const QString &folder, DeviceOperationReporter &reporter)
{
    VXLog *log = VXLog::shared();
    QMutexLocker locker(&m_lock);
    const DeviceLinkLimits limits = limitsOf(m_timeouts);
    locker.unlock();
    // Until the device has said it finished, the folder is not a complete backup.
    BackupSession::markIncomplete(folder);

    DeviceConnection connection;
    const lockdownd_error_t opened = connection.open(device.UDID(), true);
    if (opened != LOCKDOWN_E_SUCCESS) {
        log->writeData(QStringLiteral("[error] backup: %1").arg(DeviceConnection::lockdownErrorText(opened)));
        return {1, 0, folder};
    }
    // The app list below is read over a channel that has no stop check, so a Stop made while
    // connecting is honoured before that starts.
    if (reporter.isStopRequested())
        return {2, 0, folder};
    // Info.plist is written by this side, before the backup service is started. The app sizes are
    // not needed for it.
    const QVariantMap info = infoPlist(connection, device, browseApps(connection, limits, false));
    if (!PropertyList::writeFile(folder + QStringLiteral("/Info.plist"), info, PropertyList::Format::Xml)) {
        log->writeData(QStringLiteral("[error] backup: could not write Info.plist in %1").arg(folder));
        const qint64 room = DiskSpace::freeBytes(folder);
        // A failed write is put down to a full disk, error 33, only if less than 1 MiB (1 << 20 =
        // 1048576 bytes) is free. With 500000 bytes left the error is 33; with 2000000, or a
        // negative reading, it is 0.
        return {1, room >= 0 && room < (1 << 20) ? 33 : 0, folder};
    }
    // Declared after the connection, so it is destroyed before it; its transport and notices
    // depend on that connection.
    BackupServiceRun service(connection, device, reporter);
    BackupSession::Setup setup;
    setup.udid = device.UDID();
    setup.folder = folder;
    setup.reporter = &reporter;
    QString error;
    if (const int started = service.start(limits, setup, &error); started != 0) {
        BackupSession::markIncomplete(folder);
        log->writeData(QStringLiteral("[error] backup: %1").arg(error));
        return {started, 0, folder};
    }
    const DeviceOperationResult result = service.finish(service.session().runBackup());
    if (result.result != 0)
        log->writeData(QStringLiteral("[error] backup: %1").arg(service.session().lastError()));
    return result;
}

// Adds a backup password when add is true and otherwise removes it, for which password must be the
// current one. It runs without BackupServiceRun, so no sync notices are posted and there is no
// user Stop; only unplugging the device ends the wait early.
int LibimobiledeviceBackend::changeBackupPassword(IOSDevice &device, bool add, const QString &password)
{
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return BackupPasswordNoDevice;
    if (add && password.isEmpty())
        return BackupPasswordRefused;
    QMutexLocker locker(&m_lock);
    const DeviceLinkLimits limits = limitsOf(m_timeouts);
    const int promptMs = m_timeouts.passcodePromptMs;
    locker.unlock();
    DeviceConnection connection;
    if (connection.open(device.UDID(), true) != LOCKDOWN_E_SUCCESS)
        return BackupPasswordNoDevice;
    // If the device gives no value, toBool() yields false and the device is treated as having no
    // backup password.
    const bool encrypted = connection.value("com.apple.mobile.backup", "WillEncrypt").toBool();
    // A device with a password keeps it until it is removed with that password.
    if (add && encrypted)
        return BackupPasswordRefused;
    // There is nothing to remove, so the wanted state is already reached and the service need not
    // be started.
    if (!add && !encrypted)
        return BackupPasswordDone;
    std::unique_ptr<DeviceLinkTransport> transport = connection.startService("com.apple.mobilebackup2", true);
    if (!transport)
        return BackupPasswordNoDevice;
    IOSDevice *target = &device;
    DeviceLinkChannel channel(*transport, [target] { return target->deviceState() == DeviceStateNone; });
    channel.setLimits(limits);
    // Only the UDID is set: a password change has no backup folder and no progress reporter.
    BackupSession::Setup setup;
    setup.udid = device.UDID();
    BackupSession session(channel, setup);
    if (session.greet() != DeviceLinkStatus::Ok)
        return BackupPasswordNoDevice;
    // The device may ask its owner for the passcode before it agrees, so this step gets its own
    // timeout besides the channel's limits.
    const int result = session.changePassword(add, password, promptMs);
    if (result != BackupPasswordDone)
        VXLog::shared()->writeData(
            QStringLiteral("[warning] backup password change: %1").arg(session.lastError()));
    return result;
}

DeviceOperationResult LibimobiledeviceBackend::restoreDevice(
    IOSDevice &device, const QString &backupFolder, int restoreType, DeviceOperationReporter &reporter)
{
    VXLog *log = VXLog::shared();
    if (restoreType < 1 || restoreType > 6) {
        log->writeData(QStringLiteral("[error] restore refused: unknown restore type %1").arg(restoreType));
        return {1, 0, backupFolder};
    }
    if (!knows(device) || device.deviceState() != DeviceStateNormal) {
        log->writeData(
            QStringLiteral("[error] restore refused: %1 is not connected and trusted").arg(device.UDID()));
        return {1, 0, backupFolder};
    }
    reporter.readyBegined();
    const DeviceOperationResult result = runRestore(device, backupFolder, reporter);
    log->writeData(QStringLiteral(">>> restore of %1 from %2: result %3 error %4")
                       .arg(device.UDID(), backupFolder)
                       .arg(result.result)
                       .arg(result.error));
    return result;
}

// Checks the backup on disk before connecting, so an unusable one is refused without touching the
// device. Like runBackup(), it leaves the knows() and state checks to its callers.
DeviceOperationResult LibimobiledeviceBackend::runRestore(
    IOSDevice &device, const QString &backupFolder, DeviceOperationReporter &reporter)
{
    VXLog *log = VXLog::shared();
    // The device reads the backup under the name of the device it came from.
    const QVariantMap info = PropertyList::readFile(backupFolder + QStringLiteral("/Info.plist")).toMap();
    const QVariantMap manifest
        = PropertyList::readFile(backupFolder + QStringLiteral("/Manifest.plist")).toMap();
    QString source = info.value(QStringLiteral("Target Identifier")).toString();
    // Without a recorded origin the backup is taken to be this device's own.
    if (source.isEmpty())
        source = device.UDID();
    // The source name comes out of a file and is used as the backup's identifier, so it gets the
    // same form check as a real UDID. An encrypted backup is refused because no password is passed
    // along here.
    if (!DeviceFolderName::isSafe(source) || !BackupSession::looksComplete(backupFolder)
        || manifest.value(QStringLiteral("IsEncrypted")).toBool()) {
        log->writeData(QStringLiteral("[error] restore refused: %1 is not a complete, unencrypted backup")
                           .arg(backupFolder));
        return {1, 0, backupFolder};
    }
    QMutexLocker locker(&m_lock);
    const DeviceLinkLimits limits = limitsOf(m_timeouts);
    locker.unlock();

    DeviceConnection connection;
    const lockdownd_error_t opened = connection.open(device.UDID(), true);
    if (opened != LOCKDOWN_E_SUCCESS) {
        log->writeData(
            QStringLiteral("[error] restore: %1").arg(DeviceConnection::lockdownErrorText(opened)));
        return {1, 0, backupFolder};
    }
    if (reporter.isStopRequested())
        return {2, 0, backupFolder};
    BackupServiceRun service(connection, device, reporter);
    BackupSession::Setup setup;
    // Two identifiers are in play: the setup carries the device the backup came from, while
    // runRestore() below is given the one being written to. They differ when a backup is put on
    // another device.
    setup.udid = source;
    setup.folder = backupFolder;
    setup.reporter = &reporter;
    QString error;
    if (const int started = service.start(limits, setup, &error); started != 0) {
        log->writeData(QStringLiteral("[error] restore: %1").arg(error));
        return {started, 0, backupFolder};
    }
    // The device keeps its settings and restarts to take up what it received;
    // the messages and the address book live among the files that need
    // RestoreSystemFiles.
    QVariantMap options;
    options.insert(QStringLiteral("RestoreSystemFiles"), true);
    options.insert(QStringLiteral("RestoreShouldReboot"), true);
    options.insert(QStringLiteral("RestoreDontCopyBackup"), true);
    options.insert(QStringLiteral("RestorePreserveSettings"), true);
    // With this false, what is on the device but not in the backup is left there.
    options.insert(QStringLiteral("RemoveItemsNotRestored"), false);
    const DeviceOperationResult result = service.finish(service.session().runRestore(device.UDID(), options));
    if (result.result != 0)
        log->writeData(QStringLiteral("[error] restore: %1").arg(service.session().lastError()));
    // Sent after a failed restore too, and only once lastError() has been read for the log.
    service.channel().sendDisconnect(QString());
    return result;
}

namespace {

// Holds a contact restore's reports until the device has taken the
// contacts: a restore that fails reports none of them written.
class HeldContactReports : public ContactRestoreReporter
{
public:
    explicit HeldContactReports(ContactRestoreReporter &target)
        : m_target(target)
    { }
    // Passed straight through, so a Stop takes effect at once even though the reports are held
    // back.
    const std::atomic<bool> *stopFlag() const override { return m_target.stopFlag(); }
    void contactRestored(bool ok, qint32 error, qint64 index, qint64 total) override
    {
        m_reports.append({ok, error, index, total});
    }
    // Sends the held reports on in their original order. Suppose contact 1 was ok and contact 2
    // failed with error 7: release(true) passes both unchanged, while release(false) turns the
    // first into a failure with -4 and leaves the second its 7. The list is not cleared, so call
    // this once per restore.
    void release(bool written)
    {
        for (const Report &report : std::as_const(m_reports))
            m_target.contactRestored(
                report.ok && written, report.ok && !written ? -4 : report.error, report.index, report.total);
    }

private:
    struct Report
    {
        bool ok;
        qint32 error;
        qint64 index;
        qint64 total;
    };
    ContactRestoreReporter &m_target;
    QList<Report> m_reports;
};

// The stop flag of a contact restore for the backup and restore it runs.
class ContactStepReporter : public DeviceOperationReporter
{
public:
    explicit ContactStepReporter(const ContactRestoreReporter &owner)
        : m_owner(owner)
    { }
    const std::atomic<bool> *stopFlag() const override { return m_owner.stopFlag(); }

private:
    const ContactRestoreReporter &m_owner;
};

} // namespace

// Succeeds only if all three steps do, and the count of contacts written is returned only then. If
// 4 of 5 contacts went into the copy but the restore to the device failed, the result is {1, 0}
// and the 4 are reported as failed.
ContactRestoreResult LibimobiledeviceBackend::restoreContacts(IOSDevice &device,
    const QList<std::shared_ptr<IOSContactItem>> &contacts, ContactRestoreReporter &reporter)
{
    VXLog *log = VXLog::shared();
    if (!knows(device) || device.deviceState() != DeviceStateNormal)
        return {1, 0};
    // Checked before the backup, which can take long, because runRestore() would refuse an
    // encrypted copy in any case.
    if (isBackupEncrypted(device)) {
        log->writeData(QStringLiteral("[error] contact restore: the device encrypts its backups, so its "
                                      "address book cannot be edited"));
        return {1, 0};
    }
    // The device's address book travels through a backup: made here, the
    // contacts written into it, then restored to the device.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("kovamir-contact-restore-XXXXXX")));
    const QString folder = work.filePath(QStringLiteral("backup"));
    if (!work.isValid() || !QDir().mkpath(folder))
        return {1, 0};
    ContactStepReporter steps(reporter);
    DeviceOperationResult backup = runBackup(device, folder, steps);
    if (backup.result != 0) {
        log->writeData(QStringLiteral("[error] contact restore: the device's backup failed"));
        return {backup.result == 2 ? 2 : 1, 0};
    }
    SimulatedBackup::Device copy;
    copy.device = &device;
    copy.folder = work.path();
    HeldContactReports held(reporter);
    const ContactRestoreResult written = SimulatedContacts::restore(copy, contacts, held);
    // If no contact made it into the copy, restoring it would restart the device for nothing. A
    // result of 0 with no successes is returned as {0, 0}.
    if (written.result != 0 || written.succeeded == 0) {
        held.release(false);
        return {written.result, 0};
    }
    const DeviceOperationResult restored = runRestore(device, folder, steps);
    // The held reports are released before the result is checked, so the caller hears about each
    // contact whether or not the device took the backup.
    held.release(restored.result == 0);
    if (restored.result != 0)
        return {restored.result == 2 ? 2 : 1, 0};
    return written;
}
