/*
 * Shows a message with an icon and one or two buttons, as a modal box or as a sheet on another
 * window. The static functions make a box, fill it through setMessage and buildButtons, and run
 * it; the modal ones delete it on return, the sheet deletes itself after its answer. loadWindow
 * sets up constraints whose constants fitAndCenter later changes to suit the texts, so a change of
 * text needs another fit. The button slots record the answer before they end the run.
 */
#include "MessageWindowController.h"

#include "FullSizeWindow.h"
#include "private/DialogFrame.h"
#include "private/ShowWatcher.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/ImageStore.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {
// The smallest width; wide buttons can make the window wider.
constexpr int kWindowWidth = 440;
constexpr double kSideInset = 30;
constexpr double kIconSize = 48;
// The icon ends at 30 + 48 = 78, which leaves 18 before the message. At the smallest width the
// message gets 440 - 96 - 30 = 314.
constexpr double kMessageLeft = 96;
constexpr double kButtonHeight = 32;
constexpr double kButtonWidth = 100;
constexpr double kButtonBottom = 20;
constexpr double kButtonGap = 12;
constexpr double kMessageToButtons = 24;

// Used both for the field and for counting its lines, so the two agree.
QFont messageFont()
{
    return GlobalFunction::getFontWithSize(14, 2);
}
} // namespace

MessageWindowController::MessageWindowController(QObject *parent)
    : WindowController(parent)
{ }

MessageWindowController::~MessageWindowController() = default;

// Creates the views and ties them to each other. The constraints kept in members are the ones
// whose constants change later: title height, message top and height, and the two button widths.
QDialog *MessageWindowController::loadWindow()
{
    auto *window = new FullSizeWindow;
    window->setObjectName(QStringLiteral("MessageWindowController"));
    window->resize(kWindowWidth, 180);

    m_contentView = DialogFrame::addContentView(window);

    // An empty strip that stands in for the title bar. Icon and message hang from its bottom edge,
    // so changing its height moves both.
    m_titleArea = new QWidget(m_contentView);
    m_messageIconView = new QKImageView(m_contentView);
    m_messageIconView->setObjectName(QStringLiteral("messageIconView"));
    // The message scrolls when it is taller than the box may grow (a long
    // list of what a scan could not read).
    m_messageArea = new QScrollArea(m_contentView);
    m_messageArea->setObjectName(QStringLiteral("messageArea"));
    m_messageArea->setFrameShape(QFrame::NoFrame);
    m_messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_messageArea->setFocusPolicy(Qt::NoFocus);
    m_messageField = new KUILinkTextField;
    m_messageField->setObjectName(QStringLiteral("messageField"));
    // The scroll area takes ownership of the field here, which is why it was made without a
    // parent.
    m_messageArea->setWidget(m_messageField);
    // The box's own white shows through.
    m_messageArea->setAutoFillBackground(false);
    m_messageArea->viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which switches the field's background filling on.
    m_messageField->setAutoFillBackground(false);
    m_rightButton = new QKColorButton(m_contentView);
    m_rightButton->setObjectName(QStringLiteral("rightButton"));
    m_leftButton = new QKColorButton(m_contentView);
    m_leftButton->setObjectName(QStringLiteral("leftButton"));

    using L = KPMLayoutConstraint;
    QWidget *content = m_contentView;
    L::kpm_addConstraintWithItem(content, m_titleArea, KPMAttributeTop);
    L::kpm_addConstraintWithItem(content, m_titleArea, KPMAttributeLeading);
    L::kpm_addConstraintWithItem(content, m_titleArea, KPMAttributeTrailing);
    m_titleHeightConstraint = L::kpm_ConstraintWithItem(
        content, m_titleArea, KPMAttributeHeight, FullSizeWindow::kTitleBarHeight);
    L::addConstraint(content, m_titleHeightConstraint);

    L::kpm_addConstraintWithItem(content, m_messageIconView, KPMAttributeLeading, kSideInset);
    L::kpm_addConstraintsWithItem(content, m_messageIconView, {kIconSize, kIconSize});
    L::kpm_updateConstraintWithItem(
        content, m_messageIconView, KPMAttributeTop, m_titleArea, KPMAttributeBottom, nullptr, kMessageTop);

    L::kpm_addConstraintWithItem(content, m_messageArea, KPMAttributeLeading, kMessageLeft);
    L::kpm_addConstraintWithItem(content, m_messageArea, KPMAttributeTrailing, kSideInset);
    m_topContraint = L::kpm_updateConstraintWithItem(
        content, m_messageArea, KPMAttributeTop, m_titleArea, KPMAttributeBottom, nullptr, kMessageTop);
    // A starting value; fitAndCenter puts in the measured height.
    m_messageHeight = L::kpm_ConstraintWithItem(content, m_messageArea, KPMAttributeHeight, 20);
    L::addConstraint(content, m_messageHeight);

    L::kpm_addConstraintWithItem(content, m_rightButton, KPMAttributeTrailing, kSideInset);
    L::kpm_addConstraintWithItem(content, m_rightButton, KPMAttributeBottom, kButtonBottom);
    L::kpm_addConstraintWithItem(content, m_rightButton, KPMAttributeHeight, kButtonHeight);
    // Kept apart from the other size constraints because a long title widens the button.
    m_rightWidthContraint
        = L::kpm_ConstraintWithItem(content, m_rightButton, KPMAttributeWidth, kButtonWidth);
    L::addConstraint(content, m_rightWidthContraint);

    // Negative, so the left button ends 12 points before the right one begins. When the right
    // button grows to the left, this one moves along with it.
    L::kpm_updateConstraintWithItem(
        content, m_leftButton, KPMAttributeRight, m_rightButton, KPMAttributeLeft, nullptr, -kButtonGap);
    L::kpm_addConstraintWithItem(content, m_leftButton, KPMAttributeBottom, kButtonBottom);
    L::kpm_addConstraintWithItem(content, m_leftButton, KPMAttributeHeight, kButtonHeight);
    m_leftWidthContraint = L::kpm_ConstraintWithItem(content, m_leftButton, KPMAttributeWidth, kButtonWidth);
    L::addConstraint(content, m_leftWidthContraint);

    // A box filled by hand is fitted to its message when it opens.
    new ShowWatcher(window, [this] { fitAndCenter(); });

    connect(m_leftButton, &QAbstractButton::clicked, this, &MessageWindowController::leftButtonClick);
    connect(m_rightButton, &QAbstractButton::clicked, this, &MessageWindowController::rightButtonClick);
    return window;
}

