// The backup list's table: columns, cells, rows, sorting and selection.

#include "SABackupListViewController.h"

#include "private/SAPageParts.h"

#include "Backups/BackupButtonCellView.h"
#include "Backups/BackupImageCellView.h"
#include "Backups/BackupListTable.h"
#include "Backups/BackupTextCellView.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/VXButton.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

namespace {

// These must equal the identifiers spelled out in buildTable(). They are used to register a
// factory, to choose a cell's content and to find the columns to redraw.
const QString kOperation = QStringLiteral("operation");
const QString kStrSize = QStringLiteral("strSize");

} // namespace

void SABackupListViewController::buildTable()
{
    // The last string of an entry need not equal its identifier: iosVersion carries "version" and
    // strSize carries "size". It is empty for the two image columns and the operation column.
    BackupListTable::setup(m_tableView,
        {
            {"encrypted", "", 30, 30, 30, ""},
            {"own", "", 30, 30, 30, ""},
            {"backupName", "Name", 150, 150, 300, "backupName"},
            {"date", "Last Backup Time", 150, 150, 250, "date"},
            {"appVersion", "App Version", 100, 100, 150, "appVersion"},
            {"iosVersion", "iOS Version", 150, 150, 200, "version"},
            {"strSize", "File Size", 80, 80, 150, "size"},
            {"operation", "", 150, 150, 0, ""},
        },
        this);
    m_tableView->setDoubleAction([this](VXTableView *table) { clickLookBackupAction(table->selectedRow()); });
    // The factory key has to be the column's identifier, since cells are requested by it. The
    // class matters too: the image columns are later cast to VXTableCellView without a check, and
    // a text column whose cell is not a BackupTextCellView would stay blank.
    for (const char *identifier : {"encrypted", "own"})
        m_tableView->registerViewFactory(
            QString::fromLatin1(identifier), [] { return new BackupImageCellView; });
    for (const char *identifier : {"backupName", "date", "appVersion", "iosVersion", "strSize"})
        m_tableView->registerViewFactory(
            QString::fromLatin1(identifier), [] { return new BackupTextCellView; });
    m_tableView->registerViewFactory(kOperation, [] { return new BackupButtonCellView; });
}

qint64 SABackupListViewController::numberOfRowsInTableView(VXTableView *)
{
    // Counts the same list that the cells index into, so the list may only change together with a
    // reload.
    return m_backupFileManager->count();
}

void SABackupListViewController::tableViewSortDescriptorsDidChange(
    VXTableView *tableView, const QList<VXSortDescriptor> &)
{
    BackupListTable::sort(tableView, m_backupFileManager.get());
}

QWidget *SABackupListViewController::tableViewViewForTableColumnRow(
    VXTableView *tableView, VXTableColumn *tableColumn, qint64 row)
{
    // A row outside the current list is expected to give no record, and then no cell is made.
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(row);
    if (!entity)
        return nullptr;
    const QString identifier = tableColumn->identifier();
    QWidget *view = tableView->makeViewWithIdentifier(identifier);
    if (!view)
        return nullptr;
    if (auto *cell = qobject_cast<VXTableCellView *>(view))
        cell->setIdentifier(identifier);

    // A newly measured size redraws the size and operation cells of the
    // record's row, looked up again; a record no longer listed is skipped.
    QPointer<SABackupListViewController> self = this;
    // Runs for every cell that is made, so a row can ask up to eight times, once per column. The
    // redraw below comes back through this method and asks again; what ends the cycle is that a
    // callback with measured false returns without a redraw.
    m_backupFileManager->loadBackupSize(entity, [self, entity](bool measured) {
        if (!measured)
            return;
        Dispatch::toMain(self, [self, entity] {
            if (!self || !self->isViewLoaded())
                return;
            // Looked up by record because the row may have moved while the size was measured: if a
            // sort takes the record from row 3 to row 0, row 0 is redrawn. The operation cell is
            // redrawn too, since its delete button waits for the size.
            const qint64 index = self->m_backupFileManager->indexOfEntity(entity);
            if (index < 0)
                return;
            self->m_tableView->reloadDataForRowIndexes({index},
                {self->m_tableView->columnWithIdentifier(kStrSize),
                    self->m_tableView->columnWithIdentifier(kOperation)});
        });
    });

    // Taken from the record, not from the table, so the record's flag has to be current before a
    // cell is drawn. It picks the white variant of the images for a selected row.
    const bool selected = entity->isSelected();
    if (identifier == QLatin1String("encrypted") || identifier == QLatin1String("own")) {
        auto *cell = static_cast<VXTableCellView *>(view);
        if (identifier == QLatin1String("encrypted")) {
            BackupListTable::showLock(cell, *entity);
            return cell;
        }
        QString image;
        if (entity->iTunesBackup())
            image = selected ? QStringLiteral("phone itunes white_n") : QStringLiteral("phone itunes_n");
        else
            image = selected ? QStringLiteral("phone white_n") : QStringLiteral("phone_n");
        cell->imageView()->setPixmap(image.isEmpty()
                ? QPixmap()
                : ImageStore::pixmap(image, QSize(16, 16), cell->devicePixelRatioF()));
        return cell;
    }
    if (identifier == kOperation) {
        fillOperationCell(view, entity, row);
        return view;
    }
    auto *cell = qobject_cast<BackupTextCellView *>(view);
    if (!cell)
        return view;
    cell->setToolTip(tableColumn->title());
    QString text;
    // The iOS version is left blank when the record's raw version is empty, whatever iosVersion()
    // would give. An identifier that matches none of these also leaves the text empty.
    if (identifier == QLatin1String("backupName"))
        text = entity->backupName();
    else if (identifier == QLatin1String("date"))
        text = entity->strDate();
    else if (identifier == QLatin1String("appVersion"))
        text = entity->appVersion();
    else if (identifier == QLatin1String("iosVersion"))
        text = entity->version().isEmpty() ? QString() : entity->iosVersion();
    else if (identifier == kStrSize)
        text = entity->strSize();
    cell->setCellText(text);
    cell->setCellWithEntity(entity);
    return cell;
}

