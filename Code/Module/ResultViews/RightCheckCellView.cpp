/*
 * Places a list row's check box by hand: the constructor and each change of the leading inset run
 * the same layout pass, which reads the cell's current height.
 */
#include "RightCheckCellView.h"

#include "Controls/QKCheckBoxBtn.h"

RightCheckCellView::RightCheckCellView(QWidget *parent)
    : VXTableCellView(parent)
{
    m_checkButton = new QKCheckBoxBtn(this);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_checkButton->setFocusPolicy(Qt::NoFocus);
    layoutSubviews();
}

void RightCheckCellView::setLeadingConstraint(int leading)
{
    m_leading = leading;
    layoutSubviews();
}

void RightCheckCellView::layoutSubviews()
{
    if (m_checkButton)
        m_checkButton->setGeometry(m_leading, (height() - 14) / 2, 14, 14);
}
