/*
 * Builds and runs a two-button question that shows a temporary backup password and reports the
 * answer as a number. instance() creates the controller, loads its window and lets prepare() fill
 * in the texts, size and position. Both buttons and a refused close request then meet in
 * finishWith, which records the code and ends the sheet or modal run. The label and button
 * pointers are plain pointers to children of the dialog, so they are valid only while the dialog
 * exists.
 */
#include "EncryptBackupWindowController.h"

#include "GuardedCloseDialog.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/QKColorButton.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

EncryptBackupWindowController::EncryptBackupWindowController(QObject *parent)
    : WindowController(parent)
{ }

QDialog *EncryptBackupWindowController::loadWindow()
{
    auto *dialog = new GuardedCloseDialog;
    dialog->setObjectName(QStringLiteral("EncryptBackupWindowController"));
    // Escape and the close button end with resultCode (-1 until a click).
    dialog->setShouldClose([this] {
        // finishWith ends the run itself, so the close request is answered with false. After a
        // click m_resultCode already holds 0 or 1, and a later close request repeats that code
        // instead of going back to -1.
        finishWith(m_resultCode);
        return false;
    });
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    dialog->setFixedWidth(500);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(26, 24, 26, 20);
    layout->setSpacing(16);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    m_messageIconView = new QLabel(dialog);
    m_messageIconView->setObjectName(QStringLiteral("messageIconView"));
    m_messageIconView->setFixedSize(48, 48);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    m_titleField = new QLabel(dialog);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setTextFormat(Qt::PlainText);
    m_titleField->setWordWrap(true);
    m_titleField->setFont(GlobalFunction::getFontWithSize(14, 2));
    m_titleField->setStyleSheet(QStringLiteral("color: rgb(17, 17, 17)"));
    m_messageField = new QLabel(dialog);
    m_messageField->setObjectName(QStringLiteral("messageField"));
    // This label takes markup for the red password, so whatever is put into it has to be escaped
    // first; the title stays plain text.
    m_messageField->setTextFormat(Qt::RichText);
    m_messageField->setWordWrap(true);
    // Lets the user select the password and copy it out of the message.
    m_messageField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_titleField);
    texts->addWidget(m_messageField);
    top->addWidget(m_messageIconView, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    m_leftButton = new QKColorButton(dialog);
    m_leftButton->setObjectName(QStringLiteral("leftButton"));
    m_rightButton = new QKColorButton(dialog);
    m_rightButton->setObjectName(QStringLiteral("rightButton"));
    GlobalFunction::setDefaultColorBtn(m_leftButton);
    GlobalFunction::setBorderColorBtn(m_rightButton);
    m_leftButton->setFixedHeight(34);
    m_rightButton->setFixedHeight(34);
    // Return continues, unless the focus is on the right button.
    m_leftButton->setDefault(true);
    // Return presses the focused button.
    m_rightButton->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_leftButton);
    buttons->addWidget(m_rightButton);
    layout->addLayout(top);
    layout->addLayout(buttons);
    connect(m_leftButton, &QAbstractButton::clicked, this, &EncryptBackupWindowController::leftButtonClick);
    connect(m_rightButton, &QAbstractButton::clicked, this, &EncryptBackupWindowController::rightButtonClick);
    // Closed without a button: the run ends with resultCode (-1 until a click).
    setCloseCode(-1);
    return dialog;
}

EncryptBackupWindowController *EncryptBackupWindowController::instance(
    const QString &temporaryPassword, QObject *parent)
{
    auto *controller = new EncryptBackupWindowController(parent);
    controller->window();
    controller->prepare(temporaryPassword);
    return controller;
}

void EncryptBackupWindowController::prepare(const QString &temporaryPassword)
{
    // Asking for the window first makes sure loadWindow has created the labels and buttons used
    // below.
    QDialog *dialog = window();
    // The icon is requested for the dialog's pixel ratio, so that 48 by 48 stays sharp on a
    // high-density screen.
    m_messageIconView->setPixmap(
        ImageStore::pixmap(QStringLiteral("question"), QSize(48, 48), dialog->devicePixelRatioF()));
    m_titleField->setText(
        NSLocalizedString(QStringLiteral("The iOS 13 and above requires an encrypted backup to scan the Call "
                                         "History, FaceTime, and Safari History.")));
    // The password and its reminder are one text of their own, drawn in red.
    const QString marked
        = NSLocalizedString(QStringLiteral("%1 (remember this password)")).arg(temporaryPassword);
    const QString message = NSLocalizedString(
        QStringLiteral("This program will set a backup password to %1 and remove the password after the scan "
                       "is complete. It will take a long time, Please confirm whether to continue?"));
    // The message is cut at its placeholder rather than filled with arg(), so that each piece can
    // be escaped on its own while the span tag stays markup. A password such as a<b would
    // otherwise be read as the start of a tag. The + 2 skips the two characters of the
    // placeholder, which a translation therefore has to keep.
    const int at = message.indexOf(QStringLiteral("%1"));
    const QString html = message.left(at).toHtmlEscaped() + QStringLiteral("<span style=\"color:#F95252\">")
        + marked.toHtmlEscaped() + QStringLiteral("</span>") + message.mid(at + 2).toHtmlEscaped();
    m_messageField->setText(html);
    m_rightButton->setText(NSLocalizedString(QStringLiteral("Cancel")));
    m_leftButton->setText(NSLocalizedString(QStringLiteral("Continue")));
    // The width follows the translated text plus 40 for padding, but not below 110: a text 60 wide
    // gives 100 and so 110, a text 90 wide gives 130.
    for (QKColorButton *button : {m_leftButton, m_rightButton})
        button->setMinimumWidth(
            qMax(110, QFontMetrics(button->font()).horizontalAdvance(button->text()) + 40));
    // Comes after the texts and button widths are set, since they decide the height, and before
    // the move, which centres the dialog by its size.
    dialog->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
}

void EncryptBackupWindowController::leftButtonClick()
{
    finishWith(0);
}

void EncryptBackupWindowController::rightButtonClick()
{
    finishWith(1);
}

void EncryptBackupWindowController::finishWith(qint64 code)
{
    // The code is stored before the run ends, so that resultCode() and the close code already
    // agree with it when the caller goes on.
    m_resultCode = code;
    setCloseCode(int(code));
    // The window can be shown in two ways, and each has its own call to end it with the code.
    if (isSheetOpen())
        endSheet(int(code));
    else
        endModal(int(code));
}
