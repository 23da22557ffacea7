/*
 * Shows the iCloud sign-in form and takes one sign-in from the typed Apple ID and password to an
 * outcome. The arrow button, the titled button and the Return key lead to loginStart, which locks
 * the form and runs the blocking network call on a worker. The answer comes back on the main
 * thread in endSignIn, which unlocks the form and hands the result code to dealLoginResult.
 * Success, directly or through the two-factor window, first stores or deletes the password in the
 * keychain and then runs the jump block. m_signingIn holds off a second start and late keychain
 * answers meanwhile.
 */
#include "LoginViewController.h"

#include "DoubleWindowController.h"
#include "RecoverFromiCloudViewController.h"
#include "private/KeyLinkField.h"

#include "AppUI/MessageWindowController.h"
#include "AppUI/QKLinkWindowController.h"
#include "AppShared/GlobalFunction.h"
#include "AppShared/URLManager.h"
#include "AppShared/UsageEvent.h"
#include "Controls/ColorManager.h"
#include "Controls/KPMCheckBox.h"
#include "Controls/KUIView.h"
#include "Controls/VXButton.h"
#include "iCloudClient/CredentialStore.h"
#include "iCloudClient/iCloudLoginManager.h"

#include "QKLibrary/VXTButton.h"
#include "QKBaseLib/VXLog.h"
#include "AppKit/ImageStore.h"
#include "AppKit/Workspace.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/UserDefaults.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// UserDefaults key under which loginStart stores the Apple ID and viewDidLoad finds it again. With
// a changed key, IDs stored earlier are no longer found.
const QString kAppleIDKey = QStringLiteral("appleID");

// One value for red, green and blue, from 0 (black) to 255 (white): grey(17) is the near-black of
// editable text, grey(224) the pale tone used while a sign-in runs.
QColor grey(int value)
{
    return QColor(value, value, value);
}

// The second format: a category, an action and two labels, joined by "_".
void sendResultEvent(const char *outcome, const char *name)
{
    // For example "Fail" and "ICLOUD_NETWORKERROR" give "Fail_ICLOUD_NETWORKERROR"; a success
    // without further detail gives "Success_null".
    const QString label = QString::fromLatin1(outcome) + QLatin1Char('_') + QString::fromLatin1(name);
    UsageEvent::send(UsageCategory::iCloud, QStringLiteral("ResultLogin"), label);
}

// Sets two palette roles because a line edit draws its text with Text and a label with WindowText,
// so one helper serves both. It starts from the widget's own palette, which leaves the other
// colours as they were.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The field has no frame of its own because the KUIView from makeFrame around it draws the border.
QLineEdit *makeField(QWidget *parent, const QString &name, const QString &placeholder)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setMinimumHeight(30);
    QFont font = field->font();
    font.setPointSize(13);
    field->setFont(font);
    return field;
}

KUIView *makeFrame(QWidget *parent, const QString &name)
{
    auto *frame = new KUIView(parent);
    frame->setObjectName(name);
    frame->setBorderWidth(1);
    frame->setBorderColor(grey(204));
    frame->setCornerRadius(QSizeF(2, 2));
    // Leaves room for the content: a field of at least 30 plus the layout margins of 4 above and
    // below needs 38.
    frame->setMinimumHeight(40);
    return frame;
}

} // namespace

LoginViewController::LoginViewController(QObject *parent)
    : ViewController(parent)
{ }

LoginViewController::~LoginViewController() = default;

// The widgets are created in loadView, so this accessor and those below go through view() first
// and return null when there is no view.
QLineEdit *LoginViewController::appleIDTextField()
{
    return view() ? m_appleIDTextField.data() : nullptr;
}
QLineEdit *LoginViewController::passwordSecureTextField()
{
    return view() ? m_passwordSecureTextField.data() : nullptr;
}
QLineEdit *LoginViewController::passwordTextField()
{
    return view() ? m_passwordTextField.data() : nullptr;
}
KPMCheckBox *LoginViewController::remembPwd()
{
    return view() ? m_remembPwd.data() : nullptr;
}
VXTButton *LoginViewController::logInButton()
{
    return view() ? m_logInButton.data() : nullptr;
}
VXButton *LoginViewController::longinButton()
{
    return view() ? m_longinButton.data() : nullptr;
}
VXTButton *LoginViewController::backButton()
{
    return view() ? m_backButton.data() : nullptr;
}
VXButton *LoginViewController::showPasswordButton()
{
    return view() ? m_showPasswordButton.data() : nullptr;
}
KUILinkTextField *LoginViewController::loginNote()
{
    return view() ? m_loginNote.data() : nullptr;
}
KUILinkTextField *LoginViewController::forgetPwdLabel()
{
    return view() ? m_forgetPwdLabel.data() : nullptr;
}
QLabel *LoginViewController::signTextField()
{
    return view() ? m_signTextField.data() : nullptr;
}
QLabel *LoginViewController::loginLoadImage()
{
    return view() ? m_loginLoadImage.data() : nullptr;
}
QLabel *LoginViewController::keychainNote()
{
    return view() ? m_keychainNote.data() : nullptr;
}

