#pragma once

#include "AppKit/WindowController.h"

class QKColorButton;
class QLabel;
class QLineEdit;

// Asks for the backup password to set on the device again: typed twice, so a
// typing slip does not lock the user's backups with an unknown password.
// Ends with 1 for "Set Password" (the two entries match and are not empty),
// 0 for "Not Now" and -1 when closed otherwise.
class SABackupPasswordWindowController : public WindowController
{
    Q_OBJECT
public:
    explicit SABackupPasswordWindowController(QObject *parent = nullptr);
    ~SABackupPasswordWindowController() override;

    // The typed password; both entries are cleared.
    QString takePassword();

    QLineEdit *passwordField() const { return m_passwordField; }
    QLineEdit *confirmField() const { return m_confirmField; }
    QKColorButton *setButton() const { return m_setButton; }
    QKColorButton *cancelButton() const { return m_cancelButton; }

protected:
    QDialog *loadWindow() override;
    void windowDidLoad() override;

private:
    void textChanged();

    QLabel *m_titleLabel = nullptr;
    QLabel *m_mismatchLabel = nullptr;
    QLineEdit *m_passwordField = nullptr;
    QLineEdit *m_confirmField = nullptr;
    QKColorButton *m_setButton = nullptr;
    QKColorButton *m_cancelButton = nullptr;
};
