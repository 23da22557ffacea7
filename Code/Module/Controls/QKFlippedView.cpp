/*
 * Tests left presses in its own window through an event filter on the whole application, and tells
 * the delegate whether each landed inside. The filter runs from a show event until a hide event or
 * the first outside press, and m_watching records whether it is installed, so install and remove
 * stay paired.
 */
#include "QKFlippedView.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>

QKFlippedView::QKFlippedView(QWidget *parent)
    : KUIView(parent)
{ }

QKFlippedView::~QKFlippedView()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

void QKFlippedView::setUseShadow(bool use)
{
    m_useShadow = use;
    if (use) {
        auto *shadow = new QGraphicsDropShadowEffect(this);
        shadow->setOffset(0, 0);
        shadow->setBlurRadius(6);
        QColor grey(Qt::gray);
        grey.setAlphaF(0.6);
        shadow->setColor(grey);
        // The widget owns its effect and deletes the one it had, so repeated calls leave one
        // shadow.
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
}

void QKFlippedView::showEvent(QShowEvent *event)
{
    KUIView::showEvent(event);
    if (!m_watching) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

void QKFlippedView::hideEvent(QHideEvent *event)
{
    KUIView::hideEvent(event);
    if (m_watching) {
        qApp->removeEventFilter(this);
        m_watching = false;
    }
}

bool QKFlippedView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees events of objects that are not widgets too, so the type is checked before
    // the cast.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        // Only the press as it first reaches a widget of this window, once.
        if (mouse->button() == Qt::LeftButton && widget->window() == window() && isVisible()) {
            // The press may belong to another widget, so it is mapped through global coordinates.
            const QPoint local = mapFromGlobal(mouse->globalPosition().toPoint());
            const bool inside = rect().contains(local);
            // Stored before the delegate is called, so lastOutsidePressTimestamp() already gives
            // this press there.
            if (!inside)
                m_lastOutsidePress = mouse->timestamp();
            if (auto *d = m_delegate.get())
                d->QKFlippedViewIsHit(this, inside);
            if (!inside) {
                // Stop watching until shown again, so the same press is not
                // reported again while it travels to the widget's parents.
                qApp->removeEventFilter(this);
                m_watching = false;
            }
        }
    }
    return KUIView::eventFilter(watched, event);
}
