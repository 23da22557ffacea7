/*
 * Draws a frameless dialog with rounded corners and lets its background drag it. The button
 * setters keep a flag for the getters and pass the change to the WindowFrame. Escape and the close
 * call meet in closeEvent, which announces the close and then ends the dialog's run.
 */
#include "FullSizeWindow.h"

#include "WindowFrame.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPainterPath>

FullSizeWindow::FullSizeWindow(QWidget *parent)
    : QDialog(parent)
    , m_frame(new WindowFrame(this, kTitleBarHeight))
{
    // Comes after m_frame is made, because the button setters in config use it.
    config();
}

void FullSizeWindow::config()
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    // Leaves the area outside the rounded corners transparent; paintEvent fills the rest.
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFullScreenBtnHidded(true);
    setMiniBtnHidded(false);
    setCloseBtnHidded(false);
}

void FullSizeWindow::setCloseBtnHidded(bool hidden)
{
    m_closeBtnHidded = hidden;
    m_frame->setButtonHidden(WindowFrame::CloseButton, hidden);
}

void FullSizeWindow::setMiniBtnHidded(bool hidden)
{
    m_miniBtnHidded = hidden;
    m_frame->setButtonHidden(WindowFrame::MiniaturizeButton, hidden);
}

void FullSizeWindow::setFullScreenBtnHidded(bool hidden)
{
    m_fullScreenBtnHidded = hidden;
    m_frame->setButtonHidden(WindowFrame::ZoomButton, hidden);
}

QAbstractButton *FullSizeWindow::standardWindowButton(StandardButton which) const
{
    // The cast goes by number, so both enums must list their buttons in the same order.
    return m_frame->button(WindowFrame::StandardButton(which));
}

void FullSizeWindow::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void FullSizeWindow::reject()
{
    // QDialog's own reject would hide the dialog without passing through closeEvent, and
    // windowWillClose would not be sent.
    close();
}

void FullSizeWindow::closeEvent(QCloseEvent *event)
{
    // Sent while the dialog is still up, before done hides it.
    Q_EMIT windowWillClose();
    // End the run here rather than through reject(), so that every close
    // reads as a close (and never as the dialog's "rejected" answer).
    if (isVisible())
        QDialog::done(QDialog::Rejected);
    event->accept();
}

void FullSizeWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, palette().color(QPalette::Window));
}

void FullSizeWindow::mousePressEvent(QMouseEvent *event)
{
    // The drag helper sees the mouse first; what it does not take goes on to QDialog.
    if (!m_drag.press(this, event))
        QDialog::mousePressEvent(event);
}

void FullSizeWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QDialog::mouseMoveEvent(event);
}

void FullSizeWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag.release(this, event))
        QDialog::mouseReleaseEvent(event);
}
