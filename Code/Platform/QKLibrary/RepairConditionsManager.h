#pragma once

#include <QString>

#include <functional>

// Checks of the computer and the device before a system repair.
//
// On this platform: there is no media-library program, so the program
// version check always passes; the system check passes on every system this
// application runs on; the device-support check fails when the device
// backend in use needs a host service (for USB devices, the multiplexing
// daemon's socket) that is not there; the device check fails when no device
// is connected.
class RepairConditionsManager
{
public:
    using Block = std::function<void()>;

    RepairConditionsManager() = default;

    // No media-library program exists here: never too old.
    static bool iTunesVersionLessThan1251() { return false; }

    void setDeviceConnected(bool connected) { m_deviceConnected = connected; }
    void setProductType(const QString &productType) { m_productType = productType; }
    void setFirmwareVersion(const QString &version) { m_firmwareVersion = version; }
    bool deviceConnected() const { return m_deviceConnected; }
    QString productType() const { return m_productType; }
    QString firmwareVersion() const { return m_firmwareVersion; }

    // Runs the checks in order and the block of the first that fails; true
    // when one failed, false when all passed. The block runs on the GUI
    // thread: at once when called there, else queued to it.
    bool checkEnvironmentWithMacOSVersionBlock(const Block &macOSVersionBlock,
        const Block &iTunesVersionBlock, const Block &mdvBlock, const Block &noDeviceBlock) const;

    // Whether the host service the device backend needs is present (true
    // when it needs none).
    static bool isDeviceServiceAvailable();

private:
    bool m_deviceConnected = false;
    QString m_productType;
    QString m_firmwareVersion;
};
