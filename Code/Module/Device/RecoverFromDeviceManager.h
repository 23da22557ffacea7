#pragma once

#include "ModuleViewController.h"

// A module that works with one device: it takes a device only while it holds
// none and forgets it when that device leaves. Runs no work yet.
class RecoverFromDeviceManager : public ModuleViewController
{
    Q_OBJECT
public:
    explicit RecoverFromDeviceManager(QObject *parent = nullptr);

    IOSDevicePtr device() const { return m_device; }

    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override;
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
