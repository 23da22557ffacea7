/*
 * Asks for the device's backup password and has it removed through a ScreenLockWindowController,
 * as a sheet or as a modal window. A click on the remove button locks the entry, notes in
 * BackupPasswordMarker that the user's password is going off, and starts the removal; removalEnded
 * receives the result. Success closes the window with 0, while a failure unlocks the entry and
 * shows an error for another try. Whether the entry is enabled serves as the sign that no removal
 * is running. m_isSheet has to be set before the window loads, because it decides both the buttons
 * shown and the way the window is ended.
 */
#include "EnterEncryptPasswordWinCtr.h"

#include "GuardedCloseDialog.h"
#include "ScreenLockWindowController.h"

#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "Handsetlink/BackupPasswordMarker.h"
#include "AppKit/ImageStore.h"
#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <utility>

EnterEncryptPasswordWinCtr::EnterEncryptPasswordWinCtr(QObject *parent)
    : WindowController(parent)
    , m_removalNote(defaultRemovalNote())
{ }

QString EnterEncryptPasswordWinCtr::defaultRemovalNote()
{
    return loc("The password will be removed from the device so that its backup can be read. You can set it "
               "again afterwards.");
}

ScreenLockWindowController *EnterEncryptPasswordWinCtr::screenLockWindowController() const
{
    return m_screenLockWindowController;
}

void EnterEncryptPasswordWinCtr::setRemovalNote(const QString &text)
{
    // The text is kept as well as shown, so it may be set before the window is loaded;
    // windowDidLoad then puts it into the label.
    m_removalNote = text;
    if (m_noteLabel)
        m_noteLabel->setText(text);
}

QDialog *EnterEncryptPasswordWinCtr::loadWindow()
{
    auto *dialog = new GuardedCloseDialog;
    dialog->setObjectName(QStringLiteral("EnterEncryptPasswordWinCtr"));
    // Escape and the close button cancel (-1), never read as a removal.
    dialog->setShouldClose([this] {
        // closeWithCode ends the sheet or modal run itself, so the close request is answered with
        // false.
        closeWithCode(-1);
        return false;
    });
    dialog->setFixedWidth(480);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(30, 24, 30, 20);
    layout->setSpacing(10);
    m_titleLabel = LabelFactory::make(dialog, "titleLabel", LabelStyle().wordWrap(true));
    m_noteLabel = LabelFactory::make(dialog, "noteLabel", LabelStyle().wordWrap(true));
    m_errorLabel = LabelFactory::make(dialog, "errorLabel", LabelStyle().wordWrap(true));
    m_bottomTipsLabel = LabelFactory::make(dialog, "bottomTipsLabel", LabelStyle().wordWrap(true));
    // Made without a parent; adding it to the layout of m_txtFeildBackGroud below makes it a child
    // of that widget.
    m_passwordEnter = new QLineEdit;
    m_passwordEnter->setObjectName(QStringLiteral("passwordEnter"));
    m_passwordEnter->setEchoMode(QLineEdit::Password);
    // The entry draws no frame of its own, because the surrounding widget gets a border in
    // windowDidLoad.
    m_passwordEnter->setFrame(false);
    m_txtFeildBackGroud = new QWidget(dialog);
    m_txtFeildBackGroud->setObjectName(QStringLiteral("txtFeildBackGroud"));
    auto *field = new QHBoxLayout(m_txtFeildBackGroud);
    field->setContentsMargins(8, 4, 8, 4);
    field->addWidget(m_passwordEnter);
    m_statusImageView = new QKImageView(dialog);
    m_statusImageView->setObjectName(QStringLiteral("statusImageView"));
    m_statusImageView->setFixedSize(18, 18);
    auto *status = new QHBoxLayout;
    status->addWidget(m_statusImageView);
    status->addWidget(m_bottomTipsLabel, 1);
    m_lblSuggest = new KUILinkTextField(dialog);
    m_lblSuggest->setObjectName(QStringLiteral("lblSuggest"));
    m_cancelBtn = new QKColorButton(dialog);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_encrytPasswordBtn = new QKColorButton(dialog);
    m_encrytPasswordBtn->setObjectName(QStringLiteral("encrytPasswordBtn"));
    // At least 120 wide, wider when the title needs it (other languages).
    for (QKColorButton *button : {m_cancelBtn, m_encrytPasswordBtn}) {
        button->setFixedHeight(34);
        button->setMinimumWidth(120);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    // Return in the entry means "Remove Password"; on a focused Cancel, Cancel.
    m_cancelBtn->setAutoDefault(true);
    m_encrytPasswordBtn->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_encrytPasswordBtn);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_noteLabel);
    layout->addWidget(m_txtFeildBackGroud);
    layout->addWidget(m_errorLabel);
    layout->addLayout(status);
    layout->addWidget(m_lblSuggest);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Closing the window without a button cancels.
    setCloseCode(-1);
    return dialog;
}