// Builds the widgets and their layout; texts, colours of the buttons and signal connections follow
// in viewDidLoad. The page is created without a parent and handed to the caller. Pointers used
// later are kept in members, while purely decorative parts such as the line stay local.
QWidget *LoginViewController::loadView()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("LoginView"));
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);

    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(40, 30, 40, 24);
    auto *column = new QWidget(page);
    // The column shares the width 1:4:1 with the stretches beside it until it reaches this limit.
    // With 600 available it gets about 400; with 900 its share would be 600, so it stops at 460
    // and the rest goes to the two sides.
    column->setMaximumWidth(460);
    outer->addStretch(1);
    outer->addWidget(column, 4);
    outer->addStretch(1);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addStretch(1);

    m_signTextField = new QLabel(column);
    m_signTextField->setObjectName(QStringLiteral("signTextField"));
    m_signTextField->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_signTextField->font();
    titleFont.setPointSize(22);
    titleFont.setWeight(QFont::Medium);
    m_signTextField->setFont(titleFont);
    layout->addWidget(m_signTextField);

    m_appleIDView = makeFrame(column, QStringLiteral("appleIDView"));
    auto *idLayout = new QHBoxLayout(m_appleIDView);
    idLayout->setContentsMargins(10, 4, 10, 4);
    m_appleIDTextField = makeField(m_appleIDView, QStringLiteral("appleIDTextField"), QString());
    idLayout->addWidget(m_appleIDTextField);
    layout->addWidget(m_appleIDView);

    m_passwordView = makeFrame(column, QStringLiteral("passwordView"));
    auto *pwLayout = new QHBoxLayout(m_passwordView);
    pwLayout->setContentsMargins(10, 4, 6, 4);
    // Two fields stand for the one password: this one masks it, the next shows it in plain text.
    // viewDidLoad hides the plain one, and showPassWordAction swaps them and copies the text
    // across.
    m_passwordSecureTextField
        = makeField(m_passwordView, QStringLiteral("passwordSecureTextField"), QString());
    m_passwordSecureTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField = makeField(m_passwordView, QStringLiteral("passwordTextField"), QString());
    m_showPasswordButton = new VXButton(m_passwordView);
    m_showPasswordButton->setObjectName(QStringLiteral("showPasswordButton"));
    m_showPasswordButton->setFixedSize(56, 28);
    m_longinButton = new VXButton(m_passwordView);
    m_longinButton->setObjectName(QStringLiteral("longinButton"));
    m_longinButton->setFixedSize(32, 28);
    m_loginLoadImage = new QLabel(m_passwordView);
    m_loginLoadImage->setObjectName(QStringLiteral("loginLoadImage"));
    m_loginLoadImage->setFixedSize(18, 18);
    m_loginLoadImage->setPixmap(ImageStore::pixmap(QStringLiteral("Group"), QSize(18, 18)));
    pwLayout->addWidget(m_passwordSecureTextField);
    pwLayout->addWidget(m_passwordTextField);
    pwLayout->addWidget(m_loginLoadImage);
    pwLayout->addWidget(m_showPasswordButton);
    pwLayout->addWidget(m_longinButton);
    layout->addWidget(m_passwordView);

    auto *optionRow = new QHBoxLayout;
    m_remembPwd = new KPMCheckBox(column);
    m_remembPwd->setObjectName(QStringLiteral("remembPwd"));
    m_remembPwd->setFocusPolicy(Qt::StrongFocus);
    m_forgetPwdLabel = new KeyLinkField(column);
    m_forgetPwdLabel->setObjectName(QStringLiteral("forgetPwdLabel"));
    m_forgetPwdLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    optionRow->addWidget(m_remembPwd);
    optionRow->addWidget(m_forgetPwdLabel, 1);
    layout->addLayout(optionRow);

    layout->addWidget(makeButtonBox(column));

    m_keychainNote = new QLabel(column);
    m_keychainNote->setObjectName(QStringLiteral("keychainNote"));
    m_keychainNote->setWordWrap(true);
    setTextColor(m_keychainNote, QColor(249, 71, 71));
    m_keychainNote->hide();
    layout->addWidget(m_keychainNote);

    auto *line = new KUIView(column);
    line->setObjectName(QStringLiteral("line"));
    line->setFixedHeight(1);
    line->setBackGroundColor(grey(230));
    layout->addWidget(line);

    m_loginNote = new KUILinkTextField(column);
    m_loginNote->setObjectName(QStringLiteral("loginNote"));
    layout->addWidget(m_loginNote);
    // With a stretch of 1 above and 2 below, the form sits a third of the way down the spare
    // height.
    layout->addStretch(2);
    return page;
}