void MessageWindowController::windowDidLoad()
{
    auto *window = static_cast<FullSizeWindow *>(this->window());
    m_messageField->setUseDefaultLinkAttribute(true);
    m_contentView->setBackGroundColor(Qt::white);
    window->setMiniBtnHidded(true);
    m_messageField->setFont(messageFont());
    m_messageField->setTextColor(QColor::fromRgbF(17 / 255.0f, 17 / 255.0f, 17 / 255.0f, 1.0f));
    GlobalFunction::setDefaultColorBtn(m_rightButton);
    GlobalFunction::setBorderColorBtn(m_leftButton);
    m_rightButton->setDefault(true);
    // Tab goes left to right, as the buttons stand; the box opens with the
    // focus (and its ring) on the default button, and Return presses the
    // button that has the focus.
    QWidget::setTabOrder(m_messageArea, m_leftButton);
    QWidget::setTabOrder(m_leftButton, m_rightButton);
    m_rightButton->setFocus(Qt::OtherFocusReason);
    // The value for a box closed without a button: the slots write 0 or 1, and a withdrawn
    // question its own code.
    m_resultCode = -1;
    // Applies a sheet setting made before the window existed, when setIsSheet had no constraint to
    // change.
    if (m_isSheet)
        m_titleHeightConstraint->setConstant(0);
    fitAndCenter();
}

// Works before and after the window is loaded: the flag is kept for windowDidLoad, and an existing
// constraint is changed at once. A later change needs fitAndCenter to resize the window.
void MessageWindowController::setIsSheet(bool sheet)
{
    m_isSheet = sheet;
    if (m_titleHeightConstraint)
        m_titleHeightConstraint->setConstant(sheet ? 0 : FullSizeWindow::kTitleBarHeight);
}

qint64 MessageWindowController::showMessageWithLeftDefault(const QString &message, const QString &windowTitle,
    qint64 messageIcon, const QString &rightButton, const QString &leftButton)
{
    std::unique_ptr<MessageWindowController> box(
        messageBoxWithMessage(message, windowTitle, messageIcon, rightButton, leftButton));
    // Has to come after the box is built, because windowDidLoad gives the default and the focus to
    // the right button.
    box->makeLeftButtonDefault();
    return box->runModal();
}

