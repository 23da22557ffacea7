#pragma once

#include "VXTableColumn.h"

#include "Foundation/WeakDelegate.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QHeaderView;
class QMouseEvent;
class VXTableRowView;
class VXTableView;
class VXTableHeaderModel;
class VXTableHeaderView;

class VXTableViewDataSource
{
public:
    virtual ~VXTableViewDataSource() = default;
    virtual qint64 numberOfRowsInTableView(VXTableView *tableView) = 0;
    // The user clicked a sortable column header; sortDescriptors() holds the
    // new order. The owner sorts its rows and reloads.
    virtual void tableViewSortDescriptorsDidChange(
        VXTableView *tableView, const QList<VXSortDescriptor> &oldDescriptors)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(oldDescriptors);
    }
};

// The table's delegate: the platform table's questions and the mouse reports
// of this table class. Every operation is optional.
class VXTableViewDelegate
{
public:
    virtual ~VXTableViewDelegate() = default;
    // The cell of a visible row (usually makeViewWithIdentifier(column
    // identifier) filled for the row); nullptr leaves the cell empty.
    virtual QWidget *tableViewViewForTableColumnRow(VXTableView *tableView, VXTableColumn *column, qint64 row)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(column);
        Q_UNUSED(row);
        return nullptr;
    }
    // The row view; nullptr: a plain VXTableRowView.
    virtual VXTableRowView *tableViewRowViewForRow(VXTableView *tableView, qint64 row)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        return nullptr;
    }
    // A height of 0 or less: the table's rowHeight().
    virtual double tableViewHeightOfRow(VXTableView *tableView, qint64 row)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        return -1;
    }
    // The height of every row when all rows share one (more than 0): the
    // table then asks no row for its height, however many rows it has. 0 or
    // less: each row is asked (tableViewHeightOfRow).
    virtual double tableViewUniformRowHeight(VXTableView *tableView)
    {
        Q_UNUSED(tableView);
        return -1;
    }
    virtual bool tableViewShouldSelectRow(VXTableView *tableView, qint64 row)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        return true;
    }
    virtual void tableViewSelectionDidChange(VXTableView *tableView) { Q_UNUSED(tableView); }
    // Sent before the table handles the press (so selectedRow() is still the
    // row selected before it); row and column are -1 outside rows and
    // columns. The event carries the modifiers (Shift).
    virtual void tableViewMouseDownRowColumnEvent(
        VXTableView *tableView, qint64 row, int column, QMouseEvent *event)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        Q_UNUSED(column);
        Q_UNUSED(event);
    }
    // The pointer entered or left a cell (row, display column).
    virtual void tableViewMouseEnteredRowColumnEvent(
        VXTableView *tableView, qint64 row, int column, QEvent *event)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        Q_UNUSED(column);
        Q_UNUSED(event);
    }
    virtual void tableViewMouseExitedRowColumnEvent(
        VXTableView *tableView, qint64 row, int column, QEvent *event)
    {
        Q_UNUSED(tableView);
        Q_UNUSED(row);
        Q_UNUSED(column);
        Q_UNUSED(event);
    }
};

