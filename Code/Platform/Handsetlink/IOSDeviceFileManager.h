#pragma once

#include "IOSDevice.h"

#include <QObject>
#include <QString>

// Copies files from a device.
class IOSDeviceFileManager : public QObject
{
    Q_OBJECT
public:
    static IOSDeviceFileManager *shareManager();

    // Copies one file of the device (a path inside the device's media, with
    // or without a leading "/") into localFolder under its own name (a
    // numbered name when that is taken). Synchronous, any thread. 0 copied;
    // -1 no device or it went away, -2 no such file, -3 refused path (".."
    // or leading outside the device's media), -4 the copy could not be written.
    int exportDevice(const IOSDevicePtr &device, const QString &devicePath, const QString &localFolder);
    // The same, written exactly to localFilePath (replacing a file there).
    int exportDeviceDevicePathLocalFilePath(const IOSDevicePtr &device, const QString &devicePath, const QString &localFilePath);

private:
    IOSDeviceFileManager() = default;
};
