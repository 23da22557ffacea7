// The list of backups: its columns, its cells and rows, sorting and selection.

#include "RecoverFromiTunesViewController.h"

#include "BackupImageCellView.h"
#include "BackupTextCellView.h"

#include "AppShared/GlobalFunction.h"
#include "Controls/ColorManager.h"

#include "AppKit/ImageStore.h"
#include "Foundation/Dispatch.h"
#include "Foundation/Localizable.h"

#include <QFileInfo>
#include <QTimer>

namespace {

const char *const kEncrypted = "encrypted";
const char *const kBackupName = "backupName";
const char *const kDate = "date";
const char *const kIosVersion = "iosVersion";
const char *const kStrSize = "strSize";

QVariantMap column(const char *identifier, const char *title, int width, int minWidth, int maxWidth, const QString &sortKey)
{
    QVariantMap map;
    map.insert(QStringLiteral("Identifier"), QString::fromLatin1(identifier));
    map.insert(QStringLiteral("Title"), QString::fromUtf8(title));
    map.insert(QStringLiteral("Width"), width);
    map.insert(QStringLiteral("MinWidth"), minWidth);
    if (maxWidth > 0)
        map.insert(QStringLiteral("MaxWidth"), maxWidth);
    map.insert(QStringLiteral("SortKey"), sortKey);
    map.insert(QStringLiteral("HeaderToolTip"), NSLocalizedString(QString::fromUtf8(title)));
    return map;
}

} // namespace

void RecoverFromiTunesViewController::buildTable()
{
    QVariantList columns{
        column(kEncrypted, "", 40, 40, 40, QString()),
        column(kBackupName, "Name", 230, 230, 330, QStringLiteral("backupName")),
        column(kDate, "Backup Date", 230, 230, 330, QStringLiteral("date")),
        column(kIosVersion, "Model", 230, 230, 330, QStringLiteral("version")),
        column(kStrSize, "File Size", 130, 130, 0, QStringLiteral("size")),
    };
    QVariantMap settings;
    settings.insert(QStringLiteral("Columns"), columns);
    settings.insert(QStringLiteral("RowHeight"), 30);
    const bool reverse = GlobalFunction::isArabicLanguage();
    m_tableView->setupTableView(settings, reverse);
    for (VXTableColumn *tableColumn : m_tableView->tableColumns())
        tableColumn->setResizable(false);
    if (!m_tableView->tableColumns().isEmpty()) {
        VXTableColumn *sizeColumn = reverse ? m_tableView->tableColumns().constFirst() : m_tableView->tableColumns().constLast();
        sizeColumn->setResizable(true);
    }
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
    m_tableView->setHeaderGradientColors({ColorManager::headerGradientStartColor(), ColorManager::headerGradientEndColor()});
    m_tableView->setShowSortArrow(true);
    m_tableView->setSortArrowRightAlign(true);
    m_tableView->setHeaderTitleMiddleAlign(false);
    m_tableView->setAllowsEmptySelection(true);
    m_tableView->drawTableViewHeader();
    m_tableView->setDoubleAction([this](VXTableView *) { clickDoubleAction(); });
    m_tableView->registerViewFactory(QString::fromLatin1(kEncrypted), [] { return new BackupImageCellView; });
    for (const char *identifier : {kBackupName, kDate, kIosVersion, kStrSize})
        m_tableView->registerViewFactory(QString::fromLatin1(identifier), [] { return new BackupTextCellView; });
    m_tableView->registerViewFactory(QStringLiteral("VXTableRowView"), [] { return new VXTableRowView; });
}

qint64 RecoverFromiTunesViewController::numberOfRowsInTableView(VXTableView *)
{
    return m_backupFileManager->count();
}

