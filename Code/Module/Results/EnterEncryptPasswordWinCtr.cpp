/*
 * Asks for a device's backup password in a small dialog and uses it to remove that password
 * through IOSBackupManager. okAction() runs the removal on a background thread and brings the
 * result back to the GUI thread, which either ends the sheet with code 0 or shows an error and
 * leaves the dialog open for another try. Cancelling ends the sheet with -1.
 */
#include "EnterEncryptPasswordWinCtr.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"

#include "Handsetlink/IOSBackupManager.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

EnterEncryptPasswordWinCtr::EnterEncryptPasswordWinCtr(QObject *parent)
    : WindowController(parent)
{
}

QDialog *EnterEncryptPasswordWinCtr::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("EnterEncryptPasswordWinCtr"));
    dialog->setFixedSize(440, 200);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 24, 28, 18);
    layout->setSpacing(10);
    auto *title = new QLabel(dialog);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(GlobalFunction::getFontWithSize(14, 2));
    title->setText(NSLocalizedString(QStringLiteral("The backups of this device are encrypted. Enter the backup password to continue.")));
    m_passwordField = new QLineEdit(dialog);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_errorLabel = new QLabel(dialog);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #E64B3C"));
    m_cancelButton = new QKColorButton(NSLocalizedString(QStringLiteral("Cancel")), dialog);
    m_okButton = new QKColorButton(NSLocalizedString(QStringLiteral("OK")), dialog);
    GlobalFunction::setBorderColorBtn(m_cancelButton);
    GlobalFunction::setDefaultColorBtn(m_okButton);
    m_cancelButton->setFixedSize(110, 34);
    m_okButton->setFixedSize(110, 34);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addWidget(title);
    layout->addWidget(m_passwordField);
    layout->addWidget(m_errorLabel);
    layout->addStretch(1);
    layout->addLayout(buttons);
    connect(m_okButton, &QAbstractButton::clicked, this, &EnterEncryptPasswordWinCtr::okAction);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &EnterEncryptPasswordWinCtr::cancelAction);
    // The same code cancelAction() uses, distinct from the 0 of an accepted password.
    setCloseCode(-1);
    return dialog;
}

void EnterEncryptPasswordWinCtr::okAction()
{
    // An empty field is ignored without a message. m_working lets one removal run at a time and is
    // cleared when its result arrives.
    if (m_working || m_passwordField->text().isEmpty())
        return;
    m_working = true;
    m_okButton->setEnabled(false);
    m_errorLabel->clear();
    // The worker gets its own copies of the password and the device, so it touches neither the
    // widgets nor the members of this object.
    const QString password = m_passwordField->text();
    const IOSDevicePtr device = m_device;
    // The controller may be destroyed while the removal runs. The pointer is only passed through
    // the worker and is tested on the GUI thread, before the first use of a member.
    QPointer<EnterEncryptPasswordWinCtr> self(this);
    // The device may ask for its passcode meanwhile: never on the GUI thread.
    Dispatch::async([self, device, password] {
        const int result = IOSBackupManager::shareManager()->removeDeviceBackupPassword(device, password);
        Dispatch::toMain(nullptr, [self, result] {
            if (!self)
                return;
            self->m_working = false;
            self->m_okButton->setEnabled(true);
            // A result of -1 is treated like 0, so whoever opened the sheet sees code 0 for both.
            // This -1 comes from the manager and is unrelated to the sheet code -1 of a cancelled
            // dialog.
            if (result == 0 || result == -1) {
                self->endSheet(0);
                self->close();
            } else if (result == -31) {
                // The typed text stays in the field and the button is already enabled again, so
                // the password can be corrected and sent once more.
                self->m_errorLabel->setText(NSLocalizedString(QStringLiteral("Wrong password.")));
            } else {
                self->m_errorLabel->setText(NSLocalizedString(QStringLiteral("Failed to verify password, please try again")));
            }
        });
    });
}

// Does not test m_working, so the dialog can also be left while a removal is running.
void EnterEncryptPasswordWinCtr::cancelAction()
{
    endSheet(-1);
    close();
}
