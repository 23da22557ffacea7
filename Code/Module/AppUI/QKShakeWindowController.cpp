/*
 * Asks whether to retry a firmware download, in a fixed-size modal box. showShakeWindow() loads
 * the window, sets the texts and runs the box. The two click handlers decide how it ends:
 * cancelling ends the run directly, while retrying first checks the network and, without a
 * connection, shakes the window and lets the modal run go on. Each handler that ends the run
 * passes endModal() the same number it stores in m_resultCode.
 */
#include "QKShakeWindowController.h"

#include "QKShakeWindow.h"
#include "private/DialogFrame.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"

#include "QKBaseLib/Helper.h"
#include "Foundation/Localizable.h"

#include <QLabel>

namespace {
constexpr int kWidth = 440;
constexpr int kHeight = 190;
constexpr int kSide = 30;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 32;
} // namespace

QKShakeWindowController::QKShakeWindowController(QObject *parent)
    : WindowController(parent)
{ }

QKShakeWindowController::~QKShakeWindowController() = default;

QKShakeWindow *QKShakeWindowController::shakeWindow()
{
    // Valid because loadWindow() creates a QKShakeWindow.
    return static_cast<QKShakeWindow *>(window());
}

QDialog *QKShakeWindowController::loadWindow()
{
    auto *window = new QKShakeWindow;
    window->setObjectName(QStringLiteral("QKShakeWindowController"));
    window->setFixedSize(kWidth, kHeight);
    m_contentView = DialogFrame::addContentView(window);
    m_contentView->setGeometry(0, 0, kWidth, kHeight);

    m_contentText = new QLabel(m_contentView);
    m_contentText->setObjectName(QStringLiteral("contentText"));
    m_contentText->setWordWrap(true);
    m_contentText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_contentText->setGeometry(kSide, FullSizeWindow::kTitleBarHeight + 16, kWidth - 2 * kSide, 72);
    m_cancelButton = new QKColorButton(m_contentView);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Return presses the focused button; Try Again while neither has the focus.
    m_cancelButton->setAutoDefault(true);
    m_sureButton = new QKColorButton(m_contentView);
    m_sureButton->setObjectName(QStringLiteral("sureButton"));
    m_sureButton->setDefault(true);
    m_sureButton->setGeometry(
        kWidth - kSide - kButtonWidth, kHeight - 20 - kButtonHeight, kButtonWidth, kButtonHeight);
    // Sits left of the other button with a gap of 12: it covers 198 to 298, and the other starts
    // at 440 - 30 - 100 = 310.
    m_cancelButton->setGeometry(
        kWidth - kSide - 2 * kButtonWidth - 12, kHeight - 20 - kButtonHeight, kButtonWidth, kButtonHeight);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &QKShakeWindowController::cancelClick);
    connect(m_sureButton, &QAbstractButton::clicked, this, &QKShakeWindowController::sureClick);
    return window;
}

void QKShakeWindowController::windowDidLoad()
{
    m_contentView->setBackGroundColor(Qt::white);
    shakeWindow()->setMiniBtnHidded(true);
    m_contentText->setFont(GlobalFunction::getFontWithSize(14, 0));
    QPalette palette = m_contentText->palette();
    palette.setColor(QPalette::WindowText, QColor(17, 17, 17));
    m_contentText->setPalette(palette);
    GlobalFunction::setDefaultColorBtn(m_sureButton);
    // Stays -1 until a button is accepted, so it differs from both button answers.
    m_resultCode = -1;
}

void QKShakeWindowController::cancelClick()
{
    m_resultCode = 0;
    endModal(0);
}

void QKShakeWindowController::sureClick()
{
    // The network is checked anew on each click, so the same box can be accepted once the
    // connection is back.
    if (Helper::isConnectNetwork()) {
        m_resultCode = 1;
        endModal(1);
        return;
    }
    // No endModal() here: the box stays up and m_resultCode is left as it was.
    shakeWindow()->beginShakeAnimation();
}

qint64 QKShakeWindowController::showShakeWindow()
{
    QKShakeWindowController controller;
    // Loads the window first, because the label and buttons used below are created with it.
    controller.window();
    controller.m_contentText->setText(NSLocalizedString(QStringLiteral(
        "Failed to download firmware package! Please check your Internet connection and try again.")));
    controller.m_cancelButton->setText(NSLocalizedString(QStringLiteral("Cancel")));
    controller.m_sureButton->setText(NSLocalizedString(QStringLiteral("Try Again")));
    QDialog *window = controller.window();
    DialogFrame::centerOnScreen(window, kWidth, kHeight);
    return controller.runModal();
}