// The button area: Back and Log in, or the turning wait image while a
// sign-in runs.
QWidget *LoginViewController::makeButtonBox(QWidget *column)
{
    m_loginBtnBox = new QStackedWidget(column);
    m_loginBtnBox->setObjectName(QStringLiteral("loginBtnBox"));
    m_buttonView = new QWidget(m_loginBtnBox);
    m_buttonView->setObjectName(QStringLiteral("buttonView"));
    auto *buttons = new QHBoxLayout(m_buttonView);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(16);
    m_backButton = new VXTButton(m_buttonView);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_logInButton = new VXTButton(m_buttonView);
    m_logInButton->setObjectName(QStringLiteral("logInButton"));
    for (VXTButton *button : {m_backButton.data(), m_logInButton.data()}) {
        button->setMinimumSize(140, 36);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    buttons->addWidget(m_backButton, 1);
    buttons->addWidget(m_logInButton, 1);
    m_waitView = new QWidget(m_loginBtnBox);
    m_waitView->setObjectName(QStringLiteral("waitView"));
    auto *wait = new QHBoxLayout(m_waitView);
    wait->setContentsMargins(0, 0, 0, 0);
    m_waitImageView = new QLabel(m_waitView);
    m_waitImageView->setObjectName(QStringLiteral("waitImageView"));
    m_waitImageView->setFixedSize(28, 28);
    m_waitImageView->setPixmap(ImageStore::pixmap(QStringLiteral("loading52"), QSize(28, 28)));
    wait->addStretch(1);
    wait->addWidget(m_waitImageView);
    wait->addStretch(1);
    m_loginBtnBox->addWidget(m_buttonView);
    m_loginBtnBox->addWidget(m_waitView);
    // A fixed height keeps the rows below in place when the box switches between the buttons and
    // the wait image. It has to hold the buttons, which are at least 36 high.
    m_loginBtnBox->setFixedHeight(40);
    return m_loginBtnBox;
}

// Fills the widgets from loadView with text, colours and actions, then restores the remembered
// Apple ID. The text connections are made before that ID is set, so restoring it passes through
// controlTextDidChange just as typing does.
void LoginViewController::viewDidLoad()
{
    m_signTextField->setText(NSLocalizedString(QStringLiteral("Sign in to iCloud")));
    setTextColor(m_signTextField, grey(17));

    // The three-argument form of arg replaces all places in one pass, so a percent sign and digit
    // inside a translated text is not taken for a placeholder. The product name goes in
    // beforehand, through the "%@" that the translations have to keep.
    const QString tips
        = QStringLiteral("%1\n%2\n%3")
              .arg(NSLocalizedString(QStringLiteral("Tips:")),
                  NSLocalizedString(QStringLiteral(
                      "1. To prevent the data on your iCloud account from being changed, please don't sync "
                      "data on your device to iCloud while using this function.")),
                  NSLocalizedString(
                      QStringLiteral(
                          "2. %@ keeps your password only when you ask, and deletes downloads at sign-out "
                          "unless you save them."))
                      .replace(QStringLiteral("%@"), GlobalFunction::bundelName()));
    const QString forgot = NSLocalizedString(QStringLiteral("Forgot your Apple ID or password?"));
    m_loginNote->setTextColor(grey(102));
    QFont noteFont = m_loginNote->font();
    noteFont.setPointSize(12);
    m_loginNote->setFont(noteFont);
    // The link is drawn into the tips when they contain the sentence word for word. The English
    // tips above do not, so they are set as plain text, and the link appears in m_forgetPwdLabel
    // instead.
    if (tips.contains(forgot)) {
        m_loginNote->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithURL(
            AttributedString(tips), forgot, ColorManager::mainColor(), ColorManager::mainColor(), noteFont,
            QUrl(URLManager::forgetAppleIDOrPasswordURL()));
    } else {
        m_loginNote->setStringValue(tips);
    }
    m_forgetPwdLabel->setUseDefaultLinkAttribute(false);
    m_forgetPwdLabel->showLink(forgot, ColorManager::mainColor(),
        [] { Workspace::openURL(QUrl(URLManager::forgetAppleIDOrPasswordURL())); });

    m_appleIDTextField->setPlaceholderText(NSLocalizedString(QStringLiteral("Apple ID")));
    m_passwordSecureTextField->setPlaceholderText(NSLocalizedString(QStringLiteral("Password")));
    m_passwordTextField->setPlaceholderText(NSLocalizedString(QStringLiteral("Password")));
    for (QLineEdit *field :
        {m_appleIDTextField.data(), m_passwordSecureTextField.data(), m_passwordTextField.data()}) {
        connect(field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
        field->installEventFilter(this);
    }
    // The form starts masked. This explicit hide also matters to shownPasswordField, which decides
    // by the hidden flag which of the two fields holds the current password.
    m_passwordTextField->hide();
    m_passwordSecureTextField->show();
    setTextColor(m_appleIDTextField, grey(17));
    setTextColor(m_passwordTextField, grey(17));

    // Both password fields are in the chain; Tab skips the one that is hidden, so the order holds
    // in either mode.
    QWidget::setTabOrder(m_appleIDTextField, m_passwordSecureTextField);
    QWidget::setTabOrder(m_passwordSecureTextField, m_passwordTextField);
    QWidget::setTabOrder(m_passwordTextField, m_logInButton);
    m_loginBtnBox->setCurrentWidget(m_buttonView);

    m_longinButton->setButtonTitle(
        QStringLiteral("→"), QString(), 16, Qt::white, Qt::AlignCenter, false, TextRange());
    m_longinButton->setButtonStateColorWithNormal(
        ColorManager::mainColor(), ColorManager::mainColor(), QColor(0x12, 0x91, 0xF0), grey(221));
    m_longinButton->setToolTip(NSLocalizedString(QStringLiteral("Log in")));
    m_longinButton->setFocusPolicy(Qt::NoFocus); // the titled Log in button is the keyboard's
    m_showPasswordButton->setButtonTitle(NSLocalizedString(QStringLiteral("Show")), QString(), 12,
        ColorManager::mainColor(), Qt::AlignCenter, false, TextRange());
    m_showPasswordButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_longinButton, &QPushButton::clicked, this, [this] { loginButtonClicked(); });
    connect(m_showPasswordButton, &QPushButton::clicked, this, [this] { showPassWordAction(); });

    m_longinButton->setEnabled(false);
    m_showPasswordButton->setEnabled(false);
    m_logInButton->setEnabled(false);

    QFont buttonFont = m_logInButton->font();
    buttonFont.setPointSize(14);
    const QColor main(0x16, 0x95, 0xF7);
    m_logInButton->setCornerRadius(2);
    m_logInButton->setText(NSLocalizedString(QStringLiteral("Log in")));
    m_logInButton->setTitleFont(buttonFont);
    m_logInButton->setBorderWidth(0);
    QColor faded = main;
    faded.setAlphaF(0.4);
    m_logInButton->setFillColors(main, QColor(0x12, 0x91, 0xF0), QColor(0x12, 0x91, 0xF0), faded);
    m_logInButton->setTitleColors(Qt::white, Qt::white, Qt::white, Qt::white);
    connect(m_logInButton, &QPushButton::clicked, this, [this] { logInAction(); });

    m_backButton->setCornerRadius(2);
    m_backButton->setText(NSLocalizedString(QStringLiteral("Back")));
    m_backButton->setTitleFont(buttonFont);
    m_backButton->setBorderWidth(1.5);
    QColor border = main;
    border.setAlphaF(0.3);
    m_backButton->setBorderColors(border, main, main, grey(153));
    m_backButton->setFillColors(Qt::white, Qt::white, Qt::white, Qt::white);
    m_backButton->setTitleColors(main, main, main, grey(153));
    connect(m_backButton, &QPushButton::clicked, this, [this] { backAction(); });

    m_remembPwd->setText(NSLocalizedString(QStringLiteral("Keep password")));
    m_remembPwd->setToolTip(NSLocalizedString(QStringLiteral("Keep password")));
    // Ticking asks the keychain at once, so a desktop without one says so
    // before the sign-in, not after it.
    connect(m_remembPwd, &QAbstractButton::clicked, this, [this] {
        // State 1 means ticked and 0 unticked, here and in the setState calls. Unticking also
        // removes the keychain note, since the note concerns keeping the password.
        if (m_remembPwd->state() == 1)
            checkKeychain();
        else
            m_keychainNote->hide();
    });
    m_loginLoadImage->hide();

    const QString appleId = UserDefaults::standard().stringForKey(kAppleIDKey);
    if (!appleId.isEmpty()) {
        m_appleIDTextField->setText(appleId);
        readKeptPassword(appleId);
    }
    // "Log in" waits for both fields, also with a remembered Apple ID.
    controlTextDidChange();
}

// Asks the keychain for the password of the remembered Apple ID and fills it in when the answer
// arrives. That may be later, so the answer is dropped if the page has gone, a sign-in is running,
// the ID was edited or a password was already typed. The ID passed in must be in cleaned form,
// because it is compared with the cleaned field text; loginStart stores it that way.
void LoginViewController::readKeptPassword(const QString &appleId)
{
    const QPointer<LoginViewController> self(this);
    CredentialStore::shared()->readPassword(
        appleId, this, [self, appleId](const CredentialStore::Answer &answer) {
            if (!self || !self->m_appleIDTextField || self->m_signingIn)
                return;
            if (answer.status == CredentialStore::Status::Unavailable)
                VXLog::shared()->writeData(QStringLiteral("keychain: %1").arg(answer.message));
            // Only a password of the Apple ID still shown, into an untouched field.
            if (answer.status != CredentialStore::Status::Ok
                || cleaned(self->m_appleIDTextField->text()) != appleId
                || !self->m_passwordSecureTextField->text().isEmpty()
                || !self->m_passwordTextField->text().isEmpty())
                return;
            self->m_passwordSecureTextField->setText(answer.password);
            // The tick matters beyond showing that a password is kept: if the box stayed unticked,
            // keepOrForgetPassword would delete the stored password after the next successful
            // sign-in.
            self->m_remembPwd->setState(1);
            self->controlTextDidChange();
        });
}

void LoginViewController::viewDidAppear()
{
    if (m_appleIDTextField)
        m_appleIDTextField->setFocus(Qt::OtherFocusReason);
}

// Remembers the module so that setHomeEnabled can reach its Home button. For a parent of another
// type the cast gives null and m_mainVC stays as it was; the page event is sent in both cases.
void LoginViewController::changeParentVCUI(QObject *parent)
{
    if (auto *module = qobject_cast<RecoverFromiCloudViewController *>(parent))
        m_mainVC = module;
    UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("ShowiCloudLoginPage"));
}

