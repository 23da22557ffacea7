/*
 * Asks for a password in a window that its owner steers through three blocks: one run on load, one
 * told which button was clicked and one asked before closing. Decrypt puts the window in a
 * checking state and calls the click block; the owner can then read takePassword() and call
 * showWrongPassword() to open the field again. The widgets exist only once window() has loaded
 * them, so the getters call it first. Positions are computed in layoutContent(), which must run
 * again when a text or a button's visibility changes.
 */
#include "PasswordValidationWindowController.h"

#include "AppUI/QKShakeWindow.h"
#include "AppUI/SheetSupport.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"

#include "AppKit/ImageStore.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using SheetSupport::CloseGuard;

constexpr int WindowWidth = 480;
constexpr int Margin = 24;
constexpr int ButtonHeight = 30;
constexpr int ButtonGap = 12;
constexpr int StatusSide = 18;

} // namespace

PasswordValidationWindowController::PasswordValidationWindowController(QObject *parent)
    : WindowController(parent)
{ }

PasswordValidationWindowController::~PasswordValidationWindowController()
{
    // The field is null when the window was never loaded.
    if (m_passwordEnter)
        m_passwordEnter->clear();
}

// Only builds and connects the widgets. Their start state and positions come from windowDidLoad(),
// after the owner's load block has had its turn.
QDialog *PasswordValidationWindowController::loadWindow()
{
    auto *window = new QKShakeWindow;
    window->setObjectName(QStringLiteral("PasswordValidationWindowController"));
    window->setMiniBtnHidded(true);
    m_content = new KUIView(window);
    m_content->setCornerRadius({5, 5});
    m_content->setBorderWidth(1);
    m_content->setBorderColor(QColor(0, 0, 0, 40));
    auto *frame = new QVBoxLayout(window);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->addWidget(m_content);

    m_titleLabel = new QLabel(m_content);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_txtFeildBackGroud = new KUIView(m_content);
    m_txtFeildBackGroud->setObjectName(QStringLiteral("txtFeildBackGroud"));
    m_txtFeildBackGroud->setCornerRadius({4, 4});
    m_txtFeildBackGroud->setBorderWidth(1);
    m_passwordEnter = new QLineEdit(m_txtFeildBackGroud);
    m_passwordEnter->setObjectName(QStringLiteral("passwordEnter"));
    m_passwordEnter->setEchoMode(QLineEdit::Password);
    m_passwordEnter->setFrame(false);
    m_passwordEnter->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_passwordEnter->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    auto *fieldLayout = new QHBoxLayout(m_txtFeildBackGroud);
    fieldLayout->setContentsMargins(8, 2, 8, 2);
    fieldLayout->addWidget(m_passwordEnter);

    m_errorLabel = new QLabel(m_content);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setStyleSheet(QStringLiteral("color: rgb(230, 60, 60);"));
    m_errorLabel->setFont(GlobalFunction::getFontWithSize(12, 0));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_lblSuggest = new KUILinkTextField(m_content);
    m_lblSuggest->setObjectName(QStringLiteral("lblSuggest"));

    m_statusImageView = new QLabel(m_content);
    m_statusImageView->setObjectName(QStringLiteral("statusImageView"));
    m_statusImageView->setPixmap(ImageStore::pixmap(QStringLiteral("Group"), QSize(18, 18)));
    m_bottomTipsLabel = new QLabel(m_content);
    m_bottomTipsLabel->setObjectName(QStringLiteral("bottomTipsLabel"));
    m_bottomTipsLabel->setTextFormat(Qt::PlainText);
    m_bottomTipsLabel->setFont(GlobalFunction::getFontWithSize(12, 0));
    m_bottomTipsLabel->setWordWrap(true);
    m_bottomTipsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_encrytPasswordBtn = new QKColorButton(m_content);
    m_encrytPasswordBtn->setObjectName(QStringLiteral("encrytPasswordBtn"));
    // clickButtonAction() reads this property back to tell the owner which button was clicked.
    m_encrytPasswordBtn->setProperty("tag", DecryptTag);
    m_cancelBtn = new QKColorButton(m_content);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_cancelBtn->setProperty("tag", CancelTag);
    // Return presses the focused button, the field's Return decrypts.
    m_encrytPasswordBtn->setAutoDefault(true);
    m_cancelBtn->setAutoDefault(true);

    connect(m_encrytPasswordBtn, &QKColorButton::clicked, this,
        &PasswordValidationWindowController::encrytBtnClicked);
    connect(m_cancelBtn, &QKColorButton::clicked, this, [this] { clickButtonAction(m_cancelBtn); });
    connect(m_passwordEnter, &QLineEdit::textChanged, this,
        &PasswordValidationWindowController::controlTextDidChange);
    connect(m_passwordEnter, &QLineEdit::returnPressed, this, [this] {
        // Return also arrives from an empty field, where the button is disabled, so the same
        // condition is tested here.
        if (m_encrytPasswordBtn->isEnabled())
            encrytBtnClicked();
    });
    return window;
}

