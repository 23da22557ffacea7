// VXTableView: laying out, recycling and reusing the row and cell views in sight.
#include "VXTableView.h"

#include "VXTableCellView.h"
#include "VXTableRowView.h"
#include "private/VXTableHeaderView.h"

#include "Foundation/Localizable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

const char *const HoverWatchedProperty = "vxTableHoverWatched";

QString viewIdentifier(QWidget *view)
{
    if (auto *cell = qobject_cast<VXTableCellView *>(view))
        return cell->identifier();
    if (auto *row = qobject_cast<VXTableRowView *>(view))
        return row->identifier();
    return {};
}

} // namespace

void VXTableView::layoutRows()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    const auto [first, last] = rowsInRect();
    // Rows that left the visible range go back to the pool first, so the rows
    // coming in can reuse their views.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (first < 0 || it->first < first || it->first > last) {
            recycleRow(it->second);
            it = m_visible.erase(it);
        } else {
            ++it;
        }
    }
    if (first >= 0) {
        for (qint64 row = first; row <= last; ++row) {
            auto it = m_visible.find(row);
            if (it == m_visible.end()) {
                VisibleRow visible;
                auto *delegate = m_delegate.get();
                VXTableRowView *rowView = delegate ? delegate->tableViewRowViewForRow(this, row) : nullptr;
                if (!rowView) {
                    rowView = qobject_cast<VXTableRowView *>(
                        makeViewWithIdentifier(QStringLiteral("VXTableRowView")));
                    if (!rowView) {
                        rowView = new VXTableRowView;
                        rowView->setIdentifier(QStringLiteral("VXTableRowView"));
                    }
                }
                if (rowView->parentWidget() != viewport()) {
                    if (!rowView->property(HoverWatchedProperty).toBool())
                        ++m_liveRows;
                    rowView->setParent(viewport());
                }
                rowView->setProperty(HoverWatchedProperty, true);
                rowView->m_gridColor = m_gridColor;
                visible.rowView = rowView;
                it = m_visible.emplace(row, visible).first;
                fillRow(row, it->second, {});
                placeRow(row, it->second);
                updateRowViewSelection(row, it->second);
                rowView->show();
            } else {
                placeRow(row, it->second);
            }
        }
    }
    trimPool();
    m_inLayout = false;
    if (std::exchange(m_pendingFullReload, false)) {
        m_pendingReloads.clear();
        reloadData();
        return;
    }
    if (!m_pendingReloads.isEmpty()) {
        const QList<qint64> rows = std::exchange(m_pendingReloads, {});
        reloadDataForRowIndexes(rows);
    }
}

void VXTableView::fillRow(qint64 row, VisibleRow &visible, const QList<int> &columns)
{
    const QList<int> order = displayToLogical();
    const int n = int(order.size());
    if (visible.cells.size() != n) {
        for (QWidget *cell : std::as_const(visible.cells))
            recycleView(cell);
        visible.cells = QList<QWidget *>(n, nullptr);
    }
    auto *delegate = m_delegate.get();
    for (int display = 0; display < n; ++display) {
        if (!columns.isEmpty() && !columns.contains(display))
            continue;
        VXTableColumn *column = m_columns.at(size_t(order.at(display))).get();
        // The old cell goes back to the pool first, so the delegate gets it again.
        if (QWidget *old = visible.cells.at(display)) {
            visible.cells[display] = nullptr;
            recycleView(old);
        }
        QWidget *cell = nullptr;
        if (delegate && !column->isHidden())
            cell = delegate->tableViewViewForTableColumnRow(this, column, row);
        if (cell) {
            if (cell->parentWidget() != visible.rowView) {
                if (!cell->property(HoverWatchedProperty).toBool()) {
                    cell->setProperty(HoverWatchedProperty, true);
                    cell->installEventFilter(this);
                    ++m_liveCells;
                }
                cell->setParent(visible.rowView);
            }
            cell->show();
        }
        visible.cells[display] = cell;
    }
    visible.rowView->m_cells = visible.cells;
    visible.rowView->m_numberOfColumns = int(
        std::count_if(visible.cells.cbegin(), visible.cells.cend(), [](QWidget *w) { return w != nullptr; }));
    placeRow(row, visible);
}

void VXTableView::placeRow(qint64 row, VisibleRow &visible)
{
    const int top = int(std::floor(rowTop(row))) - verticalScrollBar()->value();
    const int height = int(std::floor(rowTop(row + 1))) - int(std::floor(rowTop(row)));
    const int offset = horizontalScrollBar()->value();
    const int width = std::max(viewport()->width(), m_header->length());
    visible.rowView->setGeometry(-offset, top, width, height);
    const QList<int> order = displayToLogical();
    for (int display = 0; display < visible.cells.size() && display < order.size(); ++display) {
        QWidget *cell = visible.cells.at(display);
        if (!cell)
            continue;
        const int logical = order.at(display);
        cell->setGeometry(m_header->sectionPosition(logical), 0, m_header->sectionSize(logical), height);
    }
}

void VXTableView::recycleView(QWidget *view)
{
    if (!view)
        return;
    const QString identifier = viewIdentifier(view);
    if (identifier.isEmpty()) {
        // Views without an identifier are not reused.
        if (view->property(HoverWatchedProperty).toBool()) {
            if (qobject_cast<VXTableRowView *>(view))
                --m_liveRows;
            else
                --m_liveCells;
        }
        view->hide();
        view->deleteLater();
        return;
    }
    view->hide();
    view->setParent(viewport());
    m_pool[identifier].append(view);
}

