// VXTableView: row selection, mouse, keys and hover reports.
#include "VXTableView.h"

#include "VXTableCellView.h"
#include "VXTableRowView.h"
#include "private/VXTableHeaderView.h"

#include "Foundation/Localizable.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

QList<qint64> VXTableView::selectedRowIndexes() const
{
    return QList<qint64>(m_selection.begin(), m_selection.end());
}

void VXTableView::selectRowIndexes(const QList<qint64> &rows, bool extend)
{
    std::set<qint64> selection = extend ? m_selection : std::set<qint64>();
    qint64 last = -1;
    for (qint64 row : rows) {
        if (row >= 0 && row < m_rowCount) {
            selection.insert(row);
            last = row;
        }
    }
    if (!m_allowsMultipleSelection && selection.size() > 1)
        selection = last >= 0 ? std::set<qint64> {last} : std::set<qint64> {*selection.rbegin()};
    if (last >= 0) {
        m_lastSelected = last;
        m_anchor = last;
    }
    changeSelection(selection, true);
}

void VXTableView::deselectRow(qint64 row)
{
    if (!m_selection.count(row))
        return;
    std::set<qint64> selection = m_selection;
    selection.erase(row);
    changeSelection(selection, true);
}

void VXTableView::deselectAll()
{
    changeSelection({}, true);
}

void VXTableView::changeSelection(const std::set<qint64> &selection, bool notify)
{
    if (selection == m_selection)
        return;
    std::set<qint64> changed;
    std::set_symmetric_difference(selection.begin(), selection.end(), m_selection.begin(), m_selection.end(),
        std::inserter(changed, changed.end()));
    m_selection = selection;
    if (m_lastSelected >= 0 && !m_selection.count(m_lastSelected))
        m_lastSelected = m_selection.empty() ? -1 : *m_selection.rbegin();
    for (qint64 row : changed) {
        auto it = m_visible.find(row);
        if (it != m_visible.end())
            updateRowViewSelection(row, it->second);
    }
    if (notify) {
        if (auto *delegate = m_delegate.get())
            delegate->tableViewSelectionDidChange(this);
        Q_EMIT selectionDidChange();
    }
}

void VXTableView::updateRowViewSelection(qint64 row, VisibleRow &visible)
{
    const bool selected = isRowSelected(row);
    if (visible.rowView->isSelected() != selected)
        visible.rowView->setSelected(selected);
}

void VXTableView::handleRowClick(qint64 row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0) {
        if (m_allowsEmptySelection)
            deselectAll();
        return;
    }
    auto *delegate = m_delegate.get();
    if (delegate && !delegate->tableViewShouldSelectRow(this, row))
        return;
    if (m_allowsMultipleSelection && (modifiers & Qt::ShiftModifier) && m_anchor >= 0) {
        std::set<qint64> selection;
        for (qint64 r = std::min(m_anchor, row); r <= std::max(m_anchor, row); ++r)
            selection.insert(r);
        m_lastSelected = row;
        changeSelection(selection, true);
        return;
    }
    if (m_allowsMultipleSelection && (modifiers & Qt::ControlModifier)) {
        if (isRowSelected(row)) {
            if (m_allowsEmptySelection || m_selection.size() > 1)
                deselectRow(row);
        } else {
            selectRowIndexes({row}, true);
        }
        return;
    }
    m_lastSelected = row;
    m_anchor = row;
    changeSelection({row}, true);
}

void VXTableView::moveSelectionBy(qint64 delta, bool extend)
{
    if (m_rowCount == 0)
        return;
    const qint64 current = m_lastSelected >= 0 ? m_lastSelected : (delta > 0 ? -1 : m_rowCount);
    qint64 target = std::clamp<qint64>(current + delta, 0, m_rowCount - 1);
    auto *delegate = m_delegate.get();
    // Skip rows the delegate does not let select, in the direction of travel.
    const qint64 step = delta >= 0 ? 1 : -1;
    while (
        delegate && target >= 0 && target < m_rowCount && !delegate->tableViewShouldSelectRow(this, target))
        target += step;
    if (target < 0 || target >= m_rowCount)
        return;
    handleRowClick(target, extend ? Qt::ShiftModifier : Qt::NoModifier);
    scrollRowToVisible(target);
}