void PasswordValidationWindowController::windowDidLoad()
{
    window()->installEventFilter(new CloseGuard(this, [this] { return windowShouldClose(); }));
    // A sheet has no title area. On this desktop it is a window of its own,
    // so it keeps its close button (in its corner), which asks the owner
    // like Cancel does, also while a password is being checked.
    if (m_isSheet)
        m_titleHeight = 0;
    m_titleLabel->setFont(GlobalFunction::getFontWithSize(14, 2));
    m_content->setBackGroundColor(Qt::white);
    // Emptied before the load block runs: the owner gets a Cancel button only by giving it a text
    // there, otherwise it is hidden below.
    m_cancelBtn->setText(QString());
    GlobalFunction::setBorderColorBtn(m_cancelBtn);
    // The block is moved out of the member before the call, so it can run only once.
    if (LoadBlock load = std::exchange(m_windowDidLoadBlock, nullptr))
        load(this);
    if (m_cancelBtn->text().isEmpty()) {
        m_cancelBtn->hide();
        m_cancelHeight = 0;
    }
    GlobalFunction::setDefaultColorBtn(m_encrytPasswordBtn);
    m_errorLabel->hide();
    m_bottomTipsLabel->hide();
    m_txtFeildBackGroud->setBorderColor(ColorManager::textFieldBorderColor());
    m_txtFeildBackGroud->setBackGroundColor(Qt::white);
    m_encrytPasswordBtn->setEnabled(false);
    m_statusImageView->hide();
    // Comes last, because the sizes depend on the texts and fonts set above and on whether Cancel
    // is hidden.
    layoutContent();
}

void PasswordValidationWindowController::layoutContent()
{
    // Every text gets the height it needs at the window's width, in the
    // user's language; the window grows to hold them and its buttons.
    const auto heightOf
        = [](QWidget *label, int width, int least) { return std::max(least, label->heightForWidth(width)); };
    const auto buttonWidth
        = [](QKColorButton *button) { return std::max(96, button->sizeHint().width() + 24); };
    int buttonsWidth = 0;
    for (QKColorButton *button : {m_encrytPasswordBtn.data(), m_cancelBtn.data()}) {
        // isHidden() is used because isVisible() is false for every child while the window itself
        // is not shown yet.
        if (!button->isHidden())
            buttonsWidth += buttonWidth(button) + (buttonsWidth > 0 ? ButtonGap : 0);
    }
    // Two buttons of 250 and 240 need 250 + 12 + 240 = 502, so the window becomes 550 wide instead
    // of 480 and the texts get 502.
    const int windowWidth = std::max(WindowWidth, buttonsWidth + 2 * Margin);
    const int width = windowWidth - 2 * Margin;
    // y runs from top to bottom. For a sheet whose texts all need their least height, the title is
    // at 24, the field at 58, the status row at 94, the suggestion at 116 and the buttons at 154,
    // which makes the window 208 high.
    int y = m_titleHeight + Margin;
    const int titleHeight = heightOf(m_titleLabel, width, 20);
    m_titleLabel->setGeometry(Margin, y, width, titleHeight);
    y += titleHeight + 14;
    m_txtFeildBackGroud->setGeometry(Margin, y, width, 32);
    y += 32 + 4;
    // One row below the field: "Wrong Password!", or the spinner with the
    // checking line while a password is tested (never both).
    const int tipsLeft = Margin + StatusSide + 8;
    const int tipsWidth = windowWidth - Margin - tipsLeft;
    // Both texts count even while hidden, so showing one in place of the other does not move the
    // rows below.
    const int statusHeight = std::max(
        {StatusSide, heightOf(m_errorLabel, width, 18), heightOf(m_bottomTipsLabel, tipsWidth, 18)});
    m_errorLabel->setGeometry(Margin, y, width, statusHeight);
    m_statusImageView->setGeometry(Margin, y, StatusSide, StatusSide);
    m_bottomTipsLabel->setGeometry(tipsLeft, y, tipsWidth, statusHeight);
    y += statusHeight + 4;
    const int suggestHeight = heightOf(m_lblSuggest, width, 20);
    m_lblSuggest->setGeometry(Margin, y, width, suggestHeight);
    y += suggestHeight + 18;
    // Buttons are placed from the right edge inwards, Decrypt first. In a 480 wide window with two
    // buttons of 96, Decrypt starts at 360 and Cancel at 252.
    int right = windowWidth - Margin;
    for (QKColorButton *button : {m_encrytPasswordBtn.data(), m_cancelBtn.data()}) {
        if (button->isHidden())
            continue;
        const int w = buttonWidth(button);
        button->setGeometry(right - w, y, w, ButtonHeight);
        right -= w + ButtonGap;
    }
    y += ButtonHeight + Margin;
    window()->setFixedSize(windowWidth, y);
}

