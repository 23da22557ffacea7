#include "VXTableHeaderView.h"

#include "VXTableView.h"

#include <QPainter>

VXTableHeaderModel::VXTableHeaderModel(VXTableView *table)
    : QAbstractTableModel(table)
    , m_table(table)
{ }

int VXTableHeaderModel::rowCount(const QModelIndex &) const
{
    return 0;
}

int VXTableHeaderModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_table->m_columns.size());
}

QVariant VXTableHeaderModel::data(const QModelIndex &, int) const
{
    return {};
}

QVariant VXTableHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(m_table->m_columns.size()))
        return {};
    const auto &column = m_table->m_columns.at(size_t(section));
    if (role == Qt::DisplayRole)
        return column->title();
    if (role == Qt::ToolTipRole)
        return column->headerToolTip().isEmpty() ? QVariant() : QVariant(column->headerToolTip());
    return {};
}

void VXTableHeaderModel::reset()
{
    beginResetModel();
    endResetModel();
}

VXTableHeaderView::VXTableHeaderView(VXTableView *table)
    : QHeaderView(Qt::Horizontal, table)
    , m_table(table)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void VXTableHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= int(m_table->m_columns.size()))
        return;
    const auto &column = m_table->m_columns.at(size_t(logicalIndex));
    column->headerCell()->draw(
        painter, rect, column->title(), m_table->headerDrawOptions(visualIndex(logicalIndex)));
}

void VXTableHeaderView::paintEvent(QPaintEvent *event)
{
    // The part right of the last column takes the look of a header without a title.
    {
        QPainter painter(viewport());
        const int end = length() - offset();
        if (end < viewport()->width()) {
            VXTableHeaderCell filler;
            if (!m_table->m_columns.empty()) {
                const int last = logicalIndex(count() - 1);
                if (last >= 0)
                    filler = *m_table->m_columns.at(size_t(last))->headerCell();
            }
            VXTableHeaderCell::DrawOptions options;
            options.bottomBorder = m_table->headerBottomBorder();
            options.lastColumn = true;
            filler.draw(
                &painter, QRect(end, 0, viewport()->width() - end, viewport()->height()), QString(), options);
        }
    }
    QHeaderView::paintEvent(event);
}
