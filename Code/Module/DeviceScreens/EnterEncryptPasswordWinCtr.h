#pragma once

#include "Handsetlink/IOSDevice.h"
#include "AppKit/WindowController.h"

#include <QPointer>

#include <functional>

class KUILinkTextField;
class QKColorButton;
class QKImageView;
class QLabel;
class QLineEdit;
class QVariantAnimation;
class ScreenLockWindowController;

// Asks for the device's backup password and removes it from the device
// through the passcode window, so the device's backups can be read. As a
// sheet it ends with 0 once the password is removed, -1 when the user
// cancels and -4 when its owner ends it because the device went away; a
// wrong password keeps it open with an error line. The typed password is
// cleared from the entry once the device has taken it.
class EnterEncryptPasswordWinCtr : public WindowController
{
    Q_OBJECT
public:
    explicit EnterEncryptPasswordWinCtr(QObject *parent = nullptr);

    void setDevice(const IOSDevicePtr &device) { m_device = device; }
    IOSDevicePtr device() const { return m_device; }
    // Run when a removal starts on a device from iOS 13 (it then asks for its passcode).
    void setRemovePwdUnclockScreenBlock(std::function<void()> block)
    {
        m_removePwdUnclockScreenBlock = std::move(block);
    }
    // The line that says what happens to the password; set before the window loads.
    void setRemovalNote(const QString &text);
    static QString defaultRemovalNote();
    // What the window says when the device refused the removal.
    static QString refusedText();
    // The window takes a scan's temporary password off (typed from that
    // scan's confirmation) rather than the user's own; set before it runs.
    void setRemovesTemporaryPassword(bool on) { m_removesTemporaryPassword = on; }

    // Shows the window as a sheet of the parent; completion gets the code.
    void beginSheet(QWidget *parentWindow, std::function<void(int code)> completion);
    // Ends the window with code (sheet or modal run); a passcode window still
    // open is ended with -1 first.
    void closeWithCode(int code);

    bool isSheet() const { return m_isSheet; }
    bool isRight() const { return m_isRight; }
    ScreenLockWindowController *screenLockWindowController() const;

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *noteLabel() const { return m_noteLabel; }
    QLineEdit *passwordEnter() const { return m_passwordEnter; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QLabel *bottomTipsLabel() const { return m_bottomTipsLabel; }
    QKColorButton *encrytPasswordBtn() const { return m_encrytPasswordBtn; }
    QKColorButton *cancelBtn() const { return m_cancelBtn; }
    KUILinkTextField *lblSuggest() const { return m_lblSuggest; }
    QKImageView *statusImageView() const { return m_statusImageView; }
    bool isSpinning() const;
    // The names the restore road uses.
    QLineEdit *passwordField() const { return m_passwordEnter; }
    QKColorButton *okButton() const { return m_encrytPasswordBtn; }
    QKColorButton *cancelButton() const { return m_cancelBtn; }

    void encrytBtnClicked();
    void clickButtonAction();

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void controlTextDidChange();
    void removalEnded(qint64 code);
    void setVerifying(bool on);

    // The device whose backup password this window removes, as its caller chose it.
    IOSDevicePtr m_device;
    std::function<void()> m_removePwdUnclockScreenBlock;
    QString m_removalNote;
    QPointer<ScreenLockWindowController> m_screenLockWindowController;
    bool m_isRight = false;
    bool m_removesTemporaryPassword = false;
    bool m_markedUserPasswordOff = false;
    bool m_isSheet = false;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_noteLabel = nullptr;
    QLineEdit *m_passwordEnter = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_bottomTipsLabel = nullptr;
    QKColorButton *m_encrytPasswordBtn = nullptr;
    QKColorButton *m_cancelBtn = nullptr;
    QWidget *m_txtFeildBackGroud = nullptr;
    KUILinkTextField *m_lblSuggest = nullptr;
    QKImageView *m_statusImageView = nullptr;
    QVariantAnimation *m_rotation = nullptr;
};