// Runs the box and asks stillApplies again at each tick of a timer. The ticks come from the modal
// run's event loop, so the function is called on this thread and should answer quickly.
qint64 MessageWindowController::runModalWhile(std::function<bool()> stillApplies)
{
    // Asked once beforehand, so a question that is already pointless does not flash up.
    if (stillApplies && !stillApplies()) {
        m_resultCode = MessageResultWithdrawn;
        return MessageResultWithdrawn;
    }
    // Calling window() here also makes sure the box is built before the timer looks at it.
    QPointer<QDialog> box = window();
    // A local timer: the lambda's reference to it holds because the timer, and with it the
    // connection, ends when this method returns.
    QTimer watch;
    if (stillApplies) {
        watch.setInterval(kStillAppliesInterval);
        connect(&watch, &QTimer::timeout, this, [this, box, &watch, stillApplies] {
            // A box that is gone or hidden has nothing left to withdraw, so stillApplies is not
            // even asked.
            if (!box || !box->isVisible() || stillApplies())
                return;
            // The work it asks about has ended: the question no longer applies.
            watch.stop();
            m_resultCode = MessageResultWithdrawn;
            // Ends the run below with the same code, so the caller can tell a withdrawn question
            // from an answer or a close.
            endModal(int(MessageResultWithdrawn));
        });
        watch.start();
    }
    const qint64 code = runModal();
    watch.stop();
    return code;
}

qint64 MessageWindowController::showMessageWhile(const QString &message, const QString &windowTitle,
    qint64 messageIcon, const QString &rightButton, const QString &leftButton,
    std::function<bool()> stillApplies)
{
    // An empty left title selects the one-button form, which is how AlertManager's messages
    // without a question arrive here.
    std::unique_ptr<MessageWindowController> box(leftButton.isEmpty()
            ? messageBoxWithMessage(message, windowTitle, messageIcon, rightButton)
            : messageBoxWithMessage(message, windowTitle, messageIcon, rightButton, leftButton));
    return box->runModalWhile(std::move(stillApplies));
}

void MessageWindowController::makeLeftButtonDefault()
{
    // Called for its effect: the buttons do not exist until the window is built.
    window();
    m_rightButton->setDefault(false);
    // An auto-default button becomes the default again when it gets the focus, so this is switched
    // off on the right button and on for the left one.
    m_rightButton->setAutoDefault(false);
    m_leftButton->setAutoDefault(true);
    m_leftButton->setDefault(true);
    m_leftButton->setFocus(Qt::OtherFocusReason);
}

// An unknown kind gives a null pixmap, so the box opens without a picture.
QPixmap MessageWindowController::getMessageDialogIcon(qint64 messageIcon)
{
    // Drawn for the sharpest screen, so the icon stays crisp on high-density displays.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    switch (messageIcon) {
    case MessageIconQuestion:
        return ImageStore::pixmap(QStringLiteral("question"), ratio);
    case MessageIconExclamation:
        return ImageStore::pixmap(QStringLiteral("exclamation"), ratio);
    case MessageIconSuccess:
        return ImageStore::pixmap(QStringLiteral("ok"), ratio);
    case MessageIconError:
        return ImageStore::pixmap(QStringLiteral("icon_error"), ratio);
    default:
        return {};
    }
}

// Measures the text in a document of its own, so no window is needed. The title is taken as plain
// text and markup would count as letters.
double MessageWindowController::getHeightByWidth(double width, const QString &title, const QFont &font)
{
    // An empty document still has the height of one line, so the empty text is answered
    // separately.
    if (title.isEmpty())
        return 0;
    // Laid out like the message field lays out its text (2 points inside each side).
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(title);
    // A width of 314 leaves 310 for the text. The lower limit of 1 matters because a negative text
    // width means "do not wrap" to QTextDocument.
    document.setTextWidth(std::max(1.0, width - 4));
    return document.size().height();
}

// Counts with the width the last fitAndCenter gave the field. windowDidLoad has done one, so the
// width is set even before the first message is.
qint64 MessageWindowController::rowForMessageTextField()
{
    window();
    const QFont font = messageFont();
    return DialogFrame::lineCount(
        getHeightByWidth(m_messageField->width(), m_messageField->stringValue(), font), font);
}

