#pragma once

#include "ModuleViewController.h"

// Recover from an iTunes-style backup. Runs no work yet: the window may
// always close.
class RecoverFromiTunesViewController : public ModuleViewController
{
    Q_OBJECT
public:
    explicit RecoverFromiTunesViewController(QObject *parent = nullptr);

    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override { return true; }
    void connectDevice(const IOSDevicePtr &) override {}
    void disConnectDevice(const IOSDevicePtr &) override {}
    void deviceStatusChanged(const IOSDevicePtr &) override {}
    void setCurrentDevice(const IOSDevicePtr &) override {}

protected:
    QWidget *loadView() override;
};
