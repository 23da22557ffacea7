#include "LibimobiledeviceBackend.h"

#include "private/BackupSession.h"
#include "private/DeviceConnection.h"
#include "private/SimulatedBackup.h"

#include "QKBaseLib/VXLog.h"
#include "Foundation/DeviceFolderName.h"
#include "Foundation/DiskSpace.h"
#include "Foundation/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QUuid>

#include <libimobiledevice/notification_proxy.h>

namespace {

constexpr int kMaxApps = 50000;
constexpr int kMaxAppPages = 10000;

DeviceLinkLimits limitsOf(const LibimobiledeviceBackend::Timeouts &timeouts)
{
    DeviceLinkLimits limits;
    limits.idleMs = timeouts.idleMs;
    limits.firstByteMs = timeouts.firstByteMs;
    limits.messageMs = timeouts.messageMs;
    return limits;
}

// The sync notifications a backup client posts, and the device's own
// notices it listens to while the backup runs.
class SyncNotices
{
public:
    SyncNotices(const DeviceConnection &connection, DeviceOperationReporter &reporter)
        : m_reporter(reporter)
    {
        lockdownd_service_descriptor_t service = nullptr;
        if (lockdownd_start_service(connection.lockdown(), NP_SERVICE_NAME, &service) != LOCKDOWN_E_SUCCESS
            || !service) {
            if (service)
                lockdownd_service_descriptor_free(service);
            return;
        }
        if (np_client_new(connection.device(), service, &m_client) != NP_E_SUCCESS)
            m_client = nullptr;
        lockdownd_service_descriptor_free(service);
        if (!m_client)
            return;
        const char *observed[]
            = {"com.apple.LocalAuthentication.ui.presented", NP_SYNC_CANCEL_REQUEST, nullptr};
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
        np_set_notify_callback(m_client, nullptr, nullptr);
        np_post_notification(m_client, NP_SYNC_DID_FINISH);
        np_client_free(m_client);
    }
    bool cancelled() const { return m_cancelled.load(); }

private:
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
    std::atomic<bool> m_cancelled {false};
};

QVariantMap infoPlist(
    const DeviceConnection &connection, const IOSDevice &device, const QList<DeviceApp> &apps)
{
    const QVariantMap values = connection.value(nullptr, nullptr).toMap();
    QVariantMap info;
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

QList<DeviceApp> browseApps(const DeviceConnection &connection, const DeviceLinkLimits &limits, bool sizes)
{
    QList<DeviceApp> apps;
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
            if (item.identify.isEmpty() || apps.size() >= kMaxApps)
                continue;
            item.appName = app.value(QStringLiteral("CFBundleDisplayName")).toString();
            if (item.appName.isEmpty())
                item.appName = app.value(QStringLiteral("CFBundleName")).toString();
            item.version = app.value(QStringLiteral("CFBundleShortVersionString")).toString();
            if (item.version.isEmpty())
                item.version = app.value(QStringLiteral("CFBundleVersion")).toString();
            if (sizes) {
                item.appSize = qMax<qint64>(0, app.value(QStringLiteral("StaticDiskUsage")).toLongLong());
                item.documentSize
                    = qMax<qint64>(0, app.value(QStringLiteral("DynamicDiskUsage")).toLongLong());
            }
            apps.append(item);
        }
        const QString status = body.value(QStringLiteral("Status")).toString();
        if (status == QLatin1String("Complete") || body.contains(QStringLiteral("Error")))
            break;
    }
    return apps;
}

} // namespace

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
    const QString folder
        = isMove ? SimulatedBackup::newBackupFolder(parentFolder, udid) : QDir(parentFolder).filePath(udid);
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
    if (reporter.isStopRequested())
        return {2, 0, folder};
    const QVariantMap info = infoPlist(connection, device, browseApps(connection, limits, false));
    if (!PropertyList::writeFile(folder + QStringLiteral("/Info.plist"), info, PropertyList::Format::Xml)) {
        log->writeData(QStringLiteral("[error] backup: could not write Info.plist in %1").arg(folder));
        const qint64 room = DiskSpace::freeBytes(folder);
        return {1, room >= 0 && room < (1 << 20) ? 33 : 0, folder};
    }
    SyncNotices notices(connection, reporter);
    lockdownd_error_t started = LOCKDOWN_E_SUCCESS;
    std::unique_ptr<DeviceLinkTransport> transport
        = connection.startService("com.apple.mobilebackup2", true, &started);
    if (!transport) {
        log->writeData(QStringLiteral("[error] backup: the backup service did not start: %1")
                           .arg(DeviceConnection::lockdownErrorText(started)));
        return {1, 0, folder};
    }
    reporter.readyCompleted();
    reporter.began(folder);

    IOSDevice *target = &device;
    DeviceLinkChannel channel(*transport, [&reporter, &notices, target] {
        return reporter.isStopRequested() || notices.cancelled() || target->deviceState() == DeviceStateNone;
    });
    channel.setLimits(limits);
    BackupSession::Setup setup;
    setup.udid = device.UDID();
    setup.folder = folder;
    setup.reporter = &reporter;
    BackupSession session(channel, setup);
    DeviceOperationResult result;
    if (session.greet() != DeviceLinkStatus::Ok) {
        BackupSession::markIncomplete(folder);
        result = {reporter.isStopRequested() && device.deviceState() != DeviceStateNone ? 2 : 1, 0, folder};
        log->writeData(QStringLiteral("[error] backup: %1").arg(channel.lastError() + session.lastError()));
        return result;
    }
    result = session.runBackup();
    if (result.result == 2 && (device.deviceState() == DeviceStateNone || !reporter.isStopRequested()))
        result.result = 1; // unplugged, or cancelled on the device: not the user's Stop
    if (result.result != 0)
        log->writeData(QStringLiteral("[error] backup: %1").arg(session.lastError()));
    return result;
}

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
    const bool encrypted = connection.value("com.apple.mobile.backup", "WillEncrypt").toBool();
    // A device with a password keeps it until it is removed with that password.
    if (add && encrypted)
        return BackupPasswordRefused;
    if (!add && !encrypted)
        return BackupPasswordDone;
    std::unique_ptr<DeviceLinkTransport> transport = connection.startService("com.apple.mobilebackup2", true);
    if (!transport)
        return BackupPasswordNoDevice;
    IOSDevice *target = &device;
    DeviceLinkChannel channel(*transport, [target] { return target->deviceState() == DeviceStateNone; });
    channel.setLimits(limits);
    BackupSession::Setup setup;
    setup.udid = device.UDID();
    BackupSession session(channel, setup);
    if (session.greet() != DeviceLinkStatus::Ok)
        return BackupPasswordNoDevice;
    const int result = session.changePassword(add, password, promptMs);
    if (result != BackupPasswordDone)
        VXLog::shared()->writeData(
            QStringLiteral("[warning] backup password change: %1").arg(session.lastError()));
    return result;
}

DeviceOperationResult LibimobiledeviceBackend::restoreDevice(
    IOSDevice &, const QString &backupFolder, int, DeviceOperationReporter &)
{
    VXLog::shared()->writeData(
        QStringLiteral("[error] restore to a device connected through usbmuxd is not offered"));
    return {1, 0, backupFolder};
}

ContactRestoreResult LibimobiledeviceBackend::restoreContacts(
    IOSDevice &, const QList<std::shared_ptr<IOSContactItem>> &, ContactRestoreReporter &)
{
    VXLog::shared()->writeData(
        QStringLiteral("[error] contact restore to a device connected through usbmuxd is not offered"));
    return {1, 0};
}
