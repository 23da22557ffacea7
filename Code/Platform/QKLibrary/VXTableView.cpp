#include "VXTableView.h"

#include "Localizable.h"
#include "VXTableCellView.h"
#include "VXTableRowView.h"
#include "private/VXTableHeaderView.h"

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

VXTableView::VXTableView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    m_headerModel = new VXTableHeaderModel(this);
    m_header = new VXTableHeaderView(this);
    m_header->setModel(m_headerModel);
    m_header->setFixedHeight(m_headerHeight);
    connect(m_header, &QHeaderView::sectionClicked, this, &VXTableView::headerSectionClicked);
    connect(m_header, &QHeaderView::sectionResized, this, &VXTableView::headerSectionResized);
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        clearVisibleRows();
        layoutRows();
        m_header->viewport()->update();
    });
    setViewportMargins(0, m_headerHeight, 0, 0);
}

VXTableView::~VXTableView()
{
    // Cells and rows are children of the viewport; they go with it. The
    // header model must not ask for columns that are being destroyed.
    m_header->setModel(nullptr);
}

void VXTableView::clearDataSourceAndDelegate()
{
    m_dataSource.clear();
    m_delegate.clear();
}

// Columns ------------------------------------------------------------------

void VXTableView::setupTableView(const QVariantMap &settings, bool reverse)
{
    m_reverse = reverse;
    clearVisibleRows();
    m_columns.clear();
    QList<VXTableColumn *> made;
    const QVariantList list = settings.value(QStringLiteral("Columns")).toList();
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        const QString identifier = map.value(QStringLiteral("Identifier")).toString();
        if (identifier.isEmpty())
            continue;
        auto *column = new VXTableColumn(identifier);
        column->m_title = NSLocalizedString(map.value(QStringLiteral("Title")).toString());
        if (map.contains(QStringLiteral("MinWidth")))
            column->m_minWidth = std::max(0, map.value(QStringLiteral("MinWidth")).toInt());
        if (map.contains(QStringLiteral("MaxWidth")))
            column->m_maxWidth = std::max(column->m_minWidth, map.value(QStringLiteral("MaxWidth")).toInt());
        if (map.contains(QStringLiteral("Width")))
            column->m_width = map.value(QStringLiteral("Width")).toInt();
        column->m_width = std::clamp(column->m_width, column->m_minWidth, column->m_maxWidth);
        column->m_resizable = map.value(QStringLiteral("Resizable"), true).toBool();
        column->m_hidden = map.value(QStringLiteral("Hidden"), false).toBool();
        column->m_headerToolTip = map.value(QStringLiteral("HeaderToolTip")).toString();
        const QString sortKey = map.contains(QStringLiteral("SortKey")) ? map.value(QStringLiteral("SortKey")).toString() : identifier;
        if (!sortKey.isEmpty())
            column->m_sortPrototype = VXSortDescriptor{sortKey, map.value(QStringLiteral("Ascending"), true).toBool()};
        made.append(column);
    }
    if (reverse)
        std::reverse(made.begin(), made.end());
    for (VXTableColumn *column : made) {
        column->m_table = this;
        applyHeaderSettings(column);
        m_columns.emplace_back(column);
    }
    if (settings.contains(QStringLiteral("RowHeight")))
        m_rowHeight = std::max(1.0, settings.value(QStringLiteral("RowHeight")).toDouble());
    syncHeader();
    reloadData();
}

QList<int> VXTableView::displayToLogical() const
{
    QList<int> order;
    const int n = int(m_columns.size());
    order.reserve(n);
    for (int visual = 0; visual < n; ++visual) {
        const int logical = m_header->logicalIndex(visual);
        order.append(logical >= 0 ? logical : visual);
    }
    return order;
}

int VXTableView::logicalIndexOf(VXTableColumn *column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].get() == column)
            return int(i);
    }
    return -1;
}

QList<VXTableColumn *> VXTableView::tableColumns() const
{
    QList<VXTableColumn *> columns;
    for (int logical : displayToLogical())
        columns.append(m_columns.at(size_t(logical)).get());
    return columns;
}

int VXTableView::numberOfColumns() const
{
    return int(m_columns.size());
}

void VXTableView::addTableColumn(VXTableColumn *column)
{
    if (!column || column->m_table)
        return;
    const QList<int> order = displayToLogical();
    column->m_table = this;
    applyHeaderSettings(column);
    m_columns.emplace_back(column);
    clearVisibleRows();
    syncHeader();
    // Keep the display order the columns had; the new one goes last.
    for (int visual = 0; visual < order.size(); ++visual)
        m_header->moveSection(m_header->visualIndex(order.at(visual)), visual);
    autoresizeColumns();
    updateScrollBars();
    layoutRows();
}

