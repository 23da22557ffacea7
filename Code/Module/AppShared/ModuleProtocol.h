#pragma once

#include "Handsetlink/IOSDevice.h"

#include <QString>
#include <QtGlobal>

class MainWindowCtrProtocol;
class QWidget;

// Which module is in front of the main window.
enum ModuleType : qint32 {
    ModuleTypeHome = 0,
    ModuleTypeDevice = 1,
    ModuleTypeITunes = 2,
    ModuleTypeICloud = 3,
    ModuleTypeRepair = 4,
    ModuleTypeSocialApp = 5,
};

// The contract of every module controller the main window hosts. A module is
// a QObject that implements this interface; it holds the main window weakly.
class ModuleProtocol
{
public:
    virtual ~ModuleProtocol() = default;

    // The module's root view, put into the main window's display box.
    virtual QWidget *view() = 0;
    // The module has work running.
    virtual bool isWorking() = 0;
    // Yes: the window may close and the application may quit. The module may
    // ask the user first.
    virtual bool isShouldCloseWindow() = 0;
    // A device became the current device.
    virtual void connectDevice(const IOSDevicePtr &device) = 0;
    // A device went away (any device, not only the module's own).
    virtual void disConnectDevice(const IOSDevicePtr &device) = 0;
    // The current device's state may have changed.
    virtual void deviceStatusChanged(const IOSDevicePtr &device) = 0;
    // Part of the contract; the main window never sends it.
    virtual void setCurrentDevice(const IOSDevicePtr &device) = 0;
    virtual QString moduleName() const = 0;
    virtual void setModuleName(const QString &name) = 0;
    virtual qint32 moduleType() const = 0;
    virtual void setModuleType(qint32 type) = 0;
    virtual MainWindowCtrProtocol *mainWindowCtr() const = 0;
    virtual void setMainWindowCtr(MainWindowCtrProtocol *mainWindowCtr) = 0;
};
