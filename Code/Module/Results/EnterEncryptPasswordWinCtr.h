#pragma once

#include "Handsetlink/IOSDevice.h"
#include "AppKit/WindowController.h"

class QKColorButton;
class QLabel;
class QLineEdit;

// Asks for the device's backup password and has it removed from the device,
// so a backup can be edited. The sheet ends with 0 once the password is
// removed and -1 when the user cancels; a wrong password keeps it open.
class EnterEncryptPasswordWinCtr : public WindowController
{
    Q_OBJECT
public:
    explicit EnterEncryptPasswordWinCtr(QObject *parent = nullptr);

    void setDevice(const IOSDevicePtr &device) { m_device = device; }
    IOSDevicePtr device() const { return m_device; }

    QLineEdit *passwordField() const { return m_passwordField; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QKColorButton *okButton() const { return m_okButton; }
    QKColorButton *cancelButton() const { return m_cancelButton; }

    void okAction();
    void cancelAction();

protected:
    QDialog *loadWindow() override;

private:
    IOSDevicePtr m_device;
    QLineEdit *m_passwordField = nullptr;
    QLabel *m_errorLabel = nullptr;
    QKColorButton *m_okButton = nullptr;
    QKColorButton *m_cancelButton = nullptr;
    bool m_working = false;
};