void VXTableView::removeTableColumn(VXTableColumn *column)
{
    const int logical = logicalIndexOf(column);
    if (logical < 0)
        return;
    QList<int> order = displayToLogical();
    order.removeAll(logical);
    for (int &l : order) {
        if (l > logical)
            --l;
    }
    clearVisibleRows();
    m_columns.erase(m_columns.begin() + logical);
    syncHeader();
    for (int visual = 0; visual < order.size(); ++visual)
        m_header->moveSection(m_header->visualIndex(order.at(visual)), visual);
    autoresizeColumns();
    updateScrollBars();
    layoutRows();
}

void VXTableView::moveColumn(int from, int to)
{
    const int n = int(m_columns.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    m_header->moveSection(from, to);
}

int VXTableView::columnWithIdentifier(const QString &identifier) const
{
    const QList<VXTableColumn *> columns = tableColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i)->identifier() == identifier)
            return i;
    }
    return -1;
}

VXTableColumn *VXTableView::tableColumnWithIdentifier(const QString &identifier) const
{
    for (const auto &column : m_columns) {
        if (column->identifier() == identifier)
            return column.get();
    }
    return nullptr;
}

void VXTableView::setColumnAutoresizingStyle(ColumnAutoresizingStyle style)
{
    m_autoresizing = style;
    autoresizeColumns();
}

void VXTableView::setAllowsColumnReordering(bool allows)
{
    m_header->setSectionsMovable(allows);
}

void VXTableView::columnDidChange(VXTableColumn *column)
{
    const int logical = logicalIndexOf(column);
    if (logical < 0)
        return;
    const QSignalBlocker block(m_header);
    m_header->setSectionHidden(logical, column->isHidden());
    m_header->resizeSection(logical, column->width());
    Q_EMIT m_headerModel->headerDataChanged(Qt::Horizontal, logical, logical);
    m_header->viewport()->update();
    autoresizeColumns();
    updateScrollBars();
    for (auto &[row, visible] : m_visible)
        placeRow(row, visible);
}

void VXTableView::syncHeader()
{
    const QSignalBlocker block(m_header);
    m_headerModel->reset();
    for (size_t i = 0; i < m_columns.size(); ++i) {
        m_header->resizeSection(int(i), m_columns[i]->width());
        m_header->setSectionHidden(int(i), m_columns[i]->isHidden());
    }
    autoresizeColumns();
    m_header->viewport()->update();
}

void VXTableView::headerSectionResized(int logical, int, int newSize)
{
    if (logical < 0 || logical >= int(m_columns.size()))
        return;
    VXTableColumn *column = m_columns.at(size_t(logical)).get();
    const int clamped = std::clamp(newSize, column->minWidth(), std::max(column->minWidth(), column->maxWidth()));
    column->m_width = column->isResizable() || clamped == newSize ? clamped : column->m_width;
    if (m_header->sectionSize(logical) != column->m_width) {
        const QSignalBlocker block(m_header);
        m_header->resizeSection(logical, column->m_width);
    }
    updateScrollBars();
    for (auto &[row, visible] : m_visible)
        placeRow(row, visible);
}

void VXTableView::autoresizeColumns()
{
    if (m_autoresizing == ColumnAutoresizingStyle::None || m_columns.empty())
        return;
    const QList<int> order = displayToLogical();
    int target = -1;
    if (m_autoresizing == ColumnAutoresizingStyle::FirstColumnOnly) {
        for (int logical : order) {
            if (!m_columns.at(size_t(logical))->isHidden()) {
                target = logical;
                break;
            }
        }
    } else {
        for (auto it = order.crbegin(); it != order.crend(); ++it) {
            if (!m_columns.at(size_t(*it))->isHidden()) {
                target = *it;
                break;
            }
        }
    }
    if (target < 0)
        return;
    int others = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (int(i) != target && !m_columns[i]->isHidden())
            others += m_columns[i]->width();
    }
    VXTableColumn *column = m_columns.at(size_t(target)).get();
    const int wanted = viewport()->width() - others;
    const int width = std::clamp(wanted, column->minWidth(), std::max(column->minWidth(), column->maxWidth()));
    if (width != column->m_width || m_header->sectionSize(target) != width) {
        column->m_width = width;
        const QSignalBlocker block(m_header);
        m_header->resizeSection(target, width);
        m_header->viewport()->update();
    }
}

// Header ---------------------------------------------------------------------

QHeaderView *VXTableView::headerView() const
{
    return m_header;
}

void VXTableView::setHeaderHidden(bool hidden)
{
    m_headerHidden = hidden;
    m_header->setVisible(!hidden);
    setViewportMargins(0, hidden ? 0 : m_headerHeight, 0, 0);
}

