#include "ModuleViewController.h"

#include "Foundation/Localizable.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ModuleViewController::ModuleViewController(QObject *parent)
    : ViewController(parent)
{ }

void ModuleViewController::setMainWindowCtr(MainWindowCtrProtocol *mainWindowCtr)
{
    m_mainWindowCtr.set(dynamic_cast<QObject *>(mainWindowCtr), mainWindowCtr);
}

void ModuleViewController::goHome()
{
    if (MainWindowCtrProtocol *main = m_mainWindowCtr.get())
        main->backHome();
}

IOSDevicePtr ModuleViewController::mainWindowCurrentDevice() const
{
    if (MainWindowCtrProtocol *main = m_mainWindowCtr.get())
        return main->currentDevice();
    return nullptr;
}

void ModuleViewController::showDevice(const IOSDevicePtr &device)
{
    if (!m_deviceLabel)
        return;
    m_deviceLabel->show();
    if (device) {
        const QString name = device->deviceName().isEmpty() ? device->deviceModel() : device->deviceName();
        m_deviceLabel->setText(NSLocalizedString(QStringLiteral("Module-Device")).arg(name));
    } else {
        m_deviceLabel->setText(NSLocalizedString(QStringLiteral("Module-NoDevice")));
    }
}

QWidget *ModuleViewController::makePlaceholderPage(const QString &titleKey, const QString &objectName)
{
    auto *page = new QWidget;
    page->setObjectName(objectName);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 30, 40, 30);

    auto *homeButton = new QPushButton(NSLocalizedString(QStringLiteral("Module-Home")), page);
    homeButton->setObjectName(QStringLiteral("homeButton"));
    homeButton->setCursor(Qt::PointingHandCursor);
    connect(homeButton, &QPushButton::clicked, this, [this] { goHome(); });
    layout->addWidget(homeButton, 0, Qt::AlignLeft);

    layout->addStretch(1);
    auto *title = new QLabel(NSLocalizedString(titleKey), page);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont font = title->font();
    font.setPointSize(20);
    font.setWeight(QFont::Medium);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *note = new QLabel(NSLocalizedString(QStringLiteral("Module-UnderConstruction")), page);
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: rgb(102, 102, 102);"));
    layout->addWidget(note);

    m_deviceLabel = new QLabel(page);
    m_deviceLabel->setObjectName(QStringLiteral("deviceLabel"));
    m_deviceLabel->setAlignment(Qt::AlignCenter);
    m_deviceLabel->hide();
    layout->addWidget(m_deviceLabel);
    layout->addStretch(2);
    return page;
}

PlaceholderModuleViewController::PlaceholderModuleViewController(QObject *parent)
    : ModuleViewController(parent)
{ }

DeviceModuleViewController::DeviceModuleViewController(QObject *parent)
    : PlaceholderModuleViewController(parent)
{ }

void DeviceModuleViewController::viewDidLoad()
{
    m_device = mainWindowCurrentDevice();
    showDevice(m_device);
}

void DeviceModuleViewController::connectDevice(const IOSDevicePtr &device)
{
    if (m_device || !device)
        return;
    m_device = device;
    showDevice(m_device);
}

void DeviceModuleViewController::disConnectDevice(const IOSDevicePtr &device)
{
    if (!device || !m_device)
        return;
    if (device != m_device && device->identify() != m_device->identify())
        return;
    m_device.reset();
    showDevice(m_device);
}

void DeviceModuleViewController::deviceStatusChanged(const IOSDevicePtr &device)
{
    if (m_device && device && device->identify() == m_device->identify())
        showDevice(device);
}

void DeviceModuleViewController::setCurrentDevice(const IOSDevicePtr &device)
{
    deviceStatusChanged(device);
}
