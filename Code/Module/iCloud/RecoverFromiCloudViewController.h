#pragma once

#include "ModuleViewController.h"

// Recover from iCloud. The main window makes it once and keeps it; it gets
// showSetup every time its tile is opened. Runs no work yet.
class RecoverFromiCloudViewController : public ModuleViewController
{
    Q_OBJECT
public:
    explicit RecoverFromiCloudViewController(QObject *parent = nullptr);

    void showSetup();
    int showSetupCount() const { return m_showSetupCount; }

    bool isWorking() override { return false; }
    bool isShouldCloseWindow() override { return true; }
    void connectDevice(const IOSDevicePtr &) override {}
    void disConnectDevice(const IOSDevicePtr &) override {}
    void deviceStatusChanged(const IOSDevicePtr &) override {}
    void setCurrentDevice(const IOSDevicePtr &) override {}

protected:
    QWidget *loadView() override;

private:
    int m_showSetupCount = 0;
};