void VXTableView::recycleRow(VisibleRow &visible)
{
    for (QWidget *cell : std::as_const(visible.cells))
        recycleView(cell);
    visible.cells.clear();
    if (visible.rowView) {
        visible.rowView->m_cells.clear();
        visible.rowView->m_numberOfColumns = 0;
        recycleView(visible.rowView);
    }
}

void VXTableView::clearVisibleRows()
{
    for (auto &[row, visible] : m_visible)
        recycleRow(visible);
    m_visible.clear();
}

void VXTableView::trimPool()
{
    // Keep no more spare views of a kind than a screenful needs, so a table
    // once shown tall does not hold its views for ever.
    const qsizetype keep = qsizetype(m_visible.size()) + 2;
    for (auto it = m_pool.begin(); it != m_pool.end(); ++it) {
        while (it->size() > keep) {
            QWidget *view = it->takeFirst();
            if (qobject_cast<VXTableRowView *>(view))
                --m_liveRows;
            else
                --m_liveCells;
            view->deleteLater();
        }
    }
}

QWidget *VXTableView::makeViewWithIdentifier(const QString &identifier)
{
    auto it = m_pool.find(identifier);
    if (it != m_pool.end() && !it->isEmpty()) {
        QWidget *view = it->takeLast();
        if (auto *cell = qobject_cast<VXTableCellView *>(view))
            cell->prepareForReuse();
        else if (auto *row = qobject_cast<VXTableRowView *>(view))
            row->prepareForReuse();
        return view;
    }
    auto factory = m_factories.find(identifier);
    if (factory != m_factories.end() && *factory) {
        QWidget *view = (*factory)();
        if (auto *cell = qobject_cast<VXTableCellView *>(view))
            cell->setIdentifier(identifier);
        else if (auto *row = qobject_cast<VXTableRowView *>(view))
            row->setIdentifier(identifier);
        return view;
    }
    return nullptr;
}

void VXTableView::registerViewFactory(const QString &identifier, std::function<QWidget *()> factory)
{
    m_factories.insert(identifier, std::move(factory));
}

QWidget *VXTableView::viewAtColumn(int column, qint64 row) const
{
    auto it = m_visible.find(row);
    if (it == m_visible.end() || column < 0 || column >= it->second.cells.size())
        return nullptr;
    return it->second.cells.at(column);
}

VXTableRowView *VXTableView::rowViewAtRow(qint64 row) const
{
    auto it = m_visible.find(row);
    return it == m_visible.end() ? nullptr : it->second.rowView;
}

int VXTableView::liveCellViewCount() const
{
    return m_liveCells;
}

int VXTableView::liveRowViewCount() const
{
    return m_liveRows;
}

// Geometry -------------------------------------------------------------------

qint64 VXTableView::rowAtPoint(const QPoint &point) const
{
    const double y = double(point.y()) + verticalScrollBar()->value();
    if (y < 0 || y >= contentHeight())
        return -1;
    if (m_rowOffsets.empty())
        return qint64(std::floor(y / uniformRowHeight()));
    auto it = std::upper_bound(m_rowOffsets.begin(), m_rowOffsets.end(), y);
    return qint64(it - m_rowOffsets.begin()) - 1;
}

int VXTableView::columnAtPoint(const QPoint &point) const
{
    const int logical = m_header->logicalIndexAt(point.x());
    return logical < 0 ? -1 : m_header->visualIndex(logical);
}

QRect VXTableView::rectOfRow(qint64 row) const
{
    if (row < 0 || row >= m_rowCount)
        return {};
    const int top = int(std::floor(rowTop(row))) - verticalScrollBar()->value();
    const int height = int(std::floor(rowTop(row + 1))) - int(std::floor(rowTop(row)));
    return QRect(
        -horizontalScrollBar()->value(), top, std::max(viewport()->width(), m_header->length()), height);
}

void VXTableView::scrollRowToVisible(qint64 row)
{
    if (row < 0 || row >= m_rowCount)
        return;
    const double top = rowTop(row);
    const double bottom = rowTop(row + 1);
    const int value = verticalScrollBar()->value();
    const int height = viewport()->height();
    if (top < value)
        verticalScrollBar()->setValue(int(std::floor(top)));
    else if (bottom > value + height)
        verticalScrollBar()->setValue(int(std::ceil(bottom)) - height);
}

void VXTableView::scrollContentsBy(int, int)
{
    m_header->setOffset(horizontalScrollBar()->value());
    layoutRows();
}

void VXTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    autoresizeColumns();
    updateScrollBars();
    layoutRows();
    for (auto &[row, visible] : m_visible)
        placeRow(row, visible);
}

bool VXTableView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), m_backgroundColor);
        if (m_borderWidth > 0 && m_borderColor.isValid()) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPen pen(m_borderColor, m_borderWidth);
            painter.setPen(pen);
            const double inset = m_borderWidth / 2;
            painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(inset, inset, -inset, -inset),
                m_cornerRadius, m_cornerRadius);
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Selection ------------------------------------------------------------------

qint64 VXTableView::selectedRow() const
{
    if (m_selection.empty())
        return -1;
    if (m_lastSelected >= 0 && m_selection.count(m_lastSelected))
        return m_lastSelected;
    return *m_selection.begin();
}
