#include "MainWindow.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
{
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_shouldClose && !m_shouldClose()) {
        event->ignore();
        return;
    }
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