// A view-based table for any number of rows. Only the rows in sight have a
// row view and cell views; they are asked from the delegate as rows come into
// sight and handed back to a per-identifier pool as they leave it
// (makeViewWithIdentifier() takes them out again). Row heights come from the
// delegate or rowHeight(); positions are kept as a running sum, so finding
// the rows in sight is a binary search.
//
// Columns come from setupTableView() (a "TableSettings" description, below)
// or addTableColumn(). The header draws each column's VXTableHeaderCell;
// clicking a sortable header sets the sort descriptors (the same column again
// reverses it) and tells the data source; dragging a header moves the column,
// dragging its edge resizes it. Keyboard: Up/Down (with Shift: extend),
// Home/End, Page Up/Down. GUI thread only.
//
// "TableSettings": {"Columns": [{"Identifier": text, "Title": localization
// key, "Width", "MinWidth", "MaxWidth": numbers, "SortKey": text (default the
// identifier; empty: not sortable), "Ascending": bool (default true),
// "Resizable": bool (default true), "Hidden": bool, "HeaderToolTip": text}],
// "RowHeight": number}. Unknown keys are ignored; a column without an
// identifier is skipped.
class VXTableView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class ColumnAutoresizingStyle { None, FirstColumnOnly, LastColumnOnly };

    explicit VXTableView(QWidget *parent = nullptr);
    ~VXTableView() override;

    template <typename T> void setDataSource(T *dataSource) { m_dataSource.set(dataSource); }
    template <typename T> void setDelegate(T *delegate) { m_delegate.set(delegate); }
    void clearDataSourceAndDelegate();

    // Columns from a "TableSettings" description; reverse: in reverse order
    // with titles kept to the right (right-to-left languages). Replaces the
    // columns there were.
    void setupTableView(const QVariantMap &settings, bool reverse);
    bool isReversed() const { return m_reverse; }

    // In display order.
    QList<VXTableColumn *> tableColumns() const;
    int numberOfColumns() const;
    // Takes ownership; added last.
    void addTableColumn(VXTableColumn *column);
    void removeTableColumn(VXTableColumn *column);
    void moveColumn(int from, int to);
    // Display index, or -1.
    int columnWithIdentifier(const QString &identifier) const;
    VXTableColumn *tableColumnWithIdentifier(const QString &identifier) const;
    ColumnAutoresizingStyle columnAutoresizingStyle() const { return m_autoresizing; }
    void setColumnAutoresizingStyle(ColumnAutoresizingStyle style);
    void setAllowsColumnReordering(bool allows);

    // Rows.
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    qint64 numberOfRows() const { return m_rowCount; }
    void reloadData();
    // Asks the cells of those rows (and columns, display indexes; empty: all)
    // again; rows out of sight are skipped.
    void reloadDataForRowIndexes(const QList<qint64> &rows, const QList<int> &columns = {});
    void noteHeightOfRowsChanged();
    QColor gridColor() const { return m_gridColor; }
    // A valid, non-transparent colour draws a line under every row.
    void setGridColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    // Selection.
    qint64 selectedRow() const;
    QList<qint64> selectedRowIndexes() const;
    qint64 numberOfSelectedRows() const { return qint64(m_selection.size()); }
    bool isRowSelected(qint64 row) const { return m_selection.count(row) != 0; }
    void selectRowIndexes(const QList<qint64> &rows, bool extend);
    void deselectRow(qint64 row);
    void deselectAll();
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    // The row and display column of the last mouse press (-1: none).
    qint64 clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    // Sent on a double click on a row.
    void setDoubleAction(std::function<void(VXTableView *)> action) { m_doubleAction = std::move(action); }
    // Space: clicks the check box of the selected row (the first enabled,
    // checkable button in its cells), as a click on it does; false when the
    // row has none.
    bool clickCheckBoxOfSelectedRow();

    // Geometry, in the coordinates of the viewport.
    qint64 rowAtPoint(const QPoint &point) const;
    int columnAtPoint(const QPoint &point) const;
    QRect rectOfRow(qint64 row) const;
    void scrollRowToVisible(qint64 row);
    // The rows in sight, first and last (-1, -1 when none).
    std::pair<qint64, qint64> rowsInRect() const;

    // Views.
    // A pooled view of that identifier (a VXTableCellView or VXTableRowView
    // given back earlier, prepared for reuse), else one made by the factory
    // registered for it, else nullptr.
    QWidget *makeViewWithIdentifier(const QString &identifier);
    void registerViewFactory(const QString &identifier, std::function<QWidget *()> factory);
    // The cell in sight at (display column, row), or nullptr.
    QWidget *viewAtColumn(int column, qint64 row) const;
    VXTableRowView *rowViewAtRow(qint64 row) const;
    // Views alive that the table holds (in sight and pooled): the bound.
    int liveCellViewCount() const;
    int liveRowViewCount() const;
    int visibleRowCount() const { return int(m_visible.size()); }

    // Sorting.
    QList<VXSortDescriptor> sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<VXSortDescriptor> &descriptors);

    // Header.
    QHeaderView *headerView() const;
    void setHeaderHidden(bool hidden);
    int headerHeight() const { return m_headerHeight; }
    void setHeaderHeight(int height);
    void setHeaderBottomBorder(bool border);
    bool headerBottomBorder() const { return m_headerBottomBorder; }
    // The next four are given to every column's header cell by
    // drawTableViewHeader() (and to columns added later).
    void setHeaderFont(const QFont &font) { m_headerFont = font; }
    void setHeaderTextColor(const QColor &color) { m_headerTextColor = color; }
    // Two colours, top and bottom.
    void setHeaderGradientColors(const QList<QColor> &colors) { m_headerGradient = colors; }
    void setHeaderLineColor(const QColor &color) { m_headerLineColor = color; }
    bool showSortArrow() const { return m_showSortArrow; }
    void setShowSortArrow(bool show);
    bool sortArrowRightAlign() const { return m_sortArrowRightAlign; }
    void setSortArrowRightAlign(bool right);
    bool headerTitleMiddleAlign() const { return m_headerTitleMiddleAlign; }
    void setHeaderTitleMiddleAlign(bool middle);
    // Applies the header settings above to every column and redraws the header.
    void drawTableViewHeader();
    // What the header draws for a column (display index).
    VXTableHeaderCell::DrawOptions headerDrawOptions(int column) const;

    // Frame around the table.
    void setBorderColor(const QColor &color);
    void setBorderWidth(double width);
    void setCornerRadius(double radius);
    QColor borderColor() const { return m_borderColor; }
    double borderWidth() const { return m_borderWidth; }
    double cornerRadius() const { return m_cornerRadius; }

    // Called by a column whose settings changed.
    void columnDidChange(VXTableColumn *column);