// Empties the form, including an Apple ID restored by viewDidLoad. Both password fields are
// cleared because the hidden one can still hold an earlier copy. The resulting text changes turn
// the buttons off and, if the plain field was showing, switch back to the masked one.
void LoginViewController::showViewWhenAddSuperView()
{
    if (!view())
        return;
    m_appleIDTextField->clear();
    m_passwordSecureTextField->clear();
    m_passwordTextField->clear();
}

// Tells which field holds the current password. While one is being edited the other keeps the text
// of the last switch, so code that needs the password should ask here instead of reading a fixed
// field. isHidden reports an explicit hide and so also works before the page is on screen, when
// isVisible would be false for both.
QLineEdit *LoginViewController::shownPasswordField() const
{
    return m_passwordTextField->isHidden() ? m_passwordSecureTextField.data() : m_passwordTextField.data();
}

// Trims white space at both ends and removes line breaks inside, as pasted text may bring them: "
// ab\ncd " becomes "abcd", while the space in "a b" stays. Sign-in and keychain calls use the same
// cleaning, so the password that is stored is the one that was sent.
QString LoginViewController::cleaned(const QString &text)
{
    QString result = text.trimmed();
    result.remove(QLatin1Char('\r'));
    result.remove(QLatin1Char('\n'));
    return result;
}