// Centres a one-line message on the icon; a longer one keeps its place level with the icon's top.
void MessageWindowController::updateMessageIconConstraint()
{
    window();
    if (rowForMessageTextField() != 1)
        return;
    // Half the icon is 24 and half of a message 20 high is 10, so the text starts 14 lower than
    // the icon does and their middles meet.
    m_topContraint->setConstant(kMessageTop + kIconSize / 2 - m_messageHeight->constant() / 2);
    fitAndCenter();
}

// Widens the right button if its title needs it. fitAndCenter treats both buttons by the same rule
// and then fits the window around them.
void MessageWindowController::updateButtonSize()
{
    window();
    const double width = m_rightWidthContraint->constant();
    const double fitted = m_rightButton->sizeHint().width();
    // A title that needs 118 makes the button 138 wide. The next call finds 118 below 138 and
    // leaves it, so repeated calls do not let the button grow.
    if (fitted > width)
        m_rightWidthContraint->setConstant(fitted + 20);
    fitAndCenter();
}

void MessageWindowController::leftButtonClick()
{
    // Recorded before the run ends, so that code running at the end already finds the answer.
    m_resultCode = 0;
    if (m_isSheet)
        endSheet(0);
    else
        endModal(0);
}

void MessageWindowController::rightButtonClick()
{
    m_resultCode = 1;
    if (m_isSheet)
        endSheet(1);
    else
        endModal(1);
}

// Sets the text alone. The window must have been loaded, and the box keeps its old size until the
// next fitAndCenter.
void MessageWindowController::setMessage(const QString &message)
{
    m_messageField->setStringValue(message);
}

// Works from the outside in and back: button widths give the window width, that gives the message
// width, that gives the message height, and that gives the window height. It can be called again
// at any time after the views exist.
void MessageWindowController::fitAndCenter()
{
    QDialog *window = this->window();
    // No title is cut, in any language: a button too narrow for its title
    // grows to it plus 20 (never narrower than the layout's width), and the
    // window grows when its buttons need more room than it has.
    for (const auto &[button, width] : {std::pair {m_rightButton.data(), m_rightWidthContraint},
             std::pair {m_leftButton.data(), m_leftWidthContraint}}) {
        const double fitted = button->sizeHint().width();
        if (fitted > width->constant())
            width->setConstant(fitted + 20);
    }
    double buttonsWidth = m_rightWidthContraint->constant();
    // isHidden tells whether the button itself was hidden. isVisible would not do, as it is false
    // for both buttons until the window is shown.
    if (!m_leftButton->isHidden())
        buttonsWidth += kButtonGap + m_leftWidthContraint->constant();
    // Two buttons of 220 need 220 + 12 + 220 + 60 = 512, so the window grows from 440 to 512 and
    // the message from 314 to 386.
    const int windowWidth = std::max(kWindowWidth, int(std::ceil(buttonsWidth + 2 * kSideInset)));
    const double fieldWidth = windowWidth - kMessageLeft - kSideInset;
    const double lineHeight = std::ceil(QFontMetricsF(m_messageField->font()).height());
    // At least one line high, so an empty message does not make the area collapse.
    double textHeight = std::max<double>(lineHeight, m_messageField->heightForWidth(int(fieldWidth)));
    const bool scrolls = textHeight > kMaxMessageHeight;
    double textWidth = fieldWidth;
    if (scrolls) {
        // Beside the scroll bar, and reachable by the keyboard to scroll.
        textWidth -= m_messageArea->verticalScrollBar()->sizeHint().width();
        // Measured again because the narrower text may wrap into more lines.
        textHeight = std::max<double>(lineHeight, m_messageField->heightForWidth(int(textWidth)));
    }
    m_messageArea->setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::NoFocus);
    // The field takes its full height while the scroll area around it is limited below; the
    // difference is what can be scrolled.
    m_messageField->setFixedSize(int(textWidth), int(std::ceil(textHeight)));
    m_messageHeight->setConstant(std::min<double>(textHeight, kMaxMessageHeight));
    const double titleHeight = m_titleHeightConstraint->constant();
    // The icon or the message, whichever reaches lower, decides where the space above the buttons
    // begins.
    const double contentBottom = titleHeight
        + std::max(kMessageTop + kIconSize, m_topContraint->constant() + m_messageHeight->constant());
    // Adds 24 + 32 + 20 = 76 below the content, so content ending at 100 makes a window 176 high.
    const int height = int(std::ceil(contentBottom + kMessageToButtons + kButtonHeight + kButtonBottom));
    window->setFixedSize(windowWidth, height);
    m_contentView->setGeometry(0, 0, windowWidth, height);
    // Places the views now, in the size just set, so that later readers of the field's width get
    // the new value.
    KPMLayoutConstraint::layoutSubtreeIfNeeded(m_contentView);
    // The height may have changed, so the window is centred anew after each fit.
    DialogFrame::centerOnScreen(window, windowWidth, height);
}