void RecoverFromiTunesViewController::tableViewSortDescriptorsDidChange(VXTableView *tableView, const QList<VXSortDescriptor> &)
{
    const BackupFileEntityPtr selected = selectedEntity();
    m_backupFileManager->sortUsingDescriptors(tableView->sortDescriptors());
    tableView->reloadData();
    const qint64 row = m_backupFileManager->indexOfEntity(selected);
    if (row >= 0)
        tableView->selectRowIndexes({row}, false);
}

QWidget *RecoverFromiTunesViewController::tableViewViewForTableColumnRow(VXTableView *tableView, VXTableColumn *tableColumn, qint64 row)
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

    // Sizes are measured when a row shows; a finished measurement reloads the
    // size cell of the record's row, wherever it is by then.
    QPointer<RecoverFromiTunesViewController> self = this;
    m_backupFileManager->loadBackupSize(entity, [self, entity](bool measured) {
        if (!measured)
            return;
        Dispatch::toMain(nullptr, [self, entity] {
            if (!self || !self->isViewLoaded())
                return;
            const qint64 index = self->m_backupFileManager->indexOfEntity(entity);
            if (index < 0)
                return;
            const int sizeColumn = self->m_tableView->columnWithIdentifier(QString::fromLatin1(kStrSize));
            self->m_tableView->reloadDataForRowIndexes({index}, {sizeColumn});
        });
    });

    if (identifier == QLatin1String(kEncrypted)) {
        auto *cell = static_cast<VXTableCellView *>(view);
        const QString image = !entity->isEncrypted() ? QString() : entity->isSelected() ? QStringLiteral("lock_hp") : QStringLiteral("lock_n");
        cell->imageView()->setPixmap(image.isEmpty() ? QPixmap() : ImageStore::pixmap(image, QSize(16, 16), cell->devicePixelRatioF()));
        cell->setToolTip(entity->isEncrypted() ? NSLocalizedString(QStringLiteral("Encrypted backup")) : QString());
        return cell;
    }
    auto *cell = qobject_cast<BackupTextCellView *>(view);
    if (!cell)
        return view;
    cell->setCellWithEntity(entity);
    QString text;
    if (identifier == QLatin1String(kBackupName)) {
        text = entity->backupName();
        // A backup whose property lists name no device still gets a row the
        // user can recognise: its folder's name.
        if (text.isEmpty())
            text = QFileInfo(entity->path()).fileName();
    } else if (identifier == QLatin1String(kDate)) {
        text = entity->strDate();
    } else if (identifier == QLatin1String(kIosVersion)) {
        text = entity->version().isEmpty() ? QString() : entity->iosVersion();
    } else if (identifier == QLatin1String(kStrSize)) {
        text = entity->strSize();
    }
    cell->setCellText(text);
    cell->setToolTip(identifier == QLatin1String(kBackupName) ? entity->path() : QString());
    return cell;
}

VXTableRowView *RecoverFromiTunesViewController::tableViewRowViewForRow(VXTableView *tableView, qint64 row)
{
    auto *rowView = qobject_cast<VXTableRowView *>(tableView->makeViewWithIdentifier(QStringLiteral("VXTableRowView")));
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

void RecoverFromiTunesViewController::tableRowViewSelectedDidChange(VXTableRowView *rowView)
{
    if (!rowView || rowView->row() < 0)
        return;
    const BackupFileEntityPtr entity = m_backupFileManager->entityAtIndex(rowView->row());
    if (!entity || entity->isSelected() == rowView->isSelected())
        return;
    entity->setSelected(rowView->isSelected());
    m_deleteButton->setEnabled(m_tableView->selectedRow() >= 0 && !m_refreshing);
    const qint64 row = rowView->row();
    // Reloaded after the selection change has been handled.
    QTimer::singleShot(0, this, [this, row] {
        if (isViewLoaded())
            m_tableView->reloadDataForRowIndexes({row});
    });
}

BackupFileEntityPtr RecoverFromiTunesViewController::selectedEntity() const
{
    if (!m_tableView)
        return nullptr;
    return m_backupFileManager->entityAtIndex(m_tableView->selectedRow());
}
