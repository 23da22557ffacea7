/*
 * Gives the backup tables one shared set-up and links their rows to the records of a
 * BackupFileManager. setupColumns() and setupLook() run once per table, and the look has to be set
 * before makeRowView(), because it registers the factory that rows are made from. The selected
 * state lives in the records: noteSelection() copies it there from the row view, and showLock()
 * reads it when the cell is drawn.
 */
#include "BackupListTable.h"

#include "BackupFileManager.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"

#include "QKLibrary/VXTableCellView.h"
#include "QKLibrary/VXTableColumn.h"
#include "AppKit/ImageStore.h"
#include "Foundation/Localizable.h"

#include <QPointer>
#include <QTimer>

namespace {

const QString kRowView = QStringLiteral("VXTableRowView");

QVariantMap columnSettings(const BackupListTable::Column &column)
{
    QVariantMap map;
    map.insert(QStringLiteral("Identifier"), QString::fromLatin1(column.identifier));
    map.insert(QStringLiteral("Title"), QString::fromUtf8(column.title));
    map.insert(QStringLiteral("Width"), column.width);
    map.insert(QStringLiteral("MinWidth"), column.minWidth);
    // A limit of 0 is left out of the map altogether, so the table gets no "MaxWidth" entry to
    // apply.
    if (column.maxWidth > 0)
        map.insert(QStringLiteral("MaxWidth"), column.maxWidth);
    map.insert(QStringLiteral("SortKey"), QString::fromLatin1(column.sortKey));
    map.insert(QStringLiteral("HeaderToolTip"), loc(column.title));
    return map;
}

} // namespace

void BackupListTable::setupColumns(VXTableView *table, const QList<Column> &columns)
{
    QVariantList list;
    for (const Column &column : columns)
        list.append(columnSettings(column));
    QVariantMap settings;
    settings.insert(QStringLiteral("Columns"), list);
    settings.insert(QStringLiteral("RowHeight"), 30);
    const bool reverse = GlobalFunction::isArabicLanguage();
    table->setupTableView(settings, reverse);
    // The settings map does not carry the resizable flag, so it is set on the finished columns,
    // matched by identifier. Identifiers must therefore be unique within one table.
    for (VXTableColumn *tableColumn : table->tableColumns()) {
        for (const Column &column : columns) {
            if (tableColumn->identifier() == QLatin1String(column.identifier))
                tableColumn->setResizable(column.resizable);
        }
    }
    // The stretching column changes sides together with the reversed layout used for Arabic.
    table->setColumnAutoresizingStyle(reverse ? VXTableView::ColumnAutoresizingStyle::FirstColumnOnly
                                              : VXTableView::ColumnAutoresizingStyle::LastColumnOnly);
}

void BackupListTable::setupLook(VXTableView *table)
{
    table->setHeaderHeight(34);
    table->setHeaderFont(GlobalFunction::getFontWithSize(12, 2));
    table->setHeaderTextColor(ColorManager::tableViewTextColor());
    table->setCornerRadius(4);
    table->setBorderWidth(1);
    table->setBorderColor(ColorManager::tableViewBorderColor());
    table->setRowHeight(30);
    table->setHeaderGradientColors(
        {ColorManager::headerGradientStartColor(), ColorManager::headerGradientEndColor()});
    table->setShowSortArrow(true);
    table->setSortArrowRightAlign(true);
    table->setHeaderTitleMiddleAlign(false);
    table->setAllowsEmptySelection(true);
    table->drawTableViewHeader();
    table->registerViewFactory(kRowView, [] { return new VXTableRowView; });
}

VXTableRowView *BackupListTable::makeRowView(VXTableView *table, qint64 row)
{
    // Null when the factory was not registered or the identifier yields another class. The colours
    // and the row number are set on each call, so a view that served another row keeps nothing of
    // it.
    auto *view = qobject_cast<VXTableRowView *>(table->makeViewWithIdentifier(kRowView));
    if (!view)
        return nullptr;
    view->setIdentifier(kRowView);
    view->setSelectedColor(ColorManager::themeColor());
    view->setHighlightColor(ColorManager::tableViewHighlightColor());
    view->setRow(row);
    view->setAlternateRowColor(row % 2 == 0 ? ColorManager::tableViewAlternateEvenColor()
                                            : ColorManager::tableViewAlternateOddColor());
    return view;
}

void BackupListTable::showLock(VXTableCellView *cell, const BackupFileEntity &entity)
{
    const QString image = !entity.isEncrypted() ? QString()
        : entity.isSelected()                   ? QStringLiteral("lock_hp")
                                                : QStringLiteral("lock_n");
    // An empty pixmap is set for an unencrypted record too, which removes a lock left from the
    // cell's earlier use.
    cell->imageView()->setPixmap(
        image.isEmpty() ? QPixmap() : ImageStore::pixmap(image, QSize(16, 16), cell->devicePixelRatioF()));
}

void BackupListTable::sort(VXTableView *table, BackupFileManager *manager)
{
    // The record is remembered, not its row, since sorting changes row numbers: a record chosen in
    // row 5 that sorts to row 1 is selected again in row 1. This lookup has to come before the
    // sort.
    const BackupFileEntityPtr chosen = manager->entityAtIndex(table->selectedRow());
    manager->sortUsingDescriptors(table->sortDescriptors());
    table->reloadData();
    const qint64 row = manager->indexOfEntity(chosen);
    if (row >= 0)
        table->selectRowIndexes({row}, false);
}

bool BackupListTable::noteSelection(VXTableView *table, VXTableRowView *rowView, BackupFileManager *manager)
{
    if (!rowView || rowView->row() < 0 || table->tableColumns().isEmpty())
        return false;
    const BackupFileEntityPtr entity = manager->entityAtIndex(rowView->row());
    // Without a change there is no redraw. This also ends the cycle if reloading the row reports
    // the same selection again.
    if (!entity || entity->isSelected() == rowView->isSelected())
        return false;
    entity->setSelected(rowView->isSelected());
    // The number is copied because the row view may be gone or serve another row when the timer
    // fires. With the table as context, the call is dropped if the table is destroyed first.
    const qint64 row = rowView->row();
    // Redrawn after the selection change has been handled.
    QTimer::singleShot(0, table, [table, row] { table->reloadDataForRowIndexes({row}); });
    return true;
}
