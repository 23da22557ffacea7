// The backup list's table: columns, cells, rows, sorting and selection.

#include "SABackupListViewController.h"

#include "private/SAPageParts.h"

#include "Backups/BackupButtonCellView.h"
#include "Backups/BackupImageCellView.h"
#include "Backups/BackupTextCellView.h"
#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"
#include "Controls/VXButton.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"
#include "Foundation/UserDefaults.h"

#include <QHeaderView>
#include <QTimer>

namespace {

QVariantMap column(
    const char *identifier, const char *title, int width, int minWidth, int maxWidth, const char *sortKey)
{
    QVariantMap map;
    map.insert(QStringLiteral("Identifier"), QString::fromLatin1(identifier));
    map.insert(QStringLiteral("Title"), QString::fromUtf8(title));
    map.insert(QStringLiteral("Width"), width);
    map.insert(QStringLiteral("MinWidth"), minWidth);
    if (maxWidth > 0)
        map.insert(QStringLiteral("MaxWidth"), maxWidth);
    map.insert(QStringLiteral("SortKey"), QString::fromLatin1(sortKey));
    map.insert(QStringLiteral("HeaderToolTip"), NSLocalizedString(QString::fromUtf8(title)));
    return map;
}

const QString kOperation = QStringLiteral("operation");
const QString kStrSize = QStringLiteral("strSize");
// The widths the user gave the columns, by identifier.
const QString kWidthsKey = QStringLiteral("SABackupListColumnWidths");

} // namespace

void SABackupListViewController::buildTable()
{
    const QVariantList columns {
        column("encrypted", "", 30, 30, 30, ""),
        column("own", "", 30, 30, 30, ""),
        column("backupName", "Name", 250, 120, 400, "backupName"),
        column("date", "Last Backup Time", 160, 150, 250, "date"),
        column("appVersion", "App Version", 100, 90, 150, "appVersion"),
        column("iosVersion", "iOS Version", 90, 80, 150, "version"),
        column("strSize", "File Size", 100, 90, 150, "size"),
        column("operation", "", 110, 110, 0, ""),
    };
    QVariantMap settings;
    settings.insert(QStringLiteral("Columns"), columns);
    settings.insert(QStringLiteral("RowHeight"), 30);
    const bool reverse = GlobalFunction::isArabicLanguage();
    m_tableView->setupTableView(settings, reverse);
    m_tableView->setColumnAutoresizingStyle(reverse ? VXTableView::ColumnAutoresizingStyle::FirstColumnOnly
                                                    : VXTableView::ColumnAutoresizingStyle::LastColumnOnly);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setHeaderHeight(34);
    m_tableView->setHeaderFont(GlobalFunction::getFontWithSize(12, 2));
    m_tableView->setHeaderTextColor(ColorManager::tableViewTextColor());
    m_tableView->setCornerRadius(4);
    m_tableView->setBorderWidth(1);
    m_tableView->setBorderColor(ColorManager::tableViewBorderColor());
    m_tableView->setRowHeight(30);
    m_tableView->setHeaderGradientColors(
        {ColorManager::headerGradientStartColor(), ColorManager::headerGradientEndColor()});
    m_tableView->setShowSortArrow(true);
    m_tableView->setSortArrowRightAlign(true);
    m_tableView->setHeaderTitleMiddleAlign(false);
    m_tableView->setAllowsEmptySelection(true);
    const QVariantMap widths = UserDefaults::standard().dictionaryForKey(kWidthsKey);
    for (VXTableColumn *tableColumn : m_tableView->tableColumns()) {
        if (widths.contains(tableColumn->identifier()) && tableColumn->identifier() != kOperation)
            tableColumn->setWidth(widths.value(tableColumn->identifier()).toInt());
    }
    m_tableView->drawTableViewHeader();
    // Kept as the user drags, for the next list.
    connect(m_tableView->headerView(), &QHeaderView::sectionResized, this, [this] { saveColumnWidths(); });
    m_tableView->setDoubleAction([this](VXTableView *table) { clickLookBackupAction(table->selectedRow()); });
    for (const char *identifier : {"encrypted", "own"})
        m_tableView->registerViewFactory(
            QString::fromLatin1(identifier), [] { return new BackupImageCellView; });
    for (const char *identifier : {"backupName", "date", "appVersion", "iosVersion", "strSize"})
        m_tableView->registerViewFactory(
            QString::fromLatin1(identifier), [] { return new BackupTextCellView; });
    m_tableView->registerViewFactory(kOperation, [] { return new BackupButtonCellView; });
    m_tableView->registerViewFactory(QStringLiteral("VXTableRowView"), [] { return new VXTableRowView; });
}

void SABackupListViewController::saveColumnWidths() const
{
    QVariantMap widths;
    for (VXTableColumn *tableColumn : m_tableView->tableColumns()) {
        if (tableColumn->identifier() != kOperation)
            widths.insert(tableColumn->identifier(), tableColumn->width());
    }
    UserDefaults::standard().setObject(widths, kWidthsKey);
}

qint64 SABackupListViewController::numberOfRowsInTableView(VXTableView *)
{
    return m_backupFileManager->count();
}

