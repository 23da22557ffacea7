#pragma once

#include "TestDeviceBackend.h"

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"

#include "../Handsetlink/DeviceBackupFixture.h"
#include "../Support/HoldingClock.h"

#include <QJsonObject>
#include <QThread>

#include <atomic>

// Devices for the device scan: the content of DeviceBackupFixture, an iOS
// version, a script and extra keys, on the backend the run names
// (TestDeviceBackend).
inline SimulatedDeviceBackend *simulatedBackend()
{
    return IOSDeviceManager::shareManager()->simulatedBackend();
}

inline IOSDevicePtr connectScanDevice(const QString &folder, const QString &udid, const QString &iOS,
    const QJsonObject &script = {}, const QJsonObject &extra = {})
{
    QJsonObject json = DeviceBackupFixture::description(udid);
    json.insert(QStringLiteral("iOSVersion"), iOS);
    json.insert(QStringLiteral("backupPasswordIterations"), 1000);
    json.insert(QStringLiteral("script"), script);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    DeviceFolderFixture::writeJson(folder, json);
    DeviceBackupFixture::writeContent(folder);
    return TestDeviceBackend::connect(folder);
}

// The backup password a device holds now.
struct DevicePasswordState
{
    bool encrypted = false;
    QString password;
};

inline DevicePasswordState devicePasswordState(const QString &udid)
{
    DevicePasswordState state;
    TestDeviceBackend::passwordState(udid, &state.encrypted, &state.password);
    return state;
}
