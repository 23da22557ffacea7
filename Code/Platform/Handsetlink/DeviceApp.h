#pragma once

#include <QString>

#include <memory>

// An app installed on a device. Sizes in bytes; 0 when not asked for.
struct DeviceApp
{
    QString appName;
    QString identify; // bundle identifier
    QString version;
    qint64 appSize = 0;
    qint64 documentSize = 0;
};

using DeviceAppPtr = std::shared_ptr<DeviceApp>;
