#pragma once

#include "Handsetlink/IOSDeviceManager.h"
#include "Handsetlink/SimulatedDeviceBackend.h"
#include "Foundation/Clock.h"

#include "../Handsetlink/DeviceBackupFixture.h"

#include <QJsonObject>
#include <QThread>

#include <atomic>

// Simulated devices for the device scan: the content of DeviceBackupFixture,
// an iOS version, a script and extra keys.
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
    return simulatedBackend()->connect(folder);
}

// The backup password a simulated device holds now.
struct DevicePasswordState
{
    bool encrypted = false;
    QString password;
};

inline DevicePasswordState devicePasswordState(const QString &udid)
{
    DevicePasswordState state;
    simulatedBackend()->backupPasswordState(udid, &state.encrypted, &state.password);
    return state;
}

// A device clock that holds the operation at its next scripted delay while
// hold is set (until the operation's stop flag rises); waiting tells the test
// that the device is held there.
class HoldingClock : public Clock
{
public:
    void sleepFor(int, const std::atomic<bool> *stop) override
    {
        while (hold.load() && !(stop && stop->load())) {
            waiting.store(true);
            QThread::msleep(2);
        }
        waiting.store(false);
    }
    std::atomic<bool> hold {false};
    std::atomic<bool> waiting {false};
};
