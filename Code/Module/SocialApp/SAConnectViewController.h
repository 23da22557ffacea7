#pragma once

#include "SocialAppDelegates.h"

#include "DeviceScreens/DeviceConnectViewManager.h"

#include "Handsetlink/IOSDevice.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>

// The connect page of the chat-app module: hosts the connection screens of
// the device module until a usable device is there, then reports success
// (queued) to the module.
class SAConnectViewController : public ViewController, public DeviceConnectViewManagerDelegate
{
    Q_OBJECT
public:
    template <typename T>
    explicit SAConnectViewController(T *delegate, QObject *parent = nullptr)
        : ViewController(parent)
    {
        m_delegate.set(delegate);
    }

    IOSDevicePtr currentDevice() const { return m_currentDevice; }
    void setCurrentDevice(const IOSDevicePtr &device) { m_currentDevice = device; }
    // Shows the screen for device, or reports success for a usable one.
    void setupConnectView(const IOSDevicePtr &device);
    bool hasEnterDeviceNotRecognized() const;
    DeviceConnectViewManager *connectManager() const { return m_connectManager; }
    // The box that receives the not-recognised screen's Back button.
    void setLeftButtonBoxView(QWidget *box) { m_leftBox = box; }

    void deviceConnectViewManagerToSystemRepair() override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    WeakDelegate<SAConnectViewDelegate> m_delegate;
    QPointer<DeviceConnectViewManager> m_connectManager;
    QPointer<QWidget> m_mainBox;
    QPointer<QWidget> m_leftBox;
    // The device its module hands it, shown once the page's view loads.
    IOSDevicePtr m_currentDevice;
};
