#pragma once

#include "IOSDevice.h"

class IOSDeviceManager;

// Device events of IOSDeviceManager, delivered on the GUI thread, queued: the
// manager never waits for the receiver, and a receiver may run a modal box
// inside a call.
class IOSDeviceManagerDelegate
{
public:
    virtual ~IOSDeviceManagerDelegate() = default;
    virtual void iOSDeviceManagerDeviceConnect(IOSDeviceManager *manager, const IOSDevicePtr &device) = 0;
    virtual void iOSDeviceManagerDeviceDisConnect(IOSDeviceManager *manager, const IOSDevicePtr &device) = 0;
    virtual void iOSDeviceManagerDeviceStateChanged(IOSDeviceManager *manager, const IOSDevicePtr &device)
        = 0;
    virtual void iOSDeviceManagerRestartSuccess(IOSDeviceManager *, const IOSDevicePtr &) { }
    virtual void iOSDeviceManagerRestartFailed(IOSDeviceManager *, const IOSDevicePtr &) { }
    virtual void iOSDeviceManagerShutdownSuccess(IOSDeviceManager *, const IOSDevicePtr &) { }
    virtual void iOSDeviceManagerShutdownFailed(IOSDeviceManager *, const IOSDevicePtr &) { }
};