// Brings the buttons in line with the fields after a text change. During a sign-in the two log-in
// buttons are left alone, so that a change of text cannot enable them before endSignIn does.
void LoginViewController::controlTextDidChange()
{
    if (!view())
        return;
    // Tests the raw text, not the cleaned one. A password of three spaces therefore counts as
    // filled here and is turned down later in loginStart, where cleaning leaves nothing.
    const bool filled = !m_appleIDTextField->text().isEmpty() && !shownPasswordField()->text().isEmpty();
    if (!m_signingIn) {
        m_logInButton->setEnabled(filled);
        m_longinButton->setEnabled(filled);
    }
    m_showPasswordButton->setEnabled(!shownPasswordField()->text().isEmpty());
    // An emptied plain field goes back to masked, so the next password is typed hidden. This can
    // call itself through the text signal of showPassWordAction, but ends there: the second pass
    // sets the same empty text, which sends no signal, and hides the plain field.
    if (!m_passwordTextField->isHidden() && m_passwordTextField->text().isEmpty())
        showPassWordAction();
}

// Watches the three fields on which viewDidLoad installed it. Return and the keypad's Enter start
// the sign-in under the same condition that enables the log-in buttons; other keys go on to the
// base class.
bool LoginViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == m_appleIDTextField || watched == m_passwordSecureTextField
            || watched == m_passwordTextField)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!m_signingIn && !m_appleIDTextField->text().isEmpty()
                && !shownPasswordField()->text().isEmpty())
                loginStart();
            return true; // always consumed: no beep, no default button
        }
    }
    return ViewController::eventFilter(watched, event);
}

// Switches between masked and plain password. The text is copied before the fields are swapped, so
// the field that appears has the current password. Hide and show are set outright, not toggled, so
// the state stays right even if the copy triggers a nested switch through controlTextDidChange.
void LoginViewController::showPassWordAction()
{
    // Must be read before the swap, because hiding a focused field takes the focus from it. The
    // focus is then given to the other field so that typing can go on.
    const bool hadFocus = shownPasswordField()->hasFocus();
    if (m_passwordTextField->isHidden()) {
        m_passwordTextField->setText(m_passwordSecureTextField->text());
        m_passwordSecureTextField->hide();
        m_passwordTextField->show();
        m_showPasswordButton->setButtonTitle(NSLocalizedString(QStringLiteral("Hide")), QString(), 12,
            ColorManager::mainColor(), Qt::AlignCenter, false, TextRange());
    } else {
        m_passwordSecureTextField->setText(m_passwordTextField->text());
        m_passwordTextField->hide();
        m_passwordSecureTextField->show();
        m_showPasswordButton->setButtonTitle(NSLocalizedString(QStringLiteral("Show")), QString(), 12,
            ColorManager::mainColor(), Qt::AlignCenter, false, TextRange());
    }
    if (hadFocus)
        shownPasswordField()->setFocus(Qt::OtherFocusReason);
    controlTextDidChange();
}

