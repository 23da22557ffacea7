/*
 * Wraps the device module's trust screen so that the repair module can show it: every call is
 * passed on to the wrapped screen, and install registers the factory that creates the wrapper.
 */
#include "RepairDeviceTrustScreen.h"

#include "RepairSystemViewController.h"

#include "DeviceScreens/DeviceConnectTrustViewCtr.h"

RepairDeviceTrustScreen::RepairDeviceTrustScreen(QObject *parent)
    : RepairTrustScreen(parent)
    , m_screen(new DeviceConnectTrustViewCtr(this))
{ }

// The wrapped screen is a child object, deleted only later by the QObject destructor, so it can
// still be used here.
RepairDeviceTrustScreen::~RepairDeviceTrustScreen()
{
    m_screen->stopListenDeviceTrust();
}

QWidget *RepairDeviceTrustScreen::view()
{
    return m_screen->view();
}

void RepairDeviceTrustScreen::setIsTwoStep(bool twoStep)
{
    m_screen->setIsTwoStep(twoStep);
}

void RepairDeviceTrustScreen::startListenDeviceState(
    std::function<bool()> condition, std::function<void()> completed)
{
    m_screen->startListenDeviceState(std::move(condition), std::move(completed));
}

void RepairDeviceTrustScreen::stopListenDeviceTrust()
{
    m_screen->stopListenDeviceTrust();
}

// The factory ignores the device and returns a screen without a parent, so its receiver has to
// take care of its lifetime.
void RepairDeviceTrustScreen::install()
{
    RepairSystemViewController::setTrustScreenFactory(
        [](const IOSDevicePtr &) -> RepairTrustScreen * { return new RepairDeviceTrustScreen; });
}
