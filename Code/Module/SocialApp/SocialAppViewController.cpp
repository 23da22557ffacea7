#include "SocialAppViewController.h"

SocialAppViewController::SocialAppViewController(QObject *parent)
    : ModuleViewController(parent)
{
}

QWidget *SocialAppViewController::loadView()
{
    return makePlaceholderPage(QStringLiteral("Backup & Restore Social App"), QStringLiteral("SocialAppView"));
}

void SocialAppViewController::viewDidLoad()
{
    // Start from the device that is already connected.
    m_device = mainWindowCurrentDevice();
    showDevice(m_device);
}

bool SocialAppViewController::isShouldCloseWindow()
{
    return true;
}

void SocialAppViewController::connectDevice(const IOSDevicePtr &device)
{
    if (m_device || !device)
        return;
    m_device = device;
    showDevice(m_device);
}

void SocialAppViewController::disConnectDevice(const IOSDevicePtr &device)
{
    if (!device || !m_device)
        return;
    if (device != m_device && device->identify() != m_device->identify())
        return;
    m_device.reset();
    showDevice(m_device);
}

void SocialAppViewController::deviceStatusChanged(const IOSDevicePtr &device)
{
    if (m_device && device && device->identify() == m_device->identify())
        showDevice(device);
}

void SocialAppViewController::setCurrentDevice(const IOSDevicePtr &device)
{
    deviceStatusChanged(device);
}
