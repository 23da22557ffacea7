#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKImageView.h"

#include "AppKit/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The trust screen: unlock the device and tap Trust, drawn in two steps (tap
// Trust, then enter the passcode) or one. Its watcher polls a condition of
// the caller on a worker thread until it turns false, then runs a completion
// on the GUI thread.
class DeviceConnectTrustViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit DeviceConnectTrustViewCtr(QObject *parent = nullptr);
    ~DeviceConnectTrustViewCtr() override;

    bool isTwoStep() const { return m_isTwoStep; }
    // Read when the view loads.
    void setIsTwoStep(bool twoStep) { m_isTwoStep = twoStep; }
    // How the owners choose the drawing: two steps unless the version is below 11.0.
    static bool isTwoStepForIOSVersion(const QString &iOSVersion);

    // condition: called on a worker thread, must be safe there; true = keep
    // waiting. It is asked once a second; once it answers false, completion
    // runs on the GUI thread 1.5 s later unless stopListenDeviceTrust came first.
    void startListenDeviceState(std::function<bool()> condition, std::function<void()> completed);
    void stopListenDeviceTrust();
    bool stopListen() const { return m_stopListen->load(); }

    QKImageView *trustImageView() const { return m_trustImageView; }
    QKImageView *arrowImageView() const { return m_arrowImageView; }
    QKImageView *passwordImageView() const { return m_passwordImageView; }
    QLabel *lblTrustTitle() const { return m_lblTrustTitle; }
    QLabel *lblPasswordTitle() const { return m_lblPasswordTitle; }
    QKImageView *trustImageView2() const { return m_trustImageView2; }
    QLabel *lblTrustTitle2() const { return m_lblTrustTitle2; }
    QLabel *lblTitle() const { return m_lblTitle; }
    KUILinkTextField *lblTip() const;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    bool m_isTwoStep = true;
    // Shared with running watchers, which may outlive the screen.
    std::shared_ptr<std::atomic<bool>> m_stopListen = std::make_shared<std::atomic<bool>>(false);
    QPointer<QKImageView> m_trustImageView, m_arrowImageView, m_passwordImageView, m_trustImageView2;
    QPointer<QLabel> m_lblTrustTitle, m_lblPasswordTitle, m_lblTrustTitle2, m_lblTitle;
    QPointer<KUILinkTextField> m_lblTip;
};
