/*
 * Builds and runs the small modal window that tells the user to unlock the device and tap Trust.
 * loadWindow creates the widgets and the layout without texts; windowDidLoad then fills in the
 * localized texts, focus, tab order and link, and sizes the window to the result. The static
 * showLockDeviceWindow ties this together with a controller on its own stack, and AlertManager
 * reaches it through a registered handler.
 */
#include "LockDeviceWinCtr.h"

#include "private/ConnectScreenParts.h"

#include "AppUI/AlertManager.h"
#include "AppUI/FullSizeWindow.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/KUIView.h"
#include "Controls/QKColorButton.h"

#include "AppKit/LabelFactory.h"
#include "Foundation/Localizable.h"
#include "Foundation/ObjCFormat.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

using namespace ConnectScreenParts;

namespace {
// Window width in pixels. The texts get kWidth - 60 = 380, which is what the column's left and
// right margins of 30 leave.
constexpr int kWidth = 440;
} // namespace

LockDeviceWinCtr::LockDeviceWinCtr(QObject *parent)
    : WindowController(parent)
{
    // The close button ends the modal loop as OK does.
    setCloseCode(0);
}

KUILinkTextField *LockDeviceWinCtr::unLockField() const
{
    return m_unLockField;
}

int LockDeviceWinCtr::showLockDeviceWindow()
{
    // A local controller is enough because runModal does not return until the window has ended.
    LockDeviceWinCtr controller;
    QDialog *window = controller.window();
    // The size has to be settled before the move, which centres by half the width and height: on a
    // free area of 1920 x 1040 at the origin, a window of 440 x 200 goes to (739, 419).
    window->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(
            screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
    return controller.runModal();
}

void LockDeviceWinCtr::registerWithAlertManager()
{
    // The handler captures nothing and ignores the device it is given, so it can be called long
    // after registration.
    AlertManager::setLockDeviceWindowHandler([](const IOSDevicePtr &) { showLockDeviceWindow(); });
}

void LockDeviceWinCtr::okBtnClicked()
{
    endModal(0);
    close();
}

QDialog *LockDeviceWinCtr::loadWindow()
{
    auto *window = new FullSizeWindow;
    window->setObjectName(QStringLiteral("LockDeviceWinCtr"));
    auto *content = new KUIView(window);
    content->setObjectName(QStringLiteral("contentView"));
    content->setCornerRadius({5, 5});
    content->setBorderWidth(1);
    content->setBorderColor(QColor(0, 0, 0, 40));
    content->setBackGroundColor(Qt::white);
    m_content = content;
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);

    m_titleFeild = LabelFactory::make(content, "titleFeild",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(14, 2)).color(QColor(17, 17, 17)));
    m_titleTip = LabelFactory::make(content, "titleTip",
        LabelStyle().wordWrap(true).font(GlobalFunction::getFontWithSize(12, 0)).color(tipColor()));
    m_unLockField = linkField(content, "unLockField");
    m_leftButton = new QKColorButton(content);
    m_leftButton->setObjectName(QStringLiteral("leftButton"));
    m_leftButton->setFixedSize(100, 32);
    connect(m_leftButton, &QAbstractButton::clicked, this, &LockDeviceWinCtr::okBtnClicked);
    // The members are QPointers of different classes; the casts give the braced list the single
    // element type it needs.
    for (QWidget *field : {static_cast<QWidget *>(m_titleFeild), static_cast<QWidget *>(m_titleTip),
             static_cast<QWidget *>(m_unLockField)})
        field->setFixedWidth(kWidth - 60);

    auto *column = new QVBoxLayout(content);
    // The content view fills the whole window, title bar area included, so the top margin clears
    // that bar first.
    column->setContentsMargins(30, FullSizeWindow::kTitleBarHeight + 10, 30, 20);
    column->setSpacing(6);
    column->addWidget(m_titleFeild);
    column->addSpacing(10);
    column->addWidget(m_titleTip);
    column->addWidget(m_unLockField);
    column->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_leftButton);
    column->addLayout(buttons);
    window->setFixedWidth(kWidth);
    return window;
}

void LockDeviceWinCtr::windowDidLoad()
{
    // Valid only as long as loadWindow creates a FullSizeWindow.
    auto *frame = static_cast<FullSizeWindow *>(window());
    frame->setMiniBtnHidded(true);
    m_titleFeild->setText(NSLocalizedString(QStringLiteral("Please unlock the device and tap Trust.")));
    m_titleTip->setText(formatObjC(QStringLiteral("%@\n1. %@"),
        {NSLocalizedString(QStringLiteral("Notes:")),
            NSLocalizedString(
                QStringLiteral("If you don't see the Trust prompt, please re-plug your phone."))}));
    m_leftButton->setText(NSLocalizedString(QStringLiteral("OK")));
    GlobalFunction::setDefaultColorBtn(m_leftButton);
    m_leftButton->setDefault(true);
    // OK first: Return answers the window, Tab reaches the link.
    m_leftButton->setFocus();
    QWidget::setTabOrder(m_leftButton, m_unLockField);
    drawThemeLink(m_unLockField,
        formatObjC(QStringLiteral("2. %@"),
            {NSLocalizedString(
                QStringLiteral("If you forgot the lock screen passcode, then you can try Zenoa >>"))}),
        NSLocalizedString(QStringLiteral("Zenoa >>")), [] { openZenoa(); });
    // The labels were empty when the layout was built; the wrapped texts now decide the height,
    // while the width stays fixed.
    frame->adjustSize();
}
