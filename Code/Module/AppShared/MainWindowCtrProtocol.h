#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QtGlobal>

// What the main window offers the module in front: the current device (read
// when the module's view loads), going home, and switching to another module
// as if its home tile had been clicked.
class MainWindowCtrProtocol
{
public:
    virtual ~MainWindowCtrProtocol() = default;
    virtual IOSDevicePtr currentDevice() const = 0;
    virtual void backHome() = 0;
    virtual void changeModuleFrom(qint32 fromModuleType, qint32 toModuleType) = 0;
};
