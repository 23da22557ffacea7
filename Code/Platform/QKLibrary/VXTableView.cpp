/*
 * Implements a scrolling table that asks its data source for a row count and its delegate for
 * heights and cells, and keeps views just for the rows in sight. Columns live in m_columns in
 * logical order, while the header holds the display order, so code that takes a display index
 * converts it through displayToLogical(). A reload runs in a fixed order: count rows, trim the
 * selection, recompute heights, drop the visible rows, set the scroll ranges, lay out again.
 * Column changes go through the header with its signals blocked, so that the table's own resizes
 * do not come back as user drags. Sort clicks change the descriptor list here, but ordering the
 * rows is left to the data source.
 */
#include "VXTableView.h"

#include "VXTableCellView.h"
#include "VXTableRowView.h"
#include "private/VXTableHeaderView.h"

#include "AppKit/FocusFrame.h"
#include "Foundation/Localizable.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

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
    // Cells are stored by display column, so after a move the cells of every visible row sit at
    // the wrong index. The rows are dropped and laid out anew rather than shuffled.
    connect(m_header, &QHeaderView::sectionMoved, this, [this] {
        clearVisibleRows();
        layoutRows();
        m_header->viewport()->update();
    });
    // The top margin keeps a strip free above the viewport; updateScrollBars() places the header
    // in it.
    setViewportMargins(0, m_headerHeight, 0, 0);
    // Rows and cells cover the viewport: the focus ring goes over them.
    FocusFrame::attach(this);
}

// The column objects are members and die right after this body, while the header is a child widget
// that the base class deletes later. The header therefore outlives the columns for a moment.
VXTableView::~VXTableView()
{
    // Cells and rows are children of the viewport; they go with it. The
    // header model must not ask for columns that are being destroyed.
    m_header->setModel(nullptr);
}

// Views already made stay as they are, since nothing is reloaded here. The next reloadData() finds
// no source and counts 0 rows.
void VXTableView::clearDataSourceAndDelegate()
{
    m_dataSource.clear();
    m_delegate.clear();
}

// Columns ------------------------------------------------------------------

void VXTableView::setupTableView(const QVariantMap &settings, bool reverse)
{
    m_reverse = reverse;
    // The visible rows were filled for the old columns, so they go before those columns are
    // deleted on the next line.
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
        // The maximum is raised to the minimum when it is smaller, because std::clamp needs its
        // lower bound not above its upper one. With MinWidth 80, MaxWidth 60 and Width 50, the
        // maximum becomes 80 and so does the width.
        if (map.contains(QStringLiteral("MaxWidth")))
            column->m_maxWidth = std::max(column->m_minWidth, map.value(QStringLiteral("MaxWidth")).toInt());
        if (map.contains(QStringLiteral("Width")))
            column->m_width = map.value(QStringLiteral("Width")).toInt();
        column->m_width = std::clamp(column->m_width, column->m_minWidth, column->m_maxWidth);
        column->m_resizable = map.value(QStringLiteral("Resizable"), true).toBool();
        column->m_hidden = map.value(QStringLiteral("Hidden"), false).toBool();
        column->m_headerToolTip = map.value(QStringLiteral("HeaderToolTip")).toString();
        // A missing SortKey falls back to the identifier, but one that is present and empty leaves
        // the column without a sort prototype, and headerSectionClicked() then ignores it.
        const QString sortKey = map.contains(QStringLiteral("SortKey"))
            ? map.value(QStringLiteral("SortKey")).toString()
            : identifier;
        if (!sortKey.isEmpty())
            column->m_sortPrototype
                = VXSortDescriptor {sortKey, map.value(QStringLiteral("Ascending"), true).toBool()};
        made.append(column);
    }
    // The list itself is reversed, not just its display: columns A, B, C are stored with C at
    // logical index 0.
    if (reverse)
        std::reverse(made.begin(), made.end());
    for (VXTableColumn *column : made) {
        // Setting m_table marks the column as owned; addTableColumn() refuses a column that
        // already has a table.
        column->m_table = this;
        applyHeaderSettings(column);
        m_columns.emplace_back(column);
    }
    // At least 1, because rowsInRect() divides by the row height. Without the key the present
    // height stays.
    if (settings.contains(QStringLiteral("RowHeight")))
        m_rowHeight = std::max(1.0, settings.value(QStringLiteral("RowHeight")).toDouble());
    syncHeader();
    reloadData();
}

// Element i is the logical index of the column shown at position i, hidden columns included. Where
// the header knows no section for a position, the position itself is used, so the result has one
// entry per column.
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

// Compares addresses, so a null or foreign column gives -1, which callers treat as nothing to do.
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