void SABackupListViewController::tableViewSortDescriptorsDidChange(
    VXTableView *tableView, const QList<VXSortDescriptor> &)
{
    m_backupFileManager->sortUsingDescriptors(tableView->sortDescriptors());
    tableView->reloadData();
}

QWidget *SABackupListViewController::tableViewViewForTableColumnRow(
    VXTableView *tableView, VXTableColumn *tableColumn, qint64 row)
{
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
    m_backupFileManager->loadBackupSize(entity, [self, entity](bool measured) {
        if (!measured)
            return;
        Dispatch::toMain(self, [self, entity] {
            if (!self || !self->isViewLoaded())
                return;
            const qint64 index = self->m_backupFileManager->indexOfEntity(entity);
            if (index < 0)
                return;
            self->m_tableView->reloadDataForRowIndexes({index},
                {self->m_tableView->columnWithIdentifier(kStrSize),
                    self->m_tableView->columnWithIdentifier(kOperation)});
        });
    });

    const bool selected = entity->isSelected();
    if (identifier == QLatin1String("encrypted") || identifier == QLatin1String("own")) {
        auto *cell = static_cast<VXTableCellView *>(view);
        QString image;
        if (identifier == QLatin1String("encrypted"))
            image = !entity->isEncrypted() ? QString()
                : selected                 ? QStringLiteral("lock_hp")
                                           : QStringLiteral("lock_n");
        else if (entity->iTunesBackup())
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
    QString text;
    if (identifier == QLatin1String("backupName"))
        text = entity->backupName();
    else if (identifier == QLatin1String("date"))
        text = entity->strDate();
    else if (identifier == QLatin1String("appVersion"))
        text = entity->appVersion();
    else if (identifier == QLatin1String("iosVersion"))
        text = entity->version();
    else if (identifier == kStrSize)
        text = entity->strSize();
    cell->setCellText(text);
    // The whole text, also where the column is too narrow for it.
    cell->setToolTip(text.isEmpty() ? tableColumn->title() : text);
    cell->setCellWithEntity(entity);
    return cell;
}

void SABackupListViewController::fillOperationCell(
    QWidget *view, const BackupFileEntityPtr &entity, qint64 row)
{
    auto *cell = qobject_cast<BackupButtonCellView *>(view);
    if (!cell)
        return;
    VXButton *look = cell->actionButton();
    look->setObjectName(QStringLiteral("actionButton"));
    look->setText(SAPageParts::loc("View"));
    look->setFixedSize(70, 24);
    look->setFont(GlobalFunction::getFontWithSize(14, 2));
    look->setButtonStateColorWithNormal(Qt::white, QColor::fromRgbF(0.9, 0.9, 0.9), Qt::white, Qt::white);
    look->setTitleColorWithNormal(ColorManager::themeColor(), ColorManager::themeColor(),
        ColorManager::themeColor(), ColorManager::themeColor());
    look->setStyleSheet(
        QStringLiteral("border: 1px solid %1; border-radius: 4px;").arg(ColorManager::themeColor().name()));
    look->disconnect(this);
    connect(look, &QAbstractButton::clicked, this, [this, row] { clickLookBackupAction(row); });

    VXButton *remove = cell->deleteButton();
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setFixedSize(24, 24);
    remove->disconnect(this);
    // The program's own backups only, once their size is known.
    const bool shown = !entity->iTunesBackup() && entity->loadedSize();
    remove->setVisible(shown);
    if (shown) {
        const QString image
            = entity->isSelected() ? QStringLiteral("delete white_n") : QStringLiteral("delete_n");
        const QPixmap pixmap = ImageStore::pixmap(image, QSize(20, 20), remove->devicePixelRatioF());
        remove->setButtonStateImageWithNormal(pixmap, pixmap, pixmap, pixmap);
        remove->setToolTip(SAPageParts::loc("Delete"));
        connect(remove, &QAbstractButton::clicked, this, [this, row] { clickDeleteBackupAction(row); });
    }
}

VXTableRowView *SABackupListViewController::tableViewRowViewForRow(VXTableView *tableView, qint64 row)
{
    auto *rowView
        = qobject_cast<VXTableRowView *>(tableView->makeViewWithIdentifier(QStringLiteral("VXTableRowView")));
    if (!rowView)
        return nullptr;
    rowView->setIdentifier(QStringLiteral("VXTableRowView"));
    rowView->setSelectedColor(ColorManager::themeColor());
    rowView->setHighlightColor(ColorManager::tableViewHighlightColor());
    rowView->setDelegate(this);
    rowView->setRow(row);
    rowView->setAlternateRowColor(row % 2 == 0 ? ColorManager::tableViewAlternateEvenColor()
                                               : ColorManager::tableViewAlternateOddColor());
    return rowView;
}

void SABackupListViewController::tableRowViewSelectedDidChange(VXTableRowView *rowView)
{
    if (!rowView || rowView->row() < 0 || m_tableView->tableColumns().isEmpty())
        return;
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(rowView->row());
    if (!entity || entity->isSelected() == rowView->isSelected())
        return;
    entity->setSelected(rowView->isSelected());
    const qint64 row = rowView->row();
    // Redrawn after the selection change has been handled.
    QTimer::singleShot(0, this, [this, row] {
        if (isViewLoaded())
            m_tableView->reloadDataForRowIndexes({row});
    });
}
