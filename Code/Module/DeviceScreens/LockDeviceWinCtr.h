#pragma once

#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"

#include "AppKit/WindowController.h"

#include <QLabel>
#include <QPointer>

// The small modal window that asks the user to unlock the device and tap
// Trust; OK and the close button both end it with 0.
class LockDeviceWinCtr : public WindowController
{
    Q_OBJECT
public:
    explicit LockDeviceWinCtr(QObject *parent = nullptr);

    // Shows the window centred and runs it modally; answers its code (0).
    static int showLockDeviceWindow();
    // Makes AlertManager show this window for its unlock-and-trust alert.
    static void registerWithAlertManager();

    void okBtnClicked();

    QKColorButton *leftButton() const { return m_leftButton; }
    QLabel *titleFeild() const { return m_titleFeild; }
    QLabel *titleTip() const { return m_titleTip; }
    KUILinkTextField *unLockField() const;

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    QPointer<QWidget> m_content;
    QPointer<QKColorButton> m_leftButton;
    QPointer<QLabel> m_titleFeild;
    QPointer<QLabel> m_titleTip;
    QPointer<KUILinkTextField> m_unLockField;
};
