#include "MainWindow.h"

#include "AppUI/WindowFrame.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QShortcut>

MainWindow::MainWindow(int titleBarHeight, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_frame(new WindowFrame(this, titleBarHeight))
{
    // No full-screen entry: the zoom button stays hidden, as in the menu.
    m_frame->setButtonHidden(WindowFrame::ZoomButton, true);
    m_frame->setResizable(true);
    // The close and minimize buttons from the keyboard: Ctrl+W (and the
    // desktop's own close key) and Ctrl+M press them, so the window takes
    // the same road as after a click (a close still asks).
    QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    if (!closeKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_W)))
        closeKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_W));
    const struct
    {
        const char *name;
        QList<QKeySequence> keys;
        WindowFrame::StandardButton button;
    } keys[] = {{"closeWindowShortcut", closeKeys, WindowFrame::CloseButton},
        {"minimizeWindowShortcut", {QKeySequence(Qt::CTRL | Qt::Key_M)}, WindowFrame::MiniaturizeButton}};
    for (const auto &key : keys) {
        auto *shortcut = new QShortcut(this);
        shortcut->setKeys(key.keys);
        shortcut->setObjectName(QString::fromLatin1(key.name));
        QAbstractButton *button = m_frame->button(key.button);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_shouldClose && !m_shouldClose()) {
        event->ignore();
        return;
    }
    if (m_willClose)
        m_willClose();
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const bool minimized = isMinimized();
        if (minimized != m_minimized) {
            m_minimized = minimized;
            if (m_minimizedChanged)
                m_minimizedChanged(minimized);
        }
    }
    QWidget::changeEvent(event);
}
