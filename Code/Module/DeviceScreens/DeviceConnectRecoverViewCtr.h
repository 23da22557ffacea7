#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "Handsetlink/IOSDevice.h"
#include "AppKit/ViewController.h"
#include "Foundation/WeakDelegate.h"

#include <QLabel>
#include <QPointer>

class DeviceConnectRecoverViewCtrDelegate
{
public:
    virtual ~DeviceConnectRecoverViewCtrDelegate() = default;
    virtual void deviceConnectRecoverViewCtrGoToSystemRepair() = 0;
    virtual void deviceConnectRecoverViewCtrGotoUnconnectedView() = 0;
};

// The recovery-mode screen: a button that asks the device to leave recovery
// mode, a spinning status while it restarts, then the outcome. Success is
// shown only when the request was accepted and the device came back in a
// state other than recovery mode; otherwise the screen says the exit failed,
// what to try, and offers the button again. Its waits run on
// the screens' clock (Clock::DeviceScreens).
class DeviceConnectRecoverViewCtr : public ViewController
{
    Q_OBJECT
public:
    // How long the screen waits before it looks at the device, how long it
    // waits at most for a restarting device to come back, and how long the
    // success text stays before the manager rebuilds the screen.
    static constexpr int kExitWaitMs = 10000;
    static constexpr int kComeBackLimitMs = 60000;
    static constexpr int kComeBackPollMs = 2000;
    static constexpr int kSuccessShownMs = 2000;

    enum class ExitState { Idle, Exiting, Succeeded, Failed };

    explicit DeviceConnectRecoverViewCtr(QObject *parent = nullptr);

    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    IOSDevicePtr device() const { return m_device; }
    // The manager hands over the device again when it comes back as a new
    // connection while the exit runs.
    void setDevice(const IOSDevicePtr &device) { m_device = device; }

    // True from the click until the exit failed or its success was shown;
    // the manager then keeps this screen while the device leaves and comes back.
    bool isExitRecoverying() const { return m_isExitRecoverying; }
    ExitState exitState() const { return m_exitState; }

    void recoveryBtnClicked();
    void exitSuccess();
    void exitSuccessOnMain();
    void gotoUnconnectedView();
    void backView();

    QKImageView *recoveryImageView() const { return m_recoveryImageView; }
    QKImageView *statusImageView() const { return m_statusImageView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    // The failure's advice (hidden otherwise).
    QLabel *lblFailedTip() const { return m_lblFailedTip; }
    KUILinkTextField *systemRepairTip() const;
    QKColorButton *recoveryBtn() const { return m_recoveryBtn; }

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    bool isShown();
    void exitFailed(bool cameBack);

    // The device asked to leave recovery mode; the object that comes back replaces it.
    IOSDevicePtr m_device;
    WeakDelegate<DeviceConnectRecoverViewCtrDelegate> m_delegate;
    bool m_isExitRecoverying = false;
    ExitState m_exitState = ExitState::Idle;
    int m_exitResult = 0;
    int m_waitedMs = 0;
    quint64 m_attempt = 0; // an earlier attempt's pending steps are ignored
    QPointer<QKImageView> m_recoveryImageView;
    QPointer<QKImageView> m_statusImageView;
    QPointer<QLabel> m_lblTitle;
    QPointer<QLabel> m_lblFailedTip;
    QPointer<KUILinkTextField> m_systemRepairTip;
    QPointer<QKColorButton> m_recoveryBtn;
};
