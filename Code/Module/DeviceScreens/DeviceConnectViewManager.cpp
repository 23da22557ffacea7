/*
 * Picks one connection screen from the device's state and swaps it into the display box. Device
 * events, the view's first load and the screens' delegate calls meet in setupConnectView, which
 * checks iTunes first, then a running recovery exit, then the state. It builds a fresh screen for
 * its choice, and show() retires the previous one. The not-recognised screen is the exception: the
 * user opens it from the not-connected screen, and since its Back button lives in the owner's box,
 * it is removed by separate steps. Deletions go through deleteLater, as a screen may be the
 * caller.
 */
#include "DeviceConnectViewManager.h"

#include "DeviceConnectPasswordViewCtr.h"
#include "DeviceConnectTrustViewCtr.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/UsageEvent.h"

#include "Handsetlink/IOSDeviceBackend.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

namespace {

// Returning the function-local static by reference lets the test setter and the check share one
// object. While it is empty, needUpdateITunes falls back to the real check.
std::function<bool(const IOSDevicePtr &)> &needUpdateCheck()
{
    static std::function<bool(const IOSDevicePtr &)> check;
    return check;
}

bool needUpdateITunes(const IOSDevicePtr &device)
{
    const auto &check = needUpdateCheck();
    return check ? check(device) : GlobalFunction::isNeedUpdateITunes(device);
}

} // namespace

DeviceConnectViewManager::DeviceConnectViewManager(QObject *parent)
    : ViewController(parent)
{ }

// The Back button may still sit in the owner's box, which is not part of this manager's view, so
// it is taken out before the members go.
DeviceConnectViewManager::~DeviceConnectViewManager()
{
    emptyLeftBox();
}

void DeviceConnectViewManager::setNeedUpdateITunesCheckForTesting(
    std::function<bool(const IOSDevicePtr &)> check)
{
    needUpdateCheck() = std::move(check);
}

