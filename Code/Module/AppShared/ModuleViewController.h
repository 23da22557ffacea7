#pragma once

#include "MainWindowCtrProtocol.h"
#include "ModuleProtocol.h"

#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

// Common ground of the module controllers: a view controller that implements
// the plain accessors of the module contract and holds the main window weakly.
// The device and close operations are each module's own.
class ModuleViewController : public ViewController, public ModuleProtocol
{
    Q_OBJECT
public:
    explicit ModuleViewController(QObject *parent = nullptr);

    QWidget *view() override { return ViewController::view(); }
    QString moduleName() const override { return m_moduleName; }
    void setModuleName(const QString &name) override { m_moduleName = name; }
    qint32 moduleType() const override { return m_moduleType; }
    void setModuleType(qint32 type) override { m_moduleType = type; }
    MainWindowCtrProtocol *mainWindowCtr() const override { return m_mainWindowCtr.get(); }
    void setMainWindowCtr(MainWindowCtrProtocol *mainWindowCtr) override;

protected:
    // A simple page: the module's title, a Home button that goes back to the
    // home view, and a line saying the module is under construction.
    QWidget *makePlaceholderPage(const QString &titleKey, const QString &objectName);
    // Sends backHome to the main window when it is still there.
    void goHome();
    // The main window's current device, or null.
    IOSDevicePtr mainWindowCurrentDevice() const;
    // Shows which device the module works with (placeholder page only).
    void showDevice(const IOSDevicePtr &device);

private:
    QString m_moduleName;
    qint32 m_moduleType = ModuleTypeHome;
    WeakDelegate<MainWindowCtrProtocol> m_mainWindowCtr;
    QPointer<QLabel> m_deviceLabel;
};

// A module that runs no work yet: never busy, the window may always close,
// and device events pass it by unless it overrides them.
class PlaceholderModuleViewController : public ModuleViewController
{
    Q_OBJECT
public:
    explicit PlaceholderModuleViewController(QObject *parent = nullptr);

    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override { return true; }
    void connectDevice(const IOSDevicePtr &) override { }
    void disConnectDevice(const IOSDevicePtr &) override { }
    void deviceStatusChanged(const IOSDevicePtr &) override { }
    void setCurrentDevice(const IOSDevicePtr &) override { }
};

// A placeholder module that works with one device: it takes a device only
// while it holds none, forgets it when that device leaves (the same object or
// the same identify) and shows its status changes.
class DeviceModuleViewController : public PlaceholderModuleViewController
{
    Q_OBJECT
public:
    explicit DeviceModuleViewController(QObject *parent = nullptr);

    IOSDevicePtr device() const { return m_device; }

    void connectDevice(const IOSDevicePtr &device) override;
    void disConnectDevice(const IOSDevicePtr &device) override;
    void deviceStatusChanged(const IOSDevicePtr &device) override;
    void setCurrentDevice(const IOSDevicePtr &device) override;

protected:
    // Starts from the device that is already connected.
    void viewDidLoad() override;

private:
    IOSDevicePtr m_device;
};
