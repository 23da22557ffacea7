#pragma once

#include "DeviceConnectDFUViewCtr.h"
#include "DeviceConnectRecoverViewCtr.h"
#include "DeviceNotConnectViewCtr.h"
#include "DeviceNotRecognizedViewCtr.h"
#include "iTunesNeedUpdateViewCtr.h"

#include "Handsetlink/IOSDevice.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>

#include <functional>

class DeviceConnectViewManagerDelegate
{
public:
    virtual ~DeviceConnectViewManagerDelegate() = default;
    // A "Fix iOS System" link was clicked: the owner opens system repair.
    virtual void deviceConnectViewManagerToSystemRepair() { }
};

// Chooses the connection screen a device needs and shows it in its view:
// iTunes too old, not connected, not recognised, trust, passcode, DFU or
// recovery mode. The owner puts view() into its page, sets the delegate and,
// where it has one, its bottom-left box, and feeds it the device events.
// A device in state 1 (usable) gets no screen: the current one stays, and the
// owner shows its own page. GUI thread only.
class DeviceConnectViewManager : public ViewController,
                                 public DeviceNotConnectViewCtrDelegate,
                                 public DeviceNotRecognizedViewCtrDelegate,
                                 public DeviceConnectDFUViewCtrDelegate,
                                 public DeviceConnectRecoverViewCtrDelegate,
                                 public iTunesNeedUpdateViewCtrDelegate
{
    Q_OBJECT
public:
    explicit DeviceConnectViewManager(QObject *parent = nullptr);
    ~DeviceConnectViewManager() override;

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void setDelegate(QObject *object, DeviceConnectViewManagerDelegate *delegate)
    {
        m_delegate.set(object, delegate);
    }

    // The owner's bottom-left box; receives the not-recognised screen's Back button.
    void setLeftButtonBoxView(QWidget *box) { m_leftBoxView = box; }
    QWidget *leftBoxView() const { return m_leftBoxView; }

    // device := it, then the screen for it.
    void connectDevice(const IOSDevicePtr &device);
    void deviceStateDidChange(const IOSDevicePtr &device);
    // Only records the device.
    void setConnectDevice(const IOSDevicePtr &device) { m_device = device; }
    // device := none and the not-connected screen, except while the
    // recovery-mode screen exits recovery mode (the device restarts).
    void disConnectDevice(const IOSDevicePtr &device);
    void setupConnectView(const IOSDevicePtr &device);

    IOSDevicePtr device() const { return m_device; }
    ViewController *currentViewCtr() const { return m_currentViewCtr; }
    QWidget *displayBox() const { return m_displayBox; }
    DeviceNotRecognizedViewCtr *deviceNotRecognizedViewCtr() const { return m_deviceNotRecognizedViewCtr; }
    // True exactly while the not-recognised screen is shown.
    bool hasEnterDeviceNotRecognized() const;

    // Tests: replaces the "iTunes too old" test (nullptr: the real one).
    static void setNeedUpdateITunesCheckForTesting(std::function<bool(const IOSDevicePtr &)> check);

    void deviceNotConnectViewCtrGoToNotRecognizedView() override;
    void deviceNotRecognizedViewCtrBack() override;
    void deviceNotRecognizedViewCtrGoToSystemRepair() override;
    void deviceConnectDFUViewCtrGoToSystemRepair() override;
    void deviceConnectRecoverViewCtrGoToSystemRepair() override;
    void deviceConnectRecoverViewCtrGotoUnconnectedView() override;
    void iTunesNeedUpdateViewCtrCheckiTunes() override;

Q_SIGNALS:
    // The screen in the box changed.
    void currentViewChanged();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    void show(ViewController *screen);
    void gaCollection(qint32 state);
    void toSystemRepair();
    void emptyLeftBox();

    WeakDelegate<DeviceConnectViewManagerDelegate> m_delegate;
    QPointer<ViewController> m_currentViewCtr;
    QPointer<QWidget> m_displayBox;
    QPointer<QWidget> m_leftBoxView;
    // The device its module hands it; each module picks its device by its own rule.
    IOSDevicePtr m_device;
    QPointer<DeviceNotRecognizedViewCtr> m_deviceNotRecognizedViewCtr;
};
