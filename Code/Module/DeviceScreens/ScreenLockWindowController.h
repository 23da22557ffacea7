#pragma once

#include "Handsetlink/IOSDevice.h"
#include "AppKit/WindowController.h"

#include <QString>

#include <functional>

class QKColorButton;
class QLabel;

// Tells the user to unlock the device and answer its passcode prompt. It sets
// or removes a device backup password (from iOS 13 the device asks for its
// passcode meanwhile), or, without an operation, is shown while a backup
// begins until the device reports its own prompt.
//
// Modal codes: 0 done (or closed by the owner), -1 cancelled by the user or
// the prompt was missed without a retry offered, -2 refused by the device,
// -4 ended by the owner because the device went away. Below iOS 13 the
// operations report the device's result unchanged and show no window.
class ScreenLockWindowController : public WindowController
{
    Q_OBJECT
public:
    using Completion = std::function<void(qint64 code)>;
    using ButtonBlock = std::function<void(ScreenLockWindowController *controller, qint64 tag)>;

    explicit ScreenLockWindowController(QObject *parent = nullptr);

    // Set before the window loads. Off: no "Show Again" row and no hint.
    void setShowAgain(bool on);
    bool showAgain() const { return m_showAgain; }
    void setButtonDidClickBlock(ButtonBlock block) { m_buttonDidClickBlock = std::move(block); }

    // Runs the framework operation (never logging the password), then, from
    // iOS 13, runs the window modally; completion gets the code on the GUI thread.
    void addDeviceBackupPassword(const IOSDevicePtr &device, const QString &password, Completion completion);
    void removeDeviceBackupPassword(
        const IOSDevicePtr &device, const QString &password, Completion completion);

    // A close by the owner: ends the modal run with code without asking.
    void endWithCode(int code);
    bool isRequestPending() const { return m_requestPending; }

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *imageView() const { return m_imageView; }
    QLabel *tipsLabel() const { return m_tipsLabel; }
    QKColorButton *showAgainButton() const { return m_showAgainButton; }
    // Kept for the restore road: the title.
    QLabel *tipLabel() const { return m_titleLabel; }

protected:
    QDialog *loadWindow() override;

private:
    void changePassword(bool add, const IOSDevicePtr &device, const QString &password, Completion completion);
    void runRequest(bool add, const IOSDevicePtr &device, const QString &password);
    void evaluate(bool add, int result);
    void clickButtonAction();
    bool windowShouldClose();

    bool m_showAgain = true;
    bool m_requestPending = false;
    ButtonBlock m_buttonDidClickBlock;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_imageView = nullptr;
    QLabel *m_tipsLabel = nullptr;
    QKColorButton *m_showAgainButton = nullptr;
    QWidget *m_buttonRow = nullptr;
};
