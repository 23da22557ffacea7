#pragma once

#include "AppShared/ModuleViewController.h"

// Recover from a connected device: a module that works with one device (see
// DeviceModuleViewController). Runs no work yet.
class RecoverFromDeviceManager : public DeviceModuleViewController
{
    Q_OBJECT
public:
    explicit RecoverFromDeviceManager(QObject *parent = nullptr);

    bool isShouldCloseWindow() override;

protected:
    QWidget *loadView() override;
};
