#include "RecoverFromDeviceManager.h"

#include "GlobalFunction.h"

RecoverFromDeviceManager::RecoverFromDeviceManager(QObject *parent)
    : ModuleViewController(parent)
{
}

QWidget *RecoverFromDeviceManager::loadView()
{
    return makePlaceholderPage(QStringLiteral("Main-Recover Data from iOS Devices"), QStringLiteral("RecoverFromDeviceView"));
}

void RecoverFromDeviceManager::viewDidLoad()
{
    // Start from the device that is already connected.
    m_device = mainWindowCurrentDevice();
    showDevice(m_device);
}

bool RecoverFromDeviceManager::isShouldCloseWindow()
{
    // On the connection screens the close is reported with the device-connect event.
    GlobalFunction::setRecv_DeviceConnect3Label_3(QStringLiteral("ClickCloseProgram"));
    GlobalFunction::asyncSendRecv_DeviceConnectGA();
    return true;
}

void RecoverFromDeviceManager::connectDevice(const IOSDevicePtr &device)
{
    if (m_device || !device)
        return;
    m_device = device;
    showDevice(m_device);
}

void RecoverFromDeviceManager::disConnectDevice(const IOSDevicePtr &device)
{
    if (!device || !m_device)
        return;
    if (device != m_device && device->identify() != m_device->identify())
        return;
    m_device.reset();
    showDevice(m_device);
}

void RecoverFromDeviceManager::deviceStatusChanged(const IOSDevicePtr &device)
{
    if (m_device && device && device->identify() == m_device->identify())
        showDevice(device);
}

void RecoverFromDeviceManager::setCurrentDevice(const IOSDevicePtr &device)
{
    deviceStatusChanged(device);
}
