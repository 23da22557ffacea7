#pragma once

#include "VXTableHeaderCell.h"

#include <QString>

#include <memory>
#include <optional>

class VXTableView;

// One key to sort a table's rows by; the table's owner does the sorting.
struct VXSortDescriptor
{
    QString key;
    bool ascending = true;
    bool operator==(const VXSortDescriptor &other) const = default;
};

// A column of a VXTableView: identifier (the owner's key for its cells),
// title, widths, a sort descriptor prototype (none: not sortable) and the
// header cell that draws its header. Setters on a column in a table update
// the table.
class VXTableColumn
{
public:
    explicit VXTableColumn(const QString &identifier);
    ~VXTableColumn();
    VXTableColumn(const VXTableColumn &) = delete;
    VXTableColumn &operator=(const VXTableColumn &) = delete;

    QString identifier() const { return m_identifier; }
    VXTableView *tableView() const { return m_table; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString headerToolTip() const { return m_headerToolTip; }
    void setHeaderToolTip(const QString &toolTip) { m_headerToolTip = toolTip; }
    int width() const { return m_width; }
    // Clamped to the minimum and maximum width.
    void setWidth(int width);
    int minWidth() const { return m_minWidth; }
    void setMinWidth(int width);
    int maxWidth() const { return m_maxWidth; }
    void setMaxWidth(int width);
    bool isResizable() const { return m_resizable; }
    void setResizable(bool resizable) { m_resizable = resizable; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    std::optional<VXSortDescriptor> sortDescriptorPrototype() const { return m_sortPrototype; }
    void setSortDescriptorPrototype(const std::optional<VXSortDescriptor> &prototype)
    {
        m_sortPrototype = prototype;
    }

    // Never null; the column owns it.
    VXTableHeaderCell *headerCell() const { return m_headerCell.get(); }
    void setHeaderCell(VXTableHeaderCell *cell);

private:
    friend class VXTableView;
    void changed();

    QString m_identifier;
    QString m_title;
    QString m_headerToolTip;
    int m_width = 100;
    int m_minWidth = 10;
    int m_maxWidth = 100000;
    bool m_resizable = true;
    bool m_hidden = false;
    bool m_editable = false;
    std::optional<VXSortDescriptor> m_sortPrototype;
    std::unique_ptr<VXTableHeaderCell> m_headerCell;
    VXTableView *m_table = nullptr;
};