QWidget *DeviceConnectViewManager::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceConnectViewManager"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QWidget(root);
    box->setObjectName(QStringLiteral("displayBox"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    m_displayBox = box;
    return root;
}

void DeviceConnectViewManager::viewDidLoad()
{
    // A device given before the view existed is shown now.
    setupConnectView(m_device);
}

// The device is stored first because the trust case reads the iOS version from m_device, not from
// the argument.
void DeviceConnectViewManager::connectDevice(const IOSDevicePtr &device)
{
    m_device = device;
    setupConnectView(device);
}

void DeviceConnectViewManager::deviceStateDidChange(const IOSDevicePtr &device)
{
    connectDevice(device);
}

// The argument is ignored: whichever device is reported, the stored one is dropped. During a
// recovery exit the screen goes on with the pointer it holds itself until setupConnectView hands
// it the returning device.
void DeviceConnectViewManager::disConnectDevice(const IOSDevicePtr &)
{
    m_device.reset();
    if (auto *recover = qobject_cast<DeviceConnectRecoverViewCtr *>(m_currentViewCtr.data());
        recover && recover->isExitRecoverying())
        return; // the device leaves and comes back while it exits recovery mode
    setupConnectView(nullptr);
}

bool DeviceConnectViewManager::hasEnterDeviceNotRecognized() const
{
    // The first test matters because both pointers may be null, and two nulls would compare equal.
    return m_deviceNotRecognizedViewCtr && m_currentViewCtr.data() == m_deviceNotRecognizedViewCtr.data();
}

void DeviceConnectViewManager::setupConnectView(const IOSDevicePtr &device)
{
    if (!isViewLoaded())
        return; // viewDidLoad shows the device's screen
    // This runs for a null device too, so an outdated iTunes is reported even before anything is
    // plugged in.
    if (needUpdateITunes(device)) {
        auto *screen = new iTunesNeedUpdateViewCtr(this);
        screen->setDelegate(this);
        show(screen);
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BeforeConnectDevice"),
            QStringLiteral("NeedUpgradeiTunes"));
        GlobalFunction::setRecv_DeviceConnect3Label_2(QStringLiteral("NeedUpgradeiTunes"));
        return;
    }
    const qint32 state = device ? device->deviceState() : DeviceStateNone;
    gaCollection(state);

    // While the recovery-mode screen waits for its device to restart, the
    // device coming back (also as a new connection) is handed to it: the
    // screen then tells whether it left recovery mode.
    if (auto *recover = qobject_cast<DeviceConnectRecoverViewCtr *>(m_currentViewCtr.data()); recover
        && recover->isExitRecoverying() && (state == DeviceStateRecovery || state == DeviceStateNormal)) {
        // No screen is built here: the existing one must survive to finish its exit and report the
        // outcome.
        recover->setDevice(device);
        return;
    }

    ViewController *screen = nullptr;
    switch (state) {
    case DeviceStateNone: {
        auto *notConnected = new DeviceNotConnectViewCtr(this);
        notConnected->setDelegate(this);
        screen = notConnected;
        break;
    }
    case DeviceStateRecovery: {
        auto *recover = new DeviceConnectRecoverViewCtr(this);
        recover->setDelegate(this);
        recover->setDevice(device);
        screen = recover;
        break;
    }
    case DeviceStateDFU: {
        auto *dfu = new DeviceConnectDFUViewCtr(this);
        dfu->setDelegate(this);
        dfu->setDevice(device);
        screen = dfu;
        break;
    }
    case DeviceStateUntrusted: {
        auto *trust = new DeviceConnectTrustViewCtr(this);
        // Both settings have to be made before show(), which loads the view that reads them.
        // Without a device the version is empty, which selects two steps.
        trust->setIsTwoStep(
            DeviceConnectTrustViewCtr::isTwoStepForIOSVersion(m_device ? m_device->iOSVersion() : QString()));
        trust->setTrustRefused(device && device->backend() && device->backend()->isTrustDenied(*device));
        // The device is asked once a second whether it trusts this computer
        // now; its new state comes through the device layer's report.
        const IOSDevicePtr watched = device;
        // The condition holds its own copy of the pointer, so resetting m_device does not affect
        // the worker. Polling ends when the device is gone from the untrusted state or answers
        // that it trusts; a null pointer ends it at once. The completion is empty because asking
        // is the whole purpose.
        trust->startListenDeviceState(
            [watched] {
                return watched && watched->deviceState() == DeviceStateUntrusted
                    && !watched->isDeviceTrusted();
            },
            [] {});
        screen = trust;
        break;
    }
    case DeviceStateLocked:
        screen = new DeviceConnectPasswordViewCtr(this);
        break;
    default:
        return; // usable (or unknown): the current screen stays
    }
    show(screen);
}

// Swaps the screens in the box. The old view has to be detached here, because deleteLater acts
// only once control is back in the event loop and both views would share the box until then.
void DeviceConnectViewManager::show(ViewController *screen)
{
    ViewController *old = m_currentViewCtr;
    if (old && old->isViewLoaded()) {
        // Out of the box first: a screen that is no longer shown skips its pending steps.
        QWidget *oldView = old->view();
        m_displayBox->layout()->removeWidget(oldView);
        oldView->hide();
        oldView->setParent(nullptr);
    }
    // The not-recognised screen stays alive while its Back button is in the owner's box.
    if (old && old != m_deviceNotRecognizedViewCtr.data())
        old->deleteLater();
    // Set before the signal is emitted, so that listeners asking for the current screen get the
    // new one.
    m_currentViewCtr = screen;
    QWidget *view = screen->view();
    m_displayBox->layout()->addWidget(view);
    view->show();
    Q_EMIT currentViewChanged();
}

// No device writes the first label and stops there; the four named states write the second. Any
// other state, such as a usable device, sends an event with an empty label and leaves the stored
// second label as it was.
void DeviceConnectViewManager::gaCollection(qint32 state)
{
    if (state == DeviceStateNone) {
        UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("NoDeviceConnect"));
        GlobalFunction::setRecv_DeviceConnect3Label_1(QStringLiteral("NoDeviceConnect"));
        return;
    }
    QString label;
    switch (state) {
    case DeviceStateDFU:
        label = QStringLiteral("DeviceInDFUMode");
        break;
    case DeviceStateRecovery:
        label = QStringLiteral("DeviceInRecoveryMode");
        break;
    case DeviceStateUntrusted:
        label = QStringLiteral("DeviceNeedTrust");
        break;
    case DeviceStateLocked:
        label = QStringLiteral("DeviceNeedUnlock");
        break;
    default:
        break;
    }
    UsageEvent::send(UsageCategory::RecoverFormDevice, QStringLiteral("BeforeConnectDevice"), label);
    if (!label.isEmpty())
        GlobalFunction::setRecv_DeviceConnect3Label_2(label);
}

