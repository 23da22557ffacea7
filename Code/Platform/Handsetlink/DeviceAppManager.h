#pragma once

#include "DeviceApp.h"
#include "IOSDevice.h"

#include <QObject>

// The apps installed on a device.
class DeviceAppManager : public QObject
{
    Q_OBJECT
public:
    static DeviceAppManager *shareManager();

    // The installed app with that bundle identifier, or null. loadAppSize
    // false leaves the sizes 0 (reading them takes time on a device). Any thread.
    DeviceAppPtr appWithIdentifier(const QString &identifier, const IOSDevicePtr &device, bool loadAppSize);

private:
    DeviceAppManager() = default;
};
