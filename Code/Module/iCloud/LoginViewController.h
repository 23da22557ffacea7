#pragma once

#include "DoubleWindowController.h"

#include "AppKit/ViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class KeyLinkField;
class KPMCheckBox;
class KUILinkTextField;
class KUIView;
class QLabel;
class QLineEdit;
class QStackedWidget;
class RecoverFromiCloudViewController;
class VXButton;
class VXTButton;
class QPushButton;

// The Apple ID sign-in page of the iCloud module. Remembers the last Apple ID
// (user default "appleID"), keeps the password in the desktop's keychain
// when the user asks (through CredentialStore, never in a file or the log),
// tests the network and signs in on a worker. Each result shows its message
// and help link; a two-factor answer opens the code window. A successful
// sign-in calls the jump block with 1 (the data-type picker).
class LoginViewController : public ViewController
{
    Q_OBJECT
public:
    explicit LoginViewController(QObject *parent = nullptr);
    ~LoginViewController() override;

    void setJumpVcBlock(std::function<void(int)> block) { m_jumpVcBlock = std::move(block); }
    void setBackActionBlock(std::function<void()> block) { m_backActionBlock = std::move(block); }
    // Called by the module once the page is in place, with the module.
    void changeParentVCUI(QObject *parent);
    // Empties the Apple ID and both password fields.
    void showViewWhenAddSuperView();

    void loginButtonClicked();
    void logInAction();
    void backAction();
    void showPassWordAction();
    void controlTextDidChange();

    bool isSigningIn() const { return m_signingIn; }
    DoubleWindowController *doubleWindowC() const { return m_doubleWindowC; }

    // Outlets (the view loads on first use).
    QLineEdit *appleIDTextField();
    QLineEdit *passwordSecureTextField();
    QLineEdit *passwordTextField();
    KPMCheckBox *remembPwd();
    VXTButton *logInButton();
    VXButton *longinButton();
    VXTButton *backButton();
    VXButton *showPasswordButton();
    KUILinkTextField *loginNote();
    KUILinkTextField *forgetPwdLabel();
    QLabel *signTextField();
    QLabel *loginLoadImage();
    // The line under the buttons that says why a password could not be kept.
    QLabel *keychainNote();

    void viewDidAppear() override;

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeButtonBox(QWidget *column);
    QLineEdit *shownPasswordField() const;
    static QString cleaned(const QString &text);
    void loginStart();
    void setFieldsEnabled(bool enabled);
    void endSignIn(int result);
    void dealLoginResult(int result);
    void runTwoFactorWindow();
    void keepOrForgetPassword();
    // Asks the keychain whether it runs; without one the box is unticked and
    // the note says so.
    void checkKeychain();
    void showKeychainMissing();
    void readKeptPassword(const QString &appleId);
    void setHomeEnabled(bool enabled);

    std::function<void(int)> m_jumpVcBlock;
    std::function<void()> m_backActionBlock;
    QPointer<RecoverFromiCloudViewController> m_mainVC;
    QPointer<DoubleWindowController> m_doubleWindowC;
    bool m_signingIn = false;

    QPointer<QLabel> m_signTextField;
    QPointer<QLineEdit> m_appleIDTextField;
    QPointer<QLineEdit> m_passwordSecureTextField;
    QPointer<QLineEdit> m_passwordTextField;
    QPointer<KUIView> m_appleIDView;
    QPointer<KUIView> m_passwordView;
    QPointer<KUILinkTextField> m_loginNote;
    QPointer<KeyLinkField> m_forgetPwdLabel;
    QPointer<KPMCheckBox> m_remembPwd;
    QPointer<VXTButton> m_logInButton;
    QPointer<VXButton> m_longinButton;
    QPointer<VXTButton> m_backButton;
    QPointer<VXButton> m_showPasswordButton;
    QPointer<QLabel> m_loginLoadImage;
    QPointer<QStackedWidget> m_loginBtnBox;
    QPointer<QWidget> m_buttonView;
    QPointer<QWidget> m_waitView;
    QPointer<QLabel> m_waitImageView;
    QPointer<QLabel> m_keychainNote;
};
