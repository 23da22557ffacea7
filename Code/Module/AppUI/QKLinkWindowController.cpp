/*
 * Shows a modal box with an icon, a text whose link part opens a URL, and one OK button. The
 * static entry point puts a controller on the stack, and the instance method fills it, lays it out
 * and stays in runModal() until the box closes. Positions are held in constraint objects created
 * with the window. Setting the text must come before the layout steps, because the text height
 * decides where the text sits beside the icon and how tall the window becomes. Icon pictures and
 * text measuring are borrowed from MessageWindowController.
 */
#include "QKLinkWindowController.h"

#include "FullSizeWindow.h"
#include "MessageWindowController.h"
#include "private/DialogFrame.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/KUILinkTextField.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"
#include "Controls/QKImageView.h"

#include "AppKit/Workspace.h"
#include "Foundation/Localizable.h"

#include <QFontMetricsF>

#include <cmath>

namespace {
constexpr int kWindowWidth = 440;
constexpr double kSide = 30;
constexpr double kIcon = 48;
// Tops are measured from the window's own top edge, since the content view starts at 0,0, so the
// title bar height has to be included.
constexpr double kIconTop = FullSizeWindow::kTitleBarHeight + 24;
// The icon ends at 30 + 48 = 78, which leaves a gap of 18 before the text.
constexpr double kTipLeft = 96;
constexpr double kButtonHeight = 32;
constexpr double kButtonWidth = 100;
constexpr double kBottom = 20;
} // namespace

QKLinkWindowController::QKLinkWindowController(QObject *parent)
    : WindowController(parent)
{ }

QKLinkWindowController::~QKLinkWindowController() = default;

QDialog *QKLinkWindowController::loadWindow()
{
    auto *window = new FullSizeWindow;
    window->setObjectName(QStringLiteral("QKLinkWindowController"));
    m_contentView = DialogFrame::addContentView(window);

    m_iconView = new QKImageView(m_contentView);
    m_iconView->setObjectName(QStringLiteral("iconView"));
    m_showTipLabel = new KUILinkTextField(m_contentView);
    m_showTipLabel->setObjectName(QStringLiteral("showTipLabel"));
    m_okButton = new QKColorButton(m_contentView);
    m_okButton->setObjectName(QStringLiteral("okButton"));

    using L = KPMLayoutConstraint;
    QWidget *content = m_contentView;
    L::kpm_addConstraintWithItem(content, m_iconView, KPMAttributeLeading, kSide);
    L::kpm_addConstraintsWithItem(content, m_iconView, {kIcon, kIcon});
    // Kept as a member because the text's top and the window height are both worked out from this
    // constant.
    m_iconTopContrain = L::kpm_ConstraintWithItem(content, m_iconView, KPMAttributeTop, kIconTop);
    L::addConstraint(content, m_iconTopContrain);
    L::kpm_addConstraintWithItem(content, m_showTipLabel, KPMAttributeLeading, kTipLeft);
    L::kpm_addConstraintWithItem(content, m_showTipLabel, KPMAttributeTrailing, kSide);
    m_tipTopContrain = L::kpm_ConstraintWithItem(content, m_showTipLabel, KPMAttributeTop, kIconTop);
    L::addConstraint(content, m_tipTopContrain);
    // The 20 is only a starting value; fitAndCenter() replaces it with the measured height.
    m_tipHeight = L::kpm_ConstraintWithItem(content, m_showTipLabel, KPMAttributeHeight, 20);
    L::addConstraint(content, m_tipHeight);
    L::kpm_addConstraintWithItem(content, m_okButton, KPMAttributeTrailing, kSide);
    L::kpm_addConstraintWithItem(content, m_okButton, KPMAttributeBottom, kBottom);
    L::kpm_addConstraintsWithItem(content, m_okButton, {kButtonWidth, kButtonHeight});

    connect(m_okButton, &QAbstractButton::clicked, this, &QKLinkWindowController::okButtonAction);
    return window;
}

void QKLinkWindowController::windowDidLoad()
{
    // The cast holds because loadWindow() creates a FullSizeWindow.
    static_cast<FullSizeWindow *>(window())->setMiniBtnHidded(true);
    m_okButton->setText(NSLocalizedString(QStringLiteral("OK")));
    GlobalFunction::setDefaultColorBtn(m_okButton);
    m_okButton->setDefault(true);
    m_contentView->setBackGroundColor(Qt::white);
    // The font must be in place before fitAndCenter(), which takes the minimum text height from
    // it.
    m_showTipLabel->setFont(GlobalFunction::getFontWithSize(14, 0));
    fitAndCenter();
}

