/*
 * Asks for a password twice and lets the user confirm only when both entries agree. loadWindow()
 * builds the widgets, and windowDidLoad() fills in the texts and connects them. Each edit goes
 * through textChanged(), which sets the warning and the state of the confirm button. After the
 * dialog has ended with 1, the caller fetches the password with takePassword(), which also empties
 * the fields.
 */
#include "SABackupPasswordWindowController.h"

#include "private/SAPageParts.h"

#include "Controls/QKColorButton.h"

#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace SAPageParts;

SABackupPasswordWindowController::SABackupPasswordWindowController(QObject *parent)
    : WindowController(parent)
{ }

SABackupPasswordWindowController::~SABackupPasswordWindowController()
{
    // Both fields are created together in loadWindow(), so testing one covers the other. They are
    // null if the window was never loaded.
    if (m_passwordField) {
        m_passwordField->clear();
        m_confirmField->clear();
    }
}

QDialog *SABackupPasswordWindowController::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("SABackupPasswordWindowController"));
    // Only the width is fixed, so the height can follow the wrapped labels.
    dialog->setFixedWidth(440);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(30, 24, 30, 20);
    layout->setSpacing(10);
    m_titleLabel = LabelFactory::make(dialog, "titleLabel", LabelStyle().wordWrap(true));
    m_passwordField = new QLineEdit(dialog);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_confirmField = new QLineEdit(dialog);
    m_confirmField->setObjectName(QStringLiteral("confirmField"));
    m_confirmField->setEchoMode(QLineEdit::Password);
    m_mismatchLabel = LabelFactory::make(dialog, "mismatchLabel", LabelStyle().wordWrap(true));
    m_mismatchLabel->setStyleSheet(QStringLiteral("color: #F95252"));
    m_cancelButton = button(dialog, "cancelButton", false);
    m_setButton = button(dialog, "setButton", true);
    // In a QDialog, buttons are auto-default and can take the Enter key when focused. Turning this
    // off leaves Enter to the confirm button.
    m_cancelButton->setAutoDefault(false);
    m_setButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_setButton);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_passwordField);
    layout->addWidget(m_confirmField);
    layout->addWidget(m_mismatchLabel);
    layout->addStretch(1);
    layout->addLayout(buttons);
    return dialog;
}

void SABackupPasswordWindowController::windowDidLoad()
{
    QDialog *dialog = window();
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    m_titleLabel->setText(loc("Enter the backup password to set on your device again."));
    m_passwordField->setPlaceholderText(loc("Enter Password"));
    m_confirmField->setPlaceholderText(loc("Enter it again"));
    m_mismatchLabel->setText(loc("The two passwords are not the same."));
    m_mismatchLabel->hide();
    setButtonTitle(m_cancelButton, loc("Not Now"));
    setButtonTitle(m_setButton, loc("Set Password"));
    // Both fields start empty and textChanged() has not run yet, so the button has to be disabled
    // by hand.
    m_setButton->setEnabled(false);
    // Both fields share one slot, since an edit in either can make or break the match.
    connect(m_passwordField, &QLineEdit::textChanged, this, &SABackupPasswordWindowController::textChanged);
    connect(m_confirmField, &QLineEdit::textChanged, this, &SABackupPasswordWindowController::textChanged);
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { endModal(0); });
    connect(m_setButton, &QAbstractButton::clicked, this, [this] {
        if (m_setButton->isEnabled())
            endModal(1);
    });
    m_passwordField->setFocus();
}

void SABackupPasswordWindowController::textChanged()
{
    const QString a = m_passwordField->text();
    const QString b = m_confirmField->text();
    // The warning waits until something is in the second field. "abc" and "" show no warning but
    // keep the button disabled, "abc" and "ab" show it, and "abc" twice hides it and enables the
    // button.
    m_mismatchLabel->setVisible(!b.isEmpty() && a != b);
    m_setButton->setEnabled(!a.isEmpty() && a == b);
}

QString SABackupPasswordWindowController::takePassword()
{
    if (!m_passwordField)
        return QString();
    // Copied before the fields are cleared. Clearing also runs textChanged(), which disables the
    // confirm button, and a second call returns an empty string.
    QString password = m_passwordField->text();
    m_passwordField->clear();
    m_confirmField->clear();
    return password;
}
