#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QObject>

#include <functional>

class QWidget;

// What the repair module needs of the connection screen shown for a device
// that waits for "trust this computer": its view, the one- or two-step
// instructions, and a watcher that polls a condition (on a background
// thread) until it turns false and then runs a completion on the GUI thread.
// The application installs the device module's trust screen
// (RepairDeviceTrustScreen::install); without a factory the module shows
// RepairTrustStandInScreen, whose watcher runs on the repair clock.
class RepairTrustScreen : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QWidget *view() = 0;
    virtual void setIsTwoStep(bool twoStep) = 0;
    virtual void startListenDeviceState(std::function<bool()> condition, std::function<void()> completed) = 0;
    // Ends the watcher silently (no completion).
    virtual void stopListenDeviceTrust() = 0;

    // Makes the screen for a device (owned by the caller).
    using Factory = std::function<RepairTrustScreen *(const IOSDevicePtr &device)>;
};
