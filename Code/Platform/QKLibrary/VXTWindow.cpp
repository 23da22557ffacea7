/*
 * Runs a frameless dialog that paints its own rounded background and stands in for the native
 * title bar with three buttons and dragging. The constructor makes the buttons, and the other
 * methods reach them by index (0 close, 1 minimise, 2 zoom), so that order must hold. Their
 * positions are worked out again after a resize or a change of the title offsets. A left press
 * stores where the window was grabbed, and later moves depend on that stored offset.
 */
#include "VXTWindow.h"

#include "AppKit/ImageStore.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

VXTWindow::VXTWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Needed for the rounded corners: the pixels outside the painted path stay transparent instead
    // of showing a filled rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    const char *const names[3] = {"window_close", "window_mini", "window_full"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        // Clicking or tabbing never moves the keyboard focus from the dialog's content to these
        // buttons.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(ImageStore::icon(QString::fromLatin1(names[i]) + QStringLiteral("_n")));
        button->setIconSize(QSize(12, 12));
        button->setFixedSize(14, 14);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        m_buttons[i] = button;
    }
    connect(m_buttons[0], &QToolButton::clicked, this, &QDialog::close);
    connect(m_buttons[1], &QToolButton::clicked, this, &QWidget::showMinimized);
    // The state is read at click time, so the same button both maximises and restores.
    connect(m_buttons[2], &QToolButton::clicked, this,
        [this] { isMaximized() ? showNormal() : showMaximized(); });
    placeButtons();
}

void VXTWindow::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    update();
}

void VXTWindow::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void VXTWindow::setCloseButtonEnabled(bool enabled)
{
    // A disabled button emits no clicked signal, so this blocks the action; the icon is swapped
    // separately to match.
    m_buttons[0]->setEnabled(enabled);
    m_buttons[0]->setIcon(
        ImageStore::icon(enabled ? QStringLiteral("window_close_n") : QStringLiteral("window_close_d")));
}

void VXTWindow::setMiniaturizeButtonEnabled(bool enabled)
{
    m_buttons[1]->setEnabled(enabled);
    m_buttons[1]->setIcon(
        ImageStore::icon(enabled ? QStringLiteral("window_mini_n") : QStringLiteral("window_mini_d")));
}

void VXTWindow::setZoomButtonEnabled(bool enabled)
{
    m_buttons[2]->setEnabled(enabled);
    m_buttons[2]->setIcon(
        ImageStore::icon(enabled ? QStringLiteral("window_full_n") : QStringLiteral("window_full_d")));
}

void VXTWindow::setTitleOffsets(int top, int left)
{
    m_titleTop = top;
    m_titleLeft = left;
    placeButtons();
}

void VXTWindow::placeButtons()
{
    for (int i = 0; i < 3; ++i) {
        // Steps of 20 with buttons 14 wide leave gaps of 6: a left offset of 12 gives x = 12, 32
        // and 52.
        m_buttons[i]->move(m_titleLeft + i * 20, m_titleTop);
        m_buttons[i]->raise();
    }
}

void VXTWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

void VXTWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, m_backgroundColor);
}

void VXTWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Both points are in screen coordinates. Grabbing at (500, 300) with the window at (400,
        // 250) stores (100, 50); a pointer at (520, 310) then puts the window at (420, 260).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void VXTWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Move events carry the held buttons in buttons(); button() is NoButton for them.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}
