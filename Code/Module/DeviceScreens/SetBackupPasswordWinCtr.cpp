/*
 * Asks for a new backup password twice and has the device take it through a
 * ScreenLockWindowController. setButtonClicked checks the entries and the device before it starts
 * the request; the completion ends this window on success or a lost device and otherwise keeps it
 * open with an error line. The UserPasswordOff marker is dropped when the password is set or the
 * user chooses to leave it off, while Not Now keeps it. The window ends with 0 for set, 1 for Not
 * Now, 2 for Leave It Off, -1 for a plain close and -4 when the device is gone.
 */
#include "SetBackupPasswordWinCtr.h"

#include "GuardedCloseDialog.h"
#include "ScreenLockWindowController.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

SetBackupPasswordWinCtr::SetBackupPasswordWinCtr(QObject *parent)
    : WindowController(parent)
{ }

QDialog *SetBackupPasswordWinCtr::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("SetBackupPasswordWinCtr"));
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    dialog->setFixedWidth(460);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(26, 24, 26, 20);
    layout->setSpacing(10);
    auto *title = new QLabel(NSLocalizedString(QStringLiteral("Set the backup password again")), dialog);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(GlobalFunction::getFontWithSize(14, 2));
    auto *note = new QLabel(NSLocalizedString(QStringLiteral(
                                "This device's backup password was removed for a scan or backup, so "
                                "its backups are not protected by a password now. Type it twice to set "
                                "it again.")),
        dialog);
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setWordWrap(true);
    auto *choices = new QLabel(
        NSLocalizedString(QStringLiteral("\"Not Now\": you will be asked again the next time this device is "
                                         "connected. \"Leave It Off\": the device keeps no backup password "
                                         "and you will not be asked again.")),
        dialog);
    choices->setObjectName(QStringLiteral("choicesLabel"));
    choices->setWordWrap(true);
    choices->setFont(GlobalFunction::getFontWithSize(12, 0));
    m_passwordEnter = new QLineEdit(dialog);
    m_passwordEnter->setObjectName(QStringLiteral("passwordEnter"));
    m_passwordEnter->setEchoMode(QLineEdit::Password);
    m_passwordEnter->setPlaceholderText(NSLocalizedString(QStringLiteral("Backup password")));
    m_confirmEnter = new QLineEdit(dialog);
    m_confirmEnter->setObjectName(QStringLiteral("confirmEnter"));
    m_confirmEnter->setEchoMode(QLineEdit::Password);
    m_confirmEnter->setPlaceholderText(NSLocalizedString(QStringLiteral("Type it again")));
    for (QLineEdit *entry : {m_passwordEnter, m_confirmEnter})
        entry->setMinimumHeight(30);
    m_errorLabel = new QLabel(dialog);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #F95252"));
    m_errorLabel->setWordWrap(true);
    // Hidden until showError has something to say, so it takes no room in the layout.
    m_errorLabel->hide();
    m_setButton = new QKColorButton(dialog);
    m_setButton->setObjectName(QStringLiteral("setButton"));
    m_setButton->setText(NSLocalizedString(QStringLiteral("Set Password")));
    m_laterButton = new QKColorButton(dialog);
    m_laterButton->setObjectName(QStringLiteral("laterButton"));
    m_laterButton->setText(NSLocalizedString(QStringLiteral("Not Now")));
    m_leaveOffButton = new QKColorButton(dialog);
    m_leaveOffButton->setObjectName(QStringLiteral("leaveOffButton"));
    m_leaveOffButton->setText(NSLocalizedString(QStringLiteral("Leave It Off")));
    GlobalFunction::setDefaultColorBtn(m_setButton);
    GlobalFunction::setBorderColorBtn(m_laterButton);
    GlobalFunction::setBorderColorBtn(m_leaveOffButton);
    for (QKColorButton *button : {m_setButton, m_laterButton, m_leaveOffButton}) {
        button->setFixedHeight(34);
        button->setMinimumWidth(120);
    }
    m_setButton->setDefault(true);
    // Focused, the other buttons take Return from Set Password.
    m_laterButton->setAutoDefault(true);
    m_leaveOffButton->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_leaveOffButton);
    buttons->addStretch(1);
    buttons->addWidget(m_laterButton);
    buttons->addWidget(m_setButton);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addWidget(choices);
    layout->addWidget(m_passwordEnter);
    layout->addWidget(m_confirmEnter);
    layout->addWidget(m_errorLabel);
    layout->addLayout(buttons);
    connect(m_setButton, &QAbstractButton::clicked, this, &SetBackupPasswordWinCtr::setButtonClicked);
    // Not Now leaves the marker as it is, which is what lets the question come back at a later
    // connection.
    connect(m_laterButton, &QAbstractButton::clicked, this, [this] {
        clearEntries();
        endModal(1);
    });
    connect(m_leaveOffButton, &QAbstractButton::clicked, this, [this] {
        clearEntries();
        // Dropping the marker is what separates this answer from Not Now: the password counts as
        // off by choice.
        if (m_device)
            BackupPasswordMarker::setPending(BackupPasswordMarker::UserPasswordOff, m_device->UDID(), false);
        endModal(2);
    });
    // The default answer: the password goes back on.
    m_passwordEnter->setFocus();
    connect(m_confirmEnter, &QLineEdit::returnPressed, this, &SetBackupPasswordWinCtr::setButtonClicked);
    // Sized first, because the centring below uses the dialog's rect.
    dialog->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    // Differs from the codes of the three buttons, so the owner can tell a plain close from an
    // answer.
    setCloseCode(-1);
    return dialog;
}

