#pragma once

#include "BackupFileEntity.h"

#include "QKLibrary/VXTableRowView.h"
#include "QKLibrary/VXTableView.h"

#include <QList>

class BackupFileManager;
class VXTableCellView;

// The table every list of backups is drawn with (this computer's backups, the
// chat-app backups): its columns and look, its rows, the lock cell, sorting
// and selection. GUI thread.
namespace BackupListTable {

struct Column
{
    const char *identifier;
    const char *title; // a key of the string tables; "" for none
    int width;
    int minWidth;
    int maxWidth; // 0: no limit
    const char *sortKey; // "": not sortable
    bool resizable = true;
};

void setupColumns(VXTableView *table, const QList<Column> &columns);
void setupLook(VXTableView *table);
VXTableRowView *makeRowView(VXTableView *table, qint64 row);

// Sets table up with the columns in the shared look, owner as its data source
// and delegate, and registers the row view.
template <typename T> void setup(VXTableView *table, const QList<Column> &columns, T *owner)
{
    setupColumns(table, columns);
    table->setDataSource(owner);
    table->setDelegate(owner);
    setupLook(table);
}
// The row view of row in the shared look, telling owner of its selection.
template <typename T> VXTableRowView *rowView(VXTableView *table, qint64 row, T *owner)
{
    VXTableRowView *view = makeRowView(table, row);
    if (view)
        view->setDelegate(owner);
    return view;
}
// The lock of an encrypted record (white on a selected row); nothing otherwise.
void showLock(VXTableCellView *cell, const BackupFileEntity &entity);
// Orders manager's records as the table's sort descriptors say and reloads
// the table; the record chosen before stays chosen.
void sort(VXTableView *table, BackupFileManager *manager);
// Marks the record of rowView chosen or not as the row is; when that changed,
// the row is redrawn once the change has been handled, and the answer is true.
bool noteSelection(VXTableView *table, VXTableRowView *rowView, BackupFileManager *manager);

} // namespace BackupListTable
