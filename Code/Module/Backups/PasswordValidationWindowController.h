#pragma once

#include "AppKit/WindowController.h"

#include <QPointer>

#include <functional>

class KUILinkTextField;
class KUIView;
class QKColorButton;
class QKShakeWindow;
class QLabel;
class QLineEdit;

// The small window in which the user types the password of an encrypted
// backup, shown as a sheet on the module's window (or run modally). It only
// manages its controls: Decrypt is usable while the field holds text; after
// Decrypt the field and Decrypt are disabled and a spinner with a "verifying"
// line turns until the owner re-enables them (wrong password) or closes it.
// Cancel and the close button stay usable during the check, so it can be
// stopped. The owner fills the texts in the load block and decides what the
// buttons do in the click block (tag 1 Decrypt, 0 Cancel) and what the close
// button does in the close block. Every text gets the room it needs.
class PasswordValidationWindowController : public WindowController
{
    Q_OBJECT
public:
    using LoadBlock = std::function<void(PasswordValidationWindowController *)>;
    using CloseBlock = std::function<bool(PasswordValidationWindowController *)>;
    using ClickBlock = std::function<void(PasswordValidationWindowController *, qint64 tag)>;

    static constexpr qint64 DecryptTag = 1;
    static constexpr qint64 CancelTag = 0;

    explicit PasswordValidationWindowController(QObject *parent = nullptr);
    ~PasswordValidationWindowController() override;

    void setWindowDidLoadBlock(LoadBlock block) { m_windowDidLoadBlock = std::move(block); }
    void setWindowWillCloseBlock(CloseBlock block) { m_windowWillCloseBlock = std::move(block); }
    void setButtonDidClickBlock(ClickBlock block) { m_buttonDidClickBlock = std::move(block); }

    // Ends a sheet the parent already shows, then shows this one there.
    void beginSheet(QWidget *parentWindow, std::function<void(int code)> completionHandler);

    void encrytBtnClicked();
    void clickButtonAction(QKColorButton *sender);
    void controlTextDidChange();
    bool windowShouldClose();

    // Back to input after a wrong password: controls enabled, spinner and
    // checking line hidden, the error line shown, isRight NO.
    void showWrongPassword();
    // Hides the spinner and stops its turning.
    void stopSpinner();
    // The field's text as UTF-8 (the caller wipes it after use). The field
    // keeps the text, selected after a wrong password so that typing
    // replaces it; it is cleared when the controller goes.
    QByteArray takePassword();

    bool isRight() const { return m_isRight; }
    void setIsRight(bool right) { m_isRight = right; }
    bool isSheet() const { return m_isSheet; }

    // Outlets (the window loads on first use).
    QLabel *titleLabel();
    QLineEdit *passwordEnter();
    QLabel *errorLabel();
    QLabel *bottomTipsLabel();
    QKColorButton *encrytPasswordBtn();
    QKColorButton *cancelBtn();
    KUIView *txtFeildBackGroud();
    KUILinkTextField *lblSuggest();
    QLabel *statusImageView();
    QKShakeWindow *shakeWindow();

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void layoutContent();

    LoadBlock m_windowDidLoadBlock;
    CloseBlock m_windowWillCloseBlock;
    ClickBlock m_buttonDidClickBlock;
    bool m_isRight = true;
    bool m_isSheet = false;
    int m_titleHeight = 28;
    int m_cancelHeight = 30;
    QPointer<KUIView> m_content;
    QPointer<QLabel> m_titleLabel;
    QPointer<QLineEdit> m_passwordEnter;
    QPointer<QLabel> m_errorLabel;
    QPointer<QLabel> m_bottomTipsLabel;
    QPointer<QKColorButton> m_encrytPasswordBtn;
    QPointer<QKColorButton> m_cancelBtn;
    QPointer<KUIView> m_txtFeildBackGroud;
    QPointer<KUILinkTextField> m_lblSuggest;
    QPointer<QLabel> m_statusImageView;
};