// Detaches the Back button from the owner's box. The screen itself is scheduled for deletion only
// if it is no longer shown; while it is current, the callers deal with it. The pointer is not
// cleared here, since a QPointer becomes null once its object is destroyed.
void DeviceConnectViewManager::emptyLeftBox()
{
    if (!m_deviceNotRecognizedViewCtr)
        return;
    if (QWidget *back = m_deviceNotRecognizedViewCtr->leftBottomView()) {
        if (m_leftBoxView && m_leftBoxView->layout())
            m_leftBoxView->layout()->removeWidget(back);
        back->hide();
        back->setParent(nullptr);
    }
    if (m_currentViewCtr.data() != m_deviceNotRecognizedViewCtr.data())
        m_deviceNotRecognizedViewCtr->deleteLater();
}

void DeviceConnectViewManager::deviceNotConnectViewCtrGoToNotRecognizedView()
{
    emptyLeftBox();
    DeviceNotRecognizedViewCtr *previous = m_deviceNotRecognizedViewCtr;
    auto *screen = new DeviceNotRecognizedViewCtr(this);
    screen->setDelegate(this);
    // Assigned before show(), which spares the screen this pointer names. The previous one is
    // thereby no longer spared, and hasEnterDeviceNotRecognized is already true when the signal
    // fires.
    m_deviceNotRecognizedViewCtr = screen;
    show(screen);
    // The previous screen may have been scheduled already by emptyLeftBox or show(); Qt allows
    // repeated deleteLater calls.
    if (previous && previous != screen)
        previous->deleteLater();
    if (m_leftBoxView) {
        QWidget *back = screen->leftBottomView();
        if (!m_leftBoxView->layout()) {
            auto *layout = new QHBoxLayout(m_leftBoxView);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        // Changing a widget's parent hides it in Qt, so show() is needed afterwards.
        back->setParent(m_leftBoxView);
        m_leftBoxView->layout()->addWidget(back);
        back->show();
    }
}

void DeviceConnectViewManager::deviceNotRecognizedViewCtrBack()
{
    QPointer<DeviceNotRecognizedViewCtr> screen = m_deviceNotRecognizedViewCtr;
    emptyLeftBox();
    setupConnectView(m_device);
    // show() spares this screen, so it is released here. If the device's state calls for no
    // screen, the not-recognised one is still current and must be kept.
    if (screen && m_currentViewCtr.data() != screen.data()) {
        m_deviceNotRecognizedViewCtr.clear();
        screen->deleteLater();
    }
}

void DeviceConnectViewManager::toSystemRepair()
{
    if (DeviceConnectViewManagerDelegate *delegate = m_delegate.get())
        delegate->deviceConnectViewManagerToSystemRepair();
}

void DeviceConnectViewManager::deviceNotRecognizedViewCtrGoToSystemRepair()
{
    toSystemRepair();
}

void DeviceConnectViewManager::deviceConnectDFUViewCtrGoToSystemRepair()
{
    toSystemRepair();
}

void DeviceConnectViewManager::deviceConnectRecoverViewCtrGoToSystemRepair()
{
    toSystemRepair();
}

// The stored device decides again: null leads to the not-connected screen, while a usable device
// leaves the current screen in place.
void DeviceConnectViewManager::deviceConnectRecoverViewCtrGotoUnconnectedView()
{
    setupConnectView(m_device);
}

void DeviceConnectViewManager::iTunesNeedUpdateViewCtrCheckiTunes()
{
    // The iTunes check runs again first, so an iTunes that is still too old brings up a new update
    // screen instead of the device's own.
    setupConnectView(m_device);
}
