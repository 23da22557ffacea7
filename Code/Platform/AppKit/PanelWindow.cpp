/*
 * Builds a frameless dialog that supplies its own title bar, with a title, a close button and
 * dragging, above a thin line and a padded content area. The constructor creates these parts and
 * then applies default colours through the same setters that callers use later. Mouse events on
 * the bar come in through eventFilter(), which moves the window. buttonStyle() stands apart: it
 * turns colour lists into a style sheet text and changes no widget.
 */
#include "PanelWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QString rgba(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// A short list repeats its last colour: with two colours, state 0 gets the first and states 1 to 3
// the second.
QColor stateColor(const QList<QColor> &colors, int state, const QColor &fallback)
{
    if (colors.isEmpty())
        return fallback;
    return colors.value(state, colors.last());
}

} // namespace

PanelWindow::PanelWindow(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAutoFillBackground(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("panelTitleBar"));
    m_bar->setAutoFillBackground(true);
    // The bar is a plain QWidget, so the dialog has to filter its mouse events to make it
    // draggable.
    m_bar->installEventFilter(this);
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(12, 0, 6, 0);
    m_title = new QLabel(m_bar);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    m_title->setTextFormat(Qt::PlainText);
    // Presses on the title text pass through to the bar; otherwise the label, which fills most of
    // it, would receive them and dragging would not start there.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    barLayout->addWidget(m_title, 1);
    auto *close = new QToolButton(m_bar);
    close->setObjectName(QStringLiteral("panelCloseButton"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    barLayout->addWidget(close);
    m_close = close;
    connect(close, &QAbstractButton::clicked, this, &QWidget::close);
    outer->addWidget(m_bar);

    m_shadow = new QWidget(this);
    m_shadow->setFixedHeight(1);
    m_shadow->setAutoFillBackground(true);
    outer->addWidget(m_shadow);

    auto *body = new QWidget(this);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(24, 18, 24, 20);
    m_content->setSpacing(12);
    // The stretch gives spare height to the body, while the bar and the line keep their fixed
    // heights.
    outer->addWidget(body, 1);

    // Has to come after the bar and the line are created, because setTitleBar() uses both.
    setTitleBar(24, Qt::white, QColor(218, 218, 218), Qt::black);
    setBackgroundColor(Qt::white);
}

void PanelWindow::setTitle(const QString &title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

QString PanelWindow::title() const
{
    return m_title->text();
}

void PanelWindow::setTitleBar(int height, const QColor &color, const QColor &shadow, const QColor &titleColor)
{
    // Heights under 16 are raised to 16.
    m_bar->setFixedHeight(qMax(height, 16));
    QPalette bar = m_bar->palette();
    bar.setColor(QPalette::Window, color);
    bar.setColor(QPalette::WindowText, titleColor);
    bar.setColor(QPalette::ButtonText, titleColor);
    m_bar->setPalette(bar);
    QPalette line = m_shadow->palette();
    line.setColor(QPalette::Window, shadow);
    m_shadow->setPalette(line);
}

void PanelWindow::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

QString PanelWindow::buttonStyle(const QList<QColor> &background, const QList<QColor> &border,
    const QList<QColor> &title, int cornerRadius)
{
    // The order matters: these rules have equal weight, so the later one wins. A pressed button is
    // usually hovered as well and must still get its pressed colours.
    static const char *states[4] = {"", ":hover", ":pressed", ":disabled"};
    QString style;
    for (int i = 0; i < 4; ++i) {
        // Also the fallback for the border, so without border colours the edge blends into the
        // background of the same state.
        const QColor bg = stateColor(background, i, Qt::white);
        style += QStringLiteral("QPushButton%1 { background-color: %2; border: 1px solid %3; color: %4; "
                                "border-radius: %5px; padding: 5px 18px; }\n")
                     .arg(QString::fromLatin1(states[i]), rgba(bg), rgba(stateColor(border, i, bg)),
                         rgba(stateColor(title, i, Qt::black)))
                     .arg(cornerRadius);
    }
    return style;
}

bool PanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched != m_bar
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove
            && type != QEvent::MouseButtonRelease))
        return QDialog::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            break;
        // The window system moves the window where it can; elsewhere it follows the pointer.
        if (QWindow *handle = windowHandle(); handle && handle->startSystemMove())
            return true;
        // From here the window is moved by hand. m_offset is the pointer's distance from the
        // frame's corner: a press at (500, 300) on a window at (400, 280) gives (100, 20), and
        // moving to (520, 310) puts the window at (420, 290).
        m_dragging = true;
        m_offset = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        return true;
    case QEvent::MouseMove:
        // The button is checked as well as the flag, so the window does not follow a bare pointer
        // if the release never reached the bar.
        if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
            move(mouse->globalPosition().toPoint() - m_offset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