// Expects the message to be set already, because the icon step counts its lines. The left button
// is hidden or shown first, since the fit leaves a hidden button out of the width.
void MessageWindowController::buildButtons(
    const QString &rightButton, const QString &leftButton, bool twoButtons)
{
    m_rightButton->setText(rightButton);
    if (!twoButtons) {
        m_leftButton->setHidden(true);
        updateMessageIconConstraint();
        return;
    }
    m_leftButton->setText(leftButton);
    // An empty title hides the button even in the two-button form.
    m_leftButton->setHidden(leftButton.isEmpty());
    updateMessageIconConstraint();
    updateButtonSize();
}

// The caller owns the box returned. The call to window() comes first, because the views filled
// after it are created by it.
MessageWindowController *MessageWindowController::messageBoxWithMessage(
    const QString &message, const QString &windowTitle, qint64 messageIcon, const QString &rightButton)
{
    auto *box = new MessageWindowController;
    box->window()->setWindowTitle(windowTitle);
    box->m_messageIconView->setImage(getMessageDialogIcon(messageIcon));
    // Keeps the kind on the view, as it cannot be read back from the picture.
    box->m_messageIconView->setProperty("messageIcon", messageIcon);
    box->setMessage(message);
    box->buildButtons(rightButton, QString(), false);
    box->fitAndCenter();
    return box;
}

MessageWindowController *MessageWindowController::messageBoxWithMessage(const QString &message,
    const QString &windowTitle, qint64 messageIcon, const QString &rightButton, const QString &leftButton)
{
    auto *box = new MessageWindowController;
    box->window()->setWindowTitle(windowTitle);
    box->m_messageIconView->setImage(getMessageDialogIcon(messageIcon));
    box->m_messageIconView->setProperty("messageIcon", messageIcon);
    box->setMessage(message);
    box->buildButtons(rightButton, leftButton, true);
    // A message of several lines skips the fit in updateMessageIconConstraint, so the finished box
    // is fitted once more here.
    box->fitAndCenter();
    return box;
}

qint64 MessageWindowController::showMessage(
    const QString &message, const QString &windowTitle, qint64 messageIcon, const QString &rightButton)
{
    // Held by a unique_ptr, so the box is deleted when the run returns its code.
    std::unique_ptr<MessageWindowController> box(
        messageBoxWithMessage(message, windowTitle, messageIcon, rightButton));
    return box->runModal();
}

qint64 MessageWindowController::showMessage(const QString &message, const QString &windowTitle,
    qint64 messageIcon, const QString &rightButton, const QString &leftButton)
{
    std::unique_ptr<MessageWindowController> box(
        messageBoxWithMessage(message, windowTitle, messageIcon, rightButton, leftButton));
    return box->runModal();
}

// Returns at once, unlike the modal functions. The box therefore lives on the heap and is deleted
// by the lambda that gets the answer.
void MessageWindowController::beginSheetWindowTitleMessageMessageIconRightButtonCompletionHandler(
    QWidget *parentWindow, const QString &windowTitle, const QString &message, qint64 messageIcon,
    const QString &rightButton, std::function<void(qint64 code)> completionHandler)
{
    auto *box = new MessageWindowController;
    // Set before window() loads the views, so that windowDidLoad already leaves out the title
    // strip.
    box->setIsSheet(true);
    box->window()->setWindowTitle(windowTitle);
    box->setSheetWindow(parentWindow);
    box->m_messageIconView->setImage(getMessageDialogIcon(messageIcon));
    box->m_messageIconView->setProperty("messageIcon", messageIcon);
    box->setMessage(message);
    box->buildButtons(rightButton, QString(), false);
    box->fitAndCenter();
    box->beginSheet(parentWindow, [box, completionHandler](int code) {
        // The handler may be empty. It runs before the box is given up.
        if (completionHandler)
            completionHandler(code);
        // Deleted later, from the event loop, because this lambda may still be running inside a
        // call made by the box itself.
        box->deleteLater();
    });
}
