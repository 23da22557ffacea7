/*
 * Supplies the browser's frameless dialog, places it over the application and swaps the view it
 * shows. The dialog's margin-free layout makes the current view fill it. m_contentView is a
 * QPointer, so a view destroyed elsewhere reads as null here.
 */
#include "PreViewWindowController.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int DefaultWidth = 1000;
constexpr int DefaultHeight = 660;
} // namespace

PreViewWindowController::PreViewWindowController(QObject *parent)
    : WindowController(parent)
{ }

// The content goes with the window; its view controller sees it gone.
PreViewWindowController::~PreViewWindowController() = default;

QDialog *PreViewWindowController::loadWindow()
{
    auto *dialog = new QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setObjectName(QStringLiteral("PreViewWindowController"));
    dialog->setAutoFillBackground(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, QColor(24, 26, 29));
    dialog->setPalette(palette);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return dialog;
}

QRect PreViewWindowController::mainWindowFrame()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("MainWindow") && w->isVisible())
            return w->geometry();
    }
    if (QWidget *active = QApplication::activeWindow(); active && active->isVisible())
        return active->geometry();
    // With no usable window, a 1000 × 660 frame is centred on the primary screen. An available
    // area of 1920 × 1080 at the origin puts its top left corner at (460, 210).
    QRect frame(0, 0, DefaultWidth, DefaultHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    return frame;
}

void PreViewWindowController::setFrameOfMainWindow()
{
    window()->setGeometry(mainWindowFrame());
}

void PreViewWindowController::setContentView(QWidget *view)
{
    QDialog *dialog = window();
    if (m_contentView == view)
        return;
    // The old view is detached only while it is still the dialog's child; one that has moved to
    // another parent is left alone. Without a parent it is no longer deleted with the dialog, so
    // its holder must delete it.
    if (m_contentView && m_contentView->parentWidget() == dialog) {
        dialog->layout()->removeWidget(m_contentView);
        m_contentView->hide();
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (!view)
        return;
    dialog->layout()->addWidget(view);
    view->show();
    // Focus later given to the dialog itself is passed on to the view.
    dialog->setFocusProxy(view);
    view->setFocus();
}
