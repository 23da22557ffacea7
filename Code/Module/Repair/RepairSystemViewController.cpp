#include "RepairSystemViewController.h"

RepairSystemViewController::RepairSystemViewController(QObject *parent)
    : PlaceholderModuleViewController(parent)
{
}

QWidget *RepairSystemViewController::loadView()
{
    return makePlaceholderPage(QStringLiteral("Fix iOS System"), QStringLiteral("RepairSystemView"));
}

void RepairSystemViewController::viewDidLoad()
{
    m_device = mainWindowCurrentDevice();
    showDevice(m_device);
}

void RepairSystemViewController::connectDevice(const IOSDevicePtr &device)
{
    if (!device)
        return;
    if (!m_device || m_device->identify() == device->identify()) {
        m_device = device;
        showDevice(m_device);
    }
}

void RepairSystemViewController::disConnectDevice(const IOSDevicePtr &device)
{
    if (!device || !m_device || device->UDID() != m_device->UDID())
        return;
    m_device.reset();
    showDevice(m_device);
}

void RepairSystemViewController::deviceStatusChanged(const IOSDevicePtr &device)
{
    if (device && m_device && device->identify() == m_device->identify()) {
        m_device = device;
        showDevice(m_device);
    }
}

void RepairSystemViewController::setCurrentDevice(const IOSDevicePtr &device)
{
    deviceStatusChanged(device);
}