// A null column, or one that already belongs to a table, is ignored and its ownership stays with
// the caller.
void VXTableView::addTableColumn(VXTableColumn *column)
{
    if (!column || column->m_table)
        return;
    // Taken before syncHeader(), which resets the header model. The loop below then works from
    // left to right: positions before the current one are final, and the section wanted next lies
    // at or after it, so a move never disturbs what is already placed.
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

// Deletes the column, so the caller's pointer is dangling afterwards. A column that is not in this
// table is left alone.
void VXTableView::removeTableColumn(VXTableColumn *column)
{
    const int logical = logicalIndexOf(column);
    if (logical < 0)
        return;
    // Logical indexes above the removed one shift down by one. With display order 2, 0, 1 and
    // logical column 0 removed, 2, 1 remains and becomes 1, 0.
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

// Both arguments are display indexes. Only the header's order changes; m_columns keeps its logical
// order, and the sectionMoved handler rebuilds the rows.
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

// Searches in logical order, so with duplicate identifiers the result can be a different column
// from the one columnWithIdentifier() finds, which searches in display order.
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
    // Without the block, resizeSection() would call headerSectionResized() as if the user had
    // dragged the edge. The model's headerDataChanged is sent by another object and still gets
    // through.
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

// Makes the header match m_columns after columns were added or removed. Widths and hidden flags
// are written back from the columns, but a changed display order is not: a caller that wants to
// keep it must save it first and move the sections back.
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

// Handles a resize reported by the header. The other columns keep their widths, as
// autoresizeColumns() is not called here.
void VXTableView::headerSectionResized(int logical, int, int newSize)
{
    if (logical < 0 || logical >= int(m_columns.size()))
        return;
    VXTableColumn *column = m_columns.at(size_t(logical)).get();
    const int clamped
        = std::clamp(newSize, column->minWidth(), std::max(column->minWidth(), column->maxWidth()));
    column->m_width = column->isResizable() || clamped == newSize ? clamped : column->m_width;
    // The header has already taken the dragged size, so it is set back when the column settled on
    // another. For a resizable column with minimum 40 dragged to 25, the column gets 40 and the
    // section is returned to 40. Blocking the signals keeps this from calling the method again.
    if (m_header->sectionSize(logical) != column->m_width) {
        const QSignalBlocker block(m_header);
        m_header->resizeSection(logical, column->m_width);
    }
    updateScrollBars();
    for (auto &[row, visible] : m_visible)
        placeRow(row, visible);
}

// Gives one visible column, the first or last in display order, whatever width the others leave in
// the viewport. Nothing happens with style None, without columns or when all are hidden.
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
    // With a viewport of 600 and 420 taken by the others, the target gets 180. If its minimum is
    // 200 it gets 200, and the horizontal scroll bar covers the extra 20. A negative remainder is
    // caught by the same clamp.
    const int wanted = viewport()->width() - others;
    const int width
        = std::clamp(wanted, column->minWidth(), std::max(column->minWidth(), column->maxWidth()));
    // The stored width and the header section can differ from each other, so both are checked
    // before the work is skipped.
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
    // m_headerHeight is kept while the header is hidden, so showing it again restores the same
    // strip.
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

// Passes on just the settings that were given; for the others the cell keeps what it has.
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
    // The index is a display index, so the column is looked up in tableColumns() and not in
    // m_columns.
    const QList<VXTableColumn *> columns = tableColumns();
    if (column >= 0 && column < columns.size() && !m_sortDescriptors.isEmpty()) {
        const auto prototype = columns.at(column)->sortDescriptorPrototype();
        // Only the first descriptor gets an arrow. Its direction comes from the current sort
        // order, not from the column's prototype, which holds the initial direction.
        if (prototype && prototype->key == m_sortDescriptors.first().key)
            options.arrow = m_sortDescriptors.first().ascending ? VXTableHeaderCell::SortArrow::Ascending
                                                                : VXTableHeaderCell::SortArrow::Descending;
    }
    return options;
}

// The clicked column becomes the main sort key and the earlier keys follow as tie-breakers. From
// name ascending, size descending, a click on size, whose prototype is ascending, gives size
// ascending, name ascending; a second click gives size descending, name ascending.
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
    // Removes the old entry for this key, so a key clicked repeatedly does not pile up in the
    // list.
    descriptors.removeIf([&](const VXSortDescriptor &d) { return d.key == first.key; });
    descriptors.prepend(first);
    setSortDescriptors(descriptors);
}

