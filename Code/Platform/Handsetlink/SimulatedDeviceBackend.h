#pragma once

#include "IOSDeviceBackend.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

class QTimer;
namespace SimulatedBackup {
struct Device;
}

// Devices described by folders: "device.json" with the device's facts, its
// "backup/" folder (what a backup copies) and "media/" (what exports copy).
// The device writes its backup password state back to "password-state.json"
// in its folder on every change, so a device keeps it across processes (it
// counts until device.json is written again).
// Tests connect, disconnect and change devices through the calls below; a
// developer points the environment variable KOVAMIR_SIMULATED_DEVICES at a
// folder of device folders, which is looked at once a second.
class SimulatedDeviceBackend : public QObject, public IOSDeviceBackend
{
    Q_OBJECT
public:
    static constexpr const char *EnvironmentVariable = "KOVAMIR_SIMULATED_DEVICES";

    explicit SimulatedDeviceBackend(QObject *parent = nullptr);
    ~SimulatedDeviceBackend() override;

    void setListener(IOSDeviceBackendListener *listener) override;

    // Connects the device of a folder; answers it (the one already connected
    // when its UDID is), or null when device.json is missing or has no UDID.
    IOSDevicePtr connect(const QString &folder);
    // False when no device of that UDID is connected.
    bool disconnect(const QString &udid);
    void disconnectAll();
    bool setState(const QString &udid, qint32 state);
    // Re-reads device.json; a changed state is reported.
    bool updateFromJson(const QString &udid);
    // Restarts the device: a disconnect, then a connect of a new object for
    // the same folder (its backup password state kept). False when no device
    // of that UDID is connected.
    bool restartDevice(const QString &udid);
    // Replaces the device's data with the whole of an unencrypted backup
    // folder, as a restore over the backup service does (the device does
    // not restart: the caller restarts it once it has answered).
    DeviceOperationResult restoreWholeBackup(
        IOSDevice &device, const QString &backupFolder, DeviceOperationReporter &reporter);

    // Folder of the device's files, empty when not connected.
    QString deviceFolder(const IOSDevice &device) const;
    // device.json as last read, empty when not connected.
    QJsonObject deviceJson(const IOSDevice &device) const;

    // The watched folder of device folders ("" stops watching).
    void setWatchFolder(const QString &folder);
    QString watchFolder() const;
    void setPollInterval(int msecs);
    // One look at the watched folder now.
    void pollWatchFolder();

    void refreshInfo(IOSDevice &device) override;
    bool isDeviceTrusted(IOSDevice &device) override;
    int enterRecoveryMode(IOSDevice &device) override;
    int exitRecoveryMode(IOSDevice &device) override;
    int copyDeviceFile(IOSDevice &device, const QString &devicePath, const QString &localFilePath) override;
    DeviceOperationResult backupDevice(IOSDevice &device, const QString &parentFolder, quint32 categories,
        bool isMove, DeviceOperationReporter &reporter) override;
    DeviceOperationResult restoreDevice(IOSDevice &device, const QString &backupFolder, int restoreType,
        DeviceOperationReporter &reporter) override;
    DeviceOperationResult exportMedia(
        IOSDevice &device, int kind, const QString &localFolder, DeviceOperationReporter &reporter) override;
    ContactRestoreResult restoreContacts(IOSDevice &device,
        const QList<std::shared_ptr<IOSContactItem>> &contacts, ContactRestoreReporter &reporter) override;
    int isBackupEncrypted(IOSDevice &device) override;
    int isFindMyIphone(IOSDevice &device) override;
    int changeBackupPassword(IOSDevice &device, bool add, const QString &password) override;
    DeviceAppPtr appWithIdentifier(IOSDevice &device, const QString &identifier, bool loadAppSize) override;
    QString hostServiceSocket() const override;

    // Tests: the device's backup password state as it is now (the password
    // only while one is set). False when no such device is connected.
    bool backupPasswordState(const QString &udid, bool *encrypted, QString *password) const;
    // Tests: make the simulated backend need a host service socket, as a
    // USB backend would, so the environment check can be tried ("" = none).
    void setHostServiceSocket(const QString &path);

    // Reads a device folder's description; false when it has none or no UDID.
    static bool readDeviceJson(const QString &folder, QJsonObject *json, IOSDeviceInfo *info);

private:
    struct Entry
    {
        QString folder;
        IOSDevicePtr device;
        QJsonObject json;
        int trustPollsLeft = -1;
        bool fromWatcher = false;
        QDateTime jsonTime;
        qint64 jsonSize = -1;
        // The backup password state, kept on the device across changes of device.json.
        bool backupEncrypted = false;
        QString backupPassword;
        // Password changes asked of the device while connected (the index into "passcodeAnswers").
        int passwordChanges = 0;
    };

    IOSDevicePtr connectLocked(const QString &folder, bool fromWatcher);
    bool disconnectLocked(int index);
    bool updateLocked(int index);
    void reportStateLocked(Entry &entry, qint32 state);
    int indexOfUdidLocked(const QString &udid) const;
    int indexOfDeviceLocked(const IOSDevice &device) const;
    int indexOfFolderLocked(const QString &folder) const;

    bool snapshotLocked(const IOSDevice &device, SimulatedBackup::Device *out) const;
    void restartLocked(int index);
    static void readPasswordState(Entry *entry);
    static void writePasswordState(const Entry &entry);

    mutable QMutex m_lock;
    QList<Entry> m_entries;
    QString m_hostServiceSocket;
    QHash<QString, QPair<QDateTime, qint64>>
        m_unusable; // watched folders whose device.json could not be used
    IOSDeviceBackendListener *m_listener = nullptr;
    QString m_watchFolder;
    QTimer *m_timer = nullptr;
};
