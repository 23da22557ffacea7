/*
 * Turns Qt pointer events into calls of the stored blocks, each skipped when unset. A press flips
 * the selection and arms m_mouseDown; the release runs the action block only if it was armed.
 */
#include "KPMActionView.h"

#include <QMouseEvent>

KPMActionView::KPMActionView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
}

void KPMActionView::sendAction()
{
    Q_EMIT action(this);
}

void KPMActionView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_enteredBlock)
        m_enteredBlock(event, true, this);
}

void KPMActionView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_enteredBlock)
        m_enteredBlock(event, false, this);
}

void KPMActionView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    // The base handler ignores the press; accepting it keeps it from the parent and brings the
    // matching release here.
    event->accept();
    m_mouseDown = true;
    m_selected = !m_selected;
    if (m_selectedBlock)
        m_selectedBlock(event, m_selected, this);
}

void KPMActionView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (!m_mouseDown)
        return;
    // Cleared before the block runs, so the block already sees mouseDown() as false.
    m_mouseDown = false;
    if (m_actionBlock)
        m_actionBlock(event, this);
}

bool KPMActionView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange && m_enteredBlock)
        m_enteredBlock(nullptr, false, this);
    return handled;
}
