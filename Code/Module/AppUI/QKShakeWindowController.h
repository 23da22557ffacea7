#pragma once

#include "QKShakeWindow.h"

#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"

#include "AppKit/WindowController.h"

#include <QLabel>
#include <QPointer>

// The modal box shown when a firmware download failed for lack of network:
// "Cancel" or "Try Again". "Try Again" is taken only while the network is
// reachable; otherwise the box shakes and stays open.
class QKShakeWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit QKShakeWindowController(QObject *parent = nullptr);
    ~QKShakeWindowController() override;

    // 1 "Try Again" while connected, 0 "Cancel", -1 closed by its close control.
    static qint64 showShakeWindow();

    void cancelClick();
    void sureClick();

    QLabel *contentText() const { return m_contentText; }
    QKColorButton *cancelButton() const { return m_cancelButton; }
    QKColorButton *sureButton() const { return m_sureButton; }
    qint64 resultCode() const { return m_resultCode; }
    QKShakeWindow *shakeWindow();

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    QPointer<KUIView> m_contentView;
    QPointer<QLabel> m_contentText;
    QPointer<QKColorButton> m_cancelButton;
    QPointer<QKColorButton> m_sureButton;
    qint64 m_resultCode = -1;
};
