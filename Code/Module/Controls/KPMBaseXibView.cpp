/*
 * Builds the subclass's content once, on the first contentView() call or at the latest on show,
 * and pins it to this view's edges.
 */
#include "KPMBaseXibView.h"

#include "KPMLayoutConstraint.h"

KPMBaseXibView::KPMBaseXibView(QWidget *parent)
    : KPMActionView(parent)
{ }

QWidget *KPMBaseXibView::contentView()
{
    if (m_loaded)
        return m_content;
    // Set before loading, so a nested call returns nullptr instead of recursing, and a null result
    // is not retried.
    m_loaded = true;
    m_content = loadContentView();
    if (m_content) {
        m_content->setParent(this);
        KPMLayoutConstraint::kpm_addConstraintsSameWithItem(this, m_content);
        m_content->show();
    }
    return m_content;
}

void KPMBaseXibView::showEvent(QShowEvent *event)
{
    contentView();
    KPMActionView::showEvent(event);
}