void EnterEncryptPasswordWinCtr::windowDidLoad()
{
    QDialog *dialog = window();
    // Only a sheet offers a Cancel button. The choice is made here, once, which is why beginSheet
    // sets the flag before it calls the base class.
    if (m_isSheet) {
        m_cancelBtn->setText(loc("Cancel"));
        GlobalFunction::setDefaultColorBtn(m_cancelBtn);
    } else {
        m_cancelBtn->hide();
    }
    // The button takes the password off the device: it says so.
    m_encrytPasswordBtn->setText(loc("Remove Password"));
    GlobalFunction::setDefaultColorBtn(m_encrytPasswordBtn);
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(14, 2));
    m_titleLabel->setText(loc("It is detected that your device has an iTunes backup password. Please enter "
                              "the password to unlock."));
    m_noteLabel->setFont(GlobalFunction::getFontWithSize(12, 0));
    m_noteLabel->setText(m_removalNote);
    m_errorLabel->setText(refusedText());
    m_errorLabel->setStyleSheet(QStringLiteral("color: #F95252"));
    m_errorLabel->hide();
    m_bottomTipsLabel->setText(loc("Verifying password, please wait…"));
    m_bottomTipsLabel->hide();
    // The selector matches the object name given in loadWindow, so the border applies to the
    // surrounding widget and not to the entry inside it. Changing one name without the other loses
    // the border.
    m_txtFeildBackGroud->setStyleSheet(QStringLiteral("#txtFeildBackGroud { border: 1px solid rgb(172, 172, "
                                                      "172); background: white; border-radius: 3px; }"));
    m_passwordEnter->setPlaceholderText(loc("Enter Password"));
    QPalette entry = m_passwordEnter->palette();
    entry.setColor(QPalette::PlaceholderText, QColor(172, 172, 172));
    m_passwordEnter->setPalette(entry);
    // The entry starts empty; controlTextDidChange enables the button once something is typed.
    m_encrytPasswordBtn->setEnabled(false);
    m_statusImageView->setImageNamed(QStringLiteral("Group"));
    m_statusImageView->hide();
    QString hint = loc("Forgot your iTunes backup password? Use Zenoa - iTunes Backup to recover.");
    QString link = loc("Zenoa - iTunes Backup");
    // The link is given by its text, so it has to occur in the hint word for word. For this brand
    // the name is therefore replaced in both strings, and the replacement in the hint only works
    // if the translated link text is part of the translated hint.
    if (GlobalFunction::brandName() == 4) {
        hint.replace(link, QStringLiteral("Keldrusk"));
        link = QStringLiteral("Keldrusk");
    }
    m_lblSuggest->setUseDefaultLinkAttribute(false);
    m_lblSuggest->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(
        AttributedString(hint), link, ColorManager::themeColor(), ColorManager::themeColor(),
        GlobalFunction::getFontWithSize(12, 0), QUrl(URLManager::keldruskURL()));
    connect(
        m_passwordEnter, &QLineEdit::textChanged, this, &EnterEncryptPasswordWinCtr::controlTextDidChange);
    connect(
        m_encrytPasswordBtn, &QAbstractButton::clicked, this, &EnterEncryptPasswordWinCtr::encrytBtnClicked);
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &EnterEncryptPasswordWinCtr::clickButtonAction);
    // The modal run stops whenever the window goes, however it goes.
    connect(this, &WindowController::windowClosed, this, [this] {
        // Clearing the entry keeps the password from staying in a closed window. It also triggers
        // controlTextDidChange, which hides the error; setVerifying then stops the animation and
        // enables the entry for the next opening.
        m_passwordEnter->clear();
        setVerifying(false);
    });
}

