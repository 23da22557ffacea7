#pragma once

#include "IOSDeviceBackend.h"

#include <memory>

class LibimobiledeviceBackend;
class SimulatedDeviceBackend;

// The backends the device manager uses side by side: real devices through
// usbmuxd (unless KOVAMIR_REAL_DEVICES is "0", as in the test suite) and the
// simulated device folders. Each device belongs to the backend that found
// it; calls about a device go to that backend.
class CompositeDeviceBackend : public IOSDeviceBackend
{
public:
    static constexpr const char *RealDevicesVariable = "KOVAMIR_REAL_DEVICES";

    CompositeDeviceBackend();
    ~CompositeDeviceBackend() override;

    SimulatedDeviceBackend *simulated() const { return m_simulated.get(); }
    // Null when real devices are switched off.
    LibimobiledeviceBackend *real() const { return m_real.get(); }

    void setListener(IOSDeviceBackendListener *listener) override;
    void start() override;

    void refreshInfo(IOSDevice &device) override;
    bool isDeviceTrusted(IOSDevice &device) override;
    bool isTrustDenied(const IOSDevice &device) const override;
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
    // The simulated backend's own setting when a test gave one; none while
    // simulated devices are in use; else usbmuxd's socket.
    QString hostServiceSocket() const override;
    QString hostServiceProblem() const override;

private:
    IOSDeviceBackend *owner(IOSDevice &device) const;

    std::unique_ptr<SimulatedDeviceBackend> m_simulated;
    std::unique_ptr<LibimobiledeviceBackend> m_real;
};