void PasswordValidationWindowController::beginSheet(
    QWidget *parentWindow, std::function<void(int code)> completionHandler)
{
    // Set before the window loads: a sheet has no title area.
    m_isSheet = true;
    // The window() call in this line can be the one that loads the window, and windowDidLoad()
    // reads m_isSheet only then.
    SheetSupport::endOtherSheets(parentWindow, window(), -1000);
    WindowController::beginSheet(parentWindow, std::move(completionHandler));
}

void PasswordValidationWindowController::encrytBtnClicked()
{
    // Cancel (and the close button) stay usable: a check can be stopped.
    m_encrytPasswordBtn->setEnabled(false);
    // The text stays in the disabled field, so takePassword() still works during the check.
    m_passwordEnter->setEnabled(false);
    m_errorLabel->hide();
    m_bottomTipsLabel->show();
    layoutContent();
    m_statusImageView->setPixmap(ImageStore::pixmap(QStringLiteral("Group"), QSize(18, 18)));
    GlobalFunction::addAnimation(m_statusImageView, true);
    // Called after the checking state is complete: if the owner answers at once with
    // showWrongPassword(), nothing here switches the window back to checking.
    if (m_buttonDidClickBlock)
        m_buttonDidClickBlock(this, DecryptTag);
}

void PasswordValidationWindowController::clickButtonAction(QKColorButton *sender)
{
    if (m_buttonDidClickBlock && sender)
        m_buttonDidClickBlock(this, sender->property("tag").toLongLong());
}

void PasswordValidationWindowController::controlTextDidChange()
{
    // No new layout is needed, since the status row keeps the height of the error text while it is
    // hidden.
    m_errorLabel->hide();
    m_encrytPasswordBtn->setEnabled(!m_passwordEnter->text().isEmpty());
}

bool PasswordValidationWindowController::windowShouldClose()
{
    // With no block set, closing is allowed. A refusal leaves all the blocks in place, so the
    // window goes on working; after a consent they are dropped, which frees what they captured and
    // makes later clicks do nothing.
    if (!m_windowWillCloseBlock)
        return true;
    if (!m_windowWillCloseBlock(this))
        return false;
    m_windowDidLoadBlock = nullptr;
    m_windowWillCloseBlock = nullptr;
    m_buttonDidClickBlock = nullptr;
    return true;
}

void PasswordValidationWindowController::showWrongPassword()
{
    window();
    m_encrytPasswordBtn->setEnabled(!m_passwordEnter->text().isEmpty());
    m_cancelBtn->setEnabled(true);
    // The field has to be enabled before setFocus() below, as a disabled widget does not take the
    // focus.
    m_passwordEnter->setEnabled(true);
    m_bottomTipsLabel->hide();
    m_errorLabel->show();
    layoutContent();
    m_isRight = false;
    stopSpinner();
    m_passwordEnter->setFocus();
    // Typing then replaces the wrong password. Selecting does not emit textChanged, so the error
    // stays until the user edits the text.
    m_passwordEnter->selectAll();
}

void PasswordValidationWindowController::stopSpinner()
{
    GlobalFunction::removeAnimation(m_statusImageView);
    m_statusImageView->hide();
}

// Gives the text as UTF-8 and leaves it in the field, so a second call returns the same bytes. An
// empty field gives an empty array.
QByteArray PasswordValidationWindowController::takePassword()
{
    window();
    QString text = m_passwordEnter->text();
    QByteArray bytes = text.toUtf8();
    text.fill(QChar(0));
    return bytes;
}

// As in the getters below, window() comes first because the member is null until the window has
// been loaded.
QLabel *PasswordValidationWindowController::titleLabel()
{
    window();
    return m_titleLabel;
}

QLineEdit *PasswordValidationWindowController::passwordEnter()
{
    window();
    return m_passwordEnter;
}

QLabel *PasswordValidationWindowController::errorLabel()
{
    window();
    return m_errorLabel;
}

QLabel *PasswordValidationWindowController::bottomTipsLabel()
{
    window();
    return m_bottomTipsLabel;
}

QKColorButton *PasswordValidationWindowController::encrytPasswordBtn()
{
    window();
    return m_encrytPasswordBtn;
}

QKColorButton *PasswordValidationWindowController::cancelBtn()
{
    window();
    return m_cancelBtn;
}

KUIView *PasswordValidationWindowController::txtFeildBackGroud()
{
    window();
    return m_txtFeildBackGroud;
}

KUILinkTextField *PasswordValidationWindowController::lblSuggest()
{
    window();
    return m_lblSuggest;
}

QLabel *PasswordValidationWindowController::statusImageView()
{
    window();
    return m_statusImageView;
}

QKShakeWindow *PasswordValidationWindowController::shakeWindow()
{
    // The cast succeeds for the window made by loadWindow(), which is a QKShakeWindow.
    return qobject_cast<QKShakeWindow *>(window());
}