void QKLinkWindowController::showWindowWithIcon(
    qint64 messageIcon, const QString &normalString, const QString &linkString, const QUrl &url)
{
    QKLinkWindowController controller;
    controller.window();
    controller.showWindowWithIconNormalStringLinkStringWithUrl(messageIcon, normalString, linkString, url);
}

void QKLinkWindowController::showWindowWithIconNormalStringLinkStringWithUrl(
    qint64 messageIcon, const QString &normalString, const QString &linkString, const QUrl &url)
{
    // The views are created with the window, so it has to be loaded before they are filled.
    window();
    m_iconView->setImage(getMessageDialogIcon(messageIcon));
    const QColor linkColor = ColorManager::mainColor();
    // The handler holds its own copy of the URL. Clicking the link does not end the modal run.
    m_showTipLabel->drawLinkTextFiledAttributedLinkStringTextColorUnderlineColorFontWithBlock(
        AttributedString(normalString), linkString, linkColor, linkColor,
        GlobalFunction::getFontWithSize(14, 0), [url] { Workspace::openURL(url); });
    updateMessageIconConstraint();
    // OK has the focus, so Return closes the box; the link is reached by Tab.
    QWidget::setTabOrder(m_okButton, m_showTipLabel);
    m_okButton->setFocus(Qt::OtherFocusReason);
    runModal();
}

void QKLinkWindowController::okButtonAction()
{
    endModal(0);
}

QPixmap QKLinkWindowController::getMessageDialogIcon(qint64 messageIcon)
{
    return MessageWindowController::getMessageDialogIcon(messageIcon);
}

double QKLinkWindowController::getHeightByWidth(const QString &title, const QFont &font, double width)
{
    // The argument order differs: the width comes last here and first in MessageWindowController.
    return MessageWindowController::getHeightByWidth(width, title, font);
}

qint64 QKLinkWindowController::rowForMessageTextField()
{
    window();
    const QFont font = GlobalFunction::getFontWithSize(14, 2);
    return DialogFrame::lineCount(
        getHeightByWidth(m_showTipLabel->stringValue(), font, m_showTipLabel->width()), font);
}

// Runs the layout twice. The first pass gives the label its real width, which the line count
// reads; the second resizes the window for the text's new top.
void QKLinkWindowController::updateMessageIconConstraint()
{
    fitAndCenter();
    // For one line, the text's middle is put level with the icon's. With a text height of 20 the
    // top moves down by 48 / 2 - 20 / 2 = 14 from the icon's top.
    if (rowForMessageTextField() > 1)
        m_tipTopContrain->setConstant(m_iconTopContrain->constant());
    else
        m_tipTopContrain->setConstant(
            m_iconTopContrain->constant() + kIcon / 2 - m_tipHeight->constant() / 2);
    fitAndCenter();
}

void QKLinkWindowController::fitAndCenter()
{
    QDialog *window = this->window();
    const double fieldWidth = kWindowWidth - kTipLeft - kSide;
    const double lineHeight = std::ceil(QFontMetricsF(m_showTipLabel->font()).height());
    // The text gets 440 - 96 - 30 = 314 in width. Its height is at least one line of the label's
    // font, so an empty text still takes up a line.
    m_tipHeight->setConstant(std::max<double>(lineHeight, m_showTipLabel->heightForWidth(int(fieldWidth))));
    // Whichever reaches lower, icon or text, sets the height. A text 100 high starting level with
    // the icon's top gives that top + 100 + 24 + 32 + 20.
    const double contentBottom = std::max(
        m_iconTopContrain->constant() + kIcon, m_tipTopContrain->constant() + m_tipHeight->constant());
    const int height = int(std::ceil(contentBottom + 24 + kButtonHeight + kBottom));
    window->setFixedSize(kWindowWidth, height);
    m_contentView->setGeometry(0, 0, kWindowWidth, height);
    // Applies the constraints at once, so that callers can read the label's width as soon as this
    // returns.
    KPMLayoutConstraint::layoutSubtreeIfNeeded(m_contentView);
    DialogFrame::centerOnScreen(window, kWindowWidth, height);
}
