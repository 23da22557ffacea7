/*
 * Builds the passcode prompt and controls whether its checkbox is visible. The label and checkbox
 * exist only after loadWindow() has run, so the visibility choice is also kept in m_showAgain.
 */
#include "ScreenLockWindowController.h"

#include "AppShared/GlobalFunction.h"

#include "Foundation/Localizable.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

ScreenLockWindowController::ScreenLockWindowController(QObject *parent)
    : WindowController(parent)
{
}

QDialog *ScreenLockWindowController::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("ScreenLockWindowController"));
    // The margins leave 364 by 102 for the contents (420 - 56 and 150 - 48), so a longer
    // translation has to wrap within that.
    dialog->setFixedSize(420, 150);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 28, 28, 20);
    m_tipLabel = new QLabel(dialog);
    m_tipLabel->setObjectName(QStringLiteral("tipLabel"));
    m_tipLabel->setTextFormat(Qt::PlainText);
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setAlignment(Qt::AlignCenter);
    m_tipLabel->setFont(GlobalFunction::getFontWithSize(14, 2));
    m_tipLabel->setText(NSLocalizedString(QStringLiteral("Please enter the passcode to unlock your device to continue.")));
    m_showAgainBox = new QCheckBox(NSLocalizedString(QStringLiteral("Don't show again")), dialog);
    // Applies a choice made through setShowAgain() before the window was built.
    m_showAgainBox->setVisible(m_showAgain);
    layout->addWidget(m_tipLabel, 1);
    layout->addWidget(m_showAgainBox, 0, Qt::AlignHCenter);
    return dialog;
}

void ScreenLockWindowController::setShowAgain(bool on)
{
    m_showAgain = on;
    // Null until loadWindow() has run; the stored value is used then.
    if (m_showAgainBox)
        m_showAgainBox->setVisible(on);
}
