/*
 * Keeps a column's settings and reports changes to its table, if it has one. Changing either width
 * limit passes the current width through setWidth() again, so it stays in range.
 */
#include "VXTableColumn.h"

#include "VXTableView.h"

#include <algorithm>

VXTableColumn::VXTableColumn(const QString &identifier)
    : m_identifier(identifier)
    , m_headerCell(std::make_unique<VXTableHeaderCell>())
{ }

VXTableColumn::~VXTableColumn() = default;

void VXTableColumn::changed()
{
    if (m_table)
        m_table->columnDidChange(this);
}

void VXTableColumn::setTitle(const QString &title)
{
    m_title = title;
    changed();
}

void VXTableColumn::setWidth(int width)
{
    // std::clamp needs its lower bound not to exceed the upper, so the minimum wins: limits of 50
    // and 30 give 50.
    m_width = std::clamp(width, m_minWidth, std::max(m_minWidth, m_maxWidth));
    changed();
}

void VXTableColumn::setMinWidth(int width)
{
    m_minWidth = std::max(0, width);
    setWidth(m_width);
}

void VXTableColumn::setMaxWidth(int width)
{
    m_maxWidth = std::max(0, width);
    setWidth(m_width);
}

void VXTableColumn::setHidden(bool hidden)
{
    m_hidden = hidden;
    changed();
}

void VXTableColumn::setHeaderCell(VXTableHeaderCell *cell)
{
    // The column takes ownership and deletes the previous cell, so pointers to that one become
    // invalid.
    m_headerCell.reset(cell ? cell : new VXTableHeaderCell);
    changed();
}
