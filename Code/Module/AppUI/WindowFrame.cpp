/*
 * Adds title bar buttons and resize grips to a window as child widgets and keeps them in place by
 * filtering the window's events. One routine computes all positions; it runs at construction, when
 * a button is hidden or shown, when grips are created and on each resize. The list of grips
 * doubles as the resizable flag. Button box and grips must stay above the window's other children
 * to receive the pointer, so they are raised again when children or layouts change.
 */
#include "WindowFrame.h"

#include "private/TitleBarButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

// The group of standard buttons; repaints them as the pointer enters and leaves.
class TitleButtonGroup : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent *event) override
    {
        // TitleBarButton picks its image by whether the pointer is over the whole group, so all
        // buttons must repaint, not just the one entered.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            for (QWidget *child : findChildren<QWidget *>())
                child->update();
        }
        return QWidget::event(event);
    }
};

// An invisible strip along one edge or corner that resizes its window.
class EdgeGrip : public QWidget
{
public:
    EdgeGrip(Qt::Edges edges, QWidget *window)
        : QWidget(window)
        , m_edges(edges)
    {
        setObjectName(QStringLiteral("resizeGrip"));
        setProperty("edges", int(edges));
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top left and bottom right share the diagonal that falls to the right; the other two
            // corners take the opposite cursor.
            const bool main
                = (edges == (Qt::TopEdge | Qt::LeftEdge)) || (edges == (Qt::BottomEdge | Qt::RightEdge));
            setCursor(main ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }

    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        QWidget *top = window();
        m_manual = false;
        // When the window system takes over the resize, m_manual stays false and mouseMoveEvent
        // leaves the geometry alone. Otherwise the press point and starting geometry are kept for
        // resizing by hand.
        if (QWindow *handle = top->windowHandle(); handle && handle->startSystemResize(m_edges))
            return;
        m_manual = true;
        m_pressed = event->globalPosition().toPoint();
        m_start = top->geometry();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_manual || !(event->buttons() & Qt::LeftButton))
            return QWidget::mouseMoveEvent(event);
        QWidget *top = window();
        // Measured in global coordinates because the grip moves along with the window. Each move
        // applies the full distance to the starting geometry, so the edge meets the pointer again
        // after it overshot the minimum size.
        const QPoint delta = event->globalPosition().toPoint() - m_pressed;
        QRect r = m_start;
        const QSize minimum = top->minimumSize();
        // Each edge stops where the minimum size is reached, while the opposite edge stays put.
        // QRect's right is left + width - 1, hence the 1: with right at 499 and a minimum width of
        // 300, left goes no further than 499 - 300 + 1 = 200.
        if (m_edges & Qt::LeftEdge)
            r.setLeft(qMin(r.left() + delta.x(), r.right() - minimum.width() + 1));
        if (m_edges & Qt::RightEdge)
            r.setRight(qMax(r.right() + delta.x(), r.left() + minimum.width() - 1));
        if (m_edges & Qt::TopEdge)
            r.setTop(qMin(r.top() + delta.y(), r.bottom() - minimum.height() + 1));
        if (m_edges & Qt::BottomEdge)
            r.setBottom(qMax(r.bottom() + delta.y(), r.top() + minimum.height() - 1));
        top->setGeometry(r);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_manual = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    Qt::Edges m_edges;
    bool m_manual = false;
    QPoint m_pressed;
    QRect m_start;
};

} // namespace

WindowFrame::WindowFrame(QWidget *window, int titleBarHeight)
    : QObject(window)
    , m_window(window)
    , m_titleBarHeight(titleBarHeight)
{
    m_buttonBox = new TitleButtonGroup(window);
    m_buttonBox->setObjectName(QStringLiteral("windowButtons"));
    auto *layout = new QHBoxLayout(m_buttonBox);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // In the order of StandardButton, whose values index m_buttons.
    const char *bases[3] = {"window_close", "window_mini", "window_full"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new TitleBarButton(QString::fromLatin1(bases[i]), m_buttonBox);
        button->setObjectName(QString::fromLatin1(bases[i]) + QStringLiteral("Button"));
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    // Goes through QWidget::close, so the window gets a close event and can still refuse.
    connect(m_buttons[CloseButton], &QAbstractButton::clicked, window, &QWidget::close);
    connect(m_buttons[MiniaturizeButton], &QAbstractButton::clicked, window, &QWidget::showMinimized);
    connect(m_buttons[ZoomButton], &QAbstractButton::clicked, window,
        [window] { window->isFullScreen() ? window->showNormal() : window->showFullScreen(); });
    window->installEventFilter(this);
    place();
}

// Placing again shrinks the box: three buttons take 3 * 14 + 2 * 8 = 58 pixels, two take 36.
void WindowFrame::setButtonHidden(StandardButton which, bool hidden)
{
    m_buttons[which]->setHidden(hidden);
    place();
}

void WindowFrame::setResizable(bool resizable)
{
    // Without this check a second call with true would add another eight grips.
    if (resizable == isResizable())
        return;
    if (!resizable) {
        qDeleteAll(m_grips);
        // isResizable reads this list, and the pointers in it are now dangling.
        m_grips.clear();
        return;
    }
    const Qt::Edges all[8]
        = {Qt::LeftEdge, Qt::RightEdge, Qt::TopEdge, Qt::BottomEdge, Qt::TopEdge | Qt::LeftEdge,
            Qt::TopEdge | Qt::RightEdge, Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge};
    for (const Qt::Edges edges : all)
        m_grips.append(new EdgeGrip(edges, m_window));
    place();
}

// In a window of 800 by 600 with 5 pixel grips, the left grip is at (0, 5) sized 5 by 590, the top
// one at (5, 0) sized 790 by 5, and the bottom right corner at (795, 595).
void WindowFrame::place()
{
    // Hidden buttons leave no gap, like the standard buttons of the platform.
    m_buttonBox->adjustSize();
    // Centres the 14 pixel buttons: a title bar of 28 puts them at y = 7.
    m_buttonBox->move(12, (m_titleBarHeight - 14) / 2);
    m_buttonBox->raise();
    const int w = m_window->width();
    const int h = m_window->height();
    const int g = kGripWidth;
    for (QWidget *grip : std::as_const(m_grips)) {
        const Qt::Edges edges = static_cast<EdgeGrip *>(grip)->edges();
        const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
        const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
        const int x = right ? w - g : 0;
        const int y = bottom ? h - g : 0;
        const int gw = (left || right) ? g : w;
        const int gh = (top || bottom) ? g : h;
        // Edges leave the corners to the corner grips.
        if ((left || right) && !(top || bottom))
            grip->setGeometry(x, g, gw, h - 2 * g);
        else if ((top || bottom) && !(left || right))
            grip->setGeometry(g, y, w - 2 * g, gh);
        else
            grip->setGeometry(x, y, g, g);
        grip->raise();
    }
}

bool WindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        // A new child is stacked on top of its siblings and would cover the buttons and grips.
        case QEvent::ChildAdded:
        case QEvent::LayoutRequest:
            if (m_buttonBox)
                m_buttonBox->raise();
            for (QWidget *grip : std::as_const(m_grips))
                grip->raise();
            break;
        // The button images differ between an active and an inactive window.
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            for (QAbstractButton *button : m_buttons) {
                if (button)
                    button->update();
            }
            break;
        default:
            break;
        }
    }
    // The window's events are only observed here, so the window still handles them itself.
    return QObject::eventFilter(watched, event);
}