void VXTableView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const qint64 row = rowAtPoint(pos);
    const int column = row >= 0 ? columnAtPoint(pos) : -1;
    m_clickedRow = row;
    m_clickedColumn = column;
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    if (auto *delegate = m_delegate.get())
        delegate->tableViewMouseDownRowColumnEvent(this, row, column, event);
    if (event->button() == Qt::LeftButton)
        handleRowClick(row, event->modifiers());
    event->accept();
}

void VXTableView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void VXTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    m_clickedRow = rowAtPoint(pos);
    m_clickedColumn = m_clickedRow >= 0 ? columnAtPoint(pos) : -1;
    if (m_clickedRow >= 0 && m_doubleAction)
        m_doubleAction(this);
    event->accept();
}

void VXTableView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+1 to Ctrl+9 sort by the first to ninth sortable column as the
    // header shows them, as a click on its header does (again: the other way).
    if (event->modifiers() == Qt::ControlModifier && event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9
        && !m_headerHidden) {
        int wanted = event->key() - Qt::Key_1;
        for (int visual = 0; visual < m_header->count(); ++visual) {
            const int logical = m_header->logicalIndex(visual);
            if (logical < 0 || logical >= int(m_columns.size()) || m_header->isSectionHidden(logical))
                continue;
            const auto &column = m_columns.at(size_t(logical));
            if (column->isHidden() || !column->sortDescriptorPrototype())
                continue;
            if (wanted-- == 0) {
                headerSectionClicked(logical);
                event->accept();
                return;
            }
        }
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const qint64 page = std::max<qint64>(1, qint64(viewport()->height() / m_rowHeight) - 1);
    switch (event->key()) {
    case Qt::Key_Up:
        moveSelectionBy(-1, extend);
        break;
    case Qt::Key_Down:
        moveSelectionBy(1, extend);
        break;
    case Qt::Key_PageUp:
        moveSelectionBy(-page, extend);
        break;
    case Qt::Key_PageDown:
        moveSelectionBy(page, extend);
        break;
    case Qt::Key_Home:
        if (m_rowCount > 0)
            moveSelectionBy(-(m_lastSelected >= 0 ? m_lastSelected : 0) - 1, extend);
        break;
    case Qt::Key_End:
        if (m_rowCount > 0)
            moveSelectionBy(m_rowCount, extend);
        break;
    case Qt::Key_Space:
        if (!clickCheckBoxOfSelectedRow()) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return opens the chosen row as a double click on it does.
        if (!m_doubleAction || selectedRow() < 0) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        m_clickedRow = selectedRow();
        m_clickedColumn = -1;
        m_doubleAction(this);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

bool VXTableView::clickCheckBoxOfSelectedRow()
{
    const auto it = m_visible.find(selectedRow());
    if (it == m_visible.end())
        return false;
    for (QWidget *cell : std::as_const(it->second.cells)) {
        if (!cell)
            continue;
        for (QAbstractButton *button : cell->findChildren<QAbstractButton *>()) {
            if (button->isCheckable() && button->isEnabled() && button->isVisibleTo(cell)) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

// Hover ----------------------------------------------------------------------

bool VXTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto *cell = qobject_cast<QWidget *>(watched))
            cellHover(cell, event->type() == QEvent::Enter, event);
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void VXTableView::cellHover(QWidget *cell, bool entered, QEvent *event)
{
    for (const auto &[row, visible] : m_visible) {
        const int column = int(visible.cells.indexOf(cell));
        if (column < 0)
            continue;
        auto *delegate = m_delegate.get();
        if (entered) {
            m_hoverCell = {row, column};
            if (delegate)
                delegate->tableViewMouseEnteredRowColumnEvent(this, row, column, event);
        } else {
            if (m_hoverCell == QPair<qint64, int>(row, column))
                m_hoverCell = {-1, -1};
            if (delegate)
                delegate->tableViewMouseExitedRowColumnEvent(this, row, column, event);
        }
        return;
    }
}
