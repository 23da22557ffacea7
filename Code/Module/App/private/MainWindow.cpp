#include "MainWindow.h"

#include "AppUI/WindowFrame.h"

#include <QCloseEvent>

MainWindow::MainWindow(int titleBarHeight, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_frame(new WindowFrame(this, titleBarHeight))
{
    // No full-screen entry: the zoom button stays hidden, as in the menu.
    m_frame->setButtonHidden(WindowFrame::ZoomButton, true);
    m_frame->setResizable(true);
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