void SABackupListViewController::fillOperationCell(
    QWidget *view, const BackupFileEntityPtr &entity, qint64 row)
{
    // A view of another class is left as it is, and the caller still returns it.
    auto *cell = qobject_cast<BackupButtonCellView *>(view);
    if (!cell)
        return;
    VXButton *look = cell->actionButton();
    look->setObjectName(QStringLiteral("actionButton"));
    look->setText(loc("View"));
    look->setFixedSize(70, 24);
    look->setFont(GlobalFunction::getFontWithSize(14, 2));
    look->setButtonStateColorWithNormal(Qt::white, QColor::fromRgbF(0.9, 0.9, 0.9), Qt::white, Qt::white);
    look->setTitleColorWithNormal(ColorManager::themeColor(), ColorManager::themeColor(),
        ColorManager::themeColor(), ColorManager::themeColor());
    look->setStyleSheet(
        QStringLiteral("border: 1px solid %1; border-radius: 4px;").arg(ColorManager::themeColor().name()));
    // The cell may have been filled before, and its old connection holds the old row. Without the
    // disconnect, a cell used first for row 1 and then for row 4 would open both on one click.
    look->disconnect(this);
    connect(look, &QAbstractButton::clicked, this, [this, row] { clickLookBackupAction(row); });

    VXButton *remove = cell->deleteButton();
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setFixedSize(24, 24);
    // Done before the visibility test, so a button that is now hidden keeps no connection to an
    // earlier row.
    remove->disconnect(this);
    // The program's own backups only, once their size is known.
    const bool shown = !entity->iTunesBackup() && entity->loadedSize();
    // An iTunes backup gets no delete button. One of the program's own gets it when loadedSize()
    // is true: the first drawing may hide it, and the redraw after the measurement shows it.
    remove->setVisible(shown);
    if (shown) {
        const QString image
            = entity->isSelected() ? QStringLiteral("delete white_n") : QStringLiteral("delete_n");
        const QPixmap pixmap = ImageStore::pixmap(image, QSize(20, 20), remove->devicePixelRatioF());
        // The same image serves all four states, so only the selection of the row changes how the
        // button looks.
        remove->setButtonStateImageWithNormal(pixmap, pixmap, pixmap, pixmap);
        remove->setToolTip(loc("Delete"));
        connect(remove, &QAbstractButton::clicked, this, [this, row] { clickDeleteBackupAction(row); });
    }
}

VXTableRowView *SABackupListViewController::tableViewRowViewForRow(VXTableView *tableView, qint64 row)
{
    // Passing this object along ties the row view to the page, which hears of selection changes in
    // tableRowViewSelectedDidChange().
    return BackupListTable::rowView(tableView, row, this);
}

void SABackupListViewController::tableRowViewSelectedDidChange(VXTableRowView *rowView)
{
    // Takes the change of a row view over to the records in the manager, whose selected flags the
    // cells read when they are drawn.
    BackupListTable::noteSelection(m_tableView, rowView, m_backupFileManager.get());
}
