/*
 * Shows a modal box with an icon, a message and up to three buttons, and answers with the index of
 * the button clicked. showWithIcon() keeps a controller on the stack for the length of the run;
 * setup() loads the window, measures the message, derives the window height from it and then
 * places the buttons by plain geometry. Buttons are appended to m_buttons and none are removed, so
 * setup() is to be run once per controller.
 */
#include "QKTipWindowController.h"

#include "FullSizeWindow.h"
#include "MessageWindowController.h"
#include "private/DialogFrame.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace {
constexpr int kWindowWidth = 460;
constexpr int kSide = 30;
constexpr int kIcon = 48;
constexpr int kTop = FullSizeWindow::kTitleBarHeight + 24;
constexpr int kMessageLeft = 96;
constexpr int kButtonHeight = 32;
constexpr int kButtonWidth = 100;
constexpr int kGap = 12;
constexpr int kBottom = 20;
} // namespace

QKTipWindowController::QKTipWindowController(QObject *parent)
    : WindowController(parent)
{ }

QKTipWindowController::~QKTipWindowController() = default;

QDialog *QKTipWindowController::loadWindow()
{
    auto *window = new FullSizeWindow;
    window->setObjectName(QStringLiteral("QKTipWindowController"));
    window->setMiniBtnHidded(true);
    m_contentView = DialogFrame::addContentView(window);
    m_icon = new QKImageView(m_contentView);
    m_message = new QLabel(m_contentView);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setWordWrap(true);
    // Set while loading, because setup() measures the message height with this font.
    m_message->setFont(GlobalFunction::getFontWithSize(14, 2));
    m_message->setStyleSheet(QStringLiteral("color: #111111;"));
    return window;
}

// Returned in title order, so a position in the list equals the code its button answers with.
QList<QKColorButton *> QKTipWindowController::buttons() const
{
    QList<QKColorButton *> result;
    for (const auto &button : m_buttons)
        result.append(button.data());
    return result;
}

void QKTipWindowController::setup(
    qint64 messageIcon, const QString &message, const QStringList &buttonTitleArr, qint64 defaultButtonIndex)
{
    QDialog *window = this->window();
    m_icon->setImage(MessageWindowController::getMessageDialogIcon(messageIcon));
    m_message->setText(message);
    // Titles after the third are ignored; an empty list gives a box without buttons.
    const qint64 count = std::min<qint64>(3, buttonTitleArr.size());
    // An index outside the range falls back to the first button: with two titles, 2 becomes 0.
    if (defaultButtonIndex <= 0 || defaultButtonIndex >= count)
        defaultButtonIndex = 0;

    const int messageWidth = kWindowWidth - kMessageLeft - kSide;
    // At least as tall as the icon, so a short message, which QLabel centres vertically by
    // default, lines up with the icon's middle.
    const int messageHeight = std::max(m_message->heightForWidth(messageWidth), kIcon);
    const int height = kTop + std::max(kIcon, messageHeight) + 24 + kButtonHeight + kBottom;
    window->setFixedSize(kWindowWidth, height);
    m_contentView->setGeometry(0, 0, kWindowWidth, height);
    m_contentView->setBackGroundColor(Qt::white);
    m_icon->setGeometry(kSide, kTop, kIcon, kIcon);
    m_message->setGeometry(kMessageLeft, kTop, messageWidth, messageHeight);

    // Buttons are laid out from right to left, so index 0 is the rightmost. At the normal width
    // the first covers 330 to 430 and the second 218 to 318.
    int right = kWindowWidth - kSide;
    for (qint64 i = 0; i < count; ++i) {
        auto *button = new QKColorButton(buttonTitleArr.at(i), m_contentView);
        button->setObjectName(QStringLiteral("button%1").arg(i));
        if (i == defaultButtonIndex) {
            GlobalFunction::setDefaultColorBtn(button);
            button->setDefault(true);
        } else {
            GlobalFunction::setBorderColorBtn(button);
            // Focused, it takes Return from the default button.
            button->setAutoDefault(true);
        }
        const int needed
            = int(std::ceil(QFontMetricsF(button->titleFont()).horizontalAdvance(button->text())));
        // A title needing 120 gets a button 140 wide; one needing 100 or less keeps 100.
        const int width = needed > kButtonWidth ? needed + 20 : kButtonWidth;
        button->setGeometry(right - width, height - kBottom - kButtonHeight, width, kButtonHeight);
        right -= width + kGap;
        // The index is captured by value, so each button keeps its own answer after the loop moves
        // on.
        connect(button, &QAbstractButton::clicked, this, [this, i] { endModal(int(i)); });
        m_buttons.append(button);
    }
    DialogFrame::centerOnScreen(window, kWindowWidth, height);
}

qint64 QKTipWindowController::showWithIcon(
    qint64 messageIcon, const QString &message, const QStringList &buttonTitleArr, qint64 defaultButtonIndex)
{
    QKTipWindowController controller;
    controller.setup(messageIcon, message, buttonTitleArr, defaultButtonIndex);
    return controller.runModal();
}