void VXTableView::setSortDescriptors(const QList<VXSortDescriptor> &descriptors)
{
    // An unchanged list sends no notice, so a data source may set the same descriptors again from
    // its callback without looping.
    if (descriptors == m_sortDescriptors)
        return;
    const QList<VXSortDescriptor> old = m_sortDescriptors;
    // Stored before the data source is told, so it reads the new order from sortDescriptors() and
    // gets the old one as the argument. The signal follows after the source has had its turn.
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
    // Each row view holds its own copy of the colour, so the rows in sight must be given the new
    // one.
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

// Chooses between two layouts. An empty m_rowOffsets means equal rows, whose positions come from a
// multiplication; otherwise it holds the top of every row plus the end of the last, m_rowCount + 1
// values.
void VXTableView::recomputeHeights()
{
    m_rowOffsets.clear();
    m_uniformRowHeight = 0;
    auto *delegate = m_delegate.get();
    if (!delegate || m_rowCount == 0)
        return;
    const double shared = delegate->tableViewUniformRowHeight(this);
    if (shared > 0) {
        m_uniformRowHeight = shared;
        return;
    }
    std::vector<double> offsets(size_t(m_rowCount) + 1);
    offsets[0] = 0;
    bool uniform = true;
    for (qint64 row = 0; row < m_rowCount; ++row) {
        double h = delegate->tableViewHeightOfRow(this, row);
        // Written as a negation so that NaN also falls back to the default height, like 0 and
        // negative values.
        if (!(h > 0))
            h = m_rowHeight;
        if (h != m_rowHeight)
            uniform = false;
        // Heights 24, 40, 24 give the offsets 0, 24, 64, 88; the last is the content height.
        offsets[size_t(row) + 1] = offsets[size_t(row)] + h;
    }
    // The offsets are dropped only if every row has the default height. Rows that all share some
    // other height keep their table unless the delegate reports it as the uniform height.
    if (!uniform)
        m_rowOffsets = std::move(offsets);
}

// Passing m_rowCount is valid and gives the bottom of the last row, which contentHeight() relies
// on.
double VXTableView::rowTop(qint64 row) const
{
    if (m_rowOffsets.empty())
        return double(row) * uniformRowHeight();
    return m_rowOffsets[size_t(std::clamp<qint64>(row, 0, m_rowCount))];
}

double VXTableView::contentHeight() const
{
    return rowTop(m_rowCount);
}

// The order matters: the scroll range depends on the new heights, and the layout depends on the
// scroll position, which a smaller range can change.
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
    // A missing source or a negative answer counts as no rows.
    m_rowCount = source ? std::max<qint64>(0, source->numberOfRowsInTableView(this)) : 0;
    // Rows that no longer exist leave the selection.
    std::set<qint64> kept(m_selection.begin(), m_selection.lower_bound(m_rowCount));
    if (kept.size() != m_selection.size())
        changeSelection(kept, true);
    // Falls back to the highest row still selected: 7 in that example if 9 was the last one
    // selected, or -1 when nothing is left.
    if (m_lastSelected >= m_rowCount)
        m_lastSelected = m_selection.empty() ? -1 : *m_selection.rbegin();
    m_hoverCell = {-1, -1};
    recomputeHeights();
    clearVisibleRows();
    updateScrollBars();
    layoutRows();
}

// Refills visible cells in place, without counting rows or asking heights again; use reloadData()
// or noteHeightOfRowsChanged() for those.
void VXTableView::reloadDataForRowIndexes(const QList<qint64> &rows, const QList<int> &columns)
{
    if (m_inLayout) {
        // Only the rows are queued; the column list is not kept.
        m_pendingReloads.append(rows);
        return;
    }
    for (qint64 row : rows) {
        auto it = m_visible.find(row);
        if (it != m_visible.end())
            fillRow(row, it->second, columns);
    }
}

// Needs current heights and header sections. It also positions the header, so it must run after a
// change to either the columns or the viewport.
void VXTableView::updateScrollBars()
{
    int width = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!m_columns[i]->isHidden())
            width += m_header->sectionSize(int(i));
    }
    const QSize area = viewport()->size();
    // The range is the part that does not fit: 500 rows of 24 are 12000 high, so a viewport of 600
    // scrolls from 0 to 11400. The limit is applied while the value is still a double, since
    // converting one too large for int is undefined.
    const double height = contentHeight();
    // Scroll bar values are int: very tall tables scroll in rows of pixels
    // up to INT_MAX, which 500,000 rows of 24 points stay far below.
    verticalScrollBar()->setRange(
        0, int(std::min<double>(INT_MAX, std::max(0.0, std::ceil(height) - area.height()))));
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setSingleStep(int(std::max(1.0, m_rowHeight)));
    horizontalScrollBar()->setRange(0, std::max(0, width - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setSingleStep(20);
    m_header->setGeometry(viewport()->x(), viewport()->y() - (m_headerHidden ? 0 : m_headerHeight),
        area.width(), m_headerHidden ? 0 : m_headerHeight);
    // Shifts the header by the horizontal scroll position so that the titles stay above their
    // columns.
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
            return qint64(std::floor(y / uniformRowHeight()));
        // upper_bound finds the first row starting below y, and the row before it contains y. With
        // offsets 0, 24, 64, 88, y = 24 finds index 2 and gives row 1, so a shared edge belongs to
        // the lower row.
        auto it = std::upper_bound(m_rowOffsets.begin(), m_rowOffsets.end(), y);
        return qint64(it - m_rowOffsets.begin()) - 1;
    };
    qint64 first = std::clamp<qint64>(rowAt(top), 0, m_rowCount - 1);
    // The bottom edge is exclusive. With rows of 24, a scroll value of 48 and a height of 240, the
    // bottom is 288; taking off 0.001 gives row 11 rather than row 12, which is not in sight. The
    // max keeps last from falling before first when the viewport has no height.
    qint64 last = std::clamp<qint64>(rowAt(std::max(top, bottom - 0.001)), 0, m_rowCount - 1);
    return {first, last};
}
