/*
 * Builds a small modal alert with a picture, a title, a text and an OK button. loadWindow()
 * creates the bare widgets, and windowDidLoad() then fills in texts, picture and colors and
 * connects the button, so it needs the members set by the first. OK ends the modal loop with 0,
 * and a log line records that the alert was loaded.
 */
#include "MDUpdateAlertController.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"

#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MDUpdateAlertController::MDUpdateAlertController(QObject *parent)
    : WindowController(parent)
{
    // The same number that clickOKButton() ends with, so a caller gets no different answer for
    // closing the window.
    setCloseCode(0);
}

QDialog *MDUpdateAlertController::loadWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("MDUpdateAlertController"));
    dialog->setFixedWidth(480);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    imageView = new QLabel(dialog);
    imageView->setObjectName(QStringLiteral("imageView"));
    imageView->setFixedSize(72, 72);
    auto *texts = new QVBoxLayout;
    titleLabel = new QLabel(dialog);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    subtitleLabel = new QLabel(dialog);
    subtitleLabel->setObjectName(QStringLiteral("subtitleLabel"));
    for (QLabel *label : {titleLabel, subtitleLabel}) {
        // Plain text keeps a translation that contains a character such as < from being read as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    texts->addStretch(1);
    row->addWidget(imageView, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    layout->addLayout(row);
    okButton = new QKColorButton(dialog);
    okButton->setObjectName(QStringLiteral("okButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);
    return dialog;
}

void MDUpdateAlertController::windowDidLoad()
{
    QDialog *dialog = window();
    dialog->setAutoFillBackground(true);
    // The palette is changed in a copy, so it takes effect only through setPalette() below.
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    titleLabel->setText(NSLocalizedString(QStringLiteral("MobileDeviceVersionTooLowerTitle")));
    subtitleLabel->setText(NSLocalizedString(QStringLiteral("MobileDeviceVersionTooLowerSubtitle")));
    okButton->setText(NSLocalizedString(QStringLiteral("OK")));
    okButton->setMinimumSize(100, 34);
    // The size matches the fixed 72 by 72 label, and the label's pixel ratio is passed along for a
    // sharp picture on high-density screens.
    imageView->setPixmap(ImageStore::pixmap(
        QStringLiteral("MobileDeviceUpdateIcon"), QSize(72, 72), imageView->devicePixelRatioF()));
    titleLabel->setFont(GlobalFunction::getFontWithSize(16, 2));
    GlobalFunction::setDefaultColorBtn(okButton);
    // Return then confirms the alert, which has no other button.
    okButton->setDefault(true);
    connect(okButton, &QAbstractButton::clicked, this, &MDUpdateAlertController::clickOKButton);
    showMobileDeviceUpdater();
}

void MDUpdateAlertController::clickOKButton()
{
    endModal(0);
}

void MDUpdateAlertController::showMobileDeviceUpdater()
{
    VXLog::shared()->writeData(QStringLiteral("[repair] the device service is missing or too old; no updater "
                                              "exists on this platform, the user is told instead"));
}
