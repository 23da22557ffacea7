#pragma once

#include "AppKit/WindowController.h"

#include <QString>

class QKColorButton;
class QLabel;

// Asks before a scan that needs an encrypted backup of call history, FaceTime
// and Safari history on a device whose backups carry no password: the
// temporary backup password will be set and removed again, and this takes
// long. The only place that password is ever shown. Modal result: 0
// Continue, 1 Cancel, -1 closed without a button.
class EncryptBackupWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit EncryptBackupWindowController(QObject *parent = nullptr);

    // A new, prepared controller with its window loaded and centred; the
    // caller runs it modally (runModal) and owns it.
    static EncryptBackupWindowController *instance(
        const QString &temporaryPassword, QObject *parent = nullptr);

    qint64 resultCode() const { return m_resultCode; }
    QLabel *messageIconView() const { return m_messageIconView; }
    QLabel *titleField() const { return m_titleField; }
    QLabel *messageField() const { return m_messageField; }
    QKColorButton *leftButton() const { return m_leftButton; }
    QKColorButton *rightButton() const { return m_rightButton; }

    void leftButtonClick();
    void rightButtonClick();

protected:
    QDialog *loadWindow() override;

private:
    void prepare(const QString &temporaryPassword);
    void finishWith(qint64 code);

    qint64 m_resultCode = -1;
    QLabel *m_messageIconView = nullptr;
    QLabel *m_titleField = nullptr;
    QLabel *m_messageField = nullptr;
    QKColorButton *m_leftButton = nullptr;
    QKColorButton *m_rightButton = nullptr;
};
