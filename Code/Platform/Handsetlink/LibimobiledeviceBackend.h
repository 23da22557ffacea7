#pragma once

#include "IOSDeviceBackend.h"
#include "RecoveryModeLink.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <thread>

struct DeviceLinkLimits;

// Real devices: found through the multiplexing daemon (usbmuxd) and driven
// through Debian's libimobiledevice. The daemon's address is the system's
// socket unless USBMUXD_SOCKET_ADDRESS ("UNIX:/path" or "host:port") names
// another. Device events, trust polls and the daemon check run on one
// watcher thread of the backend; operations run on their managers' threads.
// Devices in recovery or DFU mode leave the daemon's list: the recovery-mode
// link (libirecovery unless another is set) finds them, under the UDID they
// had when the daemon listed them, and takes them out of recovery mode.
class LibimobiledeviceBackend : public IOSDeviceBackend
{
public:
    // How long each exchange with a device may take.
    struct Timeouts
    {
        int idleMs = 30000; // no byte inside a message or a file
        int firstByteMs = 300000; // the device prepares its next step
        int messageMs = 120000; // one message, start to end
        int passcodePromptMs = 180000; // the owner answers the device's prompt
        int pollMs = 1000; // trust, lock and daemon checks
    };

    LibimobiledeviceBackend();
    ~LibimobiledeviceBackend() override;

    void setListener(IOSDeviceBackendListener *listener) override;
    // Subscribes to the daemon's device events and starts the watcher.
    void start() override;
    // Ends the subscription and the watcher; connected devices are reported gone.
    void stop();
    void setTimeouts(const Timeouts &timeouts);
    // Before start(): where devices in recovery or DFU mode are found.
    void setRecoveryModeLink(std::unique_ptr<RecoveryModeLink> link);

    // The daemon's address as libusbmuxd will use it.
    static QString serviceAddress();
    // Whether the daemon answered the last check.
    bool isServiceReachable() const { return m_serviceReachable.load(); }

    QList<IOSDevicePtr> devices() const;
    // The chip id (ECID) of a device of this backend; 0 when it never told it.
    quint64 chipIdOf(const IOSDevice &device) const;
    bool isTrustDenied(const IOSDevice &device) const override;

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
    // The installed apps (identifier, name, version, sizes); empty when the
    // device does not answer.
    QList<DeviceApp> installedApps(IOSDevice &device, bool loadAppSize);
    QString hostServiceSocket() const override;
    QString hostServiceProblem() const override;

    // Called by libusbmuxd's event thread.
    void queueEvent(int event, const QString &udid, bool usb);

private:
    struct Entry
    {
        IOSDevicePtr device;
        bool denied = false;
        qint64 lastProbe = 0;
        quint64 ecid = 0; // only for a device found in recovery or DFU mode
    };
    struct Probe;

    void watch();
    void handleEvent(int event, const QString &udid);
    void pollWaitingDevices();
    void checkService();
    void pollRecoveryDevices();
    void dropEntryLocked(const QString &udid);
    Probe probe(const QString &udid) const;
    void applyProbe(const QString &udid, const Probe &result, bool report);
    bool knows(const IOSDevice &device) const;
    // The bounds every exchange with a device keeps, from the timeouts.
    DeviceLinkLimits linkLimits() const;
    DeviceOperationResult runBackup(
        IOSDevice &device, const QString &folder, DeviceOperationReporter &reporter);
    DeviceOperationResult runRestore(
        IOSDevice &device, const QString &backupFolder, DeviceOperationReporter &reporter);

    mutable QMutex m_lock;
    QHash<QString, Entry> m_entries; // by UDID
    QList<QString> m_order;
    IOSDeviceBackendListener *m_listener = nullptr;
    Timeouts m_timeouts;

    QMutex m_queueLock;
    QWaitCondition m_wake;
    QList<QPair<int, QString>> m_events;
    bool m_quit = false;
    std::thread m_watcher;
    void *m_subscription = nullptr;
    std::atomic<bool> m_serviceReachable {true};
    std::unique_ptr<RecoveryModeLink> m_recovery;
    // What the daemon's devices said of themselves, by chip id, so that a
    // device in recovery mode keeps its UDID and name.
    QHash<quint64, IOSDeviceInfo> m_chips;
    std::atomic<bool> m_started {false};
};
