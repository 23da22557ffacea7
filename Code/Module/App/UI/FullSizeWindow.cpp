/*
 * Builds a frameless dialog that paints its own rounded background and carries its own close,
 * miniaturize and zoom buttons. The constructor creates and connects the buttons, then lets
 * config() set the starting state; changes of button visibility or window size lead back to
 * placeButtons(). The close button and reject() both go through closeEvent(), which announces the
 * close and ends the dialog. Mouse events are offered to m_drag first and reach QDialog only when
 * it declines them.
 */
#include "FullSizeWindow.h"

#include "private/TitleBarButton.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

// The group of standard buttons; repaints them as the pointer enters and leaves.
class TitleButtonGroup : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Entering a button from outside also enters the group, so all buttons redraw together; the
    // event still goes on to QWidget.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            for (QWidget *child : findChildren<QWidget *>())
                child->update();
        }
        return QWidget::event(event);
    }
};

} // namespace

FullSizeWindow::FullSizeWindow(QWidget *parent)
    : QDialog(parent)
{
    m_buttonBox = new TitleButtonGroup(this);
    auto *layout = new QHBoxLayout(m_buttonBox);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The order must match the StandardButton values, since those index m_buttons below.
    const char *bases[3] = {"window_close", "window_mini", "window_full"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new TitleBarButton(QString::fromLatin1(bases[i]), m_buttonBox);
        button->setObjectName(QString::fromLatin1(bases[i]) + QStringLiteral("Button"));
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    connect(m_buttons[CloseButton], &QAbstractButton::clicked, this, &QWidget::close);
    connect(m_buttons[MiniaturizeButton], &QAbstractButton::clicked, this, &QWidget::showMinimized);
    connect(m_buttons[ZoomButton], &QAbstractButton::clicked, this,
            [this] { isFullScreen() ? showNormal() : showFullScreen(); });
    // Comes last because the setters it calls use m_buttons and m_buttonBox.
    config();
}

void FullSizeWindow::config()
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFullScreenBtnHidded(true);
    setMiniBtnHidded(false);
    setCloseBtnHidded(false);
}

void FullSizeWindow::setCloseBtnHidded(bool hidden)
{
    m_closeBtnHidded = hidden;
    m_buttons[CloseButton]->setHidden(hidden);
    placeButtons();
}

void FullSizeWindow::setMiniBtnHidded(bool hidden)
{
    m_miniBtnHidded = hidden;
    m_buttons[MiniaturizeButton]->setHidden(hidden);
    placeButtons();
}

void FullSizeWindow::setFullScreenBtnHidded(bool hidden)
{
    m_fullScreenBtnHidded = hidden;
    m_buttons[ZoomButton]->setHidden(hidden);
    placeButtons();
}

QAbstractButton *FullSizeWindow::standardWindowButton(StandardButton which) const
{
    return m_buttons[which];
}

void FullSizeWindow::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void FullSizeWindow::placeButtons()
{
    // Hidden buttons leave no gap, like the standard buttons of the platform.
    m_buttonBox->adjustSize();
    m_buttonBox->move(12, (kTitleBarHeight - 14) / 2);
    m_buttonBox->raise();
}

// QDialog calls this on Escape; sending it to close() makes that path emit windowWillClose() too.
void FullSizeWindow::reject()
{
    close();
}

// The signal goes out first, so directly connected slots run before the dialog hides. A window
// already hidden skips done() but still emits the signal.
void FullSizeWindow::closeEvent(QCloseEvent *event)
{
    Q_EMIT windowWillClose();
    // End the run here rather than through reject(), so that every close
    // reads as a close (and never as the dialog's "rejected" answer).
    if (isVisible())
        QDialog::done(QDialog::Rejected);
    event->accept();
}

// With the translucent background set in config(), the area outside the rounded path stays
// transparent; a radius of 0 fills the whole rectangle.
void FullSizeWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, palette().color(QPalette::Window));
}

void FullSizeWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeButtons();
}

void FullSizeWindow::mousePressEvent(QMouseEvent *event)
{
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

bool FullSizeWindow::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        for (QAbstractButton *button : m_buttons) {
            if (button)
                button->update();
        }
    }
    // Creating the button box in the constructor already sends ChildAdded here, before the member
    // is assigned, hence the null test. Raising keeps the buttons above children added later.
    if (m_buttonBox && (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest))
        m_buttonBox->raise();
    return handled;
}