void LoginViewController::loginButtonClicked()
{
    loginStart();
}

void LoginViewController::logInAction()
{
    loginStart();
}

void LoginViewController::backAction()
{
    if (m_backActionBlock)
        m_backActionBlock();
}

void LoginViewController::setHomeEnabled(bool enabled)
{
    if (m_mainVC)
        m_mainVC->setHomeButtonEnabled(enabled);
}

// Locks or unlocks the three fields together, the hidden password field included. The arrow button
// follows them but also needs both texts to be filled; the titled button is handled by the
// callers.
void LoginViewController::setFieldsEnabled(bool enabled)
{
    for (QLineEdit *field :
        {m_appleIDTextField.data(), m_passwordSecureTextField.data(), m_passwordTextField.data()}) {
        field->setReadOnly(!enabled);
        field->setEnabled(enabled);
    }
    m_longinButton->setEnabled(
        enabled && !m_appleIDTextField->text().isEmpty() && !shownPasswordField()->text().isEmpty());
}

// Checks the input, locks the form and starts the sign-in on a worker. It returns at once if one
// is already running, so a second click or Return has no effect. What is switched off here is
// switched on again in endSignIn, so a change to one belongs in the other too.
void LoginViewController::loginStart()
{
    if (!view() || m_signingIn)
        return;
    m_loginLoadImage->show();
    GlobalFunction::addAnimation(m_loginLoadImage, false);
    m_logInButton->setEnabled(false);
    UsageEvent::send(UsageCategory::iCloud, QStringLiteral("ClickLogin"), QStringLiteral("null"));

    const QString appleId = cleaned(m_appleIDTextField->text());
    QString password = cleaned(shownPasswordField()->text());
    // Reached when the text consisted of white space alone, since the buttons and the Return key
    // already need non-empty fields. Nothing has been locked yet apart from the titled button, so
    // restoring that and the small wait image is enough.
    if (appleId.isEmpty() || password.isEmpty()) {
        UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("BeforeLogin"),
            QStringLiteral("AppleID&PassIsNull"));
        MessageWindowController::showMessage(
            NSLocalizedString(QStringLiteral("Apple ID and password are empty!")), QString(), 1,
            NSLocalizedString(QStringLiteral("OK")));
        if (!m_loginLoadImage)
            return;
        GlobalFunction::removeAnimation(m_loginLoadImage);
        m_loginLoadImage->hide();
        m_logInButton->setEnabled(true);
        return;
    }
    // Stored before the outcome is known, so the ID is offered again next time even if this
    // sign-in fails.
    UserDefaults::standard().setObject(appleId, kAppleIDKey);
    UserDefaults::standard().synchronize();

    // Set before the form is locked, so from here on controlTextDidChange leaves the log-in
    // buttons alone and a late keychain answer no longer fills the password field.
    m_signingIn = true;
    setHomeEnabled(false);
    setFieldsEnabled(false);
    m_longinButton->setEnabled(false);
    m_remembPwd->setEnabled(false);
    m_backButton->setEnabled(false);
    setTextColor(m_appleIDTextField, grey(224));
    setTextColor(m_passwordTextField, grey(224));
    m_loginBtnBox->setCurrentWidget(m_waitView);
    GlobalFunction::addAnimation(m_waitImageView, false);

    iCloudLoginManager::shared()->reset();
    // The worker gets copies of the two strings and a guarded pointer to this controller. It
    // touches no widgets, which Qt allows on the main thread alone; self is looked at again after
    // the hop back.
    const QPointer<LoginViewController> self(this);
    Dispatch::async([self, appleId, password]() mutable {
        // Stays the result when the network check fails or the login call gives no answer. The
        // callback writes to this local by reference, so it has to run before icloudLoginWithUser
        // returns.
        int result = ICLOUD_NETWORKERROR;
        if (GlobalFunction::judgeCurrentNetwork()) {
            iCloudLoginManager::shared()->icloudLoginWithUser(
                appleId, password, [&result](iCloudLoginRes answer) { result = answer; });
        }
        // The lambda is mutable for this line, which overwrites its captured password once the
        // call is over. The text in the field is left, and keepOrForgetPassword reads it after a
        // success.
        password.fill(QLatin1Char('\0'));
        Dispatch::toMain(nullptr, [self, result] {
            if (self)
                self->endSignIn(result);
        });
    });
}