void EnterEncryptPasswordWinCtr::beginSheet(QWidget *parentWindow, std::function<void(int code)> completion)
{
    // Set before the base class call, since windowDidLoad reads it to choose whether Cancel is
    // shown, and closeWithCode and removalEnded read it to choose between endSheet and endModal.
    m_isSheet = true;
    WindowController::beginSheet(parentWindow, std::move(completion));
    m_passwordEnter->setFocus();
}

void EnterEncryptPasswordWinCtr::controlTextDidChange()
{
    m_errorLabel->hide();
    // Text alone is not enough: while a removal runs the entry is disabled, and a change of its
    // text from code must not enable the button.
    m_encrytPasswordBtn->setEnabled(!m_passwordEnter->text().isEmpty() && m_passwordEnter->isEnabled());
}

bool EnterEncryptPasswordWinCtr::isSpinning() const
{
    return m_rotation && m_rotation->state() == QAbstractAnimation::Running;
}

// Switches between typing and waiting. Both states are set from the one flag, so the button, the
// entry, the waiting text and the spinning picture cannot drift apart.
void EnterEncryptPasswordWinCtr::setVerifying(bool on)
{
    // When the wait ends, the button comes back only if text is left: after a refusal the password
    // is still there and can be tried again, after a success the entry has been cleared and the
    // button stays off.
    m_encrytPasswordBtn->setEnabled(!on && !m_passwordEnter->text().isEmpty());
    m_passwordEnter->setEnabled(!on);
    m_bottomTipsLabel->setVisible(on);
    m_statusImageView->setVisible(on);
    if (on) {
        m_errorLabel->hide();
        // The animation is created on the first wait and reused by later ones; making it each time
        // would connect another handler to the picture.
        if (!m_rotation) {
            m_rotation = new QVariantAnimation(this);
            m_rotation->setStartValue(0.0);
            // One full turn in radians, repeated without end. Start and end look the same, so the
            // loop shows no jump; after 350 of the 700 ms the picture has made half a turn.
            m_rotation->setEndValue(-2.0 * M_PI);
            m_rotation->setDuration(700);
            m_rotation->setLoopCount(-1);
            connect(m_rotation, &QVariantAnimation::valueChanged, m_statusImageView,
                [this](const QVariant &value) { m_statusImageView->setRotationZ(value.toDouble()); });
        }
        m_rotation->start();
    } else if (m_rotation) {
        m_rotation->stop();
        // Puts the picture upright again, since stopping leaves it at the angle it had reached.
        m_statusImageView->setRotationZ(0);
    }
}

