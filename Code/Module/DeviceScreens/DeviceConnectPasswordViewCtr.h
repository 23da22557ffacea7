#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKImageView.h"

#include "AppKit/ViewController.h"

#include <QLabel>
#include <QPointer>

// The passcode screen for a locked device: unlock it, with a link to the
// Zenoa page for a forgotten passcode. It does not watch the device: the
// manager replaces it when the device's state changes.
class DeviceConnectPasswordViewCtr : public ViewController
{
    Q_OBJECT
public:
    explicit DeviceConnectPasswordViewCtr(QObject *parent = nullptr);

    QKImageView *passwordImageView() const { return m_passwordImageView; }
    QLabel *lblTitle() const { return m_lblTitle; }
    QLabel *lblNote() const { return m_lblNote; }
    KUILinkTextField *lblTip() const;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;

private:
    QPointer<QKImageView> m_passwordImageView;
    QPointer<QLabel> m_lblTitle;
    QPointer<QLabel> m_lblNote;
    QPointer<KUILinkTextField> m_lblTip;
};
