#pragma once

#include "Handsetlink/IOSDevice.h"

#include <memory>

// A connected, usable device without a backend, for views and controllers
// that only read its description.
inline IOSDevicePtr makeDevice(
    const QString &name, const QString &model = QString(), const QString &identify = QString())
{
    IOSDeviceInfo info;
    info.deviceName = name;
    info.deviceModel = model;
    info.identify = identify;
    info.UDID = identify;
    info.deviceState = DeviceStateNormal;
    return std::make_shared<IOSDevice>(nullptr, info);
}
