#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>

class VXTableView;

// Gives the header its section count and titles; holds no rows.
class VXTableHeaderModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit VXTableHeaderModel(VXTableView *table);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reset();

private:
    VXTableView *m_table;
};

// Draws each section with its column's header cell.
class VXTableHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit VXTableHeaderView(VXTableView *table);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    VXTableView *m_table;
};