void SetBackupPasswordWinCtr::showError(const QString &text)
{
    m_errorLabel->setText(text);
    m_errorLabel->show();
}

void SetBackupPasswordWinCtr::clearEntries()
{
    // Null entries are skipped, so closeWithCode does not rely on the entries having been created.
    for (QLineEdit *entry : {m_passwordEnter, m_confirmEnter}) {
        if (!entry)
            continue;
        QString text = entry->text();
        text.fill(QLatin1Char('\0'));
        entry->clear();
    }
}

void SetBackupPasswordWinCtr::setButtonClicked()
{
    // Return in the second entry calls this method directly, past the disabled button, so a
    // request under way has to be caught here too.
    if (m_screenLock)
        return;
    const QString password = m_passwordEnter->text();
    // Tested before the comparison, since two empty entries would match. The text is not trimmed:
    // "abc" and "abc " count as different.
    if (password.isEmpty()) {
        showError(NSLocalizedString(QStringLiteral("Please enter a password.")));
        return;
    }
    if (password != m_confirmEnter->text()) {
        showError(NSLocalizedString(QStringLiteral("The two passwords do not match.")));
        return;
    }
    // A missing device and a device state of 0 are treated alike: nothing is sent, and the window
    // ends with -4.
    if (!m_device || m_device->deviceState() == 0) {
        // The owner says what that means for the password.
        closeWithCode(-4);
        return;
    }
    m_errorLabel->hide();
    m_setButton->setEnabled(false);
    auto *lock = new ScreenLockWindowController(this);
    lock->setShowAgain(true);
    // Stored before the call below, because from iOS 13 that call blocks in the passcode window's
    // modal loop; closeWithCode and the check at the top need the pointer during that time.
    m_screenLock = lock;
    QPointer<SetBackupPasswordWinCtr> self(this);
    lock->addDeviceBackupPassword(m_device, password, [self, lock](qint64 code) {
        // From iOS 13 this runs inside the lock's own changePassword, so deletion has to wait
        // until that method has returned.
        lock->deleteLater();
        if (!self)
            return;
        self->m_screenLock = nullptr;
        self->m_setButton->setEnabled(true);
        // Done for every code, so after a failure the user types the password twice again.
        self->clearEntries();
        if (code == 0) {
            // The device took it: its backups are protected again.
            if (self->m_device)
                BackupPasswordMarker::setPending(
                    BackupPasswordMarker::UserPasswordOff, self->m_device->UDID(), false);
            self->endModal(0);
        } else if (code == -4) {
            self->endModal(-4);
        } else {
            // Any other code, such as -1 for a cancelled prompt or -2 for a refusal, leaves the
            // window open for another attempt, and the marker stays set.
            self->showError(
                NSLocalizedString(QStringLiteral("The device did not take the password. Please try again.")));
        }
    });
}

void SetBackupPasswordWinCtr::closeWithCode(int code)
{
    // The passcode window was started from this window's button handler and runs a modal loop of
    // its own, so it is ended first.
    if (ScreenLockWindowController *lock = m_screenLock)
        lock->endWithCode(-4);
    clearEntries();
    endModal(code);
}
