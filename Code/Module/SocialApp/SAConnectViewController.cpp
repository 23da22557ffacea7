/*
 * Waits for a usable device and tells the delegate when there is one. Each device passes through
 * setupConnectView(), which reports a ready one through connectSuccess() and hands another to the
 * shared connect manager, whose view then fills the page. A device that arrives before the view is
 * loaded is kept and looked at again in viewDidLoad().
 */
#include "SAConnectViewController.h"

#include "AppShared/GlobalFunction.h"

#include "Foundation/Dispatch.h"

#include <QVBoxLayout>

QWidget *SAConnectViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("SAConnectViewController"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_mainBox = root;
    return root;
}

void SAConnectViewController::viewDidLoad()
{
    setupConnectView(m_currentDevice);
}

bool SAConnectViewController::hasEnterDeviceNotRecognized() const
{
    return m_connectManager && m_connectManager->hasEnterDeviceNotRecognized();
}

void SAConnectViewController::setupConnectView(const IOSDevicePtr &device)
{
    if (!m_connectManager) {
        m_connectManager = new DeviceConnectViewManager(this);
        m_connectManager->setLeftButtonBoxView(m_leftBox);
    }
    if (device && device->deviceState() == 1 && !GlobalFunction::isNeedUpdateITunes(device)) {
        m_currentDevice = device;
        // Reported after the caller's turn, as the page may still be set up.
        QPointer<SAConnectViewController> self = this;
        // The page can be gone by the time this runs, so both it and its delegate are tested
        // again.
        Dispatch::toMain(this, [self] {
            if (self && self->m_delegate)
                self->m_delegate->connectSuccess(true);
        });
        return;
    }
    if (!isViewLoaded()) {
        // Shown when the page's view loads.
        m_currentDevice = device;
        return;
    }
    m_connectManager->setDelegate(this);
    m_connectManager->connectDevice(device);
    // The manager's view is added only once, though this method may run for several devices.
    if (m_mainBox && m_connectManager->view()->parentWidget() != m_mainBox)
        m_mainBox->layout()->addWidget(m_connectManager->view());
}

void SAConnectViewController::deviceConnectViewManagerToSystemRepair()
{
    if (m_delegate)
        m_delegate->deviceConnectViewManagerToSystemRepair();
}