Q_SIGNALS:
    void selectionDidChange();
    void sortDescriptorsDidChange();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class VXTableHeaderView;
    friend class VXTableHeaderModel;
    struct VisibleRow
    {
        VXTableRowView *rowView = nullptr;
        QList<QWidget *> cells; // by display column
    };

    void applyHeaderSettings(VXTableColumn *column) const;
    void syncHeader();
    void headerSectionClicked(int logical);
    void headerSectionResized(int logical, int oldSize, int newSize);
    void autoresizeColumns();
    void updateScrollBars();
    double rowTop(qint64 row) const;
    // The height of each row when all rows are equal (no m_rowOffsets).
    double uniformRowHeight() const { return m_uniformRowHeight > 0 ? m_uniformRowHeight : m_rowHeight; }
    double contentHeight() const;
    void recomputeHeights();
    void layoutRows();
    void placeRow(qint64 row, VisibleRow &visible);
    void fillRow(qint64 row, VisibleRow &visible, const QList<int> &columns);
    void recycleRow(VisibleRow &visible);
    void recycleView(QWidget *view);
    void trimPool();
    void clearVisibleRows();
    void changeSelection(const std::set<qint64> &selection, bool notify);
    void updateRowViewSelection(qint64 row, VisibleRow &visible);
    QList<int> displayToLogical() const;
    int logicalIndexOf(VXTableColumn *column) const;
    void cellHover(QWidget *cell, bool entered, QEvent *event);
    void handleRowClick(qint64 row, Qt::KeyboardModifiers modifiers);
    void moveSelectionBy(qint64 delta, bool extend);

    WeakDelegate<VXTableViewDataSource> m_dataSource;
    WeakDelegate<VXTableViewDelegate> m_delegate;
    std::vector<std::unique_ptr<VXTableColumn>> m_columns; // logical order
    VXTableHeaderModel *m_headerModel = nullptr;
    VXTableHeaderView *m_header = nullptr;
    bool m_headerHidden = false;
    bool m_reverse = false;
    ColumnAutoresizingStyle m_autoresizing = ColumnAutoresizingStyle::LastColumnOnly;

    qint64 m_rowCount = 0;
    double m_rowHeight = 24;
    std::vector<double> m_rowOffsets; // empty: every row uniformRowHeight() high
    double m_uniformRowHeight = 0; // the delegate's height of every row; 0: rowHeight()
    std::map<qint64, VisibleRow> m_visible;
    QHash<QString, QList<QWidget *>> m_pool;
    QHash<QString, std::function<QWidget *()>> m_factories;
    int m_liveCells = 0;
    int m_liveRows = 0;
    bool m_inLayout = false;
    bool m_pendingFullReload = false;
    QList<qint64> m_pendingReloads;

    std::set<qint64> m_selection;
    qint64 m_lastSelected = -1;
    qint64 m_anchor = -1;
    bool m_allowsMultipleSelection = false;
    bool m_allowsEmptySelection = true;
    qint64 m_clickedRow = -1;
    int m_clickedColumn = -1;
    std::function<void(VXTableView *)> m_doubleAction;
    QPair<qint64, int> m_hoverCell {-1, -1};

    QList<VXSortDescriptor> m_sortDescriptors;
    QColor m_gridColor;
    QColor m_backgroundColor {Qt::white};

    int m_headerHeight = 28;
    bool m_headerBottomBorder = false;
    std::optional<QFont> m_headerFont;
    std::optional<QColor> m_headerTextColor;
    std::optional<QList<QColor>> m_headerGradient;
    std::optional<QColor> m_headerLineColor;
    bool m_showSortArrow = true;
    bool m_sortArrowRightAlign = false;
    bool m_headerTitleMiddleAlign = false;

    QColor m_borderColor;
    double m_borderWidth = 0;
    double m_cornerRadius = 0;
};