void EnterEncryptPasswordWinCtr::encrytBtnClicked()
{
    // Rejects an empty password and also a second call while a removal is running, because
    // setVerifying(true) below disables the entry.
    if (m_passwordEnter->text().isEmpty() || !m_passwordEnter->isEnabled())
        return;
    setVerifying(true);
    if (GlobalFunction::isIOS13(m_device) && m_removePwdUnclockScreenBlock)
        m_removePwdUnclockScreenBlock();
    // A retry gets a new controller. The one from the attempt before is given to deleteLater, so
    // it is destroyed by the event loop and not in the middle of this call.
    if (m_screenLockWindowController)
        m_screenLockWindowController->deleteLater();
    auto *screenLock = new ScreenLockWindowController(this);
    screenLock->setShowAgain(true);
    m_screenLockWindowController = screenLock;
    // The user's own password is marked as off before the device is asked,
    // so a quit or crash from here on still leads to the offer to set it again.
    const QString udid = m_device ? m_device->UDID() : QString();
    // The mark is set only if it is not pending yet, and m_markedUserPasswordOff remembers that
    // this window set it. A mark left by an earlier run is thus not taken back when the password
    // is refused here. Temporary passwords are left out, as they are not the user's own.
    if (!m_removesTemporaryPassword
        && !BackupPasswordMarker::isPending(BackupPasswordMarker::UserPasswordOff, udid)) {
        BackupPasswordMarker::setPending(BackupPasswordMarker::UserPasswordOff, udid, true);
        m_markedUserPasswordOff = true;
    }
    // The answer arrives through a callback that may outlive this window controller; the QPointer
    // is then null and the answer is dropped.
    QPointer<EnterEncryptPasswordWinCtr> self(this);
    screenLock->removeDeviceBackupPassword(m_device, m_passwordEnter->text(), [self](qint64 code) {
        if (self)
            self->removalEnded(code);
    });
}

QString EnterEncryptPasswordWinCtr::refusedText()
{
    return loc("Wrong password, or the device's passcode was not entered.");
}

// Takes the result of a removal: 0 is success, -2 a refusal by the device, and -1 a failed check.
// The marks are updated first, then the window is closed or made ready for another try.
void EnterEncryptPasswordWinCtr::removalEnded(qint64 code)
{
    const QString udid = m_device ? m_device->UDID() : QString();
    // After success the temporary password is gone, so its mark is cleared. The mark for the
    // user's own password stays on success, because it is what leads to the offer to set it again.
    if (code == 0 && m_removesTemporaryPassword)
        BackupPasswordMarker::setPending(BackupPasswordMarker::TemporaryOn, udid, false);
    // Refused: the device kept its password. Any other end may still have
    // reached the device, so the mark stays until the device says otherwise.
    if (code == -2 && std::exchange(m_markedUserPasswordOff, false))
        BackupPasswordMarker::setPending(BackupPasswordMarker::UserPasswordOff, udid, false);
    if (code == 0) {
        // The device took the password: it leaves the entry at once.
        m_passwordEnter->clear();
        // Follows the clearing above, so that the button finds an empty entry and stays disabled.
        setVerifying(false);
        if (m_isSheet) {
            endSheet(0);
        } else {
            // Set before endModal, so that it already holds when the caller continues after the
            // modal run.
            m_isRight = true;
            endModal(0);
        }
        return;
    }
    // The device answers the same for a wrong password and a passcode refused on it.
    if (code == -2)
        m_errorLabel->setText(refusedText());
    else if (code == -1)
        m_errorLabel->setText(loc("Failed to verify password, please try again"));
    m_isRight = false;
    // Has to come before the focus is set below, as a disabled entry cannot take it.
    setVerifying(false);
    m_errorLabel->show();
    if (isWindowLoaded() && window()->isVisible()) {
        // Selected, so the next try types over the refused text.
        m_passwordEnter->setFocus();
        m_passwordEnter->selectAll();
    }
}

void EnterEncryptPasswordWinCtr::clickButtonAction()
{
    closeWithCode(-1);
}

void EnterEncryptPasswordWinCtr::closeWithCode(int code)
{
    // The current attempt, if there is one, is told to end with -1 before this window is ended
    // with its own code.
    if (m_screenLockWindowController)
        m_screenLockWindowController->endWithCode(-1);
    if (m_isSheet)
        endSheet(code);
    else
        endModal(code);
}