// Undoes the lock from loginStart, then deals with the result. The order matters: dealLoginResult
// may open a window, leave the page through the jump block or lock the fields again for the
// two-factor code, so the form has to be restored before it runs.
void LoginViewController::endSignIn(int result)
{
    if (!view())
        return;
    m_signingIn = false;
    GlobalFunction::removeAnimation(m_waitImageView);
    GlobalFunction::removeAnimation(m_loginLoadImage);
    m_loginLoadImage->hide();
    m_logInButton->setEnabled(true);
    setHomeEnabled(true);
    setFieldsEnabled(true);
    m_remembPwd->setEnabled(true);
    m_backButton->setEnabled(true);
    setTextColor(m_appleIDTextField, grey(17));
    setTextColor(m_passwordTextField, grey(17));
    m_loginBtnBox->setCurrentWidget(m_buttonView);
    VXLog::shared()->writeData(QStringLiteral("iCloud login result:%1").arg(result));
    dealLoginResult(result);
}

// Turns the result code into usage events and the matching next step: jump on, show a message with
// or without a link, or ask for the two-factor code. After an error the form is already usable
// again, with its text still in place for another try.
void LoginViewController::dealLoginResult(int result)
{
    const QPointer<LoginViewController> self(this);
    switch (result) {
    case ICLOUD_LOGIN_SUCCESS:
        UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("ClickLogin"),
            QStringLiteral("LoginSuccessfully"));
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("LoginSuccess"), QStringLiteral("General"));
        sendResultEvent("Success", "null");
        // Comes before the jump because it reads the Apple ID and password from the fields, which
        // the page may clear or lose once it is left.
        keepOrForgetPassword();
        if (m_jumpVcBlock)
            m_jumpVcBlock(1);
        break;
    case ICLOUD_LOGIN_AACCOUNTERROR: {
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("ClickLogin"), QStringLiteral("Incorrect"));
        sendResultEvent("Fail", "ICLOUD_LOGIN_AACCOUNTERROR");
        // The link text repeats the last sentence of the message word for word. Translations
        // should keep the two alike, as in the locked-account and unknown-error cases below.
        const QString link = NSLocalizedString(QStringLiteral("Forgot your Apple ID or password?"));
        QKLinkWindowController::showWindowWithIcon(1,
            NSLocalizedString(
                QStringLiteral("Your Apple ID or password is incorrect. Forgot your Apple ID or password?"))
                + QLatin1Char('\n'),
            link, QUrl(URLManager::forgetAppleIDOrPasswordURL()));
        break;
    }
    case ICLOUD_LOGIN_AACCOUNTLOCKED:
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("ClickLogin"), QStringLiteral("Locked"));
        sendResultEvent("Fail", "ICLOUD_LOGIN_AACCOUNTLOCKED");
        QKLinkWindowController::showWindowWithIcon(1,
            NSLocalizedString(QStringLiteral("This Apple ID is locked for security reasons, and you must "
                                             "unlock your account before logging in. Unlock the account.")),
            NSLocalizedString(QStringLiteral("Unlock the account")), QUrl(URLManager::unlockAccountURL()));
        break;
    // Not a final result: the password was accepted but a code is still needed. The success event
    // follows from runTwoFactorWindow if the code is verified; a cancelled window sends no result
    // event.
    case ICLOUD_LOGIN_DOUBLEVERIFY:
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("ClickLogin"), QStringLiteral("Two-Factor"));
        UsageEvent::send(UsageCategory::iCloud, QStringLiteral("SecondVer"), QStringLiteral("null"));
        runTwoFactorWindow();
        break;
    case ICLOUD_LOGIN_UNKNOWERROR: {
        sendResultEvent("Fail", "ICLOUD_LOGIN_UNKNOWERROR");
        // This key and the note below end in a full-width question mark. Both must keep it, since
        // a translation is looked up by the exact string.
        const QString link = NSLocalizedString(
            QStringLiteral("How to Log into Apple ID with Two-factor Authentication On？"));
        const QString text = QStringLiteral("%1\n%2").arg(
            NSLocalizedString(QStringLiteral(
                "Login failed due to unknown error! Please check your network status and try again.")),
            NSLocalizedString(
                QStringLiteral("Note: If you've turned on two-factor authentication, please refer to How to "
                               "Log into Apple ID with Two-factor Authentication On？")));
        QKLinkWindowController::showWindowWithIcon(1, text, link, QUrl(URLManager::twoStepVerifyURL()));
        if (self)
            UsageEvent::send(UsageCategory::RecoverFromiCloud, QStringLiteral("ClickLogin"),
                QStringLiteral("LoginFailed"));
        break;
    }
    case ICLOUD_NETWORKERROR:
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("ClickLogin"), QStringLiteral("NetError"));
        sendResultEvent("Fail", "ICLOUD_NETWORKERROR");
        MessageWindowController::showMessage(
            NSLocalizedString(
                QStringLiteral("Network Abnormal! Please check your network connection and try again.")),
            QString(), 1, NSLocalizedString(QStringLiteral("OK")));
        break;
    // A code without a case of its own opens no window. Its number can be found in the log line
    // that endSignIn writes before coming here.
    default:
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("BeforeLogin"), QStringLiteral("Unknown"));
        break;
    }
}

