#pragma once

#include "AppShared/ModuleViewController.h"

// System repair. Follows the device it started with (matched by identify).
// Runs no work yet.
class RepairSystemViewController : public PlaceholderModuleViewController
{
    Q_OBJECT
public:
    explicit RepairSystemViewController(QObject *parent = nullptr);

    IOSDevicePtr device() const { return m_device; }

    void connectDevice(const IOSDevicePtr &device) override;
    void disConnectDevice(const IOSDevicePtr &device) override;
    void deviceStatusChanged(const IOSDevicePtr &device) override;
    void setCurrentDevice(const IOSDevicePtr &device) override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    IOSDevicePtr m_device;
};