void VXTableView::setHeaderHeight(int height)
{
    m_headerHeight = std::max(0, height);
    m_header->setFixedHeight(m_headerHeight);
    setViewportMargins(0, m_headerHidden ? 0 : m_headerHeight, 0, 0);
}

void VXTableView::setHeaderBottomBorder(bool border)
{
    m_headerBottomBorder = border;
    m_header->viewport()->update();
}

void VXTableView::setShowSortArrow(bool show)
{
    m_showSortArrow = show;
    m_header->viewport()->update();
}

void VXTableView::setSortArrowRightAlign(bool right)
{
    m_sortArrowRightAlign = right;
    m_header->viewport()->update();
}

void VXTableView::setHeaderTitleMiddleAlign(bool middle)
{
    m_headerTitleMiddleAlign = middle;
    m_header->viewport()->update();
}

void VXTableView::applyHeaderSettings(VXTableColumn *column) const
{
    VXTableHeaderCell *cell = column->headerCell();
    if (m_headerFont)
        cell->setFont(*m_headerFont);
    if (m_headerTextColor)
        cell->setTextColor(*m_headerTextColor);
    if (m_headerGradient)
        cell->setGradientColors(*m_headerGradient);
    if (m_headerLineColor)
        cell->setLineColor(*m_headerLineColor);
}

void VXTableView::drawTableViewHeader()
{
    for (const auto &column : m_columns)
        applyHeaderSettings(column.get());
    m_header->viewport()->update();
}

VXTableHeaderCell::DrawOptions VXTableView::headerDrawOptions(int column) const
{
    VXTableHeaderCell::DrawOptions options;
    options.showSortArrow = m_showSortArrow;
    options.sortArrowRightAlign = m_sortArrowRightAlign;
    options.titleMiddleAlign = m_headerTitleMiddleAlign;
    options.bottomBorder = m_headerBottomBorder;
    options.reverse = m_reverse;
    options.lastColumn = column == int(m_columns.size()) - 1;
    const QList<VXTableColumn *> columns = tableColumns();
    if (column >= 0 && column < columns.size() && !m_sortDescriptors.isEmpty()) {
        const auto prototype = columns.at(column)->sortDescriptorPrototype();
        if (prototype && prototype->key == m_sortDescriptors.first().key)
            options.arrow = m_sortDescriptors.first().ascending ? VXTableHeaderCell::SortArrow::Ascending
                                                                : VXTableHeaderCell::SortArrow::Descending;
    }
    return options;
}

void VXTableView::headerSectionClicked(int logical)
{
    if (logical < 0 || logical >= int(m_columns.size()))
        return;
    const auto prototype = m_columns.at(size_t(logical))->sortDescriptorPrototype();
    if (!prototype)
        return;
    QList<VXSortDescriptor> descriptors = m_sortDescriptors;
    VXSortDescriptor first = *prototype;
    if (!descriptors.isEmpty() && descriptors.first().key == prototype->key)
        first.ascending = !descriptors.first().ascending;
    descriptors.removeIf([&](const VXSortDescriptor &d) { return d.key == first.key; });
    descriptors.prepend(first);
    setSortDescriptors(descriptors);
}

void VXTableView::setSortDescriptors(const QList<VXSortDescriptor> &descriptors)
{
    if (descriptors == m_sortDescriptors)
        return;
    const QList<VXSortDescriptor> old = m_sortDescriptors;
    m_sortDescriptors = descriptors;
    m_header->viewport()->update();
    if (auto *source = m_dataSource.get())
        source->tableViewSortDescriptorsDidChange(this, old);
    Q_EMIT sortDescriptorsDidChange();
}

// Frame ----------------------------------------------------------------------

void VXTableView::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void VXTableView::setBorderWidth(double width)
{
    m_borderWidth = std::max(0.0, width);
    update();
}

void VXTableView::setCornerRadius(double radius)
{
    m_cornerRadius = std::max(0.0, radius);
    update();
}

void VXTableView::paintEvent(QPaintEvent *event)
{
    QAbstractScrollArea::paintEvent(event);
}

void VXTableView::setGridColor(const QColor &color)
{
    m_gridColor = color;
    for (auto &[row, visible] : m_visible) {
        visible.rowView->m_gridColor = color;
        visible.rowView->update();
    }
}

void VXTableView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    viewport()->update();
}

// Rows -----------------------------------------------------------------------

void VXTableView::setRowHeight(double height)
{
    m_rowHeight = std::max(1.0, height);
    noteHeightOfRowsChanged();
}