// Locks the fields, dims the main window and runs the code window modally. The closed handler
// unlocks the fields whatever the outcome, then goes on as after a direct success if the code was
// verified. After a cancel or a failed verification the user is back at the filled form.
void LoginViewController::runTwoFactorWindow()
{
    setFieldsEnabled(false);
    m_longinButton->setEnabled(false);
    // The controller of an earlier attempt is kept after its window closes and is replaced here.
    // On the first run the pointer is null, and deleting null does nothing.
    delete m_doubleWindowC.data();
    m_doubleWindowC = new DoubleWindowController(this);
    // Dim the main window while the code window is up.
    QWidget *top = view()->window();
    auto *dim = new QWidget(top);
    dim->setObjectName(QStringLiteral("twoFactorDim"));
    // The veil is for looks and lets mouse events through; it is the modal window that keeps the
    // user from the form. Its white has an alpha of 153 out of 255, so it is 60 percent opaque.
    dim->setAttribute(Qt::WA_TransparentForMouseEvents);
    dim->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 153);"));
    dim->setGeometry(top->rect());
    dim->show();
    dim->raise();

    const QPointer<LoginViewController> self(this);
    // The handler reads the outcome from this pointer. If the window controller has gone by then,
    // the case is treated like a cancel and the sign-in does not go on.
    const QPointer<DoubleWindowController> window(m_doubleWindowC);
    m_doubleWindowC->showModelWindowWithClosedHandler([self, window] {
        if (!self || !self->view())
            return;
        self->setFieldsEnabled(true);
        if (!window || window->isCancel() || !window->isVerifySuccess())
            return;
        UsageEvent::send(
            UsageCategory::RecoverFromiCloud, QStringLiteral("LoginSuccess"), QStringLiteral("Two-Factor"));
        sendResultEvent("Success", "null");
        self->keepOrForgetPassword();
        if (self->m_jumpVcBlock)
            self->m_jumpVcBlock(1);
    });
    delete dim;
}

// Takes the tick back as well as showing the note, so the box does not promise something that
// cannot be done. It is called when the credential store answers Unavailable.
void LoginViewController::showKeychainMissing()
{
    if (!m_keychainNote || !m_remembPwd)
        return;
    m_remembPwd->setState(0);
    m_keychainNote->setText(NSLocalizedString(
        QStringLiteral("The password cannot be kept: no keychain service runs on this computer.")));
    m_keychainNote->show();
}

// Uses a read for the typed Apple ID as a test of the keychain and ignores the password it may
// return. An entry that is not found still proves that the service answers, so only Unavailable
// counts. The box is looked at again in the answer because the user may have unticked it while
// waiting.
void LoginViewController::checkKeychain()
{
    const QPointer<LoginViewController> self(this);
    CredentialStore::shared()->readPassword(
        cleaned(m_appleIDTextField->text()), this, [self](const CredentialStore::Answer &answer) {
            if (answer.status != CredentialStore::Status::Unavailable)
                return;
            VXLog::shared()->writeData(QStringLiteral("keychain: %1").arg(answer.message));
            if (self && self->m_remembPwd && self->m_remembPwd->state() == 1)
                self->showKeychainMissing();
        });
}

// Runs after a successful sign-in and makes the keychain match the box: ticked writes the
// password, unticked deletes one kept earlier for this Apple ID. The texts are read before the
// request starts, so leaving the page afterwards does not change what is stored.
void LoginViewController::keepOrForgetPassword()
{
    const QString appleId = cleaned(m_appleIDTextField->text());
    const QString password = cleaned(shownPasswordField()->text());
    if (appleId.isEmpty())
        return;
    const QPointer<LoginViewController> self(this);
    auto done = [self](const CredentialStore::Answer &answer) {
        // NotFound is a normal answer to the delete, when no password was kept for this ID. Other
        // failures are logged, and a missing keychain service is also shown on the page if it
        // still exists.
        if (answer.status == CredentialStore::Status::Ok
            || answer.status == CredentialStore::Status::NotFound)
            return;
        VXLog::shared()->writeData(QStringLiteral("keychain: %1").arg(answer.message));
        if (self && answer.status == CredentialStore::Status::Unavailable)
            self->showKeychainMissing();
    };
    if (m_remembPwd->state() == 1)
        CredentialStore::shared()->writePassword(appleId, password, this, done);
    else
        CredentialStore::shared()->deletePassword(appleId, this, done);
}
