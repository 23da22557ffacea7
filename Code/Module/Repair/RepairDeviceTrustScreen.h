#pragma once

#include "RepairTrustScreen.h"

#include <QPointer>

class DeviceConnectTrustViewCtr;

// The device module's trust screen as the repair module's trust screen: the
// same drawings and watcher the other modules show.
class RepairDeviceTrustScreen : public RepairTrustScreen
{
    Q_OBJECT
public:
    explicit RepairDeviceTrustScreen(QObject *parent = nullptr);
    ~RepairDeviceTrustScreen() override;

    QWidget *view() override;
    void setIsTwoStep(bool twoStep) override;
    void startListenDeviceState(std::function<bool()> condition, std::function<void()> completed) override;
    void stopListenDeviceTrust() override;

    // Makes the repair module show this screen for a device waiting for trust.
    static void install();

private:
    DeviceConnectTrustViewCtr *m_screen = nullptr;
};
