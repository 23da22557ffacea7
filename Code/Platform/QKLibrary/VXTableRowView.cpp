/*
 * Paints a table row in layers and tracks the selection and hover that decide which layers appear.
 * paintEvent() calls the three virtual draw operations in a fixed order, each painting over the
 * one before. Selection enters through setSelected(), and hover through the enter and leave
 * events, which both go to setMouseInside().
 */
#include "VXTableRowView.h"

#include "VXTableView.h"

#include <QPainter>

VXTableRowView::VXTableRowView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover, false);
}

void VXTableRowView::setSelected(bool selected)
{
    m_selected = selected;
    // The flag is already stored here, so the delegate reads the new state from isSelected().
    if (auto *d = m_delegate.get())
        d->tableRowViewSelectedDidChange(this);
    update();
}

QWidget *VXTableRowView::viewAtColumn(int column) const
{
    return column >= 0 && column < m_cells.size() ? m_cells.at(column) : nullptr;
}

VXTableView *VXTableRowView::tableView() const
{
    // Searches all ancestors, as the table need not be the direct parent; a row outside a table
    // gives nullptr.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *table = qobject_cast<VXTableView *>(w))
            return table;
    }
    return nullptr;
}

void VXTableRowView::prepareForReuse()
{
    // Written directly, so neither the delegate nor mouseInsideDidChange() hears of it. The cell
    // list is emptied without deleting the widgets, and the identifier, delegate and colours are
    // kept.
    m_selected = false;
    m_mouseInside = false;
    m_cells.clear();
    m_numberOfColumns = 0;
}

void VXTableRowView::drawBackgroundInRect(QPainter *painter, const QRect &rect)
{
    painter->fillRect(rect, m_alternateRowColor.isValid() ? m_alternateRowColor : QColor(Qt::white));
}

void VXTableRowView::drawSelectionInRect(QPainter *painter, const QRect &rect)
{
    if (m_selectedColor.isValid())
        painter->fillRect(rect, m_selectedColor);
}

void VXTableRowView::drawRect(QPainter *painter, const QRect &rect)
{
    // This runs after the selection fill, so a hover fill on a selected row would cover it.
    if (m_mouseInside && !m_selected && m_highlightColor.isValid())
        painter->fillRect(rect, m_highlightColor);
    // The line takes the last pixel row inside the rectangle and is painted last, so it stays
    // visible over the fills.
    if (m_gridColor.isValid() && m_gridColor.alpha() > 0)
        painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), m_gridColor);
}

void VXTableRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    drawBackgroundInRect(&painter, r);
    if (m_selected)
        drawSelectionInRect(&painter, r);
    drawRect(&painter, r);
}

void VXTableRowView::setMouseInside(bool inside)
{
    // Keeps mouseInsideDidChange() to real changes, so overrides are not run for a repeated state.
    if (m_mouseInside == inside)
        return;
    m_mouseInside = inside;
    mouseInsideDidChange();
}

void VXTableRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setMouseInside(true);
}

void VXTableRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setMouseInside(false);
}
