#pragma once

#include "Handsetlink/IOSDevice.h"
#include "AppKit/WindowController.h"

#include <QPointer>

class QKColorButton;
class QLabel;
class QLineEdit;
class ScreenLockWindowController;

// Offered when a scan or backup took the user's own backup password off the
// device: the user types a backup password twice and the device takes it
// (from iOS 13 it asks for its passcode meanwhile). Modal result: 0 set, 1
// "Not Now" (asked again next time), 2 "Leave It Off", -1 closed, -4 ended
// by the owner because the device went away. Set and Leave It Off clear the
// device's UserPasswordOff mark. The typed texts leave the entries as soon as
// the device answered.
class SetBackupPasswordWinCtr : public WindowController
{
    Q_OBJECT
public:
    explicit SetBackupPasswordWinCtr(QObject *parent = nullptr);

    void setDevice(const IOSDevicePtr &device) { m_device = device; }
    // Ends the window (the device went away).
    void closeWithCode(int code);

    QLineEdit *passwordEnter() const { return m_passwordEnter; }
    QLineEdit *confirmEnter() const { return m_confirmEnter; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QKColorButton *setButton() const { return m_setButton; }
    QKColorButton *laterButton() const { return m_laterButton; }
    QKColorButton *leaveOffButton() const { return m_leaveOffButton; }

    void setButtonClicked();

protected:
    QDialog *loadWindow() override;

private:
    void showError(const QString &text);
    void clearEntries();

    // The device whose password is set back, even when another becomes current meanwhile.
    IOSDevicePtr m_device;
    QPointer<ScreenLockWindowController> m_screenLock;
    QLineEdit *m_passwordEnter = nullptr;
    QLineEdit *m_confirmEnter = nullptr;
    QLabel *m_errorLabel = nullptr;
    QKColorButton *m_setButton = nullptr;
    QKColorButton *m_laterButton = nullptr;
    QKColorButton *m_leaveOffButton = nullptr;
};
