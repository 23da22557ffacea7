#pragma once

#include "SecondTicker.h"

#include "AppKit/WindowController.h"

#include <QPointer>

#include <functional>

class KeyLinkField;
class KUILinkTextField;
class QKColorButton;
class QKUIInputView;
class QLabel;

// The modal window in which the user types the six-digit two-factor code
// after a sign-in asked for one. A new code can be asked for on the trusted
// devices or by text message, each with its own 30-second countdown; a full
// code is verified at once. Failures show in the red tip line; the window
// closes by itself once the code is accepted. The caller reads the outcome
// from isVerifySuccess and isCancel in its closed handler.
class DoubleWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit DoubleWindowController(QObject *parent = nullptr);
    ~DoubleWindowController() override;

    // Runs the window modally; returns when it has closed. The handler runs
    // whenever the window closes.
    void showModelWindowWithClosedHandler(std::function<void()> handler);

    bool isVerifySuccess() const { return m_isVerifySuccess; }
    bool isCancel() const { return m_isCancel; }

    void cancelButtonAction();
    void verifyAction();
    // The result of a verification: 0 accepted, -1 wrong code, -2 too many
    // wrong codes, -3 and -5 failed, -4 too many codes, 404 no network.
    void dealVerifyRes(int result);

    // Outlets (the window loads on first use).
    QLabel *titleMessageLabel();
    QLabel *tipLabel();
    QKUIInputView *inputView();
    QLabel *verifyImageView();
    KUILinkTextField *sendDeviceCodeButton();
    KUILinkTextField *sendMsgCodeButton();
    KUILinkTextField *helpButton();
    QKColorButton *cancelButton();
    SecondTicker *timer() const { return m_timer; }
    SecondTicker *msgTimer() const { return m_msgTimer; }
    qint64 timerInterval() const { return m_timerInterval; }
    qint64 msgTimerInterval() const { return m_msgTimerInterval; }
    // Whether the next code counts as sent by text message.
    bool codeIsFromMessage() const;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    enum class Link { Device, Message };
    void startCountdown(Link link);
    void countdownTick(Link link);
    void requestCode(Link link);
    void drawLink(Link link, const QString &text, bool enabled);
    void drawLinksAfterVerify();
    void windowClosed();
    void windowWillClose();
    void stopTimers();

    bool m_isVerifySuccess = false;
    bool m_isCancel = false;
    bool m_closed = false;
    bool m_verifying = false;
    QPointer<QLabel> m_titleMessageLabel;
    QPointer<QLabel> m_tipLabel;
    QPointer<QKUIInputView> m_inputView;
    QPointer<QLabel> m_verifyImageView;
    QPointer<KeyLinkField> m_sendDeviceCodeButton;
    QPointer<KeyLinkField> m_sendMsgCodeButton;
    QPointer<KeyLinkField> m_helpButton;
    QPointer<QKColorButton> m_cancelButton;
    QPointer<SecondTicker> m_timer;
    QPointer<SecondTicker> m_msgTimer;
    qint64 m_timerInterval = 0;
    qint64 m_msgTimerInterval = 0;
    Link m_tapObj = Link::Device;
    std::function<void()> m_closedHandler;
};
