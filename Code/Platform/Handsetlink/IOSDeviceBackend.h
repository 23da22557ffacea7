#pragma once

#include "IOSDevice.h"

#include <QString>

// What a backend tells the device manager. Calls may come from any thread;
// the manager never blocks on its delegate inside them.
class IOSDeviceBackendListener
{
public:
    virtual ~IOSDeviceBackendListener() = default;
    virtual void backendDeviceConnected(const IOSDevicePtr &device) = 0;
    // The backend has already set the device's state to 0.
    virtual void backendDeviceDisconnected(const IOSDevicePtr &device) = 0;
    virtual void backendDeviceStateChanged(const IOSDevicePtr &device) = 0;
};

// The one interface between the managers and whatever finds and talks to
// devices. The simulated backend implements it; a real one can be added
// beside it.
class IOSDeviceBackend
{
public:
    virtual ~IOSDeviceBackend() = default;

    virtual void setListener(IOSDeviceBackendListener *listener) = 0;

    virtual void refreshInfo(IOSDevice &device) = 0;
    virtual bool isDeviceTrusted(IOSDevice &device) = 0;
    // 0 accepted.
    virtual int enterRecoveryMode(IOSDevice &device) = 0;
    virtual int exitRecoveryMode(IOSDevice &device) = 0;

    // Copies one file of the device to localFilePath. 0 copied, -1 no such
    // device or it is gone, -2 no such file, -3 refused path, -4 write failed.
    virtual int copyDeviceFile(IOSDevice &device, const QString &devicePath, const QString &localFilePath) = 0;
};

// Codes of the single-file export.
enum DeviceFileExportResult {
    DeviceFileExportCopied = 0,
    DeviceFileExportNoDevice = -1,
    DeviceFileExportNoSuchFile = -2,
    DeviceFileExportRefusedPath = -3,
    DeviceFileExportWriteFailed = -4,
};
