#pragma once

#include <QString>

#include <functional>
#include <memory>

class IOSDevice;
using IOSDevicePtr = std::shared_ptr<IOSDevice>;

// Kinds of the recurring device, cancel and quit boxes.
enum AlertType : qint32 {
    AlertTypeConnectDevice = 0, // "Please connect the device you want to restore."
    AlertTypeNeedITunes = 1, // restoring needs the latest iTunes
    AlertTypeExitDFU = 2, // exit DFU mode first
    AlertTypeExitRecovery = 3, // exit recovery mode first
    AlertTypeUnlockAndTrust = 4, // the unlock-and-trust window; answers 0
    AlertTypeCancelRunning = 5, // question: cancel the running task?
    AlertTypeQuitScan = 6, // question: quit and lose the scan results?
    AlertTypeDisconnected = 7, // the device has been disconnected
    AlertTypeDisconnectedShowData = 8, // disconnected; only the scanned data is shown
    AlertTypeDisconnectedAgain = 9, // the same text as 7
    AlertTypeRescan = 10, // question: the device is connected, rescan?
};

// Builds and runs the recurring boxes on MessageWindowController. Answers
// the box's code: 1 right button, 0 left button, -1 closed; type 4 answers 0.
// For the question boxes (5, 6, 10) the left button agrees.
class AlertManager
{
public:
    AlertManager() = delete;

    static qint64 runAlert(const IOSDevicePtr &device, qint32 type);
    // The same box for a question about running work: it closes itself and
    // answers MessageWindowController::MessageResultWithdrawn (-2) once
    // stillApplies answers no (the work has ended while the box was up).
    static qint64 runAlertWhile(const IOSDevicePtr &device, qint32 type, std::function<bool()> stillApplies);

    // The message and buttons of a type (not type 4), localized, as runAlert
    // shows them. messageIcon: the box's icon kind.
    struct AlertText
    {
        QString message;
        qint64 messageIcon = 1;
        QString rightButton;
        QString leftButton; // empty: a one-button box
    };
    static AlertText alertText(const IOSDevicePtr &device, qint32 type);

    // The unlock-and-trust window belongs to the device module, which sits
    // above this library: it registers how to show it (modal) at start-up.
    // Without a handler a plain one-button box asks the user to unlock the
    // device and trust this computer.
    using LockDeviceWindowHandler = std::function<void(const IOSDevicePtr &device)>;
    static void setLockDeviceWindowHandler(LockDeviceWindowHandler handler);
};