void VXTableView::recomputeHeights()
{
    m_rowOffsets.clear();
    auto *delegate = m_delegate.get();
    if (!delegate || m_rowCount == 0)
        return;
    std::vector<double> offsets(size_t(m_rowCount) + 1);
    offsets[0] = 0;
    bool uniform = true;
    for (qint64 row = 0; row < m_rowCount; ++row) {
        double h = delegate->tableViewHeightOfRow(this, row);
        if (!(h > 0))
            h = m_rowHeight;
        if (h != m_rowHeight)
            uniform = false;
        offsets[size_t(row) + 1] = offsets[size_t(row)] + h;
    }
    if (!uniform)
        m_rowOffsets = std::move(offsets);
}

double VXTableView::rowTop(qint64 row) const
{
    if (m_rowOffsets.empty())
        return double(row) * m_rowHeight;
    return m_rowOffsets[size_t(std::clamp<qint64>(row, 0, m_rowCount))];
}

double VXTableView::contentHeight() const
{
    return rowTop(m_rowCount);
}

void VXTableView::noteHeightOfRowsChanged()
{
    recomputeHeights();
    clearVisibleRows();
    updateScrollBars();
    layoutRows();
}

void VXTableView::reloadData()
{
    if (m_inLayout) {
        // Asked from a delegate call while rows are being made: once they are.
        m_pendingFullReload = true;
        return;
    }
    auto *source = m_dataSource.get();
    m_rowCount = source ? std::max<qint64>(0, source->numberOfRowsInTableView(this)) : 0;
    // Rows that no longer exist leave the selection.
    std::set<qint64> kept(m_selection.begin(), m_selection.lower_bound(m_rowCount));
    if (kept.size() != m_selection.size())
        changeSelection(kept, true);
    if (m_lastSelected >= m_rowCount)
        m_lastSelected = m_selection.empty() ? -1 : *m_selection.rbegin();
    m_hoverCell = {-1, -1};
    recomputeHeights();
    clearVisibleRows();
    updateScrollBars();
    layoutRows();
}

void VXTableView::reloadDataForRowIndexes(const QList<qint64> &rows, const QList<int> &columns)
{
    if (m_inLayout) {
        m_pendingReloads.append(rows);
        return;
    }
    for (qint64 row : rows) {
        auto it = m_visible.find(row);
        if (it != m_visible.end())
            fillRow(row, it->second, columns);
    }
}

void VXTableView::updateScrollBars()
{
    int width = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i]->isHidden())
            width += m_header->sectionSize(int(i));
    }
    const QSize area = viewport()->size();
    const double height = contentHeight();
    // Scroll bar values are int: very tall tables scroll in rows of pixels
    // up to INT_MAX, which 500,000 rows of 24 points stay far below.
    verticalScrollBar()->setRange(0, int(std::min<double>(INT_MAX, std::max(0.0, std::ceil(height) - area.height()))));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(int(std::max(1.0, m_rowHeight)));
    horizontalScrollBar()->setRange(0, std::max(0, width - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(20);
    m_header->setGeometry(viewport()->x(), viewport()->y() - (m_headerHidden ? 0 : m_headerHeight), area.width(),
                          m_headerHidden ? 0 : m_headerHeight);
    m_header->setOffset(horizontalScrollBar()->value());
}

std::pair<qint64, qint64> VXTableView::rowsInRect() const
{
    if (m_rowCount == 0)
        return {-1, -1};
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    auto rowAt = [this](double y) -> qint64 {
        if (m_rowOffsets.empty())
            return qint64(std::floor(y / m_rowHeight));
        auto it = std::upper_bound(m_rowOffsets.begin(), m_rowOffsets.end(), y);
        return qint64(it - m_rowOffsets.begin()) - 1;
    };
    qint64 first = std::clamp<qint64>(rowAt(top), 0, m_rowCount - 1);
    qint64 last = std::clamp<qint64>(rowAt(std::max(top, bottom - 0.001)), 0, m_rowCount - 1);
    return {first, last};
}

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
                    rowView = qobject_cast<VXTableRowView *>(makeViewWithIdentifier(QStringLiteral("VXTableRowView")));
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
    visible.rowView->m_numberOfColumns = int(std::count_if(visible.cells.cbegin(), visible.cells.cend(),
                                                           [](QWidget *w) { return w != nullptr; }));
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
        return qint64(std::floor(y / m_rowHeight));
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
    return QRect(-horizontalScrollBar()->value(), top, std::max(viewport()->width(), m_header->length()), height);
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
            painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(inset, inset, -inset, -inset), m_cornerRadius,
                                    m_cornerRadius);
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
        selection = last >= 0 ? std::set<qint64>{last} : std::set<qint64>{*selection.rbegin()};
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
    while (delegate && target >= 0 && target < m_rowCount && !delegate->tableViewShouldSelectRow(this, target))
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
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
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
